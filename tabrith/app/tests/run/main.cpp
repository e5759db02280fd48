// TabrithTestRun: the text compare program as the program tests run it. The same application
// object and frame as Tabrith, started through the same start-up; only the end differs: with ZANDREL_TESTING and
// TABRITH_TEST_DUMP set it answers message boxes with OK (writing their texts down), runs the
// frame commands listed in TABRITH_TEST_COMMANDS (decimal ids separated by ","), writes what the
// window showed after the start and after each command to the dump file, and ends. Built with
// the tests, never installed.
#include "tabrith/app/MainFrame.h"
#include "tabrith/app/TabrithApp.h"

#include "Common/ui/AppStart.h"
#include "platform/DialogHook.h"

#include <QtCore/QSaveFile>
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

// The start's result as the dump has always written it: 0 run, 1 handed over or replaced (the
// program ended well), 3 failed.
int DumpedResult(const StartResult& result)
{
    return result.Runs() ? 0 : result.ExitCode() == 0 ? 1 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    ProgramProcess process(argc, argv);
    const QString dumpFile = DumpFile();
    QStringList lines;
    if (!dumpFile.isEmpty()) {
        plat::setDialogAnswerHook([&lines](const plat::DialogRequest& request) -> std::optional<int> {
            lines << QStringLiteral("dialog: ") + QString(request.text).replace(u'\n', QLatin1String("\\n"));
            return 1;
        });
    }
    CTabrithApp app;
    const StartResult result = StartProgram(app, process.Arguments());
    if (dumpFile.isEmpty())
        return process.Finish(result);

    lines << QStringLiteral("result: %1").arg(DumpedResult(result));
    if (CMainFrame* frame = app.GetMainFrame(); frame && result.Runs()) {
        QApplication::processEvents();
        lines << QStringLiteral("start: ") + State(*frame);
        for (const QString& command : qEnvironmentVariable("TABRITH_TEST_COMMANDS").split(u',', Qt::SkipEmptyParts)) {
            frame->OnCommand(command.toInt());
            QApplication::processEvents();
            lines << command + QStringLiteral(": ") + State(*frame);
        }
    }
    // Put in place whole: a test that waits for the file to appear reads all of it.
    QSaveFile out(dumpFile);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    return out.commit() ? 0 : 1;
}
