#pragma once
// A dialog answer hook that runs a step of the test on the dialog that asks, then answers.
#include "platform/DialogHook.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

namespace tabrithdialogs {

/// For its lifetime, every dialog request goes to the steps in order: the first step whose kind
/// matches runs (it may act on the open dialog, even open a nested one) and its result is the
/// answer; each step is used once. Requests are recorded; one no step takes fails the test.
class ScriptedDialogs {
public:
    using Step = std::function<int(const plat::DialogRequest&)>;
    ScriptedDialogs();
    ~ScriptedDialogs();

    ScriptedDialogs& on(const QString& kind, Step step);
    /// Message texts seen (kind "CMessageBoxDialog"), each answered with IDOK.
    const QStringList& messages() const { return m_messages; }
    bool allUsed() const;

private:
    struct Scripted {
        QString kind;
        Step step;
        bool used = false;
    };
    QList<Scripted> m_steps;
    QStringList m_messages;
    plat::DialogAnswerHook m_previous;
};

} // namespace tabrithdialogs
