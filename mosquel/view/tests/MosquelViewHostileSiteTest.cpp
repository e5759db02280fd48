// The compare view against sites that misbehave or go away: a small file that arrives at
// another length than listed, names too long for the cache, a connect to a second site that is
// cancelled. Whatever happens, the window tells it and shows the state it is in.
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

namespace {

using testsupport::TreeBuilder;

/// The view on the local folder, connected to a scripted server that answers every LIST with
/// listing.
class MosquelViewHostileSite : public LoopbackViewFixture {
protected:
    void StartScripted(FtpTestServer::Behaviour behaviour, const QByteArray& listing)
    {
        Start(false);
        QString why;
        m_scripted = FtpTestServer::startScripted(behaviour, listing, &why);
        ASSERT_TRUE(m_scripted) << why.toStdString();
    }
    bool ConnectTo(int port, QString* message)
    {
        CFtpSite site = ftptest::siteFor(port);
        site.m_nRetries = 1;
        return m_view->ConnectToSite(site, message);
    }
    /// Rows that show a remote side.
    int RemoteRows() const
    {
        int count = 0;
        for (int row = 0; row < m_view->ListModel()->RowCount(); ++row)
            count += ItemHasSide(m_view->ListModel()->Item(row), 1) ? 1 : 0;
        return count;
    }

    std::unique_ptr<FtpTestServer> m_scripted;
};

TEST_F(MosquelViewHostileSite, ASmallFileOfAnotherLengthIsShownNotDownloadedAndTheFolderLists)
{
    TreeBuilder(m_local.path()).file(QStringLiteral("bad.bin"), "local");
    // The server names 1000 bytes for every file it sends and sends 5000.
    StartScripted(FtpTestServer::Behaviour::OverRetr,
                  "drwxr-xr-x 1 o g 0 Jan 5 2009 docs\r\n"
                  "-rw-r--r-- 1 o g 1000 Jan 5 2009 bad.bin\r\n"
                  "-rw-r--r-- 1 o g 50000 Jan 5 2009 big.bin\r\n");
    testsupport::DialogAnswers answers;
    answers.always(IDOK);
    QString message;
    ASSERT_TRUE(ConnectTo(m_scripted->port(), &message)) << message.toStdString() << ftptest::traceText(m_view->Trace()).toStdString();
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/"));
    for (const char* name : {"bad.bin", "big.bin"}) {
        const int row = m_view->FindRow(QString::fromLatin1(name), TREEITEM_FILE);
        ASSERT_GE(row, 0) << name;
        EXPECT_TRUE(ItemHasSide(m_view->ListModel()->Item(row), 1)) << name;
    }
    EXPECT_GE(m_view->FindRow(QStringLiteral("docs"), TREEITEM_FOLDER), 0);
    // The file that did not arrive stands as one not downloaded: an empty stand-in and its
    // placeholder with the listed size.
    EXPECT_EQ(QFileInfo(CacheFile(QStringLiteral("bad.bin"))).size(), 0);
    EXPECT_EQ(GetSizeFromPlaceholderName(FindPlaceholderFile(CacheFile(QStringLiteral("bad.bin")))), 1000);
    EXPECT_GE(ftptest::countLines(m_view->Trace(), QStringLiteral("The file \"/bad.bin\" could not be downloaded")), 1)
        << ftptest::traceText(m_view->Trace()).toStdString();
    const QStringList boxes = Asked(answers);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("could not be downloaded")) && boxes[0].contains(QStringLiteral("/bad.bin")))
        << boxes[0].toStdString();
}

TEST_F(MosquelViewHostileSite, LongRemoteNamesAreEachNamedAndTheBoxStaysNarrow)
{
    // Names of every length that cannot be kept: too long for the cache's file system, too long
    // for a listing line that is kept, too long for a line that is read at all.
    const QByteArray names[] = {QByteArray(300, 'a'), QByteArray(700, 'b'), QByteArray(9000, 'c')};
    QByteArray listing = "-rw-r--r-- 1 o g 5 Jan 5 2009 fine.txt\r\n";
    for (const QByteArray& name : names)
        listing += "-rw-r--r-- 1 o g 5 Jan 5 2009 " + name + "\r\n";
    for (int i = 0; i < 12; ++i)
        listing += "-rw-r--r-- 1 o g 5 Jan 5 2009 " + QByteArray(260, char('d' + i)) + "\r\n";
    StartScripted(FtpTestServer::Behaviour::Normal, listing);
    testsupport::DialogAnswers answers;
    answers.always(IDOK);
    QString message;
    ASSERT_TRUE(ConnectTo(m_scripted->port(), &message)) << message.toStdString();
    EXPECT_GE(m_view->FindRow(QStringLiteral("fine.txt"), TREEITEM_FILE), 0);

    // The trace names each one whole (the beginning of the one whose line was not read whole).
    const QString trace = ftptest::traceText(m_view->Trace());
    for (const QByteArray& name : {names[0], names[1]})
        EXPECT_TRUE(trace.contains(u'"' + QString::fromLatin1(name) + u'"')) << name.size();
    EXPECT_TRUE(trace.contains(QString::fromLatin1(names[2].left(8000)))) << "the beginning of the longest";
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(trace.contains(QString::fromLatin1(QByteArray(260, char('d' + i))))) << i;

    const QStringList boxes = Asked(answers);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    // The first line is the box's sentence, which wraps at its blanks; a name has none.
    const QStringList lines = boxes[0].split(u'\n');
    int longest = 0;
    for (const QString& line : lines.mid(1))
        longest = std::max(longest, int(line.size()));
    EXPECT_LE(longest, 80) << "every name fits a line of a box on a screen: " << boxes[0].toStdString();
    EXPECT_LE(lines.size(), 12) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("more"))) << "the names past the first few are counted";
}

TEST_F(MosquelViewHostileSite, ACancelledConnectToASecondSiteLeavesNoSiteShown)
{
    TreeBuilder(m_remote.path()).file(QStringLiteral("remote.txt"), "r");
    TreeBuilder(m_local.path()).file(QStringLiteral("local.txt"), "l");
    StartScripted(FtpTestServer::Behaviour::Silent, QByteArray());
    Connect(); // the first site, shown
    ASSERT_GT(RemoteRows(), 0);
    ASSERT_TRUE(m_view->IsConnected());

    testsupport::DialogAnswers answers;
    answers.always(IDCANCEL, QStringLiteral("CProgressWnd"));
    answers.always(IDOK);
    QString message;
    EXPECT_FALSE(ConnectTo(m_scripted->port(), &message));
    // The progress counted the attempt as one, not as a byte.
    QStringList progress;
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind == QStringLiteral("CProgressWnd"))
            progress << request.text;
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.last().contains(QStringLiteral("1 / 1 attempts"))) << progress.last().toStdString();
    EXPECT_FALSE(progress.join(u'\n').contains(QStringLiteral("Bytes"))) << progress.join(u'\n').toStdString();
    EXPECT_FALSE(m_view->IsConnected()) << "the first site's connection went with the attempt";
    EXPECT_EQ(RemoteRows(), 0) << "no rows of a site no longer connected";
    EXPECT_TRUE(m_view->RemoteRoot().isEmpty());
    EXPECT_GE(m_view->FindRow(QStringLiteral("local.txt"), TREEITEM_FILE), 0) << "the local side stays";
    EXPECT_TRUE(m_view->IsCommandEnabled(CMosquelView::CmdConnectFtp)) << "a site can be connected again";
    EXPECT_FALSE(m_view->IsCommandEnabled(CMosquelView::CmdDisconnectFtp));

    // Connected again, the first site shows as before.
    Connect();
    EXPECT_GE(m_view->FindRow(QStringLiteral("remote.txt"), TREEITEM_FILE), 0);
}

} // namespace
