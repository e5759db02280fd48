// The main frame's rules without a window: the stored window placement and the auto-refresh
// tick.
#include "zandrel/app/AutoRefreshRule.h"
#include "Common/registry/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, RoundTripInTheStoredFormat)
{
    WINDOWPLACEMENT placement;
    placement.flags = 0;
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.SetNormalRect(QRect(10, 20, 800, 600));
    const QString text = FormatWindowPlacement(placement);
    // Order of the ten numbers: flags, show command (3 is SW_SHOWMAXIMIZED), minimised x and y,
    // maximised x and y, then the normal rectangle as left, top, right, bottom. The last two are
    // edges, not sizes: 10 + 800 = 810 and 20 + 600 = 620.
    EXPECT_EQ(text, QStringLiteral("0,3,-1,-1,-1,-1,10,20,810,620"));
    WINDOWPLACEMENT read;
    ASSERT_TRUE(ParseWindowPlacement(text, read));
    EXPECT_EQ(read, placement);
    EXPECT_EQ(read.NormalRect(), QRect(10, 20, 800, 600));
}

TEST(WindowPlacement, MalformedTextsAreIgnored)
{
    // Ten whole numbers are required: an empty text, nine, eleven, a letter, negative flags and a
    // number too large for 32 bits are refused. The 42 set below would show an overwritten field.
    const char* cases[] = {
        "", "0,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8,9,10", "0,1,2,3,4,x,6,7,8,9", "-1,1,2,3,4,5,6,7,8,9",
        "0,1,2,3,4,5,6,7,8,99999999999",
    };
    for (const char* text : cases) {
        WINDOWPLACEMENT placement;
        placement.rcNormalLeft = 42;
        EXPECT_FALSE(ParseWindowPlacement(QString::fromLatin1(text), placement)) << text;
        EXPECT_EQ(placement.rcNormalLeft, 42) << "left unchanged: " << text;
    }
    WINDOWPLACEMENT placement;
    EXPECT_TRUE(ParseWindowPlacement(QStringLiteral("0, 1, -32000, -32000, -1, -1, 5, 6, 7, 8"), placement))
        << "negative positions and blanks are fine";
    EXPECT_EQ(placement.ptMinPositionX, -32000);
}

TEST(AutoRefreshRule, IntervalAndTick)
{
    // Intervals below 120 seconds, zero included, are raised to 120.
    EXPECT_EQ(EffectiveRefreshInterval(0), 120u);
    EXPECT_EQ(EffectiveRefreshInterval(30), 120u);
    EXPECT_EQ(EffectiveRefreshInterval(600), 600u);

    // A refresh needs at most 2 seconds of lateness and at most 100 compared files: 122 - 120 = 2
    // passes, 122.5 - 120 = 2.5 does not.
    struct Case {
        double elapsed;
        unsigned interval;
        int files;
        bool refreshes;
        const char* why;
    } cases[] = {
        {120, 120, 0, true, "on time"},
        {122, 120, 100, true, "two seconds late, 100 files"},
        {122.5, 120, 5, false, "more than two seconds late"},
        {123, 120, 5, false, "late: only re-armed"},
        {121, 120, 101, false, "too many compared files"},
        {10, 600, 100, true, "early ticks refresh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickRefreshes(c.elapsed, c.interval, c.files), c.refreshes) << c.why;
}

} // namespace
