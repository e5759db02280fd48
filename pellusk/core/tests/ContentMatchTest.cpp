/*
 * Checks text search from a single term in a single line up to whole files. The first tests hand
 * lines directly to the term, regex and boolean functions and compare counts, positions and
 * highlight records. The fixture tests then write small files and check the result and the
 * numbered line list of SearchFileContent, for text and for binary content. The last test compares
 * two scans of the same random bytes, using countInLine as the judge of the lines that the
 * filtered scan left out.
 */
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/LineScan.h"

#include "MatchTestFiles.h"
#include "testsupport/ScopedAnsiCodePage.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace pellusk;
using matchtest::Encoded;

// Prepares the line as SearchTerm expects it: a lower-cased copy goes along only when case is
// ignored in a plain search, and is empty for match case or a regex. The term is passed on as
// given, so a caller that ignores case must supply it in lower case. The callback drops the
// positions, as the count alone matters here.
int countInLine(const QString& line, const QString& term, int flags)
{
    const SearchTerm searched(term, flags);
    const QString lowered = (flags & (kSearchMatchCase | kSearchRegex)) ? QString() : LowerAscii(line);
    return searched.CountIn(line, lowered, [](qsizetype, qsizetype) {});
}

struct CountCase {
    const char* why;
    QString line;
    QString term;
    int flags;
    int count;
};

TEST(ContentMatchTest, TermsCountTheirNonOverlappingOccurrences)
{
    const int plain = kSearchMatchCase;
    const int word = kSearchMatchCase | kSearchWholeWord;
    const int regex = kSearchMatchCase | kSearchRegex;
    const CountCase cases[] = {
        {"whole word beside a full stop", "a cat.", "cat", word, 1},
        {"whole word: _ is a word character", "cat_", "cat", word, 0},
        {"whole word: a character above 0x7F is a word character", QStringLiteral("cat\u00E9drale"), "cat", word, 0},
        {"whole word: aa inside aaa", "aaa", "aa", word, 0},
        {"whole word: a rejected hit does not hide a later one", "cats cat", "cat", word, 1},
        {"ab twice in abab", "abab", "ab", plain, 2},
        {"ab once in aba", "aba", "ab", plain, 1},
        {"aa twice in aaaa", "aaaa", "aa", plain, 2},
        {"without match case only A..Z fold", QStringLiteral("ABC \u00C9"), QStringLiteral("abc \u00E9"), 0, 0},
        {"without match case: the caller's lower-cased text", "xABcx abc", "abc", 0, 2},
        {"an empty term is absent", "abc", "", plain, 0},
        {"regex: an empty leftmost match ends the line's search", "yxx", "x*", regex, 0},
        {"regex: ^ holds at the line's start only, not where a search continues", "aaa", "^a", regex, 1},
        {"regex: $ holds at the line's end only", "abab", "ab$", regex, 1},
        {"regex: a pattern that does not compile matches nothing", "a{b", "a{b", regex, 0},
        {"regex, case ignored", "xABcx", "abc", kSearchRegex, 1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(countInLine(c.line, c.term, c.flags), c.count);
    }
}

TEST(ContentMatchTest, ARegexMatchIsTheWholeMatchNotItsGroups)
{
    // Braces are groups in this pattern syntax, not repeat counts. In "..xaayb.." the match runs
    // from the x at 2 through the b at 6, which is length 5, though the groups themselves cover
    // only aa and b.
    struct {
        const char* why;
        QString line;
        QString pattern;
        qsizetype position, length;
    } cases[] = {
        {"two groups with text between them", "..xaayb..", "x{a+}y{b}", 2, 5},
        {"a group that took no part in the match", "..xz..", "x{q}?z", 2, 2},
        {"no group", "..abc..", "b", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Started at -1, a value no case expects, so a call that leaves them unset cannot pass.
        qsizetype position = -1, length = -1;
        EXPECT_EQ(MatchLineRegex(c.line, c.pattern, false, 0, position, length), 0);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(length, c.length);
    }
    qsizetype position = 0, length = 0;
    EXPECT_EQ(MatchLineRegex(QStringLiteral("abc"), QStringLiteral("[z-a]"), false, 0, position, length),
              kRegExpInvalidRange);
    // The search starts at offset 1 of abc and finds c at index 2, so the position reported is 2 -
    // 1 = 1. A caller must add its start offset to get the place in the line.
    EXPECT_EQ(MatchLineRegex(QStringLiteral("abc"), QStringLiteral("c"), false, 1, position, length), 0);
    EXPECT_EQ(position, 1) << "relative to the start offset";
}

TEST(ContentMatchTest, BooleanExpressionsAreEvaluatedLeftToRight)
{
    // The operators have no precedence over each other. "a || b && c" on the line "a b" is (a or
    // b) and c, thus false; with && binding tighter, as in C++, it would be true. Changing the
    // evaluation order would therefore change which lines a user's expression finds.
    struct {
        const char* why;
        QString line;
        QString expression;
        bool holds;
    } cases[] = {
        {"and: both present", "a b", "a && b", true},
        {"and: first absent", "b c", "a && b && c", false},
        {"or then and: c and one of a, b", "b c", "a || b && c", true},
        {"or then and: c absent", "a b", "a || b && c", false},
        {"and then or: c alone", "c", "a && b || c", true},
        {"an empty term is absent, and ends", "a", "a && ", false},
        {"an empty term is absent, or", "a", "|| a", true},
        {"two operators in a row", "a b", "a &&|| b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString spans;
        EXPECT_EQ(EvaluateBooleanSearch(c.line, c.expression, kSearchMatchCase, spans), c.holds);
        // Spans double as evidence of the result: they are filled when the expression holds and
        // stay empty when it does not, even if some of its terms were present, as with a and b in
        // "a || b && c".
        EXPECT_EQ(spans.isEmpty(), !c.holds);
    }
    EXPECT_TRUE(IsBooleanExpression(u"a||b"));
    EXPECT_FALSE(IsBooleanExpression(u"&&b")) << "an operator at position 0 does not count";
}

TEST(ContentMatchTest, HighlightSpansAreSortedDeduplicatedAndMerged)
{
    // A record is a five-digit position, a semicolon, the text and a closing &&. Records follow
    // the order in the line, not in the expression: bar at 0 comes before foo at 4. Overlaps
    // become one record: abc at 0 and bcd at 1 share bc, leaving abcd at 0.
    struct {
        const char* why;
        QString line;
        QString expression;
        QString spans;
    } cases[] = {
        {"records in order of position", "bar foo", "foo && bar", "00000;bar&&00004;foo&&"},
        {"at one position the longer term stays", "foobar", "foo || foob", "00000;foob&&"},
        {"an overlapping successor is merged in", "abcd", "abc || bcd", "00000;abcd&&"},
        {"touching records are merged", "abcd", "ab || cd", "00000;abcd&&"},
        {"a record inside its predecessor adds nothing", "abcd", "abcd || b", "00000;abcd&&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString spans;
        ASSERT_TRUE(EvaluateBooleanSearch(c.line, c.expression, kSearchMatchCase, spans));
        EXPECT_EQ(spans, c.spans);
    }
}

class SearchFileTest : public ::testing::Test {
protected:
    matchtest::MatchFiles files;
};

TEST_F(SearchFileTest, MatchedLinesAreNumberedFromOneAndTrimmed)
{
    const QString path = files.Write("f.txt", "x  \t\r\n\n   \nno\r\nax x\n");
    QString lines;
    EXPECT_EQ(SearchFileContent(lines, false, path, "x", kSearchMatchCase, false), 3);
    EXPECT_EQ(lines, QStringLiteral("1:x\n5:ax x\n"));
}

TEST_F(SearchFileTest, AFileOfOneOrTwoBytesIsSearchedToo)
{
    QString lines;
    EXPECT_EQ(SearchFileContent(lines, false, files.Write("two.txt", "x\n"), "x", kSearchMatchCase, false), 1);
    EXPECT_EQ(lines, QStringLiteral("1:x\n"));
    // Both files give the same list, so without this the second check could pass on what the first
    // call left.
    lines.clear();
    EXPECT_EQ(SearchFileContent(lines, false, files.Write("one.txt", "x"), "x", kSearchMatchCase, false), 1);
    EXPECT_EQ(lines, QStringLiteral("1:x\n"));
}

TEST_F(SearchFileTest, BooleanOperatorsOnlyWithTheirFlag)
{
    const QString path = files.Write("f.txt", "a||b\na b\n");
    QString lines;
    EXPECT_EQ(SearchFileContent(lines, false, path, "a||b", kSearchMatchCase, false), 1);
    EXPECT_EQ(lines, QStringLiteral("1:a||b\n"));
    EXPECT_EQ(SearchFileContent(lines, false, path, "a||b", kSearchMatchCase, true), 2);
    EXPECT_EQ(lines, QStringLiteral("1:a||b\n2:a b\n"));
}

TEST_F(SearchFileTest, BinaryFilesAreSearchedForTheBytesOfTheText)
{
    const testsupport::ScopedAnsiCodePage western(1252);
    const QByteArray utf16 = Encoded(TE_UTF16LE, QStringLiteral("n\u00E4me"), false);
    // Three bytes in front put the UTF-16 text at an odd offset, so a search that stepped by two
    // bytes from the start would miss it. The lengths are explicit because a zero byte would
    // otherwise end the literal.
    const QString withUtf16 = files.Write("u.bin", QByteArray("\x00\x01\x02", 3) + utf16 + QByteArray("\x00\x09", 2));
    const QString withAnsi = files.Write("a.bin", QByteArray("\x00\x01n\xE4me\x02", 7));
    const QString without = files.Write("n.bin", QByteArray("\x00\x01NAME\x02", 7));
    // Filled beforehand to show that a binary search empties the list even when it finds
    // something.
    QString lines = "stale";
    EXPECT_EQ(SearchFileContent(lines, true, withUtf16, QStringLiteral("n\u00E4me"), 0, false), 1);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(SearchFileContent(lines, true, withAnsi, QStringLiteral("n\u00E4me"), 0, false), 1);
    EXPECT_EQ(SearchFileContent(lines, true, without, QStringLiteral("name"), 0, false), 0) << "always exact";
    EXPECT_EQ(SearchFileContent(lines, true, files.Path("missing"), "x", 0, false), kSearchCannotOpen);
}

TEST_F(SearchFileTest, UnreadableEmptyAndInterruptedSearchesFindNothing)
{
    const QString path = files.Write("f.txt", "abc\n");
    QString lines;
    EXPECT_EQ(SearchFileContent(lines, false, files.Path("missing"), "a", 0, false), kSearchCannotOpen);
    EXPECT_EQ(SearchFileContent(lines, false, files.Folder(), "a", 0, false), kSearchCannotOpen);
    EXPECT_EQ(SearchFileContent(lines, false, path, "", 0, false), 0);
    // A flag set before the call makes the result 0 although abc holds an a; the same call with
    // the flag cleared finds it, so the 0 comes from the interrupt alone.
    std::atomic<bool> stop{true};
    EXPECT_EQ(SearchFileContent(lines, false, path, "a", 0, false, &stop), 0);
    stop = false;
    EXPECT_EQ(SearchFileContent(lines, false, path, "a", 0, false, &stop), 1);
}

// Every line of a file against the lines the byte search lets through: a line it passes over
// must hold no match. Random lines in every encoding, plain terms and regular expressions, the
// case ignored and not.
TEST(LineScanTest, LinesPassedOverHoldNoMatch)
{
    const testsupport::ScopedAnsiCodePage western(1252);
    std::mt19937 random(42);
    // The letters beyond ASCII take one byte each in page 1252 but two or three in UTF-8, and the
    // two accented ones are a case pair that ASCII folding must keep apart.
    const QString alphabet = QStringLiteral("aAbB \u00E9\u00C9\u20AC_");
    const TextEncoding encodings[] = {TE_ANSI, TE_UTF8, TE_UTF16LE, TE_UTF16BE};
    for (int round = 0; round < 400; ++round) {
        const TextEncoding encoding = encodings[round % 4];
        QString text;
        const int lines = 1 + int(random() % 12);
        for (int l = 0; l < lines; ++l) {
            const int length = int(random() % 8);
            for (int i = 0; i < length; ++i)
                text += alphabet[int(random() % alphabet.size())];
            text += (random() % 2) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        const int flags = int(random() % 8);
        // A regular expression is pieces of literal text and of other elements: what every
        // match holds is then a run of the literal pieces.
        const QString pieces[] = {QStringLiteral("."), QStringLiteral("[ab]"), QStringLiteral("b*"),
                                  QStringLiteral("{a}"), QStringLiteral("\u00E9+"), QStringLiteral("a|b")};
        QString term;
        for (int i = 1 + int(random() % 3); i > 0; --i) {
            if ((flags & kSearchRegex) && random() % 2)
                term += pieces[random() % std::size(pieces)];
            else
                term += alphabet[int(random() % alphabet.size())];
        }
        const SearchTerm searched(flags & kSearchMatchCase ? term : LowerAscii(term), flags);
        EncodedTextFile all, scanned;
        // All but the ANSI text get their mark, since a text here may be a single line end, too
        // little to tell its encoding by.
        const QByteArray bytes = Encoded(encoding, text, encoding != TE_ANSI);
        all.OpenBytes(bytes);
        scanned.OpenBytes(bytes);
        // Each scan moves through its own file object; without a term the first gives every line,
        // and so sets the numbering for the second.
        LineScan every(all, nullptr), candidates(scanned, &searched);
        TextLineBytes line, candidate;
        bool haveCandidate = candidates.Next(candidate);
        while (every.Next(line)) {
            const bool given = haveCandidate && candidates.LineNumber() == every.LineNumber();
            if (given) {
                EXPECT_EQ(candidate.start, line.start);
                haveCandidate = candidates.Next(candidate);
                continue;
            }
            const QString lineText = all.Decode(line.start, line.textEnd);
            EXPECT_EQ(countInLine(lineText, searched.Text(), flags), 0)
                << "round " << round << " line " << every.LineNumber() << ": " << qPrintable(lineText);
        }
        // A candidate left over would carry a number the full scan never met at its turn, such as
        // one repeated or out of order.
        EXPECT_FALSE(haveCandidate);
    }
}

} // namespace
