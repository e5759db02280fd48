#pragma once
// Running a compiled pattern (CompiledRegex.h) against one line of text.
//
// Matching backtracks on a stack of its own with a step budget: whatever the pattern and the
// line, a match attempt ends within the budget; an exhausted budget counts as no match and
// writes a log line. Attempts start at each position from the search start up to and including
// the end of the text, so a pattern that can match there ("$", "x*$") does. A group passed
// more than once on the matching path (under a loop) holds what it matched the first time.
//
// A search over many lines (a Find over a buffer, a Replace All) shares one RegexStepBudget
// between all its match calls, so that the whole search is bounded, not each line, and can
// be stopped from outside while it runs.
#include "editlib/regex/CompiledRegex.h"

#include <QtCore/QStringView>

#include <cstdint>
#include <functional>

/// The whole match (entry 0) and the groups 1..63: start and end (exclusive) as character
/// indexes from the start of the text; -1 where nothing was captured.
struct RegexMatch {
    int start[64];
    int end[64];
};

/// Flag of ExecRegex: literals compare exactly (else by their upper-case forms).
constexpr int kRegexCaseSensitive = 1;
/// Steps (nodes run and backtracks) one match call may take.
constexpr int kRegexStepBudget = 2'000'000;
/// Steps one search over a buffer may take in all its match calls.
constexpr std::int64_t kRegexSearchStepBudget = 300'000'000;

/// The steps of one search made of many match calls. Each call takes at most its own
/// kRegexStepBudget from it. Every kCheckInterval units of work (steps, and whatever the
/// search adds with Pass) the stop check, when there is one, is asked whether to stop.
/// Once the steps run out, a call runs out of its own, or the check says stop, the budget has
/// given up: every later match call with it ends at once as BudgetExhausted.
class RegexStepBudget {
public:
    static constexpr int kCheckInterval = 65536;

    explicit RegexStepBudget(std::int64_t steps, std::function<bool()> stopCheck = {});

    /// True once the search has to end unfinished (see the class).
    bool GaveUp() const { return m_gaveUp; }
    /// True when it gave up because the stop check said so.
    bool Stopped() const { return m_stopped; }
    /// Steps not yet used.
    std::int64_t Remaining() const { return m_remaining; }
    /// Counts work done beside the matcher (characters scanned) towards the next check
    /// without using steps; false once the budget has given up.
    bool Pass(std::int64_t work);

    // For the matcher: up to wanted steps (none once given up, or when the check, being due,
    // says stop), what was taken and not used, and giving up.
    int Take(int wanted);
    void Return(int unused);
    void GiveUp() { m_gaveUp = true; }

private:
    bool CheckIfDue();

    std::int64_t m_remaining;
    std::int64_t m_untilCheck = kCheckInterval;
    std::function<bool()> m_stopCheck;
    bool m_gaveUp = false;
    bool m_stopped = false;
};

enum class RegexOutcome { NoMatch, Match, BudgetExhausted };

/// Searches text from searchStart ("^" and "<" still refer to the start of the text). On a
/// match, match holds the whole match and the groups; otherwise every entry is -1.
/// BudgetExhausted (logged) when the search needed more than budget steps.
RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match,
                        int flags, int budget = kRegexStepBudget);
/// The same with steps taken from a shared budget (at most kRegexStepBudget for this call);
/// BudgetExhausted (logged once) when the call or the budget gave up.
RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match,
                        int flags, RegexStepBudget& budget);
/// 1 when MatchRegex finds a match, else 0.
int ExecRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags);

/// The last match of a search backwards: of the matches found going forward from the start of
/// the text (each search going on after the previous match, or one character further after an
/// empty one), the last that starts before limit. 1 and match filled, or 0. The searches share
/// one budget; when it runs out the result is 0 (logged), as a later match may have been missed.
int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       int budget = kRegexStepBudget);
/// The same with steps taken from a shared budget (at most kRegexStepBudget for this call);
/// 0 when it gave up.
int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       RegexStepBudget& budget);
