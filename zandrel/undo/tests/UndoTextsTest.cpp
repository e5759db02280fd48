// The texts of the undo list: the plain undo-list box, the history rows and internals, the log.
#include "zandrel/undo/UndoTexts.h"

#include <gtest/gtest.h>

namespace {

// Makes a left-side file delete whose backup name follows the undo engine's pattern. The number is
// set between the two calls because the name that FillUndoRecord gives carries it: tag T, number
// 19 and file f19 give /l/$diffundoT0019$f19.
struct_UndoRecord* plainDelete(int number, const QString& path)
{
    struct_UndoRecord* r = NewUndoRecord(QStringLiteral("T"), 1, 1, UNDO_DELETE, SIDE_LEFT, path, {}, path, {}, false);
    r->nUndoNo = number;
    FillUndoRecord(r, 1, 1, UNDO_DELETE, SIDE_LEFT, path, {}, path, {});
    return r;
}

// A null head is the empty list, and it gives a whole sentence rather than an empty string.
TEST(UndoTexts, UndoListBoxWithoutRecords)
{
    EXPECT_EQ(UndoListBoxText(nullptr), QStringLiteral("There is no UNDO history."));
}

TEST(UndoTexts, UndoListBoxStopsAtFortyLines)
{
    // Numbers 0 to 19 are linked in rising order and each new record becomes the head, so the text
    // begins with 19 and runs downwards.
    struct_UndoRecord* list = nullptr;
    for (int i = 0; i < 20; ++i)
        LinkUndoRecord(plainDelete(i, QStringLiteral("/l/f%1").arg(i)), &list);
    const QString text = UndoListBoxText(list);
    // One delete takes four lines: the heading, Org1, Tmp1 and the blank line that parts it from
    // the next record.
    EXPECT_TRUE(text.startsWith(QStringLiteral("19\tDelete\tLeft\tFile\n\tOrg1 [/l/f19]\n\tTmp1 [/l/$diffundoT0019$f19]\n\n18\t")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\n10\tDelete")));
    // The leading line break matters here, since a bare 9 before the tab would also match inside
    // the heading of record 19. Ten records of four lines are 19 down to 10, so 9 is the first one
    // left out.
    EXPECT_FALSE(text.contains(QStringLiteral("\n9\tDelete"))) << "ten records of four lines fill the forty";
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n... and more ...")));

    // Ten records fit whole: nothing more to tell.
    struct_UndoRecord* ten = nullptr;
    // This is the edge of the limit: exactly forty lines, with no record left over, must not bring
    // the closing note.
    for (int i = 0; i < 10; ++i)
        LinkUndoRecord(plainDelete(i, QStringLiteral("/l/g%1").arg(i)), &ten);
    EXPECT_FALSE(UndoListBoxText(ten).contains(QStringLiteral("and more")));
    FreeUndoList(&list);
    FreeUndoList(&ten);
}

TEST(UndoTexts, UndoListBoxShowsAGroupByItsFirstChild)
{
    // The group carries number, operation and side for the heading, while the paths come from its
    // children.
    struct_UndoRecord* group = NewUndoGroupRecord(QStringLiteral("T"), false);
    group->nUndoNo = 4;
    group->nOperation = UNDO_COPY;
    group->nSide = SIDE_RIGHT;
    // Right-side records pass their paths in the second slot of each pair and leave the first
    // empty, which is why the text shows Org2 and Tmp2.
    for (const char* name : {"a", "b", "c"}) {
        struct_UndoRecord* child = NewUndoRecord(QStringLiteral("T"), 1, 1, UNDO_COPY, SIDE_RIGHT, {},
                                                 QStringLiteral("/r/") + QLatin1String(name), {},
                                                 QStringLiteral("/l/") + QLatin1String(name), false);
        AddUndoChildRecord(child, group);
    }
    // Children are put in front like list records, so the first child is c, the last one added.
    // The other two appear only as a count, 3 - 1 = 2.
    EXPECT_EQ(UndoListBoxText(group),
              QStringLiteral("4\tCopy\tRight\tFile\n\tOrg2 [/r/c]\n\tTmp2 [/l/c]\n\t... (2 more file operations...)\n"));
    // The group was never linked into a list, so it is released as a single record.
    FreeUndoRecord(&group);
}

TEST(UndoTexts, HistoryRowsAndInternals)
{
    struct_UndoRecord* list = nullptr;
    // The 0 after the count marks a folder, which the internals print as Dir; records made with 1
    // there print as File.
    struct_UndoRecord* both = NewUndoRecord(QStringLiteral("T"), 1, 0, UNDO_DELETE, SIDE_BOTH, QStringLiteral("/l/d"),
                                            QStringLiteral("/r/d"), QStringLiteral("/l/d"), QStringLiteral("/r/d"), false);
    both->nUndoNo = 0;
    // Filling after the number is set gives both sides a backup name with 0000, as the internals
    // and the log expect below.
    FillUndoRecord(both, 1, 0, UNDO_DELETE, SIDE_BOTH, QStringLiteral("/l/d"), QStringLiteral("/r/d"),
                   QStringLiteral("/l/d"), QStringLiteral("/r/d"));
    LinkUndoRecord(both, &list);
    struct_UndoRecord* group = NewUndoGroupRecord(QStringLiteral("T"), false);
    group->nUndoNo = 7;
    group->nOperation = UNDO_COPY;
    group->nSide = SIDE_RIGHT;
    // The new folder is added before the file copied into it, so the copy ends up first and gives
    // the group its File heading.
    AddUndoChildRecord(NewUndoRecord(QStringLiteral("T"), -1, 0, UNDO_DIRCREATE, SIDE_RIGHT, {}, {}, {},
                                     QStringLiteral("/r/new"), false),
                       group);
    struct_UndoRecord* copy = NewUndoRecord(QStringLiteral("T"), 2, 1, UNDO_COPY, SIDE_RIGHT, {},
                                            QStringLiteral("/r/new/f"), {}, QStringLiteral("/l/new/f"), false);
    copy->strBackup[0].clear();   // nothing stood at the target
    AddUndoChildRecord(copy, group);
    LinkUndoRecord(group, &list);
    // A rename stays on one side, so the old and the new name both use the left slots.
    struct_UndoRecord* rename = NewUndoRecord(QStringLiteral("T"), 3, 1, UNDO_RENAME, SIDE_LEFT, QStringLiteral("/l/o"),
                                              {}, QStringLiteral("/l/n"), {}, false);
    rename->nUndoNo = 9;
    LinkUndoRecord(rename, &list);

    struct Row {
        const char* number;
        const char* action;
        const char* files;
        const char* paths;
    };
    // Expected rows in list order, the last linked first. A group ends each child path with a
    // semicolon and a space, even the last, while a record for both sides joins its two paths with
    // a slash between spaces.
    const Row rows[] = {
        {"9", "Rename (in Left)", "1", "/l/o"},
        {"7", "Copy (to Right)", "2", "/r/new/f; /r/new; "},
        {"0", "Delete (from Both)", "1", "/l/d / /r/d"},
    };
    int i = 0;
    // The record and the row index advance together, so the table needs one entry for each linked
    // record, in reverse order of linking.
    for (const struct_UndoRecord* r = list; r; r = r->pNext, ++i) {
        const UndoHistoryRow row = UndoHistoryRowOf(r);
        EXPECT_EQ(row.number, QLatin1String(rows[i].number));
        EXPECT_EQ(row.action, QLatin1String(rows[i].action));
        EXPECT_EQ(row.files, QLatin1String(rows[i].files));
        EXPECT_EQ(row.paths, QLatin1String(rows[i].paths));
    }

    // The flags choose rows by position, not by undo number: the first and third are on, so 9 and
    // 0 are printed and 7 is skipped.
    EXPECT_EQ(UndoInternalsText(list, {true, false, true}),
              QStringLiteral("9\tRename\tLeft\tFile\n\tFrom [/l/o]\n\tTo [/l/n]\n\n"
                             "0\tDelete\tBoth\tDir\n\tFrom 1 [/l/d]\n\tBacked up to 1 [/l/$diffundoT0000$d]\n"
                             "\tFrom 2 [/r/d]\n\tBacked up to 2 [/r/$diffundoT0000$d]\n\n"));
    // Fewer flags than records are allowed; the third row has none and is left out.
    EXPECT_EQ(UndoInternalsText(list, {false, true}),
              QStringLiteral("7\tCopy\tRight\tFile\n\tFrom [/r/new/f]\n\tTo [/l/new/f]\n\n\t[/r/new]\n"));

    // The log comes as two strings, a heading with the number padded to four digits and one block
    // with all children numbered from #001. It names the copy from /l/new/f to /r/new/f, the
    // reverse of the From and To in the internals.
    EXPECT_EQ(UndoLogLines(group), QStringList({"0007:\tCopy to Right view (2 files)",
                                                "\t[#001]\tfrom [/l/new/f] to [/r/new/f]\n\t[#002]\t[/r/new]"}));
    // Both sides of one delete share #001, since they count as a single file operation.
    EXPECT_EQ(UndoLogLines(both)[1], QStringLiteral("\t[#001]\tfrom 1 [/l/d]\n\t\t\tBacked up to 1 [/l/$diffundoT0000$d]\n"
                                                    "\t[#001]\tfrom 2 [/r/d]\n\t\t\tBacked up to 2 [/r/$diffundoT0000$d]"));
    FreeUndoList(&list);
}

} // namespace
