// The compare driver on files in a temporary folder: blocks and their operations, the run
// status, the options, the missing-line-end widening, and failures that must not crash or
// pass for success.
#include "tabrith/engine/DiffDriver.h"
#include "tabrith/engine/EngineText.h"

#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/MemoryLimit.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

struct Block {
    int leftFirst, leftLast, rightFirst, rightLast;
    DiffOpCode op;
    bool operator==(const Block&) const = default;
};

// Found by gtest through the argument's type, so a failed EXPECT_EQ on two block lists prints
// their fields instead of raw bytes. The operation is printed as its number.
std::ostream& operator<<(std::ostream& os, const Block& b)
{
    return os << "{" << b.leftFirst << "," << b.leftLast << "," << b.rightFirst << "," << b.rightLast << ",op "
              << int(b.op) << "}";
}

class DiffDriverTest : public ::testing::Test {
protected:
    // Must stay declared before `tree`, which is built from its path: members are initialised in
    // the order of declaration.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree{dir.path()};
    CDiffDriver driver;
    CDiffRangeList list;

    /// One rescan as the compare document runs it.
    int compare(const QByteArray& left, const QByteArray& right, const DiffCompareOptions& options = {})
    {
        // Both names are written afresh by each call, so a test may compare several pairs in a
        // row. Later lines of a test can also rely on right.txt being there.
        tree.file("left.txt", left).file("right.txt", right);
        return comparePaths(tree.path("left.txt"), tree.path("right.txt"), options);
    }

    // Sets everything a run depends on before it starts, so nothing from an earlier call in the
    // same test leaks in. A call without options puts the defaults back.
    int comparePaths(const QString& left, const QString& right, const DiffCompareOptions& options = {})
    {
        driver.SetOptions(options);
        // The last argument keeps the two input files. With false the run may delete them, which
        // would break tests that compare the same path again.
        driver.SetPaths(left, right, true);
        driver.SetDiffList(&list);
        driver.SetCreateDiffList(true);
        // A run adds to what the list already holds, and a new list starts with 64 default blocks.
        // Without this, `blocks()` would return those or the blocks of the run before.
        list.Reset();
        return driver.CompareFiles();
    }

    // Copies only the file lines and the operation. Pane lines, ghost lines and links are left
    // out, so tests that care about them read the list directly.
    std::vector<Block> blocks() const
    {
        std::vector<Block> out;
        for (int i = 0; i < list.GetSize(); ++i) {
            const DiffRangeInfo* b = list.GetAt(i);
            out.push_back({b->leftFirst, b->leftLast, b->rightFirst, b->rightLast, b->op});
        }
        return out;
    }

    // A run that fails leaves the driver's status alone, so after a failure this still describes
    // the last good run. Check the result of the run first.
    DiffRunStatus status() const
    {
        DiffRunStatus s;
        driver.GetStatus(s);
        return s;
    }
};

DiffCompareOptions options(int mode, bool ignoreCase = false, bool ignoreBlank = false, bool eol = true)
{
    DiffCompareOptions o;
    o.whitespaceMode = mode;
    o.ignoreCase = ignoreCase;
    o.ignoreBlankLines = ignoreBlank;
    o.eolSensitive = eol;
    return o;
}

} // namespace

TEST_F(DiffDriverTest, SamePathOnBothSidesIsIdentical)
{
    tree.file("one.txt", "a\nb\nc");
    // The result 1 says only that the run worked. Whether the files are equal is told by the
    // status, so each test checks the two separately.
    ASSERT_EQ(comparePaths(tree.path("one.txt"), tree.path("one.txt")), 1);
    EXPECT_EQ(status().identical, 1);
    EXPECT_EQ(status().binary, 0);
    EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(DiffDriverTest, BlocksForTheCommonShapes)
{
    struct Case {
        QByteArray left, right;
        std::vector<Block> expected;
        const char* why;
    };
    const Case cases[] = {
        {"", "a\nb\nc\n", {{0, -1, 0, 2, DO_ADDED}}, "empty left file against three lines"},
        {"a\nb\nc\n", "", {{0, 2, 0, -1, DO_REMOVED}}, "three lines against an empty file"},
        {"1\n2\n3\n", "1\nX\n3\n", {{1, 1, 1, 1, DO_CHANGED}}, "a changed middle line, real line numbers"},
        {"1\n2\n3\n4\n", "1\n3\n4\n5\n", {{1, 1, 1, 0, DO_REMOVED}, {4, 3, 3, 3, DO_ADDED}}, "removed and added"},
        {"a\nb\n", "c\nd\n", {{0, 1, 0, 1, DO_CHANGED}}, "all different"},
        {"a\nb\n", "a\nb\n", {}, "all equal"},
        {"a\r\nb\r\n", "a\nb\n", {{0, 1, 0, 1, DO_CHANGED}}, "line ends take part"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compare(c.left, c.right), 1) << c.why;
        EXPECT_EQ(blocks(), c.expected) << c.why;
        // An empty block list and the identical flag must agree for text files, whatever kind of
        // block is found.
        EXPECT_EQ(status().identical, c.expected.empty() ? 1 : 0) << c.why;
    }
}

TEST_F(DiffDriverTest, NewBlocksCarryNoPaneLinesAndNoGhosts)
{
    ASSERT_EQ(compare("a\n", "b\n"), 1);
    ASSERT_EQ(list.GetSize(), 1);
    const DiffRangeInfo* b = list.GetAt(0);
    EXPECT_EQ(b->leftPaneFirst, 0);
    EXPECT_EQ(b->leftPaneLast, 0);
    EXPECT_EQ(b->rightPaneFirst, 0);
    EXPECT_EQ(b->rightPaneLast, 0);
    EXPECT_EQ(b->leftGhostFirst, -1);
    EXPECT_EQ(b->rightGhostFirst, -1);
    EXPECT_EQ(b->nextLink, -1);
    EXPECT_EQ(b->prevLink, -1);
}

TEST_F(DiffDriverTest, OptionsChangeTheBlocks)
{
    struct Case {
        QByteArray left, right;
        DiffCompareOptions options;
        bool identical;
        const char* why;
    };
    // Mode 1 turns a run of white space into one space but never into nothing, so "ab" and "a b"
    // stay different. A run at the end of a line also takes the line end with it: "a \n" counts as
    // "a" while "a\n" keeps its line end, so these differ too. Mode 2 drops the space alone and
    // both become "a\n".
    const Case cases[] = {
        {"a  b\n", "a b\n", options(0), false, "mode 0: white space counts"},
        {"a  b\n", "a b\n", options(1), true, "mode 1: amount of white space"},
        {"a \n", "a\n", options(1), false, "mode 1: trailing white space on one side"},
        {"a \n", "a\n", options(2), true, "mode 2: all white space"},
        {"ab\n", "a b\n", options(1), false, "mode 1: white space against none"},
        {"ab\n", "a b\n", options(2), true, "mode 2: white space against none"},
        {"Hello\n", "hello\n", options(0), false, "case counts"},
        {"Hello\n", "hello\n", options(0, true), true, "case ignored"},
        {"a\r\nb\r\n", "a\nb\n", options(0, false, false, false), true, "line ends ignored"},
        {"a\r\nb", "a\nb\n", options(0, false, false, false), true, "line ends ignored, also a missing one"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compare(c.left, c.right, c.options), 1) << c.why;
        EXPECT_EQ(status().identical, c.identical ? 1 : 0) << c.why;
        // This holds for text only. Two different binary files are not identical and still give an
        // empty list, as BinaryPairs shows.
        EXPECT_EQ(list.GetSize() == 0, c.identical) << c.why;
    }
}

TEST_F(DiffDriverTest, BlankLineChangesBecomeIgnoredBlocks)
{
    ASSERT_EQ(compare("a\n\n\nb\nc\n", "a\nb\nX\n", options(0, false, true)), 1);
    EXPECT_EQ(blocks(), (std::vector<Block>{{1, 2, 1, 0, DO_IGNORED}, {4, 4, 2, 2, DO_CHANGED}}));
    EXPECT_EQ(status().identical, 0) << "an ignorable change is still a change";

    ASSERT_EQ(compare("a\n\nb\n", "a\nb\n", options(0, false, true)), 1);
    EXPECT_EQ(blocks(), (std::vector<Block>{{1, 1, 1, 0, DO_IGNORED}}));
    EXPECT_EQ(status().identical, 0);

    // Blank means no characters before the line end. The white-space mode is 0 here, so the space
    // counts and the removal is reported as a normal one.
    ASSERT_EQ(compare("a\n \nb\n", "a\nb\n", options(0, false, true)), 1);
    EXPECT_EQ(blocks(), (std::vector<Block>{{1, 1, 1, 0, DO_REMOVED}})) << "one space is not blank";
}

TEST_F(DiffDriverTest, MissingFinalLineEnd)
{
    ASSERT_EQ(compare("a\nx", "a\nx\n"), 1);
    EXPECT_EQ(status().leftMissingEol, 1);
    EXPECT_EQ(status().rightMissingEol, 0);
    ASSERT_EQ(blocks(), (std::vector<Block>{{1, 1, 1, 1, DO_CHANGED}}));
    // The right buffer holds one line more (the empty one after its final line end).
    driver.AddMissingEolDiff(2, 3, status().rightMissingEol);
    // The right side has 3 buffer lines, so its last index is 2 and the block grows from 1,1 to
    // 1,2. The left side, which lacks the line end, stays as it was.
    EXPECT_EQ(blocks(), (std::vector<Block>{{1, 1, 1, 2, DO_CHANGED}}));

    // With blank lines ignored the engine does not report the missing line end.
    ASSERT_EQ(compare("a\nx", "a\nx\n", options(0, false, true)), 1);
    EXPECT_EQ(status().leftMissingEol, 0);
    EXPECT_EQ(status().identical, 1);
}

// The side that has its final line end owns one more empty line, and that side is the one to grow.
// With `rightMissingEol` 1 this is the left side, with 0 the right side.
TEST_F(DiffDriverTest, AddMissingEolDiffTable)
{
    struct Case {
        std::vector<Block> before;
        int leftLines, rightLines, rightMissingEol;
        std::vector<Block> after;
        const char* why;
    };
    const Case cases[] = {
        {{}, 3, 4, 1, {{2, 2, 4, 3, DO_REMOVED}}, "empty list, right lacks its line end"},
        {{}, 4, 3, 0, {{4, 3, 2, 2, DO_ADDED}}, "empty list, left lacks its line end"},
        {{{0, -1, 0, 1, DO_ADDED}}, 1, 3, 1, {{0, 0, 0, 1, DO_CHANGED}}, "an addition becomes a change"},
        {{{0, 1, 0, -1, DO_REMOVED}}, 3, 1, 0, {{0, 1, 0, 0, DO_CHANGED}}, "a removal becomes a change"},
        {{{0, 0, 0, 0, DO_CHANGED}}, 1, 2, 0, {{0, 0, 0, 1, DO_CHANGED}}, "a change is widened"},
    };
    for (const Case& c : cases) {
        // No compare runs here. The blocks are put in by hand, so the list must be emptied of its
        // default blocks and of the previous case.
        list.Reset();
        driver.SetDiffList(&list);
        for (const Block& b : c.before)
            driver.AddRange(b.leftFirst, b.leftLast, b.rightFirst, b.rightLast, b.op);
        driver.AddMissingEolDiff(c.leftLines, c.rightLines, c.rightMissingEol);
        EXPECT_EQ(blocks(), c.after) << c.why;
    }
}

TEST_F(DiffDriverTest, BinaryPairs)
{
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    const QByteArray bin("\x01\x00\x02\n", 4);
    ASSERT_EQ(compare(bin, bin), 1);
    EXPECT_EQ(status().binary, 1);
    EXPECT_EQ(status().identical, 1);
    EXPECT_EQ(list.GetSize(), 0);

    // One binary side is enough to make the pair binary. The text side has no final line end, but
    // that is not reported, since no lines are compared.
    ASSERT_EQ(compare(bin, "text without line end"), 1);
    EXPECT_EQ(status().binary, 1);
    EXPECT_EQ(status().identical, 0);
    EXPECT_EQ(status().leftMissingEol, 0);
    EXPECT_EQ(status().rightMissingEol, 0);
    EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(DiffDriverTest, OptionRoundTripAndDerivedValues)
{
    struct Case {
        DiffCompareOptions in;
        DiffCompareOptions out;
        int spaceChange, allSpace, someChanges, lengthVaries, lineEnds;
    };
    // `lineEnds` is the reverse of `eolSensitive`, and `someChanges` is set as soon as one option
    // loosens the compare. `lengthVaries` goes with the white-space modes alone, because ignoring
    // case leaves the length of a line as it is. Mode 3 sets neither white-space flag and so reads
    // back as mode 0.
    const Case cases[] = {
        {options(0), options(0), 0, 0, 0, 0, 0},
        {options(1), options(1), 1, 0, 1, 1, 0},
        {options(2), options(2), 0, 1, 1, 1, 0},
        {options(0, true), options(0, true), 0, 0, 1, 0, 0},
        {options(0, false, true), options(0, false, true), 0, 0, 1, 0, 0},
        {options(0, false, false, false), options(0, false, false, false), 0, 0, 1, 0, 1},
        // Outside 0 to 2: neither white-space option, but lines may vary in length.
        {options(3), options(0), 0, 0, 1, 1, 0},
    };
    // One driver goes through all cases, so every call of SetOptions must also clear what the case
    // before had set. The strictest row comes first and the loosened ones follow.
    for (const Case& c : cases) {
        driver.SetOptions(c.in);
        DiffCompareOptions got;
        driver.GetOptions(got);
        EXPECT_EQ(got.whitespaceMode, c.out.whitespaceMode);
        EXPECT_EQ(got.ignoreCase, c.out.ignoreCase);
        EXPECT_EQ(got.ignoreBlankLines, c.out.ignoreBlankLines);
        EXPECT_EQ(got.eolSensitive, c.out.eolSensitive);
        const EngineOptions& v = driver.GetEngineValues();
        EXPECT_EQ(v.ignoreSpaceChange, c.spaceChange);
        EXPECT_EQ(v.ignoreAllSpace, c.allSpace);
        EXPECT_EQ(v.ignoreSomeChanges, c.someChanges);
        EXPECT_EQ(v.lengthVaries, c.lengthVaries);
        EXPECT_EQ(v.ignoreLineEnds, c.lineEnds);
        // These two do not depend on the options and must come out the same in every row.
        EXPECT_EQ(v.speedHeuristic, 1);
        EXPECT_EQ(v.contextLines, -1);
    }
}

TEST_F(DiffDriverTest, EngineValuesArePutBackAfterEveryRun)
{
    // The engine reads its options from a shared place and not from the driver. A run puts its own
    // values there, and if they stayed, the next user of the engine would compare by them.
    const EngineOptions before = CurrentEngineOptions();
    ASSERT_EQ(compare("a  b\n", "a b\n", options(1, true, true)), 1);
    EXPECT_EQ(CurrentEngineOptions(), before);
    // The failing run leaves by another path than the good one above, and it has to restore the
    // values as well. right.txt still exists from that run, so only the left path fails.
    EXPECT_EQ(comparePaths(dir.file("missing"), tree.path("right.txt"), options(2)), 0);
    EXPECT_EQ(CurrentEngineOptions(), before);
}

TEST_F(DiffDriverTest, AFileThatCannotBeOpenedFailsAndKeepsTheStatus)
{
    QStringList reported;
    driver.SetErrorCallback([&](const QString& text) { reported << text; });
    // A good run comes first so that there is a status to keep. Its `identical` value of 1 is what
    // each failing run below must leave in place.
    ASSERT_EQ(compare("a\n", "a\n"), 1);
    ASSERT_EQ(status().identical, 1);

    tree.file("right.txt", "b\n").folder("sub");
    const struct {
        QString left;
        EngineFailure failure;
    } cases[] = {
        {dir.file("missing.txt"), EngineFailure::OpenFailed},
        {tree.path("sub"), EngineFailure::OpenFailed},
        {QString(), EngineFailure::OpenFailed},
    };
    for (const auto& c : cases) {
        reported.clear();
        EXPECT_EQ(comparePaths(c.left, tree.path("right.txt")), 0);
        EXPECT_EQ(driver.GetLastFailure(), c.failure);
        EXPECT_EQ(status().identical, 1) << "the status of the last good run stays";
        EXPECT_EQ(list.GetSize(), 0);
        // One failure gives exactly one report. A second call for the same run would show the user
        // the same message twice.
        ASSERT_EQ(reported.size(), 1);
        EXPECT_FALSE(reported.front().isEmpty());
    }
    EXPECT_EQ(compare("a\n", "a\n"), 1);
    // A good run clears the failure of the run before, so the caller can ask for it after any run.
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::None);
}

TEST_F(DiffDriverTest, FailureTextsNameThePathAsItIsWritten)
{
    // The run works on the file system's bytes; its texts come back naming the path as the
    // caller wrote it, a byte that is not UTF-8 included, and cut to 1024 characters.
    tree.folder("sub");
    // The byte 0xFE occurs in no valid UTF-8 text. `decodePath` has to carry it through the string
    // so that the text of the failure holds the very same name again.
    const QString oddName = dir.file(plat::decodePath("q\xFE.txt"));
    QString longPath = dir.path();
    // The length comes from many short folder names. A single name beyond the limit of the file
    // system would fail with another error than the missing file expected here. The text starts
    // with 13 characters before the path, so the cut at 1024 leaves 1011 characters of the path
    // and drops the reason.
    while (longPath.size() < 1100)
        longPath += QStringLiteral("/a-folder-that-is-not-there");
    const QString noSuchFile = QStringLiteral("No such file or directory");
    const struct {
        QString left;
        QString text;
        const char* why;
    } cases[] = {
        {oddName, QStringLiteral("Cannot open \"") + oddName + QStringLiteral("\": ") + noSuchFile, "a byte that is no UTF-8"},
        {tree.path("sub"), QStringLiteral("\"") + tree.path("sub") + QStringLiteral("\" is not a file"), "a folder"},
        {QString(), QStringLiteral("Cannot open \"\": ") + noSuchFile, "no path"},
        {longPath, (QStringLiteral("Cannot open \"") + longPath + QStringLiteral("\": ") + noSuchFile).left(1024),
         "a text longer than 1024 characters"},
    };
    tree.file("right.txt", "a\n");
    QStringList reported;
    driver.SetErrorCallback([&](const QString& text) { reported << text; });
    for (const auto& c : cases) {
        reported.clear();
        EXPECT_EQ(comparePaths(c.left, tree.path("right.txt")), 0) << c.why;
        // The stored text and the one given to the callback must be the same, cut included.
        EXPECT_EQ(driver.GetLastFailureText(), c.text) << c.why;
        EXPECT_EQ(reported, QStringList{c.text}) << c.why;
    }
}

TEST(EngineErrorTextTest, ErrorTextsAreThoseOfQt)
{
    // The core words errno values without Qt; the texts must stay those the program showed.
    for (const int error : {0, EACCES, EMFILE, ENOENT, ENOSPC, EIO, EISDIR, ENOTDIR, ELOOP, EBADF, ENAMETOOLONG, EROFS}) {
        EXPECT_EQ(EngineText(EngineErrorText(error)), qt_error_string(error)) << error;
    }
    // Set directly before the call, since other library calls may change errno. Qt is given EPERM
    // outright, so only the engine's function has to read errno.
    errno = EPERM;
    EXPECT_EQ(EngineText(EngineErrorText(-1)), qt_error_string(EPERM)) << "-1 stands for errno";
}

TEST_F(DiffDriverTest, InputsOf2GiBAreRefused)
{
    // A sparse file: no disk space is used.
    const QString big = dir.file("big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size is exactly the limit, so the limit itself is already refused and the largest
        // accepted file is one byte smaller.
        ASSERT_TRUE(f.resize(kMaxEngineFileSize));
    }
    tree.file("small.txt", "a\n");
    EXPECT_EQ(comparePaths(big, tree.path("small.txt")), 0);
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::TooLarge);
    // The sides are swapped because each file's size has to be checked, not only that of the
    // first.
    EXPECT_EQ(comparePaths(tree.path("small.txt"), big), 0);
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::TooLarge);
}

TEST_F(DiffDriverTest, ARunThatFailsInsideTheEngineReportsIt)
{
    // The pair is built by hand and marked as having files, which skips the checks that
    // CompareFiles makes first. The missing file is then noticed only when the engine reads it,
    // hence ReadFailed and not OpenFailed.
    EngineFilePair pair;
    pair.files[0].hasFile = true;
    pair.files[0].name = EnginePath(dir.file("gone.txt"));
    pair.files[1].hasFile = true;
    pair.files[1].name = EnginePath(dir.file("gone.txt"));
    QString reported;
    driver.SetErrorCallback([&](const QString& text) { reported = text; });
    // Starts with three records so that the empty script afterwards proves that a failed run
    // clears it. A caller must not find old changes there.
    std::vector<ChangeRecord> script(3);
    int binary = 0;
    EXPECT_EQ(driver.RunEngine(pair, script, binary), 0);
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::ReadFailed);
    EXPECT_TRUE(reported.contains("gone.txt"));
}

TEST_F(DiffDriverTest, LittleEndianUcs2IsComparedAsUtf8)
{
    // "a\nb\n" in UCS-2 little-endian with its mark, against the same text as UTF-8.
    const QByteArray ucs2("\xFF\xFE" "a\0\n\0b\0\n\0", 10);
    const QString tempFolder = plat::privateTempFolder();
    // Counts the converted copies by their name prefix. The count is compared with the one before
    // the run, so copies that were already in the folder do no harm.
    auto converted = [&] { return QDir(tempFolder).entryList({"_WM*"}, QDir::Files).size(); };
    const qsizetype before = converted();

    ASSERT_EQ(compare(ucs2, "a\nb\n"), 1);
    // The bytes of the left file contain zeros, which would make it binary if it were read as it
    // stands. The 0 shows that the converted text was compared.
    EXPECT_EQ(status().binary, 0);
    EXPECT_EQ(status().identical, 1);
    EXPECT_EQ(converted(), before) << "the converted copy is deleted after the run";
    EXPECT_TRUE(QFile::exists(tree.path("left.txt"))) << "keepFiles protects the given file";

    ASSERT_EQ(compare(ucs2, "a\nc\n"), 1);
    EXPECT_EQ(blocks(), (std::vector<Block>{{1, 1, 1, 1, DO_CHANGED}}));
}

TEST_F(DiffDriverTest, BlocksAddedCountsTheListAfterTheRun)
{
    tree.file("l.txt", "a\nb\n").file("r.txt", "x\nb\ny\n");
    CDiffRangeList fresh;   // starts with 64 default blocks
    driver.SetPaths(tree.path("l.txt"), tree.path("r.txt"), true);
    driver.SetDiffList(&fresh);
    // The setter returns the value it replaces: false on the new driver, and true when it is
    // switched off further down.
    EXPECT_FALSE(driver.SetCreateDiffList(true));
    ASSERT_EQ(driver.CompareFiles(), 1);
    // The run finds two blocks, "a" changed to "x" and the added "y". They go behind the 64
    // default ones, because this list is deliberately not reset, and `GetBlocksAdded` gives the
    // size of the whole list, 66 and not 2.
    EXPECT_EQ(fresh.GetSize(), 66);
    EXPECT_EQ(driver.GetBlocksAdded(), 66);
    EXPECT_TRUE(driver.SetCreateDiffList(false));
    fresh.Reset();
    ASSERT_EQ(driver.CompareFiles(), 1);
    EXPECT_EQ(fresh.GetSize(), 0) << "no blocks unless asked for";
}

TEST_F(DiffDriverTest, TheErrorCallbackMayStartAnotherRun)
{
    // The owner may answer a failure with a dialog whose event loop starts the next rescan:
    // a run started from inside the callback must not wait for the one that called it.
    tree.file("good.txt", "a\n");
    // Stays -1 if the callback is never called, which tells that case from an inner run that
    // failed with 0.
    int nested = -1;
    bool inside = false;
    driver.SetErrorCallback([&](const QString&) {
        if (inside)
            return;
        inside = true;
        // The inner run has its own driver and list, so it shares only what the engine itself
        // shares between runs.
        CDiffDriver other;
        CDiffRangeList otherList;
        other.SetPaths(tree.path("good.txt"), tree.path("good.txt"), true);
        other.SetDiffList(&otherList);
        other.SetCreateDiffList(true);
        otherList.Reset();
        nested = other.CompareFiles();
        inside = false;
    });
    EXPECT_EQ(comparePaths(dir.file("missing.txt"), tree.path("good.txt")), 0);
    EXPECT_EQ(nested, 1);
    // The inner run succeeds, yet the outer driver must still report its own failure afterwards.
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::OpenFailed);
}

TEST_F(DiffDriverTest, OneUcs2FileOnBothSidesIsConvertedOnce)
{
    // The given files may be deleted (keepFiles 0): converting the path a second time would
    // find the input gone and fail the run.
    const QByteArray ucs2("\xFF\xFE" "a\0\n\0", 6);
    tree.file("same.txt", ucs2);
    driver.SetPaths(tree.path("same.txt"), tree.path("same.txt"), false);
    driver.SetDiffList(&list);
    driver.SetCreateDiffList(true);
    list.Reset();
    ASSERT_EQ(driver.CompareFiles(), 1);
    EXPECT_EQ(status().identical, 1);
    EXPECT_EQ(status().binary, 0);
    EXPECT_EQ(list.GetSize(), 0);
    // Stricter than a count before and after: no converted copy at all may be left in the folder.
    EXPECT_TRUE(QDir(plat::privateTempFolder()).entryList({"_WM*"}, QDir::Files).isEmpty());
}

TEST_F(DiffDriverTest, WhatIsNoRegularFileIsRefusedWithoutWaitingOrReadingIt)
{
    // A FIFO without a writer would hold the run for ever, /dev/zero would feed it 2 GiB of
    // zeros; both are refused as they are opened. A link is followed to what it names.
    testsupport::UnwrittenFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    tree.file("right.txt", "a\n").symlink("to-pipe", dir.file("pipe")).symlink("to-right", tree.path("right.txt"));
    QStringList reported;
    driver.SetErrorCallback([&](const QString& text) { reported << text; });
    // The case with one FIFO on both sides is needed because equal paths are a case of their own:
    // files need not be read to be called identical, but the kind of file must still be checked.
    const struct {
        QString left, right;
        const char* why;
    } cases[] = {
        {dir.file("pipe"), tree.path("right.txt"), "a FIFO on the left"},
        {tree.path("right.txt"), dir.file("pipe"), "a FIFO on the right"},
        {dir.file("pipe"), dir.file("pipe"), "one FIFO on both sides"},
        {tree.path("to-pipe"), tree.path("right.txt"), "a link to a FIFO"},
        {QStringLiteral("/dev/zero"), tree.path("right.txt"), "a device without end"},
    };
    for (const auto& c : cases) {
        reported.clear();
        EXPECT_EQ(comparePaths(c.left, c.right), 0) << c.why;
        EXPECT_EQ(driver.GetLastFailure(), EngineFailure::OpenFailed) << c.why;
        ASSERT_EQ(reported.size(), 1) << c.why;
        EXPECT_TRUE(reported.front().contains(QStringLiteral("not a regular file"))) << qPrintable(reported.front());
    }
    EXPECT_FALSE(fifo.releasedAReader()) << "the run waited for a writer";
    // A link as such is accepted. The refusal above depends on what the link leads to, so the same
    // file reached by a link and by its name compares as identical.
    ASSERT_EQ(comparePaths(tree.path("to-right"), tree.path("right.txt")), 1) << "a link to a regular file";
    EXPECT_EQ(status().identical, 1);
}

TEST_F(DiffDriverTest, AWriterWaitingOnAFifoIsNeverReleased)
{
    // Opening the FIFO at all would let the writer go, which then dies of SIGPIPE.
    tree.file("right.txt", "a\n");
    const struct {
        bool fifoLeft;
        const char* why;
    } cases[] = {{true, "the FIFO on the left"}, {false, "the FIFO on the right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString pipe = dir.file("waiting-pipe");
        {
            // The writer comes first because the watch needs the FIFO to exist. Both must end
            // before the FIFO is unlinked, and the next round makes a new one under the same name.
            const testsupport::FifoWithWaitingWriter writer(pipe);
            testsupport::OpenWatch watch(pipe);
            // Opening without blocking and then checking the kind of file would be too late, since
            // that open already lets a waiting writer continue. The kind has to be known before
            // any open.
            EXPECT_EQ(c.fifoLeft ? comparePaths(pipe, tree.path("right.txt")) : comparePaths(tree.path("right.txt"), pipe), 0);
            EXPECT_FALSE(watch.opened()) << "the waiting writer was released";
        }
        ::unlink(plat::encodePath(pipe).constData());
    }
}

TEST_F(DiffDriverTest, TheEngineRefusesAFifoHandedToItDirectly)
{
    // The engine's own read is guarded too, for a path that changed after the driver looked.
    testsupport::UnwrittenFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    tree.file("right.txt", "a\n");
    // As the pair is filled in by hand, the check in CompareFiles does not take part and the
    // engine's read has to refuse the FIFO alone.
    EngineFilePair pair;
    pair.files[0].hasFile = true;
    pair.files[0].name = EnginePath(dir.file("pipe"));
    pair.files[1].hasFile = true;
    pair.files[1].name = EnginePath(tree.path("right.txt"));
    std::vector<ChangeRecord> script;
    int binary = 0;
    EXPECT_EQ(driver.RunEngine(pair, script, binary), 0);
    EXPECT_EQ(driver.GetLastFailure(), EngineFailure::OpenFailed);
    EXPECT_TRUE(driver.GetLastFailureText().contains(QStringLiteral("pipe")));
    EXPECT_FALSE(fifo.releasedAReader()) << "the run waited for a writer";
}

TEST_F(DiffDriverTest, MemoryRunningOutBeforeTheCompareFailsTheRun)
{
    if (!testsupport::addressSpaceLimitsWork())
        GTEST_SKIP() << "address-space limits do not work under the address sanitizer";
    // 16 MiB of UCS-2 (sparse: U+0000 after the mark). Its conversion needs more than the
    // 24 MiB the child may add, so an allocation fails on the way.
    const QString wide = dir.file("wide.txt");
    tree.file("wide.txt", QByteArray("\xFF\xFE", 2)).file("small.txt", "a\n");
    // 16 << 20 is 16777216 bytes: the mark of two bytes and 8388607 zero characters of two bytes
    // each. Growing the file leaves a hole, so little disk space is used.
    ASSERT_TRUE(QFile::resize(wide, 16 << 20));
    const QString small = tree.path("small.txt");
    // Runs in the child process with a driver of its own. The three results keep a run that passed
    // apart from one that failed for another reason.
    auto run = [&] {
        CDiffDriver driver;
        CDiffRangeList blocks;
        driver.SetPaths(wide, small, true);
        driver.SetDiffList(&blocks);
        driver.SetCreateDiffList(true);
        if (driver.CompareFiles() != 0)
            return 1;
        return driver.GetLastFailure() == EngineFailure::OutOfMemory ? 0 : 2;
    };
    // In this style gtest starts the test program again for the child and runs this test up to the
    // EXPECT_EXIT. The child therefore does not inherit threads or locks in an unknown state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit is 25165824 bytes on top of what the child already uses. `_exit` ends the child at
    // once, without exit handlers that might need memory. The empty pattern accepts any error
    // output.
    EXPECT_EXIT(::_exit(testsupport::underMemoryLimit(24ll << 20, run)), ::testing::ExitedWithCode(0), "")
        << "exit code 1: the run passed, 2: another failure; a signal: an exception escaped and aborted";
}
