// The byte buffer of the Qt-free layers: what a whole-file read and the line compare rely on.
#include "platform/base/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string textOf(const plat::ByteBuffer& b)
{
    return std::string(b.constData(), b.size());
}

TEST(ByteBuffer, GrowsKeepingItsBytesAndTheRoomReserved)
{
    plat::ByteBuffer b;
    EXPECT_TRUE(b.isEmpty());
    // Comparing as a C string reads up to a terminating zero, so an empty buffer has to point at
    // one and not be null.
    EXPECT_STREQ(b.constData(), "") << "an empty buffer still reads as bytes";
    b.append("abc", 3);
    b.append('d');
    b.append(3, 'x');
    EXPECT_EQ(textOf(b), "abcdxxx");
    // Seven bytes are in so far, so 1000 more make the 1007 checked below; the first seven must
    // survive each growth on the way.
    for (int i = 0; i < 1000; ++i)
        b.append('y');
    EXPECT_EQ(b.size(), 1007u);
    EXPECT_EQ(textOf(b).substr(0, 7), "abcdxxx");

    b.reserve(5000);
    // 1007 + 3000 = 4007 bytes fit into the 5000 reserved, so the address taken here must still be
    // the same after the append.
    const char* before = b.constData();
    b.append(3000, 'z');
    EXPECT_EQ(b.constData(), before) << "appending within the reserved room moves nothing";
    b.resize(2);
    EXPECT_EQ(textOf(b), "ab");
    EXPECT_GE(b.capacity(), 5000u) << "shrinking keeps the room";
    b.clear();
    EXPECT_TRUE(b.isEmpty());
}

TEST(ByteBuffer, CopiesShareAndBorrowedBytesAreCopiedBeforeAWrite)
{
    plat::ByteBuffer a("one", 3);
    const plat::ByteBuffer shared = a;
    EXPECT_EQ(shared.constData(), a.constData()) << "a copy reads the same bytes";
    a.clear();
    EXPECT_EQ(textOf(shared), "one") << "the bytes live while a copy holds them";

    // The array has nine bytes with its terminator and eight are lent, so the appended byte would
    // land on the terminator if the buffer wrote in place.
    const char owned[] = "borrowed";
    plat::ByteBuffer borrowed = plat::ByteBuffer::fromRawData(owned, 8);
    EXPECT_EQ(borrowed.constData(), owned);
    borrowed.append('!');
    EXPECT_NE(borrowed.constData(), owned) << "bytes owned elsewhere are never written";
    EXPECT_EQ(textOf(borrowed), "borrowed!");
    EXPECT_STREQ(owned, "borrowed");

    plat::ByteBuffer resized = plat::ByteBuffer::fromRawData(owned, 8);
    resized.resize(3);
    EXPECT_EQ(textOf(resized), "bor");
}

} // namespace
