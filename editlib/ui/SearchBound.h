#pragma once
// The bound of one search of a text view over its buffer (a Find, a Find Next, the searches of
// a Replace All): one step budget for all the regular-expression matching it does, the wait
// cursor while it lasts, and a stop check asked each time a slice of work is done. The check
// is by default CSearchEscapeWatch: did the user press Esc. Searches run on the
// user-interface thread, so the watch lets the program handle its pending events at each
// check (it stays painted) while it holds the user's input off.
#include "editlib/regex/RegexMatcher.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

/// While it lives, Poll handles what is pending with the user's input held off: keys, mouse,
/// wheel, drops and window closing are dropped (Esc only remembered), timers wait for a later
/// turn (they fire again once the search is over). Socket notifiers are not served.
class CSearchEscapeWatch : public QObject {
public:
    CSearchEscapeWatch();
    ~CSearchEscapeWatch() override;
    CSearchEscapeWatch(const CSearchEscapeWatch&) = delete;
    CSearchEscapeWatch& operator=(const CSearchEscapeWatch&) = delete;

    /// Handles the pending events; true once Esc was pressed since the watch began.
    bool Poll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_polling = false;
    bool m_escape = false;
};

class SearchBound {
public:
    /// stopCheck is asked every RegexStepBudget::kCheckInterval units of work; empty: Esc.
    SearchBound(std::int64_t steps, std::function<bool()> stopCheck);
    ~SearchBound();
    SearchBound(const SearchBound&) = delete;
    SearchBound& operator=(const SearchBound&) = delete;

    RegexStepBudget& Budget() { return m_budget; }

private:
    std::unique_ptr<CSearchEscapeWatch> m_escape;
    RegexStepBudget m_budget;
};
