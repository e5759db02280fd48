#pragma once
// A stand-in for the command-line client "p4", first on PATH while it lives: a script that
// appends what it received (its arguments, one per line, and the four connection variables of
// its environment, "<unset>" when absent) to a record file and prints a line, as p4 would.
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace reporttest {

class PerforceStandIn {
public:
    PerforceStandIn();
    /// One call of the stand-in: its arguments and its environment's connection lines.
    struct Call {
        QList<QByteArray> arguments;
        QList<QByteArray> environment;   ///< "P4CLIENT=...", "P4PORT=...", "P4USER=...", "P4PASSWD=..."
    };
    /// The calls so far, in order.
    QList<Call> calls() const;
    /// The file the stand-in's record goes to.
    QString recordFile() const { return m_dir.file(QStringLiteral("record")); }
    QString folder() const { return m_dir.file(QStringLiteral("bin")); }

private:
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_record;
    testsupport::ScopedEnv m_path;
};

} // namespace reporttest
