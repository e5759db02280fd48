// The byte search that picks the lines a text search looks at and searches binary files: every
// occurrence it must find, at the block edges of its wide compare, from any start, and the same
// answer as a plain search on random bytes of a small alphabet (many near misses).
#include "pellusk/core/match/ByteSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using pellusk::ByteSearcher;

// The reference: the first place at or after from where needle stands, byte for byte (or with
// A..Z and a..z alike when fold).
qsizetype PlainFind(const std::string& hay, const std::string& needle, qsizetype from, bool fold)
{
    if (needle.empty() || from < 0)
        return -1;
    auto lower = [fold](char c) { return fold && c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    for (qsizetype at = from; at + qsizetype(needle.size()) <= qsizetype(hay.size()); ++at) {
        qsizetype i = 0;
        while (i < qsizetype(needle.size()) && lower(hay[size_t(at + i)]) == lower(needle[size_t(i)]))
            ++i;
        if (i == qsizetype(needle.size()))
            return at;
    }
    return -1;
}

qsizetype Find(const std::string& hay, const std::string& needle, qsizetype from = 0, bool fold = false)
{
    const ByteSearcher searcher(QByteArrayView(needle.data(), qsizetype(needle.size())), fold);
    return searcher.FindIn(QByteArrayView(hay.data(), qsizetype(hay.size())), from);
}

TEST(ByteSearchTest, FindsTheFirstOccurrenceWhereverItStands)
{
    // The haystack: `before` fill bytes, core, `after` fill bytes.
    struct Case {
        const char* why;
        char fill;
        int before;
        const char* core;
        int after;
        const char* needle;
        qsizetype from;
        qsizetype expected;
    } cases[] = {
        {"at the start", '.', 0, "zeta", 40, "zeta", 0, 0},
        {"at the very end", '.', 40, "zeta", 0, "zeta", 0, 40},
        {"across the first block edge", '.', 14, "zeta", 40, "zeta", 0, 14},
        {"last byte on a block edge", '.', 12, "zeta", 40, "zeta", 0, 12},
        {"first and last byte agree, the middle not", '.', 0, "zxxa zeta", 40, "zeta", 0, 5},
        {"one byte", '.', 40, "q", 40, "q", 0, 40},
        {"two bytes", '.', 40, "ab", 40, "ab", 0, 40},
        {"a needle longer than a block", '.', 40, "0123456789abcdefghij", 40, "0123456789abcdefghij", 0, 40},
        {"not there", '.', 40, "zet", 40, "zeta", 0, -1},
        {"the first of two", '.', 40, "zeta zeta", 0, "zeta", 0, 40},
        {"from past the first", '.', 40, "zeta zeta", 0, "zeta", 41, 45},
        {"from exactly at one", '.', 40, "zeta", 0, "zeta", 40, 40},
        {"needle longer than the rest", '.', 0, "zet", 0, "zeta", 0, -1},
        {"from beyond the end", '.', 0, "zeta", 0, "zeta", 5, -1},
        {"a needle of one repeated byte in a run of it", 'a', 5000, "b", 0, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 0, 5000 - 29},
        {"bytes above 0x7F", '.', 40, "\xff\xfe\x80", 40, "\xff\xfe\x80", 0, 40},
    };
    for (const Case& c : cases) {
        const std::string hay = std::string(size_t(c.before), c.fill) + c.core + std::string(size_t(c.after), c.fill);
        EXPECT_EQ(Find(hay, c.needle, c.from), c.expected) << c.why;
    }
    EXPECT_EQ(Find(std::string(40, '.'), ""), -1) << "an empty needle finds nothing";
}

TEST(ByteSearchTest, AgreesWithAPlainSearchOnRandomBytes)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 2 + int(random() % 4);   // few letters: many places nearly match
        auto letter = [&] { return char('a' + random() % unsigned(alphabet)); };
        std::string hay(size_t(random() % 200), ' ');
        for (char& c : hay)
            c = letter();
        std::string needle(size_t(1 + random() % 24), ' ');
        for (char& c : needle)
            c = letter();
        const bool fold = round % 4 == 0;
        if (fold)
            std::transform(needle.begin(), needle.end(), needle.begin(), [&](char c) { return random() % 2 ? char(c - 32) : c; });
        const qsizetype from = hay.empty() ? 0 : qsizetype(random() % (hay.size() + 1));
        ASSERT_EQ(Find(hay, needle, from, fold), PlainFind(hay, needle, from, fold))
            << "hay " << hay << " needle " << needle << " from " << from << " fold " << fold;
    }
}

} // namespace
