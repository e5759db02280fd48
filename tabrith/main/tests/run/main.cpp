// TabrithTestRun: the text compare program as the program tests run it. The same application
// object and frame as Tabrith; only this start differs: with ZANDREL_TESTING and
// TABRITH_TEST_DUMP set it answers message boxes with OK (writing their texts down), runs the
// frame commands listed in TABRITH_TEST_COMMANDS (decimal ids separated by ","), writes what the
// window showed after the start and after each command to the dump file, and ends. Built with
// the tests, never installed.
#include "tabrith/main/MainFrame.h"
#include "tabrith/main/TabrithApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>

namespace {

QString DumpFile()
{
    if (!qEnvironmentVariableIsSet("ZANDREL_TESTING"))
        return {};
    return qEnvironmentVariable("TABRITH_TEST_DUMP");
}

QString State(CMainFrame& frame)
{
    return QStringLiteral("%1 | %2 | %3 | %4")
        .arg(frame.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"), frame.windowTitle(),
             frame.DiffCounterText(), frame.StatusPaneText(0));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    const QString dumpFile = DumpFile();
    QStringList lines;
    if (!dumpFile.isEmpty()) {
        plat::setDialogAnswerHook([&lines](const plat::DialogRequest& request) -> std::optional<int> {
            lines << QStringLiteral("dialog: ") + QString(request.text).replace(u'\n', QLatin1String("\\n"));
            return 1;
        });
    }
    CTabrithApp app;
    const CTabrithApp::StartResult result = app.InitInstance(plat::decodeArguments(argc, argv));
    if (dumpFile.isEmpty())
        return result == CTabrithApp::StartResult::Run ? QApplication::exec() : 0;

    lines << QStringLiteral("result: %1").arg(int(result));
    if (CMainFrame* frame = app.GetMainFrame(); frame && result == CTabrithApp::StartResult::Run) {
        QApplication::processEvents();
        lines << QStringLiteral("start: ") + State(*frame);
        for (const QString& command : qEnvironmentVariable("TABRITH_TEST_COMMANDS").split(u',', Qt::SkipEmptyParts)) {
            frame->OnCommand(command.toInt());
            QApplication::processEvents();
            lines << command + QStringLiteral(": ") + State(*frame);
        }
    }
    QFile out(dumpFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    return 0;
}
