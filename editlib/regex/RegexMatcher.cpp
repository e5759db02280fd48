#include "editlib/regex/RegexMatcher.h"

#include "Common/log/ProgramLog.h"

#include <QtCore/QChar>

namespace {

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

char16_t Upper(char16_t c) { return QChar(c).toUpper().unicode(); }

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

// One match attempt at start. The registers hold the group starts (0..63), the group ends
// (64..127) and then, per node, where the last pass of a loop began; every change of a register
// is written to the trail, so that a backtrack restores them.
class Attempt {
public:
    Attempt(const CompiledRegex& regex, QStringView text, int& steps)
        : regex(regex), text(text), steps(steps)
    {
    }

    RegexOutcome Run(int start, bool caseSensitive, int& end)
    {
        std::vector<int>& registers = regex.registers;
        // Back to all -1: undoing what the last attempt wrote costs no more than writing it did.
        Unwind(0);
        regex.choices.clear();
        int node = 0;
        int pos = start;
        for (;;) {
            if (--steps < 0)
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
                Set(128 + node, pos);
                const bool greedy = n.kind & RegexGreedy;
                Push(greedy ? n.target : node + 1, pos, caseSensitive);
                node = greedy ? node + 1 : n.target;
            } else if (n.kind & RegexGroupFlag) {
                if (n.kind & RegexCapturing) {
                    const int slot = (n.kind & 0xFF) + ((n.kind & RegexGroupClose) ? 64 : 0);
                    if (registers[std::size_t(slot)] < 0)   // the first pass on the path counts
                        Set(slot, pos);
                }
                ++node;
            } else {
                switch (n.kind) {
                case RegexNop: ++node; break;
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
            caseSensitive = choice.caseSensitive;
        }
    }

private:
    const CompiledRegex& regex;
    QStringView text;
    int& steps;

    void Unwind(int trailSize)
    {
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
                    int& steps)
{
    Clear(match);
    const int length = int(text.size());
    if (searchStart < 0 || searchStart > length || regex.nodes.empty())
        return RegexOutcome::NoMatch;
    const bool caseSensitive = flags & kRegexCaseSensitive;
    const RegexNode& first = regex.nodes.front();
    const int lastStart = first.kind == RegexTextStart ? searchStart : length;
    regex.registers.assign(128 + regex.nodes.size(), -1);
    regex.trail.clear();
    Attempt attempt(regex, text, steps);
    for (int start = searchStart; start <= lastStart; ++start) {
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

void LogGivingUp(int budget, qsizetype length)
{
    LogPrintf("Regular expression: gave up after %d steps on a line of %d characters", budget, int(length));
}

} // namespace

RegexOutcome MatchRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags,
                        int budget)
{
    int steps = budget;
    const RegexOutcome outcome = Search(regex, text, searchStart, match, flags, steps);
    if (outcome == RegexOutcome::BudgetExhausted)
        LogGivingUp(budget, text.size());
    return outcome;
}

int ExecRegex(const CompiledRegex& regex, QStringView text, int searchStart, RegexMatch& match, int flags)
{
    return MatchRegex(regex, text, searchStart, match, flags) == RegexOutcome::Match ? 1 : 0;
}

int FindLastRegexMatch(const CompiledRegex& regex, QStringView text, int limit, RegexMatch& match, int flags,
                       int budget)
{
    RegexMatch found;
    int from = 0;
    int steps = budget;
    bool any = false;
    while (from < limit && from <= int(text.size())) {
        const RegexOutcome outcome = Search(regex, text, from, found, flags, steps);
        if (outcome == RegexOutcome::BudgetExhausted) {
            // A later match may have been missed: none is better than a wrong one.
            LogGivingUp(budget, text.size());
            any = false;
            break;
        }
        if (outcome == RegexOutcome::NoMatch || found.start[0] >= limit)
            break;
        match = found;
        any = true;
        from = found.end[0] > found.start[0] ? found.end[0] : found.start[0] + 1;
    }
    if (!any)
        Clear(match);
    return any ? 1 : 0;
}
