// The compare view against a real FTP server on the loopback interface: a local tree and a
// remote tree that differ in every way the compare knows, read through the cache, expanded and
// refreshed after the server changed.
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTimeZone>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

/// One row of the view's dump.
struct DumpRow {
    int indent = -1;
    QChar kind;
    int status = -1;
    QStringList cells;   // name, version, time, size on the left, then on the right
    QString images;
};

std::map<QString, DumpRow> parseRows(const QStringList& lines, QStringList* order = nullptr)
{
    std::map<QString, DumpRow> rows;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u'\t');
        DumpRow row;
        row.indent = parts[0].toInt();
        row.kind = parts[1].at(0);
        row.status = parts[2].toInt();
        row.cells = parts[3].split(u'|');
        row.images = parts[4];
        // A row is named by the name of the side it shows, the left one first.
        const QString key = row.kind + QStringLiteral(":") + (row.cells[0].isEmpty() ? row.cells[4] : row.cells[0]);
        if (order)
            *order << key;
        rows[key + (rows.count(key) ? QStringLiteral("#2") : QString())] = row;
    }
    return rows;
}

class MosquelViewLoopback : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        const QDateTime old(QDate(2023, 6, 1), QTime(10, 0), Qt::UTC);
        TreeBuilder local(m_local.path());
        TreeBuilder remote(m_remote.path());
        local.file("same.txt", "one content").mtime("same.txt", old);
        remote.file("same.txt", "one content").mtime("same.txt", old.addDays(3));
        local.file("diff.txt", "local text!").mtime("diff.txt", old);
        remote.file("diff.txt", "remote text").mtime("diff.txt", old);
        local.file("size.txt", "short");
        remote.file("size.txt", "a longer text");
        local.sizedFile("big_same.bin", 20480, 1);
        remote.sizedFile("big_same.bin", 20480, 2);   // not downloaded: its content is never seen
        local.sizedFile("big_diff.bin", 20480, 1);
        remote.sizedFile("big_diff.bin", 20481, 1);
        local.file("local_only.txt", "l");
        remote.file("remote_only.txt", "r");
        local.file("Case.txt", "c");
        remote.file("case.txt", "c");
        remote.file("A.txt", "upper").file("a.txt", "lower");
        local.file("x$mosquely.txt", "never listed");
        remote.file("r$mosquelz.txt", "never listed");
        local.file("both/inner.txt", "inner").file("both/left_inner.txt", "l");
        remote.file("both/inner.txt", "inner").file("both/sub/deep.txt", "d");
        local.file("lonly/f.txt", "f");
        remote.file("ronly/g.txt", "g");
        local.file("rempty/h.txt", "h");
        remote.folder("rempty");

        Start();
    }

    std::map<QString, DumpRow> rows(QStringList* order = nullptr) const { return parseRows(m_view->DumpRows(), order); }
};

TEST_F(MosquelViewLoopback, TheFirstLevelShowsEveryKindOfDifference)
{
    QStringList order;
    const auto r = rows(&order);
    struct Expected {
        const char* key;
        int status;
        const char* images;
    } expected[] = {
        {"D:..", STATUS_DIR_BOTH, "0,0"},
        {"D:both", STATUS_DIR_BOTH, "0,0"},
        {"D:lonly", STATUS_DIR_LEFT, "0,6"},
        {"D:rempty", STATUS_DIR_BOTH, "0,0"},
        {"D:ronly", STATUS_DIR_RIGHT, "6,0"},
        {"F:same.txt", STATUS_FILE_SAME, "2,2"},
        {"F:diff.txt", STATUS_FILE_DIFF, "3,3"},
        {"F:size.txt", STATUS_FILE_DIFF, "3,3"},
        {"F:big_same.bin", STATUS_FILE_UNCOMPARED, "8,8"},
        {"F:big_diff.bin", STATUS_FILE_DIFF, "3,3"},
        {"F:local_only.txt", STATUS_FILE_LEFT, "4,7"},
        {"F:remote_only.txt", STATUS_FILE_RIGHT, "7,5"},
        {"F:Case.txt", STATUS_FILE_LEFT, "4,7"},
        {"F:case.txt", STATUS_FILE_RIGHT, "7,5"},
        {"F:A.txt", STATUS_FILE_RIGHT, "7,5"},
        {"F:a.txt", STATUS_FILE_RIGHT, "7,5"},
    };
    for (const Expected& e : expected) {
        const auto found = r.find(QString::fromUtf8(e.key));
        ASSERT_NE(found, r.end()) << e.key << "\n" << m_view->DumpRows().join(u'\n').toStdString();
        EXPECT_EQ(found->second.status, e.status) << e.key;
        EXPECT_EQ(found->second.images, QString::fromLatin1(e.images)) << e.key;
    }
    EXPECT_EQ(r.size(), std::size(expected)) << m_view->DumpRows().join(u'\n').toStdString();
    // Folders first, then files, each in case-insensitive order; the two case twins of the
    // remote side stay two rows.
    EXPECT_EQ(order.mid(0, 5), QStringList({"D:..", "D:both", "D:lonly", "D:rempty", "D:ronly"}));
    EXPECT_LT(order.indexOf("F:A.txt"), order.indexOf("F:big_diff.bin"));

    // The texts: no version for plain files, "UNKNOWN" for a file only a placeholder stands for,
    // sizes with separators, a time on every present side, blank cells on the absent side.
    const DumpRow& big = r.at("F:big_same.bin");
    EXPECT_EQ(big.cells[0], QStringLiteral("big_same.bin"));
    EXPECT_EQ(big.cells[1], QString());
    EXPECT_EQ(big.cells[3], QStringLiteral("20,480"));
    EXPECT_EQ(big.cells[4], QStringLiteral("big_same.bin"));
    EXPECT_EQ(big.cells[5], kUnknownVersion);
    EXPECT_FALSE(big.cells[6].isEmpty());
    EXPECT_EQ(big.cells[7], QStringLiteral("20,480"));
    EXPECT_EQ(r.at("F:big_diff.bin").cells[7], QStringLiteral("20,481"));
    // Equal content with different time stamps is identical.
    EXPECT_NE(r.at("F:same.txt").cells[2], r.at("F:same.txt").cells[6]);
    const DumpRow& remoteOnly = r.at("F:remote_only.txt");
    EXPECT_EQ(remoteOnly.cells.mid(0, 4), QStringList({"", "", "", ""}));
    EXPECT_EQ(remoteOnly.cells[7], QStringLiteral("1"));
    // Every record with a right side knows its remote folder.
    const struct_TreeItem* item = m_view->GetTreeItem(m_view->FindRow("remote_only.txt", TREEITEM_FILE));
    ASSERT_TRUE(item);
    EXPECT_EQ(CMosquelView::ItemFtpPath(item), QStringLiteral("/"));
    // Folders with entries can be opened on the side that has them.
    const struct_TreeItem* both = m_view->GetTreeItem(m_view->FindRow("both", TREEITEM_FOLDER));
    EXPECT_TRUE(both->bHasChildren[0]);
    EXPECT_TRUE(both->bHasChildren[1]);
    const struct_TreeItem* lonly = m_view->GetTreeItem(m_view->FindRow("lonly", TREEITEM_FOLDER));
    EXPECT_TRUE(lonly->bHasChildren[0]);
    EXPECT_FALSE(lonly->bHasChildren[1]);
}

TEST_F(MosquelViewLoopback, ALocalVersionIsReadWhenItsPairNeedsItOrItIsShown)
{
    // A pair whose remote side is a placeholder, and a local file alone, need no local version
    // until a cell or a report shows it; a pair whose remote file was downloaded compares it.
    auto item = [&](const char* name) {
        return m_view->GetTreeItem(m_view->FindRow(QString::fromLatin1(name), TREEITEM_FILE));
    };
    ASSERT_TRUE(item("big_same.bin") && item("local_only.txt") && item("same.txt"));
    EXPECT_TRUE(ItemVersionDeferred(item("big_same.bin"), 0));
    EXPECT_TRUE(ItemVersionDeferred(item("local_only.txt"), 0));
    EXPECT_FALSE(ItemVersionDeferred(item("same.txt"), 0));
    EXPECT_FALSE(ItemVersionDeferred(item("big_same.bin"), 1));

    const int row = m_view->FindRow(QStringLiteral("big_same.bin"), TREEITEM_FILE);
    ASSERT_EQ(m_view->ListModel()->Columns()[1].kind, ListColumnKind::Version);
    EXPECT_EQ(m_view->ListModel()->CellText(row, 1), QString());
    EXPECT_FALSE(ItemVersionDeferred(item("big_same.bin"), 0)) << "the cell read it";
    EXPECT_TRUE(ItemVersionDeferred(item("local_only.txt"), 0));
    const ReportSource report = m_view->ReportRows();
    EXPECT_FALSE(ItemVersionDeferred(item("local_only.txt"), 0)) << "the report read it";
    EXPECT_EQ(report.rows.size(), size_t(m_view->ListModel()->RowCount()));
}

TEST_F(MosquelViewLoopback, ExpandingListsTheRemoteFolderFirst)
{
    const int both = m_view->FindRow("both", TREEITEM_FOLDER);
    ASSERT_GE(both, 0);
    ASSERT_TRUE(m_view->ExpandRow(both));
    auto r = rows();
    EXPECT_EQ(r.at("F:inner.txt").status, STATUS_FILE_SAME);
    EXPECT_EQ(r.at("F:inner.txt").indent, 2);
    EXPECT_EQ(r.at("F:left_inner.txt").status, STATUS_FILE_LEFT);
    EXPECT_EQ(r.at("D:sub").status, STATUS_DIR_RIGHT);
    EXPECT_EQ(CMosquelView::ItemFtpPath(m_view->GetTreeItem(m_view->FindRow("inner.txt", TREEITEM_FILE))),
              QStringLiteral("/both/"));

    // A deeper remote-only folder is listed when it is opened.
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow("sub", TREEITEM_FOLDER)));
    r = rows();
    EXPECT_EQ(r.at("F:deep.txt").status, STATUS_FILE_RIGHT);
    EXPECT_EQ(r.at("F:deep.txt").indent, 3);

    // A folder empty on the site opens on the local side only.
    const int rempty = m_view->FindRow("rempty", TREEITEM_FOLDER);
    ASSERT_TRUE(m_view->ExpandRow(rempty));
    const struct_TreeItem* folder = m_view->GetTreeItem(m_view->FindRow("rempty", TREEITEM_FOLDER));
    EXPECT_TRUE(folder->bExpanded[0]);
    EXPECT_FALSE(folder->bExpanded[1]);
    EXPECT_EQ(rows().at("F:h.txt").status, STATUS_FILE_LEFT);

    // Collapsing drops the rows; expanding again shows them again.
    const int bothRow = m_view->FindRow("both", TREEITEM_FOLDER);
    m_view->CollapseRow(bothRow);
    EXPECT_EQ(m_view->FindRow("inner.txt", TREEITEM_FILE), -1);
    ASSERT_TRUE(m_view->ExpandRow(bothRow));
    EXPECT_GE(m_view->FindRow("inner.txt", TREEITEM_FILE), 0);
}

TEST_F(MosquelViewLoopback, RefreshShowsWhatChangedOnTheServer)
{
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow("both", TREEITEM_FOLDER)));
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(-7200);
    TreeBuilder remote(m_remote.path());
    remote.file("diff.txt", "local text!").mtime("diff.txt", later);   // now equal to the local file
    remote.file("new_remote.txt", "new").file("both/new_inner.txt", "n");
    remote.sizedFile("big_same.bin", 30000, 2);
    ASSERT_TRUE(QFile::remove(m_remote.path() + "/remote_only.txt"));
    ASSERT_TRUE(QDir(m_remote.path() + "/ronly").removeRecursively());

    ASSERT_TRUE(m_view->RefreshFromServer()) << ftptest::traceText(m_view->Trace()).toStdString();
    const auto r = rows();
    EXPECT_EQ(r.at("F:diff.txt").status, STATUS_FILE_SAME);
    EXPECT_EQ(r.at("F:new_remote.txt").status, STATUS_FILE_RIGHT);
    EXPECT_EQ(r.at("F:new_inner.txt").status, STATUS_FILE_RIGHT);
    EXPECT_EQ(r.at("F:new_inner.txt").indent, 2);
    EXPECT_EQ(r.at("F:big_same.bin").status, STATUS_FILE_DIFF);
    EXPECT_EQ(r.at("F:big_same.bin").cells[7], QStringLiteral("30,000"));
    EXPECT_EQ(r.count("F:remote_only.txt"), 0u) << m_view->DumpRows().join(u'\n').toStdString();
    EXPECT_EQ(r.count("D:ronly"), 0u);
}

// The stand-ins of the large files made, as happens now and then, within the minute the site
// lists for them (files put on the site just before they were listed): a refresh keeps their
// listed sizes, never an empty file in their place.
TEST_F(MosquelViewLoopback, RefreshKeepsStandInsMadeWithinTheListedMinute)
{
    for (const char* name : {"big_same.bin", "big_diff.bin"}) {
        const QString standIn = m_view->Session().m_strCacheFolder + u'/' + QString::fromLatin1(name);
        const QString placeholder = FindPlaceholderFile(standIn);
        QString remoteName, time12;
        qint64 size = 0;
        ASSERT_TRUE(ParsePlaceholderEntry(QFileInfo(placeholder).fileName(), &remoteName, &size, &time12)) << name;
        // The time the listing gives, as the cache compares it: MMDDYYYYHHMM.
        const qint64 listed = ParseListDate(time12.left(2), time12.mid(2, 2), time12.mid(8, 2) + u':' + time12.mid(10, 2));
        const timespec times[2] = {{time_t(listed + 1), 0}, {time_t(listed + 1), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(standIn).constData(), times, 0), 0) << name;
    }
    ASSERT_TRUE(m_view->RefreshFromServer()) << ftptest::traceText(m_view->Trace()).toStdString();
    const auto r = rows();
    EXPECT_EQ(r.at("F:big_same.bin").cells[7], QStringLiteral("20,480"));
    EXPECT_EQ(r.at("F:big_same.bin").cells[5], kUnknownVersion);
    EXPECT_EQ(r.at("F:big_diff.bin").cells[7], QStringLiteral("20,481"));
    EXPECT_EQ(r.at("F:big_diff.bin").status, STATUS_FILE_DIFF);
}

TEST_F(MosquelViewLoopback, ATypedRemotePathNeverLeavesTheCache)
{
    // Something beside the session cache that a path with ".." would reach.
    const QString cacheRoot = GetSessionCacheRoot();
    TreeBuilder(QFileInfo(cacheRoot).path()).file("precious.txt", "keep");
    testsupport::DialogAnswers answers;
    answers.always(IDOK, {}, QStringLiteral("leaves"));
    const QString before = m_view->RemoteRoot();
    for (const char* hostile : {"/../..", "/both/../../..", "../../../precious.txt"}) {
        EXPECT_FALSE(m_view->GoToTypedFtpFolder(QString::fromLatin1(hostile))) << hostile;
        EXPECT_EQ(m_view->RemoteRoot(), before);
    }
    EXPECT_EQ(TreeBuilder(QFileInfo(cacheRoot).path()).read("precious.txt"), QByteArray("keep"));
    EXPECT_GE(answers.seen().size(), 3);

    // A real sub-folder becomes the right root.
    ASSERT_TRUE(m_view->GoToTypedFtpFolder(QStringLiteral("/both")));
    EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/both"));
    const auto r = rows();
    EXPECT_EQ(r.at("F:inner.txt").status, STATUS_FILE_RIGHT);   // the left root is still the top
}

TEST_F(MosquelViewLoopback, AFailedListingLeavesTheRemoteRoot)
{
    const QString before = m_view->RemoteRoot();
    EXPECT_FALSE(m_view->GoToTypedFtpFolder(QStringLiteral("/no/such/folder")));
    EXPECT_EQ(m_view->RemoteRoot(), before);
    EXPECT_GE(m_view->FindRow("same.txt", TREEITEM_FILE), 0);
}

} // namespace
