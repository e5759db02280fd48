/*
 * Matches a compiled pattern against one line by backtracking, with a bound on the work. A call
 * reaches Search, which tries one start position after another; Attempt walks the node program
 * from there, and a dead end returns to the latest saved choice. Each visited node costs a step,
 * drawn through StepMeter from a RegexStepBudget that several calls can share. Registers, choices
 * and trail live in the CompiledRegex and pass from one attempt to the next, so results must be
 * copied out before another attempt starts.
 */
#include "editlib/regex/RegexMatcher.h"

#include "Common/log/ProgramLog.h"

#include <QtCore/QChar>

#include <algorithm>

namespace {

// The word boundaries < and > use this ASCII test while \w asks Qt, so an accented letter matches
// \w yet is no word character here.
bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

char16_t Upper(char16_t c) { return QChar(c).toUpper().unicode(); }

// The caller has checked that c exists. The case mode changes literals only; classes, \U and \L
// test the character as it is.
bool ConsumingTest(const CompiledRegex& regex, const RegexNode& node, char16_t c, bool caseSensitive)
{
    const QChar q(c);
    switch (node.kind) {
    case RegexAny: return true;
    case RegexClass: return regex.ClassHas(node.value, c);
    case RegexNotClass: return !regex.ClassHas(node.value, c);
    case RegexLiteral: return caseSensitive ? c == node.value : Upper(c) == Upper(node.value);
    case RegexSpace: return IsSpace(c);
    case RegexNotSpace: return !IsSpace(c);
    case RegexUpper: return q.isUpper();
    case RegexLower: return q.isLower();
    case RegexDigit: return q.isDigit();
    case RegexNotDigit: return !q.isDigit();
    case RegexAlnum: return q.isLetter() || q.isDigit();
    case RegexNotAlnum: return !(q.isLetter() || q.isDigit());
    default: return false;
    }
}

// The steps of one match call: at most its own cap, taken from the shared budget a slice at a
// time, so that the loop of an attempt counts down a plain number.
class StepMeter {
public:
    StepMeter(RegexStepBudget& budget, int cap) : budget(budget), left(cap) {}
    // Hands back the unspent rest of the slice, so that a short match costs the shared budget only
    // the steps it took.
    ~StepMeter() { budget.Return(slice); }
    StepMeter(const StepMeter&) = delete;
    StepMeter& operator=(const StepMeter&) = delete;

    bool Step()
    {
        if (slice > 0) {
            --slice;
            return true;
        }
        return Refill();
    }
    RegexStepBudget& Budget() const { return budget; }
    /// Steps this call took so far.
    std::int64_t Used(int cap) const { return std::int64_t(cap) - left - slice; }

private:
    bool Refill()
    {
        if (left <= 0) {
            budget.GiveUp();
            return false;
        }
        slice = budget.Take(std::min(left, RegexStepBudget::kCheckInterval));
        if (slice == 0)
            return false;
        // The whole slice leaves the cap now, and one step of it pays for the node at hand. With a
        // cap of 10, a slice of 4 and three steps done, left is 6 and slice 1, so Used gives 10 -
        // 6 - 1 = 3.
        left -= slice;
        --slice;
        return true;
    }

    RegexStepBudget& budget;
    int left;
    int slice = 0;
};

// One match attempt at start. The registers hold the group starts (0..63), the group ends
// (64..127) and then, per node, where the last pass of a loop began; every change of a register
// is written to the trail, so that a backtrack restores them.
class Attempt {
public:
    Attempt(const CompiledRegex& regex, QStringView text, StepMeter& steps)
        : regex(regex), text(text), steps(steps)
    {
    }

    // Follows nodes until the end node is reached or no choice is left. For "a*b" on "ab" the loop
    // saves its exit at 0, "a" is consumed, the loop saves its exit at 1, "a" fails on "b", and
    // the exit saved at 1 leads to "b" and an end of 2. Only a match sets end.
    RegexOutcome Run(int start, bool caseSensitive, int& end)
    {
        std::vector<int>& registers = regex.registers;
        // Back to all -1: undoing what the last attempt wrote costs no more than writing it did.
        Unwind(0);
        regex.choices.clear();
        int node = 0;
        int pos = start;
        for (;;) {
            if (!steps.Step())
                return RegexOutcome::BudgetExhausted;
            const RegexNode& n = regex.nodes[std::size_t(node)];
            bool ok = true;
            if (IsConsumingRegexNode(n.kind)) {
                ok = pos < text.size() && ConsumingTest(regex, n, text[pos].unicode(), caseSensitive);
                if (ok) {
                    ++pos;
                    ++node;
                }
            } else if (n.kind & RegexLoopFlag) {
                // Set comes before Push, so the trail size saved with the choice covers this
                // write: a lazy loop resumed later still finds where its pass began.
                Set(128 + node, pos);
                const bool greedy = n.kind & RegexGreedy;
                Push(greedy ? n.target : node + 1, pos, caseSensitive);
                node = greedy ? node + 1 : n.target;
            } else if (n.kind & RegexGroupFlag) {
                if (n.kind & RegexCapturing) {
                    // A loop can reach this node again, but a filled slot is kept: "(a)*" on "aaa"
                    // reports group 1 as 0 to 1.
                    const int slot = (n.kind & 0xFF) + ((n.kind & RegexGroupClose) ? 64 : 0);
                    if (registers[std::size_t(slot)] < 0)   // the first pass on the path counts
                        Set(slot, pos);
                }
                ++node;
            } else {
                switch (n.kind) {
                case RegexNop: ++node; break;
                // A forward jump comes only from a one-or-more loop, whose loop node sits just
                // before the target; a backward one closes a pass. In "{a*}*" on "b" the inner
                // loop consumes nothing, the outer register still equals pos, and the jump takes
                // the outer exit instead of circling.
                case RegexJump:
                    if (n.target > node) {
                        // Into the operand of a one-or-more loop: its first pass starts here.
                        Set(128 + n.target - 1, pos);
                        node = n.target;
                    } else if (registers[std::size_t(128 + n.target)] == pos) {
                        // A loop pass that consumed nothing ends the loop.
                        node = regex.nodes[std::size_t(n.target)].target;
                    } else {
                        node = n.target;
                    }
                    break;
                case RegexBranchEnd: node = n.target; break;
                case RegexTextStart: ok = pos == 0; ++node; break;
                case RegexTextEnd: ok = pos == text.size(); ++node; break;
                case RegexWordStart:
                    ok = pos < text.size()
                         && (pos == 0 || (IsAsciiAlnum(text[pos].unicode()) && !IsAsciiAlnum(text[pos - 1].unicode())));
                    ++node;
                    break;
                case RegexWordEnd:
                    ok = pos > 0
                         && (pos == text.size()
                             || (!IsAsciiAlnum(text[pos].unicode()) && IsAsciiAlnum(text[pos - 1].unicode())));
                    ++node;
                    break;
                case RegexCaseOn: caseSensitive = true; ++node; break;
                case RegexCaseOff: caseSensitive = false; ++node; break;
                case RegexEnd: end = pos; return RegexOutcome::Match;
                default: ok = false; break;
                }
            }
            if (ok)
                continue;
            if (regex.choices.empty())
                return RegexOutcome::NoMatch;
            const CompiledRegex::Choice choice = regex.choices.back();
            regex.choices.pop_back();
            Unwind(choice.trailSize);
            node = choice.node;
            pos = choice.position;
            // The mode is restored too, because \C or \c on the abandoned path may have changed
            // it.
            caseSensitive = choice.caseSensitive;
        }
    }

private:
    const CompiledRegex& regex;
    QStringView text;
    StepMeter& steps;

    void Unwind(int trailSize)
    {
        // Newest first, so that a slot written twice since the choice was saved ends with its
        // oldest value.
        while (int(regex.trail.size()) > trailSize) {
            regex.registers[std::size_t(regex.trail.back().slot)] = regex.trail.back().oldValue;
            regex.trail.pop_back();
        }
    }

    void Set(int slot, int value)
    {
        regex.trail.push_back({slot, regex.registers[std::size_t(slot)]});
        regex.registers[std::size_t(slot)] = value;
    }

    void Push(int node, int pos, bool caseSensitive)
    {
        regex.choices.push_back({node, pos, int(regex.trail.size()), caseSensitive});
    }
};

void Clear(RegexMatch& match)
{
    for (int k = 0; k < 64; ++k)
        match.start[k] = match.end[k] = -1;
}

} // namespace

namespace {

// The search of MatchRegex, taking its steps from steps (shared by the searches of one call).
RegexOutcome Search(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags,
                    StepMeter& steps)
{
    Clear(match);
    const int length = int(text.size());
    if (searchStart < 0 || searchStart > length || regex.nodes.empty())
        return RegexOutcome::NoMatch;
    const bool caseSensitive = flags & kRegexCaseSensitive;
    const RegexNode& first = regex.nodes.front();
    // A pattern that begins with ^ can match only at 0, so one attempt at searchStart decides it.
    // Others are tried up to and including length, where an empty match is still possible.
    const int lastStart = first.kind == RegexTextStart ? searchStart : length;
    // Each attempt undoes what the one before wrote, so the registers are set up once per
    // pattern, not once per line: a search over many lines costs its steps and its text.
    if (regex.registers.size() != 128 + regex.nodes.size()) {
        // The trail is emptied along with the registers, since its old entries would write stale
        // values into the new set at the next Unwind.
        regex.registers.assign(128 + regex.nodes.size(), -1);
        regex.trail.clear();
    }
    Attempt attempt(regex, text, steps);
    for (int start = searchStart; start <= lastStart; ++start) {
        // No node runs before the first one, so the mode given in flags holds for this test.
        // Skipped positions cost no steps.
        if (first.kind == RegexLiteral) {
            // Only positions whose character can begin the match are tried.
            if (start == length)
                break;
            const char16_t c = text[start].unicode();
            if (caseSensitive ? c != first.value : Upper(c) != Upper(first.value))
                continue;
        }
        int end = -1;
        const RegexOutcome outcome = attempt.Run(start, caseSensitive, end);
        if (outcome == RegexOutcome::Match) {
            for (int k = 1; k < 64; ++k) {
                match.start[k] = regex.registers[std::size_t(k)];
                match.end[k] = regex.registers[std::size_t(64 + k)];
            }
            match.start[0] = start;
            match.end[0] = end;
        }
        if (outcome != RegexOutcome::NoMatch)
            return outcome;
    }
    return RegexOutcome::NoMatch;
}

void LogGivingUp(const StepMeter& steps, int cap, qsizetype length)
{
    if (steps.Budget().Stopped())
        LogPrintf("Regular expression: stopped after %lld steps on a line of %d characters", steps.Used(cap),
                  int(length));
    else
        LogPrintf("Regular expression: gave up after %lld steps on a line of %d characters", steps.Used(cap),
                  int(length));
}

RegexOutcome MatchWithin(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags,
                         RegexStepBudget& budget, int cap)
{
    if (budget.GaveUp()) {
        Clear(match);
        return RegexOutcome::BudgetExhausted;
    }
    StepMeter steps(budget, cap);
    const RegexOutcome outcome = Search(regex, text, searchStart, match, flags, steps);
    if (outcome == RegexOutcome::BudgetExhausted)
        LogGivingUp(steps, cap, text.size());
    return outcome;
}

// Searches on from each match and keeps the last one that starts before limit; it may end beyond
// limit. Matches do not overlap: "aa" on "aaa" gives the one at 0, not the one at 1. One StepMeter
// serves all the searches, so cap bounds them together.
int FindLastWithin(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                   RegexStepBudget& budget, int cap)
{
    RegexMatch found;
    int from = 0;
    bool any = false;
    if (budget.GaveUp()) {
        Clear(match);
        return 0;
    }
    StepMeter steps(budget, cap);
    while (from < limit && from <= int(text.size())) {
        const RegexOutcome outcome = Search(regex, text, from, found, flags, steps);
        if (outcome == RegexOutcome::BudgetExhausted) {
            // A later match may have been missed: none is better than a wrong one.
            LogGivingUp(steps, cap, text.size());
            any = false;
            break;
        }
        if (outcome == RegexOutcome::NoMatch || found.start[0] >= limit)
            break;
        match = found;
        any = true;
        // An empty match has to move on by one, or the same one would be found again.
        from = found.end[0] > found.start[0] ? found.end[0] : found.start[0] + 1;
    }
    if (!any)
        Clear(match);
    return any ? 1 : 0;
}

} // namespace

RegexStepBudget::RegexStepBudget(std::int64_t steps, std::function<bool()> stopCheck)
    : m_remaining(std::max<std::int64_t>(0, steps))
    , m_stopCheck(std::move(stopCheck))
{
}

bool RegexStepBudget::CheckIfDue()
{
    if (m_untilCheck > 0)
        return true;
    m_untilCheck = kCheckInterval;
    if (m_stopCheck && m_stopCheck()) {
        m_stopped = true;
        m_gaveUp = true;
        return false;
    }
    return true;
}

bool RegexStepBudget::Pass(std::int64_t work)
{
    if (m_gaveUp)
        return false;
    // Work counts toward the next stop check but is not taken from the remaining steps.
    m_untilCheck -= work;
    return CheckIfDue();
}

// Grants up to wanted steps; 0 means refused. A grant never reaches past the next stop check: with
// 500 wanted, 300 remaining and 200 until the check it is 200, and once those are spent the next
// Take runs the check.
int RegexStepBudget::Take(int wanted)
{
    if (m_gaveUp || !CheckIfDue())
        return 0;
    if (m_remaining <= 0) {
        m_gaveUp = true;
        return 0;
    }
    const int taken = int(std::min({std::int64_t(wanted), m_remaining, m_untilCheck}));
    m_remaining -= taken;
    m_untilCheck -= taken;
    return taken;
}

void RegexStepBudget::Return(int unused)
{
    m_remaining += unused;
    m_untilCheck += unused;
}

RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags,
                        int budget)
{
    RegexStepBudget steps(budget);
    return MatchWithin(regex, text, searchStart, match, flags, steps, budget);
}

// The cap applies to this call alone, while budget goes on shrinking over all the calls that share
// it.
RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags,
                        RegexStepBudget& budget)
{
    return MatchWithin(regex, text, searchStart, match, flags, budget, kRegexStepBudget);
}

int ExecRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags)
{
    // Running out of steps gives 0 as well, so a caller that must tell it from no match needs
    // MatchRegex.
    return MatchRegex(regex, text, searchStart, match, flags) == RegexOutcome::Match ? 1 : 0;
}

int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       int budget)
{
    RegexStepBudget steps(budget);
    return FindLastWithin(regex, text, limit, match, flags, steps, budget);
}

int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       RegexStepBudget& budget)
{
    return FindLastWithin(regex, text, limit, match, flags, budget, kRegexStepBudget);
}
