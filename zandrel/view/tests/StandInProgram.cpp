#include "StandInProgram.h"

#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace zandreltest {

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

} // namespace zandreltest
