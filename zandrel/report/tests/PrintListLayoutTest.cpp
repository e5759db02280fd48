// The arithmetic of printing the folder list: which rows are printed, how they fall on pages,
// how the page width is shared among the columns and which columns fit, the row colours and
// the header and footer texts.
#include "zandrel/report/PrintListLayout.h"

#include "zandrel/model/TreeItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The three values the row rules are tried with; the rest of the row stays as NewTreeItem leaves
// it.
struct Record {
    const char* name;
    int type;
    int status;
};

// The unique_ptr deletes the row at the end of each loop pass, so a rule may use the pointer only
// during the call. The name is read as Latin-1, which suits the plain ASCII names of the tables.
std::unique_ptr<struct_TreeItem> Make(const Record& record)
{
    auto item = std::unique_ptr<struct_TreeItem>(NewTreeItem());
    item->strName = QString::fromLatin1(record.name);
    item->nType = record.type;
    item->nStatus = record.status;
    return item;
}

// The name ".." loses even under PRINT_ALL_ROWS, a folder stays under both narrowing filters, and
// a file is judged by its status. The two narrowing filters part on one-sided files:
// PRINT_DIFFERENT_FILES drops them, PRINT_ALL_BUT_IDENTICAL keeps them.
TEST(PrintRowFilter, DotsNeverFilesByTheFilterFoldersAlways)
{
    struct Case {
        Record record;
        // The filter counts only when this is true: under PRINT_DIFFERENT_FILES the identical file
        // is dropped with both sides printed and kept with one.
        bool bothSides;
        int filter;
        bool printed;
        const char* why;
    } cases[] = {
        {{"..", TREEITEM_FOLDER, STATUS_DIR_BOTH}, true, PRINT_ALL_ROWS, false, "the parent row is never printed"},
        {{"..", TREEITEM_FOLDER, STATUS_DIR_BOTH}, false, PRINT_ALL_ROWS, false, "not on one side either"},
        {{"same", TREEITEM_FILE, STATUS_FILE_SAME}, true, PRINT_ALL_ROWS, true, "filter 0 prints all"},
        {{"same", TREEITEM_FILE, STATUS_FILE_SAME}, true, PRINT_DIFFERENT_FILES, false, "identical file"},
        {{"diff", TREEITEM_FILE, STATUS_FILE_DIFF}, true, PRINT_DIFFERENT_FILES, true, "different file"},
        {{"left", TREEITEM_FILE, STATUS_FILE_LEFT}, true, PRINT_DIFFERENT_FILES, false, "one-sided file"},
        {{"right", TREEITEM_FILE, STATUS_FILE_RIGHT}, true, PRINT_DIFFERENT_FILES, false, "one-sided file"},
        {{"unknown", TREEITEM_FILE, STATUS_FILE_UNCOMPARED}, true, PRINT_DIFFERENT_FILES, true,
         "a pair that could not be compared may differ"},
        {{"unknown", TREEITEM_FILE, STATUS_FILE_UNCOMPARED}, true, PRINT_ALL_BUT_IDENTICAL, true, "not identical"},
        {{"same", TREEITEM_FILE, STATUS_FILE_SAME}, true, PRINT_ALL_BUT_IDENTICAL, false, "identical file"},
        {{"diff", TREEITEM_FILE, STATUS_FILE_DIFF}, true, PRINT_ALL_BUT_IDENTICAL, true, "different file"},
        {{"left", TREEITEM_FILE, STATUS_FILE_LEFT}, true, PRINT_ALL_BUT_IDENTICAL, true, "one-sided file"},
        {{"dir", TREEITEM_FOLDER, STATUS_DIR_BOTH}, true, PRINT_DIFFERENT_FILES, true, "folders are never filtered"},
        {{"dir", TREEITEM_FOLDER, STATUS_DIR_LEFT}, true, PRINT_ALL_BUT_IDENTICAL, true, "folders are never filtered"},
        {{"same", TREEITEM_FILE, STATUS_FILE_SAME}, false, PRINT_DIFFERENT_FILES, true,
         "one side printed: the filter has no effect"},
    };
    for (const Case& c : cases) {
        const auto item = Make(c.record);
        EXPECT_EQ(IsPrintedRow(item.get(), c.bothSides, c.filter), c.printed) << c.record.name << ": " << c.why;
    }
    // Null is a valid argument and means not printed, so the rule must test for it before it reads
    // the row.
    EXPECT_FALSE(IsPrintedRow(nullptr, true, PRINT_ALL_ROWS)) << "a row without a record";
}

TEST(PrintPages, RowsPerPageAndPagesOfThePrintedRows)
{
    // H = L = F = 10: the first row at 3H + L + 23 = 63; rows end at V - 14 - 10; pitch 14.
    struct Case {
        // V 97 ends the rows at 97 - 24 = 73, just enough for one row from 63 to 73. V 111 moves
        // the end to 87, where a second row from 77 to 87 fits exactly; V 110 ends at 86 and holds
        // one row.
        int V;
        int rowsPerPage;
        const char* why;
    } cases[] = {
        {63 + 10 + 24, 1, "exactly one row fits"},
        {63 + 10 + 24 - 1, 1, "no row fits: still one per page"},
        {63 + 10 + 24 + 14, 2, "a second row at the pitch"},
        {63 + 10 + 24 + 14 - 1, 1, "one unit short of the second row"},
        {63 + 10 + 24 + 14 * 99, 100, "a hundred rows"},
    };
    for (const Case& c : cases) {
        const PrintPageGeometry geometry{10, 10, 10, c.V};
        EXPECT_EQ(geometry.RowsPerPage(), c.rowsPerPage) << "V " << c.V << ": " << c.why;
    }

    // The division rounds up: 11 rows at 10 per page take 2 pages, 30 take 3. No rows still give 1
    // page, and 0 per page counts as 1, so 5 rows take 5 pages and nothing is divided by zero.
    struct Pages {
        int rows;
        int perPage;
        int pages;
        const char* why;
    } pages[] = {
        {0, 10, 1, "an empty list prints one page"},
        {1, 10, 1, ""},
        {10, 10, 1, "an exact multiple prints no empty last page"},
        {11, 10, 2, ""},
        {30, 10, 3, "an exact multiple again"},
        {5, 0, 5, "at least one row per page"},
    };
    for (const Pages& c : pages) {
        PrintRows rows;
        // PageCount depends on how many rows there are, not on their values, so zeros will do.
        rows.m_rows.assign(size_t(c.rows), 0);
        rows.m_nRowsPerPage = c.perPage;
        EXPECT_EQ(rows.PageCount(), c.pages) << c.rows << " rows, " << c.perPage << " per page: " << c.why;
    }
}

// Pages count from 1, and PageRange gives positions in m_rows with the end left out. Seven rows at
// three per page fall into 0 to 3, 3 to 6 and 6 to 7.
TEST(PrintPages, EachPrintedRowFallsOnExactlyOnePage)
{
    PrintRows rows;
    // The values have gaps, as after filtering, so a position mistaken for a row value would show.
    rows.m_rows = {1, 2, 4, 7, 8, 9, 12};
    rows.m_nRowsPerPage = 3;
    ASSERT_EQ(rows.PageCount(), 3);
    std::vector<int> seen;
    for (int page = 1; page <= rows.PageCount(); ++page) {
        int first = 0;
        int end = 0;
        rows.PageRange(page, first, end);
        EXPECT_GT(end, first) << "page " << page << " is not blank";
        for (int index = first; index < end; ++index)
            seen.push_back(rows.m_rows[size_t(index)]);
    }
    // The pages joined in order must give the list back, which rules out a row that is lost,
    // repeated or moved.
    EXPECT_EQ(seen, rows.m_rows);
    int first = -1;
    int end = -1;
    rows.PageRange(4, first, end);
    EXPECT_EQ(end - first, 0) << "past the last page";
}

// The result is the width wanted before sharing. For {100, 30, 80, 40} the pairs widen to 100 and
// 40, so 2 * 140 = 280 is returned; a page of 400 leaves 120, and each name column grows by 60 to
// 160. A page of 200 is 80 short, so each gives 40 and ends at 60.
TEST(PrintColumns, ThePageWidthGoesToTheNameColumns)
{
    struct Case {
        std::vector<int> widths;
        int W;
        bool bothSides;
        std::vector<int> expected;
        int total;
        const char* why;
    } cases[] = {
        {{100, 30, 20}, 300, false, {250, 30, 20}, 150, "one side: the free space to the name column"},
        {{100, 30, 20}, 120, false, {70, 30, 20}, 150, "one side: the shortage taken from it"},
        {{100, 30, 80, 40}, 400, true, {160, 40, 160, 40}, 280,
         "both sides: each pair as wide as its wider, half the rest to each name column"},
        {{100, 30, 80, 40}, 200, true, {60, 40, 60, 40}, 280, "both sides too wide: both name columns give"},
    };
    for (Case& c : cases) {
        // DistributePageWidth changes the vector it is given, so it works on a copy and the table
        // keeps its input.
        std::vector<int> widths = c.widths;
        EXPECT_EQ(DistributePageWidth(widths, c.W, c.bothSides), c.total) << c.why;
        EXPECT_EQ(widths, c.expected) << c.why;
    }
}

TEST(PrintColumns, ColumnsThatDoNotFitAreLeftOut)
{
    // Reduces each printed column to its index and left edge, which is all the cases compare.
    const auto columns = [](const std::vector<int>& widths, int W, bool clip) {
        std::vector<std::pair<int, int>> out;
        for (const PrintedColumn& column : PrintedColumns(widths, W, clip))
            out.emplace_back(column.column, column.x);
        return out;
    };
    using Columns = std::vector<std::pair<int, int>>;
    EXPECT_EQ(columns({50, 30, 20}, 100, true), (Columns{{0, 0}, {1, 50}, {2, 80}})) << "all fit exactly";
    // The third column would run from 80 to 110 on a page of 100.
    EXPECT_EQ(columns({50, 30, 30}, 100, true), (Columns{{0, 0}, {1, 50}})) << "clip: the crossing column is left out";
    EXPECT_EQ(columns({50, 30, 30}, 100, false), (Columns{{0, 0}, {1, 50}, {2, 80}}))
        << "no clip: it is cut at the edge";
    // Column 0 is cut at 50 but kept because it starts at 0; column 1 would start at 60, past the
    // edge.
    EXPECT_EQ(columns({60, 50, 10}, 50, false), (Columns{{0, 0}})) << "no clip: nothing starts past the edge";
    // Widths of 0 and -5 must not move the next column: column 3 keeps its own index and starts at
    // 50, right after column 0.
    EXPECT_EQ(columns({50, 0, -5, 20}, 100, true), (Columns{{0, 0}, {3, 50}})) << "empty columns are skipped";
}

// A one-sided folder shares the colour of a file on the same side, and a folder on both sides that
// of an identical file.
TEST(PrintLook, RowColoursByKindAndStatus)
{
    struct Case {
        Record record;
        quint32 color;
    } cases[] = {
        {{"f", TREEITEM_FILE, STATUS_FILE_DIFF}, 0xFF0000},   {{"f", TREEITEM_FILE, STATUS_FILE_LEFT}, 0x009B00},
        {{"f", TREEITEM_FILE, STATUS_FILE_RIGHT}, 0x0000FF},  {{"f", TREEITEM_FILE, STATUS_FILE_SAME}, 0x000000},
        {{"d", TREEITEM_FOLDER, STATUS_DIR_LEFT}, 0x009B00},  {{"d", TREEITEM_FOLDER, STATUS_DIR_RIGHT}, 0x0000FF},
        {{"d", TREEITEM_FOLDER, STATUS_DIR_BOTH}, 0x000000},  {{"f", TREEITEM_FILE, STATUS_FILE_UNCOMPARED}, 0x770B77},
    };
    for (const Case& c : cases) {
        const auto item = Make(c.record);
        EXPECT_EQ(PrintRowColor(item.get()), c.color) << "type " << c.record.type << " status " << c.record.status;
    }
}

TEST(PrintLook, HeaderDayFirstFooterMonthFirst)
{
    // Day 7 and month 3 are both valid as either part, so a swapped order gives a wrong text, not
    // an error. The one-digit parts show the padding with zeros.
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 4));
    EXPECT_EQ(PrintHeaderTimeText(time), QStringLiteral("07/03/2026  09:05:04"));
    EXPECT_EQ(PrintFooterTimeText(time), QStringLiteral("03/07/2026  09:05:04"));
    EXPECT_EQ(PrintHeaderPageText(12), QStringLiteral("Page : 12"));
    EXPECT_EQ(PrintFooterText(3), QStringLiteral("Generated by Zandrel (www.varrick.com)     Page : 3"));
}

TEST(PrintLook, TitleOfOneOrTwoRootsShowsBytesThatAreNotText)
{
    EXPECT_EQ(PrintTitle(QStringLiteral("/a/left"), QString()), QStringLiteral("/a/left"));
    EXPECT_EQ(PrintTitle(QStringLiteral("/a/left"), QStringLiteral("/b/right")), QStringLiteral("/a/left vs /b/right"));
    // This gives 0xDCFE, a lone low surrogate that stands for the raw byte FE; the title must show
    // it as the visible text \xFE.
    const QString oddByte = QStringLiteral("/q") + QChar(0xDC80 + (0xFE - 0x80));
    EXPECT_EQ(PrintTitle(oddByte, QString()), QStringLiteral("/q\\xFE"));
}

} // namespace
