/*
 * Checks the tree of records that holds two compared sides, where siblings form a doubly linked
 * chain in display order and the left and right halves of one name share a record. Most tests
 * build one-sided records with makeItem, pass them to InsertTreeItem under a root on the stack,
 * and read the result back with childNames and linksConsistent. InsertTreeItem returns the record
 * that stands in the tree, which for a merged half is the twin already there, so that pointer is
 * the one to go on with. A parent with more than 64 children also has an index, and some tests run
 * below and above that size expecting the same answers. Rows must be numbered before a record can
 * be looked up by number.
 */
#include "zandrel/model/TreeItem.h"

#include "Common/text/FileTextFormat.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

// The side defaults to left, so a table row may give just type and name; type 0 is a folder and 1
// a file.
struct Entry {
    int type;
    const char* name;
    int side = 0;
};

// Builds a record with one side filled, the way a listing of a single folder would supply it. It
// is allocated by NewTreeItem and meant to be handed to InsertTreeItem, which puts it into the
// tree or merges it.
struct_TreeItem* makeItem(int type, const QString& name, int side)
{
    struct_TreeItem* item = NewTreeItem();
    item->nType = type;
    item->strName = name;
    item->strPath[side] = side == 0 ? QStringLiteral("/l") : QStringLiteral("/r");
    // A one-sided folder's status equals its side number, 0 for left and 1 for right, whereas
    // files have their own constants.
    if (type == TREEITEM_FILE)
        item->nStatus = side == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT;
    else
        item->nStatus = side;
    return item;
}

// Lists direct children only. The trailing slash keeps a folder and a file of the same name apart
// in the expected lists.
QStringList childNames(const struct_TreeItem* parent)
{
    QStringList names;
    for (const struct_TreeItem* item = parent->pFirstChild; item; item = item->pNext)
        names << item->strName + (item->nType == TREEITEM_FOLDER ? QStringLiteral("/") : QString());
    return names;
}

// The sibling chain read backwards must be the chain read forwards, reversed.
bool linksConsistent(const struct_TreeItem* parent)
{
    // Walking both ways finds a broken pPrev or a stale pLastChild, which a forward walk would not
    // notice. The length is also held against nChildCount, so a forgotten count fails here too.
    std::vector<const struct_TreeItem*> forward, backward;
    for (const struct_TreeItem* item = parent->pFirstChild; item; item = item->pNext) {
        if (item->pParent != parent)
            return false;
        forward.push_back(item);
    }
    for (const struct_TreeItem* item = parent->pLastChild; item; item = item->pPrev)
        backward.push_back(item);
    std::reverse(backward.begin(), backward.end());
    return forward == backward && static_cast<int>(forward.size()) == parent->nChildCount;
}

TEST(TreeItem, InsertKeepsDisplayOrder)
{
    struct Case {
        std::vector<Entry> inserted;
        QStringList expected;
        const char* why;
    };
    // "-" is U+002D and "." is U+002E, so by characters alone "-" would come before ".."; the
    // parent entry needs a rule of its own. Names equal but for case are ordered by code unit:
    // "README" precedes "Readme" because "E" is 69 and "e" is 101.
    const Case cases[] = {
        {{{1, "b"}, {1, "A"}, {1, "c"}, {0, "Z"}}, {"Z/", "A", "b", "c"}, "folders first, names without regard to case"},
        {{{0, ".."}, {0, "a"}, {0, "-"}}, {"../", "-/", "a/"}, "\"..\" stays first although \"-\" sorts before it"},
        {{{0, "-"}, {0, "b"}, {0, ".."}}, {"../", "-/", "b/"}, "\"..\" leads also when it is listed late"},
        {{{1, "Readme"}, {0, "readme"}}, {"readme/", "Readme"}, "a file and a folder are never twins"},
        {{{1, "Readme"}, {1, "README"}}, {"README", "Readme"}, "names differing in case are two records"},
        {{{1, "readme"}, {1, "Readme"}, {1, "README"}}, {"README", "Readme", "readme"}, "ties broken by code units"},
    };
    for (const Case& c : cases) {
        struct_TreeItem root;
        for (const Entry& e : c.inserted)
            InsertTreeItem(makeItem(e.type, QString::fromLatin1(e.name), e.side), &root);
        EXPECT_EQ(childNames(&root), c.expected) << c.why;
        EXPECT_TRUE(linksConsistent(&root)) << c.why;
    }
}

TEST(TreeItem, OrderOfNamesIsTheCaseInsensitiveOrderWithCodeUnitTies)
{
    // The order of siblings must be CompareNoCaseAscending's whatever the characters.
    const QStringList names = {"a", "A", "b", "B", "ab", "aB", "Ab", "a_b", "a-b", "a.b", "a1", "a10", "a2", "",
                               "\u00e9t\u00e9", "\u00c9t\u00e9", "ete", "Ete", "stra\u00dfe", "strasse", "Strasse",
                               "\u212a", "k", "K", "z\u00e9", "Z\u00c9", "~", "_", "[", "^"};
    // Each pair is tried in both directions and each name against itself. Only the signs are
    // compared, since the two functions may return different magnitudes.
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int expected = CompareNoCaseAscending(a, b);
            const int got = CompareTreeItemOrder(TREEITEM_FILE, a, TREEITEM_FILE, b);
            EXPECT_EQ(expected < 0, got < 0) << a.toStdString() << " / " << b.toStdString();
            EXPECT_EQ(expected == 0, got == 0) << a.toStdString() << " / " << b.toStdString();
        }
    }
    // Type outranks the name, so even "zzz" as a folder comes before the file "a".
    EXPECT_LT(CompareTreeItemOrder(TREEITEM_FOLDER, "zzz", TREEITEM_FILE, "a"), 0);
    EXPECT_LT(CompareTreeItemOrder(TREEITEM_FOLDER, "..", TREEITEM_FOLDER, "-"), 0);
}

TEST(TreeItem, InsertMergesTwinsOfTheOtherSide)
{
    struct_TreeItem root;
    struct_TreeItem* leftFile = InsertTreeItem(makeItem(TREEITEM_FILE, "a.txt", 0), &root);
    leftFile->strSize[0] = "1";
    leftFile->nSize[0] = 1;
    struct_TreeItem* rightHalf = makeItem(TREEITEM_FILE, "a.txt", 1);
    rightHalf->strSize[1] = "2";
    rightHalf->nSize[1] = 2;
    // The existing record survives and takes over the right half's fields, so pointers to it stay
    // valid after the merge.
    EXPECT_EQ(InsertTreeItem(rightHalf, &root), leftFile);
    // Both halves exist now, but nobody has compared their contents, so the status must be neither
    // same nor different.
    EXPECT_EQ(leftFile->nStatus, STATUS_FILE_UNCOMPARED);
    EXPECT_EQ(leftFile->strPath[0], "/l");
    EXPECT_EQ(leftFile->strPath[1], "/r");
    EXPECT_EQ(leftFile->nSize[1], 2u);

    // The folder is merged the other way round, right half first, to show that the order of
    // arrival makes no difference.
    struct_TreeItem* folder = InsertTreeItem(makeItem(TREEITEM_FOLDER, "x", 1), &root);
    folder->bHasChildren[1] = true;
    struct_TreeItem* leftFolder = makeItem(TREEITEM_FOLDER, "x", 0);
    leftFolder->bHasChildren[0] = true;
    EXPECT_EQ(InsertTreeItem(leftFolder, &root), folder);
    EXPECT_EQ(folder->nStatus, STATUS_DIR_BOTH);
    EXPECT_TRUE(folder->bHasChildren[0]);
    EXPECT_TRUE(folder->bHasChildren[1]);

    // Case decides identity: "X" on the left is no twin of "x" on the right.
    InsertTreeItem(makeItem(TREEITEM_FOLDER, "X", 0), &root);
    // "X" is U+0058 and "x" is U+0078, so the upper-case folder comes first.
    EXPECT_EQ(childNames(&root), QStringList({"X/", "x/", "a.txt"}));
    EXPECT_EQ(root.nChildCount, 3);
}

TEST(TreeItem, VersionOfEachSideIsKeptAndCarriedIntoTheTwin)
{
    // A side is skipped (not read), put off (read when needed), read with a text, or read
    // without one; only a text read needs the record's extra part.
    using State = ItemVersionState;
    struct Half {
        State state;
        QString version;
    };
    struct Case {
        Half left, right;
        QString shown[2];
        bool extra;
    } const cases[] = {
        {{State::Skipped, {}}, {State::Skipped, {}}, {"skipped", "skipped"}, false},
        {{State::Skipped, {}}, {State::Read, "2.0"}, {"skipped", "2.0"}, true},
        {{State::Read, "1.0"}, {State::Read, {}}, {"1.0", ""}, true},
        {{State::Read, {}}, {State::Skipped, {}}, {"", "skipped"}, false},
        {{State::Deferred, {}}, {State::Read, "UNKNOWN"}, {"", "UNKNOWN"}, true},
        {{State::Deferred, {}}, {State::Skipped, {}}, {"", "skipped"}, false},
    };
    for (const Case& c : cases) {
        struct_TreeItem root;
        const Half halves[2] = {c.left, c.right};
        struct_TreeItem* merged = nullptr;
        // The left half goes in first and the right half merges into it, so after the loop
        // "merged" is the one record. In the second case the text arrives with the right half, and
        // the standing record must receive an extra part it did not have.
        for (int side = 0; side < 2; ++side) {
            struct_TreeItem* half = makeItem(TREEITEM_FILE, "prog.exe", side);
            if (halves[side].state == State::Skipped)
                SkipItemVersion(half, side);
            else if (halves[side].state == State::Deferred)
                DeferItemVersion(half, side);
            else
                SetItemVersion(half, side, halves[side].version);
            merged = InsertTreeItem(half, &root);
        }
        const QString what = c.shown[0] + u'|' + c.shown[1];
        for (int side = 0; side < 2; ++side) {
            // A deferred side and a side read without a text both show an empty string. The state,
            // checked next, is what tells them apart.
            EXPECT_EQ(ItemVersionText(merged, side), c.shown[side]) << what.toStdString();
            EXPECT_EQ(merged->nVersionState[side], halves[side].state) << what.toStdString();
        }
        EXPECT_EQ(merged->pExtra != nullptr, c.extra) << what.toStdString();

        // Reading a skipped side replaces the placeholder; skipping or putting off again drops
        // the text.
        SetItemVersion(merged, 0, "3.0");
        EXPECT_EQ(ItemVersionText(merged, 0), "3.0");
        EXPECT_EQ(merged->nVersionState[0], State::Read);
        SkipItemVersion(merged, 0);
        EXPECT_EQ(ItemVersionText(merged, 0), "skipped");
        // The word "skipped" comes from the state and is not stored as a version, so ItemVersion
        // stays empty while ItemVersionText shows it.
        EXPECT_TRUE(ItemVersion(merged, 0).isEmpty());
        SetItemVersion(merged, 0, "3.0");
        DeferItemVersion(merged, 0);
        EXPECT_TRUE(ItemVersionDeferred(merged, 0));
        EXPECT_TRUE(ItemVersion(merged, 0).isEmpty());
    }
}

TEST(TreeItem, IndexedParentsKeepOrderAndFindTwins)
{
    // Enough children that the parent switches to its index; the result must be what the
    // sibling walk gives: sorted, every twin merged once.
    std::vector<QString> names;
    // 57 is a multiple of 3, so each number comes with one spelling: "Nname0", "nname1", "nname2",
    // "Nname3". The 400 entries therefore hold 57 different names, each repeated about seven
    // times.
    for (int i = 0; i < 400; ++i)
        names.push_back(QStringLiteral("%1name%2").arg(i % 3 == 0 ? "N" : "n").arg(i % 57));
    // The fixed seed gives the same shuffle on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::shuffle(names.begin(), names.end(), random);

    struct_TreeItem root;
    InsertTreeItem(makeItem(TREEITEM_FOLDER, "..", 0), &root);
    // Each round offers a left file, a right file and a left folder. Repeats must merge as well,
    // which leaves 57 files, 57 folders and "..": 115 children, well above 64.
    for (const QString& name : names) {
        InsertTreeItem(makeItem(TREEITEM_FILE, name, 0), &root);
        InsertTreeItem(makeItem(TREEITEM_FILE, name, 1), &root);
        InsertTreeItem(makeItem(TREEITEM_FOLDER, name, 0), &root);
    }
    ASSERT_TRUE(HasChildIndex(&root));
    EXPECT_TRUE(linksConsistent(&root));

    QStringList files, folders;
    // The walk starts behind "..", which is a folder too and would otherwise spoil the comparison
    // with the unique names.
    for (const struct_TreeItem* item = root.pFirstChild->pNext; item; item = item->pNext) {
        (item->nType == TREEITEM_FILE ? files : folders) << item->strName;
        if (item->nType == TREEITEM_FILE) {
            EXPECT_EQ(item->nStatus, STATUS_FILE_UNCOMPARED) << item->strName.toStdString();
        }
    }
    QStringList unique;
    for (const QString& name : names) {
        if (!unique.contains(name))
            unique << name;
    }
    // The expected order is worked out here without the tree's own comparison: first without
    // regard to case, then by code unit.
    std::sort(unique.begin(), unique.end(), [](const QString& a, const QString& b) {
        const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : QString::compare(a, b) < 0;
    });
    EXPECT_EQ(files, unique);
    EXPECT_EQ(folders, unique);
    EXPECT_EQ(root.pFirstChild->strName, "..");

    // Deleting through the index keeps chain and lookups right.
    struct_TreeItem* victim = FindChildItem(&root, TREEITEM_FILE, unique.first());
    ASSERT_NE(victim, nullptr);
    DeleteTreeItem(victim);
    EXPECT_EQ(FindChildItem(&root, TREEITEM_FILE, unique.first()), nullptr);
    // The folder of the same name must still be found, so the lookup has to tell records apart by
    // type as well as by name.
    EXPECT_NE(FindChildItem(&root, TREEITEM_FOLDER, unique.first()), nullptr);
    EXPECT_TRUE(linksConsistent(&root));
}

TEST(TreeItem, MovedChildrenKeepTheirIndexAndParent)
{
    // A tree merged under a root of its own is moved under the root that shows it: the new
    // parent finds, merges and deletes children as the old one did, with or without an index,
    // and a stale index of its own from before does not survive the move.
    for (int count : {5, 200}) {
        // 5 children stay below the index threshold and 200 exceed it, so the move is tried with a
        // source that has no index and with one that has.
        SCOPED_TRACE(count);
        struct_TreeItem from, to;
        for (int i = 0; i < 200; ++i)
            InsertTreeItem(makeItem(TREEITEM_FILE, QStringLiteral("old%1").arg(i), 0), &to);
        FreeTreeItems(&to);
        ASSERT_FALSE(HasChildIndex(&to));
        for (int i = 0; i < 200; ++i)   // an index again, then no children: the index stays empty
            InsertTreeItem(makeItem(TREEITEM_FILE, QStringLiteral("old%1").arg(i), 0), &to);
        // DeleteTreeItem returns the next sibling, so the loop does not have to touch a record
        // that has been freed.
        for (struct_TreeItem* child = to.pFirstChild; child;)
            child = DeleteTreeItem(child);
        for (int i = 0; i < count; ++i)
            InsertTreeItem(makeItem(TREEITEM_FILE, QStringLiteral("f%1").arg(i), 0), &from);
        // The names are taken before the move, because "from" is empty afterwards.
        const QStringList names = childNames(&from);

        MoveTreeChildren(&from, &to);
        EXPECT_EQ(from.pFirstChild, nullptr);
        EXPECT_EQ(from.nChildCount, 0);
        EXPECT_FALSE(HasChildIndex(&from));
        // With 5 children this must be false although "to" had an index of its own just before:
        // the move takes over the source's state and drops the old index.
        EXPECT_EQ(HasChildIndex(&to), count > 64);
        EXPECT_EQ(childNames(&to), names);
        EXPECT_EQ(to.nChildCount, count);
        EXPECT_TRUE(linksConsistent(&to));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            struct_TreeItem* child = FindChildItem(&to, TREEITEM_FILE, name);
            ASSERT_NE(child, nullptr) << name.toStdString();
            // Every moved child must point to its new parent, since "from" is a separate object
            // and goes away on its own.
            EXPECT_EQ(child->pParent, &to);
        }
        InsertTreeItem(makeItem(TREEITEM_FILE, "f1", 1), &to);
        EXPECT_EQ(to.nChildCount, count) << "the right side joins its twin";
        EXPECT_EQ(FindChildItem(&to, TREEITEM_FILE, "f1")->nStatus, STATUS_FILE_UNCOMPARED);
        DeleteTreeItem(FindChildItem(&to, TREEITEM_FILE, "f0"));
        EXPECT_EQ(FindChildItem(&to, TREEITEM_FILE, "f0"), nullptr);
        EXPECT_TRUE(linksConsistent(&to));
    }
}

TEST(TreeItem, TwinToMergeIsTheRecordInsertMergesInto)
{
    // A parent below the index threshold and one above it, probed with names that are there,
    // that differ only by case or type, and that sort before, between and after the children.
    for (int children : {12, 300}) {
        struct_TreeItem root;
        InsertTreeItem(makeItem(TREEITEM_FOLDER, "..", 0), &root);
        // The children have even numbers, and every fourth is a folder: m0 is a folder, m2, m4 and
        // m6 are files, m8 is a folder again. The odd numbers are left free as gaps to probe.
        for (int i = 0; i < children; ++i) {
            InsertTreeItem(makeItem(i % 4 == 0 ? TREEITEM_FOLDER : TREEITEM_FILE, QStringLiteral("m%1").arg(i * 2), 0),
                           &root);
        }
        ASSERT_EQ(HasChildIndex(&root), children > 64);
        std::vector<std::pair<int, QString>> probes;
        // For 12 children the names run from m0 to m22 and the probes from m-1 to m25. They hit
        // each child with the right and the wrong type, and the "M" spellings must find no twin.
        for (int i = -1; i <= 2 * children + 1; ++i) {
            for (int type : {TREEITEM_FOLDER, TREEITEM_FILE}) {
                probes.emplace_back(type, QStringLiteral("m%1").arg(i));
                probes.emplace_back(type, QStringLiteral("M%1").arg(i));
            }
        }
        probes.emplace_back(TREEITEM_FOLDER, QStringLiteral(".."));
        probes.emplace_back(TREEITEM_FILE, QStringLiteral(".."));
        probes.emplace_back(TREEITEM_FILE, QStringLiteral("a"));
        probes.emplace_back(TREEITEM_FILE, QStringLiteral("z"));
        for (const auto& [type, name] : probes) {
            SCOPED_TRACE(name.toStdString() + (type == TREEITEM_FILE ? " file" : " folder"));
            struct_TreeItem* twin = FindTwinToMerge(&root, type, name);
            // FindTwinItem searches the sibling chain it is given, so it serves as the yardstick
            // for the parent's own lookup.
            EXPECT_EQ(twin, FindTwinItem(type, name, root.pFirstChild));
            // Inserting the other side gives that very record, or a new one when there was none.
            const int before = root.nChildCount;
            struct_TreeItem* standing = InsertTreeItem(makeItem(type, name, 1), &root);
            if (twin) {
                EXPECT_EQ(standing, twin);
                EXPECT_EQ(root.nChildCount, before);
            } else {
                EXPECT_EQ(root.nChildCount, before + 1);
                // A record added by a probe is taken out again, so later probes meet the same set
                // of names and the child count stays on its side of the threshold.
                DeleteTreeItem(standing);
            }
        }
        EXPECT_TRUE(linksConsistent(&root));
    }
}

TEST(TreeItem, DeleteKeepsFirstAndLastChild)
{
    for (int count : {3, 40}) {   // a plain chain and an indexed one
        struct_TreeItem root;
        // The numbers are padded to three digits so that the order of names is the order of
        // insertion; unpadded, "f10" would come before "f2".
        for (int i = 0; i < count; ++i)
            InsertTreeItem(makeItem(TREEITEM_FILE, QStringLiteral("f%1").arg(i, 3, 10, QChar(u'0')), 0), &root);
        struct_TreeItem* second = root.pFirstChild->pNext;
        // The return value is the next sibling, and null when the last child is deleted. With
        // three children the first and last go, and "f001" remains as both ends of the chain.
        EXPECT_EQ(DeleteTreeItem(root.pFirstChild), second);
        EXPECT_EQ(root.pFirstChild, second);
        EXPECT_EQ(second->pPrev, nullptr);
        struct_TreeItem* beforeLast = root.pLastChild->pPrev;
        EXPECT_EQ(DeleteTreeItem(root.pLastChild), nullptr);
        EXPECT_EQ(root.pLastChild, beforeLast);
        EXPECT_EQ(beforeLast->pNext, nullptr);
        EXPECT_TRUE(linksConsistent(&root));
        // Only the children are freed; the root lives on the stack and must be left as a valid
        // empty parent.
        FreeTreeItems(&root);
        EXPECT_EQ(root.pFirstChild, nullptr);
        EXPECT_EQ(root.nChildCount, 0);
    }
}

TEST(TreeItem, FindByPathIsCaseSensitiveAndTellsTheSide)
{
    struct_TreeItem root;
    struct_TreeItem* sub = InsertTreeItem(makeItem(TREEITEM_FOLDER, "sub", 0), &root);
    InsertTreeItem(makeItem(TREEITEM_FOLDER, "sub", 1), &root);
    struct_TreeItem* both = makeItem(TREEITEM_FILE, "Readme", 0);
    both->strPath[0] = "/l/sub";
    both = InsertTreeItem(both, sub);
    struct_TreeItem* rightHalf = makeItem(TREEITEM_FILE, "Readme", 1);
    rightHalf->strPath[1] = "/r/sub";
    InsertTreeItem(rightHalf, sub);
    // Both paths of this record are equal, so a lookup matches on both sides at once. The table
    // below expects side 2 for that.
    struct_TreeItem* same = makeItem(TREEITEM_FILE, "same", 0);
    same->strPath[0] = same->strPath[1] = "/l/sub";
    InsertTreeItem(same, sub);
    // Gives "sub" number 0, "Readme" 1 and "same" 2; these are the indexes the cases expect.
    NumberTreeFromRoot(&root);

    struct Case {
        const char* path;
        int type;
        int index;
        int side;
    };
    // Type -1 accepts files and folders, 1 files and 0 folders. The side comes back as 0 for left,
    // 1 for right, 2 for both and -1 when nothing is found.
    const Case cases[] = {
        {"/l/sub/Readme", -1, 1, 0},
        {"/r/sub/Readme", 1, 1, 1},
        {"/l/sub/same", 1, 2, 2},
        {"/l/sub/README", -1, -1, -1},   // another name on a case-sensitive system
        {"/l/sub", 1, -1, -1},           // a folder is no file
        {"/l/sub", 0, 0, 0},
        {"", -1, -1, -1},
    };
    for (const Case& c : cases) {
        // 99 is no valid answer, so the check also proves that the side is written when the search
        // fails.
        int side = 99;
        EXPECT_EQ(FindTreeItemIndexByPath(QString::fromLatin1(c.path), &root, side, c.type), c.index) << c.path;
        EXPECT_EQ(side, c.side) << c.path;
    }
    EXPECT_EQ(FindFileItemByPath("/r/sub/Readme", &root), both);
    EXPECT_EQ(FindFileItemByPath("/r/sub", &root), nullptr);
    EXPECT_EQ(FindTreeItemByPath("/r/sub", &root), sub);
    EXPECT_EQ(FindSiblingFolderByPath("/r/sub", root.pFirstChild), sub);
    EXPECT_EQ(FindSiblingFolderByPath("/x/sub", root.pFirstChild), nullptr);
    EXPECT_EQ(FindTreeItemByNumber(&root, 2)->strName, "same");
    EXPECT_EQ(FindTreeItemByNumber(&root, 3), nullptr);
    EXPECT_TRUE(IsDescendantOf(both, &root));
    EXPECT_FALSE(IsDescendantOf(sub, both));
    EXPECT_EQ(GetLastSibling(both)->strName, "same");
}

TEST(TreeItem, MakeOneSidedClearsTheOtherHalf)
{
    struct_TreeItem file;
    file.nType = TREEITEM_FILE;
    for (int side = 0; side < 2; ++side) {
        file.strPath[side] = "p";
        SetItemVersion(&file, side, "1.0.0.0");
        file.strTime[side] = "t";
        file.strSize[side] = "9";
        file.nSize[side] = 9;
    }
    // The argument names the side that stays: 1 keeps the right half, gives the status right only
    // and clears path, version, time, size text and size on the left.
    MakeTreeItemOneSided(1, &file);
    EXPECT_EQ(file.nStatus, STATUS_FILE_RIGHT);
    EXPECT_TRUE(file.strPath[0].isEmpty() && ItemVersion(&file, 0).isEmpty() && file.strTime[0].isEmpty()
                && file.strSize[0].isEmpty());
    EXPECT_EQ(ItemVersion(&file, 1), "1.0.0.0");
    EXPECT_EQ(file.nSize[0], 0u);
    EXPECT_EQ(file.strPath[1], "p");

    struct_TreeItem folder;
    folder.strPath[0] = folder.strPath[1] = "p";
    // The flags are set on the side about to go, since a folder that no longer exists there must
    // not look open or expandable.
    folder.bExpanded[1] = folder.bHasChildren[1] = true;
    MakeFolderItemOneSided(0, &folder);
    EXPECT_EQ(folder.nStatus, STATUS_DIR_LEFT);
    EXPECT_TRUE(folder.strPath[1].isEmpty());
    EXPECT_FALSE(folder.bExpanded[1] || folder.bHasChildren[1]);
    MakeFolderItemOneSided(0, nullptr);   // ignored
}

TEST(TreeItem, ImageRuleOfEachStatus)
{
    struct Case {
        int type;
        int status;
        bool expanded;
        int image[2];    // images after filling the left cell and then the right cell
        bool text[2];    // whether each cell shows the name
    };
    const Case cases[] = {
        {1, 0, false, {ICON_SAME, ICON_SAME}, {true, true}},
        {1, 1, false, {ICON_DIFF, ICON_DIFF}, {true, true}},
        {1, 2, false, {ICON_1ST, ICON_BLANK_FILE}, {true, false}},
        {1, 3, false, {ICON_BLANK_FILE, ICON_2ND}, {false, true}},
        {1, 4, false, {-1, -1}, {false, false}},
        {0, 0, true, {ICON_OPEN, ICON_BLANK_DIR}, {true, false}},
        {0, 1, false, {ICON_BLANK_DIR, ICON_CLOSE}, {false, true}},
        {0, 2, true, {ICON_OPEN, ICON_OPEN}, {true, true}},
        {0, 2, false, {ICON_CLOSE, ICON_CLOSE}, {true, true}},
    };
    for (const Case& c : cases) {
        struct_TreeItem item;
        item.nType = c.type;
        item.nStatus = c.status;
        item.strName = "n";
        item.bExpanded[0] = item.bExpanded[1] = c.expanded;
        // -1 marks an image as untouched. The uncompared file, status 4, must leave both at -1 and
        // return no text, so nothing is shown for it until it has been compared.
        item.nImage[0] = item.nImage[1] = -1;
        // The rule sets the image and returns the text of the cell, which is empty on the side
        // where the entry is missing. Left is filled before right, the order the expected images
        // assume.
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(!ApplyItemImageRule(&item, side).isEmpty(), c.text[side]) << c.type << "/" << c.status << "/" << side;
        EXPECT_EQ(item.nImage[0], c.image[0]) << c.type << "/" << c.status;
        EXPECT_EQ(item.nImage[1], c.image[1]) << c.type << "/" << c.status;
    }
    // An identical file sets both images whichever cell is filled.
    struct_TreeItem same;
    same.nType = TREEITEM_FILE;
    same.nStatus = STATUS_FILE_SAME;
    ApplyItemImageRule(&same, 1);
    EXPECT_EQ(same.nImage[0], ICON_SAME);
}

TEST(TreeItem, RowsAreTreeOrderAndNumbered)
{
    struct_TreeItem root;
    struct_TreeItem* a = InsertTreeItem(makeItem(TREEITEM_FOLDER, "a", 0), &root);
    InsertTreeItem(makeItem(TREEITEM_FILE, "z", 0), &root);
    struct_TreeItem* inner = makeItem(TREEITEM_FILE, "in", 0);
    InsertTreeItem(inner, a);
    std::vector<struct_TreeItem*> rows;
    // Rows follow the tree depth first: "a" is 0, its child "in" is 1 and "z" is 2. The root gets
    // no row, and collecting also writes the numbers into the records.
    CollectTreeRows(root.pFirstChild, rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], inner);
    EXPECT_EQ(inner->nItem, 1);
    EXPECT_EQ(rows[2]->nItem, 2);
    EXPECT_EQ(NumberTreeFromRoot(&root), a);
    EXPECT_EQ(FindTreeItemByNumber(&root, 2)->strName, "z");
    EXPECT_EQ(ItemFullPath(inner, 0), "/l/in");
    // A side without a path yields an empty string, not "/in", which would look like a real file
    // at the top of the file system.
    EXPECT_EQ(ItemFullPath(inner, 1), "");
}

} // namespace
