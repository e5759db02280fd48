#include "Common/ui/AppStart.h"

#include "Common/ui/DialogActivation.h"
#include "Common/ui/MessageBoxDialog.h"
#include "Common/ui/PaintingThreads.h"
#include "Common/ui/StandardIcons.h"
#include "Common/ui/StartScript.h"
#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace {

struct ProcessState {
    bool prepared = false;
    bool startReturned = false;
    std::unique_ptr<CStartScript> script;
};

ProcessState& State()
{
    static ProcessState state;
    return state;
}

} // namespace

QString StartResult::Text() const
{
    return m_run ? QStringLiteral("run") : QStringLiteral("done %1").arg(m_exitCode);
}

void PrepareProgramProcess()
{
    ProcessState& state = State();
    if (state.prepared)
        return;
    state.prepared = true;
    UseSuiteMessageBox();
    ActivateDialogsWhenShown();
    UseCachedBarIcons();
    LimitPaintingThreads();
    state.script = CStartScript::FromEnvironment();
    if (CStartScript* script = state.script.get())
        plat::setDialogAnswerHook([script](const plat::DialogRequest& request) { return script->Answer(request); });
}

void appstart::BeforeStart()
{
    ProcessState& state = State();
    state.startReturned = false;
    if (CStartScript* script = state.script.get(); script && script->HasSteps()) {
        // A program whose start runs its dialog (Pellusk, Rondavy, the updater) is driven while
        // that dialog waits; any other once its window is up.
        script->StartSteps([] { return State().startReturned || QApplication::activeModalWidget() != nullptr; });
    }
}

void appstart::AfterStart(const StartResult& /*result*/)
{
    State().startReturned = true;
}

ProgramProcess::ProgramProcess(int& argc, char** argv, const ProgramOptions& options)
{
    // The first text a window measures has the font configuration read (some hundred files
    // parsed and the font caches opened), a good part of any window's start. A thread of its
    // own reads it while the QApplication is made; the window is built once it is there.
    std::jthread fontConfiguration;
    try {
        fontConfiguration = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first text reads it, as it does without this.
    }
    m_application = std::make_unique<QApplication>(argc, argv);
    // Qt's own argument list would replace the bytes of a name that is not UTF-8.
    m_arguments = plat::decodeArguments(argc, argv);
    if (!options.applicationName.isEmpty())
        QCoreApplication::setApplicationName(options.applicationName);
    QApplication::setQuitOnLastWindowClosed(options.quitOnLastWindowClosed);
    PrepareProgramProcess();
    if (fontConfiguration.joinable())
        fontConfiguration.join();
}

ProgramProcess::~ProgramProcess() = default;

int ProgramProcess::Finish(const StartResult& start)
{
    return start.Runs() ? QApplication::exec() : start.ExitCode();
}
