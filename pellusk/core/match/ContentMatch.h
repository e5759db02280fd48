#pragma once
// Whether and where a search text occurs in a line or a file: plain text (with a case and a
// whole-word option), a regular expression (pellusk/core/regex/RegExp.h), or plain terms joined
// by "&&" and "||"; and the bytes of a binary file. Lower-casing here maps only A..Z to a..z.
//
// Positions and lengths are in UTF-16 code units of the line. Every function may run on any
// thread; they share nothing but the interrupt flag a caller hands in, which they only read.
#include "pellusk/core/match/MatchWork.h"
#include "pellusk/core/regex/AsciiCase.h"
#include "pellusk/core/regex/RegExp.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <atomic>

namespace pellusk {

class EncodedTextFile;

/// The search flags (the search job's nSearchFlags).
enum SearchFlag : int {
    kSearchMatchCase = 0x1,   ///< without it the caller has lower-cased the search text already
    kSearchWholeWord = 0x2,   ///< plain text only
    kSearchRegex = 0x4,       ///< takes precedence over both others
};

/// An ASCII letter or digit, "_", or any character above 0x7F.
bool WordCharacter(QChar c);

/// The first occurrence of pattern in line at or after start that passes the whole-word rule
/// when flags has kSearchWholeWord: its position relative to start, -1 when none (always for
/// an empty pattern).
qsizetype FindTextFrom(qsizetype start, QStringView line, QStringView pattern, int flags);

/// MatchLineRegex with a compiled program (ignore-case is the program's). The whole line is
/// matched from start, so "^" holds at the line's start only and "$" at its end. Result 0 with
/// the whole match's position (relative to start) and length when a match longer than 0 was
/// found; -1 otherwise (an empty leftmost match included).
int MatchLineRegex(QStringView line, const RegExpProgram& program, RegExpContext& context, qsizetype start,
                   qsizetype& position, qsizetype& length);
/// The same, compiling pattern first: a compile error code of RegExpError is the result then.
int MatchLineRegex(QStringView line, const QString& pattern, bool ignoreCase, qsizetype start, qsizetype& position,
                   qsizetype& length);

/// A term compiled once for many lines: the text as given, its lower-cased form where the case
/// is ignored, and its program when it is a regular expression. It keeps the matcher's working
/// memory, so one thread at a time uses it.
class SearchTerm {
public:
    SearchTerm(const QString& term, int flags);
    /// 0, or the compile error of a regular expression (which then matches no line).
    int Error() const { return m_error; }
    const QString& Text() const { return m_text; }
    /// Text that every match holds as it stands in the line (empty when none is known), and
    /// whether it is to be found regardless of the case of A..Z.
    QString RequiredText(bool& ignoreCase) const;
    int Flags() const { return m_flags; }
    /// The work a regular expression's match calls count against from now on (see MatchWork.h;
    /// it outlives its use here); null: each call has the engine's step budget alone.
    void SetWork(MatchWork* work);

    /// FindTermInLine: the first match at or after start, position relative to start. line is
    /// the line as read; without kSearchMatchCase lowered is its lower-cased form (the caller
    /// lowers each line once for every term).
    bool Find(QStringView line, QStringView lowered, qsizetype start, qsizetype& position, qsizetype& length) const;
    /// Find, then the next after each hit: the number of occurrences that do not overlap; each
    /// one's absolute position and length is told to found when given.
    template <typename Found>
    int CountIn(QStringView line, QStringView lowered, Found&& found) const
    {
        int count = 0;
        qsizetype start = 0, position = 0, length = 0;
        while (start <= line.size() && Find(line, lowered, start, position, length)) {
            ++count;
            found(start + position, length);
            start += position + length;
        }
        return count;
    }

private:
    QString m_text;
    QString m_lowered;
    int m_flags = 0;
    int m_error = 0;
    RegExpProgram m_program;
    mutable RegExpContext m_context;
    MatchWork* m_work = nullptr;
};

/// FindTermInLine of the Part: a term searched once.
bool FindTermInLine(QStringView line, const QString& term, int flags, qsizetype start, qsizetype& position,
                    qsizetype& length);

/// The expression holds "&&" or "||" at a position above 0, so that with the boolean-operators
/// flag a line is matched by EvaluateBooleanSearch.
bool IsBooleanExpression(QStringView expression);
/// Evaluates terms joined by "&&" and "||" from left to right (no precedence); an empty term
/// is absent. When the expression holds, the highlight records ("%.5d;%s&&": position, term)
/// of every occurrence are appended to spans, sorted by position, the shorter of two at one
/// position dropped and overlapping or touching neighbours merged.
bool EvaluateBooleanSearch(QStringView line, const QString& expression, int flags, QString& spans);

/// Results of SearchFileContent beside the count of matches.
inline constexpr int kSearchCannotOpen = -1;
/// The regular expression needed more work than the file may take (MatchWork.h): nothing of
/// the file is counted.
inline constexpr int kSearchGaveUp = -2;

/// Searches one file: the number of matches (non-overlapping occurrences; a line that holds
/// a boolean expression counts 1), 0 when the text is empty, nothing matches or interrupt got
/// set, kSearchCannotOpen when the file cannot be read, kSearchGaveUp when a regular expression
/// needed more work than a file may take (MatchWork.h, with the default allowance). matchedLines receives "%d:%s\n" for
/// each matching line (number from 1, text without trailing blanks, tabs, CR or LF).
/// binary: the file's bytes are searched for the text in the system code page and in UTF-16
/// little-endian, exactly; the result is 1 or 0 and no lines are given.
int SearchFileContent(QString& matchedLines, bool binary, const QString& path, const QString& searchText, int flags,
                      bool booleanOperators, const std::atomic<bool>* interrupt = nullptr);
/// The same on a file already read whole (EncodedTextFile::Open or OpenBytes).
int SearchFileContent(QString& matchedLines, bool binary, EncodedTextFile& file, const QString& searchText,
                      int flags, bool booleanOperators, const std::atomic<bool>* interrupt = nullptr);
/// The same within limits (the interrupt flag is theirs): kSearchGaveUp when the file was given
/// up, limits then saying why and on which line; matchedLines is then empty.
int SearchFileContent(QString& matchedLines, bool binary, EncodedTextFile& file, const QString& searchText,
                      int flags, bool booleanOperators, MatchLimits& limits);

} // namespace pellusk
