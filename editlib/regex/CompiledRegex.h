#pragma once
// The editor's own regular expressions: compiling a pattern into a flat program of nodes.
//
// Syntax (read character by character):
//   ^ $          start / end of the text (anywhere in the pattern)
//   < >          start / end of a word (ASCII letters and digits)
//   .            any one character
//   [..] [^..]   class of single characters, ranges "a-z" and the escapes below; "[]" is empty
//   (..)         capturing group (numbered 1..63 by its opening bracket); {..} non-capturing;
//                either closing bracket closes either kind, the end of the pattern closes all;
//                a closing bracket outside any group ends the pattern
//   * + ?        zero or more, one or more (greedy), optional
//   @ #          zero or more, one or more (lazy)
//   X|Y          X or Y: the bar joins the single atom or group before it with the single one
//                after it and binds tighter than the other operators ("a|b*" repeats "a|b")
//   \C \c        case-sensitive matching on / off from here
//   \d \D \w \W \s \S \U \L   digit, non-digit, letter or digit, neither, white space (tab,
//                line feed, carriage return, blank), anything else, upper- and lower-case letter
//   \a \b \e \f \n \r \t \v   control characters; \Nddd decimal, \oooo octal, \xhh hexadecimal;
//                a backslash before any other character makes it literal
// Inside a class the escapes add characters (the class ones only from 0 to 255); classes
// compare exact character values whatever the case mode.
//
// A pattern is refused when it nests groups, loops and alternations deeper than
// kRegexMaxDepth or compiles to more than kRegexMaxNodes nodes: compiling walks the nesting
// recursively, and the matcher keeps a register per node.
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

/// Node kinds. Group nodes carry 0x100 with 0x200 (opening) or 0x400 (closing) and, when
/// capturing, 0x800 with the group number in the low byte. Loop nodes carry 0x1000 with the
/// operator character in the low byte and 0x800 when greedy.
enum RegexNodeKind : std::uint16_t {
    RegexNop = 0,
    RegexJump = 1,
    RegexBranchEnd = 2,
    RegexTextStart = 3,
    RegexTextEnd = 4,
    RegexWordStart = 5,
    RegexWordEnd = 6,
    RegexCaseOn = 7,
    RegexCaseOff = 8,
    RegexEnd = 31,
    RegexAny = 33,
    RegexClass = 34,
    RegexNotClass = 35,
    RegexLiteral = 36,
    RegexSpace = 37,
    RegexNotSpace = 38,
    RegexUpper = 39,
    RegexLower = 40,
    RegexDigit = 41,
    RegexNotDigit = 42,
    RegexAlnum = 43,
    RegexNotAlnum = 44,
    RegexGroupFlag = 0x100,
    RegexGroupOpen = 0x200,
    RegexGroupClose = 0x400,
    RegexCapturing = 0x800,
    RegexLoopFlag = 0x1000,
    RegexGreedy = 0x800,
};

/// Most capturing groups a pattern may have; a pattern with more is refused.
constexpr int kRegexMaxGroups = 63;
/// Deepest nesting a pattern may have: each group, loop operator and alternation around an
/// atom is one level ("{{a}*}" is three deep, a chain "a|b|c" two); a deeper one is refused.
constexpr int kRegexMaxDepth = 1000;
/// Most nodes a compiled pattern may have, the end node included; a larger one is refused.
constexpr int kRegexMaxNodes = 65536;

/// One node of a compiled pattern. The next node is the one after it in the program.
struct RegexNode {
    std::uint16_t kind = RegexNop;
    /// Literal: the character. Class kinds: the index of the class bitmap.
    std::uint16_t value = 0;
    /// Jump, branch end and loop nodes: the index of the node they go to (a loop node's
    /// exit, the no-operation node after its operand).
    int target = -1;
};

/// True for the kinds that test and consume one character.
inline bool IsConsumingRegexNode(std::uint16_t kind) { return kind >= 32 && kind < 64; }

/// The characters of a class: those from 0 to 255 as a bitmap (bit c % 64 of word c / 64),
/// the ones above as ranges, so that a class costs what it holds.
struct RegexCharClass {
    std::array<std::uint64_t, 4> low{};
    /// First and last character of each range above 255, in order, neither overlapping nor
    /// touching.
    std::vector<std::pair<char16_t, char16_t>> high;

    bool Has(char16_t c) const
    {
        if (c < 256)
            return (low[c / 64] >> (c % 64)) & 1;
        const auto after = std::upper_bound(high.begin(), high.end(), c,
                                            [](char16_t v, const std::pair<char16_t, char16_t>& range) {
                                                return v < range.first;
                                            });
        return after != high.begin() && c <= std::prev(after)->second;
    }
};

/// A compiled pattern: its program, ending with an end node, and its classes. Matching keeps
/// its working stacks here, so one compiled pattern runs one match at a time.
class CompiledRegex {
public:
    std::vector<RegexNode> nodes;
    std::vector<RegexCharClass> classes;
    int groupCount = 0;

    bool ClassHas(int index, char16_t c) const { return classes[std::size_t(index)].Has(c); }

    // Working memory of the matcher (RegexMatcher.cpp), kept to spare allocations per call.
    struct Choice {
        int node;
        int position;
        int trailSize;
        bool caseSensitive;
    };
    struct TrailEntry {
        int slot;
        int oldValue;
    };
    mutable std::vector<Choice> choices;
    mutable std::vector<TrailEntry> trail;
    mutable std::vector<int> registers;
};

/// Compiles pattern; nothing when the pattern is empty or invalid (an operator with nothing
/// before it, a repeated operand that consumes no character, an unclosed or wrong class, a
/// bad or unfinished escape, more than 63 capturing groups, nesting deeper than
/// kRegexMaxDepth, more than kRegexMaxNodes nodes).
std::unique_ptr<CompiledRegex> CompileRegex(QStringView pattern);
