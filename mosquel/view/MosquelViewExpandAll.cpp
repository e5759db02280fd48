// CMosquelView: Expand All Folders and Ctrl+Right. The folders open one after the other in tree
// order, each through the same expansion as a click on its expander box, so the rows, statuses
// and the cache come out as opening them one by one would leave them. Over a slow link that
// would be one listing round trip after the other: the remote folders are listed ahead instead,
// on a few connections of their own (CFtpListAhead), and an expansion waits only for the listing
// of its own folder. A folder is handed to the listing once its parent has been read and shown,
// so a listing never changes a cache folder the window is reading.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListAhead.h"
#include "mosquel/view/MosquelNetWait.h"
#include "zandrel/model/TreeItem.h"

#include "Common/ui/ProgressWnd.h"
#include "platform/PathEncoding.h"

#include <QtCore/QElapsedTimer>

namespace {

bool isOpen(const struct_TreeItem* item)
{
    return item->bExpanded[0] || item->bExpanded[1];
}

/// How often the walk lets the window paint and take Cancel when no listing is waited for.
constexpr qint64 kPumpEveryMs = 50;

} // namespace

bool CMosquelView::opensInExpandAll(const struct_TreeItem* item) const
{
    if (!item || item->nType != TREEITEM_FOLDER || item->strName == u".." || isOpen(item) || item->pFirstChild)
        return false;
    const bool topLevel = !item->pParent || item->pParent == Model().m_pRoot;
    return topLevel || item->bHasChildren[0] || item->bHasChildren[1];
}

QString CMosquelView::remoteFolderOf(const struct_TreeItem* item) const
{
    if (!ItemHasSide(item, 1) || m_session.m_strCacheFolder.isEmpty())
        return {};
    return CFtpListAhead::Key(ItemFtpPath(item) + item->strName);
}

bool CMosquelView::ExpandAll()
{
    std::vector<struct_TreeItem*> folders;
    for (struct_TreeItem* item : RowItems()) {
        if (opensInExpandAll(item))
            folders.push_back(item);
    }
    return expandTrees(folders);
}

bool CMosquelView::ExpandTree(int row)
{
    struct_TreeItem* item = GetTreeItem(row);
    if (!item || item->nType != TREEITEM_FOLDER || item->strName == u".." || isOpen(item))
        return false;
    return expandTrees({item});
}

void CMosquelView::showListAheadProgress(CProgressWnd& window, const QString& folder) const
{
    if (!m_pListAhead)
        return;
    window.SetCountUnits(QStringLiteral("folders"), QStringLiteral("folders"));
    window.SetRange(0, qMax(1, m_pListAhead->KnownCount()), 1);
    window.StepTo(m_pListAhead->DoneCount(), folder);
}

int CMosquelView::waitForListAhead(const QString& remoteFolder)
{
    if (!m_pListAhead->Knows(remoteFolder))
        m_pListAhead->ListNext({remoteFolder});
    const QString shown = plat::displayPath(CFtpListAhead::Key(remoteFolder));
    int result = -1;
    m_pExpandWait->WaitUntil([&](int ms) { return m_pListAhead->WaitFor(remoteFolder, ms, &result); },
                             [&](CProgressWnd& window) { showListAheadProgress(window, shown); });
    return result;
}

bool CMosquelView::expandTrees(const std::vector<struct_TreeItem*>& folders)
{
    if (folders.empty())
        return false;
    const RootFolders* r = roots();
    const bool remote = IsConnected() && r && !r->m_strFiles[1].isEmpty();
    std::unique_ptr<CFtpListAhead> listAhead;
    // The remote folders of a record not yet listed into the cache (each is listed once per
    // connection, as an expansion lists it).
    const auto toList = [&](const std::vector<struct_TreeItem*>& items) {
        QStringList list;
        for (const struct_TreeItem* item : items) {
            const QString folder = remoteFolderOf(item);
            if (!folder.isEmpty() && !IsFolderUpdated(ItemFullPath(item, 1)))
                list << folder;
        }
        return list;
    };
    if (remote) {
        const qint64 limit = m_session.m_site.m_nCacheLimit > 0 ? m_session.m_site.m_nCacheLimit : m_nCacheDownloadLimit;
        listAhead = std::make_unique<CFtpListAhead>(m_session, &m_trace, m_nListAheadConnections, limit, m_nFtpTransferMode,
                                                    kTextFileExtensions);
        listAhead->Queue(toList(folders));
    }

    StopTimers();
    m_bNetWaiting = true;
    CMosquelNetWait wait(this, m_session);
    CFtpListAhead* lister = listAhead.get();
    wait.Begin(QStringLiteral("Expanding all folders..."), [this, lister] {
        m_session.RequestCancel();
        if (lister)
            lister->Cancel();
    });
    m_pListAhead = lister;
    m_pExpandWait = &wait;

    // Tree order: a folder, then its sub-folders (each with its own first), then its next sibling.
    std::vector<struct_TreeItem*> stack(folders.rbegin(), folders.rend());
    bool opened = false;
    QElapsedTimer sincePump;
    sincePump.start();
    while (!stack.empty() && !wait.WasCancelled()) {
        struct_TreeItem* item = stack.back();
        stack.pop_back();
        if (!opensInExpandAll(item))
            continue;
        BeginListUpdate();
        Model().ExpandWithProgress(item, item->nItem, false);
        EndListUpdate();
        assignFtpPaths(item);
        if (!isOpen(item))
            continue;
        opened = true;
        std::vector<struct_TreeItem*> children;
        for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
            if (!opensInExpandAll(child))
                continue;
            // A link is never descended: it may lead back up the tree.
            const QString folder = remoteFolderOf(child);
            if (lister && !folder.isEmpty() && lister->IsLink(folder))
                continue;
            children.push_back(child);
        }
        if (lister)
            lister->ListNext(toList(children));
        stack.insert(stack.end(), children.rbegin(), children.rend());
        if (sincePump.elapsed() >= kPumpEveryMs) {
            const QString shown = plat::displayPath(ItemFullPath(item, ItemHasSide(item, 0) ? 0 : 1));
            wait.Pump([&](CProgressWnd& window) { showListAheadProgress(window, shown); });
            sincePump.restart();
        }
    }

    if (lister) {
        // The connections close while the window goes on painting; a Cancel ends the requests
        // under way within a second.
        lister->StopTaking();
        wait.WaitUntil([lister](int ms) { return lister->WaitForWorkers(ms); }, nullptr);
        lister->Finish();
    }
    m_pListAhead = nullptr;
    m_pExpandWait = nullptr;
    wait.End();
    m_bNetWaiting = false;
    m_bNetCancelled = wait.WasCancelled();
    m_nCancelToEndMs = wait.CancelToEndMs();
    if (m_bNetCancelled)
        m_session.Trace(TraceStatus, QStringLiteral("Cancelled."));
    RestartTimers();
    if (lister)
        reportListingProblems(lister->ListingError(), lister->RefusedEntries(), lister->FailedDownloads());
    listAhead.reset();

    std::vector<std::pair<JobOutcome, bool>> ended;
    ended.swap(m_deferredJobEnds);
    for (const auto& [outcome, rebuild] : ended)
        jobEnded(outcome, rebuild);
    const int selected = GetFirstSelectedRow();
    if (selected >= 0)
        scrollTo(ListModel()->index(selected, 0));
    return opened;
}
