// CZandrelView: the handlers of the two root folder bars (their combo boxes, reload buttons and
// folder pickers), which reach the view as the active view's commands.
#include "zandrel/view/ZandrelView.h"

#include "Common/ui/DropCombo.h"
#include "Common/files/FileHelpers.h"
#include "Common/feedback/Messages.h"

namespace {

// Counted in QString characters. The reload and typed-path handlers cut the combo's text to this
// length before it is tested as a folder, so a longer text is judged by its first 1024 characters.
constexpr int kMaxTypedPath = 1024;

} // namespace

void CZandrelView::OnOpenLeftFolder()
{
    if (m_pFrame)
        m_pFrame->OpenLeftFolder();
}

void CZandrelView::OnOpenRightFolder()
{
    // The right picker starts at the root of the slot before the open one: none while no root
    // is set.
    const RootFolders* roots = m_model.GetRootFolders();
    if (m_pFrame && roots && roots->m_nNextFile != 0)
        m_pFrame->OpenRightFolder();
}

void CZandrelView::OnReloadLeft()
{
    // Without a frame the path is empty, and openIntoSlot returns before doing anything with it.
    openIntoSlot(m_pFrame ? m_pFrame->PathCombo(0)->CurrentPath().left(kMaxTypedPath) : QString(), 0);
}

void CZandrelView::OnReloadRight()
{
    openIntoSlot(m_pFrame ? m_pFrame->PathCombo(1)->CurrentPath().left(kMaxTypedPath) : QString(), 1);
}

void CZandrelView::openIntoSlot(const QString& path, int side)
{
    RootFolders* roots = m_model.GetRootFolders();
    // A path that is no folder is dropped silently here, whereas OpenTypedPath reports it.
    if (!m_pFrame || !roots || !IsDirectory(path))
        return;
    // OpenDocument receives just the path, so the slot has to be chosen before the call.
    roots->m_nNextFile = side;
    // Only a folder that was opened joins the history.
    if (m_pFrame->OpenDocument(path))
        m_pFrame->AddFolderToHistory(path, side);
}

void CZandrelView::openChosenFolder(const QString& folder, int side)
{
    // m_pFrame is used unchecked: both callers have already returned when it is null. Unlike
    // openIntoSlot, the history entry is made before the folder is opened and does not depend on
    // the outcome.
    m_pFrame->AddFolderToHistory(folder, side);
    if (RootFolders* roots = m_model.GetRootFolders())
        roots->m_nNextFile = side;
    m_pFrame->OpenDocument(folder);
}

void CZandrelView::OnPathComboSetFocus(int side)
{
    if (!m_pFrame)
        return;
    CDropCombo* combo = m_pFrame->PathCombo(side);
    (side == 0 ? m_nPathSelLeft : m_nPathSelRight) = combo->currentIndex();
    // Taken while the bar is still untouched, so that OnPathComboKillFocus can put this path back
    // if the user leaves without choosing. One string serves both bars, while the index and the
    // pending flag are kept per side.
    m_strPathAtFocus = combo->CurrentPath();
    (side == 0 ? m_bPathDropLeft : m_bPathDropRight) = true;
}

void CZandrelView::OnPathComboCloseUp(int side, int index)
{
    if (!m_pFrame)
        return;
    (side == 0 ? m_bPathDropLeft : m_bPathDropRight) = false;
    CDropCombo* combo = m_pFrame->PathCombo(side);
    // A negative index means the list closed without a choice: no folder is opened and the history
    // stays as it is.
    if (index >= 0) {
        const QString text = combo->PathAt(index);
        const int selectedAtFocus = side == 0 ? m_nPathSelLeft : m_nPathSelRight;
        // Picking the first entry again while it was already selected at focus opens nothing. With
        // index 0 selected at focus, picking 0 is skipped; with -1 selected, picking 0 opens the
        // folder.
        if (text != combo->PathAt(0) || index != selectedAtFocus) {
            if (IsDirectory(text)) {
                openChosenFolder(text, side);
            } else if (!text.isEmpty()) {
                AppMessageBox(FormatText("The following folder no longer exists:\n%s", text), MB_ICONERROR);
            }
        }
        m_pFrame->SetPathBarsRedraw(false);
        if (m_strPathAtFocus.isEmpty())
            combo->setCurrentIndex(-1);
        else
            m_pFrame->AddFolderToHistory(combo->PathAt(0), side);
        m_pFrame->SetPathBarsRedraw(true);
    }
    setFocus();
}

void CZandrelView::OnPathComboKillFocus(int side)
{
    bool& pending = side == 0 ? m_bPathDropLeft : m_bPathDropRight;
    // The flag is already cleared when the list has closed or a typed path was handled, so the old
    // path is not put back over a finished choice.
    if (!pending || !m_pFrame)
        return;
    pending = false;
    m_pFrame->AddFolderToHistory(m_strPathAtFocus, side);
}

void CZandrelView::OpenTypedPath(int side)
{
    const RootFolders* roots = m_model.GetRootFolders();
    if (!m_pFrame || !roots)
        return;
    (side == 0 ? m_bPathDropLeft : m_bPathDropRight) = false;
    CDropCombo* combo = m_pFrame->PathCombo(side);
    const QString text = combo->CurrentPath().left(kMaxTypedPath);
    // Folder names are told apart by case, as the file system tells them.
    if (text != roots->m_strFiles[side]) {
        // Reached when the text differs from the side's root: "/a/src" typed over "/a/Src" counts
        // as another folder. Unchanged text just returns the focus to the view, and empty text
        // gives no message.
        if (IsDirectory(text)) {
            openChosenFolder(text, side);
        } else if (!text.isEmpty()) {
            AppMessageBox(FormatText("The following folder no longer exists:\n\t\"%s\"", text), MB_ICONERROR);
            // The bar goes back to the root still in use, since the rejected path was not opened.
            combo->SetEditPath(roots->m_strFiles[side]);
            m_pFrame->SetPathBarsRedraw(true);
        }
    }
    setFocus();
}

void CZandrelView::AddPathToSideHistory(const QString& path, int side)
{
    if (m_pFrame)
        m_pFrame->AddFolderToHistory(path, side);
}
