#pragma once
// StandInProgram: a program that records its arguments, one per line, in a file, then ends; it
// stands for a sibling program or an outside tool the folder view starts.
#include "testsupport/StartedPrograms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace zandreltest {

class StandInProgram {
public:
    /// Writes the program into folder under name.
    StandInProgram(const QString& folder, const QString& name);
    const QString& Path() const { return m_path; }
    /// Registers it in HKLM "App Paths" as programFile ("Tabrith.exe").
    void Register(const QString& programFile) const;
    /// The arguments it received; waits up to timeoutMs for it to have run. Empty on time-out.
    QStringList Received(int timeoutMs = 10000) const;
    /// Started by this process, or its output is there (a start by a child process).
    bool HasRun() const;

private:
    QString m_path;
    QString m_output;
    std::unique_ptr<testsupport::StartedPrograms> m_starts = std::make_unique<testsupport::StartedPrograms>();
};

} // namespace zandreltest
