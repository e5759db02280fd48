#pragma once
// Pellusk's own regular expressions: a pattern is compiled once (RegExpParse) into a program of
// instructions and then run against lines (RegExpMatch), leftmost match first.
//
// Syntax (after the pattern is lower-cased, in case-insensitive mode; only A..Z change):
//   ^          as the first character: the match must begin at the start of the string
//   $          as the last character: the end of the string; anywhere else an ordinary character
//   .          any character
//   [set]      characters and ranges "a-z"; "[^set]" negates; inside, "\t" is a tab and "\" makes
//              any other character literal
//   (expr)     grouping without capture
//   {expr}     a match group, numbered from 0 by its opening brace
//   \digits    back-reference: the text that group n matched (a group that took no part in the
//              match makes the back-reference fail)
//   \a \b \c \d \h \n \q \w \z   abbreviations: alphanumeric, blank or tab, letter, digit, hex
//              digit, line end (LF, CR LF or CR), quoted text ("..." or '...'), a word of letters,
//              a number
//   \x         for any other x: x itself; a "\" that ends the pattern is a literal backslash
//   !elem      zero-width: succeeds, consuming nothing, where elem does not match
//   elem* elem+ elem?     greedy; followed by another "?" the same, fewest first
//   a|b        alternation of two single elements (each with its repetition): it binds more
//              tightly than concatenation, so "ab|cd" is a(b|c)d and "(ab)|(cd)" is ab or cd
// Any other character is itself, also "*", "+", "?" and "|" where an element is expected. A
// ")", "]" or "}" where nothing of its kind is open ends the pattern (the rest is ignored); an
// element missing after a "|" or "!" (at the end of the pattern or before a closing character,
// as in "a|" or "(a|)") is the empty text.
//
// The first successful path wins: the leftmost start position, then alternatives left to right
// and repetitions as their greediness says; it is not necessarily the longest match. Attempts
// start at each position before the end of the string (only at 0 for "^"); an empty string
// gets one attempt at 0.
//
// Matching backtracks; for a pattern without back-references and negations it remembers the
// states that failed, so that nested repetitions such as "\w+" (whose expansion is itself a
// repetition) take time in proportion to the line times the pattern, not exponential time.
//
// Bounds: a pattern that compiles to more than kRegExpMaxInstructions instructions or nests
// groups, negations and abbreviations deeper than kRegExpMaxDepth is refused with code 1 (inside
// an abbreviation's expansion with code 5). A match call runs at most its context's step budget
// and keeps at most its stack limit (kRegExpMaxStack at most) on its backtracking stack; past either it ends with
// no match and says so (RegExpContext::exhausted), so no pattern and no line can make it run
// without bound. A call also ends so, within kRegExpInterruptSteps steps, once the interrupt flag
// its context names is set (Stop). What a file or a search of many files may spend all together
// is the callers' (pellusk/core/match/MatchWork.h).
//
// Threads: a compiled program is read-only while matching; each thread matches with a context
// of its own.
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace pellusk {

/// Results of RegExpParse: 0 or one of these codes. The message of code c is string 1212 + c
/// (RegExpErrorText).
enum RegExpError : int {
    kRegExpOk = 0,
    kRegExpOutOfMemory = 1,            ///< "Out of memory": the program (or the nesting) is too large
    kRegExpBraceExpected = 2,          ///< a "{" group lacks its "}"
    kRegExpParenthesisExpected = 3,    ///< a "(" group lacks its ")"
    kRegExpBracketExpected = 4,        ///< a set lacks its "]", or a range ends at "]" or the end
    kRegExpFatal = 5,                  ///< an abbreviation's expansion does not compile
    kRegExpEmptyRange = 6,             ///< "[]" or "[^]"
    kRegExpBadBackReference = 7,       ///< "\n" with n not below the groups opened so far
    kRegExpInvalidRange = 8,           ///< a range whose upper bound is below its lower bound
    kRegExpPossiblyEmptyRepeat = 9,    ///< "*" or "+" on an element that can match the empty text
    kRegExpInvalidInput = 10,          ///< no pattern at all (a null string)
};

/// String number of the message of a compile error code (1212 + code).
constexpr int kRegExpErrorStringBase = 1212;
/// The message text of a compile error code, as the table of strings 1213 to 1222 has it;
/// empty for 0 and for numbers that are no code.
QString RegExpErrorText(int code);
/// The whole message the Find command shows for a compile error (string 1223 around the code's
/// text).
QString RegExpErrorMessage(int code);

/// Instructions a compiled pattern may hold.
constexpr int kRegExpMaxInstructions = 1 << 16;
/// Deepest nesting of "(", "{", "!" and abbreviations a pattern may have.
constexpr int kRegExpMaxDepth = 500;
/// Steps (instructions run and stack entries undone) one RegExpMatch call may take by default.
constexpr std::int64_t kRegExpStepBudget = 20'000'000;
/// A match call looks at its interrupt flag at least once in this many steps (a power of 2).
constexpr std::int64_t kRegExpInterruptSteps = 4096;
/// Entries the backtracking stack of one match call may hold (16 bytes each).
constexpr std::size_t kRegExpMaxStack = std::size_t(1) << 22;
/// Most states (instructions times positions) a match call remembers as failed; above it (a
/// long line with a large program) it backtracks without that memory.
constexpr std::size_t kRegExpMaxMemoStates = std::size_t(1) << 25;

/// Operation codes of the compiled program (RegExp.cpp runs them).
enum class RegExpOp : std::uint8_t {
    Symbol,       ///< operand: the character
    Any,          ///< any character
    Set,          ///< operand: index of the set
    NotSet,       ///< operand: index of the set
    Jump,         ///< operand: target
    Split,        ///< continue with the next instruction; on backtracking at the operand
    GroupStart,   ///< operand: group
    GroupEnd,     ///< operand: group
    BackReference,///< operand: group
    NegateBegin,  ///< operand: the instruction after the negated element
    NegateFound,  ///< the negated element matched: the negation fails
    End,          ///< the end of the string
    Match,
};

struct RegExpInstruction {
    RegExpOp op;
    std::int32_t operand;
};

/// A character set: ranges (both ends included) and, for speed, a bitmap of the characters
/// below 256.
struct RegExpSet {
    std::vector<std::pair<char16_t, char16_t>> ranges;
    std::array<std::uint64_t, 4> low{};
    bool Has(char16_t c) const;
};

/// A compiled pattern. Only a program whose RegExpParse returned 0 may be matched; a failed
/// compile leaves lastError set and no program.
struct RegExpProgram {
    std::vector<RegExpInstruction> code;
    std::vector<RegExpSet> sets;
    int groupCount = 0;
    bool caseSensitive = true;
    bool anchored = false;   ///< the pattern began with "^"
    int lastError = kRegExpInvalidInput;

    // What every match must begin with, to skip start positions cheaply: a literal prefix or,
    // failing that, the possible first characters (the bitmap below 256 and whether any
    // character above may begin a match). Both empty when any start may match.
    QString prefix;
    bool firstKnown = false;
    std::array<std::uint64_t, 4> firstLow{};
    bool firstHigh = false;
    /// Characters every match holds one after the other (the longest such run of the pattern's
    /// top level): a line without them is passed over at once.
    QString required;

    /// No back-reference and no negation: where such a program goes on from an instruction
    /// and a position depends on nothing else, so a state that failed once fails again.
    bool memoizable = false;

    bool IsCompiled() const { return lastError == kRegExpOk && !code.empty(); }
};

/// Start and end (exclusive) in the string given to RegExpMatch; both -1 when unset.
struct RegExpSpan {
    qsizetype start = -1;
    qsizetype end = -1;
    bool IsSet() const { return start >= 0 && end >= start; }
    qsizetype Length() const { return IsSet() ? end - start : 0; }
};

/// What one RegExpMatch call found, and its working memory (kept between calls to spare
/// allocations; one context per thread).
struct RegExpContext {
    /// The whole match.
    RegExpSpan match;
    /// One span per match group; unset for a group that took no part in the match.
    std::vector<RegExpSpan> groups;
    /// Steps one call may take; 0 or less means kRegExpStepBudget.
    std::int64_t stepBudget = kRegExpStepBudget;
    /// Entries the backtracking stack may hold; 0 means kRegExpMaxStack (more is never taken).
    std::size_t stackLimit = kRegExpMaxStack;
    /// Set by Stop (may be null): the call ends soon after, as exhausted.
    const std::atomic<bool>* interrupt = nullptr;
    /// True when the last call ended because the step budget or the stack limit ran out, or the
    /// interrupt flag was set (it then returned false, though a match may exist).
    bool exhausted = false;
    /// Steps the last call took.
    std::int64_t stepsTaken = 0;

    struct Frame {
        std::int32_t kind;
        std::int32_t index;
        qsizetype value;
    };
    std::vector<Frame> stack;
    /// The states (instruction, position) already tried and failed, one bit each, for
    /// memoizable programs.
    std::vector<std::uint64_t> visited;
};

/// Compiles pattern into program. Without caseSensitive the pattern is lower-cased first (A..Z
/// only) and matching ignores the case of A..Z. Returns 0 or a code of RegExpError; a null
/// pattern gives kRegExpInvalidInput, an empty one compiles (and matches the empty text).
int RegExpParse(RegExpProgram& program, QStringView pattern, bool caseSensitive);

/// Runs program over text, trying start positions from `from` on (for an anchored program only
/// position 0, so "^" never matches after the start of the line). True when it matched: the
/// context then holds the whole match and the groups as positions in text. False when it did
/// not, when the program is not compiled, when `from` is outside the string, or when the budget
/// ran out (context.exhausted).
bool RegExpMatch(const RegExpProgram& program, QStringView text, RegExpContext& context, qsizetype from = 0);

/// The text that replaces a match: replacement with "\n" (decimal digits) standing for the text
/// group n matched in text (nothing when the group took no part or does not exist), "\\" for
/// one backslash and "\x" for any other x; a "\" that ends it stays a backslash. Callers that
/// insert the replacement literally do not call this.
QString RegExpExpandReplacement(QStringView replacement, QStringView text, const RegExpContext& context);

} // namespace pellusk
