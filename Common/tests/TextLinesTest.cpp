/*
 * Checks reading and writing of single lines in a given encoding, and the helpers that take the
 * first line off a text or replace its tabs. Files are opened here with plain fopen, so nothing
 * probes them or handles a mark: the encoding passed to a call alone decides how bytes are
 * understood. The encodings differ in what ends a line and in whether CR LF survives, and the
 * tables pin this down for each one. A stream over memory measures how much a single line pulls
 * from its source.
 */
#include "Common/text/TextLines.h"

#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Adds no mark, as the line functions work on the text behind it. 'a' becomes 00 61 in big-endian
// order and 61 00 in little-endian order.
QByteArray utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (bigEndian) {
            bytes.append(char(u >> 8));
            bytes.append(char(u & 0xff));
        } else {
            bytes.append(char(u & 0xff));
            bytes.append(char(u >> 8));
        }
    }
    return bytes;
}

// Gives an empty pointer when the file cannot be opened, so callers assert it before use. The
// encoded path is a temporary that lives until the end of the full expression, long enough for
// fopen.
TextFilePtr openBytes(const QString& path, const char* mode)
{
    return TextFilePtr(std::fopen(plat::encodePath(path).constData(), mode));
}

// Collects lines until the reader reports the end. The call that fails must also clear the line,
// or a caller could take the previous line for a new one.
QStringList readAllLines(std::FILE* stream, TextEncoding encoding)
{
    QStringList lines;
    QString line;
    while (ReadTextLine(stream, encoding, line))
        lines << line;
    EXPECT_TRUE(line.isEmpty()) << "a failed read leaves an empty line";
    return lines;
}

// A stream over bytes in memory that counts what the reader pulls from it, so a test can see
// how much of a file one line costs.
struct CountingSource {
    QByteArray bytes;
    qint64 position = 0;
    // Grows with the bytes handed out and is not set back by a seek, unlike position, so bytes
    // that are read twice count twice.
    qint64 pulled = 0;
};

ssize_t countingRead(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<CountingSource*>(cookie);
    // Limits the request to what is left: with 10 bytes left, a request for 4096 gets 10 and the
    // next one 0, which stdio takes as the end of the file.
    const qint64 n = std::min<qint64>(qint64(size), source->bytes.size() - source->position);
    std::memcpy(buffer, source->bytes.constData() + source->position, size_t(n));
    source->position += n;
    source->pulled += n;
    return ssize_t(n);
}

// The offset comes in relative to whence and must go out as the absolute position reached; stdio
// relies on this to work out what ftell reports. A return of 0 means success.
int countingSeek(void* cookie, off64_t* offset, int whence)
{
    auto* source = static_cast<CountingSource*>(cookie);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source->position : source->bytes.size();
    source->position = base + *offset;
    *offset = source->position;
    return 0;
}

} // namespace

// Every encoding writes what it reads back: lines with their line ends, characters outside
// ASCII, a last line without a line end.
TEST(TextLinesTest, EveryEncodingRoundTrips)
{
    testsupport::TempDir dir;
    // The euro sign and the umlaut have a place in 1252, so the ANSI case can write them and read
    // them back.
    plat::setSystemAnsiCodePage(1252);
    struct Case {
        TextEncoding encoding;
        QString lineEnd;
        const char* why;
    };
    // ANSI appears with LF alone, because CR LF would be written as LF and the lines would not
    // compare equal.
    const Case cases[] = {
        {TE_ANSI, QStringLiteral("\n"), "8-bit text in the ANSI code page (1252 here)"},
        {TE_UTF16LE, QStringLiteral("\n"), "UTF-16 little-endian lines end at LF"},
        {TE_UTF16LE, QStringLiteral("\r\n"), "and keep a CR before it"},
        {TE_UTF16BE, QStringLiteral("\r\n"), "UTF-16 big-endian lines end at CR LF"},
        {TE_UTF8, QStringLiteral("\n"), "UTF-8"},
        {TE_UTF8, QStringLiteral("\r\n"), "UTF-8 keeps CR LF byte for byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The third line is nothing but a line end and must not be taken for the end of the file.
        // The percent sign in the second is passed as an argument, not as part of the format.
        const QStringList lines = {QStringLiteral("first") + c.lineEnd, QStringLiteral("Größe € 100%") + c.lineEnd,
                                   c.lineEnd, QStringLiteral("last, no line end")};
        const QString path = dir.file(QStringLiteral("round-%1.txt").arg(int(c.encoding)));
        {
            TextFilePtr out = openBytes(path, "wb");
            ASSERT_TRUE(out);
            for (const QString& line : lines)
                EXPECT_GT(WriteFormattedText(out.get(), c.encoding, "%s", line), 0);
            // Closing flushes the buffered text to the file before it is read back, and it also
            // empties the pointer, which keeps the stream from being closed a second time.
            EXPECT_EQ(CloseTextFile(out), 0);
            EXPECT_FALSE(out);
        }
        TextFilePtr in = openBytes(path, "rb");
        ASSERT_TRUE(in);
        EXPECT_EQ(readAllLines(in.get(), c.encoding), lines);
    }
    plat::setSystemAnsiCodePage(0);
}

TEST(TextLinesTest, WriteCountsAndLineEndsPerEncoding)
{
    testsupport::TempDir dir;
    struct Case {
        TextEncoding encoding;
        QString text;
        QByteArray bytes;
        qint64 count;
        const char* why;
    };
    // The count follows the encoding: bytes for ANSI and UTF-8, 16-bit units for UTF-16.
    // "a\r\nb\n" has five characters, but the CR is dropped in ANSI and 4 bytes are left. The
    // accented letter takes two bytes in UTF-8, which makes 4 with CR LF.
    const Case cases[] = {
        {TE_ANSI, QStringLiteral("a\r\nb\n"), "a\nb\n", 4, "text mode writes LF for CR LF; count in bytes"},
        {TE_UTF16LE, QStringLiteral("a\r\n"), QByteArray("a\0\r\0\n\0", 6), 3, "count in 16-bit units"},
        {TE_UTF16BE, QStringLiteral("a\r\n"), QByteArray("\0a\0\r\0\n", 6), 3, "bytes swapped"},
        {TE_UTF8, QStringLiteral("\u00e9\r\n"), "\xc3\xa9\r\n", 4, "UTF-8 bytes, CR LF kept"},
        {TextEncoding(7), QStringLiteral("x"), "", 0, "another encoding writes nothing"},
        {TE_UTF8, QString(), "", 0, "an empty text writes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = dir.file(QStringLiteral("w.txt"));
        {
            // Opened in binary mode, so a change of line ends seen in the file is the writer's
            // work and not the stream's.
            TextFilePtr out = openBytes(path, "wb");
            ASSERT_TRUE(out);
            // The stream is closed at the end of this block, before the file is read back below;
            // until then the text may still be in its buffer.
            EXPECT_EQ(WriteTextInEncoding(out.get(), c.encoding, c.text), c.count);
        }
        testsupport::TreeBuilder tree(dir.path());
        EXPECT_EQ(tree.read(QStringLiteral("w.txt")), c.bytes);
    }
}

TEST(TextLinesTest, FormattedTextIsWrittenAsItStands)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("f.txt"));
    {
        TextFilePtr out = openBytes(path, "wb");
        // The argument's "%s %d" is text: it is never read as a format again.
        EXPECT_EQ(WriteFormattedText(out.get(), TE_UTF8, "%d: %s\n", 7, QStringLiteral("50% %s %d")), 13);
    }
    // The 13 bytes counted above are "7: " with 3, the argument with 9 and the line end with 1.
    EXPECT_EQ(testsupport::TreeBuilder(dir.path()).read(QStringLiteral("f.txt")), QByteArray("7: 50% %s %d\n"));
}

TEST(TextLinesTest, LinesAsEachEncodingEndsThem)
{
    testsupport::TempDir dir;
    struct Case {
        TextEncoding encoding;
        QByteArray bytes;
        QStringList lines;
        const char* why;
    };
    // 5001 characters, which are 10002 bytes in UTF-16, so the line has to be put together from
    // several chunks.
    const QString longLine = QString(5000, u'x') + u'\n';
    // A last line without its line end is still returned, which is why the big-endian text with LF
    // alone comes back whole as one line. In the case with an odd byte count the fifth byte has no
    // partner and is dropped.
    const Case cases[] = {
        {TE_UTF16BE, utf16Bytes(QStringLiteral("one\r\ntwo\r\nthree\r\n"), true),
         {QStringLiteral("one\r\n"), QStringLiteral("two\r\n"), QStringLiteral("three\r\n")},
         "three big-endian lines ending in CR LF come one by one"},
        {TE_UTF16BE, utf16Bytes(QStringLiteral("one\ntwo\n"), true), {QStringLiteral("one\ntwo\n")},
         "a big-endian line ends only at CR LF: LF alone ends none"},
        {TE_UTF16BE, utf16Bytes(QStringLiteral("a\rb\r\n"), true), {QStringLiteral("a\rb\r\n")}, "a lone CR ends nothing"},
        {TE_UTF16LE, utf16Bytes(QStringLiteral("one\ntwo\r\nthree"), false),
         {QStringLiteral("one\n"), QStringLiteral("two\r\n"), QStringLiteral("three")},
         "little-endian lines end at LF"},
        {TE_UTF16LE, utf16Bytes(QStringLiteral("ab"), false) + 'c', {QStringLiteral("ab")}, "an odd last byte is no character"},
        {TE_ANSI, "one\r\ntwo\rthree\n", {QStringLiteral("one\n"), QStringLiteral("two\rthree\n")},
         "ANSI is read as text: CR LF comes back as LF, a lone CR stays"},
        {TE_UTF8, "\xc3\xa9t\xc3\xa9\r\nx", {QStringLiteral("\u00e9t\u00e9\r\n"), QStringLiteral("x")},
         "UTF-8 keeps its line ends"},
        {TE_UTF16LE, utf16Bytes(longLine + QStringLiteral("y"), false), {longLine, QStringLiteral("y")},
         "a line longer than the reader's chunks is read whole"},
        {TE_UTF8, longLine.toUtf8(), {longLine}, "the same for 8-bit text"},
        {TE_UTF8, QByteArray(), {}, "an empty stream gives no line"},
        {TextEncoding(5), "abc\n", {}, "another encoding reads nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder(dir.path()).file(QStringLiteral("in.txt"), c.bytes);
        TextFilePtr in = openBytes(dir.file(QStringLiteral("in.txt")), "rb");
        ASSERT_TRUE(in);
        EXPECT_EQ(readAllLines(in.get(), c.encoding), c.lines);
    }
}

// Reading one big-endian line takes that line from the stream, not the rest of the file.
TEST(TextLinesTest, BigEndianLineDoesNotReadTheRestOfTheFile)
{
    // Declared before the stream, so it is destroyed after it: the stream keeps a pointer to this
    // object.
    CountingSource source;
    QString text;
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    // The 50000 lines make 1177780 bytes, about 18 times the limit checked below, so reading on to
    // the end could not go unnoticed.
    source.bytes = utf16Bytes(text, true);
    // The functions stand in the order read, write, seek, close. Writing is not needed, and there
    // is nothing to release on close because the source lives on the stack.
    cookie_io_functions_t functions{countingRead, nullptr, countingSeek, nullptr};
    TextFilePtr stream(::fopencookie(&source, "rb", functions));
    ASSERT_TRUE(stream);

    QString line;
    ASSERT_TRUE(ReadTextLine(stream.get(), TE_UTF16BE, line));
    EXPECT_EQ(line, QStringLiteral("line 0\r\n"));
    // Leaves room for the block that stdio reads ahead into its buffer, which is more than the
    // line itself.
    EXPECT_LT(source.pulled, 64 * 1024) << "of a file of " << source.bytes.size() << " bytes";
    EXPECT_EQ(std::ftell(stream.get()), 16) << "the stream stands right after the line";
    ASSERT_TRUE(ReadTextLine(stream.get(), TE_UTF16BE, line));
    EXPECT_EQ(line, QStringLiteral("line 1\r\n"));
}

TEST(TextLinesTest, LineIntoABufferIsCutToItsCapacity)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("b.txt"), "abcdef\nxy\n");
    TextFilePtr in = openBytes(dir.file(QStringLiteral("b.txt")), "rb");
    // Filled with question marks so that a missing terminator would show in the comparison. Of the
    // 5 places one is for the terminator, which leaves 4 characters.
    char16_t buffer[5] = {u'?', u'?', u'?', u'?', u'?'};
    ASSERT_TRUE(ReadTextLineToBuffer(in.get(), TE_UTF8, buffer, 5));
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("abcd"));
    // The cut-off "ef\n" is lost: the whole line was taken from the stream, and the next call
    // starts at the following one.
    ASSERT_TRUE(ReadTextLineToBuffer(in.get(), TE_UTF8, buffer, 5));
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("xy\n"));
    // At the end of the stream the buffer is emptied as well, so the previous line does not linger
    // in it.
    EXPECT_FALSE(ReadTextLineToBuffer(in.get(), TE_UTF8, buffer, 5));
    EXPECT_EQ(QString::fromUtf16(buffer), QString());
}

// The helpers remove the line from the text and hand it out with its line end, apart from
// GetFirstLineTrimmed, which trims it. On empty text they return false, but they differ in the
// output: SplitFirstLineCRLF leaves it alone, GetFirstLineTrimmed clears it.
TEST(TextLinesTest, FirstLinesTakenOffAText)
{
    using Split = bool (*)(QString&, QString&);
    struct Case {
        Split split;
        QString text;
        bool result;
        QString line;
        QString rest;
        const char* why;
    };
    const Case cases[] = {
        {SplitFirstLineCRLF, QStringLiteral("a\r\nb\r\n"), true, QStringLiteral("a\r\n"), QStringLiteral("b\r\n"), "up to CR LF"},
        {SplitFirstLineCRLF, QStringLiteral("a\nb"), true, QStringLiteral("a\nb"), QString(), "LF alone does not split"},
        {SplitFirstLineCRLF, QString(), false, QStringLiteral("kept"), QString(), "empty text"},
        {SplitFirstLine, QStringLiteral("a\nb"), true, QStringLiteral("a\n"), QStringLiteral("b"), "up to LF"},
        {SplitFirstLine, QStringLiteral("ab"), true, QStringLiteral("ab"), QString(), "no LF: the whole text"},
        {GetFirstLineTrimmed, QStringLiteral("  a b \t\r\nrest"), true, QStringLiteral("a b"), QStringLiteral("rest"),
         "trimmed, line end too"},
        {GetFirstLineTrimmed, QString(), false, QString(), QString(), "empty text empties the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The preset "kept" makes visible whether a call on empty text touches the line.
        QString text = c.text, line = QStringLiteral("kept");
        EXPECT_EQ(c.split(text, line), c.result);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(text, c.rest);
    }

    QString text = QStringLiteral("one\ntwo\nthree");
    EXPECT_TRUE(DropFirstLine(text));
    EXPECT_EQ(text, QStringLiteral("two\nthree"));
    text = QStringLiteral("only");
    // A text without LF is one line and is dropped whole, still with true. False means that there
    // was nothing to drop, so a loop on the result comes to an end.
    EXPECT_TRUE(DropFirstLine(text));
    EXPECT_EQ(text, QString());
    EXPECT_FALSE(DropFirstLine(text));
}

// The column plays no part here: "ab\tc" gets four blanks with a count of 4, where
// ReplaceTabBySpaces would add two to reach the stop. With a count of 0 or below the tabs stay, so
// they are not simply deleted.
TEST(TextLinesTest, TabsBecomeAFixedNumberOfBlanks)
{
    struct Case {
        QString text;
        int count;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("\tx"), 4, QStringLiteral("    x")},
        {QStringLiteral("ab\tc"), 4, QStringLiteral("ab    c")},   // no tab stops
        {QStringLiteral("\t\t"), 2, QStringLiteral("    ")},
        {QStringLiteral("a\tb"), 0, QStringLiteral("a\tb")},
        {QStringLiteral("a\tb"), -1, QStringLiteral("a\tb")},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        ReplaceTabsByBlanks(text, c.count);
        EXPECT_EQ(text, c.expected) << c.count;
    }
}
