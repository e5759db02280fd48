/*
 * Reads files into a CGhostTextBuffer and writes them back, comparing lines, detected encoding,
 * line end mode and the resulting bytes. ReadTextFile returns a format that is passed on to
 * WriteTextFile, so that encoding and byte order mark survive the round trip. Ghost lines live in
 * the buffer but stay out of the file. Further tests cover very long lines, replacing existing
 * files and links, characters the buffer can't hold, and failures.
 */
#include "editlib/buffer/TextBufferFile.h"

#include "editlib/buffer/GhostTextBuffer.h"

#include "BufferTestUtil.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

using edittest::describe;
using testsupport::TempDir;
using testsupport::TreeBuilder;

// The code page for files read as 8-bit text; in it the byte E9 is an e with an acute accent.
constexpr int kWesternCodePage = 1252;

// Gives two bytes for each UTF-16 unit and no byte order mark, which the cases add themselves. The
// unit 00E9 becomes E9 00 in little endian and 00 E9 in big endian.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A file's bytes and what reading them must give. In these cases the result is 2 when the file
// mixes line ends and 1 when it has one kind or none; a failed read gives 0.
struct LoadCase {
    const char* why;
    QByteArray bytes;
    const char* lines;
    int result;
    int mode;
};

TEST(TextBufferFile, ReadGivesEachLineItsOwnLineEnd)
{
    // The mode is the most frequent line end: 0 for CR LF, 1 for LF, 2 for a lone CR. A file that
    // ends with a line end has an empty last line in the buffer, so "a" and "b", each with a line
    // end, make three lines.
    const LoadCase cases[] = {
        {"an empty file is one empty line, with the platform's line end for new ones", "", "", 1, 1},
        {"a line without any line end takes the platform's", "abc", "abc", 1, 1},
        {"CR LF and LF: three lines, the tie goes to CR LF", "a\r\nb\n", "a\\r\\n|b\\n|", 2, 0},
        {"two lone CR beat one CR LF", "a\rb\rc\r\n", "a\\r|b\\r|c\\r\\n|", 2, 2},
        {"LF only", "a\nb\n", "a\\n|b\\n|", 1, 1},
        {"no line end after the last line", "a\nb", "a\\n|b", 1, 1},
        {"a lone CR at the very end", "x\r", "x\\r|", 1, 2},
    };
    TempDir dir;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.why);
        TreeBuilder(dir.path()).file(u"in.txt"_qs, c.bytes);
        CGhostTextBuffer buffer;
        // Mode -1 leaves the choice of line end mode to what the file contains.
        const TextFileLoad load = ReadTextFile(buffer, dir.file(u"in.txt"_qs), -1, kWesternCodePage);
        EXPECT_EQ(load.result, c.result);
        EXPECT_EQ(describe(buffer), QString::fromUtf8(c.lines));
        EXPECT_EQ(buffer.GetCRLFMode(), c.mode);
        EXPECT_FALSE(buffer.IsModified());
        // Loading is not an edit: it must leave nothing to undo and no modified mark.
        EXPECT_FALSE(buffer.CanUndo());
        EXPECT_TRUE(buffer.IsInitialised());
        EXPECT_FALSE(load.lossy);
    }
}

// A file's bytes with the encoding that reading must detect. The markless field is true where a
// Unicode encoding was recognised without a byte order mark, so that writing adds none.
struct RoundTripCase {
    const char* why;
    QByteArray bytes;
    int encoding;
    bool markless;
};

TEST(TextBufferFile, AnUneditedBufferIsWrittenBackByteForByte)
{
    const QByteArray markUtf8("\xEF\xBB\xBF");
    const QByteArray markLE("\xFF\xFE");
    const QByteArray markBE("\xFE\xFF");
    const RoundTripCase cases[] = {
        {"8-bit, mixed line ends, no final line end", "caf\xE9\r\nb\nc\rlast", kEncoding8Bit, false},
        {"8-bit, final line end", "one\r\ntwo\r\n", kEncoding8Bit, false},
        {"empty file", "", kEncoding8Bit, false},
        {"UTF-8 with a mark", markUtf8 + "\xC3\xA9t\xC3\xA9\nsecond", kEncodingUtf8, false},
        {"UTF-8 with only a mark", markUtf8, kEncodingUtf8, false},
        {"UTF-8 known from an XML declaration, no mark", "<?xml version=\"1.0\"?>\n<a>\xC3\xA9</a>\n",
         kEncodingUtf8, true},
        {"XML declaration naming UTF-16 in a byte file: no mark added",
         "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<a/>", kEncodingUtf8, true},
        {"UTF-16 LE with a mark", markLE + utf16(u"h\u00e9\r\nx"_qs, false), kEncodingUcs2LE, false},
        {"UTF-16 BE with a mark", markBE + utf16(u"h\u00e9\nx\n"_qs, true), kEncodingUcs2BE, false},
        {"UTF-16 LE without a mark", utf16(u"plain text\r\nmore\r\n"_qs, false), kEncodingUcs2LE, true},
        {"UTF-16 BE without a mark", utf16(u"plain text\nmore"_qs, true), kEncodingUcs2BE, true},
    };
    TempDir dir;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.why);
        TreeBuilder(dir.path()).file(u"in.txt"_qs, c.bytes);
        CGhostTextBuffer buffer;
        const TextFileLoad load = ReadTextFile(buffer, dir.file(u"in.txt"_qs), -1, kWesternCodePage);
        ASSERT_GT(load.result, 0);
        EXPECT_EQ(load.format.encoding, c.encoding);
        EXPECT_EQ(load.format.markless, c.markless);
        // Ghost lines anywhere never reach the file.
        buffer.AddGhostLines(nullptr, 0);
        // Together with the one at the top, this covers both ends of the text, where an extra line
        // end would be easiest to let in.
        buffer.AddGhostLines(nullptr, buffer.GetLineCount());
        QString error;
        // With mode -1 each line keeps its own line end, which a file with mixed ones needs to
        // come back unchanged.
        ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"out.txt"_qs), -1, load.format, &error)) << error.toStdString();
        EXPECT_EQ(testsupport::readFile(dir.file(u"out.txt"_qs), "<unreadable>"), c.bytes);
    }
}

TEST(TextBufferFile, ALineOfMegabytesReadsAndWritesBackWhole)
{
    // The buffer keeps such a line in the string it was decoded into: its line end, the NUL
    // after it and the lines around it must come out as from any other line.
    QByteArray line;
    // In this code page a byte is one character, so the size in bytes is also the line's length.
    // The loop adds 12 at a time until the limit is passed by at least 5.
    while (line.size() < LineStore::kAdoptedChars + 5)
        line += "caf\xE9 value;\t";
    const RoundTripCase cases[] = {
        {"the only line, no line end", line, kEncoding8Bit, false},
        {"between short lines, CR LF", "first\r\n" + line + "\r\nlast\r\n", kEncoding8Bit, false},
        {"last, LF", "first\n" + line + "\n", kEncoding8Bit, false},
        {"UTF-8 with a mark, lone CR", "\xEF\xBB\xBF" + QString::fromLatin1(line).toUtf8() + "\rx", kEncodingUtf8, false},
    };
    TempDir dir;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.why);
        TreeBuilder(dir.path()).file(u"in.txt"_qs, c.bytes);
        CGhostTextBuffer buffer;
        const TextFileLoad load = ReadTextFile(buffer, dir.file(u"in.txt"_qs), -1, kWesternCodePage);
        ASSERT_GT(load.result, 0);
        EXPECT_EQ(load.format.encoding, c.encoding);
        int longest = 0;
        for (int k = 0; k < buffer.GetLineCount(); ++k)
            longest = std::max(longest, buffer.GetLineLength(k));
        // Compared in characters: in the UTF-8 case the accented letter takes two bytes in the
        // file but is still one character in the buffer.
        EXPECT_EQ(longest, line.size());
        QString error;
        ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"out.txt"_qs), -1, load.format, &error)) << error.toStdString();
        EXPECT_EQ(testsupport::readFile(dir.file(u"out.txt"_qs), "<unreadable>"), c.bytes);
    }
}

TEST(TextBufferFile, WritingInAModeGivesEveryLineThatLineEnd)
{
    TempDir dir;
    TreeBuilder(dir.path()).file(u"in.txt"_qs, "a\r\nb\rc\nd");
    CGhostTextBuffer buffer;
    const TextFileLoad load = ReadTextFile(buffer, dir.file(u"in.txt"_qs), 1, kWesternCodePage);
    EXPECT_EQ(buffer.GetCRLFMode(), 1);
    ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"lf.txt"_qs), 1, load.format));
    EXPECT_EQ(testsupport::readFile(dir.file(u"lf.txt"_qs), "<unreadable>"), QByteArray("a\nb\nc\nd"));
    // The mode given to the write counts, not the buffer's own, which is still 1. The last line
    // has no line end and gets none.
    ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"crlf.txt"_qs), 0, load.format));
    EXPECT_EQ(testsupport::readFile(dir.file(u"crlf.txt"_qs), "<unreadable>"), QByteArray("a\r\nb\r\nc\r\nd"));
}

TEST(TextBufferFile, AWriteReplacesWhatStandsAtThePathWholeAndLeavesItsNeighbours)
{
    // What stands at out.txt before the write, the file that must hold the text afterwards, and
    // its permission bits. A mode of 0 means the file is new and gets the usual mode for new
    // files.
    struct Case {
        const char* why;
        const char* before;   // "file": a file of mode 0640 there, "link": a link to real.txt, "none"
        const char* replaced; // the file that gets the text
        unsigned mode;
    } cases[] = {
        {"a file is replaced, its mode kept", "file", "out.txt", 0640},
        {"a link leads to the file replaced", "link", "real.txt", 0640},
        {"a new file", "none", "out.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new folder for each case, so that no file or link is left over from the one before.
        TempDir dir;
        TreeBuilder tree(dir.path());
        tree.file(u"real.txt"_qs, "real\n");
        ::chmod(plat::encodePath(dir.file(u"real.txt"_qs)).constData(), 0640);
        const QString before = QString::fromLatin1(c.before);
        if (before == u"file") {
            tree.file(u"out.txt"_qs, "old\n");
            ::chmod(plat::encodePath(dir.file(u"out.txt"_qs)).constData(), 0640);
        } else if (before == u"link") {
            tree.symlink(u"out.txt"_qs, dir.file(u"real.txt"_qs));
        }
        // Put there before the write, so that the check at the end can tell what the write did to
        // files with similar names.
        const testsupport::PartFileLookAlikes lookAlikes(dir.path());
        CGhostTextBuffer buffer;
        edittest::fill(buffer, {"new\n", ""});
        ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"out.txt"_qs), -1, TextFileFormat()));
        // For a link this is its target: the text must arrive there while the link itself stays in
        // place.
        const QString replaced = dir.file(QString::fromLatin1(c.replaced));
        EXPECT_EQ(testsupport::readFile(replaced, "<unreadable>"), QByteArray("new\n"));
        EXPECT_EQ(plat::isSymlink(dir.file(u"out.txt"_qs)), before == u"link") << "a link stays a link";
        struct stat st {};
        ASSERT_EQ(::stat(plat::encodePath(replaced).constData(), &st), 0);
        // The mask drops the file type bits that stat returns along with the permissions.
        EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : plat::newFileMode());
        lookAlikes.ExpectOnlyTheKilledWritersGone();
    }
}

TEST(TextBufferFile, GhostLinesAfterTheLastRealLineEndNothing)
{
    TempDir dir;
    CGhostTextBuffer buffer;
    // An entry of "~" makes a ghost line. The fourth line is real but empty, so the file ends
    // after the line end of "b", and the ghost lines behind it must not add another.
    edittest::fill(buffer, {"a\n", "~", "b\n", "", "~", "~"});
    ASSERT_TRUE(WriteTextFile(buffer, dir.file(u"out.txt"_qs), -1, TextFileFormat()));
    EXPECT_EQ(testsupport::readFile(dir.file(u"out.txt"_qs), "<unreadable>"), QByteArray("a\nb\n"));
}

TEST(TextBufferFile, CharactersThatCannotBeHeldAreReported)
{
    TempDir dir;
    // The literal is split after the mark because "a" is a hex digit and would be read as part of
    // the escape. The four bytes between a and z are a single character beyond the 16-bit range.
    TreeBuilder(dir.path()).file(u"in.txt"_qs, "\xEF\xBB\xBF" "a\xF0\x9F\x98\x80z\n");
    CGhostTextBuffer buffer;
    const TextFileLoad load = ReadTextFile(buffer, dir.file(u"in.txt"_qs), -1, kWesternCodePage);
    EXPECT_EQ(load.result, 1);
    EXPECT_TRUE(load.lossy);
    // The whole character becomes one question mark, not one for each of its bytes or UTF-16
    // units.
    EXPECT_EQ(describe(buffer), QStringLiteral("a?z\\n|"));
}

TEST(TextBufferFile, FailuresLeaveAnEmptyBufferAndSayWhy)
{
    TempDir dir;
    CGhostTextBuffer buffer;
    // Old text, so that the failed read has something to clear away.
    edittest::fill(buffer, {"old\n", "text"});
    const TextFileLoad load = ReadTextFile(buffer, dir.file(u"missing.txt"_qs), -1, kWesternCodePage);
    EXPECT_EQ(load.result, 0);
    EXPECT_FALSE(load.errorText.isEmpty());
    EXPECT_EQ(describe(buffer), QString());
    // An empty description alone would not tell one empty line from no line at all; the buffer
    // must keep one.
    EXPECT_EQ(buffer.GetLineCount(), 1);

    QString error;
    // The folders on the way are not created; the write fails and gives its reason in the string.
    EXPECT_FALSE(WriteTextFile(buffer, dir.file(u"no/such/folder/out.txt"_qs), -1, TextFileFormat(), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
