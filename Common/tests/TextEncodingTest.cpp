/*
 * Checks how text files are recognised, read, written, appended to and opened in the ANSI code
 * page, in UTF-16 of both byte orders and in UTF-8. The probe and read tests build their bytes by
 * hand and put them into a temporary folder, so the reader is not judged by what the writer
 * produced. Probe and reader agree on their verdicts: content the probe calls binary or
 * undetermined reads as empty text. The ANSI code page is state shared by the whole process, so
 * the fixture sets it before a test and puts it back to 0 afterwards.
 */
#include "Common/text/TextEncoding.h"
#include "Common/text/TextFile.h"

#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the 16-bit units one after the other and adds no mark; a case that needs one puts it in
// front itself. With bigEndian, the euro sign U+20AC gives the bytes 20 AC, without it AC 20.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xff);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// 16-bit units, little-endian: n units of "a\0" (zero high byte), n of "\0a" (zero low byte) and
// n of "ab" (no zero byte).
QByteArray units(int highZero, int lowZero, int noZero)
{
    // The explicit length 2 is needed: without it the array would end at the zero byte, "a\0"
    // would shrink to one byte and "\0a" to none.
    return QByteArray("a\0", 2).repeated(highZero) + QByteArray("\0a", 2).repeated(lowZero)
           + QByteArray("ab").repeated(noZero);
}

// ANSI bytes mean nothing without a code page, so it is pinned to 1252 here; the expected texts
// and bytes then do not depend on the machine's settings.
class TextEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { plat::setSystemAnsiCodePage(1252); }
    void TearDown() override { plat::setSystemAnsiCodePage(0); }

    // Returns the full path, because the functions under test take paths. Loops pass the same name
    // again and again and rely on the new bytes replacing the old ones.
    QString write(const QString& name, const QByteArray& bytes)
    {
        m_tree.file(name, bytes);
        return m_tree.path(name);
    }
    QByteArray read(const QString& name) const { return m_tree.read(name); }

    testsupport::TempDir m_dir;
    // Built from the path of m_dir, so it must stay declared after it: members are initialised in
    // the order of declaration.
    testsupport::TreeBuilder m_tree{m_dir.path()};
};

} // namespace

// A result of 1 goes with a mark, an XML declaration or UTF-16 found by its zero bytes. A result
// of 0 is no failure: the encoding is still set, to ANSI, binary or undetermined, and the caller
// has to look at it.
TEST_F(TextEncodingTest, ProbeOfSmallFixtures)
{
    struct Case {
        const char* why;
        QByteArray bytes;
        int result;
        TextEncoding encoding;
        bool bom;
    };
    // Sixty times ten digits make 600 bytes, enough to place zeros behind the 500 bytes the probe
    // looks at. Cut to 498, the text leaves room for a zero pair at offsets 498 and 499, the last
    // two inside that window.
    const QByteArray text600 = QByteArray("0123456789").repeated(60);
    // Bytes holding a zero are given with their length, or the array would end at the first zero.
    // The UTF-8 mark stands in a literal of its own because a hex escape takes in the hex digits
    // that follow, and "abc" would be read as part of the last byte.
    const Case cases[] = {
        {"empty file: too short", {}, 0, TE_UNDETERMINED, false},
        {"two bytes without mark: too short", "a\n", 0, TE_UNDETERMINED, false},
        {"UTF-16LE mark alone", "\xFF\xFE", 1, TE_UTF16LE, true},
        {"UTF-16BE mark", QByteArray("\xFE\xFF\0a", 4), 1, TE_UTF16BE, true},
        {"UTF-8 mark", "\xEF\xBB\xBF" "abc", 1, TE_UTF8, true},
        {"a cut UTF-8 mark is too short", "\xEF\xBB", 0, TE_UNDETERMINED, false},
        {"XML declaration without encoding", "<?xml version=\"1.0\"?>\n<a/>", 1, TE_UTF8, false},
        {"XML declaration naming iso-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 1, TE_UTF8, false},
        {"an 8-bit XML file is 8-bit whatever it declares (UCS-2BE, capitals, single quotes)",
         "<?XML VERSION='1.0' ENCODING='UCS-2BE'?><a/>", 1, TE_UTF8, false},
        {"an 8-bit XML file declaring utf-16 is not UTF-16", "<?xml version=\"1.0\" encoding=\"utf-16\"?>", 1, TE_UTF8, false},
        {"\"<?xml\" needs the blank", "<?xmlfoo bar", 0, TE_ANSI, false},
        {"UTF-16LE text without mark", utf16(QStringLiteral("Hello world\r\n"), false), 1, TE_UTF16LE, false},
        {"UTF-16BE text without mark", utf16(QStringLiteral("Hello world\r\n"), true), 1, TE_UTF16BE, false},
        {"a UTF-16 XML file without mark goes by the statistics", utf16(QStringLiteral("<?xml version=\"1.0\"?>"), false),
         1, TE_UTF16LE, false},
        {"plain ANSI text", "Hello\r\nworld\r\n", 0, TE_ANSI, false},
        {"a control character without zero beside it is still text", "Hello\x01world", 0, TE_ANSI, false},
        {"UTF-8 without mark reads as ANSI", "h\xC3\xA9llo w\xC3\xB6rld", 0, TE_ANSI, false},
        {"two zero bytes on an even offset: binary", QByteArray("ab\0\0cdefgh", 10), 0, TE_BINARY, false},
        {"a zero beside a control character: binary", QByteArray("ab\x01\0cdefgh", 10), 0, TE_BINARY, false},
        {"a lone zero in text: binary", QByteArray("abc\0defgh", 9), 0, TE_BINARY, false},
        {"zeros after the first 500 bytes are not looked at", text600 + QByteArray(8, '\0'), 0, TE_ANSI, false},
        {"a zero pair at offset 498 is", text600.left(498) + QByteArray(2, '\0'), 0, TE_BINARY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = write(QStringLiteral("probe.bin"), c.bytes);
        TextEncoding encoding = TE_ANSI;
        // Starts as the opposite of the expected value, so the check below fails if the probe
        // leaves the flag untouched.
        bool bom = !c.bom;
        EXPECT_EQ(DetectTextEncoding(path, encoding, bom), c.result);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(bom, c.bom);
        // The yes-or-no question must agree with the probe: undetermined content, such as an empty
        // file, is not binary.
        EXPECT_EQ(IsBinaryFile(path), c.encoding == TE_BINARY);
    }
}

// Shares are counted in 16-bit units, and most rows have ten of them to make the percentages easy
// to read. Little-endian needs over 60 % zero high bytes and under 20 % zero low bytes: units(7,
// 1, 2) has 70 % and 10 % and passes, units(7, 2, 1) has 70 % and 20 % and does not. Big-endian is
// the mirror image. Zeros that fit neither pattern make the buffer binary.
TEST_F(TextEncodingTest, ZeroByteStatistics)
{
    struct Case {
        const char* why;
        QByteArray bytes;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"70 % zero high bytes, no zero low byte: little-endian", units(7, 0, 3), TE_UTF16LE},
        {"exactly 60 % is not over 60 %", units(6, 0, 4), TE_BINARY},
        {"exactly 20 % zero low bytes is not under 20 %", units(7, 2, 1), TE_BINARY},
        {"10 % zero low bytes is under 20 %", units(7, 1, 2), TE_UTF16LE},
        {"the reverse: big-endian", units(0, 7, 3), TE_UTF16BE},
        {"no zero at all", units(0, 0, 10), TE_ANSI},
        {"a pair of zeros is binary at once", units(9, 0, 0) + QByteArray(2, '\0'), TE_BINARY},
        {"nothing to look at", {}, TE_ANSI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An empty buffer is classified as ANSI here, whereas DetectTextEncoding calls an empty
        // file undetermined; the length check belongs to the file probe, not to the statistics.
        EXPECT_EQ(ClassifyTextBuffer(reinterpret_cast<const unsigned char*>(c.bytes.constData()), c.bytes.size()),
                  c.expected);
    }
}

// Failures are told apart by the result: 0 for an empty path, -8 for a missing file or a folder,
// -6 for a file that may not be opened. IsBinaryFile has no room for this and answers false, so
// its false does not prove that there is readable text.
TEST_F(TextEncodingTest, ProbeFailures)
{
    TextEncoding encoding = TE_ANSI;
    bool bom = false;
    EXPECT_EQ(DetectTextEncoding(QString(), encoding, bom), 0);
    EXPECT_EQ(encoding, TE_UNDETERMINED);
    EXPECT_EQ(DetectTextEncoding(m_dir.file(QStringLiteral("missing")), encoding, bom), -8);
    EXPECT_EQ(DetectTextEncoding(m_dir.path(), encoding, bom), -8);
    EXPECT_FALSE(IsBinaryFile(m_dir.file(QStringLiteral("missing"))));
    EXPECT_FALSE(IsBinaryFile(m_dir.path()));

    // Root can open a file whatever its permission bits say, so the -6 below needs this object to
    // stay in scope until the last check.
    const testsupport::WithoutRootFileAccess ordinary;
    // The zero pair would make this file binary if it could be read, so the false from
    // IsBinaryFile below can come only from the failed open.
    const QString locked = write(QStringLiteral("locked.bin"), QByteArray("ab\0\0cd", 6));
    ASSERT_EQ(::chmod(plat::encodePath(locked).constData(), 0), 0);
    EXPECT_EQ(DetectTextEncoding(locked, encoding, bom), -6);
    EXPECT_FALSE(IsBinaryFile(locked));
}

// UTF-8 and UTF-16 keep CR LF as stored, while ANSI text comes back with LF alone. In the case
// with an odd byte count, the units after the mark are 00 41, 00 42 and a single 43, which is
// completed with a zero low byte to U+4300.
TEST_F(TextEncodingTest, ReadTextFilePerEncoding)
{
    struct Case {
        const char* why;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBFh\xC3\xA9llo\r\nz", QStringLiteral(u"h\u00e9llo\r\nz")},
        {"UTF-16LE with mark", "\xFF\xFE" + utf16(QStringLiteral(u"\u20ac1\r\n"), false), QStringLiteral(u"\u20ac1\r\n")},
        {"UTF-16BE with mark", "\xFE\xFF" + utf16(QStringLiteral(u"\u20ac1\r\n"), true), QStringLiteral(u"\u20ac1\r\n")},
        {"UTF-16LE without mark", utf16(QStringLiteral("plain text"), false), QStringLiteral("plain text")},
        {"UTF-16BE of an odd byte count: the last byte is padded, nothing is read past it",
         QByteArray("\xFE\xFF\0A\0B\x43", 7), QStringLiteral(u"AB\u4300")},
        {"UTF-16 text ends at its first zero character", "\xFF\xFE" + utf16(QStringLiteral("ab"), false) + QByteArray(2, '\0')
                                                             + utf16(QStringLiteral("cd"), false),
         QStringLiteral("ab")},
        {"ANSI in code page 1252, CR LF read as LF", "caf\xE9\r\nline 2\r\n", QStringLiteral(u"caf\u00e9\nline 2\n")},
        {"a mark alone reads as empty text", "\xFF\xFE", QString()},
        {"a two-byte file is undetermined: empty", "a\n", QString()},
        {"binary: empty", QByteArray("ab\0\0cd", 6), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = write(QStringLiteral("read.txt"), c.bytes);
        EXPECT_EQ(ReadTextFile(path), c.expected);
    }
    const QString quoted = write(QStringLiteral("quoted.txt"), "quoted text");
    // Quotes around a path are taken off before the file is opened.
    EXPECT_EQ(ReadTextFile(u'"' + quoted + u'"'), QStringLiteral("quoted text"));
    // A missing file and an empty path give the same empty text as an empty file, so a caller that
    // must know the difference has to probe the path itself.
    EXPECT_TRUE(ReadTextFile(m_dir.file(QStringLiteral("missing.txt"))).isEmpty());
    EXPECT_TRUE(ReadTextFile(QString()).isEmpty());
}

TEST_F(TextEncodingTest, WhereAnsiIsUtf8AnAnsiFileThatIsNotIsReadInCodePage1252)
{
    // Replaces the 1252 set by the fixture for this test; TearDown resets it even when a check
    // fails.
    plat::setSystemAnsiCodePage(plat::kCpUtf8);
    // E9 starts a three-byte UTF-8 sequence, but CR follows, and 80 cannot start a sequence at
    // all. Both texts are therefore invalid as UTF-8 and fall back to 1252. C3 A9 is valid and
    // must stay one character; read in 1252 it would become two.
    const struct {
        const char* why;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"Latin-1", "caf\xE9\r\nline 2\r\n", QStringLiteral(u"caf\u00e9\nline 2\n")},
        {"a 1252 euro sign", "\x80 5\r\n", QStringLiteral(u"\u20ac 5\n")},
        {"UTF-8 without a mark stays UTF-8", "caf\xC3\xA9\r\n", QStringLiteral(u"caf\u00e9\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ReadTextFile(write(QStringLiteral("ansi.txt"), c.bytes)), c.expected);
    }
}

TEST_F(TextEncodingTest, WriteTextFilePerEncoding)
{
    // Six characters, of which the second takes one byte in 1252 and two in UTF-8. That is why the
    // counts below are 6 for ANSI and UTF-16 but 7 for UTF-8. The mark is not part of the count.
    const QString text = QStringLiteral(u"h\u00e9llo\n");
    struct Case {
        const char* why;
        TextEncoding encoding;
        bool bom;
        QByteArray bytes;
        qint64 count;
    };
    const Case cases[] = {
        {"ANSI: bytes in the code page, LF kept", TE_ANSI, true, "h\xE9llo\n", 6},
        {"UTF-16LE with mark: count of characters", TE_UTF16LE, true, "\xFF\xFE" + utf16(text, false), 6},
        {"UTF-16BE with mark: high byte first", TE_UTF16BE, true, "\xFE\xFF" + utf16(text, true), 6},
        {"UTF-16BE without mark", TE_UTF16BE, false, utf16(text, true), 6},
        {"UTF-8 with mark: count of bytes", TE_UTF8, true, "\xEF\xBB\xBFh\xC3\xA9llo\n", 7},
        {"no text encoding: an empty file and 0", TE_BINARY, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The same file is used in each round, so the cases also show that writing replaces the
        // old content: the last one must leave an empty file where the UTF-8 bytes stood.
        const QString path = m_dir.file(QStringLiteral("out.txt"));
        EXPECT_EQ(WriteTextFile(path, c.encoding, text, c.bom), c.count);
        EXPECT_EQ(read(QStringLiteral("out.txt")), c.bytes);
    }
    // Missing folders are not created, and -1 reports the failure. It differs from the 0 below,
    // which is a success with nothing to write.
    EXPECT_EQ(WriteTextFile(m_dir.file(QStringLiteral("no/such/folder/out.txt")), TE_UTF8, text, false), -1);
    EXPECT_EQ(WriteTextFile(m_dir.file(QStringLiteral("empty.txt")), TE_UTF8, QString(), false), 0);
}

// The caller may ask for a mark on each append; it is left out when the file already has content.
// A second one would make the file 10 bytes long instead of 8 and put U+FEFF into the middle of
// the text.
TEST_F(TextEncodingTest, AppendAddsNoSecondMark)
{
    const QString path = m_dir.file(QStringLiteral("append.txt"));
    ASSERT_EQ(WriteTextFile(path, TE_UTF16BE, QStringLiteral("ab"), true), 2);
    EXPECT_EQ(AppendTextFile(path, TE_UTF16BE, QStringLiteral("c"), true), 1);
    EXPECT_EQ(read(QStringLiteral("append.txt")), QByteArray("\xFE\xFF\0a\0b\0c", 8));
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("abc"));
    EXPECT_EQ(AppendTextFile(m_dir.file(QStringLiteral("no/such/append.txt")), TE_ANSI, QStringLiteral("x"), false), -1);
}

TEST_F(TextEncodingTest, EveryEncodingReadsBackWhatWasWritten)
{
    // The umlauts lie below U+0100, so each unit has a zero high byte and UTF-16 without a mark is
    // still recognised by its statistics. ANSI is not in the list because its CR LF would come
    // back as LF.
    const QString text = QStringLiteral(u"Zeile 1 \u00e4\u00f6\u00fc\r\nline 2\tend");
    for (TextEncoding encoding : {TE_UTF16LE, TE_UTF16BE, TE_UTF8}) {
        for (bool bom : {true, false}) {
            SCOPED_TRACE(QStringLiteral("encoding %1, mark %2").arg(int(encoding)).arg(bom).toStdString());
            if (encoding == TE_UTF8 && !bom)
                continue;   // without a mark UTF-8 is read as ANSI: not the same text
            const QString path = m_dir.file(QStringLiteral("round.txt"));
            WriteTextFile(path, encoding, text, bom);
            EXPECT_EQ(ReadTextFile(path), text);
        }
    }
}

TEST_F(TextEncodingTest, OpenForReadingSkipsTheMark)
{
    const QString path = write(QStringLiteral("marked.txt"), "\xEF\xBB\xBFrest");
    // The mark is skipped although the caller passes ANSI and no mark: for reading, the file's own
    // first bytes decide. Of the 7 bytes in the file, 4 are left to read.
    TextFilePtr stream = OpenTextFile(path, QStringLiteral("r"), TE_ANSI, false);
    ASSERT_TRUE(stream);
    // Zero-filled and larger than the file, so whatever is read is followed by a terminator for
    // the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream.get()), 4u);
    EXPECT_STREQ(buffer, "rest");
    EXPECT_FALSE(OpenTextFile(path, QStringLiteral("x+"), TE_ANSI, false));
}
