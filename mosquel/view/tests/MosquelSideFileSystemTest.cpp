/*
 * Checks how one side of the FTP compare view reads its folders, and how a pair of files gets its
 * status and icon from what was read. A MosquelSideFileSystem made with a root folder acts as the
 * cache side, one made without as the local side; several tests run the same folder through both.
 * The folders are real temporary ones, with bookkeeping files placed in them by name. On the cache
 * side, placeholder files supply the size, time and unknown version of files not downloaded yet.
 * The status tests read no folder: they build tree items by hand and pass them straight to the
 * rules.
 */
#include "mosquel/view/MosquelSideFileSystem.h"
#include "mosquel/view/MosquelStatusRule.h"
#include "zandrel/model/TreeItem.h"
#include "platform/PartFile.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <algorithm>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// Sorted, so that the tests don't depend on the order in which a folder is read.
QStringList names(const std::vector<FolderEntry>& entries)
{
    QStringList out;
    for (const FolderEntry& e : entries)
        out << e.name;
    out.sort();
    return out;
}

// The pointer leads into the caller's vector and is void once that vector is cleared or refilled,
// so an entry is looked up again after each new listing. A missing name gives nullptr.
const FolderEntry* entryNamed(const std::vector<FolderEntry>& entries, const QString& name)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

// The marker hides a name wherever it stands in it and in either case, and folders as well as
// files. "$diff" alone is not enough: keep$diff.txt stays, while $diffundo1 goes.
TEST(MosquelSideFileSystem, BookkeepingNamesAreHiddenOnBothSides)
{
    TempDir dir;
    TreeBuilder(dir.path())
        .file("a.txt", "x")
        .file("x$mosquely.txt", "hidden: the marker word in the middle")
        .file("$MOSQUELupper", "")
        .file("$diffundo1", "")
        .file("keep$diff.txt", "a $diff without undo stays")
        .folder("sub$mosquelbu120000")
        .folder("sub");
    for (MosquelSideFileSystem* fs : {new MosquelSideFileSystem(), new MosquelSideFileSystem(dir.path())}) {
        std::vector<FolderEntry> entries;
        ASSERT_EQ(fs->ListFolder(dir.path(), true, entries, nullptr), 0);
        EXPECT_EQ(names(entries), QStringList({"a.txt", "keep$diff.txt", "sub"})) << fs->IsCacheSide();
        QStringList plain;
        // The overload that gives plain names must filter just as the one with full entries does.
        ASSERT_EQ(fs->ListFolder(dir.path(), plain), 0);
        plain.sort();
        EXPECT_EQ(plain, QStringList({"a.txt", "keep$diff.txt", "sub"}));
        delete fs;
    }
}

// What hides a file here is the mark that PartFile puts on it, not its name. The user's files that
// look the same must stay visible, or they would be missing from the comparison without a word.
TEST(MosquelSideFileSystem, TheSuitesTemporaryFilesOfWritesUnderWayAreHidden)
{
    TempDir dir;
    TreeBuilder(dir.path())
        .file("a.txt", "x")
        .file(".zandrel-notes", "a dot-file of the user's stays")
        .file(".zandrel-0123456789abcdef.part.txt", "so does a name that only begins like one")
        .file(".zandrel-0123456789abcdef.part", "a user's file named like a download under way")
        .symlink(".zandrel-beef.link", "a.txt");
    // A download under way, marked as the suite's, and the link it guards.
    plat::PartFile download;
    ASSERT_EQ(download.create(dir.path()), 0);
    ASSERT_EQ(download.makeLink("a.txt"), 0);
    // Holds the five names built above and none of the two that the download made, so a leak of
    // either fails the comparison.
    const QStringList shown{".zandrel-0123456789abcdef.part", ".zandrel-0123456789abcdef.part.txt", ".zandrel-beef.link",
                            ".zandrel-notes", "a.txt"};
    for (MosquelSideFileSystem* fs : {new MosquelSideFileSystem(), new MosquelSideFileSystem(dir.path())}) {
        std::vector<FolderEntry> entries;
        ASSERT_EQ(fs->ListFolder(dir.path(), true, entries, nullptr), 0);
        QStringList listed = names(entries);
        listed.sort();
        EXPECT_EQ(listed, shown) << fs->IsCacheSide();
        QStringList plain;
        ASSERT_EQ(fs->ListFolder(dir.path(), plain), 0);
        plain.sort();
        EXPECT_EQ(plain, shown);
        delete fs;
    }
}

// A placeholder is named "$mosquel", the file's name, its size and its time, parted by semicolons.
// For big.bin the listing thus gives 123456 bytes and 03/15/2024 14:05, though the file on disk is
// empty.
TEST(MosquelSideFileSystem, APlaceholderGivesItsSizeTimeAndTheUnknownVersion)
{
    TempDir dir;
    TreeBuilder(dir.path())
        .file("big.bin", "")
        .file("$mosquelbig.bin;123456;031520241405", "")
        .file("a", "")
        .file("$mosquela;1;7;010120240000", "")   // the placeholder of "a;1", not of "a"
        .file("small.txt", "abc")
        .file("$mosquelmosquelupdated", "");
    MosquelSideFileSystem cache(dir.path());
    std::vector<FolderEntry> entries;
    ASSERT_EQ(cache.ListFolder(dir.path(), true, entries, nullptr), 0);
    EXPECT_EQ(names(entries), QStringList({"a", "big.bin", "small.txt"}));
    const FolderEntry* big = entryNamed(entries, "big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size, 123456);
    FileTimeTexts texts;
    EXPECT_EQ(texts.Text(big->modified), QStringLiteral("03/15/2024 14:05"));
    // The size and time are the last two fields, so "$mosquela;1;7;010120240000" describes a file
    // "a;1" of 7 bytes. Matching on the beginning alone would wrongly give "a" that size.
    EXPECT_EQ(entryNamed(entries, "a")->size, 0) << "a name ending in \";1\" is another file's placeholder";
    // Only a file with a matching placeholder reports the unknown version; an ordinary file
    // without version data gives an empty text.
    EXPECT_EQ(cache.FileVersionText(dir.path() + "/big.bin", false), kUnknownVersion);
    EXPECT_EQ(cache.FileVersionText(dir.path() + "/a", false), QString());
    EXPECT_EQ(cache.FileVersionText(dir.path() + "/small.txt", false), QString());
    EXPECT_EQ(FindExactPlaceholder(dir.path() + "/a"), QString());
    EXPECT_EQ(FindExactPlaceholder(dir.path() + "/big.bin"), dir.path() + "/$mosquelbig.bin;123456;031520241405");
    // Downloaded after the read that listed it: its own content counts, not the listing's.
    cache.EndRead();
    TreeBuilder(dir.path()).file("big.bin", "MZ content now");
    EXPECT_EQ(cache.FileVersionText(dir.path() + "/big.bin", false), QString());
    // A listing of the folder is what it holds now: the placeholder gone, its name is a file.
    TreeBuilder(dir.path()).file("big.bin", "");
    ASSERT_TRUE(QFile::remove(dir.path() + "/$mosquelbig.bin;123456;031520241405"));
    // Emptied first, so that the entry found below can come only from the new listing.
    entries.clear();
    ASSERT_EQ(cache.ListFolder(dir.path(), true, entries, nullptr), 0);
    EXPECT_EQ(entryNamed(entries, "big.bin")->size, 0);
    EXPECT_EQ(cache.FileVersionText(dir.path() + "/big.bin", false), QString());
    // On the local side a placeholder-like name is only hidden.
    MosquelSideFileSystem local;
    entries.clear();
    ASSERT_EQ(local.ListFolder(dir.path(), true, entries, nullptr), 0);
    EXPECT_EQ(entryNamed(entries, "big.bin")->size, 0);
}

// The check goes by the parts of the path, not by where it leads: "/./in.txt" and "/sub/." would
// end up inside the root and are refused all the same. "cacheX" guards against comparing the
// beginning of the text alone, since it starts with the root's own path.
TEST(MosquelSideFileSystem, TheCacheSideNeverReachesOutsideItsRoot)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("outside.txt", "keep").file("cache/in.txt", "x").folder("cache/sub");
    const QString root = dir.path() + "/cache";
    MosquelSideFileSystem cache(root);
    for (const QString& path : {dir.path() + "/outside.txt", root + "/../outside.txt", root + "/sub/../../outside.txt",
                                dir.path() + "/cacheX", QStringLiteral("/etc/passwd"), root + "/./in.txt", root + "/sub/.",
                                root + "/sub/..", root + "/.."}) {
        EXPECT_FALSE(cache.IsInside(path)) << path.toStdString();
        EXPECT_EQ(cache.Kind(path), -1) << path.toStdString();
        EXPECT_NE(cache.RemoveFile(path), 0) << path.toStdString();
        EXPECT_NE(cache.RemoveTree(path), 0) << path.toStdString();
        int error = 0;
        EXPECT_EQ(cache.OpenForRead(path, error), nullptr);
    }
    // The root counts as inside, yet it can't be removed; RemoveTree needs this rule on top of
    // IsInside.
    EXPECT_NE(cache.RemoveTree(root), 0) << "the root itself stays";
    EXPECT_EQ(TreeBuilder(dir.path()).read("outside.txt"), QByteArray("keep"));
    EXPECT_TRUE(cache.IsInside(root + "/in.txt"));
    EXPECT_TRUE(cache.IsInside(root));
    // Names that merely begin with dots are ordinary: "..x" and ".y" must not be taken for ".."
    // and ".".
    EXPECT_TRUE(cache.IsInside(root + "/sub/..x/.y"));
    EXPECT_EQ(cache.Kind(root + "/in.txt"), 1);
    // A remote folder not listed yet may hold anything; once listed, its entries decide.
    int error = 0;
    EXPECT_TRUE(cache.FolderHasItems(root + "/sub", error));
    // This marker file records that the folder has been listed. It is bookkeeping and doesn't
    // count as an item, so the folder turns from "may hold anything" to empty.
    TreeBuilder(root).file("sub/$mosquelmosquelupdated", "");
    EXPECT_FALSE(cache.FolderHasItems(root + "/sub", error));
}

// Index 0 is the left side and 1 the right. Sizes are passed as the display text, with its
// thousands separators. The caller owns the item, and the tests put it in a unique_ptr at once.
struct_TreeItem* pair(const char* sizeLeft, const char* sizeRight, const char* versionLeft, const char* versionRight)
{
    auto* item = NewTreeItem();
    item->nType = TREEITEM_FILE;
    item->strName = "f";
    item->strPath[0] = "/l";
    item->strPath[1] = "/r";
    item->strSize[0] = sizeLeft;
    item->strSize[1] = sizeRight;
    SetItemVersion(item, 0, versionLeft);
    SetItemVersion(item, 1, versionRight);
    return item;
}

TEST(MosquelStatusRule, PairsByVersionSizeAndPlaceholder)
{
    struct Case {
        const char* sizes[2];
        const char* versions[2];
        int status;
    } cases[] = {
        {{"1,234", "1,234"}, {"", "UNKNOWN"}, STATUS_FILE_UNCOMPARED},
        {{"1,234", "1,235"}, {"", "UNKNOWN"}, STATUS_FILE_DIFF},
        {{"1,234", "1,234"}, {"1.0.0.1", "UNKNOWN"}, STATUS_FILE_UNCOMPARED},
        {{"1,234", "1,234"}, {"1.0.0.1", "1.0.0.2"}, STATUS_FILE_DIFF},
        {{"1,234", "1,235"}, {"", ""}, STATUS_FILE_DIFF},
        {{"1,234", "1,234"}, {"", ""}, -1},
        {{"1,234", "1,234"}, {"2.0.0.0", "2.0.0.0"}, -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<struct_TreeItem> item(pair(c.sizes[0], c.sizes[1], c.versions[0], c.versions[1]));
        EXPECT_EQ(MosquelFileStatusByListing(item.get()), c.status) << c.sizes[1] << " " << c.versions[1];
    }
}

// The rule returns the cell's text and sets nImage for that side on the way, so the images are
// checked after the calls. A side without a file gets an empty text and the blank icon.
TEST(MosquelStatusRule, APairNotComparedShowsTheUnknownImageOnBothCells)
{
    std::unique_ptr<struct_TreeItem> item(pair("1", "1", "", "UNKNOWN"));
    item->nStatus = STATUS_FILE_UNCOMPARED;
    EXPECT_EQ(MosquelItemImageRule(item.get(), 0), QStringLiteral("f"));
    EXPECT_EQ(MosquelItemImageRule(item.get(), 1), QStringLiteral("f"));
    EXPECT_EQ(item->nImage[0], ICON_UNKNOWN_FILE);
    EXPECT_EQ(item->nImage[1], ICON_UNKNOWN_FILE);
    item->nStatus = STATUS_FILE_RIGHT;
    EXPECT_EQ(MosquelItemImageRule(item.get(), 0), QString());
    EXPECT_EQ(item->nImage[0], ICON_BLANK_FILE);
}

} // namespace
