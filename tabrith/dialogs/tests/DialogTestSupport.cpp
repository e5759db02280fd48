/*
 * Installs the hook that answers dialogs from a test's script and puts the earlier hook back at
 * the end. Message boxes are recorded and answered first, without using up a step.
 */
#include "DialogTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <gtest/gtest.h>

namespace tabrithdialogs {

ScriptedDialogs::ScriptedDialogs()
{
    m_previous = plat::setDialogAnswerHook([this](const plat::DialogRequest& request) -> std::optional<int> {
        if (request.kind == QLatin1String("CMessageBoxDialog")) {
            m_messages.append(request.text);
            return IDOK;
        }
        for (Scripted& scripted : m_steps) {
            if (!scripted.used && scripted.kind == request.kind) {
                // Marked before the step runs, so that a nested dialog of the same kind takes the
                // next step and not this one again.
                scripted.used = true;
                return scripted.step(request);
            }
        }
        ADD_FAILURE() << "unexpected dialog " << qPrintable(request.kind) << ": " << qPrintable(request.text);
        return IDCANCEL;
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Scripts that overlap must end in reverse order, or a finished one stays installed.
    plat::setDialogAnswerHook(m_previous);
}

ScriptedDialogs& ScriptedDialogs::on(const QString& kind, Step step)
{
    m_steps.append({kind, std::move(step)});
    return *this;
}

bool ScriptedDialogs::allUsed() const
{
    for (const Scripted& scripted : m_steps) {
        if (!scripted.used)
            return false;
    }
    return true;
}

} // namespace tabrithdialogs
