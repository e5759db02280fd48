#include "zandrel/model/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

std::uint32_t zlibCrcOf(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
}

TEST(Crc32, TheCheckValueOfTheStandard)
{
    const char* digits = "123456789";
    EXPECT_EQ(Crc32Update(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, nullptr, 0), 0u);
    // 64 bytes and more take the folding path where the processor has it.
    const std::string text(1000, 'a');
    EXPECT_EQ(Crc32Update(0, text.data(), text.size()),
              zlibCrcOf(0, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

TEST(Crc32, EqualsZlibAtEveryLengthStartAndCarriedValue)
{
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(70000);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    // Around the block sizes of the folding (16 and 64) and far beyond them, from every
    // alignment, continuing a value as a file read piece by piece does.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 4095u, 4096u, 12288u, 65535u, 69000u})
        lengths.push_back(n);
    for (std::size_t length : lengths) {
        for (std::size_t start : {0u, 1u, 7u, 15u, 33u}) {
            const std::uint32_t carried = start == 0 ? 0u : static_cast<std::uint32_t>(random());
            ASSERT_EQ(Crc32Update(carried, bytes.data() + start, length), zlibCrcOf(carried, bytes.data() + start, length))
                << length << " bytes from " << start;
        }
    }
    // A whole buffer in uneven pieces gives the value of one call.
    std::uint32_t pieces = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, random() % 3000);
        pieces = Crc32Update(pieces, bytes.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(pieces, zlibCrcOf(0, bytes.data(), bytes.size()));
    EXPECT_EQ(Crc32UpdatePortable(0, bytes.data(), bytes.size()), pieces);
}

} // namespace
