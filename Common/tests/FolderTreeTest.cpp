#include "Common/files/FileCopy.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"

#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"
#include "testsupport/CrossDevice.h"
#include "testsupport/Sandbox.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Is 1048576, and 64 bits wide so that sizes and marks built from it have the type the progress
// calls and file sizes use.
constexpr qint64 kMiB = qint64(1) << 20;

// A progress window stand-in: counts what the copy asks of it and presses Cancel once the bytes
// of one file have passed a mark.
class TestSink : public ProgressSink {
public:
    // Negative means no mark, so the sink never cancels by itself. Zero would cancel at the first
    // byte report.
    qint64 cancelAfterBytes = -1;
    int steps = 0;
    int byteReports = 0;
    // Set by the mark, or by a test beforehand. Nothing here clears it, so once it is true each
    // later question about cancelling is answered with yes.
    bool cancelled = false;

    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString&, qint64) override
    {
        // Counts the step even when the answer is to cancel, so the count is of the calls made and
        // not of entries finished.
        ++steps;
        return cancelled;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return cancelled; }
    bool ReportFileBytes(const QString&, qint64 done, qint64) override
    {
        ++byteReports;
        // The mark is inclusive: with a mark of 10 MiB and reports at whole MiB, the report of 9
        // MiB lets the copy go on and the one of 10 MiB stops it.
        if (cancelAfterBytes >= 0 && done >= cancelAfterBytes)
            cancelled = true;
        return cancelled;
    }
};

// Gives the status of the entry itself, so a link is described as a link and not as what it leads
// to.
struct stat treeLstatOf(const QString& path)
{
    // Zeroed because the result of lstat is not looked at: for a name that is not there the mode
    // stays 0, which matches no kind of file, so comparisons see a difference instead of leftover
    // memory.
    struct stat st {};
    ::lstat(plat::encodePath(path).constData(), &st);
    return st;
}

// A file that cannot be opened counts as different, so a copy that never arrived cannot pass as
// equal. QFile follows links, so this is meant for regular files; the callers compare links by
// their text.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    // Equal sizes are known by now, so both files are read in step and end together. Reading by 1
    // MiB keeps the 100 MiB files of some tests out of memory.
    while (!fa.atEnd())
        if (fa.read(kMiB) != fb.read(kMiB))
            return false;
    return true;
}

// What a link holds, as written (a relative link stays relative).
QByteArray linkText(const QString& path)
{
    char buffer[4096];
    // readlink writes no closing zero byte, so the length has to come from its result. A failure,
    // as on an entry that is no link, gives an empty text.
    const ssize_t n = ::readlink(plat::encodePath(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, n);
}

// Lists one level, sorted by name so that two lists can be compared directly. A folder that does
// not exist gives an empty list, the same as an empty one.
QStringList entriesOf(const QString& folder)
{
    // Hidden is needed for the dot-files, and System for dangling links and FIFOs, which Qt leaves
    // out otherwise. Without them a lost link or a FIFO that should not be there would go
    // unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every difference between two trees in kind, content, permission bits, modification time and
// link target ("" entries mean none).
void compareTrees(const QString& source, const QString& target, QStringList& differences, bool compareFolderTimes = true)
{
    // Only the names of the source are walked below. An entry that exists in the target alone
    // therefore shows up just here, in the comparison of the two lists.
    const QStringList names = entriesOf(source);
    if (names != entriesOf(target))
        differences << QStringLiteral("%1: entries %2 vs %3").arg(target, names.join(u','), entriesOf(target).join(u','));
    for (const QString& name : names) {
        const QString s = source + u'/' + name, t = target + u'/' + name;
        const struct stat ss = treeLstatOf(s), ts = treeLstatOf(t);
        // An entry absent from the target has mode 0 and is reported here too. The rest of the
        // checks would mean nothing for two different kinds, hence the jump to the next name.
        if ((ss.st_mode & S_IFMT) != (ts.st_mode & S_IFMT)) {
            differences << t + QStringLiteral(": kind");
            continue;
        }
        if (S_ISDIR(ss.st_mode))
            compareTrees(s, t, differences, compareFolderTimes);
        if (S_ISLNK(ss.st_mode) && linkText(s) != linkText(t))
            differences << t + QStringLiteral(": link target");
        if (S_ISREG(ss.st_mode) && !sameContent(s, t))
            differences << t + QStringLiteral(": content");
        // Link modes are left out, as they have no effect on Linux. The mask 07777 takes in the
        // set-id and sticky bits besides the nine permission bits, and the message prints both
        // values in octal.
        if (!S_ISLNK(ss.st_mode) && (ss.st_mode & 07777) != (ts.st_mode & 07777))
            differences << t + QStringLiteral(": mode %1 vs %2").arg(ss.st_mode & 07777, 0, 8).arg(ts.st_mode & 07777, 0, 8);
        // Times must agree to the nanosecond, so a copy that keeps whole seconds only is reported.
        // The flag takes just the folders out of this check; files and links are always compared.
        if ((compareFolderTimes || !S_ISDIR(ss.st_mode))
            && (ss.st_mtim.tv_sec != ts.st_mtim.tv_sec || ss.st_mtim.tv_nsec != ts.st_mtim.tv_nsec))
            differences << t + QStringLiteral(": time");
    }
}

// Searches the tree for temporary names a copy or move may have left behind, and returns their
// full paths so that a failing test can show where they are.
QStringList partialFiles(const QString& folder)
{
    QStringList found;
    for (const QString& name : entriesOf(folder)) {
        const QString path = folder + u'/' + name;
        if (name.startsWith(QStringLiteral(".zandrel-")))
            found << path;
        // The kind comes from lstat, so a link to a folder is not entered. That keeps the search
        // inside the given tree and free of loops.
        if (S_ISDIR(treeLstatOf(path).st_mode))
            found << partialFiles(path);
    }
    return found;
}

class FolderTreeTest : public ::testing::Test {
protected:
    // Runs while the members still exist, so the tree is removed before the destructor of the
    // temporary folder gets to it.
    void TearDown() override
    {
        // Copies keep read-only folder modes; a delete that copes with them clears up.
        DeleteDirectory(m_dir.path());
    }
    QString path(const QString& relative) const { return m_tree.path(relative); }

    // Has to be declared before the builder, because members are initialised in the order of their
    // declaration and the builder takes its path from here.
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree{m_dir.path()};
};

TEST_F(FolderTreeTest, EachKindOfEntryIsCopiedAsItselfOrRefused)
{
    // A file arrives with its bytes, bits and time; a link as a link, whatever it leads to
    // (never followed); a folder, a FIFO or a missing name are refused and leave nothing.
    m_tree.file(QStringLiteral("src/file"), "content")
        .mode(QStringLiteral("src/file"), 0751)
        .mtime(QStringLiteral("src/file"), 1000000000)
        .folder(QStringLiteral("src/folder"))
        .symlink(QStringLiteral("src/to-file"), QStringLiteral("file"))
        .symlink(QStringLiteral("src/to-folder"), QStringLiteral("folder"))
        .symlink(QStringLiteral("src/dangling"), QStringLiteral("nowhere"))
        .folder(QStringLiteral("dst"));
    // The pipe is made by a direct system call, and the test stops if that fails, since its case
    // below would then meet a name that is not there and get a different error.
    ASSERT_EQ(::mkfifo(plat::encodePath(path(QStringLiteral("src/pipe"))).constData(), 0600), 0);
    struct Case {
        const char* name;
        // An errno value, or 0 when the entry was copied.
        int result;
        mode_t kind;   // of the copy; 0: nothing there
    };
    // Four of the seven cases succeed: the file and the three links. The dangling link shows that
    // nothing is looked up at its far end, and the link to a folder is copied although the folder
    // itself is refused.
    const Case cases[] = {
        {"file", 0, S_IFREG},      {"to-file", 0, S_IFLNK},        {"to-folder", 0, S_IFLNK},
        {"dangling", 0, S_IFLNK},  {"folder", ENOTSUP, 0},         {"pipe", ENOTSUP, 0},
        {"missing", ENOENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QByteArray source = plat::encodePath(path(QStringLiteral("src/") + name));
        // Both paths are already in the encoding of the file system, so this test goes through the
        // overload that takes bytes; the next test uses the one that takes QString and options.
        const QByteArray copy = plat::encodePath(path(QStringLiteral("dst/") + name));
        EXPECT_EQ(CopyEntryReplacing(source, copy), c.result);
        struct stat st, original;
        if (c.kind == 0) {
            // A refused entry must leave nothing under its final name. lstat and not stat, because
            // a dangling link would otherwise look like nothing.
            EXPECT_NE(::lstat(copy.constData(), &st), 0);
            continue;
        }
        ASSERT_EQ(::lstat(copy.constData(), &st), 0);
        // The original is read after the copy, so this comparison also covers the links, whose
        // times the test did not set.
        ASSERT_EQ(::lstat(source.constData(), &original), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(st.st_mtim.tv_sec, original.st_mtim.tv_sec);
        if (c.kind == S_IFLNK) {
            // Stands in front of the function of the same name in this scope, because the paths
            // here are bytes already and must not be encoded a second time.
            const auto linkText = [](const QByteArray& link) {
                char text[256];
                const ssize_t n = ::readlink(link.constData(), text, sizeof text);
                return n < 0 ? QByteArray() : QByteArray(text, n);
            };
            EXPECT_EQ(linkText(copy), linkText(source));
        } else {
            // The mode set on the source was 0751. A copy made with default permissions would have
            // no such bits, so this tells a carried-over mode from a fresh one.
            EXPECT_EQ(st.st_mode & 07777, 0751u);
            EXPECT_EQ(m_tree.read(QStringLiteral("dst/") + name), QByteArray("content"));
        }
    }
    // The four successful cases and nothing else. Hidden and System entries are counted as well,
    // so a temporary dot-file or a pipe would raise the number.
    EXPECT_EQ(QDir(path(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 4)
        << "no temporary name left behind";
}

TEST_F(FolderTreeTest, AFileTheKernelCannotCopyIsReadInstead)
{
    // Files of the process file system tell no size and give nothing to the kernel's own
    // copy; their text still arrives whole. A big ordinary file arrives byte for byte.
    QFile version(QStringLiteral("/proc/version"));
    // Without this file the kernel case cannot be made, so the whole test is skipped, including
    // the part with the big file.
    if (!version.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc here";
    // Read before the copy and to the end, without trusting the reported size. The check that it
    // is not empty matters, because an empty copy would otherwise compare equal.
    const QByteArray text = version.readAll();
    ASSERT_FALSE(text.isEmpty());
    m_tree.folder(QStringLiteral("dst"));
    EXPECT_EQ(CopyEntryReplacing(QStringLiteral("/proc/version"), path(QStringLiteral("dst/version")), {}), 0);
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/version")), text);

    // Three full MiB and 7 bytes, so the last piece is a short one. A copy that handles only whole
    // chunks would lose the end.
    m_tree.sizedFile(QStringLiteral("src/big"), 3 * kMiB + 7, 5);
    EXPECT_EQ(CopyEntryReplacing(path(QStringLiteral("src/big")), path(QStringLiteral("dst/big")), {}), 0);
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/big")), m_tree.read(QStringLiteral("src/big")));
}

} // namespace

TEST_F(FolderTreeTest, DeleteRemovesDotFoldersReadOnlyPartsAndLinksButNotTheirTargets)
{
    // The modes are set after the file in the folder is made: with 0555 on the folder first, an
    // ordinary user could no longer create anything in it. The same bits are what the delete has
    // to overcome, since removing a file needs write permission on its folder.
    m_tree.file(QStringLiteral("outside/precious"), "keep")
        .file(QStringLiteral("tree/.svn/entries"), "x")
        .file(QStringLiteral("tree/.profile"), "x")
        .file(QStringLiteral("tree/sub/a.txt"), "x")
        .folder(QStringLiteral("tree/empty"))
        .file(QStringLiteral("tree/ro/file"), "x")
        .mode(QStringLiteral("tree/ro/file"), 0444)
        .mode(QStringLiteral("tree/ro"), 0555)
        .symlink(QStringLiteral("tree/link-to-outside"), path(QStringLiteral("outside")))
        .symlink(QStringLiteral("tree/sub/dangling"), QStringLiteral("nowhere"));

    EXPECT_TRUE(DeleteDirectory(path(QStringLiteral("tree"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tree"))));
    // The tree held a link to this folder, so a delete that enters links would have emptied it.
    EXPECT_EQ(m_tree.read(QStringLiteral("outside/precious")), QByteArray("keep"));

    // A link given as the folder: the link goes, its folder stays.
    m_tree.symlink(QStringLiteral("link"), path(QStringLiteral("outside")));
    // Success here means that the link was removed, not that the folder behind it was emptied; the
    // two checks that follow tell these apart.
    EXPECT_TRUE(DeleteDirectory(path(QStringLiteral("link"))));
    EXPECT_FALSE(PathExists(path(QStringLiteral("link"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("outside/precious")), QByteArray("keep"));

    // Nothing to delete counts as success, for an empty path as for a name that is not there.
    // Callers can clear a folder without first asking whether it exists, as the loops in these
    // tests do.
    EXPECT_TRUE(DeleteDirectory(QString()));
    EXPECT_TRUE(DeleteDirectory(path(QStringLiteral("missing"))));
}

TEST_F(FolderTreeTest, CopyResults)
{
    // The tail of an error line: a tab, the code and the system's text for it. The expected output
    // puts the source path in front and a line break behind, so the exact layout is fixed by this
    // test.
    const QString fifoLine = QStringLiteral("\tErrorCode: [%1]=%2").arg(ENOTSUP).arg(GetSystemErrorText(ENOTSUP));
    struct Case {
        const char* why;
        std::function<void(testsupport::TreeBuilder&)> build;   // the source tree under "src"
        bool skipMarkers;
        int expected;
        QStringList errorPaths;       // source paths named by the error text, in "src"
        QStringList notCopied;        // relative paths that must not reach the target
    };
    // Makes the parent folders first, because mkfifo creates only the last name. The ASSERT inside
    // leaves just this lambda, not the test; a failed pipe then shows in the results checked
    // later.
    auto mkfifo = [](testsupport::TreeBuilder& t, const QString& relative) {
        QDir().mkpath(QFileInfo(t.path(relative)).path());
        ASSERT_EQ(::mkfifo(plat::encodePath(t.path(relative)).constData(), 0600), 0);
    };
    const Case cases[] = {
        {"three files in one sub-folder: all copied",
         [](auto& t) { t.file(QStringLiteral("src/sub/a"), "a").file(QStringLiteral("src/sub/b"), "b").file(QStringLiteral("src/sub/c"), "c"); },
         false, COPYDIR_ALL, {}, {}},
        {"an empty source folder copies completely", [](auto& t) { t.folder(QStringLiteral("src")); }, false, COPYDIR_ALL, {}, {}},
        {"dot-folders and dot-files are copied, and counted",
         [](auto& t) { t.file(QStringLiteral("src/.git/config"), "c").file(QStringLiteral("src/.profile"), "p"); },
         false, COPYDIR_ALL, {}, {}},
        {"skipping leaves undo backups and FTP markers out, and the copy is still complete",
         [](auto& t) {
             // The three names differ in letter case and in what follows the marker, so the
             // skipping has to ignore case and cannot look for one fixed name. Leaving them out
             // does not lower the result to partial.
             t.file(QStringLiteral("src/$diffundo1234$a.txt"), "u").file(QStringLiteral("src/$MOSQUELmosquelupdated"))
                 .file(QStringLiteral("src/$diffx"), "d").file(QStringLiteral("src/keep.txt"), "k");
         },
         true, COPYDIR_ALL, {}, {QStringLiteral("$diffundo1234$a.txt"), QStringLiteral("$MOSQUELmosquelupdated"), QStringLiteral("$diffx")}},
        {"without skipping the same files are copied and the copy is complete",
         [](auto& t) {
             // The counterpart with skipping off: nothing is expected to be left out, so the full
             // tree comparison below applies to the marker files too.
             t.file(QStringLiteral("src/$diffundo1234$a.txt"), "u").file(QStringLiteral("src/$mosquelmosquelupdated"))
                 .file(QStringLiteral("src/keep.txt"), "k");
         },
         false, COPYDIR_ALL, {}, {}},
        {"one of three files cannot be copied: some, and one error line",
         [mkfifo](auto& t) {
             // Two files can be copied and the pipe cannot, which gives the partial result. The
             // last case has the pipe alone and gives none.
             t.file(QStringLiteral("src/a"), "a").file(QStringLiteral("src/b"), "b");
             mkfifo(t, QStringLiteral("src/pipe"));
         },
         false, COPYDIR_SOME, {QStringLiteral("pipe")}, {QStringLiteral("pipe")}},
        {"nothing can be copied: none", [mkfifo](auto& t) { mkfifo(t, QStringLiteral("src/pipe")); }, false, COPYDIR_NONE,
         {QStringLiteral("pipe")}, {QStringLiteral("pipe")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both trees are removed before each case. Otherwise files of the case before would be
        // merged in, and a leftover pipe would turn a complete copy into a partial one.
        DeleteDirectory(path(QStringLiteral("src")));
        DeleteDirectory(path(QStringLiteral("dst")));
        c.build(m_tree);
        QString errors;
        // The error text starts empty for each case and is filled by the call. No sink is passed,
        // so this also covers a copy that reports to nobody.
        EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, c.skipMarkers, nullptr, false),
                  c.expected);
        QString expectedErrors;
        for (const QString& name : c.errorPaths)
            expectedErrors += path(QStringLiteral("src/") + name) + fifoLine + u'\n';
        EXPECT_EQ(errors, expectedErrors);
        // Taken from the tree just built, less the names that must be left out, so a case lists
        // only its exceptions. This looks at the top level alone.
        QStringList expectedEntries = entriesOf(path(QStringLiteral("src")));
        for (const QString& name : c.notCopied)
            expectedEntries.removeAll(name);
        EXPECT_EQ(entriesOf(path(QStringLiteral("dst"))), expectedEntries);
        // With entries left out on purpose the trees differ by design, so the deep comparison is
        // made only when the whole source should have arrived.
        if (c.notCopied.isEmpty()) {
            QStringList differences;
            compareTrees(path(QStringLiteral("src")), path(QStringLiteral("dst")), differences);
            EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
        }
    }
}

TEST_F(FolderTreeTest, CopyRefusesBadArguments)
{
    m_tree.file(QStringLiteral("src/a"), "a");
    QString errors;
    // An empty source, a missing source and an empty target each give none and write no error
    // text, which the check after them relies on.
    EXPECT_EQ(CopyDirectory(QString(), path(QStringLiteral("dst")), errors, false, nullptr, false), COPYDIR_NONE);
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("missing")), path(QStringLiteral("dst")), errors, false, nullptr, false), COPYDIR_NONE);
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), QString(), errors, false, nullptr, false), COPYDIR_NONE);
    EXPECT_TRUE(errors.isEmpty());
    // Into itself it would copy its own copy without end.
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("src/inner")), errors, false, nullptr, false), COPYDIR_NONE);
    // The refusal has to come before the target folder is made; otherwise an empty folder would be
    // left in the source.
    EXPECT_FALSE(PathExists(path(QStringLiteral("src/inner"))));
    // The text was still empty after the first three calls, so this one line comes from the copy
    // into itself, the only refusal here that explains itself.
    EXPECT_EQ(errors.count(u'\n'), 1);
}

TEST_F(FolderTreeTest, CopyIntoAnExistingFolderMergesAndLeavesThatFolderAsItWas)
{
    // The time of a folder is set after its content is made, because creating an entry in a folder
    // changes that folder's time.
    m_tree.file(QStringLiteral("dst/keep"), "k")
        .file(QStringLiteral("dst/a"), "old a")
        .mode(QStringLiteral("dst"), 0711)
        .mtime(QStringLiteral("dst"), 1400000000)
        .file(QStringLiteral("src/a"), "new a")
        .file(QStringLiteral("src/s/b"), "b")
        .mode(QStringLiteral("src/s"), 0750)
        .mtime(QStringLiteral("src/s"), 1500000000)
        .mode(QStringLiteral("src"), 0755);
    QString errors;
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, false, nullptr, false), COPYDIR_ALL);
    // The file that was there before stays, the one of the same name is replaced and the new
    // folder is added.
    EXPECT_EQ(entriesOf(path(QStringLiteral("dst"))), (QStringList{QStringLiteral("a"), QStringLiteral("keep"), QStringLiteral("s")}));
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/a")), QByteArray("new a"));
    // The source folder has 0755, so 0711 shows that a target which existed keeps its own mode.
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("dst"))).st_mode & 07777, 0711u);
    // In contrast to the top folder, this one was made by the copy and therefore takes mode and
    // time from the source.
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("dst/s"))).st_mode & 07777, 0750u);
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("dst/s"))).st_mtime, 1500000000);
}

TEST_F(FolderTreeTest, CopyOfARealTreeArrivesCompleteWithTimesAndModes)
{
    // The order of the calls matters: a folder gets its read-only mode and its time after its
    // content, and the top folder gets its time last, because each entry created or removed in a
    // folder moves the folder's time on.
    m_tree.file(QStringLiteral("src/.git/config"), "[core]\n")
        .mtime(QStringLiteral("src/.git/config"), 1600000000)
        .folder(QStringLiteral("src/empty"))
        .mtime(QStringLiteral("src/empty"), 1600000100)
        .sizedFile(QStringLiteral("src/big.bin"), 100 * kMiB, 7)
        .mtime(QStringLiteral("src/big.bin"), 1600000200)
        .file(QStringLiteral("src/script.sh"), "#!/bin/sh\n")
        .mode(QStringLiteral("src/script.sh"), 0750)
        .file(QStringLiteral("src/ro/readme"), "r")
        .mode(QStringLiteral("src/ro/readme"), 0444)
        .mtime(QStringLiteral("src/ro/readme"), 1600000300)
        .symlink(QStringLiteral("src/link-to-file"), QStringLiteral("script.sh"))
        .symlink(QStringLiteral("src/link-to-folder"), QStringLiteral("ro"))
        .symlink(QStringLiteral("src/link-to-outside"), QStringLiteral("/"))
        .mtime(QStringLiteral("src/link-to-file"), 1600000400)
        .mode(QStringLiteral("src/ro"), 0555)
        .mtime(QStringLiteral("src/ro"), 1600000500)
        .mtime(QStringLiteral("src"), 1600000600);

    // Seven steps are expected in the end: config, big.bin, script.sh, readme and the three links.
    // The folders are not steps.
    TestSink sink;
    QString errors;
    // The parent folder \"copies\" does not exist, so the copy has to make it. Skipping is on, but
    // no name in this tree is a marker, so the copy must still be whole.
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("copies/dst")), errors, true, &sink, true), COPYDIR_ALL);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();

    QStringList differences;
    // This also checks the folder times, which can match only if the copy sets them after it has
    // filled the folders.
    compareTrees(path(QStringLiteral("src")), path(QStringLiteral("copies/dst")), differences);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    // The comparison starts below the two top folders, so the time of the top one needs this check
    // of its own.
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("copies/dst"))).st_mtime, 1600000600);
    // One step per file and link; the big file reports its bytes between chunks.
    EXPECT_EQ(sink.steps, 7);
    // 100 MiB in pieces of 1 MiB have 99 gaps between them. No report follows the last piece, and
    // the small files give none at all.
    EXPECT_EQ(sink.byteReports, 99);
    EXPECT_TRUE(partialFiles(path(QStringLiteral("copies"))).isEmpty());
}

TEST_F(FolderTreeTest, CancelMidFileLeavesNoPartialFileUnderAFinishedName)
{
    m_tree.sizedFile(QStringLiteral("src/big.bin"), 100 * kMiB, 3)
        .file(QStringLiteral("src/small1"), "1")
        .file(QStringLiteral("src/sub/small2"), "2");
    // With an old file under the same name, a copy that wrote straight into the target would be
    // seen at once: the old text would be gone when the cancel comes.
    m_tree.file(QStringLiteral("dst/big.bin"), "the old file");

    TestSink sink;
    sink.cancelAfterBytes = 10 * kMiB;
    QString errors;
    // A cancel has a result of its own, different from a partial copy, and is not an error, so the
    // error text stays empty.
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, false, &sink, true), COPYDIR_CANCELLED);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    // The reports come at 1 MiB, 2 MiB and so on. The tenth reaches the mark, and an eleventh
    // would mean that the copy went on after the cancel.
    EXPECT_EQ(sink.byteReports, 10);
    // The file being copied keeps its old content; nothing half-written is left anywhere, and
    // what did arrive is whole.
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/big.bin")), QByteArray("the old file"));
    EXPECT_TRUE(partialFiles(path(QStringLiteral("dst"))).isEmpty());
    // Whether the small files were copied before the big one depends on the order in which the
    // folder is listed, so they may be absent, but they may not be incomplete.
    for (const QString& name : {QStringLiteral("small1"), QStringLiteral("sub/small2")}) {
        if (PathExists(path(QStringLiteral("dst/") + name))) {
            EXPECT_TRUE(sameContent(path(QStringLiteral("src/") + name), path(QStringLiteral("dst/") + name)));
        }
    }
}

TEST_F(FolderTreeTest, CancelledWindowWithoutSteppingEndsListingsAndTheResultSaysSo)
{
    for (int i = 0; i < 5; ++i)
        m_tree.file(QStringLiteral("src/f%1").arg(i), "x");
    TestSink sink;
    // Cancelled before the copy begins, and not through a step or a byte report. The copy can
    // learn of it only by asking the sink.
    sink.cancelled = true;
    QString errors;
    // Only the first entry is copied: not everything, and not a cancel (no stepping).
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, false, &sink, false), COPYDIR_SOME);
    EXPECT_EQ(entriesOf(path(QStringLiteral("dst"))).size(), 1);
    // The last argument of the copy turns stepping off, and this shows that StepIt is then not
    // called even though a sink is given.
    EXPECT_EQ(sink.steps, 0);
}

TEST_F(FolderTreeTest, MoveWithinOneFileSystem)
{
    m_tree.file(QStringLiteral("src/.git/HEAD"), "ref").folder(QStringLiteral("src/empty")).file(QStringLiteral("src/a"), "a");
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("src")), path(QStringLiteral("moved"))));
    EXPECT_FALSE(PathExists(path(QStringLiteral("src"))));
    EXPECT_EQ(entriesOf(path(QStringLiteral("moved"))), (QStringList{QStringLiteral(".git"), QStringLiteral("a"), QStringLiteral("empty")}));

    // An empty source, a missing source and an empty target all count as success with nothing
    // done. The existing folder has to be still there after the third call.
    EXPECT_TRUE(MoveDirectory(QString(), path(QStringLiteral("x"))));
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("missing")), path(QStringLiteral("x"))));
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("moved")), QString()));
    EXPECT_TRUE(PathExists(path(QStringLiteral("moved"))));
    // Unlike the calls above this one is a failure, and it must not leave the inner folder behind.
    EXPECT_FALSE(MoveDirectory(path(QStringLiteral("moved")), path(QStringLiteral("moved/inside"))));
    EXPECT_FALSE(PathExists(path(QStringLiteral("moved/inside"))));
}

TEST_F(FolderTreeTest, MoveIntoAnExistingFolderGoesEntryByEntryAndKeepsEmptyFolders)
{
    // The target exists, so the source cannot simply be renamed to it. The empty folders are in
    // the tree because a move that only carries files would lose them.
    m_tree.file(QStringLiteral("dst/keep.txt"), "k")
        .file(QStringLiteral("src/a.txt"), "a")
        .mtime(QStringLiteral("src/a.txt"), 1500000000)
        .folder(QStringLiteral("src/empty/deeper"))
        .file(QStringLiteral("src/.hidden/x"), "x")
        .mode(QStringLiteral("src/.hidden/x"), 0600);
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst"))));
    // The source folder must be gone as well, so its emptied sub-folders and the folder itself are
    // removed after their entries.
    EXPECT_FALSE(PathExists(path(QStringLiteral("src"))));
    EXPECT_EQ(entriesOf(path(QStringLiteral("dst"))),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("empty"), QStringLiteral("keep.txt")}));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("dst/empty/deeper"))).isDir());
    // Time and mode come along with each file, although the files are moved one by one.
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("dst/a.txt"))).st_mtime, 1500000000);
    EXPECT_EQ(treeLstatOf(path(QStringLiteral("dst/.hidden/x"))).st_mode & 0777, 0600u);
}

TEST_F(FolderTreeTest, AFileThatCannotBeMovedStaysAndTheMoveFails)
{
    // The target holds a folder where the source has a file of that name.
    m_tree.folder(QStringLiteral("dst/clash/inside")).file(QStringLiteral("src/clash"), "c").file(QStringLiteral("src/ok"), "o");
    // One entry that cannot be moved makes the whole result false, but it does not stop the move:
    // the other file has changed sides, as the checks below show.
    EXPECT_FALSE(MoveDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("src/clash")), QByteArray("c"));
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/ok")), QByteArray("o"));
    EXPECT_FALSE(PathExists(path(QStringLiteral("src/ok"))));
}

TEST_F(FolderTreeTest, MoveToAnotherFileSystemCopiesAndRemoves)
{
    const QString otherFileSystem = testsupport::OtherFileSystemFolder(m_dir.path());
    // An empty path means that this machine offers no second file system. The test is then skipped
    // and not passed, since nothing was tried.
    if (otherFileSystem.isEmpty())
        GTEST_SKIP() << "no second file system to move to";
    const testsupport::TempDir other(otherFileSystem);
    ASSERT_FALSE(other.path().isEmpty());

    m_tree.file(QStringLiteral("src/a.txt"), "a")
        .mtime(QStringLiteral("src/a.txt"), 1500000000)
        .mode(QStringLiteral("src/a.txt"), 0640)
        .folder(QStringLiteral("src/empty"))
        .file(QStringLiteral("src/.git/HEAD"), "ref")
        .symlink(QStringLiteral("src/link"), QStringLiteral("a.txt"))
        .sizedFile(QStringLiteral("src/sub/big"), 3 * kMiB + 5, 1)
        .mtime(QStringLiteral("src/sub"), 1500000100);
    // The reference copy to compare against, made before the move.
    QString errors;
    // A move takes its source away, so a copy has to stand in for it in the comparison. The test
    // thus leans on CopyDirectory, and it stops here if that copy is not complete.
    ASSERT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("reference")), errors, false, nullptr, false), COPYDIR_ALL);

    const QString target = other.path() + QStringLiteral("/moved");
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("src")), target));
    EXPECT_FALSE(PathExists(path(QStringLiteral("src"))));
    QStringList differences;
    compareTrees(path(QStringLiteral("reference")), target, differences);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

TEST_F(FolderTreeTest, MoveEntryByEntryToANewTarget)
{
    // Across file systems (the stand-in, and a real second one where there is one) the tree
    // arrives whole, empty folders, dot-folders, links, modes and times included; a target
    // that exists is never merged into.
    m_tree.file(QStringLiteral("src/a.txt"), "a")
        .mtime(QStringLiteral("src/a.txt"), 1500000000)
        .mode(QStringLiteral("src/a.txt"), 0640)
        .folder(QStringLiteral("src/empty"))
        .file(QStringLiteral("src/.git/HEAD"), "ref")
        .symlink(QStringLiteral("src/link"), QStringLiteral("a.txt"))
        .sizedFile(QStringLiteral("src/sub/big"), 3 * kMiB + 5, 1)
        .mtime(QStringLiteral("src/sub"), 1500000100)
        .mode(QStringLiteral("src"), 0750)
        .file(QStringLiteral("taken/keep"), "k");
    QString errors;
    ASSERT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("reference")), errors, false, nullptr, false), COPYDIR_ALL);
    // Taken before the refused move, to show that the existing target is unchanged down to its
    // content and not merely still there.
    const QMap<QString, QByteArray> taken = testsupport::treeContents(path(QStringLiteral("taken")));
    {
        testsupport::CrossDevice other;
        QStringList stayed;
        // An existing target is refused with EEXIST, which is where this function differs from
        // MoveDirectory, which merges. A target inside the source gives EINVAL.
        EXPECT_EQ(MoveFolderEntryByEntry(path(QStringLiteral("src")), path(QStringLiteral("taken")), &stayed), EEXIST);
        EXPECT_EQ(testsupport::treeContents(path(QStringLiteral("taken"))), taken);
        EXPECT_EQ(MoveFolderEntryByEntry(path(QStringLiteral("src")), path(QStringLiteral("src/inside")), &stayed), EINVAL);
        // Both refusals come before any entry is touched, so nothing is listed as having stayed.
        EXPECT_TRUE(stayed.isEmpty());
    }

    const QString otherFileSystem = testsupport::OtherFileSystemFolder(m_dir.path());
    // Declared outside the branch so that the folder on the other file system lives until the end
    // of the test; it remains empty when there is none.
    std::optional<testsupport::TempDir> other;
    if (!otherFileSystem.isEmpty())
        other.emplace(otherFileSystem);
    const struct {
        const char* why;
        QString target;   // empty: no second file system here
        bool standIn;
    } cases[] = {
        {"the stand-in", path(QStringLiteral("moved")), true},
        {"a real second file system", other ? other->file(QStringLiteral("moved")) : QString(), false},
    };
    // The cases form a chain. The first moves \"src\" to \"moved\", and the second then takes
    // \"moved\" to the other file system, so their order cannot be changed.
    QString from = path(QStringLiteral("src"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.target.isEmpty())
            continue;
        // Created only for the case that wants it and destroyed at the end of the round, so the
        // real case runs without it.
        std::optional<testsupport::CrossDevice> standIn;
        if (c.standIn)
            standIn.emplace();
        QStringList stayed;
        EXPECT_EQ(MoveFolderEntryByEntry(from, c.target, &stayed), 0);
        EXPECT_TRUE(stayed.isEmpty());
        EXPECT_FALSE(PathExists(from));
        QStringList differences;
        compareTrees(path(QStringLiteral("reference")), c.target, differences);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
        // The mode of the top folder is not part of the tree comparison. The target is made anew
        // here, so it has to take 0750 from the source.
        EXPECT_EQ(treeLstatOf(c.target).st_mode & 07777, 0750u);
        if (standIn) {
            EXPECT_GT(standIn->moves(), 0);
        }
        from = c.target;
    }
}

TEST_F(FolderTreeTest, WhatComesInDuringAMoveAcrossFileSystemsStaysAndIsNamed)
{
    // Before each file moves, another program adds a file to every folder of the source that
    // is still there: each lands in a folder listed already (it stays) or not yet (it moves).
    const struct {
        const char* why;
        std::function<int(const QString&, const QString&, QStringList*)> move;
        // MoveDirectory only tells whether it worked, so there are no names to compare for it. Its
        // lambda turns a failure into ENOTEMPTY so that both cases share one expected result.
        bool namesWhatStayed;
    } cases[] = {
        {"MoveFolderEntryByEntry", [](const QString& from, const QString& to, QStringList* stayed) {
             return MoveFolderEntryByEntry(from, to, stayed);
         }, true},
        {"MoveDirectory", [](const QString& from, const QString& to, QStringList*) {
             return MoveDirectory(from, to) ? 0 : ENOTEMPTY;
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteDirectory(path(QStringLiteral("src")));
        DeleteDirectory(path(QStringLiteral("dst")));
        m_tree.file(QStringLiteral("src/a"), "a").file(QStringLiteral("src/b"), "b").file(QStringLiteral("src/sub1/c"), "c")
            .file(QStringLiteral("src/sub1/d"), "d").file(QStringLiteral("src/sub2/e"), "e").folder(QStringLiteral("src/sub2/empty"));
        // The keys are paths below the folder that begin with a slash, such as \"/sub1/c\", which
        // is the form the names of the added files are given in too.
        const QMap<QString, QByteArray> before = testsupport::treeContents(path(QStringLiteral("src")));
        QStringList written;   // relative to the source
        // Part of the file names, so each call of the hook tries new ones: \"/new0\",
        // \"/sub1/new0\", \"/sub2/new0\", then the same with 1.
        int round = 0;
        testsupport::CrossDevice other([&](const QByteArray&) {
            for (const char* folder : {"", "/sub1", "/sub2"}) {
                const QString name = QString::fromLatin1(folder) + QStringLiteral("/new%1").arg(round);
                // O_EXCL: never into a folder made anew, only into one that is still there.
                const int fd = ::open(plat::encodePath(path(QStringLiteral("src")) + name).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                // Only a file that was created and fully written is remembered. When a source
                // folder is already gone the open fails, and that name is rightly not expected
                // anywhere.
                if (fd >= 0 && ::write(fd, "new", 3) == 3)
                    written << name;
                if (fd >= 0)
                    ::close(fd);
            }
            ++round;
        });
        QStringList stayed;
        // The files added late keep a folder from being removed, and that has to come out as a
        // failure instead of the files being deleted with it.
        EXPECT_EQ(c.move(path(QStringLiteral("src")), path(QStringLiteral("dst")), &stayed), ENOTEMPTY);
        const QMap<QString, QByteArray> source = testsupport::treeContents(path(QStringLiteral("src")));
        const QMap<QString, QByteArray> target = testsupport::treeContents(path(QStringLiteral("dst")));
        // What was in the source at the start must have arrived in any case, the empty folder
        // included.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(target.value(it.key()), it.value()) << it.key().toStdString();
        int stayedBehind = 0;
        for (const QString& name : written) {
            // The two answers must differ, so an added file is in exactly one place. Equal answers
            // would mean that it was lost or is there twice.
            EXPECT_NE(source.contains(name), target.contains(name)) << name.toStdString();
            // Looks in the source first and takes the target's content otherwise, so one line
            // covers both places the file may be in.
            EXPECT_EQ(source.value(name, target.value(name)), QByteArray("new")) << name.toStdString();
            stayedBehind += source.contains(name) ? 1 : 0;
        }
        // Without this the test could pass although no file had come in late enough to be left
        // behind.
        EXPECT_GT(stayedBehind, 0);
        if (c.namesWhatStayed) {
            QStringList left;
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                // Folders appear in the contents with this text as their value. They are left out,
                // since the list of what stayed names files only.
                if (it.value() != "<dir>")
                    left << path(QStringLiteral("src")) + it.key();
            }
            // Both lists are sorted because the order in which the move names the files is not
            // part of what is checked.
            left.sort();
            stayed.sort();
            EXPECT_EQ(stayed, left);
        }
    }
}

TEST_F(FolderTreeTest, AFileWrittenToWhileItCrossesFileSystemsStaysWithEveryByte)
{
    // Another program appends a line to the log while its content crosses: the copy lacks that
    // line, so the source stays (with it), and the target is left as it was.
    const QByteArray firstLines = "first lines\n", lastLine = "last line\n";
    const struct {
        const char* why;
        std::function<int(const QString& from, const QString& to, QStringList* stayed)> move;
        bool wholeFolder;           // else the log alone
        QByteArray targetBefore;    // the log at the target before the move; empty: none
        // MoveDirectory gives no reason for a failure, so its lambda returns -1, which is no errno
        // value.
        int error;                  // the move's result; -1: it tells only that it failed
    } cases[] = {
        {"MoveFolderEntryByEntry, the log among what stayed",
         [](const QString& from, const QString& to, QStringList* stayed) { return MoveFolderEntryByEntry(from, to, stayed); },
         true, {}, kSourceChangedError},
        {"MoveDirectory into a folder that holds a log of that name",
         [](const QString& from, const QString& to, QStringList*) { return MoveDirectory(from, to) ? 0 : -1; },
         true, "the target's own log", -1},
        {"MoveEntryReplacing of the log alone",
         [](const QString& from, const QString& to, QStringList*) {
             return MoveEntryReplacing(plat::encodePath(from), plat::encodePath(to));
         },
         false, "the target's own log", kSourceChangedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteDirectory(path(QStringLiteral("src")));
        DeleteDirectory(path(QStringLiteral("dst")));
        m_tree.file(QStringLiteral("src/growing.log"), firstLines).file(QStringLiteral("src/other"), "o")
            .file(QStringLiteral("src/sub/deep"), "d");
        if (!c.targetBefore.isEmpty())
            m_tree.file(QStringLiteral("dst/growing.log"), c.targetBefore);
        // Encoded once outside the hook, which appends to this fixed path whatever form of path it
        // is called with.
        const QByteArray log = plat::encodePath(path(QStringLiteral("src/growing.log")));
        int appended = 0;
        testsupport::CrossDevice other({}, [&](const QByteArray& source) {
            // The counter goes up only for the log, because the right side is evaluated only when
            // the name matches. The first crossing appends the line, while later ones only count,
            // so a second try by the move would show as 2.
            if (!source.endsWith("growing.log") || appended++ > 0)
                return;
            // O_APPEND puts the line at the end without touching what is there, and no O_CREAT
            // means that the log has to exist still at this moment.
            const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, lastLine.constData(), lastLine.size()), lastLine.size());
            ::close(fd);
        });
        QStringList stayed;
        const QString from = path(c.wholeFolder ? QStringLiteral("src") : QStringLiteral("src/growing.log"));
        const QString to = path(c.wholeFolder ? QStringLiteral("dst") : QStringLiteral("dst/growing.log"));
        // The whole-folder moves carry on with the other files and fail at the end, while the move
        // of the log alone returns its error directly.
        EXPECT_EQ(c.move(from, to, &stayed), c.error);
        EXPECT_EQ(appended, 1) << "the log crossed once";
        // Both lines must be in the source. Had the source been removed after the copy, the line
        // added meanwhile would exist nowhere.
        EXPECT_EQ(m_tree.read(QStringLiteral("src/growing.log")), firstLines + lastLine);
        if (c.targetBefore.isEmpty()) {
            EXPECT_FALSE(PathExists(path(QStringLiteral("dst/growing.log")))) << "the short copy is dropped";
        } else {
            EXPECT_EQ(m_tree.read(QStringLiteral("dst/growing.log")), c.targetBefore);
        }
        // One file that changed does not hold the others back: they have moved, their emptied
        // sub-folder is gone, and the log is all that is left in the source.
        if (c.wholeFolder) {
            EXPECT_EQ(m_tree.read(QStringLiteral("dst/other")), QByteArray("o"));
            EXPECT_EQ(m_tree.read(QStringLiteral("dst/sub/deep")), QByteArray("d"));
            EXPECT_EQ(entriesOf(path(QStringLiteral("src"))), QStringList{QStringLiteral("growing.log")});
        }
        // This singles out MoveFolderEntryByEntry, the one case here that fills the list.
        // MoveDirectory has -1 as its expected result, and the third case moves no folder.
        if (c.error == kSourceChangedError && c.wholeFolder) {
            EXPECT_EQ(stayed, QStringList{path(QStringLiteral("src/growing.log"))});
        }
        EXPECT_TRUE(partialFiles(path(QStringLiteral("dst"))).isEmpty());
    }
}

TEST_F(FolderTreeTest, FolderSizes)
{
    m_tree.sizedFile(QStringLiteral("t/a"), 100)
        .sizedFile(QStringLiteral("t/.hidden/b"), 10)
        .sizedFile(QStringLiteral("t/sub/c"), 1000)
        .sizedFile(QStringLiteral("t/sub/$DIFFUNDO0001$c"), 5000)              // undo backups are not counted
        .sizedFile(QStringLiteral("t/sub/$mosquelmosquelupdated"), 7000)
        .sizedFile(QStringLiteral("t/$diffundo1$old/d"), 1)                    // but folders of that name are entered
        .sizedFile(QStringLiteral("outside/huge"), 9999)
        .symlink(QStringLiteral("t/link"), path(QStringLiteral("outside")));   // a link is not descended
    // A link counts with its own size, which is the length of the path it holds. That depends on
    // where the temporary folder lies, so it is read and not written down.
    const qint64 linkSize = treeLstatOf(path(QStringLiteral("t/link"))).st_size;
    struct Case {
        bool recursive, countFolders;
        qint64 size, count;
    };
    // The five files are a, b, c, d and the link, 1111 bytes plus the link. The three folders are
    // .hidden, sub and $diffundo1$old, all directly in t. Without recursion only a and the link
    // are files, but the three folders are still counted if asked for.
    const Case cases[] = {
        {true, true, 100 + 10 + 1000 + 1 + linkSize, 5 + 3},
        {true, false, 100 + 10 + 1000 + 1 + linkSize, 5},
        {false, true, 100 + linkSize, 2 + 3},
        {false, false, 100 + linkSize, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("recursive %1, folders %2").arg(c.recursive).arg(c.countFolders).toStdString());
        qint64 count = 0;
        EXPECT_EQ(GetFolderSize(path(QStringLiteral("t")), count, c.recursive, c.countFolders), c.size);
        EXPECT_EQ(count, c.count);
    }

    qint64 count = 0;
    // The list is separated by bars. The empty piece between the two bars and the missing path add
    // nothing. The folder gives 1000, as its two marker files do not count, and the single file
    // gives 100.
    EXPECT_EQ(GetPathsTotalSize(path(QStringLiteral("t/sub")) + QStringLiteral("||") + path(QStringLiteral("t/a")) + u'|'
                                    + path(QStringLiteral("missing")),
                                count, true),
              1000 + 100);
    EXPECT_EQ(count, 1);   // listed files are not counted, the folder's file is
    EXPECT_EQ(GetPathsTotalSize(QString(), count, true), 0);
}

TEST_F(FolderTreeTest, FolderSizeCountsFilesBeyondFourGigabytes)
{
    m_tree.folder(QStringLiteral("big"));
    const QString file = path(QStringLiteral("big/5gb"));
    const int fd = ::open(plat::encodePath(file).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // 5368709120 bytes. Cut to 32 bits this would be 1073741824, so a size that passes through a
    // 32-bit value anywhere is noticed.
    const qint64 size = qint64(5) << 30;
    const bool sized = ::ftruncate(fd, size) == 0;   // sparse: no disk space taken
    ::close(fd);
    // Checked only after the close, because a failing ASSERT leaves the test at once and the
    // descriptor would stay open.
    ASSERT_TRUE(sized);
    qint64 count = 0;
    EXPECT_EQ(GetFolderSize(path(QStringLiteral("big")), count, true, true), size);
    // The file alone: folders are counted in this call, but the folder that is asked about is not
    // one of them.
    EXPECT_EQ(count, 1);
}

TEST_F(FolderTreeTest, FolderHasItems)
{
    struct Case {
        const char* why;
        std::function<void(testsupport::TreeBuilder&)> build;   // the content of "f"
        bool expected;
    };
    // Undo and FTP leftovers do not count as items, whether they are files or folders and in any
    // letter case. The marker may also stand in the middle of a name, as in the first case.
    const Case cases[] = {
        {"only an undo backup folder and the FTP marker file",
         [](auto& t) { t.folder(QStringLiteral("f/x$diffundo1$y")).file(QStringLiteral("f/$MosquelMosquelUpdated")); }, false},
        {"an FTP backup folder", [](auto& t) { t.folder(QStringLiteral("f/$mosquelbu_1")); }, false},
        {"an undo backup file", [](auto& t) { t.file(QStringLiteral("f/$DiffUndo0001$a")); }, false},
        {"an empty sub-folder counts", [](auto& t) { t.folder(QStringLiteral("f/empty")); }, true},
        {"a dot-folder counts", [](auto& t) { t.folder(QStringLiteral("f/.git")); }, true},
        {"a link counts", [](auto& t) { t.symlink(QStringLiteral("f/l"), QStringLiteral("nowhere")); }, true},
        {"nothing", [](auto& t) { t.folder(QStringLiteral("f")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Without this a leftover entry of the case before would make the folder look filled.
        DeleteDirectory(path(QStringLiteral("f")));
        c.build(m_tree);
        EXPECT_EQ(FolderHasItems(path(QStringLiteral("f"))), c.expected);
    }
    m_tree.file(QStringLiteral("plain"));
    EXPECT_FALSE(FolderHasItems(path(QStringLiteral("plain"))));
    EXPECT_FALSE(FolderHasItems(path(QStringLiteral("missing"))));
    // A bare drive name is answered with true without such a folder having been made here, unlike
    // a plain file or a missing path, which have no items.
    EXPECT_TRUE(FolderHasItems(QStringLiteral("C:")));
}

TEST_F(FolderTreeTest, NamesThatAreNotValidUtf8AreCopiedAndMoved)
{
    // A folder and a file whose names are bytes no text encoding maps back to themselves.
    const QByteArray src = plat::encodePath(path(QStringLiteral("src")));
    // Built as bytes and made with direct system calls, since the test is about these exact bytes
    // reaching the target. The bytes ff, fe and fd never occur in valid UTF-8.
    const QByteArray oddFolder = src + "/dir\xff\xfe";
    ASSERT_EQ(::mkdir(src.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(oddFolder.constData(), 0755), 0);
    for (const QByteArray& file : {oddFolder + "/a.txt", oddFolder + "/b\xfd.txt"}) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    const QByteArray dst = plat::encodePath(path(QStringLiteral("dst")));
    QString errors;
    // Only the two top folders are given as text. The odd names below them come from listing the
    // folder, so they have to be passed on as bytes.
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, false, nullptr, false), COPYDIR_ALL)
        << errors.toStdString();
    for (const QByteArray& file : {dst + "/dir\xff\xfe/a.txt", dst + "/dir\xff\xfe/b\xfd.txt"}) {
        struct stat st {};
        // The message shows the path in hex, as these bytes would not print readably.
        EXPECT_EQ(::lstat(file.constData(), &st), 0) << file.toHex().constData();
        EXPECT_EQ(st.st_size, 4);
    }

    // Across file systems a move copies each file the same way.
    const QString otherFileSystem = testsupport::OtherFileSystemFolder(m_dir.path());
    // A plain return and not a skip: the copy has been checked already, and only the second half
    // needs another file system.
    if (otherFileSystem.isEmpty())
        return;
    const testsupport::TempDir other(otherFileSystem);
    ASSERT_FALSE(other.path().isEmpty());
    const QString target = other.file(QStringLiteral("moved"));
    EXPECT_TRUE(MoveDirectory(path(QStringLiteral("src")), target));
    // The file inside the odd folder has an odd name too, so finding it shows that both parts of
    // the path kept their bytes.
    const QByteArray moved = plat::encodePath(target) + "/dir\xff\xfe/b\xfd.txt";
    struct stat st {};
    EXPECT_EQ(::lstat(moved.constData(), &st), 0);
    EXPECT_FALSE(PathExists(path(QStringLiteral("src"))));
}

TEST_F(FolderTreeTest, DeleteOfALinkWithTrailingSlashesKeepsWhatItLeadsTo)
{
    m_tree.file(QStringLiteral("outside/precious"), "keep").symlink(QStringLiteral("link"), path(QStringLiteral("outside")));
    // With a slash at the end the system resolves the link and takes the path as the folder behind
    // it. A delete that hands on the path as given would empty that folder.
    for (const QString& tail : {QStringLiteral("/"), QStringLiteral("//")}) {
        SCOPED_TRACE(tail.toStdString());
        // The result is left open on purpose: removing the link or refusing would both do, as long
        // as the folder behind it keeps its file.
        DeleteDirectory(path(QStringLiteral("link")) + tail);
        EXPECT_EQ(m_tree.read(QStringLiteral("outside/precious")), QByteArray("keep"));
        // The second round needs the link again if the first one removed it. If it is still there,
        // making it anew would fail on the existing name.
        if (!PathExists(path(QStringLiteral("link"))))
            m_tree.symlink(QStringLiteral("link"), path(QStringLiteral("outside")));
    }
}

TEST_F(FolderTreeTest, MoveNeverFollowsALinkThatStandsWhereATargetFolderGoes)
{
    // The target side holds a link named like a folder of the source: moving into it would put
    // the files wherever the link leads.
    m_tree.folder(QStringLiteral("outside"))
        .file(QStringLiteral("src/sub/a.txt"), "a")
        .file(QStringLiteral("src/b.txt"), "b")
        .folder(QStringLiteral("dst"))
        .symlink(QStringLiteral("dst/sub"), path(QStringLiteral("outside")));
    // The file beside the link can be moved while the sub-folder cannot, so the move as a whole
    // reports failure.
    EXPECT_FALSE(MoveDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst"))));
    EXPECT_TRUE(entriesOf(path(QStringLiteral("outside"))).isEmpty()) << "nothing moved through the link";
    EXPECT_EQ(m_tree.read(QStringLiteral("src/sub/a.txt")), QByteArray("a")) << "what could not be moved stays";
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/b.txt")), QByteArray("b"));
    // The link is neither followed nor replaced by a folder: it still holds the same path.
    EXPECT_EQ(linkText(path(QStringLiteral("dst/sub"))), plat::encodePath(path(QStringLiteral("outside"))));

    // A copy refuses the same target folder.
    m_tree.file(QStringLiteral("src2/sub/a.txt"), "a");
    QString errors;
    // The only file of this source lies in the refused folder, so nothing was copied and the
    // result is none and not partial.
    EXPECT_EQ(CopyDirectory(path(QStringLiteral("src2")), path(QStringLiteral("dst")), errors, false, nullptr, false), COPYDIR_NONE);
    EXPECT_TRUE(entriesOf(path(QStringLiteral("outside"))).isEmpty());
}

TEST_F(FolderTreeTest, DotsAreTakenOutByTheTextSoALinkIsNeverFollowed)
{
    // "lnk/." names the link itself and "sub/lnk/.." names sub, whatever the link leads to: the
    // system would resolve both through the link, into the folder outside.
    struct Case {
        const char* why;
        QString given;                              // below the test folder
        std::function<void(const QString&)> act;    // on the given path
        QStringList gone, kept;                     // below the test folder, afterwards
    };
    const auto remove = [](const QString& p) { EXPECT_TRUE(DeleteDirectory(p)); };
    // Expects the refusal itself, while the lists of the case then show that the new file did not
    // get through the link.
    const auto copyInto = [this](const QString& p) {
        QString errors;
        EXPECT_EQ(CopyDirectory(path(QStringLiteral("src")), p, errors, false, nullptr, false), COPYDIR_NONE);
    };
    // The result is not checked here. What counts is that the link is gone from its place and
    // stands under the new name, as the case lists.
    const auto moveAway = [this](const QString& p) { MoveDirectory(p, path(QStringLiteral("moved"))); };
    // The link in sub leads to outside/deep, so the system would take \"sub/lnk/..\" as outside,
    // and a delete would remove deep and beside. Taken as text, lnk and the dots cancel out and
    // sub remains. For the refused copy, \"gone\" names a file that must never have appeared.
    const Case cases[] = {
        {"a delete of lnk/. removes the link", QStringLiteral("tree/lnk/."), remove, {QStringLiteral("tree/lnk")},
         {QStringLiteral("outside/deep/precious"), QStringLiteral("tree/keep")}},
        {"also with a trailing separator", QStringLiteral("tree/lnk/./"), remove, {QStringLiteral("tree/lnk")},
         {QStringLiteral("outside/deep/precious"), QStringLiteral("tree/keep")}},
        {"a delete of sub/lnk/.. removes sub", QStringLiteral("tree/sub/lnk/.."), remove, {QStringLiteral("tree/sub")},
         {QStringLiteral("outside/deep/precious"), QStringLiteral("outside/beside"), QStringLiteral("tree/keep")}},
        {"a copy into lnk/. is refused: the link is no folder", QStringLiteral("tree/lnk/."), copyInto,
         {QStringLiteral("outside/deep/new.txt")}, {QStringLiteral("outside/deep/precious"), QStringLiteral("tree/lnk")}},
        {"a move of lnk/. moves the link", QStringLiteral("tree/lnk/."), moveAway, {QStringLiteral("tree/lnk")},
         {QStringLiteral("outside/deep/precious"), QStringLiteral("moved")}},
    };
    // Each case gets the full layout, built at the start and removed at the end of the round,
    // because most of them destroy a part of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.file(QStringLiteral("outside/deep/precious"), "p").file(QStringLiteral("outside/beside"), "b")
            .file(QStringLiteral("tree/keep"), "k").file(QStringLiteral("src/new.txt"), "n").folder(QStringLiteral("tree/sub"))
            .symlink(QStringLiteral("tree/lnk"), path(QStringLiteral("outside/deep")))
            .symlink(QStringLiteral("tree/sub/lnk"), path(QStringLiteral("outside/deep")));
        c.act(path(c.given));
        for (const QString& p : c.gone)
            EXPECT_FALSE(PathExists(path(p))) << qPrintable(p);
        for (const QString& p : c.kept)
            EXPECT_TRUE(PathExists(path(p))) << qPrintable(p);
        // Only the move case makes this entry. Its text must be the old target path, which a
        // folder moved in place of the link would not have.
        if (PathExists(path(QStringLiteral("moved")))) {
            EXPECT_EQ(linkText(path(QStringLiteral("moved"))), plat::encodePath(path(QStringLiteral("outside/deep"))))
                << "the link moved as a link";
        }
        for (const char* folder : {"outside", "tree", "src", "moved"})
            DeleteDirectory(path(QLatin1String(folder)));
    }
}

TEST_F(FolderTreeTest, TheRootIsNeverDeletedHoweverItIsWritten)
{
    // In a folder made the root of a child process, as a chroot would: whatever the guard lets
    // through deletes only the test's own files.
    m_tree.file(QStringLiteral("jail/precious"), "p").file(QStringLiteral("jail/tmp/t"), "t").file(QStringLiteral("jail/bin/b"), "b");
    // Encoded before the fork, so the child only has to pass it on.
    const QByteArray jail = plat::encodePath(path(QStringLiteral("jail")));
    // Each of these comes down to the root. The jail contains tmp and bin, so the forms with dots
    // also exist for the system and cannot be turned down merely as missing paths.
    const char* const roots[] = {"/", "/.", "/./", "/tmp/..", "/bin/../", "//", "/tmp/../bin/.."};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot does not change the current folder, so the step to the new root is needed to
        // leave the child nothing outside. The exit code 100 lies beyond the numbers the loop can
        // give, 1 to 7, so the parent can tell a missing right from a failure.
        if (::chroot(jail.constData()) != 0 || ::chdir("/") != 0)
            ::_exit(100);
        // A delete that reports success has accepted the root. The exit code is the index plus
        // one, so that 0 is left for the good case; \"/./\" at index 2 would give 3. _exit ends
        // the child without running the cleanup of the test program it was copied from.
        for (size_t i = 0; i < std::size(roots); ++i)
            if (DeleteDirectory(QString::fromLatin1(roots[i])))
                ::_exit(int(i) + 1);
        ::_exit(0);
    }
    int status = 0;
    // Waiting for this child also makes sure that its deletes are over before the parent looks at
    // the files.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no right to change the root folder";
    // The text after the check is put together only when it fails, so the index is never taken
    // from a code of 0.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "accepted as a folder to delete: " << roots[WEXITSTATUS(status) - 1];
    // Looks from outside the jail whether anything was deleted, even by a call that then reported
    // failure.
    for (const char* p : {"jail/precious", "jail/tmp/t", "jail/bin/b"})
        EXPECT_TRUE(PathExists(path(QLatin1String(p)))) << p;
}

TEST_F(FolderTreeTest, ATreeDeeperThanTheDescriptorLimitIsDeleted)
{
    // Built from descriptor to descriptor: the path of the deepest folder is longer than any
    // path the system takes.
    constexpr int kDepth = 4000;
    // 4000 levels named with one letter make a path of about 8000 bytes, beyond the 4096 that
    // Linux accepts, and far more levels than the 1024 descriptors allowed below. A delete can
    // thus neither use full paths nor keep a descriptor open for each level.
    m_tree.folder(QStringLiteral("deep"));
    {
        plat::UniqueFd fd(::open(plat::encodePath(path(QStringLiteral("deep"))).constData(), O_RDONLY | O_DIRECTORY));
        for (int i = 0; i < kDepth && fd.get() >= 0; ++i) {
            ASSERT_EQ(::mkdirat(fd.get(), "d", 0755), 0);
            // The new folder is opened through the old descriptor before reset replaces it, so the
            // way down does not pile up descriptors. If the open fails, the loop ends and the
            // check after it reports that.
            fd.reset(::openat(fd.get(), "d", O_RDONLY | O_DIRECTORY));
        }
        ASSERT_GE(fd.get(), 0);
        // A file at the very bottom, so the delete has to get all the way down before it can
        // remove anything on the way back.
        plat::UniqueFd file(::openat(fd.get(), "bottom.txt", O_WRONLY | O_CREAT, 0644));
        ASSERT_GE(file.get(), 0);
    }
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only the soft limit is lowered, and never raised if it was below 1024 already. The hard
    // limit stays, since an ordinary process could not raise it again to restore the old value.
    const struct rlimit lowered = {std::min<rlim_t>(1024, limit.rlim_cur), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The result is kept and checked later, so that the limit is put back first and a failure
    // cannot carry the low limit into other tests.
    const bool deleted = DeleteDirectory(path(QStringLiteral("deep")));
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(PathExists(path(QStringLiteral("deep"))));
}

TEST_F(FolderTreeTest, EntriesWhoseStatusCannotBeReadAreReportedNotPassedOver)
{
    // A folder that may be listed but not searched: its entries have names and no status.
    m_tree.file(QStringLiteral("src/a.txt"), "a").file(QStringLiteral("src/blind/hidden.txt"), "h").mode(QStringLiteral("src/blind"), 0644);
    QString errors;
    int result = 0;
    {
        // Root passes over permission bits, and the folder would then be readable in full. The
        // object covers the copy alone, so the checks and the cleanup run with the usual rights
        // again.
        const testsupport::WithoutRootFileAccess ordinary;
        result = CopyDirectory(path(QStringLiteral("src")), path(QStringLiteral("dst")), errors, false, nullptr, false);
    }
    EXPECT_EQ(result, COPYDIR_SOME) << "a file was left out";
    // The path of the file is asked for and not just that of its folder, so the user learns which
    // entry is not in the copy.
    EXPECT_TRUE(errors.contains(path(QStringLiteral("src/blind/hidden.txt")))) << errors.toStdString();
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    ::chmod(plat::encodePath(path(QStringLiteral("src/blind"))).constData(), 0755);
}

TEST_F(FolderTreeTest, AFileCutShortWhileItIsCopiedIsReportedAndLeavesTheTargetAlone)
{
    // The progress report between chunks is where another program cuts the file.
    class Cutter : public TestSink {
    public:
        // The encoded path of the file to cut. It is set after the object is made and before the
        // copy starts.
        QByteArray file;
        bool ReportFileBytes(const QString&, qint64 done, qint64) override
        {
            // Acts on the first report only, when 1 MiB of 3 has been copied. The file then ends
            // 10 bytes later, so the source runs out long before the size it had at the start.
            if (done == kMiB) {
                EXPECT_EQ(::truncate(file.constData(), kMiB + 10), 0);
            }
            // Never asks for a cancel, so the error that follows comes from the shortened file
            // alone.
            return false;
        }
    } cutter;
    m_tree.sizedFile(QStringLiteral("src/big"), 3 * kMiB, 2).file(QStringLiteral("dst/big"), "old");
    cutter.file = plat::encodePath(path(QStringLiteral("src/big")));
    CopyEntryOptions options;
    options.sink = &cutter;
    // Running out of data early is an error of its own and not a normal end of file; otherwise a
    // copy of 1 MiB and 10 bytes would have replaced the old file.
    EXPECT_EQ(CopyEntryReplacing(path(QStringLiteral("src/big")), path(QStringLiteral("dst/big")), options), kSourceShrankError);
    EXPECT_EQ(m_tree.read(QStringLiteral("dst/big")), QByteArray("old"));
    EXPECT_TRUE(partialFiles(path(QStringLiteral("dst"))).isEmpty());
}
