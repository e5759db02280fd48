// Expand All Folders and Ctrl+Right over a slow link: the remote folders are listed ahead on
// connections of their own, and what comes out (rows, statuses, the cache on the disk, the
// messages) is what opening the same folders one by one leaves. Cancel in the middle ends the
// wait within a second and leaves the view usable.
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "Common/files/DirEntries.h"
#include "platform/DialogHook.h"
#include "zandrel/model/TreeItem.h"
#include "platform/PathEncoding.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>

#include <sys/stat.h>

namespace {

using testsupport::TreeBuilder;

/// Every entry below folder, one line each: the relative path, "/" for a folder, the size of a
/// file (the times of stand-ins are when they were made, so they are left out).
void dumpTree(const QString& folder, const QString& prefix, QStringList& lines)
{
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString name = plat::decodePath(entry.name);
        const QString relative = prefix + name;
        if (entry.isFolder()) {
            lines << relative + u'/';
            dumpTree(folder + u'/' + name, relative + u'/', lines);
        } else {
            lines << relative + QStringLiteral(" %1").arg(qint64(entry.st.st_size));
        }
    }
}

QStringList cacheTree(const QString& cacheFolder)
{
    QStringList lines;
    dumpTree(cacheFolder, QString(), lines);
    lines.sort();
    return lines;
}

class MosquelExpandAll : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        TreeBuilder remote(m_remote.path());
        TreeBuilder local(m_local.path());
        // Pairs compared by content, and placeholders (above the cache's 10 KB) of both kinds.
        remote.file(QStringLiteral("both/a.txt"), "same").sizedFile(QStringLiteral("both/big.bin"), 20000, 1);
        local.file(QStringLiteral("both/a.txt"), "same").sizedFile(QStringLiteral("both/big.bin"), 20000, 1);
        remote.file(QStringLiteral("both/sub/changed.txt"), "site").file(QStringLiteral("both/sub/deeper/x.txt"), "x");
        local.file(QStringLiteral("both/sub/changed.txt"), "local text").file(QStringLiteral("both/sub/local.txt"), "l");
        // One-sided folders, several levels deep.
        local.file(QStringLiteral("leftonly/inner/inner-file.txt"), "f");
        remote.sizedFile(QStringLiteral("rightonly/r1.bin"), 30000, 2).file(QStringLiteral("rightonly/nested/n.txt"), "n");
        // A name the cache cannot hold beside its placeholder: refused and told.
        remote.sizedFile(QStringLiteral("longnames/") + QString(236, u'L') + QStringLiteral(".bin"), 20000, 3)
            .file(QStringLiteral("longnames/ok.txt"), "ok");
        // A folder whose LIST the site refuses stays closed, as its expansion leaves it.
        remote.file(QStringLiteral("broken/hidden.txt"), "h");
        local.file(QStringLiteral("broken/unseen.txt"), "l");
        // An empty remote folder beside a local one with a file.
        remote.folder(QStringLiteral("emptyremote"));
        local.file(QStringLiteral("emptyremote/lonely.txt"), "e");
        // Enough folders that several listings run at once.
        for (int f = 0; f < 12; ++f) {
            const QString folder = QStringLiteral("d%1/").arg(f, 2, 10, QLatin1Char('0'));
            remote.file(folder + QStringLiteral("same.txt"), "same").sizedFile(folder + QStringLiteral("p.bin"), 15000 + f, f);
            if (f % 3 != 0)
                local.file(folder + QStringLiteral("same.txt"), "same");
            if (f % 4 == 0)
                remote.file(folder + QStringLiteral("s/t.txt"), "t");
        }
    }
    /// The server with every reply and data connection late by delayMs, connected.
    void StartSlow(int delayMs)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
        FtpTestServer::Options options;
        options.delayMs = delayMs;
        options.unlistable << QStringLiteral("broken");
        QString why;
        m_server = FtpTestServer::startReal(m_remote.path(), ftptest::kLogin, ftptest::kPassword, 0, &why, options);
        ASSERT_TRUE(m_server) << why.toStdString();
        m_view = std::make_unique<CMosquelView>(nullptr, m_filter);
        m_view->resize(1200, 600);
        m_doc = std::make_unique<CZandrelDoc>(m_view->Model());
        m_doc->GetRootFolders().m_strFiles[0] = m_local.path();
        m_doc->GetRootFolders().m_nNextFile = 1;
        Connect();
    }
    /// Leaves the site and starts again on an empty cache.
    void Reconnect()
    {
        const QString cache = m_view->Session().m_strCacheFolder;
        m_view->DisconnectFtp();
        testsupport::removeTree(cache);
        Connect();
    }
    /// The first row of a closed folder that has entries on a side (or
    /// lies at the top level), not tried yet and below `under` when given; -1 when none.
    int NextClosedFolder(const struct_TreeItem* under, QSet<const struct_TreeItem*>& tried) const
    {
        const std::vector<struct_TreeItem*> rows = m_view->RowItems();
        for (size_t row = 0; row < rows.size(); ++row) {
            const struct_TreeItem* item = rows[row];
            if (item->nType != TREEITEM_FOLDER || item->strName == u".." || tried.contains(item) || item->pFirstChild
                || item->bExpanded[0] || item->bExpanded[1])
                continue;
            const bool top = item->pParent == m_view->Model().m_pRoot;
            if (!top && !item->bHasChildren[0] && !item->bHasChildren[1])
                continue;
            bool inside = !under;
            for (const struct_TreeItem* p = item; p && !inside; p = p->pParent)
                inside = p == under;
            if (!inside)
                continue;
            tried.insert(item);
            return int(row);
        }
        return -1;
    }
    /// Opens the folders one by one, each with a click's expansion, in row order.
    void OpenOneByOne(const QString& onlyUnder)
    {
        QSet<const struct_TreeItem*> tried;
        const int underRow = onlyUnder.isEmpty() ? -1 : m_view->FindRow(onlyUnder, TREEITEM_FOLDER);
        const struct_TreeItem* under = underRow >= 0 ? m_view->GetTreeItem(underRow) : nullptr;
        for (int row = NextClosedFolder(under, tried); row >= 0; row = NextClosedFolder(under, tried))
            m_view->ExpandRow(row);
    }
};

TEST_F(MosquelExpandAll, ShowsAndCachesWhatOpeningEachFolderDoes)
{
    StartSlow(5);
    struct Case {
        const char* what;
        const char* under; ///< the folder Ctrl+Right opens; empty: Expand All Folders
    } cases[] = {
        {"Expand All Folders", ""},
        {"Ctrl+Right on a folder with levels below it", "both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString under = QLatin1String(c.under);
        Reconnect();
        const QStringList boxesOneByOne = BoxesOf([&] { OpenOneByOne(under); });
        const QStringList rowsOneByOne = m_view->DumpRows();
        const QStringList cacheOneByOne = cacheTree(m_view->Session().m_strCacheFolder);

        Reconnect();
        const QStringList boxesAtOnce = BoxesOf([&] {
            if (under.isEmpty()) {
                EXPECT_TRUE(m_view->ExpandAll());
            } else {
                m_view->SelectOnlyRow(m_view->FindRow(under, TREEITEM_FOLDER));
                PressKey(Qt::Key_Right, Qt::ControlModifier);
            }
        });
        EXPECT_FALSE(m_view->LastNetworkWorkCancelled());
        EXPECT_EQ(m_view->DumpRows(), rowsOneByOne) << m_view->DumpRows().join(u'\n').toStdString() << "\n---\n"
                                                    << rowsOneByOne.join(u'\n').toStdString();
        EXPECT_EQ(cacheTree(m_view->Session().m_strCacheFolder), cacheOneByOne);
        EXPECT_EQ(boxesAtOnce, boxesOneByOne);
    }
    // What the tree holds, so that the comparison above compares something.
    const QString rows = m_view->DumpRows().join(u'\n');
    EXPECT_TRUE(rows.contains(QStringLiteral("deeper"))) << rows.toStdString();
    Reconnect();
    const QString all = BoxesOf([&] { m_view->ExpandAll(); }).join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("cannot be kept in the cache"))) << all.toStdString();
    const QString shown = m_view->DumpRows().join(u'\n');
    for (const char* expected : {"inner-file.txt", "nested", "deeper", "ok.txt", "r1.bin", "lonely.txt", "t.txt"})
        EXPECT_TRUE(shown.contains(QLatin1String(expected))) << expected;
    EXPECT_FALSE(shown.contains(QStringLiteral("hidden.txt"))) << "the folder that cannot be listed stays closed";
    EXPECT_FALSE(shown.contains(QStringLiteral("unseen.txt"))) << "the folder that cannot be listed stays closed";
    const struct_TreeItem* broken = m_view->GetTreeItem(m_view->FindRow(QStringLiteral("broken"), TREEITEM_FOLDER));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->bExpanded[0] || broken->bExpanded[1]);
    EXPECT_TRUE(IsFolderUpdated(CacheFile(QStringLiteral("d11"))));
    EXPECT_FALSE(IsFolderUpdated(CacheFile(QStringLiteral("broken"))));
}

TEST_F(MosquelExpandAll, CancelInTheMiddleEndsTheWaitAndLeavesTheViewUsable)
{
    StartSlow(40);
    QElapsedTimer shown;
    QStringList otherBoxes;
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
        if (request.kind != QStringLiteral("CProgressWnd")) {
            otherBoxes << request.text;
            return IDOK;
        }
        if (!shown.isValid())
            shown.start();
        if (shown.elapsed() >= 400)
            return IDCANCEL;
        return std::nullopt;
    });
    m_view->ExpandAll();
    plat::setDialogAnswerHook(previous);

    EXPECT_TRUE(m_view->LastNetworkWorkCancelled());
    EXPECT_GE(m_view->LastCancelToEndMs(), 0);
    EXPECT_LT(m_view->LastCancelToEndMs(), 1000) << "Cancel ends the wait within a second";
    EXPECT_TRUE(otherBoxes.isEmpty()) << otherBoxes.join(u'\n').toStdString();
    int open = 0, closed = 0;
    for (const struct_TreeItem* item : m_view->RowItems()) {
        if (item->nType == TREEITEM_FOLDER && item->pParent == m_view->Model().m_pRoot && item->strName != u"..")
            ++((item->bExpanded[0] || item->bExpanded[1]) ? open : closed);
    }
    EXPECT_GT(closed, 1) << "Cancel stopped the walk before its end";
    // What was shown stays; the next command works on the same connection.
    const QStringList boxes = BoxesOf([&] { EXPECT_TRUE(m_view->ExpandAll()); });
    EXPECT_FALSE(m_view->LastNetworkWorkCancelled());
    EXPECT_EQ(boxes.size(), 1) << "the refused long name, told once: " << boxes.join(u'\n').toStdString();
    const QString rows = m_view->DumpRows().join(u'\n');
    EXPECT_TRUE(rows.contains(QStringLiteral("deeper"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("t.txt"))) << rows.toStdString();
}

} // namespace
