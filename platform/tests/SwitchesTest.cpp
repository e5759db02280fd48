/*
 * Checks how command line arguments are sorted into switches and plain arguments, using one small
 * table of known names. A leading dash makes a switch of any name, while a leading slash does so
 * just for a name in the table, since a Linux path starts with a slash as well. Single arguments
 * are tested first, then a whole line containing "--", and last the name matching by itself.
 */
#include "platform/Switches.h"

#include <gtest/gtest.h>

namespace {

using plat::CommandArgument;
using plat::SwitchName;

// Entries with true are prefixes and may be followed by a value; the others must match in full.
// The colon belongs to the prefix "LINE:", so "LINE" alone does not match.
const QList<SwitchName> kNames = {
    {QStringLiteral("Reg")},
    {QStringLiteral("Sync")},
    {QStringLiteral("LINE:"), true},
    {QStringLiteral("FILTER"), true},
};

struct Expected {
    bool isSwitch;
    QString text;
};

// Each argument is parsed on its own, so no earlier "--" can influence it. "/LINE:5" loses its
// slash, starts with the prefix "LINE:" and becomes the switch "LINE:5"; "/Registry" is not equal
// to "Reg" and keeps its slash as plain text.
TEST(Switches, EachArgumentIsClassifiedByTheOneRule)
{
    struct Case {
        QString arg;
        Expected expected;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("-Reg"), {true, QStringLiteral("Reg")}, "dash switch"},
        {QStringLiteral("-unknown"), {true, QStringLiteral("unknown")}, "a dash makes a switch even when unknown"},
        {QStringLiteral("--Sync"), {true, QStringLiteral("Sync")}, "double dash form loses both dashes"},
        {QStringLiteral("/Reg"), {true, QStringLiteral("Reg")}, "slash with a known name"},
        {QStringLiteral("/reg"), {true, QStringLiteral("reg")}, "names match without regard to case"},
        {QStringLiteral("/LINE:5"), {true, QStringLiteral("LINE:5")}, "prefix name carries a value"},
        {QStringLiteral("/line:12"), {true, QStringLiteral("line:12")}, "prefix names ignore case too"},
        {QStringLiteral("/FILTER*.cpp"), {true, QStringLiteral("FILTER*.cpp")}, "prefix name without separator"},
        {QStringLiteral("/Registry"), {false, QStringLiteral("/Registry")}, "an exact name is no prefix"},
        {QStringLiteral("/home/user/x"), {false, QStringLiteral("/home/user/x")}, "a Linux path is a plain argument"},
        {QStringLiteral("/"), {false, QStringLiteral("/")}, "the root folder"},
        {QStringLiteral("-"), {false, QStringLiteral("-")}, "a lone dash is a plain argument"},
        {QStringLiteral("file.txt"), {false, QStringLiteral("file.txt")}, "relative path"},
        {QString(), {false, QString()}, "empty argument"},
    };
    for (const Case& c : cases) {
        const QList<CommandArgument> parsed = plat::parseCommandLine({c.arg}, kNames);
        // Stops the test here if nothing came back, because parsed[0] below needs an element.
        ASSERT_EQ(parsed.size(), 1) << c.why;
        EXPECT_EQ(parsed[0].isSwitch, c.expected.isSwitch) << c.why;
        EXPECT_EQ(parsed[0].text, c.expected.text) << c.why;
        // The argument as typed stays available even when text has lost its dashes or slash.
        EXPECT_EQ(parsed[0].original, c.arg) << c.why;
    }
}

// Seven arguments give six results: the first "--" disappears, and what follows is plain,
// including "-x", the known "/Reg" and a second "--".
TEST(Switches, DoubleDashEndsTheSwitchesAndIsDropped)
{
    const QList<CommandArgument> parsed = plat::parseCommandLine(
        {QStringLiteral("-Reg"), QStringLiteral("a.txt"), QStringLiteral("--"), QStringLiteral("-x"),
         QStringLiteral("/Reg"), QStringLiteral("--"), QStringLiteral("--Sync")},
        kNames);
    const QList<Expected> expected = {
        {true, QStringLiteral("Reg")},
        {false, QStringLiteral("a.txt")},
        {false, QStringLiteral("-x")},
        {false, QStringLiteral("/Reg")},
        {false, QStringLiteral("--")},
        {false, QStringLiteral("--Sync")},
    };
    ASSERT_EQ(parsed.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parsed[i].isSwitch, expected[i].isSwitch) << i;
        EXPECT_EQ(parsed[i].text, expected[i].text) << i;
    }
}

TEST(Switches, MatchesSwitchNameTable)
{
    struct Case {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("Sync"), true},
        {QStringLiteral("SYNC"), true},
        {QStringLiteral("Syn"), false},
        {QStringLiteral("Syncx"), false},
        {QStringLiteral("LINE:"), true},
        {QStringLiteral("Line:99"), true},
        {QStringLiteral("LINE"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::matchesSwitchName(c.text, kNames), c.expected) << qPrintable(c.text);
    // Every string starts with the empty string, so a bare prefix test would accept any text and
    // turn paths such as "/home" into switches.
    EXPECT_FALSE(plat::matchesSwitchName(QStringLiteral("x"), {{QString(), true}})) << "an empty prefix matches nothing";
}

} // namespace
