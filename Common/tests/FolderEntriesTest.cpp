/*
 * Checks the folder listing and the quick helpers built around it. One test states the expected
 * entries outright; the others take FolderHasItems, GetFolderSize and GetFileTimeText as the
 * reference and require the faster or listing-based functions to give the same answer for the same
 * tree. A change to either side of such a pair must therefore be matched on the other.
 */
#include "Common/files/FolderEntries.h"

#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"

#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The pointer refers into the given vector, so it is valid only while that vector lives and is not
// changed. Null means that no entry has the name.
const FolderEntry* findEntry(const std::vector<FolderEntry>& entries, const QString& name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

TEST(FolderListing, ListsDotFilesAndMarksLinks)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(".bashrc", "x").folder(".git").sizedFile("sub/a", 10).sizedFile("data", 1234)
        .symlink("tosub", "sub").symlink("todata", "data").symlink("dangling", "nowhere");
    testsupport::makeFifo(tree.path("pipe"));
    std::vector<FolderEntry> entries;
    bool dotDot = false;
    ASSERT_EQ(ListFolderEntries(dir.path(), true, entries, &dotDot), 0);
    EXPECT_TRUE(dotDot);
    // The eight created items and nothing else: ".." is reported through the flag and, like ".",
    // gets no entry.
    EXPECT_EQ(entries.size(), 8u);

    struct Case {
        const char* name;
        bool isFolder;
        bool isLink;
        qint64 size;
        bool isRegular;
    };
    // For a link, the folder flag and size come from its target, so tosub is a folder and todata
    // has size 1234. Regular is stricter: todata is not regular although its target is. The size
    // -1 is a mark of this table that skips the size check for the dangling link.
    const Case cases[] = {
        {".bashrc", false, false, 1, true},   {".git", true, false, 0, false},  {"sub", true, false, 0, false},
        {"data", false, false, 1234, true},   {"tosub", true, true, 0, false},  {"todata", false, true, 1234, false},
        {"dangling", false, true, -1, false}, {"pipe", false, false, 0, false},
    };
    for (const Case& c : cases) {
        const FolderEntry* entry = findEntry(entries, c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->isFolder, c.isFolder) << c.name;
        EXPECT_EQ(entry->isLink, c.isLink) << c.name;
        EXPECT_EQ(entry->isRegular, c.isRegular) << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(entry->size, c.size) << c.name;
        }
    }

    // Below a root a folder is never listed through a link.
    std::vector<FolderEntry> throughLink;
    // With false as second argument a link as starting path is an error and adds no entries; with
    // true the same path lists the one file of sub.
    EXPECT_NE(ListFolderEntries(tree.path("tosub"), false, throughLink), 0);
    EXPECT_TRUE(throughLink.empty());
    EXPECT_EQ(ListFolderEntries(tree.path("tosub"), true, throughLink), 0);
    EXPECT_EQ(throughLink.size(), 1u);
}

TEST(FolderListing, HasItemsAgreesWithFolderHasItems)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.folder("empty")
        .file("undoOnly/$diffundo0001$a")
        .file("undoAnyCase/$DiffUndo0001$a")
        .file("marker/$mosquelmosquelupdated")
        .folder("undoFolder/x$diffundo")
        .folder("ftpBackup/a$mosquelbu")
        .folder("upperUndoFolder/$DIFFUNDO1")
        .file("hidden/.profile")
        .file("plain/a.txt")
        .symlink("link/l", "nowhere")
        .folder("nested/sub")
        .file("aFile");
    // The last two are no folders at all: a plain file and a name that was never created. The
    // functions must agree there too.
    const char* paths[] = {"empty", "undoOnly", "undoAnyCase", "marker", "undoFolder", "ftpBackup",
                           "upperUndoFolder", "hidden", "plain", "link", "nested", "aFile", "missing"};
    for (const char* name : paths) {
        const QString path = tree.path(name);
        const bool expected = FolderHasItems(path);
        EXPECT_EQ(FolderHasItemsQuick(path), expected) << name;
        std::vector<FolderEntry> entries;
        // The status is ignored on purpose of the comparison: the vector is new in each round, so
        // a failed listing is judged by the entries it left.
        ListFolderEntries(path, true, entries);
        EXPECT_EQ(ListingHasItems(entries), expected) << name;
    }
}

TEST(FolderListing, CountAgreesWithGetFolderSize)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The link b/link points to the sibling folder d. Following it would count d/e a second time
    // in the recursive run.
    tree.sizedFile("a", 5).sizedFile("b/c", 5).sizedFile("b/d/e", 5).file("b/$diffundo1$x").file("$DIFFUNDO$y")
        .folder("b/$diffundo2").symlink("b/link", "d").file(".dot");
    for (bool recursive : {false, true}) {
        qint64 count = 0;
        GetFolderSize(dir.path(), count, recursive, true);
        EXPECT_EQ(CountFolderEntries(dir.path(), recursive), count) << recursive;
        std::atomic<bool> stop{false};
        EXPECT_EQ(CountFolderEntries(dir.path(), recursive, &stop), count) << "a stop flag that is never set";
        // Set before the call, so the expected 0 is neither a partial count nor the full one.
        stop = true;
        EXPECT_EQ(CountFolderEntries(dir.path(), recursive, &stop), 0) << "a count told to stop ends at once";
    }
}

TEST(FolderListing, TimeTextsAreThoseOfGetFileTimeText)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Includes the epoch itself, the last second of its first day in UTC, two times one second
    // apart within the same minute, and one beyond the signed 32-bit range.
    const qint64 times[] = {0, 86399, 1000000000, 1700000059, 1700000060, 4102444800};
    // One object serves all times, so a text cached for an earlier time must not be returned for a
    // later one, even for the close pair.
    FileTimeTexts texts;
    for (qint64 t : times) {
        const QString name = QString::number(t);
        tree.file(name, "x").mtime(name, t);
        std::vector<FolderEntry> entries;
        ListFolderEntries(dir.path(), true, entries);
        const FolderEntry* entry = findEntry(entries, name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(texts.Text(entry->modified), GetFileTimeText(tree.path(name), false, false)) << t;
        // Asks for the same time again, so that a remembered text is compared as well as a freshly
        // made one.
        EXPECT_EQ(texts.Text(entry->modified), GetFileTimeText(tree.path(name), false, false)) << "cached " << t;
    }
}

} // namespace
