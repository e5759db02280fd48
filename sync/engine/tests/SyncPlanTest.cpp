// The decisions of the engine file by file on real trees, the previews against what the run then
// does, and what the previews tell the status line.
#include "sync/engine/tests/SyncFixture.h"

#include "Common/feedback/ProgressSink.h"
#include "platform/PartFile.h"
#include "testsupport/PartFiles.h"
#include "testsupport/Sandbox.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace synctest;

namespace {

// One file in one or both folders. A side without content lacks the file.
struct FileCase {
    const char* why;
    QString relative;
    QByteArray content1;
    qint64 offset1;   // seconds after kBaseSeconds
    QByteArray content2;
    qint64 offset2;
    int direction;
    bool oneSide;
    // What each side holds afterwards ("" = no file).
    QByteArray after1;
    QByteArray after2;
};

const QByteArray kOld = "old content";
const QByteArray kNew = "new content, longer";
const QString kName = QStringLiteral("sub/a.txt");
// The byte 0xFE is no UTF-8: the name travels as a lone surrogate and must come back as that byte.
const QString kByteName = plat::decodePath(QByteArray("b\xfe" "c/d\xff.txt"));

const FileCase kCases[] = {
    {"same time", kName, kOld, 0, kNew, 0, kSyncBothWays, false, kOld, kNew},
    {"1 newer by 5 s counts as equal", kName, kNew, 5, kOld, 0, kSyncBothWays, false, kNew, kOld},
    {"1 newer by 6 s wins", kName, kNew, 6, kOld, 0, kSyncBothWays, false, kNew, kNew},
    {"2 newer by 5 s counts as equal", kName, kOld, 0, kNew, 5, kSyncBothWays, false, kOld, kNew},
    {"2 newer by 6 s wins", kName, kOld, 0, kNew, 6, kSyncBothWays, false, kNew, kNew},
    {"1 newer, direction 2 to 1 only", kName, kNew, 60, kOld, 0, kSyncTwoToOne, false, kNew, kOld},
    {"2 newer, direction 1 to 2 only", kName, kOld, 0, kNew, 60, kSyncOneToTwo, false, kOld, kNew},
    {"1 newer, direction 1 to 2", kName, kNew, 60, kOld, 0, kSyncOneToTwo, false, kNew, kNew},
    {"2 newer, direction 2 to 1", kName, kOld, 0, kNew, 60, kSyncTwoToOne, false, kNew, kNew},
    {"only in 1, one-side off", kName, kNew, 0, {}, 0, kSyncBothWays, false, kNew, {}},
    {"only in 1, one-side on: copied with its folder", kName, kNew, 0, {}, 0, kSyncBothWays, true, kNew, kNew},
    {"only in 1, one-side on, direction 2 to 1", kName, kNew, 0, {}, 0, kSyncTwoToOne, true, kNew, {}},
    {"only in 2, one-side on", kName, {}, 0, kNew, 0, kSyncBothWays, true, kNew, kNew},
    {"only in 2, one-side on, direction 1 to 2", kName, {}, 0, kNew, 0, kSyncOneToTwo, true, {}, kNew},
    {"excluded extension, upper case on the disk", QStringLiteral("a.TMP"), kNew, 60, kOld, 0, kSyncBothWays, true, kNew, kOld},
    {"excluded extension, one side only", QStringLiteral("x/b.obj"), kNew, 0, {}, 0, kSyncBothWays, true, kNew, {}},
    {"extension not in the list", QStringLiteral("a.tmpx"), kNew, 60, kOld, 0, kSyncBothWays, true, kNew, kNew},
    {"dot folder is never entered", QStringLiteral(".git/a"), kNew, 60, kOld, 0, kSyncBothWays, true, kNew, kOld},
    {"dot file is synchronised", QStringLiteral(".profile"), kNew, 60, kOld, 0, kSyncBothWays, true, kNew, kNew},
    {"name that is no UTF-8, newer", kByteName, kNew, 60, kOld, 0, kSyncBothWays, false, kNew, kNew},
    {"name that is no UTF-8, one side", kByteName, {}, 0, kNew, 0, kSyncBothWays, true, kNew, kNew},
    {"names differing in case are two files", QStringLiteral("A.TXT"), kNew, 60, {}, 0, kSyncBothWays, false, kNew, {}},
};

class SyncFileCaseTest : public SyncFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SyncFileCaseTest, RunAndPreviewsAgree)
{
    const FileCase& c = GetParam();
    SCOPED_TRACE(c.why);
    if (!c.content1.isNull())
        Put(left, c.relative, c.content1, c.offset1);
    if (!c.content2.isNull())
        Put(right, c.relative, c.content2, c.offset2);
    if (c.relative == u"A.TXT")
        Put(right, QStringLiteral("a.txt"), kOld, 0);
    SyncOptions options = Options(c.direction, c.oneSide);
    options.exclude = true;
    options.excludedExtensions = QStringLiteral(" tmp, OBJ");

    const auto before1 = testsupport::treeContents(one), before2 = testsupport::treeContents(two);
    const SyncPlan plan = PlanSync(fs, options);
    ASSERT_TRUE(plan.foldersExist);
    const QSet<QString> overwrites = ListedPaths(OverwritePreview(options, plan));
    QSet<QString> oneSide;
    for (const QString& relative : ListedPaths(OneSidePreview(options, plan)))
        oneSide.insert(plat::displayPath(relative));

    const SyncResult result = SyncFolders(fs, store, options);
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.join(QString()));
    EXPECT_EQ(result.result, result.backedUp);

    const QByteArray path1 = plat::encodePath(left.path(c.relative)), path2 = plat::encodePath(right.path(c.relative));
    EXPECT_EQ(testsupport::readFile(left.path(c.relative)), c.after1);
    EXPECT_EQ(testsupport::readFile(right.path(c.relative)), c.after2);
    EXPECT_EQ(c.after1.isNull(), !plat::pathExists(left.path(c.relative)));
    EXPECT_EQ(c.after2.isNull(), !plat::pathExists(right.path(c.relative)));

    // The previews name exactly the files the run changed: the overwrites, and the one-side
    // files when those are copied.
    QSet<QString> changed = ChangedFiles(one, before1, testsupport::treeContents(one));
    changed.unite(ChangedFiles(two, before2, testsupport::treeContents(two)));
    QSet<QString> previewed = overwrites;
    if (c.oneSide) {
        for (const QString& relative : std::as_const(oneSide))
            previewed.insert(plat::displayPath(c.content1.isNull() ? one : two) + u'/' + relative);
    }
    EXPECT_EQ(changed, previewed);
    EXPECT_EQ(result.overwritten, overwrites.size());

    // Each overwritten file is in the run's backup with its old content.
    EXPECT_EQ(result.backedUp, result.overwritten);
    if (result.overwritten == 1) {
        const bool into2 = c.after2 != c.content2;
        EXPECT_EQ(testsupport::readFile(result.backupRoot + (into2 ? QStringLiteral("/Dir2/") : QStringLiteral("/Dir1/")) + c.relative),
                  into2 ? c.content2 : c.content1);
    } else {
        EXPECT_FALSE(plat::pathExists(result.backupRoot)) << "a run without backups leaves no folder";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncFileCaseTest, ::testing::ValuesIn(kCases));

// Times are cut to whole seconds before they are compared: 10.999 s against 5.0 s is 5 s apart.
TEST_F(SyncFixture, WholeSecondsDecide)
{
    Put(left, QStringLiteral("a"), "newer", 10, 999000000);
    Put(right, QStringLiteral("a"), "older", 5, 0);
    Put(left, QStringLiteral("b"), "newer", 11, 0);
    Put(right, QStringLiteral("b"), "older", 5, 999000000);
    const SyncPlan plan = PlanSync(fs, Options());
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].relative, QStringLiteral("b"));
    EXPECT_EQ(plan.steps[0].action, SyncAction::Overwrite2);
}

// A read-only target file is replaced (the folder allows it) and takes the source's mode.
TEST_F(SyncFixture, ReadOnlyTargetFileIsReplaced)
{
    Put(left, QStringLiteral("r.txt"), "new", 60);
    Put(right, QStringLiteral("r.txt"), "old", 0);
    right.mode(QStringLiteral("r.txt"), 0444);
    const SyncResult result = SyncFolders(fs, store, Options());
    EXPECT_EQ(result.result, 1);
    EXPECT_EQ(testsupport::readFile(right.path("r.txt")), QByteArray("new"));
    struct stat source, st;
    ASSERT_EQ(::stat(plat::encodePath(left.path("r.txt")).constData(), &source), 0);
    ASSERT_EQ(::stat(plat::encodePath(right.path("r.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, source.st_mode & 0777);
    EXPECT_EQ(plat::toFileTime(st.st_mtim.tv_sec, 0), plat::toFileTime(kBaseSeconds + 60, 0));
    EXPECT_EQ(testsupport::readFile(result.backupRoot + "/Dir2/r.txt"), QByteArray("old"));
}

// The backup of an overwritten file is kept as a second name of it only while nothing else can
// write to that file afterwards: a file that already has another name (a hard link elsewhere,
// written in place later) is copied, so its backup keeps the content of before the run.
TEST_F(SyncFixture, BackupOfAFileWithASecondNameIsACopy)
{
    Put(left, QStringLiteral("a.txt"), "new", 60);
    Put(right, QStringLiteral("a.txt"), "old", 0);
    const QString other = dir.file("elsewhere.txt");
    ASSERT_EQ(::link(plat::encodePath(right.path("a.txt")).constData(), plat::encodePath(other).constData()), 0);
    const SyncResult result = SyncFolders(fs, store, Options());
    ASSERT_EQ(result.result, 1);
    EXPECT_EQ(testsupport::readFile(right.path("a.txt")), QByteArray("new"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("written in place later");
    }
    EXPECT_EQ(testsupport::readFile(result.backupRoot + "/Dir2/a.txt"), QByteArray("old"));
}

// Links are never followed: a linked folder and a linked file on either side are reported as
// skipped, and nothing is written through them or copied from where they lead.
TEST_F(SyncFixture, LinksAreSkippedAndNeverFollowed)
{
    testsupport::TempDir outside;
    testsupport::TreeBuilder elsewhere(outside.path());
    Put(elsewhere, QStringLiteral("f.txt"), "outside", 0);
    const auto outsideBefore = testsupport::treeContents(outside.path());
    left.symlink(QStringLiteral("linked"), outside.path());
    left.symlink(QStringLiteral("f.txt"), outside.file("f.txt"));
    Put(right, QStringLiteral("linked/f.txt"), "inside", 600);
    Put(right, QStringLiteral("f.txt"), "inside", 600);

    const SyncResult result = SyncFolders(fs, store, Options(kSyncBothWays, true));
    // Folder 2's files where folder 1 has the links are left alone too: copying them would
    // replace a link, or write through it.
    EXPECT_EQ(result.skipped, (QStringList{QStringLiteral("1: f.txt"), QStringLiteral("1: linked"),
                                           QStringLiteral("2: f.txt"), QStringLiteral("2: linked/f.txt")}));
    EXPECT_EQ(testsupport::treeContents(outside.path()), outsideBefore);
    EXPECT_TRUE(plat::isSymlink(left.path("linked")));
    EXPECT_TRUE(plat::isSymlink(left.path("f.txt")));
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(result.copied + result.overwritten, 0);
}

TEST_F(SyncFixture, MissingFolderDoesNothing)
{
    SyncOptions options = Options();
    options.folder2 = dir.file("none");
    const SyncResult result = SyncFolders(fs, store, options);
    EXPECT_EQ(result.result, kSyncFoldersMissing);
    EXPECT_FALSE(plat::pathExists(base));
    EXPECT_EQ(OneSidePreview(options, PlanSync(fs, options)).kind, SyncReport::Error);
}

// Records what a preview tells the dialog's status line, in order.
class StatusRecorder : public ProgressSink {
public:
    QStringList texts;   // "phase: ..." and "step: ..."
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString& text) override
    {
        texts << QStringLiteral("phase: ") + text;
        return true;
    }
    bool StepIt(const QString& text, qint64) override
    {
        texts << QStringLiteral("step: ") + text;
        return false;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return false; }
    void Restart(const QString& text) override { texts << QStringLiteral("phase: ") + text; }
};

TEST_F(SyncFixture, PreviewsTellTheirPhasesAndFilesInTheStatusLine)
{
    // A path of more than 55 characters shows as "..." and its last 55.
    const QString deep = QStringLiteral("deep/") + QString(60, u'n') + QStringLiteral(".txt");
    const QString shown = QStringLiteral("...") + QString(51, u'n') + QStringLiteral(".txt");
    Put(left, "a.txt", kNew, 60);
    Put(right, "a.txt", kOld, 0);
    Put(left, deep, kNew, 0);
    Put(left, "only1.txt", kNew, 0);
    Put(right, "only2.txt", kNew, 0);
    Put(left, "skip.tmp", kNew, 60);
    Put(right, "skip.tmp", kOld, 0);
    SyncOptions options = Options();
    options.exclude = true;
    options.excludedExtensions = QStringLiteral("tmp");
    const struct {
        const char* why;
        SyncReport (*preview)(FileSystem&, const SyncOptions&, ProgressSink*, int);
        QStringList texts;
    } cases[] = {
        {"what would be overwritten", PreviewOverwrites,
         {"phase: Phase 1/4: Scanning both folders...", "step: Phase 2/4: Processing a.txt",
          "step: Phase 2/4: Processing " + shown, "step: Phase 2/4: Processing only1.txt",
          "step: Phase 3/4: Processing a.txt", "step: Phase 3/4: Processing only2.txt",
          "phase: Comparing the scanned result...", "step: Phase 4/4: Comparing a.txt",
          "step: Phase 4/4: Comparing " + shown, "step: Phase 4/4: Comparing only1.txt",
          "step: Phase 4/4: Comparing only2.txt"}},
        {"what is in one folder only", FindOneSideFiles,
         {"phase: Phase 1/4: Scanning both folders...", "step: Phase 2/4: Processing a.txt",
          "step: Phase 2/4: Processing " + shown, "step: Phase 2/4: Processing only1.txt",
          "step: Phase 3/4: Reporting " + shown, "step: Phase 3/4: Reporting only1.txt",
          "step: Phase 4/4: Reporting only2.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        StatusRecorder status;
        const SyncReport report = c.preview(fs, options, &status, 200);
        EXPECT_EQ(status.texts, c.texts);
        EXPECT_EQ(report.kind, SyncReport::Long);
    }
}

// The summaries of the run's outcomes.
TEST_F(SyncFixture, SummaryTexts)
{
    const SyncOptions options = Options(kSyncBothWays, true);
    SyncResult result;
    result.result = 0;
    EXPECT_EQ(SyncSummary(options, result).text,
              QStringLiteral("Since there was no file to be backed up,\nno backup folder has been created.\n\n"
                             "Since files in those two folders are already in sync,\nnothing has been overwritten.\n\n"
                             "Besides, there was no missing files to be synchronized."));
    result.copied = 2;
    EXPECT_TRUE(SyncSummary(options, result).text.endsWith(
        QStringLiteral("However, 2 files which exist only in one folder were copied over.")));
    result.result = result.backedUp = result.overwritten = 3;
    result.backupRoot = QStringLiteral("/b/20260101_101010");
    EXPECT_EQ(SyncSummary(options, result).text,
              QStringLiteral("3 files have been backed up under:\n/b/20260101_101010\n\n"
                             "Synchronizing the following folders was successful:\n\n")
                  + one + u'\n' + two + QStringLiteral("\n\n2 new files have been copied.\n3 files have been overwritten."));
    result.failures = QStringList{QStringLiteral("x: fail to get timestamp\n")};
    result.result = kSyncFailed;
    const SyncReport failed = SyncSummary(options, result);
    EXPECT_EQ(failed.kind, SyncReport::Error);
    EXPECT_TRUE(failed.text.contains(QStringLiteral("failed,\nthe following file(s) weren't synchronized:\nx: fail")));
}

TEST(SyncTextTest, NormalisesExtensionText)
{
    EXPECT_EQ(NormaliseExtensionText(QStringLiteral(" TMP ,, obj ")), QStringLiteral("TMP,obj"));
    EXPECT_EQ(NormaliseExtensionText(QStringLiteral("a b,c")), QStringLiteral("a,b,c"));
    EXPECT_EQ(ShortenPathForStatus(QString(55, u'x')), QString(55, u'x'));
    EXPECT_EQ(ShortenPathForStatus(u'y' + QString(55, u'x')), QStringLiteral("...") + QString(55, u'x'));
}

} // namespace

namespace {

// After the scan, another program plants a link at a target (where a file was to be overwritten,
// or where a one-side file was to be copied): the run refuses that file the same way with
// backups on and off, the link stays, and the folder it leads to is not touched.
TEST_F(SyncFixture, ATargetThatBecameALinkAfterTheScanIsRefusedWithOrWithoutBackups)
{
    testsupport::TempDir outside;
    testsupport::writeFile(outside.file("a.txt"), "outside");
    testsupport::writeFile(outside.file("b.txt"), "outside b");
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "backups on" : "backups off");
        testsupport::removeTree(one);
        testsupport::removeTree(two);
        Put(left, QStringLiteral("a.txt"), kNew, 60);
        Put(right, QStringLiteral("a.txt"), kOld, 0);
        Put(left, QStringLiteral("b.txt"), kNew, 60);
        SyncOptions options = Options(kSyncOneToTwo, true);
        options.backup = backup;
        const SyncPlan plan = PlanSync(fs, options);
        ASSERT_EQ(plan.steps.size(), 2u);
        ASSERT_EQ(::unlink(plat::encodePath(right.path("a.txt")).constData()), 0);
        right.symlink(QStringLiteral("a.txt"), outside.file("a.txt"));
        right.symlink(QStringLiteral("b.txt"), outside.file("b.txt"));

        const SyncResult result = ApplySyncPlan(fs, store, options, plan);
        EXPECT_EQ(result.result, kSyncFailed);
        ASSERT_EQ(result.failures.size(), 2) << qPrintable(result.failures.join(QString()));
        EXPECT_TRUE(result.failures[0].startsWith(right.path("a.txt") + QStringLiteral(": CopyFileEx2()")))
            << qPrintable(result.failures[0]);
        EXPECT_TRUE(result.failures[1].startsWith(right.path("b.txt") + QStringLiteral(": CopyFileEx2()")))
            << qPrintable(result.failures[1]);
        EXPECT_EQ(result.backedUp, 0);
        EXPECT_TRUE(plat::isSymlink(right.path("a.txt")));
        EXPECT_TRUE(plat::isSymlink(right.path("b.txt")));
        EXPECT_EQ(testsupport::readFile(outside.file("a.txt")), "outside");
        EXPECT_EQ(testsupport::readFile(outside.file("b.txt")), "outside b");
    }
}

// A one-side file that another program put at the target after the scan is not overwritten.
TEST_F(SyncFixture, AFileThatAppearedAtACopysTargetAfterTheScanStays)
{
    Put(left, QStringLiteral("new.txt"), kNew, 60);
    const SyncOptions options = Options(kSyncOneToTwo, true);
    const SyncPlan plan = PlanSync(fs, options);
    ASSERT_EQ(plan.steps.size(), 1u);
    testsupport::writeFile(right.path("new.txt"), "written meanwhile");
    const SyncResult result = ApplySyncPlan(fs, store, options, plan);
    EXPECT_EQ(result.failures.size(), 1);
    EXPECT_EQ(testsupport::readFile(right.path("new.txt")), "written meanwhile");
}

// The suite's own temporary files are no files to synchronise; a user's files of such names are.
TEST_F(SyncFixture, UserFilesNamedLikePartFilesAreSynchronisedAndTheSuitesAreNot)
{
    const char* const userNames[] = {".zandrel-1.part", ".zandrel-cafe.part", ".zandrel-0123456789abcdef.part"};
    for (const char* name : userNames)
        Put(left, QString::fromLatin1(name), "the user's", 60);
    left.symlink(QStringLiteral(".zandrel-beef.link"), QStringLiteral("a.txt"));
    const QString stale = testsupport::PlantStalePartFile(one);
    plat::PartFile live;
    ASSERT_EQ(live.create(two), 0);
    const QString staleInTwo = testsupport::PlantStalePartFile(two);

    const SyncResult result = SyncFolders(fs, store, Options(kSyncOneToTwo, true));
    EXPECT_EQ(result.copied, 3);
    for (const char* name : userNames) {
        EXPECT_EQ(testsupport::readFile(left.path(QString::fromLatin1(name))), "the user's") << name;
        EXPECT_EQ(testsupport::readFile(right.path(QString::fromLatin1(name))), "the user's") << name;
    }
    EXPECT_TRUE(plat::isSymlink(left.path(".zandrel-beef.link")));
    EXPECT_FALSE(plat::pathExists(right.path(QFileInfo(stale).fileName()))) << "never copied";
    EXPECT_TRUE(plat::pathExists(live.path())) << "a live writer's part file stays";
    EXPECT_FALSE(plat::pathExists(staleInTwo)) << "a killed writer's goes with the next write there";
}

} // namespace
