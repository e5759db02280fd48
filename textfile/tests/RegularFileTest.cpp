// Whole-file and positioned reads of regular files, by a path as text (RegularFileReader) and
// by the file system's bytes (RegularFileInput, the Qt-free reader of the compare engine): both
// must see the same kinds of file and the same bytes.
#include "textfile/RegularFile.h"

#include "platform/PathEncoding.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace {

using State = RegularFileInput::State;

// Goes through the same encoding of paths as the platform code, so both readers name the same file
// even when its name is not valid UTF-8.
std::string bytesOf(const QString& path)
{
    return plat::encodePath(path).toStdString();
}

TEST(RegularFile, BothReadersTellTheKindOfWhatAPathNames)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The byte FE occurs nowhere in UTF-8. The name must survive decodePath and the way back to
    // bytes, or the file would not be found.
    const QString odd = dir.file(plat::decodePath("q\xFE.txt"));
    tree.file("plain.txt", "abc\n").folder("sub").symlink("link", tree.path("plain.txt"));
    tree.file(plat::decodePath("q\xFE.txt"), "odd\n");
    testsupport::UnwrittenFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    // An error number goes with State::Failed alone. A folder, a FIFO and a device are told apart
    // by the state, with error 0 and size 0. A link is followed and reports the 4 bytes of its
    // target.
    const struct {
        QString path;
        State state;
        int error;
        std::int64_t size;
    } cases[] = {
        {tree.path("plain.txt"), State::Open, 0, 4},
        {odd, State::Open, 0, 4},
        {tree.path("link"), State::Open, 0, 4},
        {tree.path("sub"), State::Folder, 0, 0},
        {dir.file("pipe"), State::NotRegular, 0, 0},
        {QStringLiteral("/dev/zero"), State::NotRegular, 0, 0},
        {dir.file("missing"), State::Failed, ENOENT, 0},
        {QString(), State::Failed, ENOENT, 0},
    };
    for (const auto& c : cases) {
        const RegularFileReader byText(c.path);
        const RegularFileInput byBytes(bytesOf(c.path));
        // The list needs one element type, so the text reader is passed as a pointer to its base
        // class, and one set of checks serves both.
        for (const RegularFileInput* input : {static_cast<const RegularFileInput*>(&byText), &byBytes}) {
            EXPECT_EQ(input->state(), c.state) << qPrintable(c.path);
            EXPECT_EQ(input->error(), c.error) << qPrintable(c.path);
            EXPECT_EQ(input->size(), c.size) << qPrintable(c.path);
        }
    }
    // The FIFO has no writer, and a plain blocking open for reading would hang on it. Here neither
    // reader may have been waiting.
    EXPECT_FALSE(fifo.releasedAReader());
}

TEST(RegularFile, WholeReadsGiveEveryByteWithRoomAfterThem)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    QByteArray content;
    // Running numbers make the content differ from place to place, so a piece delivered twice or
    // out of order would fail the comparison.
    for (int i = 0; content.size() < 300 * 1024; ++i)
        content += QByteArray::number(i) + '\n';
    tree.file("big.txt", content);

    RegularFileInput input(bytesOf(tree.path("big.txt")));
    plat::ByteBuffer bytes;
    std::size_t seen = 0;
    int pieces = 0;
    // The first argument is the limit and the 9 is room to keep free behind the content. Each
    // piece is compared at the offset reached so far, which checks order and completeness
    // together.
    ASSERT_EQ(input.read(1 << 30, bytes, 9, [&](const char* piece, std::size_t count) {
        EXPECT_EQ(std::memcmp(piece, content.constData() + seen, count), 0);
        seen += count;
        ++pieces;
    }), 0);
    EXPECT_EQ(QByteArray(bytes.constData(), qsizetype(bytes.size())), content);
    EXPECT_EQ(seen, bytes.size());
    EXPECT_GT(pieces, 1) << "a large file arrives in pieces";
    EXPECT_GE(bytes.capacity(), bytes.size() + 9);

    RegularFileReader reader(tree.path("big.txt"));
    QByteArray text;
    ASSERT_EQ(reader.read(100, text), 0);
    EXPECT_EQ(text, content.left(100)) << "reading stops at the limit";

    // The content starts with "0", "1" and "2" on lines of their own, so the four bytes from
    // offset 2 are "1", LF, "2", LF. From two bytes before the end four cannot be had, and the
    // call says so instead of returning 0.
    char at[4] = {};
    EXPECT_EQ(input.readAt(2, at, 4), 0);
    EXPECT_EQ(std::string(at, 4), content.mid(2, 4).toStdString());
    EXPECT_EQ(input.readAt(content.size() - 2, at, 4), RegularFileInput::kEndedEarly);
    // Checked before the append as well, so that the later false can only come from the four added
    // bytes.
    EXPECT_TRUE(input.unchangedSinceOpen());
    const int appender = ::open(bytesOf(tree.path("big.txt")).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appender, 0);
    ASSERT_EQ(::write(appender, "more", 4), 4);
    ::close(appender);
    EXPECT_FALSE(input.unchangedSinceOpen()) << "a file that grew is not the one opened";

    RegularFileInput folder(bytesOf(dir.path()));
    // Starts with one byte in it, so that being empty afterwards proves the failed read cleared
    // it.
    plat::ByteBuffer none("x", 1);
    EXPECT_NE(folder.read(100, none), 0);
    EXPECT_TRUE(none.isEmpty()) << "a failed read leaves nothing";
}

} // namespace
