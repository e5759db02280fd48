// Undo records: numbering, backup names, what FillUndoRecord derives, the list operations and
// the rewrite of paths for a renamed folder.
#include "zandrel/undo/UndoEngine.h"
#include "zandrel/undo/UndoRecord.h"

#include <gtest/gtest.h>

namespace {

// The last argument decides the number: true draws a new one, false reuses the latest. The group
// draws 0, the child made with false keeps 0, and the next group draws 1.
TEST(UndoRecord, NumbersCountFromZeroAndChildrenShareTheirGroupsNumber)
{
    // The counter is shared by the whole process, so a test that expects certain numbers has to
    // restart it first.
    RestartUndoNumbering();
    EXPECT_EQ(LastUndoNumber(), -1);
    struct_UndoRecord* group = NewUndoGroupRecord(QStringLiteral("T"), true);
    struct_UndoRecord* child = NewUndoRecord(QStringLiteral("T"), 2, 1, UNDO_DELETE, SIDE_LEFT, QStringLiteral("/d/a"),
                                             {}, QStringLiteral("/d/a"), {}, false);
    struct_UndoRecord* next = NewUndoGroupRecord(QStringLiteral("T"), true);
    EXPECT_EQ(group->nUndoNo, 0);
    EXPECT_EQ(child->nUndoNo, 0);
    EXPECT_EQ(next->nUndoNo, 1);
    // A group record stands for no item of its own; its item, type and operation are all -1, and
    // the work is in its children.
    EXPECT_EQ(group->nItem, -1);
    EXPECT_EQ(group->nType, -1);
    EXPECT_EQ(group->nOperation, -1);
    FreeUndoRecord(&group);
    FreeUndoRecord(&child);
    FreeUndoRecord(&next);
    // Freeing takes the address of the pointer and clears it.
    EXPECT_EQ(group, nullptr);
}

TEST(UndoRecord, FillDerivesTheSecondPaths)
{
    RestartUndoNumbering();
    struct Case {
        const char* why;
        int operation;
        int side;
        QString p0, p1, q0, q1;
        QString b0, b1;
    };
    // The prefix is made of the run tag T and the number 0 padded to four digits.
    const QString pre = QStringLiteral("$diffundoT0000$");
    // For a copy, the source stays at the index of the target side and the target's backup goes to
    // the other index. Copying /l/x/c over /r/x/c thus gives the source in b1 and
    // /r/x/$diffundoT0000$c in b0; a copy to the left has them the other way round.
    const Case cases[] = {
        {"delete left: backup beside the item", UNDO_DELETE, SIDE_LEFT, "/l/a.txt", "", "/l/a.txt", "",
         "/l/" + pre + "a.txt", ""},
        {"delete both", UNDO_DELETE, SIDE_BOTH, "/l/a", "/r/a", "/l/a", "/r/a", "/l/" + pre + "a", "/r/" + pre + "a"},
        {"delete right of an item in the root folder", UNDO_DELETE, SIDE_RIGHT, "", "/a", "", "/a", "", "/" + pre + "a"},
        {"copy to the right: source, and the target's backup on the other index", UNDO_COPY, SIDE_RIGHT, "",
         "/r/x/c", "", "/l/x/c", "/r/x/" + pre + "c", "/l/x/c"},
        {"copy to the left", UNDO_COPY, SIDE_LEFT, "/l/c", "", "/r/c", "", "/r/c", "/l/" + pre + "c"},
        {"copy without item paths keeps the second paths", UNDO_COPY, SIDE_LEFT, "", "", "/q0", "/q1", "/q0", "/q1"},
        {"rename keeps the new path", UNDO_RENAME, SIDE_LEFT, "/l/old", "", "/l/new", "", "/l/new", ""},
        {"new folder", UNDO_DIRCREATE, SIDE_RIGHT, "", "", "", "/r/made", "", "/r/made"},
        {"a blank group", -1, -1, "", "", "/q0", "/q1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case draws a new number, so without this restart the second row would get 0001 and
        // miss the expected prefix.
        RestartUndoNumbering();
        struct_UndoRecord* r =
            NewUndoRecord(QStringLiteral("T"), 1, 1, c.operation, c.side, c.p0, c.p1, c.q0, c.q1, true);
        EXPECT_EQ(r->strPath[0], c.p0);
        EXPECT_EQ(r->strPath[1], c.p1);
        EXPECT_EQ(r->strBackup[0], c.b0);
        EXPECT_EQ(r->strBackup[1], c.b1);
        FreeUndoRecord(&r);
    }
}

TEST(UndoRecord, BackupNamesHaveAtLeastFourDigits)
{
    // Four digits are a minimum and not a width: 3 becomes 0003, while 12345 keeps its five
    // digits.
    EXPECT_EQ(UndoBackupPath(QStringLiteral("/data/report.txt"), QStringLiteral("1214093015"), 3),
              QStringLiteral("/data/$diffundo12140930150003$report.txt"));
    EXPECT_EQ(UndoBackupPrefix(QStringLiteral("/data/"), QStringLiteral("T"), 12345),
              QStringLiteral("/data/$diffundoT12345$"));
    // The test for a backup name ignores case but looks only at the start of the name.
    EXPECT_TRUE(IsUndoBackupFileName(QStringLiteral("$DiffUndoX")));
    EXPECT_FALSE(IsUndoBackupFileName(QStringLiteral("x$diffundo")));
}

TEST(UndoRecord, ListOperations)
{
    RestartUndoNumbering();
    struct_UndoRecord* list = nullptr;
    for (int i = 0; i < 3; ++i)
        LinkUndoRecord(NewUndoGroupRecord(QStringLiteral("T"), true), &list);
    // Linking a null record must leave the list as it is, so the head is still number 2.
    LinkUndoRecord(nullptr, &list);
    ASSERT_EQ(list->nUndoNo, 2) << "newest first";

    // The list is 2, 1, 0. Taking out 1 joins 2 to 0 and clears the link of the removed record,
    // which from here on belongs to the test and is freed by it below.
    struct_UndoRecord* middle = RemoveUndoRecord(1, &list);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->pNext, nullptr);
    EXPECT_EQ(list->pNext->nUndoNo, 0);
    EXPECT_EQ(RemoveUndoRecord(7, &list), nullptr);

    // Children newest first; the copy has them oldest first, for redo.
    for (int i = 0; i < 3; ++i) {
        struct_UndoRecord* child = NewUndoRecord(QStringLiteral("T"), i, 1, UNDO_RENAME, SIDE_LEFT,
                                                 QStringLiteral("/a%1").arg(i), {}, QStringLiteral("/b%1").arg(i), {}, false);
        AddUndoChildRecord(child, middle);
    }
    // A null child is ignored and not counted, so the count stays at three.
    AddUndoChildRecord(nullptr, middle);
    EXPECT_EQ(middle->nChildren, 3);
    EXPECT_EQ(middle->pFirstChild->nItem, 2);
    // The children go in as items 0, 1, 2 and stand as 2, 1, 0; copying turns them round to 0, 1,
    // 2.
    struct_UndoRecord* copy = CopyUndoRecord(middle);
    ASSERT_EQ(copy->nChildren, 3);
    EXPECT_EQ(copy->pFirstChild->nItem, 0);
    EXPECT_EQ(copy->pFirstChild->pNext->pNext->nItem, 2);
    EXPECT_EQ(copy->pFirstChild->strBackup[0], QStringLiteral("/b0"));
    EXPECT_EQ(CopyUndoRecord(nullptr), nullptr);

    struct_UndoRecord* popped = PopUndoRecord(&list);
    EXPECT_EQ(popped->nUndoNo, 2);
    FreeUndoRecord(&popped);
    FreeUndoRecord(&copy);
    FreeUndoRecord(&middle);
    FreeUndoList(&list);
    EXPECT_EQ(list, nullptr);
    // Popping from an empty list gives null, which lets callers use it as a loop condition.
    EXPECT_EQ(PopUndoRecord(&list), nullptr);
}

// A path is rewritten only if it equals the old folder or goes on with a slash after it, and the
// comparison is case-sensitive. /d/A/x.txt becomes /d/B/x.txt, but in /d/AB/x the next character
// is B, so it stays.
TEST(UndoRecord, FolderRenameRewritesWholeLeadingPathsOnly)
{
    struct Case {
        const char* why;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"the folder itself", "/d/A", "/d/B"},
        {"an item in it", "/d/A/x.txt", "/d/B/x.txt"},
        {"deeper", "/d/A/s/$diffundoT0001$y", "/d/B/s/$diffundoT0001$y"},
        {"a folder whose name begins alike", "/d/AB/x", "/d/AB/x"},
        {"the same name elsewhere", "/e/d/A/x", "/e/d/A/x"},
        {"another case is another name", "/d/a/x", "/d/a/x"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        struct_UndoRecord record;
        // The same path goes into all four fields, so a field left out of the rewrite shows up in
        // each row that expects a change.
        for (QString* path : {&record.strPath[0], &record.strPath[1], &record.strBackup[0], &record.strBackup[1]})
            *path = QString::fromUtf8(c.before);
        CUndoEngine::ReplaceUndoRecordPaths(&record, QStringLiteral("/d/A"), QStringLiteral("/d/B"));
        for (const QString& path : {record.strPath[0], record.strPath[1], record.strBackup[0], record.strBackup[1]})
            EXPECT_EQ(path, QString::fromUtf8(c.after));
    }
}

} // namespace
