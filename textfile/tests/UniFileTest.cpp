/*
 * Checks reading by lines through UniMemFile and writing through UniStdioFile, above all that a
 * file read and saved again comes back byte for byte. A read goes through OpenRead,
 * DetectEncoding, SetCodePage if nothing was recognised, and ReadLineWithEol until it returns
 * false; statistics and encoding are taken before Close, which forgets the encoding. A write sets
 * encoding, code page and markless flag, opens the file, writes the mark and then the text, and
 * learns from Close whether the data arrived. readAll and writeAll hold these two sequences, and
 * ReadResult carries the text and settings between them. The ANSI and default code pages are
 * process-wide and are restored after each test.
 */
#include "textfile/UniFile.h"

#include "textfile/DefaultCodepage.h"

#include "platform/CodePage.h"
#include "testsupport/MemoryLimit.h"
#include "testsupport/ScopedAnsiCodePage.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// Splits each UTF-16 unit into two bytes without looking at its meaning, so a lone surrogate or a
// NUL can be put into a test file too.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

const QByteArray kUcs2MarkLE("\xFF\xFE", 2);
const QByteArray kMarkBE("\xFE\xFF", 2);
const QByteArray kMarkUtf8("\xEF\xBB\xBF", 3);

// Keeps the line end as it was read, since a file may mix CR LF, CR and LF. An empty eol means
// that the text ended without one.
struct Line {
    QString text;
    QString eol;
};

/// What reading a whole file gave, collected the way the compare document collects it:
/// a false result still delivers a last line unless the line before ended without a line end.
struct ReadResult {
    bool recognised = false;
    int encoding = -1;
    int codePage = -1;
    // The encoding was found without a mark in the file. It has to travel to the writer, which
    // would otherwise add a mark the file never had.
    bool markless = false;
    std::vector<Line> lines;
    UniFileTextStats stats;
};

ReadResult readAll(const QString& path, int codePageFor8Bit)
{
    ReadResult result;
    UniMemFile file;
    EXPECT_TRUE(file.OpenRead(path)) << qPrintable(path);
    result.recognised = file.DetectEncoding();
    // A code page is set just for text that was not recognised, so the argument has no effect for
    // a file with a mark; the tables pass 0 there.
    if (!result.recognised)
        file.SetCodePage(codePageFor8Bit);
    // Starts as if a line end came before the file, so an empty file yields one empty line.
    QString previousEol = QStringLiteral("\n");
    for (;;) {
        QString text;
        QString eol;
        const bool more = file.ReadLineWithEol(text, eol);
        // For "a", LF, "b", LF the third call returns false with nothing in text, but the line
        // before had an end, so an empty last line is stored. Without that line the list would not
        // show that the text ended with a line end.
        if (!more && previousEol.isEmpty())
            break;
        result.lines.push_back({text, eol});
        previousEol = eol;
        if (!more)
            break;
    }
    // Taken before Close, which sets encoding and code page back to their defaults.
    result.stats = file.GetTextStats();
    result.encoding = file.GetEncoding();
    result.codePage = file.GetCodePage();
    result.markless = file.IsMarkless();
    file.Close();
    return result;
}

/// Writes lines back as the compare document saves a side: each line with its own line end.
QByteArray writeAll(const QString& path, const ReadResult& read)
{
    UniStdioFile file;
    file.SetEncoding(read.encoding);
    file.SetCodePage(read.codePage);
    file.SetMarkless(read.markless);
    EXPECT_TRUE(file.OpenForWrite(path));
    // Has to come before any text. For 8-bit text and for markless files it writes nothing, so it
    // can be called in each case.
    file.WriteEncodingMark();
    for (const Line& line : read.lines)
        EXPECT_TRUE(file.WriteText(line.text + line.eol));
    // Written text may still wait in a buffer, so a failure can show up as late as here.
    EXPECT_TRUE(file.Close());
    // The result is read with QFile and not with the classes under test, so that an error in both
    // directions cannot hide itself.
    QFile written(path);
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

// The values run upwards, so LF (10) comes before CR (13) with two bytes between them, and the
// pair CR LF never arises. Two rounds give 2 LF, 2 CR and 2 NUL, the numbers the round-trip table
// expects. The first bytes are 00 01, so no mark is seen.
QByteArray all1252Bytes()
{
    QByteArray bytes;
    for (int round = 0; round < 2; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes += char(value);
    }
    return bytes;
}

class UniFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_savedDefault = GetDefaultCodepage(); }
    void TearDown() override
    {
        plat::setSystemAnsiCodePage(0);
        SetDefaultCodepage(2, m_savedDefault);
    }

    // By default it writes to the same name each time, so a loop over cases replaces the file of
    // the case before. Tests that need several files at once pass a name.
    QString put(const QByteArray& content, const QString& name = QStringLiteral("in.txt"))
    {
        m_tree.file(name, content);
        return m_tree.path(name);
    }

    TempDir m_dir;
    // Needs the path of m_dir and so has to be declared after it.
    TreeBuilder m_tree{m_dir.path()};
    int m_savedDefault = 0;
};

// ---- round trips ----

struct RoundTripCase {
    const char* why;
    QByteArray bytes;
    int codePageFor8Bit;
    int encoding;
    bool markless;
    int crlf, cr, lf;
    int zeros;
};

TEST_F(UniFileTest, EveryEncodingAndLineEndIsWrittenBackByteForByte)
{
    // One line end of each kind, and a last line without any.
    const QString mixed = QStringLiteral("one\r\ntwo\rthree\nfour");
    const QString accents = QString::fromUtf8("h\xC3\xA4\xC3\x9F" "lich \xE2\x82\xAC\r\n\r\nzwei\n");
    // The rows cover what a reader could easily normalise away: a lone CR before a CR LF, NUL
    // characters, a surrogate without its partner, a missing mark and a missing last line end. The
    // counts apply to the whole file, so "a", CR, CR, LF, "b" is one lone CR and one CR LF, not
    // two CR and one LF.
    const RoundTripCase cases[] = {
        {"8-bit, mixed ends, last line without end", mixed.toLatin1(), 1252, 0, false, 1, 1, 1, 0},
        {"8-bit, all 256 bytes of 1252 (CR, LF and NUL among them)", all1252Bytes(), 1252, 0, false, 0, 2, 2, 2},
        {"8-bit, ends with a line end", QByteArray("a\nb\n"), 1252, 0, false, 0, 0, 2, 0},
        {"8-bit, CR CR LF is a lone CR and a CR LF", QByteArray("a\r\r\nb"), 1252, 0, false, 1, 1, 0, 0},
        {"8-bit in UTF-8 without a mark", accents.toUtf8(), plat::kCpUtf8, 0, false, 2, 0, 1, 0},
        {"UCS-2 LE with mark", kUcs2MarkLE + utf16(mixed, false), 0, 1, false, 1, 1, 1, 0},
        {"UCS-2 LE without mark", utf16(mixed + QStringLiteral("\n"), false), 0, 1, true, 1, 1, 2, 0},
        {"UCS-2 BE with mark", kMarkBE + utf16(accents, true), 0, 2, false, 2, 0, 1, 0},
        {"UCS-2 BE without mark keeps none", utf16(mixed, true), 0, 2, true, 1, 1, 1, 0},
        {"UCS-2 LE with NUL and a lone surrogate", kUcs2MarkLE + utf16(QStringLiteral("a") + QChar(0) + QChar(0xD800) + "b\r\n", false), 0, 1, false, 1, 0, 0, 1},
        {"UTF-8 with mark", kMarkUtf8 + accents.toUtf8(), 0, 3, false, 2, 0, 1, 0},
        {"UTF-8 with mark, NUL inside a line", kMarkUtf8 + QByteArray("a\0b\r\nc", 6), 0, 3, false, 1, 0, 0, 1},
        {"UTF-8 by XML declaration, no mark", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC3\xA9</a>"), 0, 3, true, 1, 0, 0, 0},
        {"UTF-8 by XML declaration whose encoding has no quote, no mark added", QByteArray("<?xml version=1.0 encoding=utf-8?>\n<a/>"), 0, 3, true, 0, 0, 1, 0},
        {"empty file", QByteArray(), 1252, 0, false, 0, 0, 0, 0},
        {"only a mark", kMarkUtf8, 0, 3, false, 0, 0, 0, 0},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = put(c.bytes);
        const ReadResult read = readAll(path, c.codePageFor8Bit);
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_EQ(read.markless, c.markless);
        EXPECT_EQ(read.stats.crlfCount, c.crlf);
        EXPECT_EQ(read.stats.crCount, c.cr);
        EXPECT_EQ(read.stats.lfCount, c.lf);
        EXPECT_EQ(read.stats.zeroCount, c.zeros);
        // A replaced character could not be written back as the bytes it came from, so a lossless
        // read is the condition for the comparison that follows.
        EXPECT_EQ(read.stats.lossyCount, 0);
        EXPECT_EQ(writeAll(m_dir.file(QStringLiteral("out.txt")), read), c.bytes);
    }
}

TEST_F(UniFileTest, WhereAnsiIsUtf8TextThatIsNotIsReadInTheWesternPageAndWrittenBackAsItWas)
{
    plat::setSystemAnsiCodePage(plat::kCpUtf8);
    // Mode 0 stores the ANSI code page as a number, so the ANSI page must be set first. From here
    // on the default page is UTF-8.
    SetDefaultCodepage(0, 0);
    // 254 values in one line. Among them are sequences that are not UTF-8, so the text has to be
    // read in page 1252, where each byte has a character to go back from.
    QByteArray everyByte;   // all but the line-end bytes, NUL included
    for (int value = 0; value < 256; ++value)
        if (value != '\r' && value != '\n')
            everyByte += char(value);
    // The fallback to 1252 applies where the page asked for comes out as UTF-8, be it as the
    // default or as the ANSI page. Asking for 1251 is respected: there E9 is U+0439. A mark
    // settles the encoding before any page is considered, and the page then stays the default.
    const struct {
        const char* why;
        QByteArray bytes;
        int asked;
        int encoding;
        int codePage;
        QString firstLine;   // null: not looked at
    } cases[] = {
        {"every byte but CR and LF, twice", everyByte + "\r\n" + everyByte, GetDefaultCodepage(), kEncoding8Bit, 1252,
         QString()},
        {"Latin-1 text in the ANSI page", "caf\xE9\nx", plat::kCpAcp, kEncoding8Bit, 1252, QStringLiteral(u"caf\u00e9")},
        {"UTF-8 without a mark stays UTF-8", "caf\xC3\xA9\nx", GetDefaultCodepage(), kEncoding8Bit, plat::kCpUtf8,
         QStringLiteral(u"caf\u00e9")},
        {"UTF-8 with a mark", kMarkUtf8 + "caf\xC3\xA9\nx", GetDefaultCodepage(), kEncodingUtf8, GetDefaultCodepage(),
         QStringLiteral(u"caf\u00e9")},
        {"another page asked for", "caf\xE9\nx", 1251, kEncoding8Bit, 1251, QStringLiteral(u"caf\u0439")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ReadResult read = readAll(put(c.bytes), c.asked);
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_EQ(read.codePage, c.codePage);
        EXPECT_EQ(read.stats.lossyCount, 0);
        ASSERT_FALSE(read.lines.empty());
        // U+FFFD in the text would mean that it had been decoded as UTF-8 after all.
        EXPECT_FALSE(read.lines[0].text.contains(QChar(QChar::ReplacementCharacter)));
        // Tests for null and not for empty: a null string is the sign of a row without an expected
        // first line.
        if (!c.firstLine.isNull()) {
            EXPECT_EQ(read.lines[0].text, c.firstLine);
        }
        EXPECT_EQ(writeAll(m_dir.file(QStringLiteral("out.txt")), read), c.bytes);
    }
}

TEST_F(UniFileTest, WhereAnsiIsUtf8TheWholeTextDecidesThePageWhereverItsFirstByteAboveAsciiLies)
{
    plat::setSystemAnsiCodePage(plat::kCpUtf8);
    SetDefaultCodepage(0, 0);
    // One byte that is not UTF-8 changes the page for the whole file, the lines before it
    // included. In the fourth row the last line holds a lone E9, so the bytes C3 A9 of the second
    // line are read as two Western characters, U+00C3 and U+00A9. A sequence cut off by the end of
    // the text has the same effect. Pure ASCII is valid UTF-8 and keeps that page.
    const struct {
        const char* why;
        QByteArray bytes;
        int codePage;
        QStringList lines;
    } cases[] = {
        {"ASCII alone", "ab\r\ncd\ne", plat::kCpUtf8, {"ab", "cd", "e"}},
        {"ASCII with a NUL", QByteArray("a\0b\nc", 5), plat::kCpUtf8, {QStringLiteral("a") + QChar(0) + "b", "c"}},
        {"UTF-8 after ASCII lines", "ab\ncaf\xC3\xA9\nx", plat::kCpUtf8, {"ab", QStringLiteral(u"caf\u00e9"), "x"}},
        {"a byte that is no UTF-8 lines after a UTF-8 line: the UTF-8 line too is Western text",
         "ab\ncaf\xC3\xA9\nok\nx\xE9", 1252, {"ab", QStringLiteral(u"caf\u00c3\u00a9"), "ok", QStringLiteral(u"x\u00e9")}},
        {"a byte that is no UTF-8 in the last line, after ASCII lines", "ab\ncd\nx\xE9", 1252,
         {"ab", "cd", QStringLiteral(u"x\u00e9")}},
        {"a sequence cut off by the end of the text", "ab\ncaf\xC3", 1252, {"ab", QStringLiteral(u"caf\u00c3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = put(c.bytes);
        const ReadResult read = readAll(path, GetDefaultCodepage());
        EXPECT_EQ(read.codePage, c.codePage);
        QStringList lines;
        for (const Line& line : read.lines)
            lines << line.text;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(read.stats.lossyCount, 0);
        EXPECT_EQ(writeAll(m_dir.file(QStringLiteral("out.txt")), read), c.bytes);

        // The page the text is read in is known before any line is read, and after some.
        for (int before = 0; before <= 1; ++before) {
            UniMemFile file;
            ASSERT_TRUE(file.OpenRead(path));
            ASSERT_FALSE(file.DetectEncoding());
            file.SetCodePage(GetDefaultCodepage());
            QString text, eol;
            for (int i = 0; i < before; ++i)
                file.ReadLineWithEol(text, eol);
            EXPECT_EQ(file.GetCodePage(), c.codePage) << before << " lines read";
        }
    }
}

TEST_F(UniFileTest, ASideSavedInAnotherEncodingGetsItsMark)
{
    const ReadResult read = readAll(put(kMarkUtf8 + QByteArray("x\r\n")), 0);
    // The side was read with a mark and is therefore not markless. Changing the encoding alone is
    // enough to get the mark of the new encoding, FF FE, in place of the UTF-8 one.
    ReadResult asUcs2 = read;
    asUcs2.encoding = kEncodingUcs2LE;
    EXPECT_EQ(writeAll(m_dir.file(QStringLiteral("out.txt")), asUcs2), kUcs2MarkLE + utf16(QStringLiteral("x\r\n"), false));
}

// ---- lines ----

TEST_F(UniFileTest, FourLinesWithEachLineEndAndTheLastWithout)
{
    UniMemFile file;
    ASSERT_TRUE(file.OpenRead(put("a\r\nb\rc\nd")));
    EXPECT_FALSE(file.DetectEncoding());
    file.SetCodePage(1252);
    const struct {
        const char* text;
        const char* eol;
        bool result;
    } expected[] = {{"a", "\r\n", true}, {"b", "\r", true}, {"c", "\n", true}, {"d", "", false}};
    for (const auto& e : expected) {
        QString text;
        QString eol;
        // The last line is delivered together with the result false. A caller that drops the text
        // on false would lose "d".
        EXPECT_EQ(file.ReadLineWithEol(text, eol), e.result);
        EXPECT_EQ(text, QLatin1String(e.text));
        EXPECT_EQ(eol, QLatin1String(e.eol));
    }
    // Counts the line ends passed, not the lines delivered: four lines, three ends.
    EXPECT_EQ(file.GetLineNumber(), 3);
    // A byte offset: 3 + 2 + 2 bytes for the lines with an end and 1 for "d".
    EXPECT_EQ(file.GetPosition(), 8);
    const UniFileTextStats stats = file.GetTextStats();
    EXPECT_EQ(stats.crlfCount, 1);
    EXPECT_EQ(stats.crCount, 1);
    EXPECT_EQ(stats.lfCount, 1);
}

TEST_F(UniFileTest, ANulStaysInItsLineAndIsCountedAtItsOffset)
{
    // Offsets are bytes from the start of the file. The NULs are characters 2 and 7 of the text,
    // which makes 2 and 7 in 8-bit text, 2 + 2 * 2 = 6 and 2 + 2 * 7 = 16 in UCS-2, and 3 + 2 = 5
    // and 3 + 7 = 10 in UTF-8 with its mark.
    const struct {
        const char* why;
        QByteArray bytes;
        int firstZero;
        int lastZero;
    } cases[] = {
        {"8-bit", QByteArray("ab\0c\r\nd\0", 8), 2, 7},
        {"UCS-2 LE (offsets count the mark)", kUcs2MarkLE + utf16(QStringLiteral("ab") + QChar(0) + "c\r\nd" + QChar(0), false), 6, 16},
        {"UCS-2 BE", kMarkBE + utf16(QStringLiteral("ab") + QChar(0) + "c\r\nd" + QChar(0), true), 6, 16},
        {"UTF-8", kMarkUtf8 + QByteArray("ab\0c\r\nd\0", 8), 5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ReadResult read = readAll(put(c.bytes), 1252);
        ASSERT_EQ(read.lines.size(), 2u);
        EXPECT_EQ(read.lines[0].text, QStringLiteral("ab") + QChar(0) + "c");
        EXPECT_EQ(read.lines[0].eol, QStringLiteral("\r\n"));
        EXPECT_EQ(read.lines[1].text, QStringLiteral("d") + QChar(0));
        EXPECT_EQ(read.stats.zeroCount, 2);
        EXPECT_EQ(read.stats.firstZeroOffset, c.firstZero);
        EXPECT_EQ(read.stats.lastZeroOffset, c.lastZero);
    }
}

TEST_F(UniFileTest, SmallFilesAtTheEdges)
{
    // One object opens three files in a row without a Close between them, so each OpenRead has to
    // start afresh.
    UniMemFile file;
    QString text;
    QString eol;

    ASSERT_TRUE(file.OpenRead(put(QByteArray(), QStringLiteral("empty"))));
    EXPECT_FALSE(file.DetectEncoding());
    EXPECT_FALSE(file.ReadLineWithEol(text, eol));
    EXPECT_TRUE(text.isEmpty());

    ASSERT_TRUE(file.OpenRead(put("A", QStringLiteral("one"))));
    EXPECT_FALSE(file.DetectEncoding());
    EXPECT_FALSE(file.ReadLineWithEol(text, eol));
    EXPECT_EQ(text, QStringLiteral("A"));

    ASSERT_TRUE(file.OpenRead(put(kUcs2MarkLE, QStringLiteral("mark"))));
    EXPECT_TRUE(file.DetectEncoding());
    EXPECT_EQ(file.GetEncoding(), kEncodingUcs2LE);
    // DetectEncoding moves past the mark, so the first line does not begin with it. Here nothing
    // is left after it.
    EXPECT_EQ(file.GetPosition(), 2);
    EXPECT_FALSE(file.ReadLineWithEol(text, eol));
}

TEST_F(UniFileTest, CloseForgetsEncodingAndCodePage)
{
    // Differs from the 1257 set below, so the page seen after Close tells the default from a value
    // that was kept.
    SetDefaultCodepage(2, 1250);
    UniMemFile file;
    ASSERT_TRUE(file.OpenRead(put(kMarkBE + utf16(QStringLiteral("x"), true))));
    ASSERT_TRUE(file.DetectEncoding());
    file.SetCodePage(1257);
    EXPECT_EQ(file.GetFullPath(), m_tree.path(QStringLiteral("in.txt")));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetEncoding(), kEncoding8Bit);
    EXPECT_EQ(file.GetCodePage(), 1250);
    EXPECT_TRUE(file.GetFullPath().isEmpty());
    EXPECT_EQ(file.GetLineNumber(), -1);
}

// ---- encoding detection ----

TEST_F(UniFileTest, DetectionTable)
{
    // Text without a mark is judged by its share of zero bytes. For UCS-2 LE more than 0.6 of the
    // odd offsets and less than 0.2 of the even ones must be zero. "Exactly 0.6" has 3 zeros among
    // 5 odd offsets; "exactly 0.2" has 4 of 5 at odd offsets but also 1 of 5 at even ones, and
    // both fail. In the row of 7 bytes the first six give 2 of 3 and 0 of 3; counting the last
    // byte would make the even share 1 of 4 and turn the answer round.
    const struct {
        const char* why;
        QByteArray bytes;
        bool result;
        int encoding;
        bool markless;
    } cases[] = {
        {"UTF-8 mark", kMarkUtf8 + "x", true, 3, false},
        {"UCS-2 BE mark", kMarkBE + utf16(QStringLiteral("x"), true), true, 2, false},
        {"XML declaration without encoding", "<?xml version=\"1.0\"?>\r\n<a/>", true, 3, true},
        {"XML declaration with no line end at all", "<?xml version=\"1.0\"?><a/>", true, 3, true},
        {"XML encoding in single quotes", "<?xml version='1.0' encoding='utf-8'?>\n<a/>", true, 3, true},
        {"XML encoding of another code page is 8-bit", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n", false, 0, false},
        {"XML encoding without closing quote decides nothing", "<?xml version=\"1.0\" encoding=\"utf-8\n", false, 0, false},
        {"UTF-16 declared in single bytes is no UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a/>", true, 3, true},
        {"UCS-2BE declared in single bytes is no UTF-16", "<?xml version=\"1.0\" encoding=\"ucs-2be\"?>\n<a/>", true, 3, true},
        {"declaration in capitals is not one", "<?XML version=\"1.0\"?>\n<a/>", false, 0, false},
        {"ASCII as UCS-2 LE without mark", utf16(QStringLiteral("abc\r\n"), false), true, 1, true},
        {"ASCII as UCS-2 BE without mark", utf16(QStringLiteral("abc\r\n"), true), true, 2, true},
        {"four bytes are too few to judge", utf16(QStringLiteral("ab"), false), false, 0, false},
        {"zero bytes at odd offsets exactly 0.6: no", QByteArray("a\0b\0c\0defg", 10), false, 0, false},
        {"zero bytes at even offsets exactly 0.2: no", QByteArray("\0\0a\0b\0c\0de", 10), false, 0, false},
        {"7 bytes: the odd last byte is not examined", QByteArray("a\0b\0cd\0", 7), true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        UniMemFile file;
        ASSERT_TRUE(file.OpenRead(put(c.bytes)));
        EXPECT_EQ(file.DetectEncoding(), c.result);
        EXPECT_EQ(file.GetEncoding(), c.encoding);
        EXPECT_EQ(file.IsMarkless(), c.markless);
    }
}

TEST_F(UniFileTest, FirstBytesSettleTheEncodingUnlessAnXmlLineRunsOn)
{
    // As DetectEncoding decides for the whole file; only an XML declaration without a CR or
    // NUL among the first bytes needs the rest (a CR further on would end its line).
    const QByteArray text(600, 'a');
    // An LF alone leaves the matter open because the declaration line reaches to the first CR,
    // which may still follow with an encoding before it. A NUL among the first bytes stops that
    // search, so nothing further on can change the answer.
    const struct {
        const char* why;
        QByteArray head;
        bool settled;
        bool recognised;
        int encoding;
    } cases[] = {
        {"a mark", QByteArray("\xFF\xFE", 2) + text, true, true, kEncodingUcs2LE},
        {"UCS-2 by its zero bytes", utf16(QString(300, u'x'), true), true, true, kEncodingUcs2BE},
        {"8-bit text", text, true, false, kEncoding8Bit},
        {"XML, the line ends at a CR", "<?xml version=\"1.0\"?>\r\n" + text, true, true, kEncodingUtf8},
        {"XML, a NUL ends the search", "<?xml version=\"1.0\"?>" + QByteArray(1, '\0') + text, true, true, kEncodingUtf8},
        {"XML, only an LF", "<?xml version=\"1.0\"?>\n" + text, false, false, kEncoding8Bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TextEncodingGuess guess;
        // The second argument tells whether the bytes are the whole file. The result tells whether
        // the guess is final, not whether an encoding was recognised: plain 8-bit text is settled
        // but not recognised.
        ASSERT_EQ(GuessTextEncoding(c.head, false, guess), c.settled);
        // Nothing more is checked for a head that was not enough.
        if (!c.settled)
            continue;
        EXPECT_EQ(guess.recognised, c.recognised);
        EXPECT_EQ(guess.encoding, c.encoding);
        // The whole file says the same.
        TextEncodingGuess whole;
        ASSERT_TRUE(GuessTextEncoding(c.head, true, whole));
        EXPECT_EQ(whole.recognised, guess.recognised);
        EXPECT_EQ(whole.encoding, guess.encoding);
        EXPECT_EQ(whole.markLength, guess.markLength);
    }
}

TEST_F(UniFileTest, AStreamDetectsMarksAndDeclarations)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + QByteArray(100, 'x');
    // A stream stands behind a mark after detection, but at 0 after a declaration, which is part
    // of the text and has to be read again. It needs 100 bytes to look for one, so the short XML
    // file gives false here, whereas UniMemFile recognises such a file.
    const struct {
        const char* why;
        QByteArray bytes;
        bool result;
        int encoding;
        qint64 position;
    } cases[] = {
        {"UCS-2 LE mark", kUcs2MarkLE + "a\0", true, 1, 2},
        {"UTF-8 mark", kMarkUtf8 + "abc", true, 3, 3},
        {"declaration in the first 100 bytes", declaration, true, 3, 0},
        {"declaration in a file under 100 bytes is not read", "<?xml version=\"1.0\"?>\n<a/>", false, 0, 0},
        {"plain text", QByteArray(120, 'y'), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        UniStdioFile file;
        ASSERT_TRUE(file.OpenRead(put(c.bytes)));
        EXPECT_EQ(file.DetectEncoding(), c.result);
        EXPECT_EQ(file.GetEncoding(), c.encoding);
        EXPECT_EQ(file.GetPosition(), c.position);
    }
}

// ---- characters that do not decode ----

TEST_F(UniFileTest, EveryByteThatDoesNotDecodeCountsAsLossy)
{
    // UTF-8 asked for by number where ANSI is another page: where ANSI is UTF-8 such text is
    // read in 1252 instead (above).
    plat::setSystemAnsiCodePage(1252);
    // The count goes by what was replaced: an overlong NUL or an encoded surrogate is one "?", but
    // each byte of the five-byte form is replaced by itself and counts as five. A sequence cut by
    // the end of the file and an odd last byte leave no character in the text, yet count once.
    // Text with a mark gets "?", while 8-bit text read as UTF-8 gets U+FFFD. Some literals are
    // split because a hex escape would swallow a following letter such as b.
    const struct {
        const char* why;
        QByteArray bytes;
        int codePage;
        QString firstLine;
        int lossy;
    } cases[] = {
        {"UTF-8 above U+FFFF", kMarkUtf8 + "a\xF0\x9F\x98\x80" "b", 0, QStringLiteral("a?b"), 1},
        {"UTF-8 continuation byte alone", kMarkUtf8 + "a\x80" "b", 0, QStringLiteral("a?b"), 1},
        {"UTF-8 lead byte without its continuation", kMarkUtf8 + "\xC3" "A", 0, QStringLiteral("?A"), 1},
        {"UTF-8 overlong NUL", kMarkUtf8 + "x\xC0\x80y", 0, QStringLiteral("x?y"), 1},
        {"UTF-8 encoded surrogate", kMarkUtf8 + "\xED\xA0\x80", 0, QStringLiteral("?"), 1},
        {"UTF-8 five-byte form", kMarkUtf8 + "\xF8\x88\x80\x80\x80", 0, QStringLiteral("?????"), 5},
        {"UTF-8 sequence cut by the end of the file", kMarkUtf8 + "a\xE2\x82", 0, QStringLiteral("a"), 1},
        {"UCS-2 LE with an odd last byte", kUcs2MarkLE + utf16(QStringLiteral("ab"), false) + "c", 0, QStringLiteral("ab"), 1},
        {"UCS-2 BE with an odd last byte", kMarkBE + utf16(QStringLiteral("ab"), true) + "c", 0, QStringLiteral("ab"), 1},
        {"8-bit Latin-1 read as UTF-8", "caf\xE9\n", plat::kCpUtf8, QStringLiteral("caf") + QChar(0xFFFD), 1},
        {"8-bit in a code page that cannot be converted", "abc", 99999, QStringLiteral("?"), 1},
        {"8-bit in 1252: every byte has its character", all1252Bytes().left(10), 1252, QString::fromLatin1("\0\1\2\3\4\5\6\7\x08\x09", 10), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ReadResult read = readAll(put(c.bytes), c.codePage);
        ASSERT_FALSE(read.lines.empty());
        EXPECT_EQ(read.lines[0].text, c.firstLine);
        EXPECT_EQ(read.stats.lossyCount, c.lossy);
    }
}

TEST_F(UniFileTest, ALineOfMegabytesIsDecodedAsAWholeAndItsBytesAreGivenBack)
{
    // A file of 20 MB is decoded a piece at a time: the text must be what one conversion of
    // the whole line gives (UTF-8 sequences and broken ones across every place a piece may
    // end), and the bytes decoded are given back while the line is read.
    QByteArray pattern8 = all1252Bytes();
    // Without CR and LF the repeated pattern stays a single line; the other bytes are kept, NUL
    // included.
    pattern8.replace('\r', 'r').replace('\n', 'n');
    QByteArray patternUtf8 = "ab\xC3\xA9" "c\xE2\x82\xAC" "d\xF0\x9F\x98\x80" "e\x80\x80\x80\x80\x80" "f\xC3" "g\xE2\x82" "h\t";
    struct Case {
        const char* why;
        QByteArray pattern;
        QByteArray mark;
        int codePage;
    };
    // The replace in the last row changes patternUtf8 itself; the row above already holds its own
    // copy, as the entries are built in order. It takes out the character above U+FFFF, which the
    // reader turns into "?" but QString::fromUtf8, the measure for this row, into a surrogate
    // pair.
    const Case cases[] = {
        {"8-bit text in code page 1252", pattern8, QByteArray(), 1252},
        {"8-bit text read as UTF-8", patternUtf8, QByteArray(), plat::kCpUtf8},
        {"UTF-8 with a mark", patternUtf8.replace("\xF0\x9F\x98\x80", "xyz"), kMarkUtf8, 0},
    };
    // Where the ANSI page is UTF-8, text that is not UTF-8 is read in the Western page; the
    // broken sequences are only decoded as UTF-8 under another ANSI page.
    const testsupport::ScopedAnsiCodePage ansi(1252);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QByteArray line;
        while (line.size() < (20 << 20))
            line += c.pattern;
        const QString path = put(c.mark + line + "\r\nsecond\n");
        UniMemFile file;
        ASSERT_TRUE(file.OpenRead(path));
        if (!file.DetectEncoding())
            file.SetCodePage(c.codePage);
        QString text, eol;
        ASSERT_TRUE(file.ReadLineWithEol(text, eol));
        bool lossy = false;
        // 8-bit text is measured against MultiByteToString over the whole line. Text with a mark
        // is measured against Qt's decoder, with U+FFFD changed to the "?" that the reader uses on
        // that path.
        const QString expected = c.mark.isEmpty() ? MultiByteToString(line.constData(), line.size(), c.codePage, &lossy)
                                                  : QString::fromUtf8(line).replace(QChar(0xFFFD), u'?');
        // Compares inside EXPECT_TRUE, since EXPECT_EQ would print both strings of some 20 million
        // characters on failure.
        EXPECT_TRUE(text == expected) << "the line as one conversion gives it";
        EXPECT_EQ(eol, QStringLiteral("\r\n"));
        EXPECT_EQ(file.GetTextStats().lossyCount > 0, c.codePage != 1252);

        const QByteArrayView bytes = file.GetTextBytes();
        const long page = ::sysconf(_SC_PAGESIZE);
        // mincore accepts an address at the start of a page only, so the address is rounded down:
        // with pages of 4096 bytes, 0x1234 becomes 0x1000. The span is then counted from there to
        // the end of the text.
        const auto first = reinterpret_cast<quintptr>(bytes.data()) / quintptr(page) * quintptr(page);
        const size_t span = size_t(reinterpret_cast<quintptr>(bytes.data() + bytes.size()) - first);
        // One entry for each page, a partly used last page included, which is why the division
        // rounds up.
        std::vector<unsigned char> resident((span + size_t(page) - 1) / size_t(page));
        ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), span, resident.data()), 0);
        // The lowest bit of an entry tells whether the page is in memory; the other bits are not
        // to be relied on.
        const long held = long(std::count_if(resident.begin(), resident.end(), [](unsigned char v) { return v & 1; }));
        // Of more than 20 MiB at most 8 may still be held after the first line, so pages must have
        // been released while it was being decoded.
        EXPECT_LE(held * page, 8 << 20) << "of " << bytes.size() << " bytes";

        // The text behind the released part must still be readable.
        ASSERT_TRUE(file.ReadLineWithEol(text, eol));
        EXPECT_EQ(text, QStringLiteral("second"));
    }
}

// ---- errors ----

TEST_F(UniFileTest, AFileThatCannotBeReadRecordsTheFailingCall)
{
    m_tree.folder(QStringLiteral("folder"));
    const struct {
        const char* why;
        QString path;
        int error;
    } cases[] = {
        {"missing", m_dir.file(QStringLiteral("missing.txt")), ENOENT},
        {"a folder", m_tree.path(QStringLiteral("folder")), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        UniMemFile file;
        EXPECT_FALSE(file.OpenRead(c.path));
        EXPECT_FALSE(file.IsOpen());
        // The name of the failing call and its error number are recorded, and desc stays empty.
        // The files refused by the class's own rules, further down, carry a desc instead.
        const UniFile::UniError error = file.GetLastErrorInfo();
        EXPECT_EQ(error.apiname, QStringLiteral("CreateFile"));
        EXPECT_EQ(error.syserrnum, c.error);
        EXPECT_TRUE(error.desc.isEmpty());
    }
}

TEST_F(UniFileTest, WhatIsNoRegularFileIsRefusedWithoutWaitingOrReadingIt)
{
    testsupport::UnwrittenFifo fifo(m_dir.file(QStringLiteral("pipe")));
    ASSERT_TRUE(fifo.made());
    // The kind is judged by what a link leads to, so a link to the FIFO must be refused like the
    // FIFO itself.
    m_tree.symlink(QStringLiteral("to-pipe"), m_dir.file(QStringLiteral("pipe")));
    const struct {
        const char* why;
        QString path;
    } cases[] = {
        {"a FIFO without a writer", m_dir.file(QStringLiteral("pipe"))},
        {"a link to it", m_tree.path(QStringLiteral("to-pipe"))},
        {"a device without end", QStringLiteral("/dev/zero")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        UniMemFile file;
        EXPECT_FALSE(file.OpenRead(c.path));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetLastErrorInfo().desc, QStringLiteral("UniMemFile reads regular files only"));
    }
    EXPECT_FALSE(fifo.releasedAReader()) << "the open waited for a writer";
    // A link to a regular file reads as that file.
    m_tree.file(QStringLiteral("real.txt"), "text\n").symlink(QStringLiteral("to-real"), m_tree.path(QStringLiteral("real.txt")));
    const ReadResult linked = readAll(m_tree.path(QStringLiteral("to-real")), 1252);
    // "text" and the empty line after its LF, as readAll stores it.
    ASSERT_EQ(linked.lines.size(), 2u);
    EXPECT_EQ(linked.lines[0].text, QStringLiteral("text"));
}

TEST_F(UniFileTest, ALineLongerThanTheMemoryLeftEndsTheReadingWithENOMEM)
{
    if (!testsupport::addressSpaceLimitsWork())
        GTEST_SKIP() << "address-space limits do not work under the address sanitizer";
    // One line of 16 MiB (sparse: NUL characters after the first bytes) in each encoding; its
    // text takes more than the 24 MiB the child may add once the file is in memory.
    const struct {
        const char* why;
        QByteArray head;
        int encoding;
    } cases[] = {
        {"8-bit text", QByteArray("x"), kEncoding8Bit},
        {"UTF-8", QByteArray("\xEF\xBB\xBFx"), kEncodingUtf8},
        {"UCS-2 little-endian", QByteArray("\xFF\xFEx\0", 4), kEncodingUcs2LE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = put(c.head, QStringLiteral("long.txt"));
        // Growing the file fills it with zero bytes, which are no line ends, so the rest of the
        // file is one line. As 8-bit text its 16 Mi characters need 32 MiB in a QString.
        ASSERT_TRUE(QFile::resize(path, 16 << 20));
        // Runs in a child process, where a failed EXPECT would not reach this test. Each step
        // therefore has its own return value, which becomes the exit code.
        auto read = [&] {
            UniMemFile file;
            if (!file.OpenRead(path))
                return 1;
            if (!file.DetectEncoding())
                file.SetCodePage(1252);
            if (file.GetEncoding() != c.encoding)
                return 2;
            QString line, eol;
            // Not enough memory must leave both strings empty; a part of the line would look like
            // a complete last line, as that also comes with false.
            if (file.ReadLineWithEol(line, eol) || !line.isEmpty() || !eol.isEmpty())
                return 3;
            const UniFile::UniError error = file.GetLastErrorInfo();
            if (error.syserrnum != ENOMEM || error.apiname != QStringLiteral("ReadLineWithEol"))
                return 4;
            // The error is final: a second call must not go on with the rest of the text.
            return file.ReadLineWithEol(line, eol) ? 5 : 0;
        };
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The limit applies to the child alone, so it cannot starve the tests that follow. _exit
        // hands over the code without running the exit handlers or static destructors.
        EXPECT_EXIT(::_exit(testsupport::underMemoryLimit(24ll << 20, read)), ::testing::ExitedWithCode(0), "")
            << "exit code 1: not opened, 2: wrong encoding, 3: a line was read, 4: no ENOMEM recorded, 5: reading "
               "went on; a signal: the exception escaped and aborted";
    }
}

TEST_F(UniFileTest, AFileOf2GiBIsRefusedWithoutBeingRead)
{
    const QString path = put(QByteArray(), QStringLiteral("huge.txt"));
    // 2 to the power of 31 is one more than a signed 32-bit number can hold. The operand is made
    // 64 bits wide before the shift, as the result would not fit an int.
    ASSERT_TRUE(QFile::resize(path, qint64(1) << 31));   // sparse: no disk space used
    UniMemFile file;
    EXPECT_FALSE(file.OpenRead(path));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLastErrorInfo().desc, QStringLiteral("UniMemFile cannot handle files over 2 gigabytes"));
    // No system call failed, so there is no name to record; the refusal comes from the size alone.
    EXPECT_TRUE(file.GetLastErrorInfo().apiname.isEmpty());
}

TEST_F(UniFileTest, AFileOf4GiBIsRefusedBeforeItIsEmptied)
{
    const QString path = put(QByteArray(), QStringLiteral("huge.txt"));
    const qint64 size = qint64(1) << 32;
    ASSERT_TRUE(QFile::resize(path, size));
    UniStdioFile file;
    EXPECT_FALSE(file.OpenForWrite(path));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLastErrorInfo().desc, QStringLiteral("UniStdioFile cannot handle files over 4 gigabytes"));
    // Opening for writing would cut the file to nothing, so an unchanged size shows that the check
    // came before it.
    EXPECT_EQ(QFileInfo(path).size(), size);
}

TEST_F(UniFileTest, TheSizeCheckLooksAtTheFileThePathNames)
{
    // "link/../huge.txt" names real/huge.txt, not a huge.txt beside the link: the size must
    // be read through the path as given, or the refused file is emptied all the same.
    m_tree.folder(QStringLiteral("real/sub")).symlink(QStringLiteral("link"), m_tree.path(QStringLiteral("real/sub")));
    const QString target = put(QByteArray(), QStringLiteral("real/huge.txt"));
    const qint64 size = qint64(1) << 32;
    ASSERT_TRUE(QFile::resize(target, size));
    UniStdioFile file;
    EXPECT_FALSE(file.OpenForWrite(m_tree.path(QStringLiteral("link/../huge.txt"))));
    EXPECT_EQ(file.GetLastErrorInfo().desc, QStringLiteral("UniStdioFile cannot handle files over 4 gigabytes"));
    EXPECT_EQ(QFileInfo(target).size(), size);
}

TEST_F(UniFileTest, AWriteThatDoesNotReachTheDiskIsReported)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    UniStdioFile file;
    file.SetEncoding(kEncodingUtf8);
    ASSERT_TRUE(file.OpenForWrite(QStringLiteral("/dev/full")));
    // The result is not checked: the few bytes may still sit in the buffer, and the device reports
    // that it is full when they are flushed. Close has to pass that failure on, here with ENOSPC.
    file.WriteText(QStringLiteral("text"));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.GetLastErrorInfo().apiname, QStringLiteral("fclose"));
    EXPECT_EQ(file.GetLastErrorInfo().syserrnum, ENOSPC);
}

TEST_F(UniFileTest, ANewFileOpensForWriting)
{
    UniStdioFile file;
    const QString path = m_dir.file(QStringLiteral("new.txt"));
    ASSERT_TRUE(file.OpenForWriteUtf8(path));
    EXPECT_EQ(file.GetEncoding(), kEncodingUtf8);
    EXPECT_EQ(file.GetLineNumber(), 0);
    EXPECT_EQ(file.GetFullPath(), path);
    EXPECT_EQ(file.WriteEncodingMark(), 3);
    EXPECT_TRUE(file.WriteText(QString::fromUtf8("\xC3\xA9")));
    // 3 bytes of mark and 2 of the accented letter: the position counts bytes and not characters.
    EXPECT_EQ(file.GetPosition(), 5);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetEncoding(), kEncodingUtf8);   // kept for the next open
    EXPECT_EQ(m_tree.read(QStringLiteral("new.txt")), kMarkUtf8 + "\xC3\xA9");
}

// ---- writing ----

TEST_F(UniFileTest, EncodingMarkFollowsEncodingAndMarklessFlag)
{
    // 8-bit text has no mark at all. For the others the markless flag decides, and the number
    // returned is that of the bytes written, 0 without a mark.
    const struct {
        int encoding;
        bool markless;
        QByteArray mark;
    } cases[] = {
        {0, false, {}},
        {1, false, kUcs2MarkLE},
        {1, true, {}},
        {2, false, kMarkBE},
        {2, true, {}},   // a file read without a mark is saved without one
        {3, false, kMarkUtf8},
        {3, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " markless " << c.markless);
        UniStdioFile file;
        file.SetEncoding(c.encoding);
        file.SetMarkless(c.markless);
        const QString path = m_dir.file(QStringLiteral("mark.txt"));
        ASSERT_TRUE(file.OpenForWrite(path));
        EXPECT_EQ(file.WriteEncodingMark(), c.mark.size());
        file.Close();
        EXPECT_EQ(m_tree.read(QStringLiteral("mark.txt")), c.mark);
    }
}

TEST_F(UniFileTest, ACharacterTheCodePageLacksIsWrittenAsItsDefaultCharacter)
{
    UniStdioFile file;
    file.SetEncoding(kEncoding8Bit);
    file.SetCodePage(1252);
    ASSERT_TRUE(file.OpenForWrite(m_dir.file(QStringLiteral("out.txt"))));
    // U+0101 is not in 1252 and becomes "?", while the euro sign has the byte 80 there. WriteText
    // still returns true, so the result does not tell the caller of a replaced character.
    EXPECT_TRUE(file.WriteText(QString::fromUtf8("a\xC4\x81\xE2\x82\xAC\r\n")));
    file.Close();
    EXPECT_EQ(m_tree.read(QStringLiteral("out.txt")), QByteArray("a?\x80\r\n"));
}

} // namespace
