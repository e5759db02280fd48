// Finding hex and text patterns in one side: both directions, wrapping, match case, patterns
// across a line of the display and across the pieces of an edited side.
#include "brisnal/core/HexFind.h"

#include "testsupport/ScopedAnsiCodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace brisnal {
namespace {

// Searches byte buffers held in memory with FindBytes, whose position argument gives the start and
// comes back as the offset of the match. Check runs the rows of the first test; the next two tests
// search across a line of the display and across inserted bytes. The random test compares
// FindBytes with FindByScan, a slow and simple model of the same rules for direction and wrapping.
// The last test covers the texts shown after a search.
PieceBuffer FindBufferOf(const QByteArray& bytes)
{
    PieceBuffer buffer;
    buffer.SetBytes(bytes);
    return buffer;
}

// The fields from type to matchCase are the arguments of FindBytes; position decides about
// wrapping even when fromCurrent is false.
struct FindCase {
    const char* why;
    int type;
    QString text;
    QByteArray buffer;
    qint64 position;
    bool forward;
    bool fromCurrent;
    bool matchCase;
    qint64 expected; // -1: not found
};

void Check(const FindCase& c, const PieceBuffer& buffer)
{
    // A copy, because FindBytes moves it to a match, and the row's own value is still needed to
    // show that a miss leaves it alone.
    qint64 position = c.position;
    const int length = FindBytes(c.type, c.text, buffer, position, c.forward, c.fromCurrent, c.matchCase);
    if (c.expected < 0) {
        EXPECT_EQ(length, 0) << c.why;
        EXPECT_EQ(position, c.position) << c.why << ": the position stays";
    } else {
        EXPECT_EQ(length, FindPattern(c.type, c.text).size()) << c.why;
        EXPECT_EQ(position, c.expected) << c.why;
    }
}

// "AB" at 2 and 10, "ab" at 6.
const QByteArray kText = "xxABxxabxxABxx";

TEST(HexFindTest, ForwardsBackwardsAndRound)
{
    // Fixes how text becomes bytes and which letters fold: in code page 1252 the small e acute is
    // E9 and has to match the capital, C9, in the buffer.
    testsupport::ScopedAnsiCodePage page(1252);
    // A search from the current position begins one byte after it. From 10 in kText nothing
    // follows, so it wraps and finds 2; from 0 there is no wrap, so the match at 0 in ABxx is
    // missed. Backwards from 10 gives 2, the nearest before; from 2 nothing lies before, so 10 is
    // taken. For hex, switching match case off changes nothing: from 3 the search passes ab at 6
    // and finds 10.
    const FindCase cases[] = {
        {"hex from the beginning", kFindHex, "41 42", kText, 0, true, false, true, 2},
        {"text from the selection starts one byte after it", kFindAscii, "AB", kText, 2, true, true, true, 10},
        {"without match case the other case is found first", kFindAscii, "AB", kText, 2, true, true, false, 6},
        {"forwards wraps to the first match from the beginning", kFindAscii, "AB", kText, 10, true, true, true, 2},
        {"forwards reaches the match it started on after wrapping", kFindAscii, "AB", "xxABxx", 2, true, true, true, 2},
        {"no wrap from position 0", kFindAscii, "AB", "ABxx", 0, true, true, true, -1},
        {"from the beginning ignores the position", kFindAscii, "AB", kText, 10, true, false, true, 2},
        {"backwards: the last match before the position", kFindAscii, "AB", kText, 10, false, true, true, 2},
        {"backwards without match case", kFindAscii, "ab", kText, 10, false, true, false, 6},
        {"backwards with none before: the last match after", kFindAscii, "AB", kText, 2, false, true, true, 10},
        {"backwards from 0 does not wrap", kFindAscii, "AB", kText, 0, false, true, true, 10},
        {"backwards finds the match at the position last", kFindAscii, "AB", "xxABxx", 2, false, true, true, 2},
        {"backwards from the beginning", kFindAscii, "ab", kText, 13, false, false, false, 10},
        {"not found", kFindAscii, "ABC", kText, 0, true, false, false, -1},
        {"match case finds only the same case", kFindAscii, "Ab", kText, 0, true, false, true, -1},
        {"a match that ends with the data", kFindHex, "427878", kText, 3, true, true, true, 11},
        {"a match must fit before the end", kFindAscii, "xxx", kText, 0, true, false, false, -1},
        {"a pattern longer than the side", kFindAscii, "xxABxxabxxABxxy", kText, 0, true, false, false, -1},
        {"an odd last hex digit is left out", kFindHex, "414", kText, 0, true, false, true, 2},
        {"one hex digit finds nothing", kFindHex, "4", kText, 0, true, false, true, -1},
        {"blanks of all kinds between hex digits", kFindHex, " 4\t1\r\n42 ", kText, 0, true, false, true, 2},
        {"lower-case hex digits", kFindHex, "6162", kText, 0, true, false, true, 6},
        {"other characters in a hex text find nothing", kFindHex, "41G2", kText, 0, true, false, true, -1},
        {"an empty text finds nothing", kFindAscii, "", kText, 0, true, false, true, -1},
        {"hex ignores match case", kFindHex, "4142", kText, 3, true, true, false, 10},
        {"letters of the code page fold too", kFindAscii, QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
         QByteArray("xx\xC9T\xC9xx"), 0, true, false, false, 2},
        {"digits do not fold", kFindAscii, "1", "a1A", 0, true, false, false, 1},
    };
    for (const FindCase& c : cases)
        Check(c, FindBufferOf(c.buffer));
}

TEST(HexFindTest, APatternAcrossALineOfTheDisplay)
{
    // Sixteen bytes a line: the pattern starts at the end of the first line.
    QByteArray bytes(48, '\0');
    // Four bytes replace four, so the size stays 48 and the pattern covers 14 to 17, over the line
    // boundary at 16.
    bytes.replace(14, 4, QByteArray::fromHex("DEADBEEF"));
    const PieceBuffer buffer = FindBufferOf(bytes);
    qint64 position = 0;
    EXPECT_EQ(FindBytes(kFindHex, "DE AD BE EF", buffer, position, true, false, true), 4);
    EXPECT_EQ(position, 14);
    position = 40;
    EXPECT_EQ(FindBytes(kFindHex, "deadbeef", buffer, position, false, true, true), 4);
    EXPECT_EQ(position, 14);
}

TEST(HexFindTest, APatternAcrossThePiecesOfAnEditedSide)
{
    PieceBuffer buffer = FindBufferOf("....Needle....");
    // Afterwards NeEDle consists of old and inserted bytes, and the n put in front moves its start
    // from 4 to 5. Without match case that n also begins a match that fails on the next byte.
    buffer.Remove(6, 2);
    buffer.Insert(6, "ED");
    buffer.Insert(0, "n");
    ASSERT_EQ(buffer.Bytes(0, 100), QByteArray("n....NeEDle...."));
    qint64 position = 3;
    EXPECT_EQ(FindBytes(kFindAscii, "needle", buffer, position, true, true, false), 6);
    EXPECT_EQ(position, 5);
    position = 14;
    EXPECT_EQ(FindBytes(kFindAscii, "needle", buffer, position, false, true, false), 6);
    EXPECT_EQ(position, 5);
    position = 3;
    EXPECT_EQ(FindBytes(kFindAscii, "needle", buffer, position, true, true, true), 0);
}

// The search as first described: a forward scan that remembers the last match seen.
std::optional<qint64> FindByScan(const QByteArray& data, const QByteArray& pattern, qint64 position, bool forward,
                                 bool fromCurrent)
{
    auto matchesAt = [&](qint64 p) { return p + pattern.size() <= data.size() && data.mid(p, pattern.size()) == pattern; };
    const bool mayWrap = position != 0;
    std::optional<qint64> remembered;
    // First pass, behind the start or over everything: forwards returns at the first match,
    // backwards goes on and keeps the last.
    for (qint64 p = fromCurrent ? position + 1 : 0; p < data.size(); ++p) {
        if (matchesAt(p)) {
            if (forward)
                return p;
            remembered = p;
        }
    }
    if (!mayWrap)
        return remembered;
    // The wrapped pass includes position itself, so a forward search can come back to the match it
    // started on.
    for (qint64 p = 0; p <= position && p < data.size(); ++p) {
        if (!matchesAt(p))
            continue;
        if (forward)
            return p;
        // Backwards, a match at position itself counts if nothing else was seen. From 2 in kText
        // the first pass remembered 10, so 10 is returned; in xxABxx nothing is remembered, so 2
        // is. Matches below position replace the remembered one.
        if (p >= position)
            return remembered ? remembered : p;
        remembered = p;
    }
    return remembered;
}

TEST(HexFindTest, RandomSidesAgreeWithAForwardScan)
{
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        QByteArray data(std::uniform_int_distribution<int>(0, 300)(random), '\0');
        for (char& b : data)
            b = char('a' + random() % 3);
        PieceBuffer buffer = FindBufferOf(data);
        for (int cut = 0; cut < 4 && !data.isEmpty(); ++cut) {
            const qint64 at = qint64(random() % data.size());
            // Taking bytes out and putting them back keeps the content equal to data, but in a
            // buffer that has been edited. Near the end fewer bytes come back than were asked for,
            // so the size of piece is what gets removed.
            const QByteArray piece = buffer.Bytes(at, qint64(random() % 9 + 1));
            buffer.Remove(at, piece.size());
            buffer.Insert(at, piece);
        }
        QByteArray pattern(int(random() % 3 + 1), '\0');
        for (char& b : pattern)
            b = char('a' + random() % 3);
        const qint64 start = data.isEmpty() ? 0 : qint64(random() % data.size());
        const bool forward = random() % 2;
        const bool fromCurrent = random() % 2;
        qint64 position = start;
        // The pattern goes in as hex digits, so neither code page nor case folding plays a part
        // and the scan can compare plain bytes.
        const int length = FindBytes(kFindHex, QString::fromLatin1(pattern.toHex()), buffer, position, forward,
                                     fromCurrent, true);
        const std::optional<qint64> expected = FindByScan(data, pattern, start, forward, fromCurrent);
        ASSERT_EQ(length != 0, expected.has_value()) << "round " << round;
        if (expected) {
            ASSERT_EQ(position, *expected) << "round " << round;
        }
    }
}

TEST(HexFindTest, StatusTexts)
{
    // The options are left out when nothing was found, as the %1 row with match case shows. That
    // row also requires the text to appear as typed and not be taken for a placeholder.
    const struct {
        QString text;
        int type;
        bool matchCase, forward, found;
        QString expected;
    } cases[] = {
        {"abc", kFindAscii, false, true, true, "Find (ASCII string) \"abc\""},
        {"abc", kFindAscii, true, false, true, "Find (ASCII string) \"abc\", Match case, Backwards"},
        {"41 42", kFindHex, false, false, true, "Find (Hex string) \"41 42\", Backwards"},
        {"41", kFindHex, false, true, false, "The following specified Hex string was not found: 41"},
        {"%1", kFindAscii, true, true, false, "The following specified ASCII string was not found: %1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindResultText(c.text, c.type, c.matchCase, c.forward, c.found), c.expected);
}

} // namespace
} // namespace brisnal
