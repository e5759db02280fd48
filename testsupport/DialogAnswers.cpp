/*
 * Answers dialog requests from a script through a platform hook that is held for the object's
 * life. Requests go to onRequest, which records them even when nothing fits, then returns the
 * result of the first fitting entry in the order added. The hook keeps a pointer to the object, so
 * the object must stay where it is until its destructor restores the previous hook.
 */
#include "testsupport/DialogAnswers.h"

namespace testsupport {

DialogAnswers::DialogAnswers()
{
    m_previous = plat::setDialogAnswerHook(
        [this](const plat::DialogRequest& request) { return onRequest(request); });
}

DialogAnswers::~DialogAnswers()
{
    plat::setDialogAnswerHook(std::move(m_previous));
}

DialogAnswers& DialogAnswers::answer(int result, const QString& kind, const QString& fragment)
{
    m_script.append({result, kind, fragment, false});
    return *this;
}

DialogAnswers& DialogAnswers::always(int result, const QString& kind, const QString& fragment)
{
    m_script.append({result, kind, fragment, true});
    return *this;
}

int DialogAnswers::unusedAnswers() const
{
    int n = 0;
    for (const Scripted& s : m_script)
        n += (!s.sticky && !s.used) ? 1 : 0;
    return n;
}

std::optional<int> DialogAnswers::onRequest(const plat::DialogRequest& request)
{
    m_seen.append(request);
    for (Scripted& s : m_script) {
        if (s.used)
            continue;
        if (!s.kind.isEmpty() && s.kind != request.kind)
            continue;
        if (!s.fragment.isEmpty() && !request.text.contains(s.fragment) && !request.title.contains(s.fragment))
            continue;
        // A sticky entry is never used up, so it hides later entries that fit the same requests.
        if (!s.sticky)
            s.used = true;
        return s.result;
    }
    return std::nullopt;
}

} // namespace testsupport
