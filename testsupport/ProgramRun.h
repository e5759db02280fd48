#pragma once
// A built program started as a user starts it: its own process, offscreen, with a home, config,
// data, cache, runtime and temporary folder of its own below a temporary folder, and the start
// script of the shared start-up (Common/ui/StartScript.h): every box it asks for is recorded,
// answers and steps come from the test. The registry the program reads is the test's for the
// object's lifetime (a TempRegistry), so a test registers sibling programs ("App Paths") and
// reads the settings the program stored with plat::Registry. The machine's printers are out of
// its reach: a print goes to the PDF file the print dialog offers.
//
// The program is started through the platform's child process, not QProcess: QProcess turns
// an argument into the locale's bytes, and a name with a byte that is not UTF-8 would reach the
// program as another name.
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include "platform/Process.h"
#include "platform/UniqueFd.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace testsupport {

/// One box or dialog the program asked for, as its record says.
struct RecordedBox {
    QString kind;      ///< "CMessageBoxDialog", "CConnectDlg", ...
    QString title;
    QString text;
    QStringList buttons;
    /// The answer: a result ("6") when a line of the script gave it, "default <n>" for a box no
    /// line answered, "shown" for a dialog that showed itself.
    QString answer;
    /// When it was asked for: milliseconds since the program read its script.
    qint64 atMs = -1;
};

class ProgramRun {
public:
    /// program: the built executable.
    explicit ProgramRun(const QString& program);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    /// The program's home folder and private temporary folder's parent ($TMPDIR).
    QString home() const { return m_dir.file(QStringLiteral("home")); }
    QString tempParent() const { return m_dir.file(QStringLiteral("tmp")); }
    QString dataHome() const { return m_dir.file(QStringLiteral("data")); }
    /// The program's configuration folder ($XDG_CONFIG_HOME: its registry, mimeapps.list).
    QString configHome() const { return m_registry.configHome(); }

    /// Registers path as programFile ("Tolvery.exe") in HKLM "App Paths".
    void registerProgram(const QString& programFile, const QString& path) const;

    /// The next box whose kind (empty: any) matches and whose text or title holds fragment
    /// (empty: any) gets result (a button name, "Yes", or a number).
    ProgramRun& answer(const QString& result, const QString& fragment = {}, const QString& kind = {});
    /// A step after the start: key, type, click, focus, action, wait, waitfor, waitfile, quit.
    ProgramRun& step(const QString& verb, const QString& argument = {});
    /// Forgets the answers and steps given so far, for the next run of the same program on the
    /// same folders and settings.
    void clearScript() { m_script.clear(); }
    /// Sets a variable of the program's environment for the runs that follow ("PATH" with a
    /// folder of stand-in programs first, "XDG_DATA_DIRS", ...): one the run does not set itself.
    void setEnvironment(const QString& name, const QString& value) { m_environment << name + u'=' + value; }

    struct Outcome {
        bool started = false;
        bool ended = false; ///< false: still running after the time limit, and killed
        int exitCode = -1;
        QString output;     ///< standard output and error
    };
    /// Runs the program on args and waits up to timeoutMs for it to end; one still running then
    /// is killed. The script and the record start afresh for each run.
    Outcome run(const QStringList& args, int timeoutMs = 60000);
    /// The same in two halves, for a test that acts while the program runs (between them, e.g.
    /// after waitForRecord, then letting a "waitfile" step go on): start returns once the
    /// program was started (false: it could not be, finish says why), finish waits for its end.
    bool start(const QStringList& args);
    Outcome finish(int timeoutMs = 60000);
    /// Waits up to timeoutMs for a line of the record that holds fragment (a step the program
    /// took, a box it asked); false when none came or the program ended first.
    bool waitForRecord(const QString& fragment, int timeoutMs = 30000);

    /// The process of the run started last (-1 before the first).
    pid_t pid() const { return m_child.pid(); }

    /// The boxes of the last run, in the order asked.
    QList<RecordedBox> boxes() const;
    /// The record's lines that are not boxes ("step", "step-failed", "script-error"), fields
    /// joined by tabs, without their time.
    QStringList otherRecordLines() const;
    /// The boxes as "kind: text -> answer" lines, for failure messages.
    QString describeBoxes() const;

private:
    QStringList recordFields(const QString& line) const;

    TempDir m_dir;
    plat::ChildProcess m_child;
    plat::UniqueFd m_outputFd;
    Outcome m_outcome;
    TempRegistry m_registry;
    QString m_program;
    QStringList m_script;
    QStringList m_environment;
};

} // namespace testsupport
