// CMainFrame: Copy Diff Files, which copies the files that differ between the two roots, from
// one or both sides, into a target folder below which the roots' relative paths are kept.
#include "zandrel/app/MainFrame.h"

#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FileHelpers.h"
#include "Common/feedback/Messages.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/ProgressWnd.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/Paths.h"

#include <QtCore/QDir>

#include <memory>

namespace {

// The folder part below root (with its leading "/"), "" for the root itself.
QString relativeFolder(const QString& folder, const QString& root)
{
    if (root.endsWith(u'/'))
        return folder.mid(root.size() - 1);
    return folder.mid(root.size());
}

struct TreeDeleter {
    void operator()(struct_TreeItem* item) const { delete item; }
};

} // namespace

void CMainFrame::OnCopyDifferentFilesFromLeft()
{
    QString target = GetRootFolders().m_strFiles[0];
    if (BrowseForFolder(this, QStringLiteral("Select/Create a folder to copy the diff file(s) from the left folder."),
                        target))
        RunCopyDifferentFiles(target, 0);
}

void CMainFrame::OnCopyDifferentFilesFromRight()
{
    QString target = GetRootFolders().m_strFiles[1];
    if (BrowseForFolder(this, QStringLiteral("Select/Create a folder to copy the diff file(s) from the right folder."),
                        target))
        RunCopyDifferentFiles(target, 1);
}

void CMainFrame::OnCopyDifferentFilesFromBoth()
{
    QString target;
    if (BrowseForFolder(this, QStringLiteral("Select/Create a folder to copy the diff file(s) from the both folder."),
                        target))
        RunCopyDifferentFiles(target, 2);
}

int CMainFrame::RunCopyDifferentFiles(const QString& target, int side)
{
    // A fresh read of both roots with every sub-folder, apart from what the list shows.
    std::unique_ptr<struct_TreeItem, TreeDeleter> tree(NewTreeItem());
    CFolderCompareModel& model = m_pView->Model();
    const bool savedWholeTree = model.m_bReadWholeTree;
    model.m_bReadWholeTree = true;
    const RootFolders& roots = GetRootFolders();
    const bool read = model.LoadTwoFolders(roots.m_strFiles[0], roots.m_strFiles[1], tree.get(), 0, true);
    model.m_bReadWholeTree = savedWholeTree;
    if (!read)
        return -1;

    StopTimers();
    CProgressWnd progress(this, QStringLiteral("Zandrel"), true, true);
    progress.Begin(-1, QStringLiteral("Copying the diff files..."));

    CopyDiffRun run;
    run.roots[0] = roots.m_strFiles[0];
    run.roots[1] = roots.m_strFiles[1];
    run.progress = &progress;
    const bool cancelled = CopyDifferentFiles(tree.get(), side, target, run);

    QString text;
    if (cancelled && run.copied > 0)
        text = FormatText("Copying the diff files to %s has been cancelled,\nafter %d file(s) were copied to %s.\n",
                          target, run.copied, target);
    else if (cancelled)
        text = FormatText("Copying the diff files to %s has been cancelled.", target);
    else
        text = FormatText("%d file(s) copied to %s.", run.copied, target);
    // Files that could not be copied are listed: a count of the successes alone would pass a
    // partial copy off as a complete one.
    if (!run.failed.isEmpty())
        text += QStringLiteral("\n\nThe following operation(s) failed:\n") + run.failed.join(u'\n');
    progress.Hide();
    RestartTimers();
    AppMessageBox(text, run.failed.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return run.copied;
}

bool CMainFrame::CopyDifferentFiles(struct_TreeItem* item, int side, const QString& target, CopyDiffRun& run)
{
    static const QString sideFolder[2] = {QStringLiteral("_Left"), QStringLiteral("_Right")};
    for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
        const QString line = QStringLiteral("Processing ") + child->strName;
        if (child->nType == TREEITEM_FILE && child->nStatus == STATUS_FILE_DIFF) {
            for (int s = 0; s < 2; ++s) {
                if (side != s && side != 2)
                    continue;
                const QString folder = child->strPath[s];
                run.progress->StepIt(line + QStringLiteral("\nin ") + folder);
                const QString base = side == 2 ? plat::joinPath(target, sideFolder[s]) : target;
                const QString destination = plat::normalizePath(base + relativeFolder(folder, run.roots[s]));
                const QString source = plat::joinPath(folder, child->strName);
                if (CopyFileEx2(source, plat::joinPath(destination, child->strName)))
                    ++run.copied;
                else
                    run.failed.append(FormatText("Copy %s to %s", source, destination));
            }
        } else {
            run.progress->StepIt(line + QStringLiteral("..."));
        }
        // Cancel stops the whole run, not only the level it was pressed in.
        if (run.progress->IsCancelled())
            return true;
        if (child->pFirstChild && CopyDifferentFiles(child, side, target, run))
            return true;
    }
    return false;
}
