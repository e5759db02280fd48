#include "ZandrelTestSupport.h"

#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace zandreltest {

QStringList RowLines(const CZandrelView& view)
{
    QStringList lines;
    const CFolderListModel* model = view.ListModel();
    for (int row = 0; row < model->RowCount(); ++row) {
        const CFolderListModel::Row* shown = model->RowAt(row);
        const struct_TreeItem* item = shown->item;
        QString line = QString(qMax(item->nIndent, 0) * 2, u' ') + shown->name[0] + u'|' + shown->name[1]
            + QStringLiteral(" s") + QString::number(item->nStatus);
        for (int side = 0; side < 2; ++side) {
            if (item->bHasChildren[side])
                line += item->bExpanded[side] ? QStringLiteral(" -") : QStringLiteral(" +");
        }
        lines << line;
    }
    return lines;
}

int RowOf(const CZandrelView& view, const QString& name)
{
    const CFolderListModel* model = view.ListModel();
    for (int row = 0; row < model->RowCount(); ++row) {
        if (model->RowAt(row)->item && model->RowAt(row)->item->strName == name)
            return row;
    }
    return -1;
}

QStringList Seen(const testsupport::DialogAnswers& answers)
{
    QStringList seen;
    for (const plat::DialogRequest& request : answers.seen())
        seen << request.kind + QStringLiteral(": ") + request.text;
    return seen;
}

QStringList RecordedSyncCalls(const QString& recordFile)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Each folder ends in a NUL unit; the split leaves an empty text after the last.
    const QStringList texts =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2).split(QChar(u'\0'));
    QStringList calls;
    for (qsizetype i = 0; i + 2 < texts.size(); i += 2)
        calls << texts[i] + u'|' + texts[i + 1];
    return calls;
}

bool SawKind(const testsupport::DialogAnswers& answers, const QString& kind)
{
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind == kind)
            return true;
    }
    return false;
}

StandInProgram::StandInProgram(const QString& folder, const QString& name)
    : m_path(folder + u'/' + name), m_output(folder + u'/' + name + QStringLiteral(".args"))
{
    QDir().mkpath(folder);
    QFile script(m_path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << qPrintable(m_path);
        return;
    }
    const QByteArray output = plat::encodePath(m_output);
    script.write("#!/bin/sh\nout='" + output + "'\n: > \"$out.part\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                 "\"$out.part\"; done\nmv \"$out.part\" \"$out\"\n");
    script.close();
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StandInProgram::Register(const QString& programFile) const
{
    plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(programFile), QString(),
                             plat::RegValue::fromString(m_path));
}

bool StandInProgram::HasRun() const
{
    for (const plat::StartedProcess& started : m_starts->all()) {
        if (started.program == m_path)
            return true;
    }
    return QFile::exists(m_output);
}

QStringList StandInProgram::Received(int timeoutMs) const
{
    // A start by this process is told by the hook: the output is complete when the program has
    // ended. A start by a child process of ours (the program run under test) shows only by the
    // output appearing.
    if (const auto started = m_starts->take(m_path, 0))
        testsupport::StartedPrograms::waitForEnd(started->pid, timeoutMs);
    else
        testsupport::StartedPrograms::waitForFile(m_output, timeoutMs);
    QFile file(m_output);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLocal8Bit(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

ZandrelFixture::ZandrelFixture() : left(dir.file("L")), right(dir.file("R"))
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Zandrel"));
    QDir().mkpath(left.root());
    QDir().mkpath(right.root());
}

ZandrelFixture::~ZandrelFixture() = default;

std::unique_ptr<CMainFrame> ZandrelFixture::MakeFrame(int width, int height)
{
    auto frame = std::make_unique<CMainFrame>(filter);
    frame->resize(width, height);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
}

bool ZandrelFixture::Open(CMainFrame& frame, bool withRight)
{
    bool opened = frame.OpenDocument(left.root());
    if (withRight)
        opened = frame.OpenDocument(right.root()) && opened;
    QCoreApplication::processEvents();
    return opened;
}

} // namespace zandreltest
