/*
 * Checks the text report from rows to bytes on disk. BuildReportText makes the text,
 * EncodeReportText turns it into bytes, and WriteReport must leave exactly those bytes in the file
 * or leave the earlier file alone. Options 0 to 7 choose the layout, and names 0 to 2 choose a
 * path relative to the root, the bare name or the full path. One group of tests runs on a real
 * comparison, the other on hand-made rows, mostly read through Body, which cuts off the header.
 * FileSizeLimit makes writes fail on demand.
 */
#include "zandrel/report/TextReport.h"

#include "zandrel/report/tests/ReportFixture.h"

#include "zandrel/model/TreeItem.h"

#include "Common/files/FolderEntries.h"
#include "Common/text/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedAnsiCodePage.h"
#include "testsupport/TempDir.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using reporttest::HandRows;
using reporttest::HandRow;

constexpr int kFile = TREEITEM_FILE;
constexpr int kFolder = TREEITEM_FOLDER;

// Only the labels are set here: the version, time, size, time of day and status switches are on by
// default, and tests turn off what they do not want. The blanks belong to the labels, as the
// report joins label and value directly: "Size: " + "56" + " bytes".
ReportColumns AllColumns()
{
    ReportColumns columns;
    columns.versionLabel = QStringLiteral("Version: ");
    columns.timeLabel = QStringLiteral("Time: ");
    columns.sizeLabel = QStringLiteral("Size: ");
    columns.bytesLabel = QStringLiteral(" bytes");
    return columns;
}

// The order must follow the TextEncoding numbers 0 to 3, because the golden test uses one index
// for both the name and the encoding.
const char* const kEncodingNames[] = {"ansi", "utf16le", "utf16be", "utf8"};

// ---- Goldens: one real comparison in every layout, encoding and file-name layout -------------
//
// The expected files were checked by eye once. ZANDREL_UPDATE_GOLDENS=1 writes them anew from
// the present code (then check the difference by eye before committing it).
class ReportGoldens : public reporttest::ComparisonFixture {};

TEST_F(ReportGoldens, EveryLayoutEncodingAndNameLayoutOfARealComparison)
{
    // The ANSI bytes depend on the code page, so it is fixed at 1252 for the length of the test;
    // otherwise the goldens would hold only on some machines.
    testsupport::ScopedAnsiCodePage ansi(1252);
    ASSERT_TRUE(LoadEveryStatus());
    const ReportSource source = Source();
    // The trees hold 14 different files and folders. With the folders closed only the 9 at the top
    // level would be listed, and the goldens would miss the deeper rows.
    ASSERT_GE(source.rows.size(), 14u) << "the whole tree is shown";
    const bool update = qEnvironmentVariableIntValue("ZANDREL_UPDATE_GOLDENS") == 1;
    // 8 layouts, 3 name layouts and 4 encodings make 96 golden files. The text is built once for
    // each layout and name layout, then encoded four ways.
    for (int option = 0; option < 8; ++option) {
        for (int names = 0; names < 3; ++names) {
            const QString text = BuildReportText(source, option, names, AllColumns());
            for (int encoding = 0; encoding < 4; ++encoding) {
                const QString golden = QStringLiteral(REPORT_GOLDEN_DIR "/report-%1-%2-%3.txt")
                                           .arg(option)
                                           .arg(QLatin1String(kEncodingNames[encoding]))
                                           .arg(names);
                const QByteArray bytes = EncodeReportText(text, option, TextEncoding(encoding));
                // In update mode nothing is compared: the present bytes become the expected ones,
                // so such a run passes whatever the report looks like.
                if (update) {
                    ASSERT_TRUE(plat::writeFileAtomically(golden, bytes)) << qPrintable(golden);
                    continue;
                }
                QByteArray expected;
                ASSERT_TRUE(plat::readWholeFile(golden, expected))
                    << qPrintable(golden) << " is missing (ZANDREL_UPDATE_GOLDENS=1 makes it)";
                EXPECT_EQ(bytes, expected) << qPrintable(golden);
            }
        }
    }
}

// The file written is the golden's bytes, and the suite's own text reader (the text compare
// program opens the report) reads every normal-text encoding back, though it has no
// byte-order mark.
TEST_F(ReportGoldens, TheWrittenFileReadsBackInEveryEncoding)
{
    testsupport::ScopedAnsiCodePage ansi(1252);
    ASSERT_TRUE(LoadEveryStatus());
    testsupport::TempDir out;
    // Option 6 stands for normal text and option 7 for the spreadsheet, the two ways the start of
    // the file is written.
    for (int option : {6, 7}) {
        const QString text = BuildReportText(Source(), option, 0, AllColumns());
        for (int encoding = 0; encoding < 4; ++encoding) {
            const QString path = out.file(QStringLiteral("report-%1-%2.txt").arg(option).arg(encoding));
            ASSERT_TRUE(WriteReport(path, Source(), option, TextEncoding(encoding), 0, AllColumns()));
            QByteArray written;
            ASSERT_TRUE(plat::readWholeFile(path, written));
            EXPECT_EQ(written, EncodeReportText(text, option, TextEncoding(encoding)));
            // ReadTextFile is given the path alone, so it has to find out the encoding from the
            // bytes.
            EXPECT_EQ(ReadTextFile(path), text) << "option " << option << ", encoding " << encoding;
        }
    }
}

// ---- The rules, on hand-made rows --------------------------------------------------------------

TEST(TextReport, AnEmptyListGivesTheHeaderAlone)
{
    const HandRows rows;
    const ReportSource source = rows.Source();
    const QString both = QStringLiteral("1st DIR [/l] vs 2nd DIR [/r]\n\n");
    // Indexed by option. Options 2 and 4 name a single root, while 3 and 5, which also list one
    // side only, still name both. Option 0 alone adds a second paragraph about what is shown.
    const QString expected[8] = {both + QStringLiteral("Only different files will be displayed.\n\n"),
                                 both,
                                 QStringLiteral("DIR [/l]\n\n"),
                                 both,
                                 QStringLiteral("DIR [/r]\n\n"),
                                 both,
                                 both,
                                 both};
    for (int option = 0; option < 8; ++option)
        EXPECT_EQ(BuildReportText(source, option, 0, AllColumns()), expected[option]) << option;
}

/// The report's lines after the header (which ends with the first blank line).
QStringList Body(const QString& text)
{
    // The last blank line is the one that counts, since the header of option 0 contains two. This
    // holds as long as no row produces an empty line.
    const qsizetype start = text.lastIndexOf(QStringLiteral("\n\n"));
    QStringList lines = text.mid(start + 2).split(u'\n');
    // Each line ends with a line break, so the split leaves an empty piece at the end. For a
    // header without rows that piece is the only one, and the result is an empty list.
    lines.removeLast();
    return lines;
}

TEST(TextReport, RowsWrittenPerLayout)
{
    HandRows rows;
    // The last row, "odd", claims to be on the left only but has a right path too, so every layout
    // must mark it as wrong. The uncompared file appears in none of the expected lists.
    rows.add({kFolder, STATUS_DIR_BOTH, 0, QStringLiteral(".."), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFolder, STATUS_DIR_BOTH, 1, QStringLiteral("both"), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFile, STATUS_FILE_SAME, 2, QStringLiteral("same"), QStringLiteral("/l/both"), QStringLiteral("/r/both")})
        .add({kFile, STATUS_FILE_DIFF, 2, QStringLiteral("diff"), QStringLiteral("/l/both"), QStringLiteral("/r/both")})
        .add({kFile, STATUS_FILE_LEFT, 2, QStringLiteral("lfile"), QStringLiteral("/l/both"), QString()})
        .add({kFile, STATUS_FILE_RIGHT, 2, QStringLiteral("rfile"), QString(), QStringLiteral("/r/both")})
        .add({kFile, STATUS_FILE_UNCOMPARED, 2, QStringLiteral("uncompared"), QStringLiteral("/l/both"), QStringLiteral("/r/both")})
        .add({kFolder, STATUS_DIR_LEFT, 1, QStringLiteral("ldir"), QStringLiteral("/l"), QString()})
        .add({kFolder, STATUS_DIR_RIGHT, 1, QStringLiteral("rdir"), QString(), QStringLiteral("/r")})
        .add({kFolder, STATUS_DIR_LEFT, 1, QStringLiteral("odd"), QStringLiteral("/l"), QStringLiteral("/r")});
    ReportColumns columns;   // no data columns, no labels
    columns.version = columns.time = columns.size = false;
    const ReportSource source = rows.Source();
    // A name at indent n has n - 1 tabs before it, so "both" at 1 has none and "same" at 2 has
    // one. Options 0, 2, 4 and 6 add a status to some rows; 3, 5 and 7 put folders in brackets.
    // Options 2 and 3 leave out rows found only on the right, 4 and 5 those only on the left.
    struct Case {
        int option;
        QStringList lines;
    } const cases[] = {
        {0,
         {"both\t(Both)", "\tdiff\t\t(Different)", "\tlfile\t\t(Left-only)", "\trfile\t\t(Right-only)",
          "ldir\t(Left-only)", "rdir\t(Right-only)", "odd\t======= SOMETHING WRONG ======="}},
        {2, {"both", "\tsame\t", "\tdiff\t\t(Different)", "\tlfile\t", "ldir", "odd\t======= SOMETHING WRONG ======="}},
        {4, {"both", "\tsame\t", "\tdiff\t\t(Different)", "\trfile\t", "rdir", "odd\t======= SOMETHING WRONG ======="}},
        {6,
         {"both\t(Both)", "\tsame\t\t(Same)", "\tdiff\t\t(Different)", "\tlfile\t\t(Left-only)", "\trfile\t\t(Right-only)",
          "ldir\t(Left-only)", "rdir\t(Right-only)", "odd\t======= SOMETHING WRONG ======="}},
        {3, {"[both]", "\tsame\t", "\tdiff\t", "\tlfile\t", "[ldir]", "odd\t======= SOMETHING WRONG ======="}},
        {5, {"[both]", "\tsame\t", "\tdiff\t", "\trfile\t", "[rdir]", "odd\t======= SOMETHING WRONG ======="}},
        {7,
         {"[both]\t\t[both]\t(Both)", "\tsame\t\tsame\t\t(Same)", "\tdiff\t\tdiff\t\t(Different)",
          "\tlfile\t\t\t\t(Left-only)", "\t\t\trfile\t\t(Right-only)", "[ldir]\t(Left-only)",
          "\t\t[rdir]\t(Right-only)", "odd\t======= SOMETHING WRONG ======="}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Body(BuildReportText(source, c.option, 1, columns)), c.lines) << c.option;
    // Option 1 is option 7 without the identical files.
    QStringList only = Body(BuildReportText(source, 7, 1, columns));
    // Index 1 is the line of "same", the one identical file in the list.
    only.removeAt(1);
    EXPECT_EQ(Body(BuildReportText(source, 1, 1, columns)), only);
}

// In normal text a different file shows both values, as in 1.0<->2.0, while an identical one shows
// the left value alone, although the right side has its own here. The blank inside a time becomes
// "::" in option 6 and stays a blank in option 7. With full paths, option 6 gives the left path a
// line of its own before the right one.
TEST(TextReport, FieldsOfTheFileRows)
{
    HandRows rows;
    rows.add({kFile, STATUS_FILE_DIFF, 1, QStringLiteral("d.txt"), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFile, STATUS_FILE_SAME, 1, QStringLiteral("s.txt"), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFile, STATUS_FILE_RIGHT, 1, QStringLiteral("r.txt"), QString(), QStringLiteral("/r")});
    const ReportSource source = rows.Source();
    EXPECT_EQ(Body(BuildReportText(source, 6, 0, AllColumns())),
              (QStringList{"./d.txt\tVersion: 1.0<->2.0\tTime: 01/02/2026::10:30<->Time: 03/04/2026::11:45\t"
                           "Size: 1,234<->56 bytes\t\t(Different)",
                           "./s.txt\tVersion: 1.0\tTime: 01/02/2026::10:30\tSize: 1,234 bytes\t\t(Same)",
                           "./r.txt\tVersion: 2.0\tTime: 03/04/2026::11:45\tSize: 56 bytes\t\t(Right-only)"}));
    EXPECT_EQ(Body(BuildReportText(source, 6, 2, AllColumns())),
              (QStringList{"/l/d.txt", "/r/d.txt\tVersion: 1.0<->2.0\tTime: 01/02/2026::10:30<->Time: 03/04/2026::11:45\t"
                                       "Size: 1,234<->56 bytes\t\t(Different)",
                           "/l/s.txt", "/r/s.txt\tVersion: 1.0\tTime: 01/02/2026::10:30\tSize: 1,234 bytes\t\t(Same)",
                           "/r/r.txt\tVersion: 2.0\tTime: 03/04/2026::11:45\tSize: 56 bytes\t\t(Right-only)"}));
    EXPECT_EQ(Body(BuildReportText(source, 7, 2, AllColumns())),
              (QStringList{"/l/d.txt\tVersion: 1.0\tTime: 01/02/2026 10:30\tSize: 1,234 bytes\t"
                           "/r/d.txt\tVersion: 2.0\tTime: 03/04/2026 11:45\tSize: 56 bytes\t\t(Different)",
                           "/l/s.txt\tVersion: 1.0\tTime: 01/02/2026 10:30\tSize: 1,234 bytes\t"
                           "/r/s.txt\tVersion: 2.0\tTime: 03/04/2026 11:45\tSize: 56 bytes\t\t(Same)",
                           "\t\t\t\t/r/r.txt\tVersion: 2.0\tTime: 03/04/2026 11:45\tSize: 56 bytes\t\t(Right-only)"}));

    // Without the time of day the text is cut at its blank: "01/02/2026 10:30" becomes
    // "01/02/2026".
    ReportColumns dateOnly = AllColumns();
    dateOnly.version = dateOnly.size = dateOnly.diffStatus = false;
    dateOnly.hhmmss = false;
    EXPECT_EQ(Body(BuildReportText(source, 6, 1, dateOnly)),
              (QStringList{"d.txt\tTime: 01/02/2026<->Time: 03/04/2026\t", "s.txt\tTime: 01/02/2026\t",
                           "r.txt\tTime: 03/04/2026\t"}));
}

TEST(TextReport, ATimeWithoutABlank)
{
    HandRow row{kFile, STATUS_FILE_LEFT, 1, QStringLiteral("f"), QStringLiteral("/l"), QString()};
    row.time[0] = QStringLiteral("01/02/2026");
    HandRows rows;
    rows.add(row);
    ReportColumns columns = AllColumns();
    columns.version = columns.size = columns.diffStatus = false;
    for (const bool hhmmss : {true, false}) {
        columns.hhmmss = hhmmss;
        // The date is what stands before the blank. With no blank, the full form keeps the whole
        // text and the short form finds no date, so only the label is left.
        const QString time = hhmmss ? QStringLiteral("01/02/2026") : QString();
        EXPECT_EQ(Body(BuildReportText(rows.Source(), 6, 1, columns)), QStringList{"f\tTime: " + time + u'\t'});
        EXPECT_EQ(Body(BuildReportText(rows.Source(), 7, 1, columns)),
                  QStringList{"f\tTime: " + time + QStringLiteral("\t\t\t")});
    }
}

// The spreadsheet layout lines up the right side's blocks of every row: each starts after M + k
// tabs (M the deepest indent, k the data columns) and indents its name as the left one, so a
// right name at indent n stands in cell M + k + n - 1. The top level of the list has indent 1.
TEST(TextReport, TheSpreadsheetLinesUpTheRightSide)
{
    // The ".." row is there to show that it neither takes a line nor moves the others: six lines
    // are expected from seven rows.
    HandRows rows;
    rows.add({kFolder, STATUS_DIR_BOTH, 0, QStringLiteral(".."), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFolder, STATUS_DIR_BOTH, 1, QStringLiteral("a"), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFolder, STATUS_DIR_BOTH, 2, QStringLiteral("b"), QStringLiteral("/l/a"), QStringLiteral("/r/a")})
        .add({kFile, STATUS_FILE_DIFF, 3, QStringLiteral("deep"), QStringLiteral("/l/a/b"), QStringLiteral("/r/a/b")})
        .add({kFolder, STATUS_DIR_RIGHT, 2, QStringLiteral("c"), QString(), QStringLiteral("/r/a")})
        .add({kFile, STATUS_FILE_LEFT, 1, QStringLiteral("top"), QStringLiteral("/l"), QString()})
        .add({kFile, STATUS_FILE_RIGHT, 1, QStringLiteral("top2"), QString(), QStringLiteral("/r")});
    // Each step turns on one more data column, so k is both the loop counter and the number of
    // columns that push the right side outwards.
    for (int k = 0; k <= 3; ++k) {
        ReportColumns columns;
        columns.version = k >= 1;
        columns.time = k >= 2;
        columns.size = k >= 3;
        columns.diffStatus = false;
        // Runs parallel to names below and to the report lines, without the ".." row.
        const int indents[] = {1, 2, 3, 2, 1, 1};   // M = 3
        const QStringList lines = Body(BuildReportText(rows.Source(), 7, 1, columns));
        ASSERT_EQ(lines.size(), 6) << k;
        const char* const names[] = {"a", "b", "deep", "c", "top", "top2"};
        for (int i = 0; i < 6; ++i) {
            const QStringList cells = lines[i].split(u'\t');
            if (i == 4)
                continue;   // left only: no right block
            // The pattern must match a whole cell, with or without folder brackets, so "top" is
            // not found in "top2".
            const QRegularExpression name(QStringLiteral("^\\[?") + QLatin1String(names[i]) + QStringLiteral("\\]?$"));
            // A row on both sides holds the name twice, and the last match is the right one. For
            // "deep" with k = 2 the cell is 3 + 2 + 3 - 1 = 7.
            EXPECT_EQ(cells.lastIndexOf(name), 3 + k + indents[i] - 1) << "k " << k << ": " << qPrintable(lines[i]);
        }
    }
}

// The name ".." drops a row whether it is a folder or a file, and a file whose status, 7, lies
// outside 0 to 3 is dropped without the warning text that a bad folder gets.
TEST(TextReport, TheDotDotRowAndStrangeFilesAreNeverWritten)
{
    HandRows rows;
    rows.add({kFolder, STATUS_DIR_LEFT, 0, QStringLiteral(".."), QStringLiteral("/l"), QString()})
        .add({kFile, STATUS_FILE_DIFF, 0, QStringLiteral(".."), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFile, 7, 1, QStringLiteral("strange"), QStringLiteral("/l"), QStringLiteral("/r")});
    for (int option = 0; option < 8; ++option) {
        for (int names = 0; names < 3; ++names)
            EXPECT_EQ(Body(BuildReportText(rows.Source(), option, names, AllColumns())), QStringList()) << option;
    }
}

TEST(TextReport, FullPathsDropTheFolderLinesOfNormalTextOnly)
{
    HandRows rows;
    // "bad" is marked as right only but has just a left path, so it should give the warning line
    // wherever folders are written.
    rows.add({kFolder, STATUS_DIR_BOTH, 1, QStringLiteral("Docs"), QStringLiteral("/l"), QStringLiteral("/r")})
        .add({kFolder, STATUS_DIR_RIGHT, 1, QStringLiteral("bad"), QStringLiteral("/l"), QString()});
    ReportColumns columns = AllColumns();
    columns.diffStatus = false;
    // With full paths even the warning line of the bad folder is missing here, since the whole
    // folder line is left out.
    for (int option : {0, 2, 4, 6})
        EXPECT_EQ(Body(BuildReportText(rows.Source(), option, 2, columns)), QStringList()) << option;
    // The spreadsheet keeps its folder lines but shows the bare name, not the full path. The four
    // tabs are the deepest indent, 1, plus three data columns.
    EXPECT_EQ(Body(BuildReportText(rows.Source(), 7, 2, columns)),
              (QStringList{"[Docs]\t\t\t\t[Docs]", "bad\t======= SOMETHING WRONG ======="}));
    EXPECT_EQ(Body(BuildReportText(rows.Source(), 7, 0, columns)),
              (QStringList{"[./Docs/]\t\t\t\t[./Docs/]", "bad/\t======= SOMETHING WRONG ======="}));
    // A relative folder ends in "/." in normal text, while the spreadsheet writes "./Docs/" in
    // brackets.
    EXPECT_EQ(Body(BuildReportText(rows.Source(), 6, 0, columns)),
              (QStringList{"Docs/.", "bad/.\t======= SOMETHING WRONG ======="}));
}

TEST(TextReport, OnlyTheSpreadsheetHasAByteOrderMark)
{
    const QString text = QStringLiteral("a\n");
    struct Case {
        int option;
        TextEncoding encoding;
        // UTF-16 text contains zero bytes, so those entries pass their length; a plain literal
        // would end at the first zero. The marks are separate literals because an "a" directly
        // after a hex escape would be read as another hex digit.
        QByteArray bytes;
    } const cases[] = {
        {6, TE_ANSI, "a\n"},
        {6, TE_UTF16LE, QByteArray("a\0\n\0", 4)},
        {6, TE_UTF16BE, QByteArray("\0a\0\n", 4)},
        {6, TE_UTF8, "a\n"},
        {7, TE_ANSI, "a\n"},
        {7, TE_UTF16LE, QByteArray("\xFF\xFE" "a\0\n\0", 6)},
        {7, TE_UTF16BE, QByteArray("\xFE\xFF\0a\0\n", 6)},
        {7, TE_UTF8, "\xEF\xBB\xBF" "a\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeReportText(text, c.option, c.encoding), c.bytes) << c.option << " " << int(c.encoding);
}

// ---- Writing -------------------------------------------------------------------------------------

/// Writes past limit bytes of a file fail (EFBIG) while it lives, as on a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, and the destructor goes the other way
    // round, so the low limit is never in force with the old handler.
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // code under test can handle.
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        // Only the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again afterwards.
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit applies to every file the process writes, the test's own included, so objects of
    // this class live in a narrow block and end before the results are read.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the old limit when it is destroyed, while the first object is still
    // meant to hold the low one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old;
    sighandler_t m_oldHandler;
};

// Three ways to fail: an empty path, a folder that does not exist, and a write that stops midway.
// The same call must then succeed once the limit is gone.
TEST(TextReport, AFailedWriteLeavesTheEarlierFile)
{
    HandRows rows;
    rows.add({kFile, STATUS_FILE_DIFF, 1, QStringLiteral("d"), QStringLiteral("/l"), QStringLiteral("/r")});
    testsupport::TempDir dir;
    EXPECT_FALSE(WriteReport(QString(), rows.Source(), 6, TE_UTF8, 0, AllColumns()));
    EXPECT_FALSE(WriteReport(dir.file(QStringLiteral("missing/report.txt")), rows.Source(), 6, TE_UTF8, 0, AllColumns()));

    const QString path = dir.file(QStringLiteral("report.txt"));
    // Written before the limit is set, so there is a complete earlier file to lose.
    ASSERT_TRUE(plat::writeFileAtomically(path, "earlier report"));
    {
        // A disk that takes no more than 16 bytes of a file: the report's text does not fit.
        FileSizeLimit limit(16);
        // The first header line alone has 28 characters, so 16 bytes cannot hold the report in any
        // encoding.
        EXPECT_FALSE(WriteReport(path, rows.Source(), 6, TE_UTF8, 0, AllColumns()));
    }
    QByteArray kept;
    ASSERT_TRUE(plat::readWholeFile(path, kept));
    EXPECT_EQ(kept, "earlier report");
    std::vector<FolderEntry> entries;
    ListFolderEntries(dir.path(), false, entries);
    // The folder may hold only report.txt; a leftover from the failed write would make it two.
    ASSERT_EQ(entries.size(), 1u) << "no temporary file stays behind";
    ASSERT_TRUE(WriteReport(path, rows.Source(), 6, TE_UTF8, 0, AllColumns()));
    QByteArray replaced;
    ASSERT_TRUE(plat::readWholeFile(path, replaced));
    // The successful write replaces the file from its first byte and leaves nothing of the earlier
    // text in front.
    EXPECT_TRUE(replaced.startsWith("1st DIR [/l] vs 2nd DIR [/r]")) << replaced.constData();
}

// A report far longer than one piece of what is written at a time: the file is the text built
// whole, encoded whole, in every encoding and with or without the byte-order mark, and a disk
// that fills at any point leaves the earlier report and no temporary file.
TEST(TextReport, ALongReportIsWrittenPieceByPieceAsTheWholeTextWouldBe)
{
    testsupport::ScopedAnsiCodePage ansi(1252);
    HandRows rows;
    for (int i = 0; i < 3000; ++i) {
        // Status, indent and missing right paths repeat with periods 4, 3 and 5, so the lines vary
        // in length and form. The accented letters take one byte in code page 1252 and two in
        // UTF-8 and UTF-16, so piece sizes in characters and in bytes do not agree.
        rows.add({kFile, i % 4, 1 + i % 3, QStringLiteral("file-%1-\u00e9\u00e8.txt").arg(i), QStringLiteral("/left/a"),
                  i % 5 == 0 ? QString() : QStringLiteral("/right/b")});
    }
    testsupport::TempDir dir;
    for (int option : {6, 7}) {
        const QString text = BuildReportText(rows.Source(), option, 0, AllColumns());
        // Also secures the failing rounds below: each character takes at least one byte, so a
        // limit under 200000 is too small for option 6 in each encoding.
        ASSERT_GT(text.size(), 200000);
        for (int encoding = 0; encoding < 4; ++encoding) {
            const QString path = dir.file(QStringLiteral("report-%1-%2.txt").arg(option).arg(encoding));
            ASSERT_TRUE(WriteReport(path, rows.Source(), option, TextEncoding(encoding), 0, AllColumns()));
            QByteArray written;
            ASSERT_TRUE(plat::readWholeFile(path, written));
            EXPECT_EQ(written, EncodeReportText(text, option, TextEncoding(encoding)))
                << "option " << option << ", encoding " << encoding;
        }
    }

    const QString path = dir.file(QStringLiteral("report.txt"));
    // The fixed seed gives the same encodings and limits on every run, so a failing round can be
    // repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 12; ++round) {
        // Written anew in each round and outside the limit, so every round starts from a complete
        // earlier file.
        ASSERT_TRUE(plat::writeFileAtomically(path, "earlier report"));
        const int encoding = int(random.bounded(4));
        {
            // The limit lies between 1 and 199999 bytes, so the write can break off near the
            // start, between pieces or inside one.
            FileSizeLimit limit(rlim_t(random.bounded(1, 200000)));
            EXPECT_FALSE(WriteReport(path, rows.Source(), 6, TextEncoding(encoding), 0, AllColumns())) << round;
        }
        QByteArray kept;
        ASSERT_TRUE(plat::readWholeFile(path, kept));
        EXPECT_EQ(kept, "earlier report") << round;
    }
    std::vector<FolderEntry> entries;
    ListFolderEntries(dir.path(), false, entries);
    // Two options in four encodings make eight files, and report.txt is the ninth; the twelve
    // failed rounds must add none.
    EXPECT_EQ(entries.size(), 9u) << "the eight reports and the earlier one, no temporary file";
}

} // namespace
