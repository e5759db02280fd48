/*
 * Checks the loader that reads a text file or its head, sorts it into a class by its first four
 * bytes and, if asked, converts 16-bit or 32-bit text to UTF-8. The classification is tested alone
 * on four-byte patterns, then as part of Load, whose result is seen through data(), size() and
 * textClass(). Further tests cover a limited read, sources that give no data, and a descriptor
 * owned by the caller.
 */
#include "Common/text/MappedText.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts the first byte lowest, whatever the machine's byte order: "abcd" gives 0x64636261. The
// quint8 casts stop bytes from 0x80 up from spreading their sign, and the last byte is widened
// before the shift so that it can't reach an int's sign bit. Needs at least four bytes.
std::uint32_t firstFour(const QByteArray& b)
{
    return quint8(b[0]) | quint8(b[1]) << 8 | quint8(b[2]) << 16 | std::uint32_t(quint8(b[3])) << 24;
}

// The file is flushed and closed when f goes out of scope, so the content is complete before the
// path is used.
QString writeFile(const testsupport::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Keeps null apart from text and takes the length from size(), since unconverted data may contain
// zero bytes.
QByteArray loaded(const CMappedText& text)
{
    return text.data() ? QByteArray(text.data(), text.size()) : QByteArray();
}

} // namespace

TEST(MappedTextTest, ClassifiesTheFirstFourBytes)
{
    struct Case {
        QByteArray bytes;
        int expected;
        const char* why;
    };
    // A mark adds 8 to the class of the same layout: 1 and 9, 2 and 10, up to 7 and 15. Arrays
    // with zero bytes need an explicit length, and the literal before "a" is split because the a
    // would be read as another hex digit.
    const QList<Case> cases = {
        {QByteArray(4, '\0'), 0, "all zero"},
        {"abcd", 1, "8-bit text"},
        {"\xEF\xBB\xBF" "a", 9, "UTF-8 mark"},
        {QByteArray("\xEF\xBB\xBF\0", 4), 9, "UTF-8 mark before a zero byte is still UTF-8"},
        {QByteArray("a\0b\0", 4), 2, "UTF-16 LE"},
        {QByteArray("\0a\0b", 4), 3, "UTF-16 BE"},
        {QByteArray("\xFF\xFE" "a\0", 4), 10, "UTF-16 LE mark"},
        {QByteArray("\xFE\xFF\0a", 4), 11, "UTF-16 BE mark"},
        {QByteArray("a\0\0\0", 4), 4, "UCS-4 LE"},
        {QByteArray("\0\0\0a", 4), 7, "UCS-4 BE"},
        {QByteArray("\0a\0\0", 4), 5, "UCS-4 order 3412"},
        {QByteArray("\0\0a\0", 4), 6, "UCS-4 order 2143"},
        {QByteArray("\xFF\xFE\0\0", 4), 12, "UCS-4 LE mark, not UTF-16"},
        {QByteArray("\0\0\xFE\xFF", 4), 15, "UCS-4 BE mark"},
        {QByteArray("\xFE\xFF\0\0", 4), 13, "UCS-4 3412 mark"},
        {QByteArray("\0\0\xFF\xFE", 4), 14, "UCS-4 2143 mark"},
        {QByteArray("a\0\0a", 4), 2, "both halves non-zero: 16-bit units"},
        {QByteArray("\xFF\xFF\xFF\xFF", 4), 1, "no zero byte and no mark"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyFirstFour(firstFour(c.bytes)), c.expected) << c.why;
}

TEST(MappedTextTest, LoadsAndConverts)
{
    const QByteArray smile = "\xF0\x9F\x98\x80";   // U+1F600 in UTF-8
    struct Case {
        const char* why;
        QByteArray file;
        std::uint32_t maxBytes;
        // Bits: 2 converts 16-bit text, 4 converts UCS-4, 6 does both.
        unsigned options;
        int expectedClass;
        QByteArray expectedData;   // null: no data
    };
    // The surrogate row: bytes 3D D8 00 DE are the units D83D and DE00, and 0x10000 + (0x3D << 10)
    // + 0x200 is U+1F600. Cut units are left over by the lengths: 7 bytes are a mark, two units
    // and one spare byte; 9 bytes are two UCS-4 units and one. A maximum of 0 reads the whole
    // file.
    const QList<Case> cases = {
        {"empty file: nothing", "", 0, 0, 0, {}},
        {"three bytes: read, not classified", "abc", 0, 6, 0, "abc"},
        {"8-bit text is never converted", "abcdef", 0, 6, 1, "abcdef"},
        {"UTF-8 with mark is kept as it is", "\xEF\xBB\xBFxyz", 0, 6, 9, "\xEF\xBB\xBFxyz"},
        {"UTF-16 LE without conversion", QByteArray("h\0i\0", 4), 0, 0, 2, QByteArray("h\0i\0", 4)},
        {"UTF-16 LE asked for UCS-4 only: not converted", QByteArray("h\0i\0", 4), 0, 4, 2, QByteArray("h\0i\0", 4)},
        {"UTF-16 LE", QByteArray("h\0i\0", 4), 0, 2, 2, "hi"},
        {"UTF-16 LE mark dropped, surrogate pair joined", QByteArray("\xFF\xFEh\0\x3D\xD8\x00\xDE", 8), 0, 2, 10,
         "h" + smile},
        {"UTF-16 BE mark, odd last byte ignored", QByteArray("\xFE\xFF\0h\0i\0", 7), 0, 2, 11, "hi"},
        {"UTF-16 BE", QByteArray("\0h\0i", 4), 0, 2, 3, "hi"},
        {"UCS-4 LE", QByteArray("h\0\0\0\0\xF6\x01\0", 8), 0, 4, 4, "h" + smile},
        {"UCS-4 BE, a cut last unit ignored", QByteArray("\0\0\0h\0\x01\xF6\0\0", 9), 0, 4, 7, "h" + smile},
        {"UCS-4 3412", QByteArray("\0h\0\0\xF6\0\0\x01", 8), 0, 4, 5, "h" + smile},
        {"UCS-4 2143", QByteArray("\0\0h\0\x01\0\0\xF6", 8), 0, 4, 6, "h" + smile},
        {"UCS-4 LE mark dropped", QByteArray("\xFF\xFE\0\0h\0\0\0", 8), 0, 4, 12, "h"},
        {"UCS-4 BE mark dropped", QByteArray("\0\0\xFE\xFF\0\0\0h", 8), 0, 4, 15, "h"},
        {"UCS-4 3412 mark dropped", QByteArray("\xFE\xFF\0\0\0h\0\0", 8), 0, 4, 13, "h"},
        {"UCS-4 2143 mark dropped", QByteArray("\0\0\xFF\xFE\0\0h\0", 8), 0, 4, 14, "h"},
        {"a mark alone converts to nothing", QByteArray("\xFF\xFE\0\0", 4), 0, 4, 12, {}},
        {"UCS-4 beyond U+10FFFF fails: no data, class kept", QByteArray("h\0\0\0\0\0\0\x80", 8), 0, 4, 4, {}},
        {"the maximum cuts the read", "abcdefgh", 5, 0, 1, "abcde"},
        {"a maximum beyond the size reads the file", "abcdefgh", 4096, 0, 1, "abcdefgh"},
    };
    testsupport::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = writeFile(dir, QString::number(n++), c.file);
        CMappedText text;
        const char* start = text.Load(path, c.maxBytes, c.options);
        EXPECT_EQ(start, text.data());
        EXPECT_EQ(text.textClass(), c.expectedClass);
        EXPECT_EQ(loaded(text), c.expectedData);
        EXPECT_EQ(text.size(), std::uint32_t(c.expectedData.size()));
        // size() is 0 for null and for empty data alike, so null is compared separately.
        EXPECT_EQ(text.data() == nullptr, c.expectedData.isNull());
    }
}

TEST(MappedTextTest, ReadsOnlyTheHeadOfALargeFile)
{
    testsupport::TempDir dir;
    const QString path = writeFile(dir, "big.txt", QByteArray(100000, 'x'));
    CMappedText text;
    text.Load(path, 4096, 0);
    EXPECT_EQ(text.size(), 4096u);
    EXPECT_EQ(text.textClass(), 1);
    // Unmap brings the object back to having no data.
    text.Unmap();
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_EQ(text.size(), 0u);
}

TEST(MappedTextTest, WhatCannotBeReadStaysEmpty)
{
    testsupport::TempDir dir;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here: a Load
    // that waited would hang the test.
    const QString fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(plat::encodePath(fifo).constData(), 0600), 0);
    for (const QString& path : {dir.file("missing"), dir.path(), fifo}) {
        SCOPED_TRACE(path.toStdString());
        CMappedText text;
        text.Load(path, 0, 6);   // a pipe must not block the reader
        EXPECT_EQ(text.data(), nullptr);
        EXPECT_EQ(text.size(), 0u);
        EXPECT_EQ(text.textClass(), 0);
    }
}

TEST(MappedTextTest, LoadsFromTheCallersDescriptorAndLeavesItOpen)
{
    testsupport::TempDir dir;
    const QString path = writeFile(dir, "le.txt", QByteArray("\xFF\xFEh\0i\0", 6));
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Reading on from offset 3 would miss the FF FE mark, so class 10 below shows that the load
    // begins at the start of the file.
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3) << "the descriptor's position does not matter";
    CMappedText text;
    // kFromHandle makes the first argument count as a descriptor instead of a path.
    text.Load(fd, 0, CMappedText::kFromHandle | CMappedText::kConvertUtf16);
    EXPECT_EQ(text.textClass(), 10);
    EXPECT_EQ(loaded(text), QByteArray("hi"));
    // F_GETFD would give -1 on a closed descriptor; 0 means open with no descriptor flags set.
    EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "still open";
    ::close(fd);
}
