// libFuzzer target: an arbitrary pattern (also used as a replacement template) against an
// arbitrary line, each in a buffer of its own exact size so that ASan catches a read outside
// it. Every search must end (a small step budget keeps each run short) and every reported
// match and group must lie inside the line with its start before its end.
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
    if (size < 3)
        return 0;
    const int flags = data[0] & 1;
    const std::size_t patternUnits = std::min<std::size_t>(data[1], (size - 2) / 2);
    std::vector<char16_t> pattern(patternUnits);
    if (patternUnits)
        std::memcpy(pattern.data(), data + 2, patternUnits * 2);
    const std::size_t rest = size - 2 - patternUnits * 2;
    std::vector<char16_t> line(rest / 2);
    if (!line.empty())
        std::memcpy(line.data(), data + 2 + patternUnits * 2, line.size() * 2);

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
    return 0;
}
