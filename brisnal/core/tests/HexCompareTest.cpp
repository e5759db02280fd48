// The compare of two sides and the four diff navigation commands.
#include "brisnal/core/HexCompare.h"
#include "brisnal/core/HexPair.h"
#include "brisnal/core/tests/RunsByRule.h"

#include <gtest/gtest.h>

#include <random>

namespace brisnal {
namespace {

// A buffer of one piece, or of none when bytes is empty.
PieceBuffer BufferOf(const QByteArray& bytes)
{
    PieceBuffer buffer;
    buffer.SetBytes(bytes);
    return buffer;
}

struct CompareCase {
    // Printed when the case fails, to tell which row it was.
    const char* why;
    QByteArray left;
    QByteArray right;
    DiffSummary expected;
};

TEST(HexCompareTest, SummaryOfRuns)
{
    // The first and last run expected when the sides do not differ anywhere.
    const DiffRun none{-1, -1};
    // Runs are given by their first and last offset, both inclusive, and the summary holds the
    // first run, the last run and the count. XBXXEX against ABCDEF differs at 0, 2 to 3 and 5, so
    // the middle run shows only in the count of 3.
    const CompareCase cases[] = {
        {"equal files", "ABCD", "ABCD", {none, none, 0}},
        {"both empty", "", "", {none, none, 0}},
        {"one empty", "", "AB", {{0, 1}, {0, 1}, 1}},
        {"a difference at byte 0", "XBCD", "ABCD", {{0, 0}, {0, 0}, 1}},
        {"a difference at the last byte", "ABCX", "ABCD", {{3, 3}, {3, 3}, 1}},
        {"the right is longer", "ABCD", "ABCDEF", {{4, 5}, {4, 5}, 1}},
        {"the left is longer", "ABCDEF", "ABCD", {{4, 5}, {4, 5}, 1}},
        {"a run that reaches the end of the shorter side goes on", "ABCX", "ABCDEF", {{3, 5}, {3, 5}, 1}},
        {"two runs", "AXCXE", "ABCDE", {{1, 1}, {3, 3}, 2}},
        {"three runs, the middle one not kept", "XBXXEX", "ABCDEF", {{0, 0}, {5, 5}, 3}},
        {"every byte differs", "abcd", "ABCD", {{0, 3}, {0, 3}, 1}},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareBuffers(BufferOf(c.left), BufferOf(c.right)), c.expected) << c.why;
}

// Differences at every place relative to the word and block steps of the compare, and sides
// split into pieces by edits at other places than the other side's.
TEST(HexCompareTest, RandomPairsAgreeWithThePositionRule)
{
    // A fixed seed repeats the same pairs on each run, so the round number in a failure message
    // leads back to its pair.
    std::mt19937 random(41);
    for (int round = 0; round < 200; ++round) {
        const int size = std::uniform_int_distribution<int>(0, 9000)(random);
        QByteArray left(size, '\0');
        for (char& b : left)
            b = char(random() % 4 == 0 ? random() : 'a');
        QByteArray right = left;
        const int changes = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < changes && !right.isEmpty(); ++i) {
            const int at = int(random() % right.size());
            const int length = int(random() % 20 + 1);
            // The XOR value is 1 to 255, never 0, so each step changes its byte. Stretches may
            // overlap and undo one another, which is why the expected runs are worked out from the
            // finished arrays and not from the changes made.
            for (int j = at; j < std::min<int>(right.size(), at + length); ++j)
                right[j] = char(right[j] ^ (1 + random() % 255));
        }
        // Changes the length by -10 to +10 bytes, not below 0, so that either side can be the
        // longer one.
        right.resize(std::max<qsizetype>(0, right.size() + int(random() % 21) - 10), 'z');

        // Build each side from pieces: the bytes with a stretch removed and inserted again.
        PieceBuffer a = BufferOf(left);
        PieceBuffer b = BufferOf(right);
        for (PieceBuffer* side : {&a, &b}) {
            for (int cut = 0; cut < 3 && side->size() > 0; ++cut) {
                const qint64 at = qint64(random() % side->size());
                const qint64 length = std::min<qint64>(side->size() - at, qint64(random() % 50 + 1));
                const QByteArray piece = side->Bytes(at, length);
                // The content stays the same but its layout does not: taking 10 bytes out at 40 of
                // a 100-byte piece and putting them back leaves pieces of 40, 10 and 50 bytes, the
                // middle one stored elsewhere.
                side->Remove(at, length);
                side->Insert(at, piece);
            }
        }
        // Checks the edits themselves first, so that a failure further down points to the compare
        // and not to the buffer.
        ASSERT_EQ(a.Bytes(0, a.size()), left);
        ASSERT_EQ(b.Bytes(0, b.size()), right);

        const std::vector<DiffRun> runs = RunsByRule(left, right);
        const DiffSummary summary = CompareBuffers(a, b);
        ASSERT_EQ(summary.count, qint64(runs.size())) << "round " << round;
        if (!runs.empty()) {
            EXPECT_EQ(summary.first, runs.front()) << "round " << round;
            EXPECT_EQ(summary.last, runs.back()) << "round " << round;
        }
        // Next Diff from before each run lands on it, Prev Diff from after it too.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // With the flag true the scan is expected to begin one past the high end: -1 makes it
            // begin at byte 0, and a run's end at the equal byte behind it, so the next run is met
            // whole.
            const qint64 before = i == 0 ? -1 : runs[i - 1].end;
            EXPECT_EQ(NextDiffRun(a, b, before, before, true), runs[i]) << "round " << round << " run " << i;
            // The mirror image: the scan goes down from one below this offset, so the longer
            // side's size makes it begin at the last byte.
            const qint64 after = i + 1 == runs.size() ? std::max(left.size(), right.size()) : runs[i + 1].start;
            EXPECT_EQ(PrevDiffRun(a, b, after, after, true), runs[i]) << "round " << round << " run " << i;
        }
    }
}

struct NavigationCase {
    const char* why;
    // Both ends of the selection, inclusive; they are equal for a caret alone.
    qint64 low, high;
    bool activeEndAtIt; // Next: anchor at the high end; Prev: caret at the low end
    std::optional<DiffRun> expected;
};

// Runs of this pair: {1, 2}, {4, 5} and {7, 7}.
const QByteArray kLeftBytes = "AXXCYYEZ";
const QByteArray kRightBytes = "ABBCDDEF";

TEST(HexCompareTest, NextDiffLandsOnTheNextRun)
{
    // The expected start is high + 1 when the flag is true and high itself when it is false. From
    // 4, 4 with true it is 5, inside the run {4, 5}, so only the rest {5, 5} is found; from 7, 7
    // it is 8, past the end.
    const NavigationCase cases[] = {
        {"from the start", 0, 0, true, DiffRun{1, 2}},
        {"from a selected run (caret on its first byte, anchor on its last)", 1, 2, true, DiffRun{4, 5}},
        {"the caret alone on a run's first byte: the scan starts one further", 4, 4, true, DiffRun{5, 5}},
        {"a selection extended forwards starts at its high end", 0, 1, false, DiffRun{1, 2}},
        {"the last run selected: nothing follows, the selection stays", 7, 7, true, std::nullopt},
        {"equal bytes after the last run are not a difference", 6, 6, false, DiffRun{7, 7}},
    };
    const PieceBuffer left = BufferOf(kLeftBytes);
    const PieceBuffer right = BufferOf(kRightBytes);
    for (const NavigationCase& c : cases)
        EXPECT_EQ(NextDiffRun(left, right, c.low, c.high, c.activeEndAtIt), c.expected) << c.why;
}

TEST(HexCompareTest, NextDiffAfterTheLastRunSelectsNothing)
{
    // Equal bytes follow the only run: selecting up to the end would show them as a difference.
    const PieceBuffer left = BufferOf("XBCDEF");
    const PieceBuffer right = BufferOf("ABCDEF");
    EXPECT_EQ(NextDiffRun(left, right, 0, 0, true), std::nullopt);
    EXPECT_EQ(NextDiffRun(left, right, 2, 2, false), std::nullopt);
}

TEST(HexCompareTest, PrevDiffLandsOnThePreviousRun)
{
    // Here the start is low - 1 with the flag true and low with it false: 5, 6 with false begins
    // at 5 and finds {4, 5} whole, while 1, 2 with true begins at 0, where the bytes are equal.
    const NavigationCase cases[] = {
        {"from the end", 7, 7, true, DiffRun{4, 5}},
        {"from a selected run", 4, 5, true, DiffRun{1, 2}},
        {"a caret at the high end starts at the low end itself", 5, 6, false, DiffRun{4, 5}},
        {"the first run selected: nothing before", 1, 2, true, std::nullopt},
        {"a run reached from inside ends before the caret", 6, 6, false, DiffRun{4, 5}},
    };
    const PieceBuffer left = BufferOf(kLeftBytes);
    const PieceBuffer right = BufferOf(kRightBytes);
    for (const NavigationCase& c : cases)
        EXPECT_EQ(PrevDiffRun(left, right, c.low, c.high, c.activeEndAtIt), c.expected) << c.why;
}

TEST(HexCompareTest, BeyondTheShorterSideEveryPositionDiffers)
{
    const PieceBuffer left = BufferOf("AB");
    const PieceBuffer right = BufferOf("ABCD");
    EXPECT_EQ(NextDiffRun(left, right, 0, 0, true), (DiffRun{2, 3}));
    // Starting at 2, the scan meets the run {2, 3} from inside and returns only the part up to its
    // start; the call below starts at 3 and gets all of it.
    EXPECT_EQ(PrevDiffRun(left, right, 3, 3, true), (DiffRun{2, 2}));
    EXPECT_EQ(PrevDiffRun(left, right, 3, 3, false), (DiffRun{2, 3}));
}

} // namespace
} // namespace brisnal
