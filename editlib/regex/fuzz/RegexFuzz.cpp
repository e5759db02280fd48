// libFuzzer target: an arbitrary pattern (also used as a replacement template) against an
// arbitrary line, each in a buffer of its own exact size so that ASan catches a read outside
// it. Every search must end (a small step budget keeps each run short) and every reported
// match and group must lie inside the line with its start before its end. The pieces of the
// line between line feeds are then searched as the lines of one search sharing one budget,
// whose stop check says stop after a few checks: once it gave up, every call must end at once.
//
// Input: byte 0 the case flag (bit 0), the checks before the stop (bits 1 and 2) and the search
// start; bytes 1 and 2 the pattern's length in code units (little-endian, so that patterns
// deep or large enough for the compiler's limits can be made); then the pattern and the line.
// Seeds with such patterns are in fuzz/corpus:
//   build-fuzz/editlib/regex/editlib_regex_fuzz -max_len=65536 NEW_CORPUS editlib/regex/fuzz/corpus
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"
#include "editlib/regex/ReplaceTemplate.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void CheckMatch(const RegexMatch& match, int length)
{
    for (int k = 0; k < 64; ++k) {
        if ((match.start[k] < 0) != (match.end[k] < 0))
            __builtin_trap();
        if (match.start[k] >= 0 && (match.start[k] > match.end[k] || match.end[k] > length))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int flags = data[0] & 1;
    const std::size_t patternUnits = std::min<std::size_t>(data[1] | std::size_t(data[2]) << 8, (size - 3) / 2);
    std::vector<char16_t> pattern(patternUnits);
    if (patternUnits)
        std::memcpy(pattern.data(), data + 3, patternUnits * 2);
    const std::size_t rest = size - 3 - patternUnits * 2;
    std::vector<char16_t> line(rest / 2);
    if (!line.empty())
        std::memcpy(line.data(), data + 3 + patternUnits * 2, line.size() * 2);

    const QStringView patternView(pattern.data(), qsizetype(pattern.size()));
    const QStringView lineView(line.data(), qsizetype(line.size()));
    const auto regex = CompileRegex(patternView);
    if (!regex)
        return 0;
    const int length = int(line.size());
    RegexMatch match;
    const int start = length ? data[0] % (length + 1) : 0;
    if (MatchRegex(*regex, lineView, start, match, flags, 20000) == RegexOutcome::Match) {
        CheckMatch(match, length);
        if (match.start[0] < start)
            __builtin_trap();
        QString out;
        ExpandReplaceTemplate(patternView, lineView, match, out);
    }
    if (FindLastRegexMatch(*regex, lineView.left(std::min(length, 12)), std::min(length, 12), match, flags))
        CheckMatch(match, std::min(length, 12));

    const int checksBeforeStop = (data[0] >> 1) & 3;
    int checks = 0;
    RegexStepBudget budget(20000, [&checks, checksBeforeStop] { return ++checks > checksBeforeStop; });
    for (qsizetype from = 0; from <= lineView.size();) {
        qsizetype to = lineView.indexOf(u'\n', from);
        if (to < 0)
            to = lineView.size();
        const QStringView piece = lineView.mid(from, to - from);
        from = to + 1;
        // Every piece brings a check due, as a long line would.
        const bool goesOn = budget.Pass(RegexStepBudget::kCheckInterval);
        const RegexOutcome outcome = MatchRegex(*regex, piece, 0, match, flags, budget);
        if (outcome == RegexOutcome::Match)
            CheckMatch(match, int(piece.size()));
        if (!goesOn && outcome != RegexOutcome::BudgetExhausted)
            __builtin_trap();
        if (outcome == RegexOutcome::BudgetExhausted && !budget.GaveUp())
            __builtin_trap();
        if (budget.Remaining() < 0 || checks > checksBeforeStop + 1)
            __builtin_trap();
    }
    return 0;
}
