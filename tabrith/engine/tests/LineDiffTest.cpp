// Bounds of the differing part inside a changed line pair.
#include "tabrith/engine/LineDiff.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each span includes both its ends, so an empty one has its end just before its begin: "abc"
// against "abXc" gives 2..1 on the left and 2..2 on the right. Both begins at -1 mean that no
// difference was found.
struct Bounds {
    int leftBegin, rightBegin, leftEnd, rightEnd;
    bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bounds& b)
{
    return os << "(" << b.leftBegin << "," << b.rightBegin << "," << b.leftEnd << "," << b.rightEnd << ")";
}

// The fields start at -1, so one the call left unwritten would show as -1, not as a stray number.
// Both begins are passed first, then both ends, in the order of the fields.
Bounds bounds(const QString& l, const QString& r, bool caseSensitive, int mode)
{
    Bounds b{-1, -1, -1, -1};
    stringdiffs::FindDiffBounds(l, r, caseSensitive, mode, b.leftBegin, b.rightBegin, b.leftEnd, b.rightEnd);
    return b;
}

} // namespace

TEST(FindDiffBounds, TableOfCases)
{
    struct Case {
        QString left, right;
        bool caseSensitive;
        int mode;
        Bounds expected;
        const char* why;
    };
    const Case cases[] = {
        {"", "", true, 0, {-1, -1, -1, -1}, "two empty lines"},
        {"", "abc", true, 0, {0, 0, -1, 2}, "empty left line: all of the right one"},
        {"abc", "", true, 0, {0, 0, 2, -1}, "empty right line"},
        {"abc", "abXc", true, 0, {2, 2, 1, 2}, "an inserted character: empty left part at 2"},
        {"abc", "abc", true, 0, {-1, -1, 2, 2}, "equal lines"},
        {"Hello", "hello", false, 0, {-1, -1, 4, 4}, "equal except for case, case ignored"},
        {"Hello", "hello", true, 0, {0, 0, 0, 0}, "case counts"},
        {"a  b", "a b", true, 1, {-1, -1, 3, 2}, "mode 1: amount of white space"},
        {"a  b", "a b", true, 0, {2, 2, 2, 1}, "mode 0: the extra blank at 2"},
        {"ab", "a b", true, 1, {1, 1, 0, 1}, "mode 1: a blank against none"},
        {"ab", "a b", true, 2, {-1, -1, 1, 2}, "mode 2: white space does not count"},
        {"  ab ", "ab", true, 1, {-1, -1, 3, 1}, "mode 1: leading and trailing blanks on one side"},
        {"ab", "\tab  ", true, 2, {-1, -1, 1, 2}, "mode 2: leading and trailing blanks on one side"},
        {"xab", "ab", true, 0, {0, -1, 0, 0}, "a character before the common part"},
        {"ab", "xab", true, 0, {-1, 0, 0, 0}, "inserted at the start of the right line"},
        {"abcdef", "abXYef", true, 0, {2, 2, 3, 3}, "a replaced middle"},
        {"a ", "a\t\t", true, 1, {-1, -1, 0, 0}, "trailing runs only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bounds(c.left, c.right, c.caseSensitive, c.mode), c.expected) << c.why;
}

TEST(FindDiffBounds, RandomLinesStayInRangeAndPeelEqualEnds)
{
    std::mt19937 rng(31337);
    // Six characters and at most nine per line make equal lines, case-only differences and runs of
    // white space frequent.
    const QString alphabet = QStringLiteral("ab \tAB");
    auto randomLine = [&] {
        QString s;
        const int n = int(rng() % 10);
        for (int i = 0; i < n; ++i)
            s += alphabet[int(rng() % alphabet.size())];
        return s;
    };
    for (int n = 0; n < 5000; ++n) {
        const QString l = randomLine(), r = randomLine();
        const int mode = int(rng() % 3);
        const bool cs = rng() % 2;
        const Bounds b = bounds(l, r, cs, mode);
        ASSERT_GE(b.leftBegin, -1);
        // A begin may equal the length: an empty part can stand behind the last character, as 0
        // does for an empty line against "abc".
        ASSERT_LE(b.leftBegin, int(l.size()));
        ASSERT_GE(b.rightBegin, -1);
        ASSERT_LE(b.rightBegin, int(r.size()));
        ASSERT_GE(b.leftEnd, -1);
        // The maximum with 1 lets an empty line report end 0 as well as -1.
        ASSERT_LT(b.leftEnd, std::max<int>(1, int(l.size())));
        ASSERT_GE(b.rightEnd, -1);
        ASSERT_LT(b.rightEnd, std::max<int>(1, int(r.size())));
        if (mode == 0 && cs) {
            // Byte for byte: both begins -1 exactly for equal lines, and around a part found on
            // both sides the lines agree.
            EXPECT_EQ(b.leftBegin == -1 && b.rightBegin == -1, l == r) << l.toStdString() << " / " << r.toStdString();
            // One begin alone can be -1: "xab" against "ab" gives 0 and -1. QString::left(-1)
            // returns the whole string, so the checks below would compare unrelated text.
            if (b.leftBegin >= 0 && b.rightBegin >= 0) {
                EXPECT_EQ(l.left(b.leftBegin), r.left(b.rightBegin));
                // The ends are inclusive, hence the + 1: for "abcdef" and "abXYef" both ends are 3
                // and both rests are "ef".
                EXPECT_EQ(l.mid(b.leftEnd + 1), r.mid(b.rightEnd + 1));
            }
        }
    }
}
