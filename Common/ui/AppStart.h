#pragma once
// The one start-up of every program of the suite. A program's main() is
//
//     int main(int argc, char** argv) { return RunProgram<CZandrelApp>(argc, argv); }
//
// and RunProgram does every step in one order for all of them: it makes the QApplication (while
// a thread of its own reads the font configuration the first window needs),
// readies the process (PrepareProgramProcess: the suite's message box behind AppMessageBox, every
// dialog taking the focus when shown, the bars' cached icons, one painting thread, the start
// script of a test that started the built program), decodes the arguments as the file system's bytes (plat::decodeArguments: a name
// with a byte that is not UTF-8 keeps it), makes the application object, runs its start
// (StartProgram), runs the event loop when the start asks for it, and ends the application
// object (its int ExitInstance(), where the program has one) before the QApplication goes.
//
// A program's start is `StartResult InitInstance(const QStringList& args)` (args without the
// program name): StartResult::Run() keeps the program running with its window shown,
// StartResult::Done(code) ends it with that exit code (after a switch was acted on, a batch run,
// a dialog program's dialog closed, a failure). Tests that make the application object in their
// own process start it through StartProgram too, so they run the steps main() runs.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <concepts>
#include <memory>

class QApplication;

/// How a program's start ended.
class StartResult {
public:
    /// The main window is up: run the event loop.
    static StartResult Run() { return StartResult(true, 0); }
    /// The program has done what it was started for, or failed: end with exitCode.
    static StartResult Done(int exitCode) { return StartResult(false, exitCode); }

    bool Runs() const { return m_run; }
    /// The exit code of a start that ends the program; 0 for Run().
    int ExitCode() const { return m_exitCode; }
    bool operator==(const StartResult&) const = default;
    /// "run" or "done <code>", for messages.
    QString Text() const;

private:
    StartResult(bool run, int exitCode) : m_run(run), m_exitCode(exitCode) {}
    bool m_run;
    int m_exitCode;
};

/// What differs between the programs' processes.
struct ProgramOptions {
    /// The application's name before the application object is made (empty: the program
    /// names itself).
    QString applicationName;
    /// False for a program that goes on without any window shown (the updater's tray).
    bool quitOnLastWindowClosed = true;
};

/// Readies this process for a program with widgets; a second call does nothing. Needs the
/// QApplication. The suite's CMessageBoxDialog becomes AppMessageBox's default box, every dialog
/// takes the focus when it is shown (Common/ui/DialogActivation.h), the bars get
/// their cached icons, Qt's painting gets one helper thread, and when ZANDREL_START_SCRIPT or
/// ZANDREL_BOX_RECORD is set the start script (Common/ui/StartScript.h) answers and records the
/// program's boxes.
void PrepareProgramProcess();

/// The QApplication of a program's process with the process readied and the arguments decoded.
/// Lives on main()'s stack; RunProgram uses it, and so does a program's test twin, which ends
/// its own way after the start.
class ProgramProcess {
public:
    ProgramProcess(int& argc, char** argv, const ProgramOptions& options = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    /// The arguments without the program name, as the file system's bytes decode.
    const QStringList& Arguments() const { return m_arguments; }
    /// The event loop when start runs, else start's exit code.
    int Finish(const StartResult& start);

private:
    std::unique_ptr<QApplication> m_application;
    QStringList m_arguments;
};

namespace appstart {
/// Called by StartProgram around a program's start: before it, and after it with its result
/// (the start script's steps wait for the start to have returned or for a modal dialog).
void BeforeStart();
void AfterStart(const StartResult& result);
} // namespace appstart

/// Starts a program's application object for args (without the program name) as main() does:
/// PrepareProgramProcess, then app.InitInstance(args).
template <class App>
StartResult StartProgram(App& app, const QStringList& args)
{
    PrepareProgramProcess();
    appstart::BeforeStart();
    const StartResult result = app.InitInstance(args);
    appstart::AfterStart(result);
    return result;
}

/// A program whose int ExitInstance() ends its run (stores what the run changed). Its value is
/// not the exit code: the start's or the loop's is.
template <class App>
concept EndsWithExitInstance = requires(App& app) {
    { app.ExitInstance() } -> std::same_as<int>;
};

/// The whole of a program's main(): the process, the application object App (made once the
/// QApplication exists), its start, the loop, its end.
template <class App>
int RunProgram(int argc, char** argv, const ProgramOptions& options = {})
{
    ProgramProcess process(argc, argv, options);
    int code = 0;
    {
        App app;
        code = process.Finish(StartProgram(app, process.Arguments()));
        if constexpr (EndsWithExitInstance<App>)
            app.ExitInstance();
    }
    return code;
}
