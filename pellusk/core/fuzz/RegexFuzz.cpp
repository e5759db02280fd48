// libFuzzer target of the search program's regular expressions: an arbitrary pattern (also
// used as a replacement) against an arbitrary line, each in a buffer of its own exact size so
// that ASan catches a read outside it. Compiling gives 0 or one of the ten codes; every match
// call ends within a small step budget and tells the steps it took; a reported match lies in
// the line at or after the search start, every group inside it; a match is the same on the line
// and, ignoring case, on its lower-cased copy.
//
// Input: byte 0 the case flag (bit 0) and the search start; bytes 1 and 2 the pattern's length
// in code units (little-endian, so that patterns at the compiler's limits can be made); then
// the pattern and the line as UTF-16. Seeds are in fuzz/corpus:
//   ninja -C build-fuzz pellusk_regex_fuzz
//   build-fuzz/pellusk/core/pellusk_regex_fuzz -max_len=65536 NEW_CORPUS pellusk/core/fuzz/corpus
#include "pellusk/core/regex/AsciiCase.h"
#include "pellusk/core/regex/RegExp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace pellusk;

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckMatch(const RegExpContext& context, qsizetype from, qsizetype length)
{
    Check(context.match.IsSet() && context.match.start >= from && context.match.end <= length);
    for (const RegExpSpan& group : context.groups) {
        Check((group.start < 0) == (group.end < 0));
        if (group.IsSet())
            Check(group.start >= context.match.start && group.end <= context.match.end);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool caseSensitive = data[0] & 1;
    const std::size_t patternUnits = std::min<std::size_t>(data[1] | std::size_t(data[2]) << 8, (size - 3) / 2);
    std::vector<char16_t> pattern(patternUnits);
    if (patternUnits)
        std::memcpy(pattern.data(), data + 3, patternUnits * 2);
    std::vector<char16_t> line((size - 3 - patternUnits * 2) / 2);
    if (!line.empty())
        std::memcpy(line.data(), data + 3 + patternUnits * 2, line.size() * 2);
    // An empty vector may have no storage; the pattern is then the empty one, not a null one.
    static const char16_t kEmpty[] = u"";
    const QStringView patternView(pattern.empty() ? kEmpty : pattern.data(), qsizetype(pattern.size()));
    const QStringView lineView(line.empty() ? kEmpty : line.data(), qsizetype(line.size()));

    RegExpProgram program;
    const int result = RegExpParse(program, patternView, caseSensitive);
    Check(result >= kRegExpOk && result < kRegExpInvalidInput);
    Check(result == program.lastError && (result == kRegExpOk) == program.IsCompiled());
    if (result != kRegExpOk) {
        Check(!RegExpErrorText(result).isEmpty());
        return 0;
    }

    RegExpContext context;
    context.stepBudget = 20000;
    const qsizetype length = lineView.size();
    const qsizetype from = data[0] >> 1 <= length ? data[0] >> 1 : length;
    const bool matched = RegExpMatch(program, lineView, context, from);
    Check(!(matched && context.exhausted));
    Check(context.stepsTaken >= 0 && context.stepsTaken <= context.stepBudget);
    Check(context.groups.size() == std::size_t(program.groupCount));
    if (!matched)
        return 0;
    CheckMatch(context, from, length);
    const RegExpContext first = context;
    const QString replaced = RegExpExpandReplacement(patternView, lineView, context);
    Check(replaced.size() <= patternView.size() + std::max<qsizetype>(1, length) * patternView.size());

    // Ignoring case, the line and its lower-cased copy are the same line.
    if (!caseSensitive) {
        const QString lower = LowerAscii(lineView);
        Check(RegExpMatch(program, lower, context, from));
        Check(context.match.start == first.match.start && context.match.end == first.match.end);
        for (std::size_t g = 0; g < context.groups.size(); ++g)
            Check(context.groups[g].start == first.groups[g].start && context.groups[g].end == first.groups[g].end);
    }
    return 0;
}
