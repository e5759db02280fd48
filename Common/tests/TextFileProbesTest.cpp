/*
 * Checks the file probes that report why they failed, and the open function that probes a file
 * before handing out its stream. For reading, encoding and mark flag are results filled in from
 * the file; for writing, they are the caller's orders. The stream comes back placed after the
 * mark, ready for the line reader.
 */
#include "Common/text/TextFileProbes.h"

#include "Common/text/TextLines.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

// Errors are negative, -4 for an empty path and -2 where there is no file. Callers must compare
// with 1, since an error is non-zero too.
TEST(TextFileProbesTest, BinaryTestByKindOfPath)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("text.txt"), "plain text\r\nmore text\r\n")
        .file(QStringLiteral("data.bin"), QByteArray("\x01\x02\x00\x03\x00\x00\x07\x08" "abc", 11))
        .file(QStringLiteral("le.txt"), QByteArray("\xff\xfe" "a\0b\0", 6))
        .folder(QStringLiteral("folder"));
    struct Case {
        QString path;
        int result;
        const char* why;
    };
    const Case cases[] = {
        {QString(), -4, "empty path"},
        {dir.file(QStringLiteral("folder")), -2, "a folder"},
        {dir.file(QStringLiteral("missing")), -2, "nothing there"},
        {dir.file(QStringLiteral("text.txt")), 0, "8-bit text"},
        {dir.file(QStringLiteral("le.txt")), 0, "UTF-16 with its mark"},
        {dir.file(QStringLiteral("data.bin")), 1, "binary"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBinaryFileEx(c.path), c.result) << c.why;

    EXPECT_EQ(ProbeTextFile(dir.file(QStringLiteral("le.txt"))), TP_ESTABLISHED);
    // Plain 8-bit text carries no mark, so the probe reports a lack of evidence instead of an
    // established encoding.
    EXPECT_EQ(ProbeTextFile(dir.file(QStringLiteral("text.txt"))), TP_NO_EVIDENCE);
    EXPECT_EQ(ProbeTextFile(dir.file(QStringLiteral("missing"))), TP_MISSING);
}

TEST(TextFileProbesTest, ReadOpenReportsWhatTheProbeFound)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path())
        .file(QStringLiteral("be.txt"), QByteArray("\xfe\xff\0x\0\r\0\n", 8))
        .file(QStringLiteral("plain.txt"), "a plain line of text\n");

    // Both start with values the file contradicts, so they must be overwritten by the open call.
    TextEncoding encoding = TE_ANSI;
    bool hasBom = false;
    TextFilePtr in = OpenTextFileEx(dir.file(QStringLiteral("be.txt")), QStringLiteral("rb"), encoding, hasBom);
    ASSERT_TRUE(in);
    EXPECT_EQ(encoding, TE_UTF16BE);
    EXPECT_TRUE(hasBom);
    QString line;
    ASSERT_TRUE(ReadTextLine(in.get(), encoding, line)) << "the stream stands after the mark";
    EXPECT_EQ(line, QStringLiteral("x\r\n"));

    // Set to UTF-8 so that the ANSI expected below can come only from the probe.
    encoding = TE_UTF8;
    in = OpenTextFileEx(dir.file(QStringLiteral("plain.txt")), QStringLiteral("r"), encoding);
    ASSERT_TRUE(in);
    EXPECT_EQ(encoding, TE_ANSI);

    // Writing takes the caller's encoding and mark.
    encoding = TE_UTF8;
    hasBom = true;
    in = OpenTextFileEx(dir.file(QStringLiteral("out.txt")), QStringLiteral("w"), encoding, hasBom);
    ASSERT_TRUE(in);
    WriteTextInEncoding(in.get(), encoding, QStringLiteral("y"));
    // Closes the stream, which flushes it; until then the bytes may still sit in its buffer and be
    // missing from the file read below.
    in.reset();
    EXPECT_EQ(encoding, TE_UTF8);
    EXPECT_EQ(testsupport::TreeBuilder(dir.path()).read(QStringLiteral("out.txt")), QByteArray("\xef\xbb\xbfy"));
}
