// File and folder transfers and the operations on the site, against loopback FTP servers:
// pyftpdlib over a temporary folder, and the scripted server for broken connections.
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"

#include "Common/files/DirEntries.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/AppProfile.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <utility>
#include <map>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

using namespace ftptest;

/// Transfer rows that record their progress and cancel once a row has seen cancelAfter bytes.
class Rows : public ITransferRows {
public:
    // The count() test comes first because operator[] on a map would insert an entry for a row
    // that was merely asked about. A row nobody has cancelled therefore answers false and leaves
    // the map as it was.
    bool Progress_IsCancelled(int id) override { return cancelled.count(id) && cancelled[id]; }
    // Adds the bytes to both counters and answers whether the row is cancelled by now. The limit
    // is compared with total, which Progress_Rewind leaves alone, so bytes sent a second time
    // count towards it again. Once set, the cancelled flag stays for that row: a test that goes on
    // after a cancel has to use another row number.
    bool Progress_Step(int id, qint64 bytes) override
    {
        done[id] += bytes;
        total[id] += bytes;
        if (cancelAfter >= 0 && total[id] >= cancelAfter)
            cancelled[id] = true;
        return Progress_IsCancelled(id);
    }
    // Takes a failed pass back from what the row shows and keeps the sum of what was taken back.
    // After a pass of 40000 bytes is rewound and a full one of 100000 follows, done is 100000,
    // rewound 40000 and total 140000.
    void Progress_Rewind(int id, qint64 bytes) override
    {
        done[id] -= bytes;
        rewound[id] += bytes;
    }
    std::map<int, qint64> done;    ///< progress as the row shows it
    std::map<int, qint64> total;   ///< every byte ever stepped
    std::map<int, qint64> rewound;
    std::map<int, bool> cancelled;
    // A negative value switches the limit off. The limit holds for one row and adds up over all
    // the files sent on that row, so a folder transfer can be stopped in its second file by a
    // limit just above the size of the first.
    qint64 cancelAfter = -1;
};

/// Every path below folder, relative, with "/" after folders.
QStringList treeOf(const QString& folder, const QString& prefix = QString())
{
    QStringList found;
    // The names stay in the platform's byte form until decodePath, and the path goes back through
    // encodePath, so names that are not UTF-8 can be listed and opened too. A folder is entered as
    // an item of its own before its contents, which makes empty folders visible in the result.
    for (const DirEntry& e : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString name = plat::decodePath(e.name);
        if (e.isFolder()) {
            found << prefix + name + u'/';
            found << treeOf(folder + u'/' + name, prefix + name + u'/');
        } else {
            found << prefix + name;
        }
    }
    // Directory order is not defined, so the list is sorted to let tests compare it with ==
    // against a list written in sorted order. The outermost call sorts the whole list again, after
    // the lists of the sub folders have been appended.
    found.sort();
    return found;
}

/// Paths and contents of every file below folder.
std::map<QString, QByteArray> contentsOf(const QString& folder)
{
    // Keys are relative to the folder, so the maps of two folders in different places, such as a
    // local folder and its copy on the site, are equal when their files are. Folders are left out,
    // so an empty folder makes no difference here; use treeOf where it should.
    std::map<QString, QByteArray> contents;
    for (const QString& path : treeOf(folder))
        if (!path.endsWith(u'/'))
            contents[path] = testsupport::readFile(folder + u'/' + path);
    return contents;
}

// Gives whole seconds, or -1 when stat fails. Two missing files would both give -1 and compare
// equal, which is why the tests check the contents or the result of the transfer as well as the
// time.
qint64 mtimeOf(const QString& path)
{
    struct stat st;
    return ::stat(plat::encodePath(path).constData(), &st) == 0 ? qint64(st.st_mtime) : -1;
}

// Names a shell or a careless command line would take apart: blanks, a leading dash, a ";",
// and bytes that are not UTF-8.
const QString kOddName1 = QStringLiteral("with  two blanks.txt");
const QString kOddName2 = QStringLiteral("-leading dash.bin");
const QString kOddName3 = QStringLiteral("semi;colon;file");
// In UTF-8 the byte e9 opens a sequence of three bytes and must be followed by continuation bytes;
// here a "-" follows, so the name is not valid UTF-8. The "-" also ends the hex escape, which
// would otherwise take in any hex digit after it. The test relies on decodePath and encodePath
// giving the same bytes back.
const QString kOddName4 = plat::decodePath(QByteArray("caf\xe9-latin1.dat"));

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 300000 bytes of kOddName2 leave room to stop a transfer in the middle, and "empty"
        // covers a transfer without any data. The two fixed times lie years back, so a copy that
        // merely kept the time of its own writing would not match them.
        TreeBuilder(remote.path())
            .file(kOddName1, "two blanks\n")
            .sizedFile(kOddName2, 300000, 7)
            .file(kOddName3, "semi")
            .sizedFile(kOddName4, 2048, 9)
            .file(QStringLiteral("empty"), "")
            .sizedFile(QStringLiteral("site/docs/a.bin"), 70000, 1)
            .file(QStringLiteral("site/docs/b b.txt"), "bee")
            .file(QStringLiteral("site/top.txt"), "top")
            .mtime(kOddName2, 1262304000) // 2010-01-01
            .mtime(kOddName1, 1300000000);
        QString why;
        server = FtpTestServer::startReal(remote.path(), kLogin, kPassword, 0, &why);
        ASSERT_TRUE(server) << why.toStdString();
        // Written before ConnectFtp, so the value is in the profile when the connection is set up.
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
        ASSERT_TRUE(session.ConnectFtp(siteFor(server->port()), nullptr)) << traceText(trace).toStdString();
        transfer.SetRows(&rows);
        // A fixed stamp makes the temporary name of an upload predictable: "/site/top.txt" goes up
        // as "/site/top.txt142305". The tests can then search the site for "142305" to see whether
        // one was left behind.
        transfer.SetStampHook([] { return QStringLiteral("142305"); });
    }

    // Returns a reference to the session's own pointer, as the transfer methods take it by
    // non-const reference. Whatever they put there is what the session holds, and the next main()
    // sees it; a copy would go on pointing to the connection from before.
    FtpConnectionPtr& main() { return session.m_pFtpConnection; }

    // The order of the members matters: they are built from top to bottom and destroyed from
    // bottom to top. The trace must exist before the session that gets its address, the session
    // before the cache builder, and both before the transfer. On the way out the session goes
    // before the server, and the server before the folder it serves.
    TempDir remote;
    TempDir local;
    std::unique_ptr<FtpTestServer> server;
    TraceLines trace;
    CFtpSession session{&trace};
    CFtpCacheBuilder cache{session};
    CFtpTransfer transfer{session, cache};
    Rows rows;
};

TEST_F(TransferTest, OddNamesGoDownAndUpByteExactWithTheServersTimes)
{
    const QStringList names{kOddName1, kOddName2, kOddName3, kOddName4, QStringLiteral("empty")};
    int row = 1;
    for (const QString& name : names) {
        SCOPED_TRACE(plat::encodePath(name).toStdString());
        const QString target = local.path() + QStringLiteral("/down/") + name;
        // The transfer methods answer 1 for success, 0 for a cancel and -1 for a failure, so the
        // tests compare with the exact number and not with true. The size argument may be -1 when
        // the caller does not pass one. Nothing has made the "down" folder before the first file,
        // so the download has to make it.
        ASSERT_EQ(transfer.DownloadFile(main(), row, u'/' + name, target, -1, 2), 1) << traceText(trace).toStdString();
        EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(remote.path() + u'/' + name));
        EXPECT_EQ(mtimeOf(target), mtimeOf(remote.path() + u'/' + name)) << "the file gets the server's time";
        // Every file has a row number of its own, so its counter starts at zero and must end at
        // exactly the file's size. For "empty" no step is needed: operator[] then gives 0, which
        // is the size.
        EXPECT_EQ(rows.done[row], GetFileSize64(target));
        ++row;
    }
    // treeOf lists every entry below "down", so five names for five files leave no room for a
    // temporary file beside them.
    EXPECT_EQ(treeOf(local.path() + QStringLiteral("/down")).size(), names.size()) << "no temporary file is left";

    // Changed and sent back: the server holds the new bytes, the cache copy gets them and the
    // server's time.
    for (const QString& name : names) {
        SCOPED_TRACE(plat::encodePath(name).toStdString());
        const QString changed = local.path() + QStringLiteral("/down/") + name;
        // The appended text makes each file longer than the version on the site and different from
        // the other files, and gives "empty" some content. An upload that did nothing, or wrote
        // under another file's name, would fail the comparison.
        const QByteArray content = testsupport::readFile(changed) + QByteArray("\nchanged ") + plat::encodePath(name);
        TreeBuilder(local.path()).file(QStringLiteral("down/") + name, content);
        // The row numbers run on from the downloads, so uploads use 6 to 10 and their counters do
        // not mix with those of rows 1 to 5.
        ASSERT_EQ(transfer.UploadFile(main(), row, changed, u'/' + name, content.size(), 2), 1) << traceText(trace).toStdString();
        EXPECT_EQ(testsupport::readFile(remote.path() + u'/' + name), content);
        const QString cached = FtpPathToLocalPathEx(u'/' + name, session.m_strCacheFolder);
        EXPECT_EQ(testsupport::readFile(cached), content);
        // The cache copy is written on this machine, so its own time would be that of the local
        // write. It has to carry the time of the file on the server, or a later comparison with
        // the listing would take it for a different version.
        EXPECT_EQ(mtimeOf(cached), mtimeOf(remote.path() + u'/' + name));
        ++row;
    }
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("142305")), QStringList()) << "no temporary name stays on the site";
}

// One request per file sends it under its temporary name, asks what the server holds (MLST: size
// and time at once, this server offers it) and renames it; the files of one folder go without a
// folder change each.
TEST_F(TransferTest, AnUploadChecksAndRenamesInItsOwnRequest)
{
    FtpConnectionPtr& client = main();
    // An ASSERT, because the checks below count MLST requests and expect no SIZE or MDTM; without
    // MLST they would have no meaning.
    ASSERT_TRUE(client->hasMlst()) << "pyftpdlib offers MLST with size and modify";
    const QByteArray content(4321, 'z');
    // Hands out the content on the first call and 0, the end of the data, on the next. The buffer
    // has to take all 4321 bytes at once: with less room the rest would be lost, since the second
    // call gives nothing more. The check of sent below makes that condition visible.
    auto source = [&, done = false](char* buffer, size_t room) mutable -> qint64 {
        if (done)
            return 0;
        done = true;
        std::memcpy(buffer, content.constData(), std::min<size_t>(room, size_t(content.size())));
        return std::min<qint64>(qint64(room), content.size());
    };
    // The three fields ask for three things in one request: compare the size the server holds with
    // expectedSize, rename only if it fits, and report the modification time. The file is stored
    // as "new.bin77" and must end up as "new.bin", with nothing left under the first name.
    net::FtpClient::StoreCheck check;
    check.expectedSize = content.size();
    check.renameTo = QStringLiteral("/site/new.bin");
    check.wantTime = true;
    net::FtpClient::StoreOutcome outcome;
    qint64 sent = -1;
    ASSERT_EQ(client->storeAndRename(QStringLiteral("/site/new.bin77"), false, source, check, &sent, &outcome), 1)
        << client->errorText().toStdString();
    ASSERT_EQ(sent, content.size()) << "the test's source gives it in one piece";
    EXPECT_EQ(outcome.storedSize, content.size());
    EXPECT_TRUE(outcome.renamed);
    EXPECT_EQ(TreeBuilder(remote.path()).read(QStringLiteral("site/new.bin")), content);
    EXPECT_FALSE(QFile::exists(remote.path() + QStringLiteral("/site/new.bin77")));
    EXPECT_EQ(outcome.modified, mtimeOf(remote.path() + QStringLiteral("/site/new.bin"))) << "the rename keeps the time";

    // A rename on its own tells the time of the renamed file; one that fails tells none.
    const qint64 expectedTime = 1234567890;
    // The time is set on the disk to a value long past, so the rename can report it only by asking
    // the server; the clock of this machine would give another number.
    TreeBuilder(remote.path()).mtime(QStringLiteral("site/new.bin"), expectedTime);
    qint64 modified = -1;
    ASSERT_TRUE(client->rename(QStringLiteral("/site/new.bin"), QStringLiteral("/site/new2.bin"), &modified));
    EXPECT_EQ(modified, expectedTime);
    // Set to 0 first so that the -1 expected below shows that the failed rename wrote the variable
    // itself and did not just leave an earlier value there.
    modified = 0;
    EXPECT_FALSE(client->rename(QStringLiteral("/site/none"), QStringLiteral("/site/other"), &modified));
    EXPECT_EQ(modified, -1);

    TreeBuilder tree(local.path());
    // The eight files have 100 to 107 bytes. As every size is different, two files that changed
    // places would show when the contents are compared.
    const int files = 8;
    for (int i = 0; i < files; ++i)
        tree.file(QStringLiteral("many/f%1.bin").arg(i), QByteArray(100 + i, 'm'));
    ASSERT_TRUE(session.CheckFtpConnection(client)); // the failed rename may have closed it
    // The counts below are exact, so the lines of the single requests above have to go first. The
    // check of the connection stands before this line to keep a new login out of the counts as
    // well.
    trace.ClearTrace();
    std::vector<FailedTransfer> failed;
    ASSERT_EQ(transfer.UploadDir(client, -1, local.path() + QStringLiteral("/many"), QStringLiteral("/many"), &failed), 1)
        << traceText(trace).toStdString();
    EXPECT_EQ(contentsOf(remote.path() + QStringLiteral("/many")), contentsOf(local.path() + QStringLiteral("/many")));
    // Five commands a file: EPSV, STOR of the temporary name, MLST, RNFR, RNTO (the transfer
    // layer's own "STOR <name>" line stands in the trace too).
    for (const char* command : {"EPSV", "STOR f", "MLST /many/f", "RNFR /many/f", "RNTO /many/f"})
        EXPECT_EQ(countLines(trace, QStringLiteral("] ") + QLatin1String(command)), files * (command[0] == 'S' ? 2 : 1))
            << command;
    EXPECT_EQ(countLines(trace, QStringLiteral("SIZE ")), 0);
    EXPECT_EQ(countLines(trace, QStringLiteral("MDTM ")), 0);
    int commands = 0;
    // Counts every command that is not expected to depend on the folder rather than the file, so a
    // request added for each file is noticed even if nobody thought of its name. Of the two STOR
    // lines only the one with the stamp is taken: "STOR f0.bin" is skipped, "STOR f0.bin142305"
    // counts. Eight files with five commands give 40.
    for (const TraceLine& line : trace.lines()) {
        if (!line.text.startsWith(QStringLiteral("command>")))
            continue;
        const QString sent = line.text.mid(line.text.indexOf(QStringLiteral("] ")) + 2);
        commands += !sent.startsWith(QStringLiteral("CWD")) && !sent.startsWith(QStringLiteral("NOOP"))
            && !sent.startsWith(QStringLiteral("MKD")) && !sent.startsWith(QStringLiteral("TYPE"))
            && !(sent.startsWith(QStringLiteral("STOR")) && !sent.endsWith(QStringLiteral("142305")));
    }
    EXPECT_EQ(commands, 5 * files) << traceText(trace).toStdString();
    // One change to the root to make the folder, none between the files.
    int toRoot = 0;
    // endsWith matches a change to the root itself; "CWD /many" does not end that way and is not
    // counted.
    for (const TraceLine& line : trace.lines())
        toRoot += line.text.endsWith(QStringLiteral("] CWD /")) ? 1 : 0;
    EXPECT_LE(toRoot, 1) << traceText(trace).toStdString();
    // The cache copies have the server's times.
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("/many/f%1.bin").arg(i);
        EXPECT_EQ(mtimeOf(FtpPathToLocalPathEx(name, session.m_strCacheFolder)), mtimeOf(remote.path() + name)) << i;
    }
}

// A download into a file that exists (empty or longer than the remote file) leaves exactly the
// remote bytes.
TEST_F(TransferTest, ADownloadIntoAnExistingFileLeavesOnlyTheRemoteBytes)
{
    const QByteArray remoteBytes = TreeBuilder(remote.path()).read(QStringLiteral("site/top.txt"));
    // The remote file holds the three bytes "top". Over the 5000 bytes of the second case, a
    // download that did not cut the file would leave 4997 old bytes behind it. The third case has
    // the same size but other bytes, so a download that skipped files of equal size would be
    // caught.
    const struct {
        const char* what;
        QByteArray before;
    } cases[] = {{"empty", QByteArray()}, {"longer", QByteArray(5000, 'L')}, {"same size", QByteArray("xyz")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the case before has left the remote bytes in this
        // file.
        TreeBuilder(local.path()).file(QStringLiteral("there.txt"), c.before);
        ASSERT_EQ(transfer.SingleDownloadEx(main(), 3, QStringLiteral("/site/top.txt"), local.path() + QStringLiteral("/there.txt"), -1, 2), 1);
        EXPECT_EQ(TreeBuilder(local.path()).read(QStringLiteral("there.txt")), remoteBytes);
    }
}

TEST_F(TransferTest, UploadIntoMissingFoldersAndToTheRoot)
{
    TreeBuilder(local.path()).sizedFile(QStringLiteral("report.txt"), 5000, 4);
    const QString source = local.path() + QStringLiteral("/report.txt");
    // The three cases are a file right below the root, one below two folders that do not exist
    // yet, and one in a folder that does. The MKD counts after the loop cover all three together.
    struct Case {
        const char* remotePath;
    } cases[] = {{"/report.txt"}, {"/new/deeper/report.txt"}, {"/site/docs/report.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remotePath);
        const QString path = QString::fromUtf8(c.remotePath);
        ASSERT_EQ(transfer.UploadFile(main(), -1, source, path, -1, 2), 1) << traceText(trace).toStdString();
        EXPECT_EQ(testsupport::readFile(remote.path() + path), testsupport::readFile(source));
    }
    // Each folder made is one MKD, and one line of the trace.
    EXPECT_EQ(countLines(trace, QStringLiteral("MKD new")), 1) << traceText(trace).toStdString();
    EXPECT_EQ(countLines(trace, QStringLiteral("MKD deeper")), 1);
    EXPECT_EQ(countLines(trace, QStringLiteral("MKD site")), 0) << "an existing path makes no folder";
}

TEST_F(TransferTest, CancelLeavesBothOldFilesAlone)
{
    TreeBuilder(local.path()).file(QStringLiteral("old.bin"), "the old local file").sizedFile(QStringLiteral("new.bin"), 400000, 5);
    const QByteArray remoteBefore = testsupport::readFile(remote.path() + u'/' + kOddName2);
    // The remote file has 300000 bytes, so the download is stopped part of the way through, when
    // there is already received data that must not reach the old file.
    rows.cancelAfter = 100000;

    EXPECT_EQ(transfer.DownloadFile(main(), 7, u'/' + kOddName2, local.path() + QStringLiteral("/old.bin"), -1, 2), 0);
    EXPECT_EQ(TreeBuilder(local.path()).read(QStringLiteral("old.bin")), QByteArray("the old local file"));
    // The whole folder is compared, not just the target, so a temporary file left by the cancelled
    // download would show as a third name.
    EXPECT_EQ(treeOf(local.path()), (QStringList{QStringLiteral("new.bin"), QStringLiteral("old.bin")}));

    // An upload's progress counts only what has left the socket: Cancel is pressed as soon as
    // the row shows any.
    rows.cancelAfter = 1;
    // Row 8 and not 7 again: row 7 is still marked as cancelled, and an upload on it could be
    // stopped before a single byte went out, which would not test the same thing.
    EXPECT_EQ(transfer.UploadFile(main(), 8, local.path() + QStringLiteral("/new.bin"), u'/' + kOddName2, -1, 2), 0);
    EXPECT_EQ(testsupport::readFile(remote.path() + u'/' + kOddName2), remoteBefore);
    // The part already sent stood under the temporary name. The cancel has to remove that file as
    // well as leave the old one in place.
    EXPECT_FALSE(QFile::exists(remote.path() + u'/' + kOddName2 + QStringLiteral("142305")));
    EXPECT_EQ(countLines(trace, QStringLiteral("due to upload cancellation")), 1);
}

TEST_F(TransferTest, ALostConnectionIsAFailureNotACancel)
{
    TreeBuilder(local.path()).file(QStringLiteral("f.txt"), "f");
    // An empty pointer stands for the lost connection. It is a variable because the methods take a
    // non-const reference. The answer has to be -1: with 0 a caller would believe that the user
    // had stopped the transfer.
    FtpConnectionPtr none;
    EXPECT_EQ(transfer.UploadFile(none, -1, local.path() + QStringLiteral("/f.txt"), QStringLiteral("/f.txt"), -1, 2), -1);
    EXPECT_EQ(transfer.DownloadFile(none, -1, QStringLiteral("/empty"), local.path() + QStringLiteral("/e"), -1, 2), -1);
    EXPECT_FALSE(QFile::exists(remote.path() + QStringLiteral("/f.txt")));
}

TEST_F(TransferTest, FolderUploadMergesIntoTheSiteAndSkipsBookkeeping)
{
    // Four of these are bookkeeping and must stay at home: the undo file, the marker of a complete
    // listing, and the empty "never fetched" together with its placeholder. A placeholder is named
    // "$mosquel", the file's name, its size and a time, separated by semicolons. The folder
    // "$mosquelsub" begins the same way but is a plain folder and has to be uploaded.
    TreeBuilder(local.path())
        .sizedFile(QStringLiteral("site/docs/a.bin"), 90000, 2)
        .file(QStringLiteral("site/new one.txt"), "new")
        .file(QStringLiteral("site/made/deep.txt"), "deep")
        .file(QStringLiteral("site/$DiffUndo1"), "undo")
        .file(QStringLiteral("site/$MOSQUELmosquelupdated"), "")
        .file(QStringLiteral("site/never fetched"), "")
        .file(QStringLiteral("site/$mosquelnever fetched;10;010120101200"), "")
        .file(QStringLiteral("site/$mosquelsub/inner"), "walked");
    // What only the site holds: a file beside the replaced one, a file and a folder of its own.
    TreeBuilder(remote.path()).file(QStringLiteral("site/logs/server.log"), "kept log\n");
    const auto before = contentsOf(remote.path() + QStringLiteral("/site"));
    // The cache of the site's folder, listed completely, with files never fetched (empty, a
    // placeholder beside).
    const QString cached = session.m_strCacheFolder + QStringLiteral("/site");
    // Only "site" gets the marker of a complete listing; "docs" has none. The checks at the end
    // depend on this difference: the upload must keep the marker where it was and must not add one
    // to "docs", whose other entries it does not know.
    TreeBuilder(session.m_strCacheFolder)
        .file(QStringLiteral("site/docs/a.bin"), "")
        .file(QStringLiteral("site/docs/$mosquela.bin;70000;010120101200"), "")
        .file(QStringLiteral("site/docs/b b.txt"), "")
        .file(QStringLiteral("site/docs/$mosquelb b.txt;3;010120101200"), "")
        .file(QStringLiteral("site/top.txt"), "top")
        .file(QStringLiteral("site/") + kUpdatedMarker, "");
    std::vector<FailedTransfer> failed;
    ASSERT_EQ(transfer.UploadDir(main(), 3, local.path() + QStringLiteral("/site"), QStringLiteral("/site"), &failed), 1)
        << traceText(trace).toStdString();
    EXPECT_TRUE(failed.empty());

    const auto after = contentsOf(remote.path() + QStringLiteral("/site"));
    const QByteArray uploaded = TreeBuilder(local.path()).read(QStringLiteral("site/docs/a.bin"));
    for (const auto& [path, content] : before) {
        if (path != QStringLiteral("docs/a.bin")) {
            // A missing path is turned into "(gone)" so that the failure names the path and the
            // loop goes on; at() alone would throw and end the test at the first one.
            EXPECT_EQ(after.count(path) ? after.at(path) : QByteArray("(gone)"), content) << "only on the site: " << qPrintable(path);
        }
    }
    EXPECT_EQ(after.at(QStringLiteral("docs/a.bin")), uploaded);
    EXPECT_EQ(after.at(QStringLiteral("new one.txt")), QByteArray("new"));
    EXPECT_EQ(after.at(QStringLiteral("made/deep.txt")), QByteArray("deep"));
    EXPECT_EQ(after.at(QStringLiteral("$mosquelsub/inner")), QByteArray("walked")) << "folders of such names are walked";
    // The site held four files before: a.bin, "b b.txt", top.txt and server.log. The upload
    // replaces a.bin and adds "new one.txt", deep.txt and inner, so there must be seven. One
    // bookkeeping file more would make it eight.
    EXPECT_EQ(after.size(), before.size() + 3) << "no bookkeeping file went up";
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("$mosquelbu")), QStringList()) << "nothing was moved aside";
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("142305")), QStringList()) << "no temporary name stays";

    // The cache follows: the uploaded file's placeholder gone, the others' kept, the remote-only
    // entries as they were, the listing still complete; a folder the upload made is complete.
    EXPECT_EQ(testsupport::readFile(cached + QStringLiteral("/docs/a.bin")), uploaded);
    EXPECT_EQ(testsupport::readFile(cached + QStringLiteral("/new one.txt")), QByteArray("new"));
    EXPECT_EQ(treeOf(cached).filter(QStringLiteral(";")), QStringList{QStringLiteral("docs/$mosquelb b.txt;3;010120101200")});
    EXPECT_EQ(testsupport::readFile(cached + QStringLiteral("/top.txt")), QByteArray("top"));
    EXPECT_TRUE(IsFolderUpdated(cached));
    EXPECT_FALSE(IsFolderUpdated(cached + QStringLiteral("/docs"))) << "never listed: listed next time";
    // The upload made this folder on the site, so the cache knows everything in it and may call it
    // complete without a listing.
    EXPECT_TRUE(IsFolderUpdated(cached + QStringLiteral("/made")));
}

TEST_F(TransferTest, ACancelledFolderUploadKeepsWhatTheSiteHeld)
{
    TreeBuilder(local.path()).sizedFile(QStringLiteral("site/one.bin"), 200000, 1).sizedFile(QStringLiteral("site/two.bin"), 200000, 2);
    TreeBuilder(remote.path()).file(QStringLiteral("site/one.bin"), "old one").file(QStringLiteral("site/two.bin"), "old two");
    const auto before = contentsOf(remote.path() + QStringLiteral("/site"));
    // Both files go over row 4 and have 200000 bytes each. After the first one the total is
    // 200000, one short of the limit, and any progress of the second passes it. As the sizes are
    // equal, it does not matter which of the two goes first.
    rows.cancelAfter = 200001; // as soon as the second file shows progress
    std::vector<FailedTransfer> failed;
    EXPECT_EQ(transfer.UploadDir(main(), 4, local.path() + QStringLiteral("/site"), QStringLiteral("/site"), &failed), 0);
    const auto after = contentsOf(remote.path() + QStringLiteral("/site"));
    // An ASSERT, since the loop below looks up every old path with at(), which throws if one is
    // missing.
    ASSERT_EQ(after.size(), before.size()) << "nothing went, nothing was left under a temporary name";
    int replaced = 0;
    for (const auto& [path, content] : before) {
        if (after.at(path) != content) {
            // A file is on the site whole, old or new, never in part.
            EXPECT_EQ(after.at(path), TreeBuilder(local.path()).read(QStringLiteral("site/") + path)) << qPrintable(path);
            ++replaced;
        }
    }
    // Exactly one, whichever it was. None would mean that the Cancel came too early, and two that
    // it was not obeyed.
    EXPECT_EQ(replaced, 1) << "the first file went up whole before the Cancel, the second kept its old version";
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("$mosquelbu")), QStringList());
}

TEST_F(TransferTest, AFileWhoseUploadTheServerBreaksKeepsItsPreviousVersion)
{
    // A second server over the same tree, which breaks every upload of "broken.bin".
    FtpTestServer::Options options;
    options.breakStor << QStringLiteral("broken.bin");
    QString why;
    // Declared before the session that uses it, so it is destroyed after that session. It serves
    // the same folder as the fixture's server, which is why the results can be read from remote as
    // usual.
    const auto breaking = FtpTestServer::startReal(remote.path(), kLogin, kPassword, 0, &why, options);
    ASSERT_TRUE(breaking) << why.toStdString();
    // A session, cache builder and transfer of its own, because the fixture's are tied to the
    // first server. The trace and the rows are shared; the messages of both sessions stand in one
    // trace.
    CFtpSession other{&trace};
    ASSERT_TRUE(other.ConnectFtp(siteFor(breaking->port()), nullptr)) << traceText(trace).toStdString();
    CFtpCacheBuilder otherCache{other};
    CFtpTransfer upload{other, otherCache};
    upload.SetRows(&rows);
    upload.SetStampHook([] { return QStringLiteral("142305"); });

    TreeBuilder(local.path())
        .file(QStringLiteral("site/fine.txt"), "fine")
        .sizedFile(QStringLiteral("site/broken.bin"), 50000, 3)
        .file(QStringLiteral("site/docs/b b.txt"), "new bee");
    TreeBuilder(remote.path()).file(QStringLiteral("site/broken.bin"), "the old version of broken.bin");
    const auto before = contentsOf(remote.path() + QStringLiteral("/site"));
    std::vector<FailedTransfer> failed;
    // One broken file makes the whole call answer -1, but it must not stop the others: fine.txt
    // and the file in "docs" are expected on the site. The list tells which file failed, with its
    // remote folder ending in "/".
    EXPECT_EQ(upload.UploadDir(other.m_pFtpConnection, 6, local.path() + QStringLiteral("/site"), QStringLiteral("/site"), &failed), -1);
    ASSERT_EQ(failed.size(), 1u) << traceText(trace).toStdString();
    EXPECT_EQ(failed[0].name, QStringLiteral("broken.bin"));
    EXPECT_EQ(failed[0].remoteFolder, QStringLiteral("/site/"));
    const auto after = contentsOf(remote.path() + QStringLiteral("/site"));
    EXPECT_EQ(after.at(QStringLiteral("broken.bin")), QByteArray("the old version of broken.bin"));
    EXPECT_EQ(after.at(QStringLiteral("fine.txt")), QByteArray("fine"));
    EXPECT_EQ(after.at(QStringLiteral("docs/b b.txt")), QByteArray("new bee"));
    EXPECT_EQ(after.at(QStringLiteral("top.txt")), before.at(QStringLiteral("top.txt")));
    EXPECT_EQ(after.at(QStringLiteral("docs/a.bin")), before.at(QStringLiteral("docs/a.bin")));
    // The site held a.bin, "b b.txt", top.txt and broken.bin. Only fine.txt is new, so five files
    // are right and a sixth would be the temporary one.
    EXPECT_EQ(after.size(), before.size() + 1) << "the broken upload's temporary file is gone";
    EXPECT_GE(countLines(trace, QStringLiteral("failed to upload; the site keeps their previous versions")), 1);
}

TEST_F(TransferTest, AFolderUploadTakesNoFolderOfTheSiteForAFile)
{
    // The site has a folder where the local folder has a file, and a file where it has a
    // folder: neither is replaced, both are told, the rest goes.
    TreeBuilder(remote.path()).file(QStringLiteral("site/clash/inside.txt"), "in the site's folder").file(QStringLiteral("site/plain"), "a file");
    TreeBuilder(local.path())
        .file(QStringLiteral("site/clash"), "a local file")
        .file(QStringLiteral("site/plain/below.txt"), "below")
        .file(QStringLiteral("site/ok.txt"), "ok");
    std::vector<FailedTransfer> failed;
    EXPECT_EQ(transfer.UploadDir(main(), 7, local.path() + QStringLiteral("/site"), QStringLiteral("/site"), &failed), -1);
    // The names are collected and sorted because the order in which the folder is walked is not
    // part of the promise. A folder is reported with "/" at its end, and once for all that is in
    // it: below.txt gets no entry of its own.
    QStringList names;
    for (const FailedTransfer& one : failed)
        names << one.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("clash"), QStringLiteral("plain/")})) << traceText(trace).toStdString();
    EXPECT_EQ(testsupport::readFile(remote.path() + QStringLiteral("/site/clash/inside.txt")), QByteArray("in the site's folder"));
    EXPECT_EQ(testsupport::readFile(remote.path() + QStringLiteral("/site/plain")), QByteArray("a file"));
    EXPECT_EQ(testsupport::readFile(remote.path() + QStringLiteral("/site/ok.txt")), QByteArray("ok"));
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("$mosquelbu")), QStringList());
    EXPECT_EQ(treeOf(remote.path()).filter(QStringLiteral("142305")), QStringList());
}

TEST_F(TransferTest, SiteOperations)
{
    // Create a path part of which exists.
    transfer.CreateFtpDir(main(), QStringLiteral("/site/x/y"));
    EXPECT_TRUE(QDir(remote.path() + QStringLiteral("/site/x/y")).exists());
    EXPECT_GT(countLines(trace, QStringLiteral("MKD x")), 0);
    EXPECT_GT(countLines(trace, QStringLiteral("MKD y")), 0);
    // The number is taken after the path was made and compared after the second call, so the test
    // does not depend on how many trace lines one MKD leaves.
    const int made = countLines(trace, QStringLiteral("MKD"));
    transfer.CreateFtpDir(main(), QStringLiteral("/site/x/y"));
    EXPECT_EQ(countLines(trace, QStringLiteral("MKD")), made) << "a path that exists makes no folder";
    EXPECT_TRUE(transfer.MakeFtpDir(QStringLiteral("/site"), QStringLiteral("made")));
    EXPECT_EQ(countLines(trace, QStringLiteral("MKD made")), 1) << "the command, once in the trace";
    EXPECT_FALSE(transfer.MakeFtpDir(QStringLiteral("/site"), QStringLiteral("made"))) << "it exists already";

    // Rename, move between folders, delete a file below the root.
    trace.ClearTrace();
    // A rename to another folder is a move: one RNFR with the full path, without a download and an
    // upload. The count starts from an empty trace, so a second attempt would show as well.
    EXPECT_TRUE(transfer.RenameFtp2Ftp(main(), QStringLiteral("/site/top.txt"), QStringLiteral("/site/docs/moved.txt")));
    EXPECT_EQ(countLines(trace, QStringLiteral("RNFR /site/top.txt")), 1) << traceText(trace).toStdString();
    EXPECT_EQ(TreeBuilder(remote.path()).read(QStringLiteral("site/docs/moved.txt")), QByteArray("top"));
    EXPECT_FALSE(transfer.RenameFtp2Ftp(main(), QStringLiteral("/nothing"), QStringLiteral("/else")));
    EXPECT_TRUE(transfer.RemoveFtpFile(main(), u'/' + kOddName3, false));
    EXPECT_FALSE(QFile::exists(remote.path() + u'/' + kOddName3));
    EXPECT_FALSE(transfer.RemoveFtpFile(main(), QStringLiteral("/no such file"), true));
    // Asked about a folder and a file in turn: both count as existing, and callers cannot learn
    // from the answer which of the two it is.
    EXPECT_TRUE(transfer.IsFtpFileExist(main(), QStringLiteral("/site/docs")));
    EXPECT_TRUE(transfer.IsFtpFileExist(main(), QStringLiteral("/site/docs/a.bin")));
    EXPECT_FALSE(transfer.IsFtpFileExist(main(), QStringLiteral("/site/none")));
}

TEST_F(TransferTest, DeletingAFolderSendsEachFileByItsFullPathAfterItsSubFolders)
{
    TreeBuilder(remote.path()).file(QStringLiteral("d/x"), "x").file(QStringLiteral("d/y"), "y").file(QStringLiteral("d/s/z"), "z");
    // The commands as they went to the server.
    QStringList sent;
    // The hook sees the lines as they go to the server, so the test checks the order and the full
    // paths of the real commands and not of the messages the transfer layer writes. Only DELE and
    // RMD are kept, as the listings in between are of no interest.
    main()->setTraceHook([&](net::TraceDirection direction, const QString& line) {
        if (direction == net::TraceDirection::Sent && (line.startsWith(QStringLiteral("DELE ")) || line.startsWith(QStringLiteral("RMD "))))
            sent << line;
    });
    ASSERT_TRUE(transfer.RemoveFtpDir(main(), QStringLiteral("/d"))) << traceText(trace).toStdString();
    EXPECT_FALSE(QDir(remote.path() + QStringLiteral("/d")).exists());
    const QString all = sent.join(u'|');
    // Three files and two folders make five commands. It is an ASSERT because the checks below
    // take fixed positions from the list.
    ASSERT_EQ(sent.size(), 5) << all.toStdString();
    // A folder can be removed only when it is empty, so "s" has to be finished, file first and
    // then the folder, before "/d/" gets its turn at the very end.
    EXPECT_EQ(sent.mid(0, 2), (QStringList{QStringLiteral("DELE /d/s/z"), QStringLiteral("RMD /d/s/")})) << all.toStdString();
    // The two files stand side by side in one folder and may come in the order of the server's
    // listing, so they are sorted before the comparison.
    QStringList files = sent.mid(2, 2);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("DELE /d/x"), QStringLiteral("DELE /d/y")})) << all.toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("RMD /d/")) << all.toStdString();
}

TEST_F(TransferTest, DeletingAFolderNeverFollowsALinkOut)
{
    // The target of the link lies inside the folder the server serves. Commands that went through
    // the link would thus reach real files, and what keeps them in place must be the client, which
    // has to delete the link itself and not walk into it.
    const QString outside = remote.path() + QStringLiteral("/keep");
    TreeBuilder(outside).file(QStringLiteral("precious.txt"), "keep").file(QStringLiteral("more.txt"), "keep");
    TreeBuilder(remote.path()).file(QStringLiteral("site/docs/s/z"), "z").symlink(QStringLiteral("site/docs/out"), outside);
    EXPECT_TRUE(transfer.RemoveFtpDir(main(), QStringLiteral("/site/docs"))) << traceText(trace).toStdString();
    EXPECT_FALSE(QDir(remote.path() + QStringLiteral("/site/docs")).exists());
    EXPECT_EQ(treeOf(outside), (QStringList{QStringLiteral("more.txt"), QStringLiteral("precious.txt")}));
    // RemoveFtpItem answers with a message for the user, and with an empty string for success. The
    // last argument tells folders from files and also decides the wording of the message.
    EXPECT_EQ(transfer.RemoveFtpItem(QStringLiteral("/site/"), QStringLiteral("gone"), true),
              QStringLiteral("An error occurred when deleting folder: gone"))
        << "a folder that cannot be listed is reported, not taken for deleted";
    // The same call twice: the first deletes the file, the second finds nothing to delete and has
    // to say so.
    EXPECT_EQ(transfer.RemoveFtpItem(QStringLiteral("/site/"), QStringLiteral("top.txt"), false), QString());
    EXPECT_EQ(transfer.RemoveFtpItem(QStringLiteral("/site/"), QStringLiteral("top.txt"), false),
              QStringLiteral("An error occurred when deleting the file: top.txt"));
}

TEST_F(TransferTest, RenamingANeverFetchedFileMovesItsPlaceholder)
{
    const QString folder = session.m_strCacheFolder + QStringLiteral("/site");
    TreeBuilder(folder).file(QStringLiteral("top.txt"), "").file(QStringLiteral("$mosqueltop.txt;3;010520091200"), "");
    ASSERT_TRUE(transfer.RenameFtpItem(main(), QStringLiteral("/site/"), folder, QStringLiteral("top.txt"), QStringLiteral("renamed.txt"), false));
    EXPECT_EQ(TreeBuilder(remote.path()).read(QStringLiteral("site/renamed.txt")), QByteArray("top"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/$mosquelrenamed.txt;3;010520091200")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/$mosqueltop.txt;3;010520091200")));
}

TEST_F(TransferTest, CopyWithinTheSite)
{
    // "/copies" does not exist, so the copy has to make it. The source is read again afterwards,
    // since a rename would also have put the right bytes in the new place.
    ASSERT_EQ(transfer.CopyFtp2Ftp(main(), -1, QStringLiteral("/site/top.txt"), QStringLiteral("/copies/top.txt"), false), 1)
        << traceText(trace).toStdString();
    EXPECT_EQ(TreeBuilder(remote.path()).read(QStringLiteral("copies/top.txt")), QByteArray("top"));
    EXPECT_EQ(TreeBuilder(remote.path()).read(QStringLiteral("site/top.txt")), QByteArray("top"));
    ASSERT_EQ(transfer.CopyFtp2Ftp(main(), -1, QStringLiteral("/site/docs/"), QStringLiteral("/copies/docs"), true), 1)
        << traceText(trace).toStdString();
    // The keys of both maps are relative to their folder, so equal maps mean the same names with
    // the same bytes, at every depth.
    EXPECT_EQ(contentsOf(remote.path() + QStringLiteral("/copies/docs")), contentsOf(remote.path() + QStringLiteral("/site/docs")));
}

TEST_F(TransferTest, FolderDownloadFillsTheCacheAndAFailedListingMovesNothing)
{
    int count = 0;
    ASSERT_EQ(transfer.DownloadDir(main(), -1, QStringLiteral("/site/docs/"), &count, -1, true, true), 1)
        << traceText(trace).toStdString();
    const QString cached = session.m_strCacheFolder + QStringLiteral("/site/docs");
    EXPECT_EQ(testsupport::readFile(cached + QStringLiteral("/a.bin")), TreeBuilder(remote.path()).read(QStringLiteral("site/docs/a.bin")));
    EXPECT_TRUE(IsFolderUpdated(cached));
    // The folder vanishes from the site: its cache stays where it is and the call fails.
    QDir(remote.path() + QStringLiteral("/site/docs")).removeRecursively();
    // Answers -1 because the folder can no longer be listed. The cache filled by the first call is
    // then the only copy left, so it must neither be emptied nor stay moved aside under a
    // "$mosquelbu" name.
    EXPECT_EQ(transfer.DownloadDir(main(), -1, QStringLiteral("/site/docs/"), &count, -1, true, true), -1);
    EXPECT_TRUE(QFile::exists(cached + QStringLiteral("/a.bin")));
    EXPECT_EQ(treeOf(session.m_strCacheFolder + QStringLiteral("/site")).filter(QStringLiteral("$mosquelbu")), QStringList());
}

// Every write into a folder (a download, the builder's download of a small file, the cache's copy
// of an uploaded file) goes through the suite's temporary file: one that a killed run left there
// is taken away, a user's files named like one stay, and nothing but the target is added.
TEST_F(TransferTest, WritesGoThroughTheSuitesTemporaryFileAndTakeStaleOnesAway)
{
    const QByteArray top = TreeBuilder(remote.path()).read(QStringLiteral("site/top.txt"));
    TreeBuilder(local.path()).file(QStringLiteral("up.txt"), "uploaded words");
    // Three ways to write, each with the folder it writes into, the name that must appear and its
    // bytes. The functions are only stored here and run in the loop below, after the folder has
    // been prepared. The third case looks at the cache folder and not at the site, since the cache
    // copy is written on this machine.
    const struct {
        const char* what;
        QString folder;
        std::function<bool()> write;
        QString target;
        QByteArray content;
    } cases[] = {
        {"download", local.path() + QStringLiteral("/down"),
         [&] { return transfer.DownloadFile(main(), -1, QStringLiteral("/site/top.txt"), local.path() + QStringLiteral("/down/top.txt"), -1, 2) == 1; },
         QStringLiteral("top.txt"), top},
        {"download of a small file into the cache", local.path() + QStringLiteral("/small"),
         [&] { return CFtpCacheBuilder::DownloadIntoFile(main(), QStringLiteral("/site/top.txt"), local.path() + QStringLiteral("/small/top.txt"), top.size(), 2) == 1; },
         QStringLiteral("top.txt"), top},
        {"the cache's copy of an upload", session.m_strCacheFolder + QStringLiteral("/site"),
         [&] { return transfer.UploadFile(main(), -1, local.path() + QStringLiteral("/up.txt"), QStringLiteral("/site/up.txt"), -1, 2) == 1; },
         QStringLiteral("up.txt"), "uploaded words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty relative path makes the folder itself. It has to exist before the look-alikes
        // are put into it, and they have to be there before the write that is to clear away the
        // stale ones.
        TreeBuilder(c.folder).folder(QString());
        const testsupport::PartFileLookAlikes lookAlikes(c.folder);
        ASSERT_TRUE(c.write()) << traceText(trace).toStdString();
        EXPECT_EQ(testsupport::readFile(c.folder + u'/' + c.target), c.content);
        lookAlikes.ExpectOnlyTheKilledWritersGone();
        QStringList names = treeOf(c.folder);
        EXPECT_TRUE(names.filter(QStringLiteral("tmp")).isEmpty()) << "no temporary name of its own: " << names.join(u' ').toStdString();
        // What still carries the suite's prefix must be exactly the user's files that only look
        // like temporary ones. One name too many would be left from this write or from the killed
        // one, one too few would be a deleted user file.
        QStringList temporary = names.filter(QStringLiteral(".zandrel-"));
        temporary.sort();
        EXPECT_EQ(temporary, lookAlikes.StayingNames()) << "nothing of the write stays";
    }
}

// --- broken connections ---------------------------------------------------------------------

class BrokenTransferTest : public ::testing::Test {
protected:
    // A function and not SetUp, because every test picks its own server behaviour and some also
    // give a listing. It must be the first call in a test: before it there is neither a server nor
    // a connection.
    void start(FtpTestServer::Behaviour behaviour, const QByteArray& listing = QByteArray())
    {
        server = FtpTestServer::startScripted(behaviour, listing);
        ASSERT_TRUE(server);
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
        ASSERT_TRUE(session.ConnectFtp(siteFor(server->port()), nullptr)) << traceText(trace).toStdString();
        transfer.SetRows(&rows);
    }
    FtpConnectionPtr& main() { return session.m_pFtpConnection; }

    TempDir local;
    std::unique_ptr<FtpTestServer> server;
    TraceLines trace;
    CFtpSession session{&trace};
    CFtpCacheBuilder cache{session};
    CFtpTransfer transfer{session, cache};
    Rows rows;
};

TEST_F(BrokenTransferTest, OneDropIsSentAgainFromTheFirstByte)
{
    start(FtpTestServer::Behaviour::DropRetrOnce);
    const QString target = local.path() + QStringLiteral("/f.bin");
    ASSERT_EQ(transfer.DownloadFile(main(), 2, QStringLiteral("/f.bin"), target, -1, 2), 1) << traceText(trace).toStdString();
    // The scripted server sends a file of 100000 times "x". If the second pass were added to the
    // first instead of replacing it, the file would be longer than that.
    EXPECT_EQ(testsupport::readFile(target), QByteArray(100000, 'x'));
    EXPECT_EQ(countLines(trace, QStringLiteral("Re-transfering /f.bin due to Internet connection failure.")), 1);
    // The size of the lost part depends on how much arrived before the drop, so it is only
    // required to be more than nothing. What the row shows at the end is exact, since the rewind
    // took back just that part.
    EXPECT_GT(rows.rewound[2], 0) << "the failed pass is taken back from the row";
    EXPECT_EQ(rows.done[2], 100000);
}

// Without a queue row the progress window of the run counts the bytes: the failed pass is taken
// back from it, so it ends at the file's size.
TEST_F(BrokenTransferTest, OneDropIsTakenBackFromTheProgressWindow)
{
    class Window : public ProgressSink {
    public:
        void SetRange(qint64, qint64, quint32) override {}
        qint64 SetPos(qint64 p) override { return std::exchange(pos, p); }
        bool SetText(const QString&) override { return true; }
        bool StepIt(const QString&, qint64 delta) override
        {
            pos += delta;
            return false;
        }
        void PumpMessages(bool) override {}
        bool IsCancelled() const override { return false; }
        void RewindBytes(qint64 bytes) override
        {
            rewound += bytes;
            // The position is kept from going below zero, which could hide a rewind that is too
            // large; therefore rewound adds up the full amounts separately.
            pos = std::max<qint64>(0, pos - bytes);
        }
        qint64 pos = 0;
        qint64 rewound = 0;
    } window;
    start(FtpTestServer::Behaviour::DropRetrOnce);
    transfer.SetProgressWindow(&window);
    const QString target = local.path() + QStringLiteral("/f.bin");
    // Row -1 means that the transfer has no row, and the progress goes to the window instead.
    ASSERT_EQ(transfer.DownloadFile(main(), -1, QStringLiteral("/f.bin"), target, -1, 2), 1) << traceText(trace).toStdString();
    EXPECT_EQ(testsupport::readFile(target), QByteArray(100000, 'x'));
    EXPECT_GT(window.rewound, 0);
    EXPECT_EQ(window.pos, 100000) << "the window counts each byte once";
    // The window is a local variable and dies at the end of the test, while the transfer belongs
    // to the fixture and lives longer. The pointer has to be taken back before that.
    transfer.SetProgressWindow(nullptr);
}

TEST_F(BrokenTransferTest, TwoDropsFailAndLeaveNoFile)
{
    start(FtpTestServer::Behaviour::DropRetr);
    TreeBuilder(local.path()).file(QStringLiteral("f.bin"), "old");
    // This server drops every download, so the second pass fails as well and there is no third.
    // The old file stays as it was, because the received bytes had not yet taken its name.
    EXPECT_EQ(transfer.DownloadFile(main(), 2, QStringLiteral("/f.bin"), local.path() + QStringLiteral("/f.bin"), -1, 2), -1);
    EXPECT_EQ(TreeBuilder(local.path()).read(QStringLiteral("f.bin")), QByteArray("old"));
    EXPECT_EQ(treeOf(local.path()), QStringList{QStringLiteral("f.bin")}) << "no temporary file is left";
    EXPECT_EQ(countLines(trace, QStringLiteral("due to Internet Error.")), 1);
}

// A server that confirms an upload of which it kept only a part: the part never takes the
// final name, the file there stays as it was, and no temporary file is left.
class ShortUploadTest : public BrokenTransferTest, public ::testing::WithParamInterface<FtpTestServer::Behaviour> {};

TEST_P(ShortUploadTest, AConfirmedShortUploadNeverReplacesTheFile)
{
    start(GetParam());
    // Makes sure that the two parameters really lead to different ways of checking the size.
    // Without this, both runs could take the same way and nobody would notice.
    EXPECT_EQ(main()->hasMlst(), GetParam() == FtpTestServer::Behaviour::ShortStorMlst);
    transfer.SetStampHook([] { return QStringLiteral("101010"); });
    const QByteArray first(30000, 'a');
    // The two contents differ in length and in bytes, so the download at the end can tell a kept
    // first version from the first 25000 bytes of the second.
    QByteArray second(50000, Qt::Uninitialized);
    for (int i = 0; i < second.size(); ++i)
        second[i] = char(i * 7);
    using Upload = int (CFtpTransfer::*)(FtpConnectionPtr&, int, const QString&, const QString&, qint64, int);
    struct Case {
        const char* what;
        // A pointer to a member function, so both methods, which have the same parameters, go
        // through the same steps.
        Upload upload;
        QString remotePath;
    };
    const Case cases[] = {
        {"single file", &CFtpTransfer::SingleUploadEx, QStringLiteral("/f.bin")},
        {"file with its cache copy", &CFtpTransfer::UploadFile, QStringLiteral("/site/g.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The part after the last "/" becomes the local name: "/site/g.bin" gives "up/g.bin".
        // TreeBuilder wants paths relative to its folder, so the folder's path and one "/" are cut
        // off again below.
        const QString source = local.path() + QStringLiteral("/up/") + c.remotePath.mid(c.remotePath.lastIndexOf(u'/') + 1);
        // The server keeps the first upload whole and cuts the second short.
        TreeBuilder(local.path()).file(source.mid(local.path().size() + 1), first);
        ASSERT_EQ((transfer.*c.upload)(main(), 1, source, c.remotePath, first.size(), 2), 1) << traceText(trace).toStdString();
        TreeBuilder(local.path()).file(source.mid(local.path().size() + 1), second);
        // The trace goes on through both cases, so the counts are taken just before the short
        // upload and compared as differences.
        const int before = countLines(trace, QStringLiteral("The server holds 25000 of 50000 bytes"));
        const int renames = countLines(trace, QStringLiteral("] RNFR "));
        // The server has confirmed the upload, so its reply alone would pass for success. The size
        // it reports, 25000 instead of 50000, has to turn this into -1 before any rename.
        EXPECT_EQ((transfer.*c.upload)(main(), 1, source, c.remotePath, second.size(), 2), -1);
        EXPECT_EQ(countLines(trace, QStringLiteral("The server holds 25000 of 50000 bytes")), before + 1);
        EXPECT_EQ(countLines(trace, QStringLiteral("] RNFR ")), renames) << "the request ends before the rename";

        const QString target = local.path() + QStringLiteral("/down/f.bin");
        // The scripted server has no folder on the disk that the test could read, so a download
        // shows what stands under the final name.
        ASSERT_EQ(transfer.DownloadFile(main(), 2, c.remotePath, target, -1, 2), 1) << traceText(trace).toStdString();
        EXPECT_EQ(testsupport::readFile(target), first) << "the file in place is the whole first one";
        qint64 size = -1;
        qint64 modified = -1;
        EXPECT_FALSE(main()->fileInfo(CFtpTransfer::TemporaryUploadPath(c.remotePath, QStringLiteral("101010")), &size, &modified))
            << "the short temporary file is removed";
    }
}

// The size is checked with SIZE, or with MLST where the server offers it.
INSTANTIATE_TEST_SUITE_P(SizeOrMlst, ShortUploadTest,
                         ::testing::Values(FtpTestServer::Behaviour::ShortStor, FtpTestServer::Behaviour::ShortStorMlst));

// Uploads and downloads against a server that breaks about one transfer in three at a random
// byte: every transfer is whole or reported failed, and no part stands under a final name.
class RandomDropTest : public BrokenTransferTest, public ::testing::WithParamInterface<FtpTestServer::Behaviour> {};

TEST_P(RandomDropTest, RandomDropsNeverLeaveAPartUnderAFinalName)
{
    start(GetParam());
    // A fixed seed gives the same sizes and bytes in every run. The generator serves only the
    // contents made here, not the places where the server breaks off.
    QRandomGenerator random(4848);
    std::map<QString, QByteArray> onServer; // what the site holds under each final name
    int failures = 0;
    // 100 rounds of an upload and a download: 200 transfers, about a tenth of a second each;
    // ZANDREL_FTP_DROP_ROUNDS asks for another count.
    const int rounds = qEnvironmentVariableIsSet("ZANDREL_FTP_DROP_ROUNDS")
                           ? qEnvironmentVariableIntValue("ZANDREL_FTP_DROP_ROUNDS")
                           : 100;
    for (int i = 0; i < rounds; ++i) {
        // With 100 rounds there are 40 names: round 0 makes f0.bin and round 40 comes back to it.
        // The first 40 rounds thus meet free names and the other 60 existing files. The max keeps
        // the divisor from becoming zero, as 2 rounds would give 4 / 5 = 0.
        const QString name = QStringLiteral("f%1.bin").arg(i % std::max(1, rounds * 2 / 5));
        // The upper bound is not included, so a content has 1 to 199999 bytes and is never empty.
        QByteArray content(int(random.bounded(1, 200000)), Qt::Uninitialized);
        for (char& c : content)
            c = char(random.bounded(256));
        TreeBuilder(local.path()).file(QStringLiteral("up/") + name, content);
        const int up = transfer.SingleUploadEx(main(), 1, local.path() + QStringLiteral("/up/") + name, u'/' + name, -1, 2);
        // 0 would mean a cancel, and nobody cancels here. A broken connection has to come out as
        // -1.
        ASSERT_NE(up, 0);
        // Only a confirmed upload changes what the site is expected to hold. After a failed one
        // the entry from an earlier round stays, and the download below has to bring that older
        // version.
        if (up == 1)
            onServer[name] = content;
        else
            ++failures;

        const QString target = local.path() + QStringLiteral("/down/") + name;
        // The state before the download is noted because a failed one has to leave it untouched:
        // the old file with its old bytes, or no file at all.
        const bool hadLocal = QFile::exists(target);
        const QByteArray localBefore = hadLocal ? testsupport::readFile(target) : QByteArray();
        const int down = transfer.DownloadFile(main(), 2, u'/' + name, target, -1, 2);
        ASSERT_NE(down, 0);
        if (down == 1) {
            // If no upload of this name has succeeded yet, the download must fail. A success would
            // mean that a part stands on the site under the final name.
            ASSERT_TRUE(onServer.count(name)) << "a file only a broken upload sent is no file";
            EXPECT_EQ(testsupport::readFile(target), onServer[name]) << i;
        } else {
            ++failures;
            EXPECT_EQ(QFile::exists(target), hadLocal);
            if (hadLocal) {
                EXPECT_EQ(testsupport::readFile(target), localBefore);
            }
        }
        const QStringList down_ = treeOf(local.path() + QStringLiteral("/down"));
        EXPECT_EQ(down_.filter(QStringLiteral("$mosquel")), QStringList()) << i;
    }
    // Without any failure the rounds would have tested nothing but good transfers. The check after
    // it asks the opposite: with 100 rounds at least 20 of the 40 names must have arrived.
    EXPECT_GT(failures, 0) << "the server broke some transfers";
    EXPECT_GE(onServer.size(), size_t(std::max(1, rounds * 2 / 5)) / 2) << "most names arrived whole at least once";
}

// Folder downloads against the same server (every folder lists the same files): each listed
// file stands in the cache whole, with the listing's time, or as an empty stand-in beside its
// placeholder; nothing of a broken transfer stays, nor the backup of the folder's old cache.
TEST_P(RandomDropTest, RandomDropsInFolderDownloadsLeaveWholeFilesOrPlaceholders)
{
    constexpr int kFiles = 5;
    QByteArray listing;
    // The sizes in the listing are 1000 to 1004 and have nothing to do with the random contents
    // uploaded below. Whether a file is whole is therefore judged by onServer and not by the
    // listed size.
    for (int f = 0; f < kFiles; ++f)
        listing += QStringLiteral("-rw-r--r--   1 owner group %1 Jan 02  2020 f%2.bin\r\n").arg(1000 + f).arg(f).toUtf8();
    start(GetParam(), listing);
    // The expected time comes from the same function that reads dates of listings, so the test
    // does not depend on the time zone of the machine.
    const qint64 listedTime = ParseListDate(QStringLiteral("Jan"), QStringLiteral("02"), QStringLiteral("2020"),
                                            QDateTime::currentDateTime());
    QRandomGenerator random(4849);
    std::map<QString, QByteArray> onServer;
    int whole = 0;
    int standIns = 0;
    // 20 rounds of an upload and a folder download (5 files); ZANDREL_FTP_DROP_ROUNDS asks for
    // another count.
    const int rounds = qEnvironmentVariableIsSet("ZANDREL_FTP_DROP_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("ZANDREL_FTP_DROP_ROUNDS") / 5)
                           : 20;
    const QString cached = session.m_strCacheFolder + QStringLiteral("/d");
    for (int i = 0; i < rounds; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i % kFiles);
        QByteArray content(int(random.bounded(1, 200000)), Qt::Uninitialized);
        for (char& c : content)
            c = char(random.bounded(256));
        TreeBuilder(local.path()).file(QStringLiteral("up/") + name, content);
        if (transfer.SingleUploadEx(main(), 1, local.path() + QStringLiteral("/up/") + name, QStringLiteral("/d/") + name, -1, 2) == 1)
            onServer[name] = content;

        int count = 0;
        // Both 1 and -1 are allowed, as some of the five files may fail. 0 is not, since nobody
        // cancels.
        ASSERT_NE(transfer.DownloadDir(main(), -1, QStringLiteral("/d/"), &count, -1, true, true), 0);
        for (int f = 0; f < kFiles; ++f) {
            const QString file = QStringLiteral("f%1.bin").arg(f);
            const QString path = cached + u'/' + file;
            ASSERT_TRUE(QFile::exists(path)) << i << " " << file.toStdString();
            const QByteArray got = testsupport::readFile(path);
            if (got.isEmpty()) {
                ++standIns;
                EXPECT_FALSE(FindPlaceholderFile(path).isEmpty()) << i << " " << file.toStdString();
                continue;
            }
            ++whole;
            ASSERT_TRUE(onServer.count(file)) << "a file only a broken upload sent is no file";
            EXPECT_EQ(got, onServer[file]) << i << " " << file.toStdString();
            struct stat st;
            ASSERT_EQ(::stat(plat::encodePath(path).constData(), &st), 0);
            // The time must be the one from the listing, which is the same for all five files, and
            // not the moment of the download.
            EXPECT_EQ(qint64(st.st_mtim.tv_sec), listedTime) << i << " " << file.toStdString();
        }
        const QStringList names = treeOf(session.m_strCacheFolder);
        EXPECT_EQ(names.filter(QStringLiteral(".part")), QStringList()) << i;
        EXPECT_EQ(names.filter(QStringLiteral("$mosquelbu")), QStringList()) << i;
    }
    // Both kinds have to occur, or one of the two branches above would have gone unchecked.
    EXPECT_GT(whole, 0);
    EXPECT_GT(standIns, 0) << "the server broke some transfers";
}

INSTANTIATE_TEST_SUITE_P(SizeOrMlst, RandomDropTest,
                         ::testing::Values(FtpTestServer::Behaviour::RandomDrops, FtpTestServer::Behaviour::RandomDropsMlst));

} // namespace

namespace {

TEST(ActiveModeTest, ADataConnectionIsTakenOnlyFromTheServer)
{
    // In active mode the client announces a port and takes the first connection that comes to
    // it; here a stranger on another address comes first, each second time, with a listing of
    // its own, and reads whatever it is sent.
    TempDir remote;
    TempDir local;
    TreeBuilder(remote.path()).file(QStringLiteral("real.txt"), "on the site");
    const QString log = local.file(QStringLiteral("intruder.log"));
    FtpTestServer::Options options;
    options.intruderLog = log;
    QString why;
    const auto server = FtpTestServer::startReal(remote.path(), kLogin, kPassword, 0, &why, options);
    ASSERT_TRUE(server) << why.toStdString();
    TraceLines trace;
    CFtpSession session{&trace};
    CFtpSite site = siteFor(server->port());
    // Switches to active mode, where the server connects to the client for the data. It has to be
    // set before the site is handed to ConnectFtp.
    site.m_bPassive = 0;
    ASSERT_TRUE(session.ConnectFtp(site, nullptr)) << traceText(trace).toStdString();
    CFtpCacheBuilder cache{session};
    CFtpTransfer transfer{session, cache};

    ASSERT_EQ(cache.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, -1, false, false), 1)
        << traceText(trace).toStdString();
    // The listing also fetches the small file, so its content in the cache shows that more than
    // the name came from the real server.
    EXPECT_EQ(testsupport::readFile(session.m_strCacheFolder + QStringLiteral("/real.txt")), QByteArray("on the site"));
    EXPECT_FALSE(QFile::exists(session.m_strCacheFolder + QStringLiteral("/planted.txt"))) << "nothing of the stranger's listing";

    const QByteArray content(300000, 'u');
    TreeBuilder(local.path()).file(QStringLiteral("up.bin"), content);
    ASSERT_EQ(transfer.UploadFile(session.m_pFtpConnection, -1, local.file(QStringLiteral("up.bin")), QStringLiteral("/up.bin"),
                                  content.size(), 2),
              1)
        << traceText(trace).toStdString();
    EXPECT_EQ(testsupport::readFile(remote.path() + QStringLiteral("/up.bin")), content) << "the server got the file";
    // The session is closed before the log is read, so no further data connection can add lines
    // while they are counted.
    session.OnDisconnectFtp();

    // The stranger came to the listing and to the upload, got nothing, and was traced each time.
    QStringList lines;
    // The log is written on the other side and may lag behind, so it is read again until every
    // "intruded" line has its "got" line. The wait is limited to 100 times 50 ms, about five
    // seconds; after that the checks below report what is missing.
    for (int i = 0; i < 100; ++i) {
        lines = QString::fromUtf8(testsupport::readFile(log)).split(u'\n', Qt::SkipEmptyParts);
        if (lines.filter(QStringLiteral("got ")).size() >= lines.filter(QStringLiteral("intruded ")).size())
            break;
        QThread::msleep(50);
    }
    // One for the listing and one for the upload are the least there must be. More are allowed, so
    // the other counts are compared with this number and not with 2.
    EXPECT_GE(lines.filter(QStringLiteral("intruded ")).size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("got ")).size(), lines.filter(QStringLiteral("intruded ")).size());
    for (const QString& line : lines.filter(QStringLiteral("got ")))
        EXPECT_EQ(line, QStringLiteral("got 0")) << "the stranger was sent nothing";
    // Each visit must have left its refusal in the trace. Fewer lines would mean that a stranger
    // was turned away silently or not at all.
    EXPECT_EQ(countLines(trace, QStringLiteral("Refused a data connection from 127.0.0.2")), lines.filter(QStringLiteral("intruded ")).size())
        << traceText(trace).toStdString();
}

} // namespace
