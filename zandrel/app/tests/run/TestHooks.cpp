/*
 * Lets a test run answer the program's message boxes and write down what its main frame shows. A
 * recorder collects box texts for as long as it lives, so it must exist before the first box of
 * interest. The result, those texts and the view's rows then become lines of text, which are
 * written to the file named by the environment.
 */
#include "zandrel/app/tests/run/TestHooks.h"

#include "zandrel/app/MainFrame.h"
#include "zandrel/app/ZandrelApp.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/TreeItem.h"

#include <QtCore/QFile>

QString TestDumpFile()
{
    // Only the presence of this variable counts, so an empty value switches testing on too.
    if (!qEnvironmentVariableIsSet("ZANDREL_TESTING"))
        return {};
    return qEnvironmentVariable("ZANDREL_TEST_DUMP");
}

CTestDumpRecorder::CTestDumpRecorder()
{
    // The hook captures this, so it must not outlive the recorder; the destructor puts the
    // previous hook back.
    m_previous = plat::setDialogAnswerHook([this](const plat::DialogRequest& request) -> std::optional<int> {
        // Other kinds of dialog get no answer here and are not recorded.
        if (request.kind != QLatin1String("CMessageBoxDialog"))
            return std::nullopt;
        m_lines << request.text;
        return 1;
    });
}

CTestDumpRecorder::~CTestDumpRecorder()
{
    plat::setDialogAnswerHook(std::move(m_previous));
}

QStringList TestDumpLines(const CZandrelApp& app, bool initResult, const QStringList& dialogs)
{
    QStringList lines;
    lines << QStringLiteral("result: %1").arg(initResult ? 1 : 0);
    // A line break becomes a backslash and an n, so each dialog stays on one line.
    for (const QString& dialog : dialogs)
        lines << QStringLiteral("dialog: ") + QString(dialog).replace(u'\n', QLatin1String("\\n"));
    const CMainFrame* frame = app.GetMainFrame();
    if (!frame)
        return lines;
    lines << QStringLiteral("title: ") + frame->windowTitle();
    lines << QStringLiteral("left: ") + frame->GetRootFolders().m_strFiles[0];
    lines << QStringLiteral("right: ") + frame->GetRootFolders().m_strFiles[1];
    const CZandrelView* view = frame->GetActiveView();
    const CFolderListModel* rows = view->ListModel();
    for (int row = 0; row < rows->RowCount(); ++row) {
        const CFolderListModel::Row* shown = rows->RowAt(row);
        const struct_TreeItem* item = shown->item;
        // Tabs separate the fields: a left-only file with indent 1 and status 2 starts with 1, F,
        // 2, its name and an empty right name.
        const QStringList fields = {QString::number(item->nIndent),
                                    item->nType == TREEITEM_FILE ? QStringLiteral("F") : QStringLiteral("D"),
                                    QString::number(item->nStatus),
                                    shown->name[0],
                                    shown->name[1],
                                    QString::number(item->nImage[0]),
                                    QString::number(item->nImage[1])};
        lines << QStringLiteral("row: ") + fields.join(u'\t');
    }
    return lines;
}

bool WriteTestDump(const QString& file, const QStringList& lines)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0;
}
