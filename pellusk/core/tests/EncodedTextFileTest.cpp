/*
 * Checks how raw bytes become text lines: the encoding that is detected, where lines begin and
 * end, and which bytes each decoded unit came from. Most tests load bytes from memory with
 * OpenBytes and then read forward, either as decoded text or as byte ranges that are decoded
 * afterwards. Reading moves a position within the file object, so what a test reads or skips first
 * decides what comes next. The last test opens real paths and looks at the errno values returned.
 */
#include "pellusk/core/match/EncodedTextFile.h"

#include "MatchTestFiles.h"
#include "testsupport/ScopedAnsiCodePage.h"

#include <gtest/gtest.h>

namespace {

using namespace pellusk;
using matchtest::Encoded;

// Reads from the file's present position to its end, so a freshly opened file gives all its lines;
// the line ends stay in the strings.
QStringList readLines(EncodedTextFile& file)
{
    QStringList lines;
    QString line;
    while (file.ReadTextLine(line))
        lines << line;
    return lines;
}

struct LineCase {
    const char* why;
    QByteArray bytes;
    TextEncoding encoding;
    bool hasBom;
    QStringList lines;   // each with its line end
};

// Passes any encoding on, and the SkipTo test does use it for UTF-8 as well.
QByteArray utf16(TextEncoding encoding, const QString& text, bool bom) { return Encoded(encoding, text, bom); }

TEST(EncodedTextFileTest, ReadsEveryEncodingIntoLinesWithTheirOwnLineEnds)
{
    const testsupport::ScopedAnsiCodePage western(1252);
    // Some literals are split, as in the mark followed by a: a hex escape takes every hex digit
    // after it, so the a would otherwise become part of the escape. Samples with zero bytes carry
    // an explicit length, because the constructor would stop at the first zero and the binary
    // sample of 10 bytes would shrink to ab.
    const LineCase cases[] = {
        {"UTF-8 with mark: the mark is not part of the text", "\xEF\xBB\xBF" "a\xC3\xA9\r\nb\n", TE_UTF8, true,
         {QStringLiteral("a\u00E9\r\n"), "b\n"}},
        {"UTF-16 LE with mark, mixed line ends, last line open",
         utf16(TE_UTF16LE, QStringLiteral("one\r\ntwo\nthree"), true), TE_UTF16LE, true,
         {"one\r\n", "two\n", "three"}},
        {"UTF-16 BE with mark: a line feed alone ends a line too",
         utf16(TE_UTF16BE, QStringLiteral("one\ntwo\nthree\r\n"), true), TE_UTF16BE, true,
         {"one\n", "two\n", "three\r\n"}},
        {"UTF-16 LE without mark, by its zero bytes", utf16(TE_UTF16LE, QStringLiteral("abc\ndef\n"), false),
         TE_UTF16LE, false, {"abc\n", "def\n"}},
        {"8-bit text in the ANSI page; a lone CR is text", "caf\xE9" "\ra\r\nz", TE_ANSI, false,
         {QStringLiteral("caf\u00E9\ra\r\n"), "z"}},
        {"XML declaration: UTF-8 without mark", "<?xml version=\"1.0\"?>\n<a>\xC3\xA9</a>", TE_UTF8, false,
         {"<?xml version=\"1.0\"?>\n", QStringLiteral("<a>\u00E9</a>")}},
        {"two bytes without a zero byte: a short 8-bit text", "ab", TE_ANSI, false, {"ab"}},
        {"one line of one byte", "x\n", TE_ANSI, false, {"x\n"}},
        {"one byte", "x", TE_ANSI, false, {"x"}},
        {"two bytes with a zero byte: undetermined, no lines", QByteArray("\0a", 2), TE_UNDETERMINED, false, {}},
        {"empty: no lines", "", TE_UNDETERMINED, false, {}},
        {"binary: no lines", QByteArray("ab\x01\x00\x02" "cd\x00\x00\x05", 10), TE_BINARY, false, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.why);
        EncodedTextFile file;
        file.OpenBytes(c.bytes);
        EXPECT_EQ(file.Encoding(), c.encoding);
        EXPECT_EQ(file.HasByteOrderMark(), c.hasBom);
        EXPECT_EQ(readLines(file), c.lines);
    }
}

TEST(EncodedTextFileTest, BigEndianLinesAreFoundWithoutReadingToTheEndForEachLine)
{
    // A file of many short lines in UTF-16 BE: every line is its own, in one pass over the file.
    QString text;
    // The numbers make 88890 digits and 20000 line feeds, 217780 bytes in UTF-16. Reading on to
    // the end for each line would touch about two thousand million bytes instead.
    for (int i = 0; i < 20000; ++i)
        text += QString::number(i) + u'\n';
    EncodedTextFile file;
    file.OpenBytes(utf16(TE_UTF16BE, text, true));
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_EQ(lines.last(), QStringLiteral("19999\n"));
}

TEST(EncodedTextFileTest, LinesAndTheirPlacesCoverEveryByteAfterTheMark)
{
    const testsupport::ScopedAnsiCodePage utf8Page(65001);
    // The mix covers blank lines, a lone CR, bytes that are no valid UTF-8 and a cut-off last
    // unit, since a place lost in any of them would shift all the lines after it.
    const QByteArray samples[] = {
        "\xEF\xBB\xBF" "a\r\n\r\nb\rc\n",
        "legacy \xE9 bytes\nand \xFF\r\n",       // not UTF-8: read in the Western page
        "bad \xC3 utf8 \xF0\x9F\x98\x80 x\n\n",   // valid UTF-8 as a whole? no: read as legacy
        utf16(TE_UTF16LE, QStringLiteral("x\r\ny"), true) + "!",   // an odd last byte
        utf16(TE_UTF16BE, QStringLiteral("x\ny\n"), true),
    };
    for (const QByteArray& bytes : samples) {
        SCOPED_TRACE(bytes.toHex().constData());
        EncodedTextFile file;
        file.OpenBytes(bytes);
        // Begins with the mark, which belongs to no line, so that the joined bytes can be compared
        // with the file from its first byte.
        QByteArray joined = bytes.left(file.TextStart());
        TextLineBytes line;
        qsizetype previousEnd = file.TextStart();
        while (file.NextLine(line)) {
            // Lines must adjoin: each starts where the one before ended, line end included.
            // textEnd lies before the line end and end behind it, and both are equal for a last
            // line left open.
            EXPECT_EQ(line.start, previousEnd);
            EXPECT_LE(line.start, line.textEnd);
            EXPECT_LE(line.textEnd, line.end);
            joined += bytes.mid(line.start, line.end - line.start);
            previousEnd = line.end;
        }
        // What no line holds is the odd last byte of UTF-16 alone.
        EXPECT_EQ(joined, bytes.left(joined.size()));
        // In the sample with the added exclamation mark, 2 bytes of mark and 4 units of 2 bytes
        // make 10 of its 11 bytes, leaving one over.
        EXPECT_LE(bytes.size() - joined.size(), 1);
    }
}

TEST(EncodedTextFileTest, EachUnitOfADecodedLineKnowsItsBytes)
{
    const testsupport::ScopedAnsiCodePage utf8Page(65001);
    // The offsets hold one entry more than the text has units, the last being the end of the
    // bytes. In the first case the mark fills 0 to 2, the characters start at 3, 5, 8 and 12, both
    // halves of the surrogate pair give 8, and 13 closes the list.
    struct Case {
        const char* why;
        QByteArray bytes;
        QString text;
        std::vector<qsizetype> offsets;
    } cases[] = {
        {"UTF-8: two, three and four bytes a character; the pair shares its bytes",
         "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", QStringLiteral("\u00E9\u20AC\U0001F600z"),
         {3, 5, 8, 8, 12, 13}},
        {"UTF-8 without mark where ANSI is UTF-8; a byte that does not decode is one unit",
         "<?xml a?>\xC3(", QStringLiteral("<?xml a?>\uFFFD("), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"UTF-16 LE", utf16(TE_UTF16LE, QStringLiteral("ab"), true), QStringLiteral("ab"), {2, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EncodedTextFile file;
        file.OpenBytes(c.bytes);
        TextLineBytes line;
        ASSERT_TRUE(file.NextLine(line));
        std::vector<qsizetype> offsets;
        EXPECT_EQ(file.Decode(line.start, line.textEnd, &offsets), c.text);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(EncodedTextFileTest, SkipToPassesTheLinesBeforeTheOneHoldingAnOffset)
{
    for (const TextEncoding encoding : {TE_UTF8, TE_UTF16LE, TE_UTF16BE}) {
        SCOPED_TRACE(int(encoding));
        EncodedTextFile file;
        const QByteArray bytes = utf16(encoding, QStringLiteral("a\r\nbb\n\nccc\nd"), true);
        file.OpenBytes(bytes);
        const qsizetype unit = encoding == TE_UTF8 ? 1 : 2;
        const qsizetype c = bytes.indexOf(utf16(encoding, QStringLiteral("cc"), false));
        ASSERT_GT(c, 0);
        // The target is the second c, inside its line. In UTF-8 the first c is at 10, after 3
        // bytes of mark and 7 of text, so 11 is asked for; in UTF-16 it is 2 + 14 = 16, and 18 is
        // asked for. The three lines before are passed and counted, and the next read gives the
        // whole line from its start.
        EXPECT_EQ(file.SkipTo(c + unit), 3);
        TextLineBytes line;
        ASSERT_TRUE(file.NextLine(line));
        EXPECT_EQ(file.Decode(line.start, line.end), QStringLiteral("ccc\n"));
        // The offset where the next line starts is already reached, so no line is passed.
        EXPECT_EQ(file.SkipTo(file.NextOffset()), 0);
    }
}

TEST(EncodedTextFileTest, ALineLongerThanAReadPieceIsOneLine)
{
    const QByteArray longLine = QByteArray(5000, 'x') + "\r\nshort\n";
    EncodedTextFile file;
    file.OpenBytes(longLine);
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 2);
    // 5000 letters and the two bytes of the line end.
    EXPECT_EQ(lines[0].size(), 5002);
}

TEST(EncodedTextFileTest, OpenRefusesALinkWhenAskedAndReadsWhatItLeadsToOtherwise)
{
    matchtest::MatchFiles files;
    const QString target = files.Write("t.txt", "text\n");
    const QString link = files.Path("link.txt");
    // The link's target is relative, so it is resolved from the link's own folder, where t.txt
    // lies.
    ASSERT_EQ(::symlink("t.txt", link.toLocal8Bit().constData()), 0);
    EncodedTextFile file;
    // A refused open does not spoil the object: the same one opens the link's target on the next
    // line.
    EXPECT_EQ(file.Open(link, false), ELOOP);
    EXPECT_EQ(file.Open(link, true), 0);
    EXPECT_EQ(file.Bytes(), QByteArray("text\n"));
    EXPECT_EQ(file.Open(files.Path("missing"), true), ENOENT);
    EXPECT_EQ(file.Open(files.Folder(), true), EISDIR);
}

} // namespace
