// The file operations without a view: a model over two folders (on the disk and in memory)
// hosted by plain vectors, the undo engine on the same file system failing where a test says,
// and the rows as a vector.
#include "zandrel/ops/FolderFileOps.h"

#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/tests/ModelTestSupport.h"
#include "zandrel/undo/UndoEngine.h"
#include "testsupport/files/FaultyDisk.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/MemoryFileSystem.h"
#include "testsupport/files/TestSide.h"


#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using modeltest::FindByName;
using modeltest::RowsMatchTree;

/// The rows of the fake host, as the view keeps them for the file operations.
class VectorRows : public FileOpsRows {
public:
    // The rows stay in the host's vector and only a reference is held, so the model and the file
    // operations work on the same rows.
    explicit VectorRows(modeltest::FakeHost& host) : m_host(host) {}
    QStringList rewritten;   ///< names of the records whose rows were written again

    void RewriteRow(struct_TreeItem* item) override { rewritten << item->strName; }
    bool SelectRowOfPath(const QString& path, int side) override
    {
        for (size_t row = 0; row < m_host.rows.size(); ++row) {
            // The side is checked before the path, so a record that is absent on this side cannot
            // be selected through it.
            if (ItemHasSide(m_host.rows[row], side) && ItemFullPath(m_host.rows[row], side) == path) {
                m_host.SelectOnlyRow(static_cast<int>(row));
                return true;
            }
        }
        return false;
    }
    struct_TreeItem* ItemOfRow(int row) const override
    {
        // Both ends are checked before indexing, so a row of -1 gives null just as one past the
        // end does.
        return row >= 0 && row < static_cast<int>(m_host.rows.size()) ? m_host.rows[row] : nullptr;
    }
    void RenumberRows() override
    {
        // Each record's nItem is set to its index in the vector. The model is told only after the
        // loop, when all the numbers agree with the rows again.
        for (size_t row = 0; row < m_host.rows.size(); ++row)
            m_host.rows[row]->nItem = static_cast<int>(row);
        m_host.model->RowsRenumbered();
    }

private:
    modeltest::FakeHost& m_host;
};

class FolderFileOpsTest : public modeltest::ModelOnBoth {
protected:
    // Each member is built from those declared before it: the undo engine writes through the
    // faulty disk, and the operations use that engine and the rows. The declaration order has to
    // stay this way, also because destruction runs in reverse and the operations must go before
    // the engine they refer to.
    FolderFileOpsTest() : disk(Fs()), undo(&disk), rows(host), ops(model, undo, rows)
    {
        undo.m_strRunTag = QStringLiteral("1215035500");
        answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    }

    /// Loads both roots with the whole tree read.
    void LoadAll()
    {
        // Set before Load, because the tests look up records such as "a.txt" inside "d/sub", which
        // are found only when the subfolders have been read too.
        model.m_bReadWholeTree = true;
        ASSERT_TRUE(Load());
    }
    QByteArray Read(const QString& path)
    {
        // Kind 1 is a file here. Anything else gives a marker text, so a missing file cannot be
        // mistaken for an empty one in a comparison.
        if (Fs().Kind(path) != 1)
            return QByteArray("<missing>");
        return memory ? memory->readFile(path) : testsupport::readFile(path);
    }
    bool Exists(const QString& path) { return Fs().Exists(path); }
    // Takes back the entry at the head of the undo list by its number. With nothing recorded the
    // pointer is null and the result is false.
    bool Undo() { return undo.m_pUndoList && undo.UndoListRecord(undo.m_pUndoList->nUndoNo); }

    testsupport::DialogAnswers answers;
    FaultyDisk disk;
    CUndoEngine undo;
    VectorRows rows;
    CFolderFileOps ops;
};

TEST_P(FolderFileOpsTest, ACopyToTheOtherSideMakesTheMissingParentsPresentAndTheFileSame)
{
    // The right side has neither "d" nor "sub", so the copy has to make both folders there before
    // the file can arrive.
    left.file("d/sub/a.txt", "alpha");
    right.file("other.txt", "o");
    LoadAll();
    struct_TreeItem* a = Item("a.txt");
    ASSERT_TRUE(a);
    ASSERT_TRUE(ops.CanCopyTo({a}, 0));
    EXPECT_FALSE(ops.CanCopyTo({a}, 1)) << "nothing of it on the right";

    QString errors;
    bool reread = false;
    // Both callbacks are empty functions here: a caller without a progress window or Cancel need
    // not supply any.
    ops.CopyItemsTo({a}, 1, {}, {}, errors, reread);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors);
    EXPECT_FALSE(reread);
    EXPECT_EQ(Read(right.path("d/sub/a.txt")), "alpha");
    EXPECT_EQ(a->nStatus, STATUS_FILE_SAME);
    EXPECT_EQ(a->strPath[1], right.path("d/sub"));
    // The two ancestors were on the left only. They must now count as present on both sides and as
    // having children on the right, or the tree would deny what the disk holds.
    for (const char* folder : {"d", "sub"}) {
        EXPECT_EQ(Status(folder), STATUS_DIR_BOTH) << folder;
        EXPECT_TRUE(Item(folder)->bHasChildren[1]) << folder;
    }
    EXPECT_EQ(rows.rewritten, QStringList({"d", "sub", "a.txt"})) << "outermost ancestor first";

    // A single undo takes back the file and the two folders made for it, because the whole copy is
    // one group.
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(Exists(right.path("d"))) << "the parents made go with the copy";
}

// Counting a copy, naming a new folder and touching ask the side's own file system: in memory
// the local disk knows none of these paths.
TEST_P(FolderFileOpsTest, CountNewFolderAndTouchWorkOnTheSidesFileSystem)
{
    // The nested "deeper" folder makes the count descend more than one level, and the existing
    // "New Folder" forces a numbered name.
    left.file("d/a.txt", "12345").file("d/deeper/b.txt", "123").file("f.txt", "1234567").folder("New Folder");
    right.file("f.txt", "x");
    LoadAll();
    const CopyWork work = ops.CountCopyWork({Item("d"), Item("f.txt")}, 0);
    EXPECT_EQ(work.files, 3);
    EXPECT_EQ(work.bytes, 5 + 3 + 7);
    // The count is kept per selected item: "d" holds two files of 5 and 3 bytes, "f.txt" is one
    // file of 7. Only the source side counts, so the 1-byte "f.txt" on the right adds nothing.
    EXPECT_EQ(work.itemFiles, (std::vector<qint64>{2, 1}));

    QString made;
    ASSERT_EQ(ops.CreateNewFolder(left.root(), 0, made), 0);
    EXPECT_EQ(made, left.path("New Folder (2)")) << "the name taken on the side is passed over";
    EXPECT_EQ(Fs().Kind(made), 0);

    // The time is read before both files are set back to 2001. A touch that did nothing would
    // leave that old time, far below this bound, and fail the check.
    plat::FileStat before;
    ASSERT_TRUE(Fs().Status(left.path("f.txt"), before, false));
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    left.mtime("f.txt", old);
    right.mtime("f.txt", old);
    ops.TouchItem(Item("f.txt"), 2);
    plat::FileStat l, r;
    ASSERT_TRUE(Fs().Status(left.path("f.txt"), l, false));
    ASSERT_TRUE(Fs().Status(right.path("f.txt"), r, false));
    EXPECT_GE(l.modified, before.modified) << "the time is now's";
    // Equality holds only if the time is taken once and written to both sides; reading the clock
    // for each side could give two different values.
    EXPECT_EQ(l.modified, r.modified) << "one time for both sides";
}

TEST_P(FolderFileOpsTest, AFailedCopyIsNamedAndStopsWhereTheCallerSays)
{
    left.file("a.txt", "1").file("b.txt", "2").file("c.txt", "3");
    right.file("other.txt", "o");
    LoadAll();
    // Only the file copy of a path ending in "/a.txt" fails, with a full disk. Every other call
    // gets a default DiskFault and goes through.
    disk.fault = [](DiskCall call, const QString& path) {
        return call == DiskCall::CopyFile && path.endsWith(QStringLiteral("/a.txt")) ? DiskFault{ENOSPC, false}
                                                                                      : DiskFault{};
    };
    QString errors;
    bool reread = false;
    std::vector<size_t> asked;
    // The caller stops after the second item: the third is not copied.
    ops.CopyItemsTo({Item("a.txt"), Item("b.txt"), Item("c.txt")}, 1, [&](size_t i) { asked.push_back(i); return true; },
                    [](size_t i) { return i < 1; }, errors, reread);
    // The first item fails, yet its afterItem gives true (0 < 1), so the copy goes on. After item
    // 1 it gives false, so beforeItem is never asked about item 2.
    EXPECT_EQ(asked, std::vector<size_t>({0, 1}));
    EXPECT_TRUE(errors.contains(QStringLiteral("- Copying [%1/a.txt]").arg(left.root()))) << qPrintable(errors);
    EXPECT_TRUE(errors.contains(FileErrorText(ENOSPC))) << qPrintable(errors);
    EXPECT_FALSE(reread) << "a failed file copy leaves the tree telling the truth";
    // The failed and the unreached file both stay left-only, and just "b.txt" becomes the same on
    // both sides. A record changes only when its own copy succeeded.
    EXPECT_EQ(Status("a.txt"), STATUS_FILE_LEFT);
    EXPECT_EQ(Status("b.txt"), STATUS_FILE_SAME);
    EXPECT_EQ(Status("c.txt"), STATUS_FILE_LEFT);
    EXPECT_FALSE(Exists(right.path("c.txt")));
}

TEST_P(FolderFileOpsTest, ADeleteIsRefusedForDotDotAndParentChildSelections)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("p/c.txt", "1").file("q.txt", "2");
    LoadAll();
    struct_TreeItem* dotDot = FindByName(model.m_pRoot, QStringLiteral(".."));
    ASSERT_TRUE(dotDot);
    // The third row lists the file before its folder: the check must find the pair whatever the
    // order of the selection.
    const struct {
        const char* why;
        std::vector<struct_TreeItem*> selected;
        int side;
        DeleteCheck expected;
    } cases[] = {
        {"..", {dotDot}, 2, DeleteCheck::DotDot},
        {"a folder and its file", {Item("p"), Item("c.txt")}, 0, DeleteCheck::ParentChild},
        {"the same on the right", {Item("c.txt"), Item("p")}, 1, DeleteCheck::ParentChild},
        {"unrelated items", {Item("p"), Item("q.txt")}, 2, DeleteCheck::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ops.CheckDelete(c.selected, c.side), c.expected) << c.why;
}

TEST_P(FolderFileOpsTest, ADeleteOnOneSideLeavesAOneSidedRecordAndOnBothTakesTheRow)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("one.txt", "1").file("both.txt", "2");
    LoadAll();
    struct_TreeItem* one = Item("one.txt");
    // The items go through ItemsOnSide first, since DeleteItems needs a list that is not empty.
    // With forGood false the backups that an undo needs are kept.
    DeleteOutcome outcome = ops.DeleteItems(ops.ItemsOnSide({one}, 0), 0, false);
    EXPECT_TRUE(outcome.errors.isEmpty());
    EXPECT_FALSE(outcome.firstGone);
    EXPECT_FALSE(Exists(left.path("one.txt")));
    EXPECT_EQ(Read(right.path("one.txt")), "1");
    // The record outlives the delete because the right side still has the file, so the pointer
    // taken before stays valid. It only turns right-only, with a blank image on the left.
    EXPECT_EQ(one->nStatus, STATUS_FILE_RIGHT);
    EXPECT_EQ(one->nImage[0], ICON_BLANK_FILE);
    EXPECT_TRUE(ops.ItemsOnSide({one}, 0).empty()) << "nothing left on the left";

    // The row number is saved before the delete, because this record goes away with its row and
    // may not be read afterwards.
    const int row = Item("both.txt")->nItem;
    outcome = ops.DeleteItems({Item("both.txt")}, 2, false);
    EXPECT_TRUE(outcome.firstGone);
    EXPECT_EQ(outcome.firstRow, row);
    EXPECT_EQ(Item("both.txt"), nullptr);
    // DeleteItems leaves the numbering to its caller, so the rows are renumbered here before they
    // are compared with the tree.
    rows.RenumberRows();
    EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot));
    // This one undo brings back both sides of "both.txt", as a delete on side 2 is a single group.
    // The earlier delete of "one.txt" was a group of its own.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Read(left.path("both.txt")), "2");
    EXPECT_EQ(Read(right.path("both.txt")), "2");
}

TEST_P(FolderFileOpsTest, ARenameTrimsTheNameAndIsRecordedOnlyWhenDone)
{
    left.file("a.txt", "1").file("taken.txt", "t");
    right.file("a.txt", "1");
    LoadAll();
    // The trailing spaces are cut before the names are compared, so "a.txt   " equals the present
    // name and counts as unchanged rather than as a rename.
    const struct {
        const char* name;
        RenameOutcome::Kind expected;
    } refused[] = {
        {"", RenameOutcome::Unchanged},
        {"a.txt   ", RenameOutcome::Unchanged},
        {"a:b.txt", RenameOutcome::IllegalName},
    };
    for (const auto& c : refused) {
        struct_TreeItem* a = Item("a.txt");
        EXPECT_EQ(ops.RenameItemSide(a, a->nItem, 0, QString::fromUtf8(c.name)).kind, c.expected) << c.name;
    }
    // The list is still null, not merely without a new entry: a refused name must not open an undo
    // group that would later undo nothing.
    EXPECT_EQ(undo.m_pUndoList, nullptr) << "nothing done, nothing recorded";

    struct_TreeItem* a = Item("a.txt");
    RenameOutcome failed = ops.RenameItemSide(a, a->nItem, 0, QStringLiteral("taken.txt"));
    EXPECT_EQ(failed.kind, RenameOutcome::Failed) << "a name that is taken is not replaced";
    EXPECT_NE(failed.err, 0);
    EXPECT_EQ(Read(left.path("taken.txt")), "t");
    EXPECT_EQ(undo.m_pUndoList, nullptr);

    // The record is looked up anew before the next rename, so the test does not depend on the old
    // pointer surviving the previous call.
    a = Item("a.txt");
    const RenameOutcome done = ops.RenameItemSide(a, a->nItem, 0, QStringLiteral("b.txt  "));
    EXPECT_EQ(done.kind, RenameOutcome::Renamed);
    EXPECT_EQ(done.to, left.path("b.txt"));
    // The pair "a.txt" splits in two: "b.txt" exists only on the left, while "a.txt" stays behind
    // as a right-only record.
    EXPECT_EQ(Status("b.txt"), STATUS_FILE_LEFT) << "the new name is a record of its own";
    EXPECT_EQ(Status("a.txt"), STATUS_FILE_RIGHT);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Read(left.path("a.txt")), "1");
}

TEST_P(FolderFileOpsTest, APasteAsksForEachClashWithItsKindUntilYesToAll)
{
    // Every name is already taken in "dst". Since the sources lie in another folder, the paste has
    // to ask instead of making " - Copy" names.
    left.file("src/a.txt", "new-a").file("src/b.txt", "new-b").file("src/c.txt", "new-c");
    left.file("dst/a.txt", "old-a").file("dst/b.txt", "old-b").file("dst/c.txt", "old-c");
    LoadAll();
    const QStringList sources = {left.path("src/a.txt"), left.path("src/b.txt"), left.path("src/c.txt")};
    QStringList asked;
    const int answers[] = {REPLACE_NO, REPLACE_YES_TO_ALL};
    QStringList donePaths;
    bool allDone = false;
    const int done = ops.CopyPathsTo(
        sources, left.path("dst"), 0, true,
        [&](PasteClash kind, const QString& source, const QString&) {
            EXPECT_EQ(kind, PasteClash::MultiFile);
            asked << source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
            // The name was appended just before, so the size less one is the index of this
            // question: "a.txt" gets REPLACE_NO and "b.txt" gets REPLACE_YES_TO_ALL.
            return answers[asked.size() - 1];
        },
        donePaths, allDone);
    EXPECT_EQ(asked, QStringList({"a.txt", "b.txt"})) << "Yes to All asks no more";
    // The declined "a.txt" is not counted, which leaves "b.txt" and "c.txt". allDone stays true
    // all the same, because a No from the user is neither a refusal nor a failure of the paste.
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(allDone);
    EXPECT_EQ(donePaths, QStringList({left.path("dst/b.txt"), left.path("dst/c.txt")}));
    EXPECT_EQ(Read(left.path("dst/a.txt")), "old-a");
    EXPECT_EQ(Read(left.path("dst/b.txt")), "new-b");
    EXPECT_EQ(Read(left.path("dst/c.txt")), "new-c");
}

// The TEST_P cases run only through this instantiation, once for each file system kind, with
// FsKindName supplying the suffix that tells the runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Both, FolderFileOpsTest, testsupport::BothFileSystems(), testsupport::FsKindName);

} // namespace
