// The folder view's file operations: Copy to Right / Copy to Left and Delete with their
// refusals, their undo records, their rows and their failures; paste and move, the side
// questions, New Folder's rename and the link pick.
#include "FolderViewFixture.h"
#include "StandInProgram.h"

#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/view/CopyConfirmDlg.h"
#include "zandrel/view/FolderListModel.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/tests/CommonTestUtil.h"
#include "Common/ui/WhichViewQuestion.h"
#include "testsupport/SmallFileSystem.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <cstdlib>
#include <utility>

namespace zandreltest {
namespace {

// ---- Copy to the other side and delete in the view -----------------------------------------

class FileOpsViewTest : public FolderViewFixture {
protected:
    // A new fixture object is built for each test, so this runs before each test body and the undo
    // numbering starts over whichever tests ran before.
    FileOpsViewTest() { RestartUndoNumbering(); }

    // Replaces the selection with the named rows, adding them one by one so that the earlier ones
    // stay selected. RowOf gives -1 for a name that is not listed; the ASSERT then leaves this
    // helper alone, so the calling test goes on with a partial selection and a recorded failure.
    static void Select(CZandrelView& view, std::initializer_list<const char*> names)
    {
        view.selectionModel()->clearSelection();
        for (const char* name : names) {
            const int row = RowOf(view, name);
            ASSERT_GE(row, 0) << name;
            view.selectionModel()->select(view.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Opens a folder through the view's own Right arrow handling. A folder inside another has no
    // row until its parent is open, so callers must expand from the outside in.
    static void Expand(CZandrelView& view, const char* name)
    {
        const int row = RowOf(view, name);
        ASSERT_GE(row, 0) << name;
        view.HandleArrowKey(row, Qt::Key_Right, false);
    }
    // Picks the message box texts out of the dialogs seen since the test began, in the order they
    // came. The list grows through a test, questions as well as failure reports included, so later
    // steps look at last() or compare counts taken before and after.
    QStringList Boxes() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind == QStringLiteral("CMessageBoxDialog"))
                texts.append(request.text);
        }
        return texts;
    }
    // Gives the file a fixed time far in the past, so that a time set to the present cannot be
    // mistaken for it. Qt can set a file's time only while the file is open.
    static void SetOldTime(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2011, 3, 7), QTime(14, 5, 0)), QFileDevice::FileModificationTime));
    }
    // A new QFileInfo on each call looks at the disk again, so a time read before an operation
    // cannot be reported after it.
    static QDateTime Mtime(const QString& path) { return QFileInfo(path).lastModified(); }
    // A file that cannot be opened gives a marker text instead of an empty string, so a missing
    // file is not confused with an empty one and shows up plainly in a failed comparison.
    static QString Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    // Counts the commands that can be undone. The items of one command are children of its record
    // and add nothing here, so a copy of several rows counts as one. The newest record is at the
    // head of the list, which is why tests read m_pUndoList right after a command.
    static int UndoRecords(const CZandrelView& view)
    {
        int n = 0;
        for (const struct_UndoRecord* r = view.m_pUndoList; r; r = r->pNext)
            ++n;
        return n;
    }
};

// A row line holds the left name, a bar, the right name, the status number and a mark for each
// box, - open and + closed, with two spaces of indent per level. For files 0 is identical, 1
// different, 2 left only and 3 right only; for folders 0 is left only, 1 right only and 2 both.
TEST_F(FileOpsViewTest, CopyToRightMakesTheMissingParentsKeepsTheTimeAndTurnsTheRowIdentical)
{
    left.file("a/b/c.txt", "payload").file("keep.txt", "k");
    right.file("keep.txt", "k");
    SetOldTime(left.path("a/b/c.txt"));
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Expand(view, "a");
    Expand(view, "b");
    Select(view, {"c.txt"});
    // The argument is the side that receives the copy, 0 for left and 1 for right, as in
    // CopySelectedItemsTo.
    EXPECT_TRUE(view.IsCopyToEnabled(0));
    EXPECT_FALSE(view.IsCopyToEnabled(1)) << "a left-only row is never copied to the left";

    view.CopySelectedItemsTo(1);

    EXPECT_EQ(Read(right.path("a/b/c.txt")), "payload");
    EXPECT_EQ(Mtime(right.path("a/b/c.txt")), Mtime(left.path("a/b/c.txt")));
    // Both parents turn from left-only into folders of both sides with two open boxes, though only
    // c.txt was selected: the copy had to make a and a/b on the right, and their rows must say so.
    const QStringList rows = RowLines(view);
    EXPECT_TRUE(rows.contains("  a|a s2 - -")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("    b|b s2 - -")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("      c.txt|c.txt s0")) << rows.join('\n').toStdString();
    // The row is looked up after the copy. Its right half must carry the same time text as the
    // left and the icon of an identical file, without a refresh in between.
    const struct_TreeItem* item = view.GetTreeItem(RowOf(view, "c.txt"));
    EXPECT_EQ(item->strTime[1], item->strTime[0]);
    EXPECT_EQ(item->nImage[1], ICON_SAME);

    ASSERT_EQ(UndoRecords(view), 1);
    const struct_UndoRecord* group = view.m_pUndoList;
    EXPECT_EQ(group->nOperation, UNDO_COPY);
    bool dirCreate = false;
    // The record of the command is a group, so the made folder is looked for among its children.
    // dirCreate is assigned anew at each folder record, so the last one visited decides: a further
    // record for a/b after the one for a would make the check fail. The const_cast is for the
    // helper's parameter; the lambda just reads.
    ForEachUndoItem(const_cast<struct_UndoRecord*>(group), [&](struct_UndoRecord* child) {
        if (child->nOperation == UNDO_DIRCREATE)
            dirCreate = child->strBackup[1] == right.path("a");
    });
    EXPECT_TRUE(dirCreate) << "the topmost created folder is recorded";

    view.Model().SemiRefresh();
    EXPECT_TRUE(RowLines(view).contains("      c.txt|c.txt s0"))
        << "a refresh finds the copy identical\n" << RowLines(view).join('\n').toStdString();

    view.OnEditUndo();
    EXPECT_FALSE(QFileInfo::exists(right.path("a"))) << "undo takes the copy and the made folders back";
}

// When the target folder has no entries its half of the row has no box, so the copy has to add one
// and show it open, matching the source half that is already expanded.
TEST_F(FileOpsViewTest, ACopyIntoAFolderEmptyOnTheTargetSideOpensItThereAsOnTheSource)
{
    // p1 gets a sub-folder, p2 a file, each in a folder that is empty on the right.
    left.file("p1/sub/inner.txt", "i").file("p2/f.txt", "f");
    right.folder("p1").folder("p2");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    for (const auto& [folder, copied] : {std::pair{"p1", "sub"}, std::pair{"p2", "f.txt"}}) {
        const QString row = QStringLiteral("  %1|%1 s2").arg(QLatin1String(folder));
        Expand(view, folder);
        // contains() compares whole lines, so the text with one mark does not also match a line
        // with two. This pins the state before the copy: one open box, for the left half.
        ASSERT_TRUE(RowLines(view).contains(row + " -")) << RowLines(view).join('\n').toStdString();
        Select(view, {copied});
        view.CopySelectedItemsTo(1);
        EXPECT_TRUE(RowLines(view).contains(row + " - -"))
            << copied << ": the right half of its listed folder is open, not a closed box\n"
            << RowLines(view).join('\n').toStdString();
        const struct_TreeItem* parent = view.GetTreeItem(RowOf(view, folder));
        // The folder icons of both halves must agree as well, since the right half changes from an
        // empty folder to an open one along with its box.
        EXPECT_EQ(parent->nImage[1], parent->nImage[0]) << copied;
    }
}

// The recorded side follows from what was really removed, not from the side the command was given.
// Deleting both sides of right1.txt removes one file on the right, so the record says SIDE_RIGHT
// although the command said 2.
TEST_F(FileOpsViewTest, TheUndoRecordOfADeleteNamesTheSidesThatLostItems)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("both1.txt", "b").file("both2.txt", "b");
    left.file("left1.txt", "l").file("left2.txt", "l");
    right.file("right1.txt", "r").file("right2.txt", "r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    struct Case {
        std::initializer_list<const char*> rows;
        int side;   // of the command: 2 both
        int recorded;
        const char* why;
    };
    // The deletes pile up on one pair of trees, so each case has files of its own. In the fourth,
    // left2.txt and right2.txt lose one side each, and together they make SIDE_BOTH.
    const Case cases[] = {
        {{"right1.txt"}, 2, SIDE_RIGHT, "both sides of a right-only row"},
        {{"left1.txt"}, 2, SIDE_LEFT, "both sides of a left-only row"},
        {{"both1.txt"}, 2, SIDE_BOTH, "a row of both sides"},
        {{"left2.txt", "right2.txt"}, 2, SIDE_BOTH, "rows of one side each"},
        {{"both2.txt"}, 1, SIDE_RIGHT, "the right side of a row of both"},
    };
    int records = 0;
    for (const Case& c : cases) {
        Select(view, c.rows);
        view.DeleteSelectedItems(c.side, false);
        // The expected count goes up by one per case, also for the case with two rows: one command
        // makes one record, whatever the number of rows.
        ASSERT_EQ(UndoRecords(view), ++records) << c.why;
        EXPECT_EQ(view.m_pUndoList->nSide, c.recorded) << c.why;
    }
}

// The selection mixes a differing file with a folder that exists on both sides. One question,
// worded for the folder, stands for the whole command, so its answer decides about d.txt too.
TEST_F(FileOpsViewTest, CopyOverADifferentFileAndAFolderOnBothSidesAsksOnceAndUndoes)
{
    left.file("d.txt", "new").file("f/x", "1").file("f/y", "2");
    right.file("d.txt", "old").file("f/x", "0");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"d.txt", "f"});

    answers.answer(IDNO, "CMessageBoxDialog", "overwrite the existing folder from Left to Right");
    view.CopySelectedItemsTo(1);
    // d.txt is not in the folder the question is about, yet it must stay as it was: the question
    // comes before the first item is copied.
    EXPECT_EQ(Read(right.path("d.txt")), "old") << "No copies nothing";
    EXPECT_EQ(UndoRecords(view), 0);

    answers.answer(IDYES, "CMessageBoxDialog", "overwrite the existing folder from Left to Right");
    view.CopySelectedItemsTo(1);
    EXPECT_EQ(Read(right.path("d.txt")), "new");
    EXPECT_EQ(Read(right.path("f/y")), "2");
    // The folder is merged: f/x is replaced and f/y is added. Undo therefore has two different
    // things to do, put the old f/x back and take the new f/y away.
    EXPECT_EQ(Read(right.path("f/x")), "1");
    EXPECT_TRUE(RowLines(view).contains("  d.txt|d.txt s0"));
    EXPECT_EQ(UndoRecords(view), 1);

    view.OnEditUndo();
    EXPECT_EQ(Read(right.path("d.txt")), "old");
    EXPECT_EQ(Read(right.path("f/x")), "0");
    EXPECT_FALSE(QFileInfo::exists(right.path("f/y")));
}

// Checks the log of a copy as an ordered list of lines. A cancelled copy has a start line and a
// cancel line but no item line, because the question comes before the first item.
TEST_F(FileOpsViewTest, ACopyLogsItsStartEachItemAndItsEndOrItsCancel)
{
    left.file("d.txt", "new").file("f/x", "1").file("e.txt", "e");
    right.file("d.txt", "old").file("f/x", "0");
    struct Case {
        const char* name;
        std::vector<const char*> selected;
        int folderAnswer;   // to the overwrite question of a folder on both sides; 0: not asked
        QStringList lines;
    };
    const Case cases[] = {
        {"files", {"d.txt", "e.txt"}, 0,
         {"starting COPY process...", "Copying a file d.txt...", "Copying a file e.txt...", "finishing COPY process..."}},
        {"folder", {"f"}, IDYES, {"starting COPY process...", "Copying a folder f...", "finishing COPY process..."}},
        {"cancelled", {"f"}, IDNO, {"starting COPY process...", "cancelling COPY process..."}},
    };
    // Each case opens a new frame, but the disk keeps what the earlier cases copied. The cancelled
    // case still works after the folder case, since the question depends on f being on both sides
    // and not on its contents being different.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = MakeFrame();
        ASSERT_TRUE(Open(*frame));
        CZandrelView& view = View(*frame);
        view.selectionModel()->clearSelection();
        // The names are in a vector here, which cannot be passed to Select's initializer_list, so
        // the selection is made by hand. The ASSERT in this place ends the test itself.
        for (const char* name : c.selected) {
            const int row = RowOf(view, name);
            ASSERT_GE(row, 0) << name;
            view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // An answer is prepared just for the cases that expect the question. The check of
        // unusedAnswers below then shows that the question was really asked.
        if (c.folderAnswer != 0)
            answers.answer(c.folderAnswer, "CMessageBoxDialog", "overwrite the existing folder from Left to Right");
        QString logged;
        {
            // Each case logs to a file of its own, so no lines of an earlier case are read back.
            // The text must be taken before the scope ends, as log is gone after it.
            commontest::ScopedLog log(dir.file(QStringLiteral("copy-%1.log").arg(c.name)), false);
            view.CopySelectedItemsTo(1);
            logged = log.text();
        }
        EXPECT_EQ(answers.unusedAnswers(), 0);
        QStringList lines;
        // Other parts of the program may log during the copy, so the lines are filtered down to
        // those of the copy before they are compared in order.
        for (const QString& line : logged.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.contains("COPY process") || line.startsWith("Copying a "))
                lines << line.trimmed();
        }
        EXPECT_EQ(lines, c.lines);
    }
}

/// Names in folder, dot and backup names included.
QStringList AllNames(const QString& folder)
{
    // Hidden and system entries are listed so that a leftover partial file or a backup cannot go
    // unnoticed under a dot name. The order by name lets tests compare whole lists and use fixed
    // positions.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One item is too big for the target and one fits. The big one must fail without leaving a trace,
// while the small one is copied, gets its backup and is recorded.
TEST_F(FileOpsViewTest, AFullDiskLeavesNoPartialFileAndNamesTheItem)
{
    // 2 << 20 is 2,097,152 bytes; the test needs this to be more than the small file system can
    // hold.
    left.file("big.bin", QByteArray(2 << 20, 'b')).file("small.txt", "s");
    right.file("small.txt", "old");
    testsupport::SmallFileSystem fs(right.root());
    if (!fs.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    // The mount covers what the folder held before, so the file to be replaced must be written
    // again on the small file system.
    right.file("small.txt", "old");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"big.bin", "small.txt"});
    answers.always(IDOK, "CMessageBoxDialog", "failed");

    view.CopySelectedItemsTo(1);

    // Two names are expected: the backup of the replaced small.txt, which sorts first, and
    // small.txt itself. A partial big.bin, under its own name or a temporary one, would make a
    // third.
    const QStringList names = AllNames(right.root());
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_EQ(names[1], "small.txt") << "no partial file under any name";
    EXPECT_TRUE(IsUndoBackupFileName(names[0]));
    EXPECT_EQ(Read(right.path(names[0])), "old") << "the replaced file is set aside for undo";
    EXPECT_EQ(Read(right.path("small.txt")), "s") << "the item that fits is copied all the same";
    EXPECT_EQ(QFileInfo(left.path("big.bin")).size(), 2 << 20);
    const QStringList boxes = Boxes();
    // One box reports the failure, and it gives the full source and target paths. The reason after
    // them comes from the system, so the text is compared only up to that point.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("The following operation(s) failed:\n- Copying [" + left.root() +
                                    "/big.bin]\n  to [" + right.root() + "/big.bin]\n  Reason: "))
        << boxes[0].toStdString();
    EXPECT_EQ(view.GetTreeItem(RowOf(view, "big.bin"))->nStatus, STATUS_FILE_LEFT) << "the failed row keeps its state";
    EXPECT_EQ(view.GetTreeItem(RowOf(view, "small.txt"))->nStatus, STATUS_FILE_SAME);
    ASSERT_EQ(UndoRecords(view), 1);
    // The group has a single child for small.txt. A child for big.bin would make undo work on a
    // copy that was never made.
    EXPECT_EQ(view.m_pUndoList->nChildren, 1) << "only the done item is recorded";
}

// The folder exists on both sides and one of its files does not fit. After such a copy the rows
// below the folder cannot simply be marked identical; they have to show what is really on the
// disk.
TEST_F(FileOpsViewTest, APartFailedFolderCopyIsReadAgainNotShownIdentical)
{
    left.file("f/a_small", "g").file("f/b_big", QByteArray(2 << 20, 'b'));
    testsupport::SmallFileSystem fs(right.root());
    if (!fs.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    right.file("f/old", "o");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Expand(view, "f");
    Select(view, {"f"});
    answers.always(IDYES, "CMessageBoxDialog", "overwrite the existing folder");
    answers.always(IDOK, "CMessageBoxDialog", "failed");

    view.CopySelectedItemsTo(1);

    EXPECT_FALSE(QFileInfo::exists(right.path("f/b_big")));
    const QStringList rows = RowLines(view);
    // The file that failed must still be left-only. Marking the whole folder as copied would show
    // it as s0 and hide that it is missing on the right.
    EXPECT_TRUE(rows.contains("    b_big| s2")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("    old|old s0") || rows.contains("    |old s3")) << rows.join('\n').toStdString();
    ASSERT_FALSE(Boxes().isEmpty());
    EXPECT_TRUE(Boxes().last().contains("- Copying [" + left.root() + "/f/*.*] \n  to [" + right.root() + "/f/*.*]\n"))
        << Boxes().last().toStdString();
    EXPECT_EQ(Read(left.path("f/a_small")), "g");
}

// On a read-only target even setting the old file aside fails, so nothing at all may change: no
// backup, no partial file, no undo record and no new row status.
TEST_F(FileOpsViewTest, AReadOnlyTargetKeepsItsFileAndTheSourceIsIntact)
{
    left.file("a.txt", "new");
    testsupport::SmallFileSystem fs(right.root());
    if (!fs.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    right.file("a.txt", "old");
    // The old file has to be written before this call, since afterwards the file system takes no
    // more writes.
    ASSERT_TRUE(fs.MakeReadOnly());
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"a.txt"});
    answers.always(IDOK, "CMessageBoxDialog", "failed");

    view.CopySelectedItemsTo(1);

    EXPECT_EQ(Read(right.path("a.txt")), "old");
    // The full listing is compared, hidden names included, so a backup or a temporary file left
    // behind would fail here.
    EXPECT_EQ(AllNames(right.root()), QStringList{"a.txt"});
    EXPECT_EQ(Read(left.path("a.txt")), "new");
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("/a.txt]\n  Reason: ")) << Boxes()[0].toStdString();
    EXPECT_EQ(UndoRecords(view), 0);
    EXPECT_EQ(view.GetTreeItem(RowOf(view, "a.txt"))->nStatus, STATUS_FILE_DIFF);
}

TEST_F(FileOpsViewTest, ASourceRemovedBeforeItsTurnIsNamedAndTheOthersGoOn)
{
    left.file("gone.txt", "g").file("here.txt", "h");
    right.folder("x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"gone.txt", "here.txt"});
    // The file is removed after the list was read and its row selected, so the view still believes
    // in it and the failure first shows when its turn to be copied comes.
    ASSERT_TRUE(QFile::remove(left.path("gone.txt")));
    answers.always(IDOK, "CMessageBoxDialog", "failed");

    view.CopySelectedItemsTo(1);

    EXPECT_FALSE(QFileInfo::exists(right.path("gone.txt")));
    EXPECT_EQ(Read(right.path("here.txt")), "h");
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("/gone.txt]\n  Reason: ")) << Boxes()[0].toStdString();
    // The report names the failed item alone; the one that was copied in the same command must not
    // appear in it.
    EXPECT_FALSE(Boxes()[0].contains("here.txt"));
}

// The folder is one selected row with 150 files in it. Cancel must therefore work between the
// files of a single item and not just between rows, and the part copied so far must still be
// undoable.
TEST_F(FileOpsViewTest, CancelDuringAFolderCopyStopsInsideTheFolderAndUndoTakesThePartBack)
{
    // The number is padded to three digits, so 7 gives f007.txt. Names of equal length keep the
    // text f050.txt from matching any other file.
    for (int i = 0; i < 150; ++i)
        left.file(QStringLiteral("big/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    right.file("other", "o");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"big"});
    // The window names each file of the folder as it comes; Cancel is pressed at one of them.
    answers.always(IDCANCEL, "CProgressWnd", "f050.txt");

    view.CopySelectedItemsTo(1);

    EXPECT_TRUE(SawKind(answers, "CProgressWnd"));
    ASSERT_TRUE(QFileInfo::exists(right.path("big")));
    // The count is not pinned to 50. What matters is that fewer than 150 arrived and that the file
    // shown at Cancel did not.
    const int copied = static_cast<int>(QDir(right.path("big")).entryList(QDir::Files).size());
    EXPECT_LT(copied, 150) << "the copy stopped inside the folder";
    EXPECT_FALSE(QFileInfo::exists(right.path("big/f050.txt"))) << "the file shown at Cancel is not copied";
    EXPECT_TRUE(Boxes().isEmpty()) << "a cancelled copy is no failure: " << Boxes().join("|").toStdString();
    // The record is needed although the copy was cut short; without it the files that did arrive
    // could not be taken back with undo.
    EXPECT_EQ(UndoRecords(view), 1);

    // This answer is set after the check that no box came during the copy; it covers a question
    // that the undo may ask.
    answers.always(IDYES, "CMessageBoxDialog");
    view.OnEditUndo();
    EXPECT_FALSE(QFileInfo::exists(right.path("big"))) << "undo takes back the part that arrived";
    EXPECT_EQ(AllNames(left.root() + "/big").size(), 150);
}

// Here each file is a row of its own, f000.txt to f100.txt, so Cancel has to stop the walk over
// the rows. Rows done before it and rows after it must both show their true state.
TEST_F(FileOpsViewTest, CancelInTheProgressWindowCopiesNoFurtherRow)
{
    for (int i = 0; i < 101; ++i)
        left.file(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    right.file("other", "o");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.selectionModel()->clearSelection();
    for (int i = 0; i < 101; ++i)
        view.selectionModel()->select(view.model()->index(RowOf(view, QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No text is given, so Cancel goes to the progress window at its first showing, whatever file
    // it names.
    answers.always(IDCANCEL, "CProgressWnd");

    view.CopySelectedItemsTo(1);

    EXPECT_TRUE(SawKind(answers, "CProgressWnd")) << "101 files show the progress window";
    EXPECT_FALSE(QFileInfo::exists(right.path("f100.txt"))) << "file rows stop at Cancel too";
    int copied = 0;
    for (int i = 0; i < 101; ++i)
        copied += QFileInfo::exists(right.path(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
    // Each row is held against the disk: shown identical exactly when the copy exists. This
    // catches both a copied row left unmarked and a row marked although Cancel came first.
    for (int i = 0; i < 101; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        const bool shownSame = view.GetTreeItem(RowOf(view, name))->nStatus == STATUS_FILE_SAME;
        EXPECT_EQ(shownSame, QFileInfo::exists(right.path(name))) << name.toStdString();
    }
    EXPECT_LT(copied, 101);
    // How many files arrive before Cancel is left open. If none did, there must be no empty undo
    // record.
    EXPECT_EQ(UndoRecords(view), copied > 0 ? 1 : 0);
}

// Both refusals are for the selection as a whole. top.txt could be deleted alone but is kept
// because .. is selected with it, and sub with its own in.txt is refused because deleting the
// folder would already take the file.
TEST_F(FileOpsViewTest, DeleteRefusesDotDotAndParentChildSelections)
{
    left.file("sub/in.txt", "i").file("top.txt", "t");
    right.file("sub/in.txt", "i");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Expand(view, "sub");

    answers.always(IDOK, "CMessageBoxDialog");
    Select(view, {"..", "top.txt"});
    view.DeleteSelectedItems(2, false);
    Select(view, {"sub", "in.txt"});
    view.DeleteSelectedItems(0, false);

    EXPECT_EQ(Boxes(), QStringList({"Deleting \"..\" isn't allowed.",
                                    "You cannot delete the items with parent-child relation.\nPlease try again."}));
    EXPECT_TRUE(QFileInfo::exists(left.path("top.txt")));
    EXPECT_TRUE(QFileInfo::exists(left.path("sub/in.txt")));
    EXPECT_EQ(UndoRecords(view), 0);
}

// Follows a pair through its stages: deleting one side turns its row into a right-only row, while
// deleting both sides takes the row out of the list. Undo of the second kind must bring files and
// folders back on both sides.
TEST_F(FileOpsViewTest, DeleteOneSideLeavesAOneSidedRowAndBothSidesRemoveTheRow)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("one.txt", "1").file("both.txt", "2").file("dir/x", "3");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);

    Select(view, {"one.txt"});
    view.DeleteSelectedItems(0, false);
    EXPECT_FALSE(QFileInfo::exists(left.path("one.txt")));
    EXPECT_TRUE(QFileInfo::exists(right.path("one.txt")));
    // The row is looked up after the delete. Its left half gets the blank icon and its right half
    // the icon of a file that exists on one side.
    const struct_TreeItem* one = view.GetTreeItem(RowOf(view, "one.txt"));
    EXPECT_EQ(one->nStatus, STATUS_FILE_RIGHT);
    EXPECT_EQ(one->nImage[0], ICON_BLANK_FILE);
    EXPECT_EQ(one->nImage[1], ICON_2ND);

    // The same command once more finds nothing on the left to delete. It must neither touch the
    // right file nor make a record, which the count of two records below confirms.
    Select(view, {"one.txt"});
    view.DeleteSelectedItems(0, false);
    EXPECT_TRUE(QFileInfo::exists(right.path("one.txt"))) << "a right-only row has nothing on the left";

    Select(view, {"both.txt", "dir"});
    view.DeleteSelectedItems(2, false);
    EXPECT_EQ(RowOf(view, "both.txt"), -1);
    EXPECT_EQ(RowOf(view, "dir"), -1);
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        EXPECT_FALSE(QFileInfo::exists(side->path("both.txt")));
        EXPECT_FALSE(QFileInfo::exists(side->path("dir")));
    }
    EXPECT_EQ(UndoRecords(view), 2);
    // Undo takes back the newest record, the delete of both.txt and dir on both sides. The earlier
    // delete of the left one.txt is a separate record and is not undone here.
    view.OnEditUndo();
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        EXPECT_EQ(Read(side->path("both.txt")), "2");
        EXPECT_EQ(Read(side->path("dir/x")), "3");
    }
}

// The second argument true deletes without a way back, so a folder needs a question first. With
// false, as in the other tests, the items are set aside and can be restored by undo.
TEST_F(FileOpsViewTest, DeleteForGoodAsksForFoldersAndKeepsNoBackup)
{
    left.file("dir/x", "3");
    right.file("dir/x", "3");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"dir"});
    answers.answer(IDNO, "CMessageBoxDialog", "At least one item is a folder.");
    view.DeleteSelectedItems(1, true);
    EXPECT_TRUE(QFileInfo::exists(right.path("dir/x")));

    answers.answer(IDYES, "CMessageBoxDialog", "At least one item is a folder.");
    // The selection is not made again: it must survive the refusal, or this second call would have
    // nothing to delete.
    view.DeleteSelectedItems(1, true);
    EXPECT_FALSE(QFileInfo::exists(right.path("dir")));
    // The listing includes hidden names, so a backup set aside beside the folder would show up
    // here.
    EXPECT_EQ(QDir(right.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(UndoRecords(view), 0);
    const struct_TreeItem* dir = view.GetTreeItem(RowOf(view, "dir"));
    EXPECT_EQ(dir->nStatus, STATUS_DIR_LEFT);
    EXPECT_EQ(dir->nImage[1], ICON_BLANK_DIR);
}

TEST_F(FileOpsViewTest, RenameRefusesIllegalNamesAndRecordsOnlyADoneRename)
{
    left.file("a.txt", "1").file("taken.txt", "t");
    right.file("a.txt", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    struct Case {
        const char* newName;
        bool renamed;
        const char* box;
    } cases[] = {
        {"a.txt", false, nullptr},
        {"   ", false, nullptr},
        {"a:b.txt", false, "ERROR:\n\nFilename (a:b.txt) contains at least one of the illegal characters; \\/:*?\"<>|"},
        {"taken.txt", false, nullptr},   // the rename error text, checked below
    };
    for (const Case& c : cases) {
        const int boxesBefore = Boxes().size();
        EXPECT_EQ(view.RenameItemSide(RowOf(view, "a.txt"), 0, c.newName), c.renamed) << c.newName;
        EXPECT_TRUE(QFileInfo::exists(left.path("a.txt"))) << c.newName;
        if (c.box) {
            EXPECT_EQ(Boxes().last(), c.box);
        } else if (QString(c.newName) != "taken.txt") {
            EXPECT_EQ(Boxes().size(), boxesBefore) << c.newName;
        }
    }
    EXPECT_TRUE(Boxes().last().startsWith("Renaming from [" + left.path("a.txt") + "] to [" + left.path("taken.txt") +
                                          "] failed."))
        << Boxes().last().toStdString();
    EXPECT_EQ(Read(left.path("taken.txt")), "t");
    EXPECT_EQ(UndoRecords(view), 0) << "no record for a rename that was not done";

    // Names that differ in case are different names here, so this rename changes the disk and
    // splits the pair: A.txt becomes a left-only row and a.txt a right-only one.
    EXPECT_TRUE(view.RenameItemSide(RowOf(view, "a.txt"), 0, "A.txt")) << "a case-only rename is a real one";
    EXPECT_TRUE(QFileInfo::exists(left.path("A.txt")));
    EXPECT_FALSE(QFileInfo::exists(left.path("a.txt")));
    const QStringList rows = RowLines(view);
    EXPECT_TRUE(rows.contains("  A.txt| s2")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("  |a.txt s3")) << rows.join('\n').toStdString();
    ASSERT_EQ(UndoRecords(view), 1);
    EXPECT_EQ(view.m_pUndoList->nOperation, UNDO_RENAME);
    // The four refused renames left no record, so this undoes the case change, which is the single
    // record there is.
    view.OnEditUndo();
    EXPECT_TRUE(QFileInfo::exists(left.path("a.txt")));
}

// With New Folder and New Folder (2) present the next name is New Folder (3); the first name has
// no number, so the count goes on from 2.
TEST_F(FileOpsViewTest, NewFolderTakesTheNextFreeNumberAndChecksItWasMade)
{
    left.folder("p/New Folder").folder("p/New Folder (2)");
    right.folder("p");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Select(view, {"p"});
    EXPECT_EQ(view.CreateNewFolder(0), left.path("p/New Folder (3)"));
    EXPECT_TRUE(QFileInfo(left.path("p/New Folder (3)")).isDir());
    ASSERT_GE(RowOf(view, "New Folder (3)"), 0);
    // The new row must be the whole selection, in place of p, so that the next command works on
    // the new folder.
    EXPECT_EQ(view.SelectedRows(), std::vector<int>{RowOf(view, "New Folder (3)")});
    ASSERT_EQ(UndoRecords(view), 1);
    EXPECT_EQ(view.m_pUndoList->nOperation, UNDO_DIRCREATE);

    testsupport::SmallFileSystem fs(right.path("p"));
    // A plain return instead of a skip, because the first half of the test has already run and its
    // result should count.
    if (!fs.Mounted() || !fs.MakeReadOnly())
        return;   // the failing half needs a read-only file system
    answers.always(IDOK, "CMessageBoxDialog");
    Select(view, {"p"});
    const int rows = view.ListModel()->RowCount();
    EXPECT_TRUE(view.CreateNewFolder(1).isEmpty());
    // The right p has no New Folder yet, so the name that was tried has no number. The free name
    // is looked up on the side where the folder is to be made, not on both.
    EXPECT_TRUE(Boxes().last().startsWith("Creating the folder [" + right.path("p/New Folder") + "] failed."))
        << Boxes().last().toStdString();
    EXPECT_EQ(view.ListModel()->RowCount(), rows) << "no row for a folder that was not made";
    EXPECT_EQ(UndoRecords(view), 1) << "and no record";
}

TEST_F(FileOpsViewTest, TouchSetsTheModificationTimeOfTheChosenSides)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("t.txt", "same");
    SetOldTime(left.path("t.txt"));
    SetOldTime(right.path("t.txt"));
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // The text is copied out before the touch, as the row is changed by it and the comparison
    // needs the old value.
    const QString oldText = view.GetTreeItem(RowOf(view, "t.txt"))->strTime[0];
    Select(view, {"t.txt"});
    view.TouchSelectedItems(1);
    EXPECT_EQ(Mtime(left.path("t.txt")).date(), QDate(2011, 3, 7)) << "the left is not touched";
    EXPECT_GT(Mtime(right.path("t.txt")).date().year(), 2011);
    // The untouched side keeps its text and the touched side has a new one, so the row must be
    // updated per side.
    const struct_TreeItem* item = view.GetTreeItem(RowOf(view, "t.txt"));
    EXPECT_EQ(item->strTime[0], oldText);
    EXPECT_NE(item->strTime[1], oldText) << "the touched side's time text is read again";

    Select(view, {"t.txt"});
    view.TouchSelectedItems(2);
    // The times are compared exactly, so one moment has to be set on both files; taking the clock
    // anew for each could give two different times.
    EXPECT_EQ(Mtime(left.path("t.txt")), Mtime(right.path("t.txt"))) << "both sides get one time";
}

// The source is already in the target folder, so a copy name is made instead of asking to replace.
// The addition goes before the last dot, also for a folder: release.2 becomes release - Copy.2. A
// second paste of report.txt finds that name taken and uses report - Copy (1).txt.
TEST_F(FileOpsViewTest, PasteIntoItsOwnFolderTakesCopyNamesWithoutAsking)
{
    left.file("report.txt", "r").folder("release.2");
    right.folder("x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QStringList paths = {left.path("report.txt"), left.path("release.2")};
    // The return value is the number of items that were pasted, 2 here and 1 in the next call. The
    // last argument true means copy; false would be a move.
    EXPECT_EQ(view.CopyFilesDirsTo(paths, left.root(), 0, true), 2);
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("report.txt")}, left.root(), 0, true), 1);
    EXPECT_EQ(AllNames(left.root()), QStringList({"release - Copy.2", "release.2", "report - Copy (1).txt",
                                                  "report - Copy.txt", "report.txt"}));
    EXPECT_TRUE(answers.seen().isEmpty()) << "nothing is asked";
    EXPECT_GE(RowOf(view, "report - Copy (1).txt"), 0) << "the list is refreshed";
    EXPECT_EQ(UndoRecords(view), 2);
}

TEST_F(FileOpsViewTest, PasteStopsAfterAHundredCopyNames)
{
    left.file("x.txt", "x").file("x - Copy.txt", "c");
    // Together with the name without a number this takes up all kMaxCopyNames names, the last
    // being x - Copy (99).txt. The paste then has to give up with a message and must not fall back
    // on a name in use.
    for (int i = 1; i < kMaxCopyNames; ++i)
        left.file(QStringLiteral("x - Copy (%1).txt").arg(i), "c");
    right.folder("r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("x.txt")}, left.root(), 0, true), 0);
    EXPECT_EQ(Read(left.path("x - Copy (99).txt")), "c") << "the last copy name is not overwritten";
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith("Cannot copy x.txt:")) << Boxes()[0].toStdString();
    EXPECT_EQ(UndoRecords(view), 0);
}

// The dialog depends on how many items are pasted: several bring the one with answers for all, a
// single item the two-button one. Cancel in either must leave the files and the undo list as they
// were.
TEST_F(FileOpsViewTest, PasteClashesAskWithTheRightDialog)
{
    left.file("in/a.txt", "new a").file("in/b.txt", "new b").file("dst/a.txt", "old a").file("dst/b.txt", "old b");
    right.folder("r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QStringList two = {left.path("in/a.txt"), left.path("in/b.txt")};

    answers.answer(REPLACE_CANCEL, "CFileMultiCopyReplace");
    EXPECT_EQ(view.CopyFilesDirsTo(two, left.path("dst"), 0, true), 0);
    EXPECT_EQ(Read(left.path("dst/a.txt")), "old a");
    EXPECT_EQ(Read(left.path("dst/b.txt")), "old b");
    EXPECT_EQ(UndoRecords(view), 0) << "Cancel at the first clash leaves no undo entry";

    answers.answer(0, "CFileCopyReplace");   // Esc on the two-button question
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("in/a.txt")}, left.path("dst"), 0, true), 0);
    EXPECT_EQ(Read(left.path("dst/a.txt")), "old a");

    answers.answer(REPLACE_YES_TO_ALL, "CFileMultiCopyReplace");
    EXPECT_EQ(view.CopyFilesDirsTo(two, left.path("dst"), 0, true), 2);
    EXPECT_EQ(Read(left.path("dst/a.txt")), "new a");
    EXPECT_EQ(Read(left.path("dst/b.txt")), "new b");
    int multi = 0;
    for (const plat::DialogRequest& request : answers.seen())
        multi += request.kind == "CFileMultiCopyReplace";
    // Two is the total over the whole test: one question in the cancelled run and one in this run.
    // A third would mean that Yes to All was forgotten at b.txt.
    EXPECT_EQ(multi, 2) << "Yes to All asks no more in that run";
    EXPECT_EQ(UndoRecords(view), 1);
    // Both replacements belong to one record, so a single undo brings both old files back.
    view.OnEditUndo();
    EXPECT_EQ(Read(left.path("dst/a.txt")), "old a");
    EXPECT_EQ(Read(left.path("dst/b.txt")), "old b");
}

// A folder copied into itself would keep meeting its own copy, so both the folder and the places
// below it are refused, each with its own text.
TEST_F(FileOpsViewTest, AFolderIsNeverPastedIntoItselfOrBelowItself)
{
    left.file("data/sub/x", "1").folder("database");
    right.folder("r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("data")}, left.path("data"), 0, true), 0);
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("data")}, left.path("data/sub"), 0, true), 0);
    EXPECT_EQ(Boxes(), QStringList({"Cannot copy data: The destination folder is the same as the source folder",
                                    "Cannot copy data: The destination folder is a subfolder of the source folder."}));
    EXPECT_EQ(answers.seen().first().title, "Error Copying File or Folder");
    EXPECT_EQ(AllNames(left.path("data/sub")), QStringList{"x"});
    // A plain test for a common beginning would take database to be inside data. The comparison
    // has to respect the end of a folder name.
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("data")}, left.path("database"), 0, true), 1)
        << "a folder whose name only begins the same is no sub-folder";
    EXPECT_EQ(Read(left.path("database/data/sub/x")), "1");
}

TEST_F(FileOpsViewTest, MoveTakesTheItemAwayFromItsSource)
{
    left.file("m.txt", "m").folder("to");
    right.folder("r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // The last argument false makes this a move. Undo must then restore the source, not just
    // remove the file at the target.
    EXPECT_EQ(view.CopyFilesDirsTo({left.path("m.txt")}, left.path("to"), 0, false), 1);
    EXPECT_FALSE(QFileInfo::exists(left.path("m.txt")));
    EXPECT_EQ(Read(left.path("to/m.txt")), "m");
    EXPECT_EQ(RowOf(view, "m.txt"), -1) << "the refresh drops the moved row";
    view.OnEditUndo();
    EXPECT_EQ(Read(left.path("m.txt")), "m");
}

// One of three items does not exist, so the move is only partly done. The rows of the two moved
// items must still be brought up to date: the left-only row disappears, and the pair keeps its
// right half.
TEST_F(FileOpsViewTest, AMoveThatPartlyFailsStillUpdatesTheMovedRows)
{
    left.file("m.txt", "m").file("both.txt", "b").folder("to");
    right.file("both.txt", "b");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog", "Copy failed...");
    const QStringList paths = {left.path("m.txt"), left.path("both.txt"), left.path("ghost.txt")};
    EXPECT_EQ(view.CopyFilesDirsTo(paths, left.path("to"), 0, false), 2);
    EXPECT_EQ(Boxes().size(), 1) << "the missing item fails";
    EXPECT_EQ(RowOf(view, "m.txt"), -1) << "a left-only row goes with its item";
    const int both = RowOf(view, "both.txt");
    ASSERT_GE(both, 0);
    // Lines and rows have the same numbering, so the row index picks the matching line.
    EXPECT_EQ(RowLines(view).at(both), "  |both.txt s3") << "the pair is right-only now";
}

// Each moved item leaves its own row, also when an item moved before it had the row above.
TEST_F(FileOpsViewTest, EachMovedItemLeavesItsOwnRow)
{
    left.file("a.txt", "a").file("b.txt", "b").file("c.txt", "c").folder("to");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // The missing item fails, so the list is not read again after the moves.
    answers.always(IDOK, "CMessageBoxDialog", "Copy failed...");
    const QStringList paths = {left.path("a.txt"), left.path("b.txt"), left.path("ghost.txt")};
    EXPECT_EQ(view.CopyFilesDirsTo(paths, left.path("to"), 0, false), 2);
    // The rows begin as .., to, a.txt, b.txt, c.txt, numbered 0 to 4. Once a.txt is gone b.txt is
    // row 2; a row number 3 kept from before would take c.txt away instead and leave b.txt
    // standing.
    EXPECT_EQ(RowLines(view), QStringList({"..|.. s2", "  to| s0", "  c.txt| s2"}));
}

// ---- Side questions, filter warnings, New Folder's rename and the link pick ----------------

TEST_F(FileOpsViewTest, CommandsAskTheSideOnlyWhenBothSidesHaveTheName)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("both.txt", "b").file("pair.txt", "p");
    left.file("lonely.txt", "l");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QString deleteText = "Please select which side of the selected item(s) to delete.";
    struct Case {
        const char* name;
        int answer;   // 0: no question expected
        bool leftAfter;
        bool rightAfter;
    } cases[] = {
        {"lonely.txt", 0, false, false},
        {"both.txt", IDCANCEL, true, true},
        {"both.txt", CWhichViewQuestion::IDC_RIGHT, true, false},
        {"both.txt", 0, false, false},   // left only now: no question
    };
    for (const Case& c : cases) {
        Select(view, {c.name});
        const int asked = answers.seen().size();
        if (c.answer)
            answers.answer(c.answer, "CWhichViewQuestion", deleteText);
        view.OnDeleteThis();
        // The difference in the count shows whether this case brought a dialog, and that it was
        // one and no more.
        EXPECT_EQ(answers.seen().size() - asked, c.answer ? 1 : 0) << c.name;
        EXPECT_EQ(QFileInfo::exists(left.path(c.name)), c.leftAfter) << c.name << " " << c.answer;
        EXPECT_EQ(QFileInfo::exists(right.path(c.name)), c.rightAfter) << c.name << " " << c.answer;
    }
    EXPECT_EQ(answers.seen().last().buttons, QStringList({"&Left", "&Right", "&Both", "&Cancel"}));

    // F2 offers Left and Right only and opens the chosen side's name for editing.
    Select(view, {"pair.txt"});
    answers.answer(CWhichViewQuestion::IDC_RIGHT, "CWhichViewQuestion",
                   "Please select which side of the selected item to rename.");
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_EQ(answers.seen().last().buttons, QStringList({"&Left", "&Right", "&Cancel"}));
    EXPECT_EQ(view.m_nEditRow, RowOf(view, "pair.txt"));
    // The right side's columns follow the left side's, so the first one on the right has the
    // number of columns per side as its index, while the left name column is 0.
    EXPECT_EQ(view.m_nEditColumn, view.m_nColumnsPerSide) << "the right side's name column";
    QLineEdit* edit = view.viewport()->findChild<QLineEdit*>("renameEdit");
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(view.m_nEditRow, -1) << "Esc ends the edit";
    EXPECT_TRUE(QFileInfo::exists(right.path("pair.txt")));
}

TEST_F(FileOpsViewTest, CtrlTTouchesTheSidesChosenInTheQuestion)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("t.txt", "same");
    SetOldTime(left.path("t.txt"));
    SetOldTime(right.path("t.txt"));
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QString prompt = "Please select which side of the selected item to touch its timestamp.";

    // Ctrl+T goes through the side question and then sets the time of the chosen sides. Cancel is
    // tried first, while the files still have the old date that proves they were left alone.
    Select(view, {"t.txt"});
    answers.answer(IDCANCEL, "CWhichViewQuestion", prompt);
    QTest::keyClick(&view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Mtime(left.path("t.txt")).date(), QDate(2011, 3, 7)) << "Cancel touches nothing";

    Select(view, {"t.txt"});
    answers.answer(CWhichViewQuestion::IDC_BOTH, "CWhichViewQuestion", prompt);
    QTest::keyClick(&view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_GT(Mtime(left.path("t.txt")).date().year(), 2011);
    EXPECT_EQ(Mtime(left.path("t.txt")), Mtime(right.path("t.txt")));
    // The refresh after the touch may read the file again, which moves its access time on, to
    // a time of the system's coarse clock: that clock may lag the time the touch set by a tick.
    EXPECT_GE(QFileInfo(left.path("t.txt")).lastRead(), Mtime(left.path("t.txt")).addMSecs(-20))
        << "the access time too";
    const struct_TreeItem* item = view.GetTreeItem(RowOf(view, "t.txt"));
    EXPECT_EQ(item->strTime[0], item->strTime[1]);
}

TEST_F(FileOpsViewTest, FolderOperationsWarnWhileTheDisplayFilterIsOn)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("f/x", "1");
    left.file("f/y", "2");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QString copyWarning = "Currently 'File Display Filter' is enabled.\nTherefore, copying a folder may copy the "
                                "items which aren't currently visible.\n\nDo you still want to continue?";
    const QString deleteWarning = "Currently 'File Display Filter' is enabled.\nTherefore, deleting a folder may "
                                  "delete the items which aren't currently visible.\n\nDo you still want to continue?";

    // The filter is switched on after the list was read. The warning is needed because a folder
    // operation works on the folder on disk, including entries that the filter keeps out of the
    // list.
    filter.m_bFilterOn = true;
    Select(view, {"f"});
    answers.answer(IDNO, "CMessageBoxDialog", "copying a folder");
    view.CopySelectedItemsTo(1);
    EXPECT_EQ(Boxes(), QStringList{copyWarning}) << "No stops before the overwrite question";
    EXPECT_FALSE(QFileInfo::exists(right.path("f/y")));

    answers.answer(IDNO, "CMessageBoxDialog", "deleting a folder");
    view.DeleteSelectedItems(2, false);
    EXPECT_EQ(Boxes().last(), deleteWarning);
    EXPECT_TRUE(QFileInfo::exists(left.path("f/x")));
    EXPECT_TRUE(QFileInfo::exists(right.path("f/x")));

    // Two questions come in turn here: the filter warning and, after Yes, the overwrite question.
    // Both need an answer before anything is copied.
    answers.answer(IDYES, "CMessageBoxDialog", "copying a folder");
    answers.answer(IDYES, "CMessageBoxDialog", "overwrite the existing folder");
    view.CopySelectedItemsTo(1);
    EXPECT_EQ(Read(right.path("f/y")), "2");

    filter.m_bFilterOn = false;
    // The boxes of the earlier steps are still in the list, so the check that no question came
    // compares the count before and after.
    const int boxes = Boxes().size();
    Select(view, {"f"});
    view.DeleteSelectedItems(2, false);
    EXPECT_EQ(Boxes().size(), boxes) << "with undo and no filter a folder is deleted without a question";
    EXPECT_FALSE(QFileInfo::exists(left.path("f")));
}

TEST_F(FileOpsViewTest, NewFolderGetsItsRowInPlaceAndOpensForItsName)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("p/a.txt", "a").file("q/b.txt", "b");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Expand(view, "p");
    // Made behind the view's back: only a re-read of p's entries would show it.
    left.file("p/unseen.txt", "u");

    // The selected row is a file, so the new folder goes beside it, into p. A selected folder, as
    // with q below, gets the new folder inside.
    Select(view, {"a.txt"});
    ASSERT_EQ(view.CreateNewFolder(0), left.path("p/New Folder"));
    const int row = RowOf(view, "New Folder");
    ASSERT_GE(row, 0);
    EXPECT_EQ(RowLines(view).at(row), "    New Folder| s0");
    EXPECT_EQ(row, RowOf(view, "p") + 1) << "folders come before files";
    EXPECT_EQ(RowOf(view, "unseen.txt"), -1) << "the rows were not read again";
    EXPECT_EQ(view.m_nEditRow, row);
    EXPECT_EQ(view.m_nEditColumn, 0);
    QLineEdit* edit = view.viewport()->findChild<QLineEdit*>("renameEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "New Folder");
    // The typed letters replace the whole name; without this they could be added to New Folder.
    edit->selectAll();
    QTest::keyClicks(edit, "Docs");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(left.path("p/Docs")).isDir());
    EXPECT_FALSE(QFileInfo::exists(left.path("p/New Folder")));
    EXPECT_GE(RowOf(view, "Docs"), 0);
    EXPECT_EQ(UndoRecords(view), 2) << "the folder made and its rename";

    // A closed folder: its entries are read, the new one among them.
    Select(view, {"q"});
    ASSERT_EQ(view.CreateNewFolder(1), right.path("q/New Folder"));
    // Status 1 of a folder means right only. The one in p was renamed to Docs above, so New Folder
    // is a single name in the list and RowOf finds the right row.
    EXPECT_TRUE(RowLines(view).contains("    |New Folder s1")) << RowLines(view).join('\n').toStdString();
    EXPECT_GE(RowOf(view, "b.txt"), 0);
    EXPECT_EQ(view.m_nEditRow, RowOf(view, "New Folder"));
    EXPECT_EQ(view.m_nEditColumn, view.m_nColumnsPerSide);

    // The ".." row: the new folder goes to the top level.
    Select(view, {".."});
    ASSERT_EQ(view.CreateNewFolder(0), left.path("New Folder"));
    // The line is checked with its indent: New Folder in q has four spaces, the one at the top
    // level two.
    EXPECT_TRUE(RowLines(view).contains("  New Folder| s0")) << RowLines(view).join('\n').toStdString();
}

// Two clicks choose what to compare: the first takes a side and a kind, the second has to be of
// the same kind and exist on the side clicked. Folders are handed to this program itself, files to
// the tabrith program.
TEST_F(FileOpsViewTest, LinkPickComparesTwoFoldersOrTwoFiles)
{
    left.folder("a").file("x.txt", "left\n");
    right.folder("b").file("y.txt", "right\n");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const QString programs = dir.file("programs");
    StandInProgram self(programs, "zandrel");
    StandInProgram tabrith(programs, "tabrith");
    // Both program paths are pointed at programs that just note their arguments, so the test can
    // see which one was started and with what.
    view.m_strModulePath = self.Path();
    view.Model().m_strTabrithPath = tabrith.Path();
    // The row gives the height of the click and side gives the half: with a viewport 800 wide,
    // side 0 clicks at 40 and side 1 at 440. The rectangle of column 0 serves for its vertical
    // centre alone.
    const auto click = [&](const char* name, int side) {
        const QRect rect = view.visualRect(view.model()->index(RowOf(view, name), 0));
        const int half = view.viewport()->width() / 2;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(side * half + 40, rect.center().y()));
    };

    view.OnLinkFoldersFiles();
    EXPECT_TRUE(view.IsLinkPicking());
    click("a", 0);
    EXPECT_EQ(view.m_strLinkLeft, left.path("a"));
    EXPECT_EQ(view.SelectedRows(), std::vector<int>{RowOf(view, "a")});
    click("y.txt", 1);   // a file after a folder: refused, the pick goes on
    EXPECT_TRUE(view.IsLinkPicking());
    click("x.txt", 1);   // no name on that side: refused
    EXPECT_TRUE(view.IsLinkPicking());
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_TRUE(QFileInfo::exists(left.path("a"))) << "keys do nothing during a pick";
    click("b", 1);
    EXPECT_FALSE(view.IsLinkPicking());
    // The two paths follow a -- argument, which by common convention ends the options, so a name
    // beginning with a dash is not read as one.
    EXPECT_EQ(self.Received(), QStringList({"--", left.path("a"), right.path("b")}));

    view.OnLinkFoldersFiles();
    click("x.txt", 0);
    click("y.txt", 1);
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("x.txt"), right.path("y.txt")}));

    // Esc after the first click must forget the picked path too; otherwise the next pick would
    // begin with a left over first half.
    view.OnLinkFoldersFiles();
    click("x.txt", 0);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.IsLinkPicking());
    EXPECT_TRUE(view.m_strLinkLeft.isEmpty());
}

// The modifiers choose the side: Del alone deletes both, and with Ctrl and Shift together the
// right side is taken. Afterwards something stays selected, so the keyboard user keeps a place in
// the list.
TEST_F(FileOpsViewTest, DeleteKeysPickTheSideAndKeepASelection)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a.txt", "a").file("b.txt", "b").file("c.txt", "c");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const auto selectedNames = [&] {
        QStringList names;
        for (const int row : view.SelectedRows())
            names << view.GetTreeItem(row)->strName;
        return names;
    };

    Select(view, {"c.txt"});
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QFileInfo::exists(left.path("c.txt"))) << "Shift wins over Ctrl: the right side";
    EXPECT_FALSE(QFileInfo::exists(right.path("c.txt")));
    EXPECT_EQ(selectedNames(), QStringList{"c.txt"}) << "a row still shown stays selected";

    Select(view, {"b.txt"});
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(left.path("b.txt")));
    EXPECT_FALSE(QFileInfo::exists(right.path("b.txt")));
    // b.txt is gone on both sides and so is its row; the selection moves up to a.txt, not down to
    // c.txt.
    EXPECT_EQ(selectedNames(), QStringList{"a.txt"}) << "the row before a removed row";
}

// Del leaves the rows below the one it took away numbered as they stand: Alt+Right and Alt+Left
// on them write both names into the rows they turn identical, and the next Del takes its own
// row away, not the one above it.
TEST_F(FileOpsViewTest, CommandsAfterADeleteKeepTheirRowsWhole)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a.txt", "a");
    left.file("l.txt", "l").file("m.txt", "m");
    right.file("r.txt", "r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.setFocus();
    const auto press = [&](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        Select(view, {name});
        QTest::keyClick(&view, key, modifiers);
    };

    press("a.txt", Qt::Key_Delete);
    ASSERT_EQ(RowLines(view), QStringList({"..|.. s2", "  l.txt| s2", "  m.txt| s2", "  |r.txt s3"}));
    struct Case {
        const char* name;
        Qt::Key key;
        QStringList rows;
    } cases[] = {
        {"l.txt", Qt::Key_Right, {"..|.. s2", "  l.txt|l.txt s0", "  m.txt| s2", "  |r.txt s3"}},
        {"r.txt", Qt::Key_Left, {"..|.. s2", "  l.txt|l.txt s0", "  m.txt| s2", "  r.txt|r.txt s0"}},
    };
    for (const Case& c : cases) {
        press(c.name, c.key, Qt::AltModifier);
        EXPECT_EQ(RowLines(view), c.rows) << c.name;
    }

    // r.txt is a pair by now, so plain Del removes it on both sides and the row goes. The rows
    // l.txt and m.txt above it must not change.
    press("r.txt", Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(left.path("r.txt")));
    EXPECT_EQ(RowLines(view), QStringList({"..|.. s2", "  l.txt|l.txt s0", "  m.txt| s2"}));
}

// The key that ends an in-place rename goes no further than the rename: Enter (either key)
// renames and neither compares the renamed file (a pair now, whose compare would warn of the
// encodings first) nor opens the renamed folder; Esc keeps the name and is not the first of the
// two presses that end the program. Either way the list has the keys again.
TEST_F(FileOpsViewTest, TheKeyThatEndsAnInPlaceRenameGoesNoFurther)
{
    left.file("draft.txt", "plain\n").file("sub/inner.txt", "i").file("memo.txt", "m");
    // The text starts with the UTF-8 byte order mark and the left file has none. Once draft.txt is
    // renamed to notes.txt the two form a pair that differs, which gives status 1.
    right.file("notes.txt", "\xEF\xBB\xBFunicode\n");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.setFocus();
    answers.always(IDOK, "CMessageBoxDialog");   // a box that comes is seen below, not left open
    struct Case {
        const char* name;
        const char* typed;
        Qt::Key key;
        const char* nameAfter;
        const char* rowAfter;
    } cases[] = {
        {"draft.txt", "notes.txt", Qt::Key_Return, "notes.txt", "  notes.txt|notes.txt s1"},
        {"sub", "docs", Qt::Key_Enter, "docs", "  docs| s0 +"},
        {"memo.txt", "kept.txt", Qt::Key_Escape, "memo.txt", "  memo.txt| s2"},
    };
    for (const Case& c : cases) {
        Select(view, {c.name});
        QTest::keyClick(&view, Qt::Key_F2);
        QLineEdit* edit = view.viewport()->findChild<QLineEdit*>("renameEdit");
        ASSERT_NE(edit, nullptr) << c.name;
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, c.key);
        // The test runs no event loop between the key and the checks, so a line edit released with
        // deleteLater would still exist. This carries out the pending deletions, and findChild
        // below can then show that the edit is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.m_nEditRow, -1) << c.name;
        EXPECT_EQ(view.viewport()->findChild<QLineEdit*>("renameEdit"), nullptr) << c.name;
        EXPECT_EQ(frame->focusWidget(), &view) << c.name << ": the keys go to the list again";
        EXPECT_TRUE(QFileInfo::exists(left.path(c.nameAfter))) << c.name;
        const QStringList rows = RowLines(view);
        ASSERT_GE(RowOf(view, c.nameAfter), 0) << c.name;
        EXPECT_EQ(view.SelectedRows(), std::vector<int>{RowOf(view, c.nameAfter)}) << c.name;
        EXPECT_EQ(rows.at(RowOf(view, c.nameAfter)), c.rowAfter) << c.name;
        // inner.txt gets a row only if its folder is open, so its absence shows that Enter did not
        // reach the list and open docs.
        EXPECT_EQ(RowOf(view, "inner.txt"), -1) << c.name;
        EXPECT_EQ(Seen(answers), QStringList{}) << c.name;
        // A first Esc that reached the list would be remembered here, and one more press would
        // then end the program.
        EXPECT_FALSE(view.Model().m_bEscapePending) << c.name;
    }
}

TEST_F(FileOpsViewTest, PasteSelectsTheNewRowsOrTheClosedTargetFolder)
{
    left.file("in/a.txt", "a").file("in/b.txt", "b").file("open/keep", "k").file("shut/keep", "k");
    right.folder("r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    Expand(view, "open");
    const QStringList two = {left.path("in/a.txt"), left.path("in/b.txt")};
    // Full paths are compared instead of names, because a.txt and b.txt exist in several folders
    // and the names alone would not tell which rows are selected.
    const auto selectedPaths = [&] {
        QStringList paths;
        for (const int row : view.SelectedRows())
            paths << ItemFullPath(view.GetTreeItem(row), 0);
        return paths;
    };

    ASSERT_EQ(view.CopyFilesDirsTo(two, left.path("open"), 0, true), 2);
    EXPECT_EQ(selectedPaths(), QStringList({left.path("open/a.txt"), left.path("open/b.txt")}));

    // shut is closed, so the pasted files have no rows that could be selected. The folder itself
    // is selected in their place, and it is not opened for this.
    ASSERT_EQ(view.CopyFilesDirsTo(two, left.path("shut"), 0, true), 2);
    EXPECT_EQ(selectedPaths(), QStringList{left.path("shut")});
}

} // namespace
} // namespace zandreltest
