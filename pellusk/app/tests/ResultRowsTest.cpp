// The result lists' texts: the order of each column's kind of value, the rows of matched lines,
// the painted matches of a line, and the arguments that open a result at its line.
#include "pellusk/app/ResultRows.h"

#include <gtest/gtest.h>

namespace pellusk {
namespace {

// Results are compared exactly with -1, 0 and 1, so a comparison that returned some other positive
// or negative number would fail. The pairs are picked so that plain text order gives the wrong
// answer: "1,234" stands before "999" as text, but 1234 is above 999.
TEST(CompareItemsTest, EachColumnOrdersByItsKindOfValue)
{
    const struct {
        QString a, b;
        int column;
        bool ascending;
        int order;
        const char* why;
    } cases[] = {
        {"1,234", "999", kColMatches, true, 1, "separators removed before the numbers are read"},
        {"", "3", kColMatches, true, -1, "an empty count first ascending"},
        {"", "3", kColMatches, false, 1, "and last descending"},
        {"", "", kColMatches, true, 0, "two empty texts are equal"},
        {"10", "9", kColMatches, false, -1, "descending swaps the rows"},
        {"1 KB", "900", kColSize, true, 1, "1024 bytes above 900"},
        {"2 MB", "1,500 KB", kColSize, true, 1, "units scale"},
        {"12/31/2020 10:00", "01/01/2021 09:00", kColDate, true, -1, "the year first"},
        {"03/05/2021 10:00", "03/04/2021 23:00", kColDate, true, 1, "then month and day"},
        {"03/05/2021 10:00", "03/05/2021 09:59", kColDate, true, 1, "then the time"},
        {"b.txt", "A.txt", kColName, true, 1, "texts ignore case"},
        {"/x/Lib", "/x/lib", kColFolder, true, 0, "folders too"},
    };
    // A size is scaled by its unit before it is compared: "2 MB" is 2097152 bytes and "1,500 KB"
    // is 1536000, so the first is larger although 2 is below 1500.
    for (const auto& c : cases)
        EXPECT_EQ(CompareItems(c.a, c.b, c.column, c.ascending), c.order) << c.why;
}

// Each row is split at its first colon into a number and a text. The piece "no colon here" has no
// number and gives no row, so four pieces make three rows.
TEST(MatchedLinesTest, RowsComeFromNumberedPiecesAndLongLinesAreCut)
{
    // 500 characters lie well over the 300 that are kept when cutting is on, so the cut row ends
    // in " ..." after exactly 300.
    const QString longLine(500, u'x');
    const QString text = QStringLiteral("3:  foo  \nno colon here\n12:") + longLine + QStringLiteral("\n7:a:b\n");
    const std::vector<LineRow> cut = ParseMatchedLines(text, true);
    // An assertion that ends the test, because the lines below index the rows and would read past
    // the end of a shorter vector.
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].number, "3");
    EXPECT_EQ(cut[0].text, "  foo") << "trailing blanks go, leading ones stay";
    EXPECT_EQ(cut[1].text, QString(300, u'x') + " ...");
    EXPECT_EQ(cut[2].text, "a:b") << "only the first colon separates";
    EXPECT_EQ(ParseMatchedLines(text, false)[1].text, longLine) << "a refresh shows the whole line";
}

// The painted line as text: matches in brackets.
QString Painted(const QString& line, const QString& text, const QString& key, int flags, bool booleanOperators)
{
    // The pieces are joined in the order they come, with nothing filled in between. A gap, an
    // overlap or a wrong order therefore changes the string, and comparing it with the expected
    // one also checks that the pieces cover the whole line.
    QString out;
    for (const LinePiece& piece : HighlightPieces(line, text, key, flags, booleanOperators)) {
        const QString part = line.mid(piece.start, piece.length);
        out += piece.match ? u'[' + part + u']' : part;
    }
    return out;
}

TEST(HighlightTest, MatchesArePaintedWhereTheyAre)
{
    // The flags add up: 1 is match case, 2 whole words and 4 a regular expression, so 5 is a
    // case-sensitive expression. The boolean case passes its terms in the key and leaves the text
    // empty; "beta" is painted first because it stands first in the line, though the key names
    // "alpha" first.
    const struct {
        QString line, text, key;
        int flags;
        bool boolean;
        QString painted;
        const char* why;
    } cases[] = {
        {"foo bar foo", "foo", "", 0, false, "[foo] bar [foo]", "every hit"},
        {"Foo fOO", "foo", "", 0, false, "[Foo] [fOO]", "case ignored without match case"},
        {"Foo foo", "foo", "", 1, false, "Foo [foo]", "match case"},
        {"food foo", "foo", "", 2, false, "food [foo]", "whole words"},
        {"a1b22c", "[0-9]+", "", 5, false, "a[1]b[22]c", "a regular expression"},
        {"x\ty foo", "foo", "", 0, false, "x\ty [foo]", "a tab stays in its piece"},
        {"beta then alpha", "", "alpha&&beta", 0, true, "[beta] then [alpha]", "boolean terms in record order"},
        {"nothing", "zzz", "", 0, false, "nothing", "no hit"},
        {"abc", "x*", "", 5, false, "abc", "an empty match ends the hits"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Painted(c.line, c.text, c.key, c.flags, c.boolean), c.painted) << c.why;
}

// A tab becomes the same number of blanks wherever it stands, not a jump to the next tab stop:
// after "a" a stop at 4 would need three blanks, but four are expected.
TEST(HighlightTest, TabsExpandToAFixedCount)
{
    EXPECT_EQ(ExpandTabs(QStringLiteral("a\tb"), 4), "a    b");
    EXPECT_EQ(ExpandTabs(QStringLiteral("\t\tx"), 4), QString(8, u' ') + "x");
}

// A path without a slash returns false and leaves both outputs empty. Otherwise the last slash
// separates the two and belongs to neither.
TEST(SplitPathTest, FolderAndName)
{
    QString folder, name;
    EXPECT_FALSE(SplitPath(QStringLiteral("bare"), folder, name));
    EXPECT_TRUE(folder.isEmpty() && name.isEmpty());
    EXPECT_TRUE(SplitPath(QStringLiteral("/a/b/c.txt"), folder, name));
    EXPECT_EQ(folder, "/a/b");
    EXPECT_EQ(name, "c.txt");
}

TEST(LaunchArgumentsTest, ALineIsOpenedWithTheKeyAndFlagsInOneArgument)
{
    const struct {
        QString searchText;
        int flags;
        bool boolean;
        QStringList args;
        const char* why;
    } cases[] = {
        {"Foo", 0, false, {"-LINE:12\"foo\"0000", "--", "/t/a.txt"}, "the key lower-cased, four digits"},
        {"Foo", 1, false, {"-LINE:12\"Foo\"0001", "--", "/t/a.txt"}, "match case keeps the key"},
        {"a&&b", 0, true, {"-LINE:12", "--", "/t/a.txt"}, "boolean operators: the line alone"},
        {"say \"hi\\", 1, false, {"-LINE:12\"say \"hi\\\"0001", "--", "/t/a.txt"},
         "quotes and a trailing backslash stay inside the one argument"},
        {"", 0, false, {"-LINE:12", "--", "/t/a.txt"}, "a name-only search"},
    };
    // The search text first becomes a key, which is then put between quotes behind the line
    // number, with the flags as four digits after it. An empty key or boolean operators reduce the
    // switch to the line number.
    for (const auto& c : cases) {
        const QString key = LaunchSearchKey(c.searchText, c.flags);
        EXPECT_EQ(TabrithArguments("/t/a.txt", LineSwitch(LineOption("12"), key, c.flags, c.boolean)), c.args) << c.why;
    }
    // An empty switch adds no argument at all, and "--" still comes before the path, so a name
    // that starts with a dash is taken as a file.
    EXPECT_EQ(TabrithArguments("/t/-x", QString()), QStringList({"--", "/t/-x"})) << "a file is never a switch";
}

TEST(LaunchArgumentsTest, RegularExpressionShorthandsAreWrittenOut)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"\\d+", "[0-9]+"},
        {"\\a\\c\\h", "[a-zA-Z0-9][a-zA-Z][0-9a-fA-F]"},
        {"x\\by", "x[ \\\\t]y"},
        {"\\w=\\z", "[a-zA-Z]+=[0-9]+"},
        {"\\q", "\\\"[^\\\"]*\\\")|(\\'[^\\']*\\'"},
        {"a\\nb", "a\\r|(\\r?\\n)b"},
    };
    // Flag 5 keeps the case of the text, so the shorthands are expanded just as they are typed.
    for (const auto& c : cases)
        EXPECT_EQ(LaunchSearchKey(c.in, 5), c.out) << c.in.toStdString();
    // Flag 4 lacks the match case bit: "\D" is lowered to "\d" before the expansion and so comes
    // out as the digits.
    EXPECT_EQ(LaunchSearchKey(QStringLiteral("\\D"), 4), "[0-9]") << "lower-cased first without match case";
}

} // namespace
} // namespace pellusk
