#pragma once
// Running a compiled pattern (CompiledRegex.h) against one line of text.
//
// Matching backtracks on a stack of its own with a step budget: whatever the pattern and the
// line, a match attempt ends within the budget; an exhausted budget counts as no match and
// writes a log line. Attempts start at each position from the search start up to and including
// the end of the text, so a pattern that can match there ("$", "x*$") does. A group passed
// more than once on the matching path (under a loop) holds what it matched the first time.
#include "editlib/regex/CompiledRegex.h"

#include <QtCore/QStringView>

/// The whole match (entry 0) and the groups 1..63: start and end (exclusive) as character
/// indexes from the start of the text; -1 where nothing was captured.
struct RegexMatch {
    int start[64];
    int end[64];
};

/// Flag of ExecRegex: literals compare exactly (else by their upper-case forms).
constexpr int kRegexCaseSensitive = 1;
/// Steps (nodes run and backtracks) one ExecRegex call may take.
constexpr int kRegexStepBudget = 2'000'000;

enum class RegexOutcome { NoMatch, Match, BudgetExhausted };

/// Searches text from searchStart ("^" and "<" still refer to the start of the text). On a
/// match, match holds the whole match and the groups; otherwise every entry is -1.
/// BudgetExhausted (logged) when the search needed more than budget steps.
RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match,
                        int flags, int budget = kRegexStepBudget);
/// 1 when MatchRegex finds a match, else 0.
int ExecRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags);

/// The last match of a search backwards: of the matches found going forward from the start of
/// the text (each search going on after the previous match, or one character further after an
/// empty one), the last that starts before limit. 1 and match filled, or 0. The searches share
/// one budget; when it runs out the result is 0 (logged), as a later match may have been missed.
int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       int budget = kRegexStepBudget);
