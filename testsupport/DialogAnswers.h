#pragma once
// Scripted answers for modal dialogs and message boxes. Installed for the fixture's lifetime;
// each request is matched against the scripted answers in order (first one whose kind and text
// fragment match is used and consumed; a "sticky" answer is never consumed). A request that no
// answer matches is recorded and left unanswered, which fails the test (the dialog aborts under
// test rather than block).
#include "platform/DialogHook.h"
#include <QtCore/QList>
#include <QtCore/QString>

namespace testsupport {

class DialogAnswers {
public:
    DialogAnswers();
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    /// Answer the next dialog of this kind (empty: any kind) whose text or title holds
    /// fragment (empty: any text) with result.
    DialogAnswers& answer(int result, const QString& kind = {}, const QString& fragment = {});
    /// Same, but for every such dialog.
    DialogAnswers& always(int result, const QString& kind = {}, const QString& fragment = {});

    /// Every request seen, answered or not, in order.
    const QList<plat::DialogRequest>& seen() const { return m_seen; }
    /// Scripted one-shot answers not used yet.
    int unusedAnswers() const;

private:
    struct Scripted {
        int result;
        QString kind;
        QString fragment;
        bool sticky;
        bool used = false;
    };
    std::optional<int> onRequest(const plat::DialogRequest& request);

    QList<Scripted> m_script;
    QList<plat::DialogRequest> m_seen;
    plat::DialogAnswerHook m_previous;
};

} // namespace testsupport
