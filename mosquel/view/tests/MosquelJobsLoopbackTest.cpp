// The compare view's commands that change the two sides, against FTP servers on the loopback
// interface: copies both ways as worker jobs with their queue rows, deletes on both sides, a
// failed transfer given again, Cancel, the end of the view with jobs running, roots set from
// rows, new folders and renames on the site, and the enabling of the commands.
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/TransferQueue.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "net/FtpClient.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/files/FileHelpers.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

#include <map>

namespace {

using testsupport::DialogAnswers;
using testsupport::TempDir;
using testsupport::TreeBuilder;

constexpr int kJobWaitMs = 60000;

/// Every file below root by its relative path, with its bytes (bookkeeping names left out
/// when asked).
std::map<QString, QByteArray> readTree(const QString& root, bool skipBookkeeping = true)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (skipBookkeeping && path.contains(QStringLiteral("$mosquel")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

/// Every entry below root with its size and time: what must stay untouched.
QStringList snapshot(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        lines << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

QString rowStatus(const CTransferQueue& queue, int index = -1)
{
    const std::vector<TransferEntry> rows = queue.snapshot();
    if (rows.empty())
        return QStringLiteral("<no row>");
    return index < 0 ? rows.back().status : rows.at(size_t(index)).status;
}

class JobsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
        QDir().mkpath(localRoot());
        QDir().mkpath(outside());
        TreeBuilder(outside()).file("keep.txt", "never touched").file("sub/also.txt", "nor this");
    }

    void TearDown() override
    {
        m_doc.reset();
        m_view.reset();
        m_server.reset();
    }

    QString localRoot() const { return m_top.path() + QStringLiteral("/local"); }
    QString outside() const { return m_top.path() + QStringLiteral("/outside"); }

    /// The view on the local root, connected to the server on port; the remote files below the
    /// cache download limit come with the listing unless limit says otherwise.
    void openView(int port, qint64 cacheLimit = 10240)
    {
        m_view = std::make_unique<CMosquelView>(nullptr, m_filter);
        m_view->resize(1200, 600);
        m_view->SetTransferQueue(&m_queue);
        m_view->m_bDeleteRowOfGoodXfer = false;
        m_view->m_nCacheDownloadLimit = cacheLimit;
        m_doc = std::make_unique<CZandrelDoc>(m_view->Model());
        m_doc->GetRootFolders().m_strFiles[0] = localRoot();
        m_doc->GetRootFolders().m_nNextFile = 1;
        QString message;
        ASSERT_TRUE(m_view->ConnectToSite(ftptest::siteFor(port), &message))
            << message.toStdString() << ftptest::traceText(m_view->Trace()).toStdString();
    }

    void startRealServer()
    {
        QString why;
        m_server = FtpTestServer::startReal(m_remote.path(), ftptest::kLogin, ftptest::kPassword, 0, &why);
        ASSERT_TRUE(m_server) << why.toStdString();
    }

    /// Selects exactly the rows of these names (files or folders).
    void select(const QStringList& names)
    {
        m_view->DeselectAllItems();
        for (const QString& name : names) {
            int row = m_view->FindRow(name, TREEITEM_FOLDER);
            if (row < 0)
                row = m_view->FindRow(name, TREEITEM_FILE);
            ASSERT_GE(row, 0) << name.toStdString() << "\n" << m_view->DumpRows().join(u'\n').toStdString();
            m_view->selectionModel()->select(m_view->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    const struct_TreeItem* item(const QString& name, int type) const
    {
        return m_view->GetTreeItem(m_view->FindRow(name, type));
    }

    void waitForJobs()
    {
        ASSERT_TRUE(m_view->WaitForJobs(kJobWaitMs)) << ftptest::traceText(m_view->Trace()).toStdString();
    }

    std::string trace() const { return ftptest::traceText(m_view->Trace()).toStdString(); }

    /// Takes every row off the transfer queue.
    void clearQueue()
    {
        QVector<int> ids;
        for (const TransferEntry& row : m_queue.snapshot())
            ids << row.id;
        m_queue.OnDelete(ids);
    }

    /// The status text of each queue row by its file name.
    std::map<QString, QString> rowStatuses() const
    {
        std::map<QString, QString> status;
        for (const TransferEntry& row : m_queue.snapshot())
            status[row.fileName] = row.status;
        return status;
    }

    /// The size the site holds under a name, asked on a connection of its own; -1 when it holds
    /// none, -2 when the server cannot be reached.
    qint64 siteSize(const QString& name) const
    {
        net::FtpEndpoint endpoint;
        endpoint.server = QStringLiteral("127.0.0.1");
        endpoint.port = m_server->port();
        endpoint.login = ftptest::kLogin;
        endpoint.password = ftptest::kPassword;
        endpoint.passive = true;
        endpoint.tls = net::FtpTls::Off;
        net::FtpClient client;
        if (!client.open(endpoint))
            return -2;
        QString reply;
        if (!client.command(QStringLiteral("/"), QStringLiteral("SIZE ") + name, &reply))
            return -1;
        return reply.section(u' ', 1, 1).trimmed().toLongLong();
    }

    TempDir m_top;
    TempDir m_remote;
    DisplayFilter m_filter;
    CTransferQueue m_queue;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<CMosquelView> m_view;
    std::unique_ptr<CZandrelDoc> m_doc;
};

// ---- Copy both ways, delete both sides ---------------------------------------------------------

TEST_F(JobsFixture, AFolderOf500FilesGoesUpAndComesBackByteExact)
{
    TreeBuilder local(localRoot());
    for (int i = 0; i < 500; ++i)
        local.sizedFile(QStringLiteral("bulk/%1/f%2.bin").arg(i % 7).arg(i), (i * 397) % 9000, i);
    local.file("bulk/empty.txt", "");
    const std::map<QString, QByteArray> original = readTree(localRoot() + "/bulk");
    ASSERT_EQ(original.size(), 501u);
    startRealServer();
    openView(m_server->port());
    const QStringList outsideBefore = snapshot(outside());

    // Up: one job, one row, the site holds every byte, the row shows both sides.
    select({"bulk"});
    m_view->CopySelectedItems(1);
    waitForJobs();
    ASSERT_EQ(m_queue.snapshot().size(), 1u);
    EXPECT_EQ(rowStatus(m_queue), QStringLiteral("Completed")) << trace();
    EXPECT_EQ(m_queue.snapshot().back().operation, QStringLiteral("UPLOAD"));
    EXPECT_EQ(m_queue.snapshot().back().message, QStringLiteral("Complete."));
    EXPECT_EQ(readTree(m_remote.path() + "/bulk"), original);
    ASSERT_TRUE(item("bulk", TREEITEM_FOLDER));
    EXPECT_EQ(item("bulk", TREEITEM_FOLDER)->nStatus, STATUS_DIR_BOTH);
    EXPECT_EQ(m_queue.activeCount(), 0);

    // Delete on the left: the folder goes from the disk, the row keeps the site's side.
    DialogAnswers answers;
    answers.always(IDYES, {}, QStringLiteral("At least one item is a folder"));
    select({"bulk"});
    m_view->DeleteSelectedItems(0);
    EXPECT_FALSE(QFileInfo::exists(localRoot() + "/bulk"));
    ASSERT_TRUE(item("bulk", TREEITEM_FOLDER));
    EXPECT_EQ(item("bulk", TREEITEM_FOLDER)->nStatus, STATUS_DIR_RIGHT);

    // Down: the whole folder comes back from the site.
    select({"bulk"});
    m_view->CopySelectedItems(0);
    waitForJobs();
    EXPECT_EQ(rowStatus(m_queue), QStringLiteral("Completed")) << trace();
    EXPECT_EQ(m_queue.snapshot().back().operation, QStringLiteral("DOWNLOAD"));
    EXPECT_EQ(readTree(localRoot() + "/bulk"), original);
    EXPECT_EQ(item("bulk", TREEITEM_FOLDER)->nStatus, STATUS_DIR_BOTH);

    // Delete on the site: the remote folder and its cache image go, the row keeps the left.
    select({"bulk"});
    m_view->DeleteSelectedItems(1);
    EXPECT_FALSE(QFileInfo::exists(m_remote.path() + "/bulk")) << trace();
    EXPECT_FALSE(QFileInfo::exists(m_view->Session().m_strCacheFolder + "/bulk"));
    ASSERT_TRUE(item("bulk", TREEITEM_FOLDER));
    EXPECT_EQ(item("bulk", TREEITEM_FOLDER)->nStatus, STATUS_DIR_LEFT);
    EXPECT_EQ(readTree(localRoot() + "/bulk"), original);

    // And on the left as well: the row goes.
    select({"bulk"});
    m_view->DeleteSelectedItems(0);
    EXPECT_EQ(m_view->FindRow("bulk", TREEITEM_FOLDER), -1);
    EXPECT_EQ(snapshot(outside()), outsideBefore);
}

TEST_F(JobsFixture, FilesGoBothWaysEachOnItsOwnRowAndIntoNewFolders)
{
    TreeBuilder(localRoot()).file("up.txt", "to the site").file("lonly/inner.txt", "in a folder the site lacks");
    TreeBuilder(m_remote.path()).file("down.txt", "from the site").sizedFile("big.bin", 50000, 3);
    startRealServer();
    openView(m_server->port());

    select({"up.txt", "down.txt"});
    // Several rows of mixed sides: an upload takes only those present on the left.
    EXPECT_FALSE(m_view->IsCommandEnabled(CMosquelView::CmdUpload));
    select({"up.txt"});
    m_view->CopySelectedItems(1);
    select({"down.txt", "big.bin"});
    m_view->CopySelectedItems(0);
    EXPECT_GE(ftptest::countLines(m_view->Trace(), QStringLiteral("Ready for new command.")), 2);
    waitForJobs();
    const std::vector<TransferEntry> rows = m_queue.snapshot();
    ASSERT_EQ(rows.size(), 3u);
    for (const TransferEntry& row : rows)
        EXPECT_EQ(row.status, QStringLiteral("Completed")) << row.fileName.toStdString() << trace();
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("up.txt"), QByteArray("to the site"));
    EXPECT_EQ(TreeBuilder(localRoot()).read("down.txt"), QByteArray("from the site"));
    EXPECT_EQ(TreeBuilder(localRoot()).read("big.bin"), TreeBuilder::pattern(50000, 3));
    // A downloaded file gets the mode any new file gets here, not the cache's private one.
    QFile probe(m_top.path() + "/probe");
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    EXPECT_EQ(QFileInfo(localRoot() + "/down.txt").permissions(), QFileInfo(probe.fileName()).permissions());
    for (const char* name : {"up.txt", "down.txt", "big.bin"})
        EXPECT_EQ(item(QString::fromLatin1(name), TREEITEM_FILE)->nStatus, STATUS_FILE_SAME) << name;

    // A file inside a folder the site lacks: the remote folder is made, its cache folder is
    // marked listed, and the row shows both sides.
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow("lonly", TREEITEM_FOLDER)));
    select({"inner.txt"});
    m_view->CopySelectedItems(1);
    waitForJobs();
    EXPECT_EQ(rowStatus(m_queue), QStringLiteral("Completed")) << trace();
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("lonly/inner.txt"), QByteArray("in a folder the site lacks"));
    EXPECT_TRUE(IsFolderUpdated(m_view->Session().m_strCacheFolder + "/lonly"));
    EXPECT_EQ(item("inner.txt", TREEITEM_FILE)->nStatus, STATUS_FILE_SAME);
    EXPECT_EQ(item("lonly", TREEITEM_FOLDER)->nStatus, STATUS_DIR_BOTH);
}

TEST_F(JobsFixture, OverwritingAFolderAsksOnceAndNoStopsEverything)
{
    TreeBuilder(localRoot()).file("a/x.txt", "new a").file("b/y.txt", "new b");
    TreeBuilder(m_remote.path()).file("a/x.txt", "old a").file("b/y.txt", "old b");
    startRealServer();
    openView(m_server->port());
    DialogAnswers answers;
    answers.answer(IDNO, {}, QStringLiteral("overwrite the existing folder from Left to Right"));
    select({"a", "b"});
    m_view->CopySelectedItems(1);
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(m_view->OpenJobs(), 0);
    EXPECT_TRUE(m_queue.snapshot().empty());
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("a/x.txt"), QByteArray("old a"));

    answers.answer(IDYES, {}, QStringLiteral("Do you want to continue?"));
    m_view->CopySelectedItems(1);
    waitForJobs();
    EXPECT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("a/x.txt"), QByteArray("new a"));
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("b/y.txt"), QByteArray("new b"));
    // No backup of the replaced folders is left on the site.
    EXPECT_EQ(QDir(m_remote.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"a", "b"}));
}

// ---- Failures, resubmit, Cancel, the end of the view ------------------------------------------

TEST_F(JobsFixture, AFailedDownloadIsResubmittedOnItsOwnRow)
{
    // The server breaks the first two RETRs: the transfer's own second attempt fails too.
    const QByteArray listing = "-rw-r--r-- 1 u g 100000 Jan 10 2023 drop.bin\r\n";
    QString why;
    m_server = FtpTestServer::startScripted(FtpTestServer::Behaviour::DropRetrTwice, listing, &why);
    ASSERT_TRUE(m_server) << why.toStdString();
    openView(m_server->port(), 0);
    select({"drop.bin"});
    m_view->CopySelectedItems(0);
    waitForJobs();
    ASSERT_EQ(m_queue.snapshot().size(), 1u);
    TransferEntry row = m_queue.snapshot().front();
    EXPECT_EQ(row.status, QStringLiteral("Failed")) << trace();
    EXPECT_EQ(row.message, QStringLiteral("Failed to download file."));
    EXPECT_FALSE(QFileInfo::exists(localRoot() + "/drop.bin"));
    EXPECT_TRUE(m_queue.CanResubmit({row.id}));

    m_view->ResubmitTransfer(row.id, row.fileName, row.localPath, row.ftpPath, row.operation, row.message);
    waitForJobs();
    ASSERT_EQ(m_queue.snapshot().size(), 1u) << "the resubmit reuses the row";
    row = m_queue.snapshot().front();
    EXPECT_EQ(row.status, QStringLiteral("Completed")) << trace();
    EXPECT_EQ(row.message, QStringLiteral("Complete."));
    EXPECT_EQ(m_queue.activeCount(), 0);
    EXPECT_EQ(TreeBuilder(localRoot()).read("drop.bin"), QByteArray(100000, 'x'));
    EXPECT_EQ(ftptest::countLines(m_view->Trace(), QStringLiteral("RETRY: downloding \"drop.bin\".")), 1);
    EXPECT_EQ(ftptest::countLines(m_view->Trace(), QStringLiteral("\"drop.bin\" downloaded.")), 1);
    EXPECT_EQ(item("drop.bin", TREEITEM_FILE)->nStatus, STATUS_FILE_SAME);
}

TEST_F(JobsFixture, AJobWithoutAConnectionEndsItsRowAsFailed)
{
    TreeBuilder(localRoot()).file("a.txt", "a").file("b.txt", "b");
    startRealServer();
    openView(m_server->port());
    m_server.reset();   // the site goes away after the listing
    select({"a.txt", "b.txt"});
    m_view->CopySelectedItems(1);
    waitForJobs();
    const std::vector<TransferEntry> rows = m_queue.snapshot();
    ASSERT_EQ(rows.size(), 2u);
    for (const TransferEntry& row : rows) {
        EXPECT_EQ(row.status, QStringLiteral("Failed")) << row.fileName.toStdString();
        EXPECT_EQ(row.message, QStringLiteral("The FTP connection was lost."));
    }
    EXPECT_EQ(m_queue.activeCount(), 0);
    EXPECT_EQ(ftptest::countLines(m_view->Trace(), QStringLiteral("The FTP connection was lost.")), 2);
    EXPECT_EQ(item("a.txt", TREEITEM_FILE)->nStatus, STATUS_FILE_LEFT);
}

// Uploads and downloads through a server that breaks about one transfer in three at a random
// byte: every file is either whole under its final name or its row says it failed, and nothing
// outside the local root and the connection's cache changes. More rounds:
// MOSQUEL_JOB_FAULT_ROUNDS.
TEST_F(JobsFixture, DroppedDataConnectionsNeverLeaveAPartialFile)
{
    const int rounds = qMax(1, qEnvironmentVariableIntValue("MOSQUEL_JOB_FAULT_ROUNDS"));
    QString why;
    m_server = FtpTestServer::startScripted(FtpTestServer::Behaviour::RandomDrops, QByteArray(), &why);
    ASSERT_TRUE(m_server) << why.toStdString();
    constexpr int kFiles = 120;
    QRandomGenerator random(4711);
    std::map<QString, QByteArray> content;
    TreeBuilder local(localRoot());
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
        content[name] = TreeBuilder::pattern(random.bounded(1, 60000), i);
        local.file(name, content[name]);
    }
    openView(m_server->port());
    const QString cacheRoot = GetSessionCacheRoot();
    const QString cacheFolder = m_view->Session().m_strCacheFolder;
    const QStringList outsideBefore = snapshot(outside());
    auto cacheOutsideConnection = [&] {
        QStringList lines = snapshot(cacheRoot);
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(cacheFolder); }),
                    lines.end());
        return lines;
    };
    const QStringList cacheBefore = cacheOutsideConnection();
    int copies = 0;

    std::map<QString, QByteArray> before;   // what the site held whole before the round
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) {
            // Every round copies every file: new content, so that the site's copy is replaced.
            for (auto& [name, bytes] : content) {
                bytes = TreeBuilder::pattern(random.bounded(1, 60000), round * 1000 + int(bytes.size() % 997));
                TreeBuilder(localRoot()).file(name, bytes);
            }
            m_view->AutoRefresh();
        }
        clearQueue();
        // Up: every local file the site does not hold whole yet.
        QStringList names;
        for (const auto& [name, bytes] : content) {
            Q_UNUSED(bytes);
            const struct_TreeItem* file = item(name, TREEITEM_FILE);
            if (file && ItemHasSide(file, 0) && file->nStatus != STATUS_FILE_SAME)
                names << name;
        }
        select(names);
        m_view->CopySelectedItems(1);
        waitForJobs();
        copies += int(names.size());
        std::map<QString, QString> status = rowStatuses();
        for (const QString& name : names) {
            ASSERT_TRUE(status[name] == u"Completed" || status[name] == u"Failed") << name.toStdString();
            // What the site holds under the final name: the whole file, or nothing.
            const qint64 size = siteSize(name);
            ASSERT_NE(size, -2) << "no connection for the check";
            if (status[name] == u"Completed") {
                EXPECT_EQ(size, content[name].size()) << name.toStdString();
            } else {
                const bool previous = before.count(name) && size == before[name].size();
                EXPECT_TRUE(size == -1 || size == content[name].size() || previous)
                    << name.toStdString() << " partial: " << size;
            }
        }

        // Down: the local copies of what went up go, then come back from the site.
        QStringList downs;
        for (const QString& name : names) {
            if (status[name] == u"Completed") {
                QFile::remove(localRoot() + u'/' + name);
                downs << name;
            }
        }
        m_view->AutoRefresh();
        clearQueue();
        select(downs);
        m_view->CopySelectedItems(0);
        waitForJobs();
        copies += int(downs.size());
        status = rowStatuses();
        for (const QString& name : downs) {
            before[name] = content[name];
            const QString path = localRoot() + u'/' + name;
            if (status[name] == u"Completed") {
                EXPECT_EQ(TreeBuilder(localRoot()).read(name), content[name]) << name.toStdString();
            } else {
                EXPECT_FALSE(QFileInfo::exists(path)) << name.toStdString() << " partial";
            }
            // The cache copy is whole whatever happened.
            EXPECT_EQ(TreeBuilder(cacheFolder).read(name), content[name]) << name.toStdString();
            // No temporary file is left beside it.
        }
        EXPECT_TRUE(QDir(localRoot()).entryList({QStringLiteral("*$mosquel*")}, QDir::Files | QDir::Hidden).isEmpty());
        // Files that failed come back on the next round (their rows end as the site allows).
        for (auto& [name, bytes] : content) {
            if (!QFileInfo::exists(localRoot() + u'/' + name))
                TreeBuilder(localRoot()).file(name, bytes);
        }
        m_view->AutoRefresh();
    }
    EXPECT_GE(copies, 160 * rounds);
    EXPECT_EQ(snapshot(outside()), outsideBefore);
    EXPECT_EQ(cacheOutsideConnection(), cacheBefore);
}

TEST_F(JobsFixture, CancelStopsAFolderCopyAndTheEndOfTheViewWaitsForItsJobs)
{
    TreeBuilder local(localRoot());
    for (int i = 0; i < 400; ++i)
        local.sizedFile(QStringLiteral("big/f%1.bin").arg(i), 20000, i);
    TreeBuilder(m_remote.path()).file("big/old.txt", "the previous folder");
    startRealServer();
    openView(m_server->port());
    DialogAnswers answers;
    answers.always(IDYES, {}, QStringLiteral("overwrite the existing folder"));

    // The command returns at once: the job has its row and runs on.
    select({"big"});
    m_view->CopySelectedItems(1);
    ASSERT_EQ(m_view->OpenJobs(), 1);
    ASSERT_EQ(m_queue.activeCount(), 1);
    const int id = m_queue.snapshot().front().id;
    m_queue.OnCancel({id});
    waitForJobs();
    EXPECT_EQ(rowStatus(m_queue), QStringLiteral("Cancelled")) << trace();
    EXPECT_EQ(m_queue.snapshot().front().message, QStringLiteral("Cancelled."));
    // The site has its previous folder back, and nothing of the cancelled one.
    EXPECT_EQ(readTree(m_remote.path()), (std::map<QString, QByteArray>{{"big/old.txt", "the previous folder"}}));
    EXPECT_EQ(QDir(m_remote.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"big"}));

    // The view ends while a copy runs: the copy is cancelled and over before the view is gone.
    select({"big"});
    m_view->CopySelectedItems(1);
    ASSERT_EQ(m_queue.activeCount(), 1);
    m_doc.reset();
    m_view.reset();
    EXPECT_EQ(m_queue.activeCount(), 0);
    const QString status = m_queue.snapshot().back().status;
    EXPECT_TRUE(status == u"Cancelled" || status == u"Completed") << status.toStdString();
}

// ---- Drops, drags between the panes and paste --------------------------------------------------

namespace {

/// The row whose item on side has this full path; -1 when none.
int rowOfPath(const CMosquelView& view, const QString& path, int side)
{
    const std::vector<struct_TreeItem*> items = view.RowItems();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        if (ItemHasSide(items[row], side) && ItemFullPath(items[row], side) == path)
            return row;
    }
    return -1;
}

/// The rows by file name: operation and status.
std::map<QString, QString> rowsByName(const CTransferQueue& queue)
{
    std::map<QString, QString> rows;
    for (const TransferEntry& row : queue.snapshot())
        rows[row.fileName] = row.operation + u' ' + row.status;
    return rows;
}

} // namespace

TEST_F(JobsFixture, DropsDragsAndPasteRunEachTransferAsAJobOfItsOwn)
{
    TreeBuilder(localRoot())
        .file("one.txt", "first dropped file\n")
        .sizedFile("two.bin", 70000, 2)
        .file("fold/a.txt", "a in a folder\n")
        .file("fold/sub/b.bin", TreeBuilder::pattern(30000, 5))
        .file("pasted.txt", "from the clipboard\n")
        .file("ltarget/keep.txt", "k");
    TreeBuilder(m_remote.path())
        .file("target/there.txt", "already there\n")
        .sizedFile("rbig.bin", 40000, 7) // beyond the cache limit: only its placeholder is cached
        .file("rfold/x.txt", "x from the site\n")
        .sizedFile("rfold/deep/y.bin", 25000, 9);
    startRealServer();
    openView(m_server->port());
    const QString cache = m_view->Session().m_strCacheFolder;
    const QStringList outsideBefore = snapshot(outside());
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow("target", TREEITEM_FOLDER)));

    // Local files and a folder dropped onto the site's folder: one job each, all at once; the
    // drop returns while they run.
    const int targetRow = m_view->FindRow("target", TREEITEM_FOLDER);
    const QRect rect = m_view->visualRect(m_view->ListModel()->index(targetRow, 0));
    const QPoint onTarget(m_view->columnViewportPosition(m_view->ListModel()->columnCount() / 2) + 20, rect.center().y());
    std::unique_ptr<QMimeData> dropped(
        filesData({localRoot() + "/one.txt", localRoot() + "/two.bin", localRoot() + "/fold"}));
    ASSERT_TRUE(m_view->DropMimeData(dropped.get(), onTarget)) << trace();
    EXPECT_EQ(m_view->OpenJobs(), 3);
    EXPECT_EQ(m_queue.snapshot().size(), 3u);
    waitForJobs();
    EXPECT_EQ(rowsByName(m_queue), (std::map<QString, QString>{{"one.txt", "UPLOAD Completed"},
                                                               {"two.bin", "UPLOAD Completed"},
                                                               {"fold/", "UPLOAD Completed"}}))
        << trace();
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("target/one.txt"), QByteArray("first dropped file\n"));
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("target/two.bin"), TreeBuilder::pattern(70000, 2));
    EXPECT_EQ(readTree(m_remote.path() + "/target/fold"), readTree(localRoot() + "/fold"));
    EXPECT_EQ(readTree(cache + "/target/fold"), readTree(localRoot() + "/fold"));
    EXPECT_EQ(TreeBuilder(cache).read("target/two.bin"), TreeBuilder::pattern(70000, 2));
    // The new items have their rows, selected.
    for (const char* name : {"one.txt", "two.bin", "fold"}) {
        const int row = rowOfPath(*m_view, cache + "/target/" + name, 1);
        ASSERT_GE(row, 0) << name;
        EXPECT_TRUE(m_view->IsRowSelected(row)) << name;
    }

    // A remote file (only listed) and a remote folder dragged onto a local folder.
    clearQueue();
    qint64 listedSize = 0;
    ASSERT_TRUE(GetCachedFileSize(cache + "/rbig.bin", &listedSize)) << "rbig.bin is only listed";
    EXPECT_EQ(m_view->CopyFilesDirsTo({cache + "/rbig.bin", cache + "/rfold"}, localRoot() + "/ltarget", 0, true), 2);
    waitForJobs();
    EXPECT_EQ(rowsByName(m_queue),
              (std::map<QString, QString>{{"rbig.bin", "DOWNLOAD Completed"}, {"rfold/", "DOWNLOAD Completed"}}))
        << trace();
    EXPECT_EQ(TreeBuilder(localRoot()).read("ltarget/rbig.bin"), TreeBuilder::pattern(40000, 7));
    EXPECT_EQ(readTree(localRoot() + "/ltarget/rfold"), readTree(m_remote.path() + "/rfold"));
    EXPECT_EQ(TreeBuilder(cache).read("rbig.bin"), TreeBuilder::pattern(40000, 7)) << "downloaded through the cache";
    EXPECT_TRUE(QDir(localRoot() + "/ltarget").entryList({"*$mosquel*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // A paste onto the site's folder.
    clearQueue();
    m_view->SelectOnlyRow(m_view->FindRow("target", TREEITEM_FOLDER));
    QApplication::clipboard()->setMimeData(filesData({localRoot() + "/pasted.txt"}));
    EXPECT_EQ(m_view->PasteFileFromClipboard(1), 1);
    waitForJobs();
    EXPECT_EQ(rowsByName(m_queue), (std::map<QString, QString>{{"pasted.txt", "UPLOAD Completed"}})) << trace();
    EXPECT_EQ(TreeBuilder(m_remote.path()).read("target/pasted.txt"), QByteArray("from the clipboard\n"));
    EXPECT_EQ(m_queue.activeCount(), 0);
    EXPECT_EQ(snapshot(outside()), outsideBefore);
}

TEST_F(JobsFixture, AFailedDragFromTheSiteLeavesNoPartialFileAndItsRowFailed)
{
    // The server breaks the first two RETRs: the download's own second attempt fails too.
    const QByteArray listing = "-rw-r--r-- 1 u g 100000 Jan 10 2023 drop.bin\r\n";
    QString why;
    m_server = FtpTestServer::startScripted(FtpTestServer::Behaviour::DropRetrTwice, listing, &why);
    ASSERT_TRUE(m_server) << why.toStdString();
    TreeBuilder(localRoot()).file("into/keep.txt", "k");
    openView(m_server->port(), 0);
    const QString cache = m_view->Session().m_strCacheFolder;
    EXPECT_EQ(m_view->CopyFilesDirsTo({cache + "/drop.bin"}, localRoot() + "/into", 0, true), 1);
    waitForJobs();
    ASSERT_EQ(m_queue.snapshot().size(), 1u);
    const TransferEntry row = m_queue.snapshot().front();
    EXPECT_EQ(row.status, QStringLiteral("Failed")) << trace();
    EXPECT_EQ(row.operation, QStringLiteral("DOWNLOAD"));
    EXPECT_EQ(row.message, QStringLiteral("Failed to download a file."));
    EXPECT_EQ(m_queue.activeCount(), 0);
    EXPECT_EQ(QDir(localRoot() + "/into").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"keep.txt"});
    // The cache keeps the placeholder of the file, no partial download.
    EXPECT_EQ(GetFileSize64(cache + "/drop.bin"), 0);
    EXPECT_TRUE(QDir(cache).entryList({"*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// One drop of many local files onto the site and the drag of them back, through a server that
// breaks about one transfer in three at a random byte: each item is whole under its final name
// on the site, in the cache image and in the local folder, or its row says it failed and that
// place holds nothing of it; nothing outside the local root and the connection's cache changes.
TEST_F(JobsFixture, DropsUnderDroppedDataConnectionsNeverLeaveAPartialFile)
{
    QString why;
    m_server = FtpTestServer::startScripted(FtpTestServer::Behaviour::RandomDrops, QByteArray(), &why);
    ASSERT_TRUE(m_server) << why.toStdString();
    constexpr int kFiles = 60;
    QRandomGenerator random(815);
    std::map<QString, QByteArray> content;
    QStringList sources;
    TreeBuilder source(m_top.path() + "/from");
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("d%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        content[name] = TreeBuilder::pattern(random.bounded(1, 60000), i);
        source.file(name, content[name]);
        sources << m_top.path() + "/from/" + name;
    }
    QDir().mkpath(localRoot() + "/back");
    openView(m_server->port());
    const QString cache = m_view->Session().m_strCacheFolder;
    const QStringList outsideBefore = snapshot(outside());


    EXPECT_EQ(m_view->CopyFilesDirsTo(sources, cache, 1, true), kFiles);
    EXPECT_EQ(m_view->OpenJobs(), kFiles) << "one job per item, all started at once";
    waitForJobs();
    std::map<QString, QString> status = rowStatuses();
    QStringList arrived;
    for (const auto& [name, bytes] : content) {
        ASSERT_TRUE(status[name] == u"Completed" || status[name] == u"Failed") << name.toStdString();
        const QString cached = cache + u'/' + name;
        const qint64 size = siteSize(name);
        ASSERT_NE(size, -2) << "no connection for the check";
        if (status[name] == u"Completed") {
            EXPECT_EQ(size, bytes.size()) << name.toStdString();
            EXPECT_EQ(TreeBuilder(cache).read(name), bytes) << name.toStdString();
            arrived << cached;
        } else {
            EXPECT_EQ(size, -1) << name.toStdString() << " partial on the site";
            EXPECT_FALSE(QFileInfo::exists(cached)) << name.toStdString() << " in the cache after a failed upload";
        }
    }
    EXPECT_FALSE(arrived.isEmpty());
    int failures = kFiles - int(arrived.size());

    // Back: every file that arrived, dragged from the site onto a local folder.
    clearQueue();
    EXPECT_EQ(m_view->CopyFilesDirsTo(arrived, localRoot() + "/back", 0, true), int(arrived.size()));
    waitForJobs();
    status = rowStatuses();
    for (const QString& cached : arrived) {
        const QString name = cached.section(u'/', -1);
        ASSERT_TRUE(status[name] == u"Completed" || status[name] == u"Failed") << name.toStdString();
        if (status[name] == u"Completed") {
            EXPECT_EQ(TreeBuilder(localRoot()).read("back/" + name), content[name]) << name.toStdString();
        } else {
            ++failures;
            EXPECT_FALSE(QFileInfo::exists(localRoot() + "/back/" + name)) << name.toStdString() << " partial";
        }
        // The cache copy is whole whatever happened.
        EXPECT_EQ(TreeBuilder(cache).read(name), content[name]) << name.toStdString();
    }
    EXPECT_GT(failures, 0) << "the server broke no transfer";
    EXPECT_TRUE(QDir(localRoot() + "/back").entryList({"*$mosquel*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(cache).entryList({"*$mosquel*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(snapshot(outside()), outsideBefore);
}

// ---- Roots, new folders, renames -------------------------------------------------------------

TEST_F(JobsFixture, TheRemoteRootChangesOnlyAfterASuccessfulListing)
{
    TreeBuilder(localRoot()).file("top.txt", "t").file("both/l.txt", "l");
    TreeBuilder(m_remote.path()).file("both/sub/deep.txt", "d").file("both/r.txt", "r").file("gone/x.txt", "x");
    startRealServer();
    openView(m_server->port());
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/"));

    ASSERT_TRUE(m_view->SetAsRoot(m_view->FindRow("both", TREEITEM_FOLDER), 1)) << trace();
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/both"));
    EXPECT_GE(m_view->FindRow("sub", TREEITEM_FOLDER), 0);
    EXPECT_GE(m_view->FindRow("r.txt", TREEITEM_FILE), 0);
    // ".." on the site goes one level up.
    ASSERT_TRUE(m_view->SetAsRoot(m_view->FindRow("..", TREEITEM_FOLDER), 1)) << trace();
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/"));

    // A folder the site no longer has: the listing fails and the root stays.
    ASSERT_TRUE(QDir(m_remote.path() + "/gone").removeRecursively());
    EXPECT_FALSE(m_view->SetAsRoot(m_view->FindRow("gone", TREEITEM_FOLDER), 1));
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/"));
    EXPECT_GE(m_view->FindRow("gone", TREEITEM_FOLDER), 0);

    // On the left the folder becomes the local root; a file is refused.
    ASSERT_TRUE(m_view->SetAsRoot(m_view->FindRow("both", TREEITEM_FOLDER), 0));
    EXPECT_EQ(m_doc->GetRootFolders().m_strFiles[0], localRoot() + "/both");
    EXPECT_GE(m_view->FindRow("l.txt", TREEITEM_FILE), 0);
    DialogAnswers answers;
    answers.answer(IDOK, {}, QStringLiteral("Internal Error: NULL pItem"));
    EXPECT_FALSE(m_view->SetAsRoot(m_view->FindRow("l.txt", TREEITEM_FILE), 0));
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(JobsFixture, ANewRemoteFolderIsShownOnlyAfterTheSiteMadeIt)
{
    TreeBuilder(localRoot()).file("a.txt", "a");
    TreeBuilder(m_remote.path()).file("a.txt", "a");
    startRealServer();
    openView(m_server->port());
    const QString cache = m_view->Session().m_strCacheFolder;
    select({"a.txt"});
    const QString first = m_view->CreateNewFolder(1);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("new_folder"));
    EXPECT_TRUE(QFileInfo(m_remote.path() + "/new_folder").isDir());
    EXPECT_TRUE(IsFolderUpdated(cache + "/new_folder"));
    ASSERT_GE(m_view->FindRow("new_folder", TREEITEM_FOLDER), 0);
    EXPECT_EQ(item("new_folder", TREEITEM_FOLDER)->nStatus, STATUS_DIR_RIGHT);

    select({"a.txt"});
    EXPECT_EQ(QFileInfo(m_view->CreateNewFolder(1)).fileName(), QStringLiteral("new_folder_2"));
    EXPECT_TRUE(QFileInfo(m_remote.path() + "/new_folder_2").isDir());

    // The site refuses the next name (a file took it behind the view's back): nothing is made
    // in the cache and no row appears.
    TreeBuilder(m_remote.path()).file("new_folder_3", "a file");
    select({"a.txt"});
    EXPECT_TRUE(m_view->CreateNewFolder(1).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cache + "/new_folder_3"));
    EXPECT_EQ(m_view->FindRow("new_folder_3", TREEITEM_FOLDER), -1);
    EXPECT_GE(ftptest::countLines(m_view->Trace(), QStringLiteral("An error occurred creating \"new_folder_3\"")), 1);
}

TEST_F(JobsFixture, ARemoteRenameWhoseCacheCannotFollowIsTakenBack)
{
    TreeBuilder(m_remote.path()).file("old.txt", "content").file("keep.txt", "k").file("other.txt", "other");
    startRealServer();
    openView(m_server->port());
    const QString cache = m_view->Session().m_strCacheFolder;

    // The plain case: the site and the cache both take the new name.
    ASSERT_TRUE(m_view->RenameItemSide(m_view->FindRow("keep.txt", TREEITEM_FILE), 1, QStringLiteral("kept.txt")))
        << trace();
    EXPECT_TRUE(QFileInfo::exists(m_remote.path() + "/kept.txt"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/kept.txt"));
    EXPECT_GE(m_view->FindRow("kept.txt", TREEITEM_FILE), 0);

    // The cache has an entry of the new name already: the site's rename is taken back.
    QDir().mkpath(cache + "/new.txt");
    QString error;
    struct_TreeItem* old = m_view->GetTreeItem(m_view->FindRow("old.txt", TREEITEM_FILE));
    EXPECT_FALSE(m_view->RenameRemoteItem(old, QStringLiteral("new.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_remote.path() + "/old.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_remote.path() + "/new.txt"));
    EXPECT_EQ(TreeBuilder(cache).read("old.txt"), QByteArray("content"));

    // A link planted at the new name (leading nowhere yet) is an entry too: it stays as it was
    // and the site's rename is taken back.
    const QString outside = localRoot() + "/outside.txt";
    TreeBuilder(cache).symlink("linked.txt", outside);
    error.clear();
    ASSERT_GE(m_view->FindRow("other.txt", TREEITEM_FILE), 0);
    struct_TreeItem* other = m_view->GetTreeItem(m_view->FindRow("other.txt", TREEITEM_FILE));
    TreeBuilder(cache).file("other.txt", "other");
    EXPECT_FALSE(m_view->RenameRemoteItem(other, QStringLiteral("linked.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_remote.path() + "/other.txt"));
    EXPECT_TRUE(QFileInfo(cache + "/linked.txt").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(TreeBuilder(cache).read("other.txt"), QByteArray("other"));
}

// ---- Delete refusals and a failed remote delete ----------------------------------------------

TEST_F(JobsFixture, DeleteRefusesDotDotAndParentChildAndKeepsWhatTheSiteKept)
{
    TreeBuilder(localRoot()).file("d/inner.txt", "i").file("f.txt", "f");
    TreeBuilder(m_remote.path()).file("d/inner.txt", "i").file("f.txt", "f").file("r.txt", "r");
    startRealServer();
    openView(m_server->port());
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow("d", TREEITEM_FOLDER)));
    DialogAnswers answers;
    struct Case {
        QStringList names;
        int side;
        const char* message;
    } refused[] = {
        {{".."}, 0, "Deleting \"..\" isn't allowed."},
        {{"d", "inner.txt"}, 1, "You cannot delete the items with parent-child relation."},
        {{"d", "inner.txt"}, 2, "You cannot delete the items with parent-child relation."},
    };
    for (const Case& c : refused) {
        answers.answer(IDOK, {}, QString::fromUtf8(c.message));
        select(c.names);
        m_view->DeleteSelectedItems(c.side);
        EXPECT_EQ(answers.unusedAnswers(), 0) << c.message;
        EXPECT_TRUE(QFileInfo::exists(localRoot() + "/d/inner.txt"));
        EXPECT_TRUE(QFileInfo::exists(m_remote.path() + "/d/inner.txt"));
    }

    // Files only: the one question of a delete, not the folder's. The site lost r.txt behind
    // the view's back: its delete fails, the row stays with a failed DELETE row to resubmit;
    // f.txt goes on both sides.
    ASSERT_TRUE(QFile::remove(m_remote.path() + "/r.txt"));
    answers.answer(IDYES, {}, CMosquelView::DeleteQuestion(2));
    answers.answer(IDOK, {}, QStringLiteral("The following operation(s) failed:"));
    select({"f.txt", "r.txt"});
    m_view->DeleteSelectedItems(2);
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_FALSE(QFileInfo::exists(localRoot() + "/f.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_remote.path() + "/f.txt"));
    EXPECT_EQ(m_view->FindRow("f.txt", TREEITEM_FILE), -1);
    ASSERT_GE(m_view->FindRow("r.txt", TREEITEM_FILE), 0);
    ASSERT_EQ(m_queue.snapshot().size(), 1u);
    const TransferEntry row = m_queue.snapshot().front();
    EXPECT_EQ(row.operation, QStringLiteral("DELETE"));
    EXPECT_EQ(row.status, QStringLiteral("Failed"));
    EXPECT_EQ(row.message, QStringLiteral("Failed to delete a file."));

    // Resubmitted after the file is back on the site: the delete is repeated and works.
    TreeBuilder(m_remote.path()).file("r.txt", "r");
    EXPECT_TRUE(m_view->ResubmitTransfer(row.id, row.fileName, row.localPath, row.ftpPath, row.operation, row.message));
    EXPECT_FALSE(QFileInfo::exists(m_remote.path() + "/r.txt"));
    EXPECT_EQ(m_view->FindRow("r.txt", TREEITEM_FILE), -1);
    EXPECT_EQ(ftptest::countLines(m_view->Trace(), QStringLiteral("\"r.txt\" deleted.")), 1);
}

// ---- Enabling ------------------------------------------------------------------------------

TEST_F(JobsFixture, CommandsAreEnabledByTheSelectionAndTheConnection)
{
    TreeBuilder(localRoot()).file("same.txt", "s").file("diff.txt", "left").file("lonly.txt", "l").folder("ldir/x");
    TreeBuilder(m_remote.path()).file("same.txt", "s").file("diff.txt", "right").file("ronly.txt", "r").folder("rdir/y");
    startRealServer();
    openView(m_server->port());
    using V = CMosquelView;
    struct Case {
        QStringList selection;
        int command;
        bool enabled;
    } cases[] = {
        {{}, V::CmdRefresh, true},
        {{}, V::CmdConnectFtp, true},
        {{}, V::CmdDisconnectFtp, true},
        {{}, V::CmdUpload, false},
        {{}, V::CmdCopyHighlighted, false},
        {{"lonly.txt"}, V::CmdUpload, true},
        {{"lonly.txt"}, V::CmdDownload, false},
        {{"ronly.txt"}, V::CmdDownload, true},
        {{"ronly.txt"}, V::CmdDownloadToCache, true},
        {{"ronly.txt"}, V::CmdUpload, false},
        {{"lonly.txt"}, V::CmdDeleteLeft, true},
        {{"lonly.txt"}, V::CmdDeleteRight, false},
        {{"ronly.txt"}, V::CmdDeleteRight, true},
        {{".."}, V::CmdDeleteLeft, false},
        {{"ldir"}, V::CmdSetTopLeft, true},
        {{"ldir"}, V::CmdSetTopRight, false},
        {{"rdir"}, V::CmdSetTopRight, true},
        {{"same.txt"}, V::CmdSetTopLeft, false},
        {{"ldir", "rdir"}, V::CmdSetTopLeft, false},
        {{"same.txt"}, V::CmdEditUsingTabrith, true},
        {{"same.txt"}, V::CmdCopyHighlighted, true},
        {{}, V::CmdIncludeFoldersForDiffs, true},
    };
    for (const Case& c : cases) {
        select(c.selection);
        EXPECT_EQ(m_view->IsCommandEnabled(c.command), c.enabled)
            << c.command << " with " << c.selection.join(u',').toStdString();
    }
    // A ".." at the site's top is no folder to set on top on the right.
    select({".."});
    EXPECT_FALSE(m_view->IsCommandEnabled(V::CmdSetTopRight));
    // The next difference exists below the top row, not above it.
    m_view->SelectOnlyRow(0);
    EXPECT_TRUE(m_view->IsCommandEnabled(V::CmdNextAnyDiff));
    EXPECT_FALSE(m_view->IsCommandEnabled(V::CmdPrevAnyDiff));
    EXPECT_TRUE(m_view->IsCommandChecked(V::CmdIncludeFoldersForDiffs));

    // Without the connection the site's commands go grey.
    m_view->DisconnectFtp();
    select({"lonly.txt"});
    EXPECT_FALSE(m_view->IsCommandEnabled(V::CmdUpload));
    EXPECT_FALSE(m_view->IsCommandEnabled(V::CmdDisconnectFtp));
    EXPECT_TRUE(m_view->IsCommandEnabled(V::CmdDeleteLeft));
}

} // namespace
