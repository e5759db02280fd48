// Action > Sync Folders and the program's "-Sync": the synchronisation library is loaded by
// absolute path for each call, its one export runs the synchronisation dialog modally, and the
// library is unloaded again; the list is refreshed afterwards.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/RootFolders.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/LazyFunctionTable.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtWidgets/QMenu>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

using foldercompare::kDotDot;

namespace {

const QString kSyncLibraryName = QStringLiteral("libSync.so");

// The export: two NUL-terminated UTF-16 folder paths owned by the caller, the dialog's outcome.
using SyncMergeFunction = int (*)(const char16_t*, const char16_t*);

// Why a library could not be loaded, as an error code: the file's own error when it cannot be
// read, else it is no library this program can load.
long LoadErrorCode(const QString& path)
{
    if (::access(plat::encodePath(path).constData(), R_OK) != 0)
        return errno;
    return ENOEXEC;
}

} // namespace

QString CZandrelView::DefaultSyncLibraryPath()
{
    return plat::joinPath(GetModuleFileFolder(), kSyncLibraryName);
}

std::pair<QString, QString> CZandrelView::SyncFolderPair() const
{
    const std::vector<struct_TreeItem*> items = RowItems();
    const std::vector<int> selected = SelectedRows();
    const struct_TreeItem* item = nullptr;
    bool parentFolders = false;
    if (selected.empty()) {
        const RootFolders* roots = m_model.GetRootFolders();
        if (!roots || roots->m_strFiles[0].isEmpty() || items.empty())
            return {};
        item = items.front();
        parentFolders = true;
    } else {
        item = items.at(static_cast<size_t>(selected.front()));
        parentFolders = item->strName == kDotDot;
    }
    QString folders[2];
    for (int side = 0; side < 2; ++side) {
        if (!ItemHasSide(item, side))
            continue;
        folders[side] = parentFolders ? item->strPath[side] : ItemFullPath(item, side);
    }
    return {folders[0], folders[1]};
}

void CZandrelView::OnActionSyncFolders()
{
    const auto [left, right] = SyncFolderPair();
    CallSyncMerge(left, right);
}

void CZandrelView::CallSyncMerge(const QString& left, const QString& right)
{
    CLibraryHandle library;
    if (!library.Load(m_strSyncLibrary)) {
        LogPrintf("dlopen(%s): %s", m_strSyncLibrary, QString::fromLocal8Bit(::dlerror()));
        AppMessageBox(LogError(LoadErrorCode(m_strSyncLibrary), "%s: ", kSyncLibraryName), MB_ICONERROR);
        return;
    }
    const auto syncMerge = reinterpret_cast<SyncMergeFunction>(::dlsym(library.Handle(), "SyncMerge"));
    if (!syncMerge)
        return;
    // The list must not change under the dialog: the auto refresh waits for the call.
    if (m_pFrame)
        m_pFrame->StopTimers();
    syncMerge(reinterpret_cast<const char16_t*>(left.utf16()), reinterpret_cast<const char16_t*>(right.utf16()));
    m_model.AutoRefresh();
    if (m_pFrame)
        m_pFrame->RestartTimers();
}

void CZandrelView::AddSyncCommands(QMenu* action)
{
    QAction* sync = action->addAction(QStringLiteral("S&ync Folders...\tCtrl+D"), this, &CZandrelView::OnActionSyncFolders);
    sync->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
}
