// Loading two folder trees: order, indents, statuses, filters, progress and Cancel.
#include "ModelTestSupport.h"

#include "testsupport/PartFiles.h"
#include "testsupport/SpecialFiles.h"

#include "zandrel/model/DifferenceRules.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDateTime>

#include <fcntl.h>
#include <sys/stat.h>

namespace modeltest {
namespace {

using ReadCompare = ModelOnBoth;
using ReadCompareOnDisk = ModelFixture;

// Puts each moment on one fixed day in the local zone, so callers differ in hour, minute and
// second alone. The comparisons turn on the minute: 12:10:10 and 12:10:50 are 40 seconds apart yet
// in the same minute, while 12:10:50 and 12:11:05 are 15 seconds apart and in different ones.
qint64 localTime(int hour, int minute, int second)
{
    return QDateTime(QDate(2023, 5, 17), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch();
}

TEST_P(ReadCompare, IdenticalFoldersGiveOrderIndentsAndStatuses)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("b.txt", "bb").file("A.txt", "a").folder("Zdir").file("sub/x", "x").file(".hidden", "h");
    ASSERT_TRUE(Load());
    // The names are chosen to pin the order: folders come before files, and case is ignored within
    // each kind. By plain character codes "Zdir" would come before "sub"; here it comes after.
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  sub/ s2",
                                          "  Zdir/ s2",
                                          "  .hidden s0",
                                          "  A.txt s0",
                                          "  b.txt s0",
                                      }));
    // One level only: sub is closed with entries, the empty folder has none.
    EXPECT_TRUE(Item("sub")->bHasChildren[0] && Item("sub")->bHasChildren[1]);
    EXPECT_FALSE(Item("sub")->bExpanded[0]);
    EXPECT_FALSE(Item("Zdir")->bHasChildren[0]);
    EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot));
    // Six rows for five entries, because the ".." row is counted too.
    EXPECT_EQ(host.rows.size(), 6u);
    EXPECT_EQ(host.panes[1], left.root());
    EXPECT_EQ(host.panes[2], right.root());
    // The load must pair its stop of the timer with one restart; a missing restart would leave the
    // timer stopped after a load.
    EXPECT_EQ(host.timerStops, 1);
    EXPECT_EQ(host.timerRestarts, 1);
    EXPECT_EQ(Item("A.txt")->strSize[0], "1");
    // With versions not compared, the cell shows a word while the version itself stays empty. The
    // two calls must not be mixed up: a status rule that compared the cell text would be comparing
    // "skipped".
    EXPECT_EQ(ItemVersionText(Item("A.txt"), 0), "skipped");
    EXPECT_TRUE(ItemVersion(Item("A.txt"), 0).isEmpty());
}

TEST_P(ReadCompare, FileStatusesByTheEnabledProperties)
{
    // The defaults stand for a case written with {}: sizes and checksum mode 2 are compared, big
    // files are skipped, versions and times are ignored. A written-out set follows the field
    // order, so {0, 1, 1, 2, 1} differs from the default in the timestamp alone.
    struct Settings {
        int version = 0, timestamp = 0, size = 1, crc = 2, skipBig = 1;
    };
    // The content follows from size and seed: two sides with equal size and seed hold the same
    // bytes, and a different seed changes the bytes without changing the size.
    struct Side {
        qint64 size;
        int seed;
        qint64 mtime;   // 0: leave as created
        const char* version;
    };
    struct Case {
        Side l;
        Side r;
        Settings settings;
        int expected;
        const char* why;
    };
    // The first two lie in the same minute and the third in the next one, so the pairs tell a
    // comparison by shown minute from one by seconds.
    const qint64 at1210 = localTime(12, 10, 10), at1210b = localTime(12, 10, 50), at1211 = localTime(12, 11, 5);
    // Most rows come in pairs that change one setting or one fact. For example, two files of
    // 2000000 bytes with seeds 1 and 2 get status 0 under the default settings and status 1 once
    // the last setting, the size limit, is 0.
    const Case cases[] = {
        {{100, 1, 0, ""}, {100, 1, 0, ""}, {}, 0, "same content"},
        {{100, 1, 0, ""}, {101, 1, 0, ""}, {}, 1, "sizes differ"},
        {{100, 1, 0, ""}, {100, 2, 0, ""}, {}, 1, "same size, checksums differ"},
        {{2000000, 1, 0, ""}, {2000000, 2, 0, ""}, {}, 0, "1 MB and more of equal size are not read"},
        {{2000000, 1, 0, ""}, {2000000, 2, 0, ""}, {0, 0, 1, 2, 0}, 1, "read when the size limit is off"},
        {{2000000, 1, 0, ""}, {2000001, 1, 0, ""}, {0, 0, 0, 2, 1}, 1, "sizes not compared, still never identical"},
        {{20000, 1, 0, ""}, {20500, 1, 0, ""}, {0, 0, 0, 2, 1}, 1,
         "sizes not compared, first blocks equal: files of different sizes are never identical"},
        {{100, 1, 0, ""}, {100, 2, 0, ""}, {0, 0, 1, 0, 1}, 0, "no checksum: equal size is enough"},
        {{100, 1, 0, ""}, {150, 1, 0, ""}, {0, 0, 0, 0, 1}, 0, "neither size nor checksum compared"},
        {{100, 1, at1210, ""}, {100, 1, at1210b, ""}, {0, 1, 1, 2, 1}, 0, "time texts of the same minute"},
        {{100, 1, at1210b, ""}, {100, 1, at1211, ""}, {0, 1, 1, 2, 1}, 1, "one minute apart"},
        {{100, 1, at1210b, ""}, {100, 1, at1211, ""}, {}, 0, "times not compared"},
        {{100, 1, 0, "1.0.0.1"}, {100, 1, 0, "1.0.0.2"}, {1, 0, 1, 2, 1}, 1, "versions differ"},
        {{100, 1, 0, "1.0.0.1"}, {100, 1, 0, "1.0.0.1"}, {1, 0, 1, 2, 1}, 0, "versions equal"},
        {{100, 1, 0, "1.0.0.1"}, {100, 1, 0, ""}, {1, 0, 1, 2, 1}, 1, "a version on one side only: different, still two-sided"},
        {{100, 1, 0, "1.0.0.1"}, {100, 1, 0, "1.0.0.2"}, {}, 0, "versions not compared"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file name and deletes its pair at the end of the pass, so a load
        // sees just the pair under test.
        const QString name = QStringLiteral("f%1").arg(n++);
        left.sizedFile(name, c.l.size, c.l.seed);
        right.sizedFile(name, c.r.size, c.r.seed);
        if (c.l.mtime)
            left.mtime(name, c.l.mtime);
        if (c.r.mtime)
            right.mtime(name, c.r.mtime);
        // All five settings are written on every pass, so nothing carries over from the case
        // before.
        model.m_nShowVersion = c.settings.version;
        model.m_nCompareTimestamp = c.settings.timestamp;
        model.m_nShowSize = c.settings.size;
        model.m_nCrcMode = c.settings.crc;
        model.m_nCrcSkipIfBig = c.settings.skipBig;
        // Each side's version comes through the file source.
        struct VersionSource : TestFileSource {
            using TestFileSource::TestFileSource;
            QString leftRoot, leftVersion, rightVersion;
            QString FileVersionText(const QString& path, bool) override
            {
                // The slash is part of the test so that a root whose path merely begins like the
                // left one does not match: "/t/a/" is no prefix of "/t/ab/f0", though "/t/a" is.
                return path.startsWith(leftRoot + u'/') ? leftVersion : rightVersion;
            }
        } versions(Fs());
        versions.leftRoot = left.root();
        versions.leftVersion = QString::fromLatin1(c.l.version);
        versions.rightVersion = QString::fromLatin1(c.r.version);
        // From here the model reads through an object that lives for this pass of the loop only,
        // which is why the shared source is put back at the end of the body.
        UseFileSystem(model, &versions);
        ASSERT_TRUE(Load());
        struct_TreeItem* item = Item(name);
        ASSERT_NE(item, nullptr) << c.why;
        EXPECT_EQ(item->nStatus, c.expected) << c.why;
        // Whatever differs, the pair must stay one row with both halves. A version present on one
        // side only must not split it into two one-sided rows.
        EXPECT_TRUE(ItemHasSide(item, 0) && ItemHasSide(item, 1)) << c.why;
        RemoveFile(left.path(name));
        RemoveFile(right.path(name));
        // Has to run before the closing brace, where the version source is destroyed; otherwise
        // the next pass would start with the model still using it.
        UseFileSystem(model, &source);
    }
}

TEST_P(ReadCompare, ChecksumModesAndBlocks)
{
    // One changed byte is placed at two depths: offset 4500 of a 5000-byte file and offset 15000
    // of a 20000-byte file. Sizes stay equal, so the checksum alone can find the change.
    QByteArray base = testsupport::TreeBuilder::pattern(20000, 4);
    QByteArray at4500 = base.left(5000), at15000 = base;
    // XOR with a nonzero value is sure to change the byte, whatever the pattern holds there.
    // Writing through the index detaches the copy, so the base array used for the left side keeps
    // its bytes.
    at4500[4500] = static_cast<char>(at4500[4500] ^ 0x55);
    at15000[15000] = static_cast<char>(at15000[15000] ^ 0x55);
    left.file("small", base.left(5000)).file("large", base);
    right.file("small", at4500).file("large", at15000);
    struct Case {
        int mode;
        int small;
        int large;
    };
    // Mode 2 reads just the first blocks: it finds the change at 4500 but reports the large pair
    // as the same, since 15000 lies beyond what it reads. Modes 1 and 5 find both changes, and
    // mode 0 compares no content, so both pairs count as the same.
    const Case cases[] = {{2, 1, 0}, {1, 1, 1}, {5, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        model.m_nCrcMode = c.mode;
        ASSERT_TRUE(Load());
        EXPECT_EQ(Status("small"), c.small) << "mode " << c.mode << ": a change in the second block";
        EXPECT_EQ(Status("large"), c.large) << "mode " << c.mode << ": a change after the third block";
    }
}

TEST_P(ReadCompare, AChecksumThatFailsIsNeverIdentical)
{
    // All three pairs hold the same bytes on both sides, so a difference can come only from the
    // failure planted below. "fine" is the control that shows the same settings do give equality.
    left.sizedFile("unreadable", 3000, 1).sizedFile("brokenRead", 30000, 1).sizedFile("fine", 3000, 1);
    right.sizedFile("unreadable", 3000, 1).sizedFile("brokenRead", 30000, 1).sizedFile("fine", 3000, 1);
    source.failAfter.insert("unreadable", 0);    // cannot be opened
    source.failAfter.insert("brokenRead", 5000); // a read fails in the first blocks
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("unreadable"), STATUS_FILE_DIFF);
    EXPECT_EQ(Status("brokenRead"), STATUS_FILE_DIFF);
    EXPECT_EQ(Status("fine"), STATUS_FILE_SAME);
}

TEST_P(ReadCompare, AFileThatVanishesBeforeItsChecksumIsDifferent)
{
    // Both halves exist when the folders are listed, so the row stays two-sided. What is tested is
    // that a checksum that can no longer be taken counts as a difference and not as a match.
    left.sizedFile("gone", 3000, 1);
    right.sizedFile("gone", 3000, 1);
    // The reading is done, the checksums not yet: the status pass runs after the progress
    // window changed its text, which is when the file goes.
    for (int i = 0; i < 120; ++i)
        left.file(QStringLiteral("pad%1").arg(i));
    host.withProgress = true;
    // The Cancel poll serves as a hook into the middle of the load. It returns false throughout,
    // so the load runs to its end, and it may find the file already gone on a later call, which is
    // why the result of the removal is not checked.
    host.pressCancel = [this](const FakeProgress::Log& log) {
        if (!log.texts.isEmpty() && log.texts.last().startsWith("Setting Diff status"))
            RemoveFile(right.path("gone"));
        return false;
    };
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("gone"), STATUS_FILE_DIFF);
}

// Runs on the disk alone, because it needs named pipes and a device file, which the parameterised
// tests that also run in memory cannot ask for.
TEST_F(ReadCompareOnDisk, AFileReplacedAfterItsListingIsReadAsItIsNow)
{
    // The listing saw regular files; before their checksums each right one is replaced by
    // something else. What is read is what stands there then, and only a regular file's content.
    struct Case {
        const char* name;
        const char* replacement;   // "link": to a copy of the file, "pipe", "zero": a link to /dev/zero
        int status;
    };
    const Case cases[] = {
        {"byLink", "link", STATUS_FILE_SAME},
        {"byPipe", "pipe", STATUS_FILE_DIFF},
        {"byDevice", "zero", STATUS_FILE_DIFF},
        {"kept", nullptr, STATUS_FILE_SAME},
    };
    for (const Case& c : cases) {
        left.sizedFile(c.name, 5000, 4);
        right.sizedFile(c.name, 5000, 4);
    }
    // Same size and seed as the listed files, so the link that replaces "byLink" leads to equal
    // bytes. It has no left half and takes no part in the checks itself.
    right.sizedFile("copy", 5000, 4);
    for (int i = 0; i < 120; ++i)
        left.file(QStringLiteral("pad%1").arg(i));
    // Mode 1 reads whole files, which makes the replacements telling: /dev/zero never ends, and an
    // ordinary open for reading on a pipe without a writer blocks. A reader that did not look at
    // the kind of file first could hang here.
    model.m_nCrcMode = 1;
    host.withProgress = true;
    bool replaced = false;
    host.pressCancel = [&](const FakeProgress::Log& log) {
        // The swap must happen exactly once, after the listing and before the checksums. The flag
        // stops later polls from removing the links and the pipe that the first one put in place.
        if (replaced || log.texts.isEmpty() || !log.texts.last().startsWith("Setting Diff status"))
            return false;
        replaced = true;
        for (const Case& c : cases) {
            if (!c.replacement)
                continue;
            // The old file has to go first, since neither a link nor a pipe can be created under a
            // name that is taken.
            EXPECT_TRUE(RemoveFile(right.path(c.name))) << c.name;
            // Wrapping the literal in a QByteArray compares the characters; comparing the two
            // pointers would depend on where the literals are stored.
            if (QByteArray(c.replacement) == "link")
                right.symlink(c.name, "copy");
            else if (QByteArray(c.replacement) == "pipe")
                testsupport::makeFifo(right.path(c.name));
            else
                right.symlink(c.name, "/dev/zero");
        }
        return false;
    };
    ASSERT_TRUE(Load());
    // Shows that the hook really fired. Without it the expected matches could come from files that
    // were never replaced.
    ASSERT_TRUE(replaced);
    // "byLink" is the same although a link found by the listing would differ from a file: the row
    // was listed as a regular file, and its content is then read through the link.
    for (const Case& c : cases)
        EXPECT_EQ(Status(c.name), c.status) << c.name;
}

TEST_F(ReadCompareOnDisk, PipesAndDevicesAreComparedWithoutReadingThem)
{
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        ASSERT_EQ(::mkfifo(plat::encodePath(side->path("pipe")).constData(), 0600), 0);
        side->symlink("zero", "/dev/zero");
    }
    model.m_nCrcMode = 1;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("pipe"), STATUS_FILE_DIFF) << "no content could be compared";
    // Links are compared by their target texts, never read through.
    EXPECT_EQ(Status("zero"), STATUS_FILE_SAME);
}

TEST_P(ReadCompare, FolderStatusesAndOneSidedFiles)
{
    // An outline number depends on the kind of row. For folders 0 is left only, 1 right only and 2
    // both sides; for files 0 is the same, 1 different, 2 left only and 3 right only. So "leftDir/
    // s0" and "leftFile s2" both mean left only.
    left.folder("both").folder("leftDir").file("leftFile");
    right.folder("both").folder("rightDir").file("rightFile");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  both/ s2",
                                          "  leftDir/ s0",
                                          "  rightDir/ s1",
                                          "  leftFile s2",
                                          "  rightFile s3",
                                      }));
}

TEST_P(ReadCompare, UndoBackupsAreNeverListed)
{
    // The rule is a prefix test that ignores case and covers folders as well as files. The two
    // survivors mark its limits: "x$diffundo" has the text, but not at the start, and "$diffund"
    // is one letter short.
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        side->file("$diffundo1234$0001$a.txt").file("$DiffUndo$b").file("$DIFFUNDO").folder("$diffUndoFolder")
            .file("x$diffundo").file("$diffund");
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  $diffund s0", "  x$diffundo s0"}));
}

TEST_P(ReadCompare, NamesDifferingInCaseAreTwoRows)
{
    // Ordering ignores case but pairing does not. If pairing ignored it too, the left "README"
    // could be matched with the right "Readme", and one of the two left files would lose its row.
    left.file("Readme", "1").file("README", "2");
    right.file("Readme", "1");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  README s2", "  Readme s0"}));
}

TEST_P(ReadCompare, LinksToFilesCompareByTheirTargetTextNeverByWhatTheyLeadTo)
{
    // The two targets hold equal bytes, so a comparison that followed the links would call
    // "liveOther" the same and fail the test.
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("f", "same bytes").file("g", "same bytes");
    struct Case {
        const char* name;
        const char* leftLink;    // nullptr: the regular file "f"'s content as a file of its own
        const char* rightLink;
        int status;
        const char* why;
    };
    // Link texts that should differ have equal lengths, "nowhere/x" against "nowhere/y" and "f"
    // against "g", so a comparison of sizes could not tell them apart.
    const Case cases[] = {
        {"dangling", "nowhere/x", "nowhere/x", STATUS_FILE_SAME, "two links leading nowhere, the same text"},
        {"danglingOther", "nowhere/x", "nowhere/y", STATUS_FILE_DIFF, "leading nowhere, other texts"},
        {"live", "f", "f", STATUS_FILE_SAME, "the same text, leading to a file"},
        {"liveOther", "f", "g", STATUS_FILE_DIFF, "other texts, though their files hold the same bytes"},
        {"linkAndFile", "f", nullptr, STATUS_FILE_DIFF, "a link is no file, whatever it leads to"},
        {"fileAndLink", nullptr, "nowhere/x", STATUS_FILE_DIFF, "a file against a link leading nowhere"},
    };
    for (const Case& c : cases) {
        if (c.leftLink)
            left.symlink(c.name, c.leftLink);
        else
            left.file(c.name, "same bytes");
        if (c.rightLink)
            right.symlink(c.name, c.rightLink);
        else
            right.file(c.name, "same bytes");
    }
    // Run with content comparison off and on, because the rule for links must not hang on it: with
    // mode 0 two different target texts still count as a difference.
    for (int crc : {0, 1}) {
        model.m_nCrcMode = crc;
        ASSERT_TRUE(Load());
        for (const Case& c : cases) {
            EXPECT_EQ(Status(c.name), c.status) << c.why << ", content compared: " << crc;
            EXPECT_EQ(IsAnyDiffItem(Item(c.name), false), c.status != STATUS_FILE_SAME)
                << c.why << ": Next Diff stops on differences only";
        }
    }
}

TEST_F(ReadCompareOnDisk, LinksCompareTheirOwnTimesWhereTimesAreCompared)
{
    // Two links to the same (missing) target, made a few minutes apart.
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->symlink("link", "nowhere");
    // Sets the time of the link itself. Without AT_SYMLINK_NOFOLLOW the call would follow the link
    // and fail, as the target does not exist. The two entries are the access time and the
    // modification time.
    const auto setLinkTime = [](const QString& path, qint64 seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, plat::encodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    ASSERT_TRUE(setLinkTime(left.path("link"), localTime(12, 10, 0)));
    ASSERT_TRUE(setLinkTime(right.path("link"), localTime(12, 20, 0)));
    model.m_nCompareTimestamp = 0;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("link"), STATUS_FILE_SAME) << "times not compared";
    model.m_nCompareTimestamp = 1;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("link"), STATUS_FILE_DIFF) << "the links' own times differ";
    // Moves the right link from 12:20:00 to 12:10:30. The left one stands at 12:10:00, so the
    // times still differ by 30 seconds but fall in the same minute.
    ASSERT_TRUE(setLinkTime(right.path("link"), localTime(12, 10, 30)));
    ASSERT_TRUE(Load());
    EXPECT_EQ(Status("link"), STATUS_FILE_SAME) << "the same minute, as the list shows times";
}

TEST_P(ReadCompare, LinksToFoldersAreListedButNeverDescended)
{
    // "loop" leads back to the folder that holds it, so a whole-tree read that entered links would
    // meet the same folder again and again. It is made on the left only, hence its s0.
    left.file("real/inner", "x").symlink("link", "real").symlink("loop", ".");
    right.file("real/inner", "x").symlink("link", "real");
    model.m_bReadWholeTree = true;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  link/ s2",
                                          "  loop/ s0",
                                          "  real/ s2",
                                          "    inner s0",
                                      }));
    // False although the target has an entry: the flag says whether the row can be opened, and a
    // link to a folder is not opened here.
    EXPECT_FALSE(Item("link")->bHasChildren[0]);
    EXPECT_FALSE(Item("loop")->bHasChildren[0]);
}

TEST_P(ReadCompare, WholeTreeReadsAndOpensEveryFolder)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a/b/c/deep.txt", "d").file("a/top.txt", "t").folder("a/empty");
    model.m_bReadWholeTree = true;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  a/ s2",
                                          "    b/ s2",
                                          "      c/ s2",
                                          "        deep.txt s0",
                                          "    empty/ s2",
                                          "    top.txt s0",
                                      }));
    EXPECT_TRUE(Item("b")->bExpanded[0] && Item("b")->bExpanded[1]);
    // An empty folder stays closed even in a whole-tree load, as there is nothing to show beneath
    // it.
    EXPECT_FALSE(Item("empty")->bExpanded[0]);
    // The path of an item is the folder that holds it, without its own name.
    EXPECT_EQ(Item("deep.txt")->strPath[1], right.path("a/b/c"));
    // This is the row position counted from zero: "..", "a", "b" and "c" take 0 to 3. It happens
    // to equal the depth here; in ReadingAFolderOnDemand "same" sits at depth 2 and has 5.
    EXPECT_EQ(Item("deep.txt")->nItem, 4);
}

// A whole-tree load keeps its listings packed until it merges them: every record must still
// carry the name, kind, size and time that the listing of its folder gives, on each side.
TEST_P(ReadCompare, WholeTreeRecordsCarryTheListedFacts)
{
    // The names range from one letter to 245 characters and include letters outside ASCII and a
    // character that takes two UTF-16 units, so a packed form that miscounted lengths or cut a
    // name would be noticed.
    const QStringList names = {"x", "\u00e4rger", "\U0001F600 smile.txt", "long " + QString(240, u'n'), "tail.dat"};
    int seed = 0;
    for (const QString& folder : {QString(), QStringLiteral("sub"), QStringLiteral("sub/\u00df")}) {
        const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
        for (const QString& name : names) {
            ++seed;
            // Sizes and times differ by file and by side. With seed 3 the left file has 13 bytes
            // and a time 180 seconds after the base, the right one 23 bytes and 180 seconds before
            // it, so a swapped side or a neighbour's record cannot pass.
            left.sizedFile(prefix + name, 10 + seed, seed).mtime(prefix + name, 1700000000 + seed * 60);
            if (seed % 2)
                right.sizedFile(prefix + name, 20 + seed, seed).mtime(prefix + name, 1700000000 - seed * 60);
        }
    }
    model.m_bReadWholeTree = true;
    ASSERT_TRUE(Load());
    int checked = 0;
    for (int side = 0; side < 2; ++side) {
        testsupport::TreeBuilder& tree = side == 0 ? left : right;
        for (const QString& folder : {QString(), QStringLiteral("sub"), QStringLiteral("sub/\u00df")}) {
            const struct_TreeItem* parent = folder.isEmpty() ? model.m_pRoot : Item(folder.section(u'/', -1));
            ASSERT_NE(parent, nullptr) << qPrintable(folder);
            std::vector<FolderEntry> entries;
            // Each folder is listed again on its own, and that listing is the yardstick for what
            // the merged tree holds.
            ASSERT_EQ(Fs().ListFolder(tree.path(folder), true, entries, nullptr), 0);
            for (const FolderEntry& entry : entries) {
                const struct_TreeItem* item =
                    FindChildItem(parent, entry.isFolder ? TREEITEM_FOLDER : TREEITEM_FILE, entry.name);
                ASSERT_NE(item, nullptr) << qPrintable(entry.name);
                EXPECT_EQ(item->strPath[side], tree.path(folder)) << qPrintable(entry.name);
                if (entry.isFolder)
                    continue;
                EXPECT_EQ(item->nSize[side], quint64(entry.size)) << qPrintable(entry.name);
                EXPECT_EQ(item->strTime[side], FileTimeTexts().Text(entry.modified)) << qPrintable(entry.name);
                ++checked;
            }
        }
    }
    // Three folders of five names give 15 files on the left; the right has those with odd seeds, 1
    // to 15, which are 8. The count guards against listings that come back short and leave the
    // loop with too little to check.
    EXPECT_EQ(checked, 15 + 8);
}

TEST_P(ReadCompare, OnlyTheLeftRootComparesNothing)
{
    left.sizedFile("a", 100).folder("d");
    ASSERT_TRUE(Load(false));
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s0", "  d/ s0", "  a s2"}));
    // With no right root there is nothing to compare with, so no file may be opened, even though
    // checksums are part of the default comparison.
    EXPECT_EQ(source.opens, 0);
}

TEST_P(ReadCompare, DisplayFilterRules)
{
    // Files named by what they are: same or different, and their extension.
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("same.cpp", "s").file("same.txt", "s").file("SAMEUP.CPP", "s").file("noext", "s");
    left.file("diff.cpp", "1").file("diff.txt", "1").file("DIFF.CPP", "1").file("left.cpp", "l").file("left.txt", "l");
    right.file("diff.cpp", "2").file("diff.txt", "2").file("DIFF.CPP", "2");
    left.folder("emptyDir");
    struct Case {
        quint32 flags;
        const char* extensions;
        QStringList expected;
        const char* why;
    };
    // The flags have two parts. 0x100 keeps pairs that differ, 0x200 keeps one-sided files as
    // well, and with neither, as in 0x002, nothing is filtered. The low digit picks the extension
    // rule: 1 none, 2 inclusion, 4 exclusion. Extensions stand between semicolons, so ";cp;" does
    // not match "cpp".
    const Case cases[] = {
        {0x101, "", {"../ s2", "  emptyDir/ s0", "  DIFF.CPP s1", "  diff.cpp s1", "  diff.txt s1"},
         "both-sides filter: only different pairs, folders stay"},
        {0x201, "", {"../ s2", "  emptyDir/ s0", "  DIFF.CPP s1", "  diff.cpp s1", "  diff.txt s1", "  left.cpp s2", "  left.txt s2"},
         "any filter: only identical files go"},
        {0x202, ";cpp;", {"../ s2", "  emptyDir/ s0", "  DIFF.CPP s1", "  diff.cpp s1", "  left.cpp s2"},
         "inclusion: listed extensions in any case, names without extension"},
        {0x204, ";cpp;", {"../ s2", "  emptyDir/ s0", "  diff.txt s1", "  left.txt s2"}, "exclusion"},
        {0x202, ";cp;", {"../ s2", "  emptyDir/ s0"}, "only whole extensions match"},
        {0x002, ";txt;", {"../ s2", "  emptyDir/ s0", "  DIFF.CPP s1", "  diff.cpp s1", "  diff.txt s1", "  left.cpp s2",
                          "  left.txt s2", "  noext s0", "  same.cpp s0", "  same.txt s0", "  SAMEUP.CPP s0"},
         "filter off: no extension is tested"},
    };
    for (const Case& c : cases) {
        filter.m_nFilterFlags = c.flags;
        // The on/off state is kept apart from the flags, so it has to be derived again whenever
        // they change. Both are set before the load, because rows are dropped while it runs.
        filter.m_bFilterOn = IsFilterOnFlags(c.flags);
        filter.m_strFilterExt = QString::fromLatin1(c.extensions);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Outline(model.m_pRoot), c.expected) << c.why;
        EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot)) << c.why;
    }
    // "noext" passes the inclusion list but, identical, leaves under the difference rule.
    filter.m_nFilterFlags = 0x202;
    filter.m_bFilterOn = true;
    filter.m_strFilterExt = ";cpp;";
    // Changing one side makes the pair differ, so the difference rule no longer removes it and the
    // extension rule alone decides.
    left.file("noext", "changed");
    ASSERT_TRUE(Load());
    EXPECT_NE(Item("noext"), nullptr);
}

TEST_P(ReadCompare, ProgressAboveOneHundredEntriesAndCancel)
{
    host.withProgress = true;
    for (int i = 0; i < 100; ++i)
        left.file(QStringLiteral("f%1").arg(i));
    ASSERT_TRUE(Load());
    EXPECT_FALSE(host.progress.begun) << "exactly 100 entries: no progress window";
    EXPECT_EQ(host.progress.steps, 0);

    left.file("f100");
    ASSERT_TRUE(Load());
    EXPECT_TRUE(host.progress.begun);
    // The range is twice the number of entries: 101 files on the left and none on the right give
    // 202.
    EXPECT_EQ(host.progress.upper, 202);
    EXPECT_GE(host.progress.steps, 101);
    EXPECT_FALSE(host.progress.cancelEnabled) << "Cancel is off during the status pass";
    EXPECT_TRUE(host.progress.hidden);
    EXPECT_EQ(model.ActiveProgress(), nullptr);

    // Cancel while the right side is read: nothing stays.
    for (int i = 0; i < 50; ++i)
        right.file(QStringLiteral("r%1").arg(i));
    // The left has 101 entries and the right 50, so a press after step 130 comes when the left
    // side is already read.
    host.pressCancel = [](const FakeProgress::Log& log) { return log.steps > 130; };
    EXPECT_FALSE(Load());
    EXPECT_EQ(model.m_pRoot->pFirstChild, nullptr);
    EXPECT_TRUE(host.rows.empty());
    // The counts run on over all loads of this test, so equality means that the cancelled load
    // restarted the timer as well.
    EXPECT_EQ(host.timerRestarts, host.timerStops);

    // Without Cancel allowed, the same press does nothing.
    EXPECT_TRUE(Load(true, false));
    EXPECT_NE(Item("r49"), nullptr);
}

TEST_P(ReadCompare, ALargeFileTotalShowsProgress)
{
    host.withProgress = true;
    // A single entry is far below the hundred that bring up the window, so here it can only be the
    // size that does.
    left.sizedFile("big", 30000001);
    ASSERT_TRUE(Load());
    EXPECT_TRUE(host.progress.begun);
}

TEST_P(ReadCompare, ARootThatCannotBeListedHasNoDotDotHalf)
{
    left.file("a", "1");
    const QString missing = dir.file("missing");
    // The roots are set by hand, in the host as well as in the arguments, because the right one
    // has to be a path that does not exist.
    host.folders.m_strFiles[0] = left.root();
    host.folders.m_strFiles[1] = missing;
    ASSERT_TRUE(model.LoadAndFillList(left.root(), missing, true));
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s0", "  a s2"})) << "no right half of \"..\"";
    EXPECT_TRUE(model.m_pRoot->pFirstChild->strPath[1].isEmpty());

    // Neither root lists: nothing to show, and still a completed load.
    host.folders.m_strFiles[0] = missing;
    ASSERT_TRUE(model.LoadAndFillList(missing, missing, true));
    EXPECT_EQ(model.m_pRoot->pFirstChild, nullptr);
    EXPECT_TRUE(host.rows.empty());
}

TEST_P(ReadCompare, LoadFailsWithoutLeftRootOrFrame)
{
    EXPECT_FALSE(model.LoadAndFillList(QString(), right.root(), true));
    // Both roots are valid in the call that follows, so its failure can come only from the root
    // folders having been taken away.
    model.SetRootFolders(nullptr);
    EXPECT_FALSE(model.LoadAndFillList(left.root(), right.root(), true));
}

TEST_P(ReadCompare, ReadingAFolderOnDemand)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/same", "s").file("sub/inner/x", "x");
    left.file("sub/onlyLeft", "l");
    right.folder("empty");
    left.file("empty/.keep", "k");
    ASSERT_TRUE(Load());
    struct_TreeItem* sub = Item("sub");
    // A plain load reads one level, so the children of "sub" are still to come. The counts below
    // therefore cannot be taken from items in the tree.
    ASSERT_EQ(sub->pFirstChild, nullptr);
    qint64 size = 0;
    // Three entries one level down: "same", "onlyLeft" and "inner". The size is 2, one byte for
    // each of the two files; "inner/x" is deeper and adds nothing. With true as the last argument
    // the count goes down the tree and reaches 4.
    EXPECT_EQ(model.CountFolderItems(sub, size, false), 3);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(model.CountFolderItemsOnly(sub, false), 3);
    EXPECT_EQ(model.CountFolderItemsOnly(sub, true), 4);
    EXPECT_EQ(model.CountFolderItemsOnly(Item("empty"), false), 1) << "the left side counts where it is";
    // Reading and opening are two steps: the first adds the children, the second sets the expanded
    // flags and the icon. The read comes first, and repeating it on a folder that has children
    // returns false.
    ASSERT_TRUE(model.ReadFolderBothSides(sub, false));
    model.MarkFolderItemOpen(sub, false);
    EXPECT_TRUE(sub->bExpanded[0] && sub->bExpanded[1]);
    EXPECT_EQ(sub->nImage[0], ICON_OPEN);
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  empty/ s2",
                                          "  sub/ s2",
                                          "    inner/ s2",
                                          "    onlyLeft s2",
                                          "    same s0",
                                      }));
    EXPECT_EQ(Item("same")->nItem, 5);
    EXPECT_FALSE(model.ReadFolderBothSides(sub, false)) << "a folder with children is left alone";

    // The right side of "empty" has no entries: it is marked empty.
    struct_TreeItem* empty = Item("empty");
    EXPECT_TRUE(model.ReadFolderBothSides(empty, false));
    EXPECT_TRUE(empty->bHasChildren[0]);
    EXPECT_FALSE(empty->bHasChildren[1]);
}

TEST_P(ReadCompare, SettingsComeFromTheRegistry)
{
    const QString key = QStringLiteral("Software\\Varrick\\Zandrel\\Settings");
    // A value that is not the default, so that the 2 expected below shows that a missing registry
    // value resets the field and does not leave it as it was.
    model.m_nCrcMode = 7;
    model.LoadCompareSettings();
    EXPECT_EQ(model.m_nShowVersion, 0);
    EXPECT_FALSE(model.m_bProductVersion);
    EXPECT_EQ(model.m_nCompareTimestamp, 0);
    EXPECT_EQ(model.m_nShowSize, 1);
    EXPECT_EQ(model.m_nCrcMode, 2);
    EXPECT_EQ(model.m_nCrcSkipIfBig, 1);
    EXPECT_EQ(model.m_nCrcSkipSize, 1048576u);
    using plat::Registry::setValue;
    setValue(plat::RegRoot::CurrentUser, key, "FileVersion", plat::RegValue::fromDWord(1));
    setValue(plat::RegRoot::CurrentUser, key, "DisplayProductVer", plat::RegValue::fromDWord(1));
    setValue(plat::RegRoot::CurrentUser, key, "CompareTimestamp", plat::RegValue::fromDWord(1));
    setValue(plat::RegRoot::CurrentUser, key, "FileSize", plat::RegValue::fromDWord(0));
    setValue(plat::RegRoot::CurrentUser, key, "CRC32", plat::RegValue::fromDWord(1));
    setValue(plat::RegRoot::CurrentUser, key, "CRC32SkipIfBig", plat::RegValue::fromDWord(0));
    setValue(plat::RegRoot::CurrentUser, key, "CRC32SizeToSkipMBytes", plat::RegValue::fromDWord(5000));
    model.LoadCompareSettings();
    EXPECT_EQ(model.m_nShowVersion, 1);
    EXPECT_TRUE(model.m_bProductVersion);
    EXPECT_EQ(model.m_nCompareTimestamp, 1);
    EXPECT_EQ(model.m_nShowSize, 0);
    EXPECT_EQ(model.m_nCrcMode, 1);
    EXPECT_EQ(model.m_nCrcSkipIfBig, 0);
    // The registry holds megabytes and the field bytes. 5000 times 1048576 is 5242880000, more
    // than 32 bits can hold, so the product has to be formed in 64 bits here as in the model.
    EXPECT_EQ(model.m_nCrcSkipSize, 5000ull * 1048576ull);
}

TEST_P(ReadCompare, VersionsAreReadLateWhenSwitchedOn)
{
    left.file("prog.exe", "x");
    right.file("prog.exe", "x");
    struct Versions : TestFileSource {
        using TestFileSource::TestFileSource;
        QString leftRoot;
        QString FileVersionText(const QString& path, bool) override
        {
            ++versionReads;
            return path.startsWith(leftRoot + u'/') ? QStringLiteral("1.0.0.1") : QStringLiteral("1.0.0.2");
        }
    } versions(Fs());
    versions.leftRoot = left.root();
    UseFileSystem(model, &versions);
    ASSERT_TRUE(Load());
    // With versions switched off the load must not ask for a single one, so the pair counts as the
    // same although its versions differ.
    EXPECT_EQ(versions.versionReads, 0);
    EXPECT_EQ(Status("prog.exe"), STATUS_FILE_SAME);
    model.m_nShowVersion = 1;
    // Works on the loaded tree without listing the folders again. Each half has its version
    // fetched at this point, which makes two reads for the one pair.
    model.ReStatusAllFiles(model.m_pRoot);
    EXPECT_EQ(versions.versionReads, 2);
    EXPECT_EQ(Status("prog.exe"), STATUS_FILE_DIFF);
    EXPECT_EQ(ItemVersionText(Item("prog.exe"), 1), "1.0.0.2");
}

TEST_P(ReadCompare, VersionsPutOffAreReadOnlyWhereAStatusOrACellNeedsThem)
{
    // The left side's versions are put off; a pair whose right side stands for a file not here
    // ("UNKNOWN") is decided by its sizes, so its left version counts for nothing.
    left.file("plain.exe", "x").file("stand.exe", "abc").file("left.exe", "l");
    right.file("plain.exe", "x").file("stand.exe", "abd");
    struct Versions : TestFileSource {
        using TestFileSource::TestFileSource;
        QString leftRoot;
        QStringList leftReads;
        QString FileVersionText(const QString& path, bool) override
        {
            if (path.startsWith(leftRoot + u'/')) {
                // Logs the path relative to the left root; the extra 1 skips the slash. The log
                // shows which files were read and in what order, which a plain counter could not.
                leftReads << path.mid(leftRoot.size() + 1);
                return QStringLiteral("1.0");
            }
            return path.endsWith(QStringLiteral("/stand.exe")) ? QStringLiteral("UNKNOWN") : QStringLiteral("2.0");
        }
    } versions(Fs());
    versions.leftRoot = left.root();
    UseFileSystem(model, &versions);
    model.m_nShowVersion = 1;
    // A bit mask by side: bit 0 puts off the left versions, while the right ones are read during
    // the load. The rules below rely on that, as they look at the right version to decide about
    // the left.
    model.m_nDeferredVersionSides = 1 << 0;
    model.m_versionCountsRule = [](const struct_TreeItem* item, int side) {
        return side != 0 || ItemVersion(item, 1) != QStringLiteral("UNKNOWN");
    };
    // "plain.exe" has 1.0 against 2.0 and is different. "stand.exe" has "UNKNOWN" on the right and
    // 3 bytes on both sides, so it ends as uncompared even though "abc" and "abd" differ. The
    // value -1 stands for no status from this rule.
    model.m_fileStatusRule = [](const struct_TreeItem* item) -> int {
        if (ItemVersion(item, 1) == QStringLiteral("UNKNOWN"))
            return item->nSize[0] != item->nSize[1] ? STATUS_FILE_DIFF : STATUS_FILE_UNCOMPARED;
        return ItemVersion(item, 0) != ItemVersion(item, 1) ? STATUS_FILE_DIFF : -1;
    };
    ASSERT_TRUE(Load());
    // One read in the whole load: "stand.exe" is settled by its sizes, and "left.exe" has no right
    // half to compare with.
    EXPECT_EQ(versions.leftReads, QStringList({"plain.exe"}));
    EXPECT_EQ(Status("plain.exe"), STATUS_FILE_DIFF) << "the version that counts was read and compared";
    EXPECT_EQ(ItemVersion(Item("plain.exe"), 0), "1.0");
    EXPECT_EQ(Status("stand.exe"), STATUS_FILE_UNCOMPARED);
    EXPECT_EQ(Status("left.exe"), STATUS_FILE_LEFT);
    for (const char* name : {"stand.exe", "left.exe"}) {
        // A version put off is told from an empty one by this call, since the cell text is empty
        // in both cases.
        EXPECT_TRUE(ItemVersionDeferred(Item(name), 0)) << name;
        EXPECT_EQ(ItemVersionText(Item(name), 0), "") << name;
    }
    EXPECT_FALSE(ItemVersionDeferred(Item("stand.exe"), 1)) << "only the left side is put off";

    // Shown: read once, then kept.
    model.ReadDeferredVersion(Item("stand.exe"), 0);
    model.ReadDeferredVersion(Item("stand.exe"), 0);
    EXPECT_EQ(ItemVersionText(Item("stand.exe"), 0), "1.0");
    EXPECT_EQ(versions.leftReads, QStringList({"plain.exe", "stand.exe"}));
    model.ReadDeferredVersion(Item("left.exe"), 1);   // no side there: nothing to read
    EXPECT_EQ(versions.leftReads.size(), 2);

    // A refresh that finds a file changed leaves a version put off as it is.
    left.file("left.exe", "changed").mtime("left.exe", 1700000000);
    model.AutoRefresh();
    // Proves that the refresh did notice the change, "changed" being 7 bytes. Otherwise the
    // version staying unread would show nothing.
    EXPECT_EQ(Item("left.exe")->strSize[0], "7");
    EXPECT_TRUE(ItemVersionDeferred(Item("left.exe"), 0));
    EXPECT_FALSE(versions.leftReads.contains("left.exe"));
}

// The suite's own temporary files (a write under way, or one a killed writer left) are no rows;
// a user's files that merely have such names are rows like any other, on both sides alike.
TEST_P(ReadCompare, OnlyTheSuitesTemporaryFilesAreLeftOut)
{
    const char* const lookAlikes[] = {".zandrel-1.part", ".zandrel-cafe.part", ".zandrel-0123456789abcdef.part"};
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        for (const char* name : lookAlikes)
            side->file(QString::fromLatin1(name), "the user's");
        side->symlink(QStringLiteral(".zandrel-beef.link"), QStringLiteral("a.txt")).file("a.txt", "a");
    }
    int error = 0;
    // Held in a variable until the test ends, so that the temporary file is still there when the
    // folders are loaded.
    const std::unique_ptr<TemporaryFile> live = Fs().CreateTemporaryFile(left.root(), error);
    ASSERT_TRUE(live) << error;
    // The leftover of a killed writer is planted in the disk run only; the in-memory run checks
    // the live file alone.
    if (!memory)
        testsupport::PlantStalePartFile(right.root());
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({
                                          "../ s2",
                                          "  .zandrel-0123456789abcdef.part s0",
                                          "  .zandrel-1.part s0",
                                          "  .zandrel-beef.link s0",
                                          "  .zandrel-cafe.part s0",
                                          "  a.txt s0",
                                      }));
}

// Runs every ReadCompare test once for each of the two file systems, with the kind in the test
// name. The ReadCompareOnDisk tests are plain fixtures and are not repeated.
INSTANTIATE_TEST_SUITE_P(Both, ReadCompare, testsupport::BothFileSystems(), testsupport::FsKindName);

} // namespace
} // namespace modeltest
