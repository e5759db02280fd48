// The commands of the compare pane: navigation and copy across, colour options, clipboard with
// the sides' read-only switches, case changes, undo and redo by the pane that made the change, the
// rescan after edits, tab size, read-only switches, next pane, go to line, close, Escape and the
// context menu.
#include "tabrith/ui/LocationView.h"
#include "tabrith/ui/TabrithEditView.h"

#include "editlib/buffer/LineFlags.h"
#include "editlib/buffer/UndoRecords.h"
#include "tabrith/core/doc/DiffTextBuffer.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "editlib/ui/GotoDlg.h"
#include "platform/DialogHook.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>

namespace {

// A function-local static is built at the first call, so setting the dialog does not depend on the
// start-up order of other files. The reference lets SetCustomColorDialog replace it, and all panes
// share this one object; it stays empty until one is set, which ApplyColorScheme tests for.
CTabrithEditView::ColorDialog& customColorDialog()
{
    static CTabrithEditView::ColorDialog dialog;
    return dialog;
}

// Relies on the paste to indent codes standing next to each other in the enumeration: a code
// inserted between them becomes a typing action, and its rescan then waits for the pause timer in
// AfterEditOperation instead of running at once.
bool isTypingAction(int action)
{
    return (action >= UndoActionPaste && action <= UndoActionIndent) || action == UndoActionReplace
           || action == UndoActionDelete;
}

} // namespace

void CTabrithEditView::SetCustomColorDialog(ColorDialog dialog)
{
    customColorDialog() = std::move(dialog);
}

// True means the id belongs to this pane, even when a guard kept the command from doing anything;
// false comes back for an unknown id. GetCommandState is not asked first, so the branches and the
// handlers they call need their own checks for read-only sides and an absent document.
bool CTabrithEditView::OnCommand(int id)
{
    switch (id) {
    case ID_FIRSTDIFF:
    case ID_LASTDIFF:
        if (m_document && m_document->GetDiffList().HasSignificant())
            GoToBlock(id == ID_FIRSTDIFF ? m_document->GetDiffList().GetFirstSignificant()
                                         : m_document->GetDiffList().GetLastSignificant(),
                      true, false);
        return true;
    case ID_NEXTDIFF: OnNextDiff(); return true;
    case ID_PREVDIFF: OnPrevDiff(); return true;
    case ID_CURDIFF: OnCurrentDiff(); return true;
    case ID_L2R: OnCopyAcross(true); return true;
    case ID_R2L: OnCopyAcross(false); return true;
    case ID_COPY_L2R_ADVANCE:
    case ID_COPY_R2L_ADVANCE:
        if (CurrentDiff() >= 0) {
            OnCopyAcross(id == ID_COPY_L2R_ADVANCE);
            OnNextDiff();
        }
        return true;
    case ID_SELECTLINEDIFF:
        if (m_document)
            m_document->SelectLineChanges(this);
        return true;
    case ID_SYNTAX_COLOR:
        // The new value is the opposite of the stored option, not of the static, so both agree
        // afterwards even if they differed before.
        s_syntaxColoring = !theOptions.GetBoolValue(OPT::SYNTAX_COLOR);
        theOptions.StoreBool(OPT::SYNTAX_COLOR, s_syntaxColoring);
        OnRefresh();
        return true;
    case ID_SCHEME_BLUETONE:
    case ID_SCHEME_LIGHTTONE:
    case ID_SCHEME_WINDOWS:
        // The three ids must stay consecutive and in this order, because the difference is the
        // scheme number: blue tone 0, light tone 1, windows 2. The custom scheme is 3 and has its
        // own case.
        ApplyColorScheme(id - ID_SCHEME_BLUETONE, false);
        return true;
    case ID_SCHEME_CUSTOM: ApplyColorScheme(3, true); return true;
    case ID_REFRESH: OnRefresh(); return true;
    case ID_NEXT_PANE: OnNextPane(); return true;
    case ID_GOTO_LINE: OnGotoLine(); return true;
    case ID_MATCH_BRACKET:
        if (CanGoToMatchingBracket())
            GoToMatchingBracket();
        return true;
    case ID_EDIT_REPLACE:
        if (!IsSideReadOnly(m_isLeft != 0))
            OnEditReplace();
        return true;
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY: OnCopy(); return true;
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT: OnCut(); return true;
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE: OnPaste(); return true;
    case ID_EDIT_UNDO: OnUndoRedo(true); return true;
    case ID_EDIT_REDO: OnUndoRedo(false); return true;
    // The editing view's case changes; a read-only side's buffer refuses them.
    case ID_EDIT_LOWERCASE: ChangeCase(UndoActionLowercase); return true;
    case ID_EDIT_UPPERCASE: ChangeCase(UndoActionUppercase); return true;
    case ID_EDIT_CAPITALIZE: ChangeCase(UndoActionCapitalize); return true;
    case ID_READONLY_LEFT:
    case ID_READONLY_RIGHT:
    case ID_READONLY_BOTH:
        for (const bool left : {true, false}) {
            CDiffTextBuffer* buffer = SideBuffer(left);
            // For the left id the comparison is true == left and picks the left buffer; for the
            // right id it is false == left and picks the right one. The id for both flips each
            // side by itself, so one read-only and one writable side swap states.
            if (buffer && (id == ID_READONLY_BOTH || (id == ID_READONLY_LEFT) == left))
                buffer->SetReadOnly(!buffer->GetReadOnly());
        }
        return true;
    case ID_TABSIZE_2: OnTabSize(2); return true;
    case ID_TABSIZE_4: OnTabSize(4); return true;
    case ID_TABSIZE_8: OnTabSize(8); return true;
    case ID_CLOSE_PANE: OnClose(); return true;
    default: return false;
    }
}

PaneCommandState CTabrithEditView::GetCommandState(int id) const
{
    PaneCommandState state;
    if (!m_document)
        return state;
    const CDiffRangeList& list = m_document->GetDiffList();
    const int cursorLine = GetCursorPos().y;
    const int current = CurrentDiff();
    auto prevEnabled = [&] {
        const DiffRangeInfo* first = list.GetAt(list.GetFirstSignificant());
        return first && first->leftPaneLast < cursorLine;
    };
    auto nextEnabled = [&] {
        const DiffRangeInfo* last = list.GetAt(list.GetLastSignificant());
        return last && cursorLine < last->leftPaneFirst;
    };
    // The argument names the side written to, so left to right passes false. Both ends start at
    // -1, which counts as no range; a range or a current block is enough.
    auto copyEnabled = [&](bool targetLeft) {
        if (IsSideReadOnly(targetLeft))
            return false;
        int first = -1;
        int last = -1;
        GetSelectedDiffRange(first, last);
        return (first >= 0 && last >= first) || current >= 0;
    };
    const bool textSelected = IsSelection();
    switch (id) {
    case ID_FIRSTDIFF:
    case ID_PREVDIFF: state.enabled = prevEnabled(); break;
    case ID_LASTDIFF:
    case ID_NEXTDIFF: state.enabled = nextEnabled(); break;
    case ID_CURDIFF: state.enabled = current >= 0 || IsSignificantBlock(BlockAtCursor()); break;
    case ID_L2R: state.enabled = copyEnabled(false); break;
    case ID_R2L: state.enabled = copyEnabled(true); break;
    case ID_COPY_L2R_ADVANCE: state.enabled = !IsSideReadOnly(false) && current >= 0; break;
    case ID_COPY_R2L_ADVANCE: state.enabled = !IsSideReadOnly(true) && current >= 0; break;
    case ID_SELECTLINEDIFF: state.enabled = IsValidTextPosY(cursorLine) && (GetLineFlags(cursorLine) & LineFlagDiff); break;
    case ID_SYNTAX_COLOR: state.enabled = true; state.checked = s_syntaxColoring; break;
    case ID_SCHEME_BLUETONE:
    case ID_SCHEME_LIGHTTONE:
    case ID_SCHEME_WINDOWS: state.enabled = true; state.checked = s_colorScheme == id - ID_SCHEME_BLUETONE; break;
    case ID_SCHEME_CUSTOM: state.enabled = true; state.checked = s_colorScheme == 3; break;
    case ID_REFRESH:
        state.enabled = !m_document->GetPaths().GetLeft().isEmpty() || !m_document->GetPaths().GetRight().isEmpty();
        break;
    case ID_NEXT_PANE: state.enabled = GetOtherPane() != nullptr; break;
    case ID_GOTO_LINE: state.enabled = true; break;
    case ID_MATCH_BRACKET: state.enabled = CanGoToMatchingBracket(); break;
    case ID_EDIT_REPLACE: state.enabled = !IsSideReadOnly(m_isLeft != 0); break;
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY: state.enabled = textSelected; break;
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT: state.enabled = !IsSideReadOnly(m_isLeft != 0) && textSelected; break;
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE: {
            state.enabled = !IsSideReadOnly(m_isLeft != 0) && CanPaste();
        break;
    }
    case ID_EDIT_LOWERCASE:
    case ID_EDIT_UPPERCASE:
    case ID_EDIT_CAPITALIZE: state.enabled = textSelected; break;
    case ID_EDIT_UNDO: {
        // The position counts the changes in effect, so entry position - 1 is the next to undo and
        // entry position the next to redo. With panes {1, 0, 1} and position 2, undo belongs to
        // the right side and redo to the left. The read-only test is about that owner, not about
        // this pane, and the bounds test before it keeps the index valid.
        const int position = m_document->GetUndoPanePosition();
        state.enabled = position > 0 && !IsSideReadOnly(m_document->GetUndoPanes()[size_t(position - 1)] != 0);
        break;
    }
    case ID_EDIT_REDO: {
        const int position = m_document->GetUndoPanePosition();
        const auto& panes = m_document->GetUndoPanes();
        state.enabled = position < int(panes.size()) && !IsSideReadOnly(panes[size_t(position)] != 0);
        break;
    }
    case ID_READONLY_LEFT: state.enabled = true; state.checked = IsSideReadOnly(true); break;
    case ID_READONLY_RIGHT: state.enabled = true; state.checked = IsSideReadOnly(false); break;
    case ID_READONLY_BOTH: state.enabled = true; state.checked = IsSideReadOnly(true) && IsSideReadOnly(false); break;
    case ID_TABSIZE_2: state.enabled = true; state.checked = s_tabSize == 2; break;
    case ID_TABSIZE_4: state.enabled = true; state.checked = s_tabSize == 4; break;
    case ID_TABSIZE_8: state.enabled = true; state.checked = s_tabSize == 8; break;
    case ID_CLOSE_PANE: state.enabled = true; break;
    default: break;
    }
    return state;
}

QString CTabrithEditView::GetStatusPaneText(int paneId) const
{
    if (paneId == ID_STATUS_LEFT_RO)
        return IsSideReadOnly(true) ? QStringLiteral("RO") : QString();
    if (paneId == ID_STATUS_RIGHT_RO)
        return IsSideReadOnly(false) ? QStringLiteral("RO") : QString();
    if (paneId == ID_STATUS_LEFT_EOL || paneId == ID_STATUS_RIGHT_EOL) {
        // Picks the view on the asked side: when the right pane is asked for the left line end,
        // true == false fails and the other pane answers. There may be no other pane, hence the
        // null test.
        const CTabrithEditView* view = (paneId == ID_STATUS_LEFT_EOL) == (m_isLeft != 0) ? this : GetOtherPane();
        if (!view || theOptions.GetBoolValue(OPT::ALLOW_MIXED_EOL))
            return {};
        return view->GetEolModeText();
    }
    return {};
}

// Sets one scheme for both panes. The order matters: the colours are loaded, perhaps edited and
// stored, and the scheme number is saved, before the document and the panes reload their options.
void CTabrithEditView::ApplyColorScheme(int scheme, bool custom)
{
    s_colorScheme = scheme;
    m_colors = LoadDiffColors(scheme);
    if (custom) {
        if (customColorDialog())
            customColorDialog()(*this);
        StoreCustomDiffColors(m_colors);
    }
    theOptions.StoreInt(OPT::DIFF_COLOR_SCHEME, s_colorScheme);
    if (SyntaxColors* table = GetColorTable()) {
        table->SetColor(ColorDiffUnchanged, m_colors.textFgUnselectedUnchanged);
        table->SetColor(ColorSelectedDiffUnchanged, m_colors.textFgSelectedUnchanged);
        table->SetColor(ColorDiffChanged, m_colors.compareFgUnselectedChanged);
        table->SetColor(ColorSelectedDiffChanged, m_colors.compareFgSelectedChanged);
    }
    if (m_document) {
        m_document->ReloadCompareOptions();
        // The document reaches the panes only through ITabrithPane; the colour reload is theirs.
        for (CTabrithEditView* pane : {this, GetOtherPane()})
            if (pane)
                pane->ReloadColorOptions();
    }
    OnRefresh();
}

void CTabrithEditView::OnRefresh()
{
    if (m_document) {
        const CPathPair& paths = m_document->GetPaths();
        // Two empty paths add up to 1 and start no rescan; a path on one side is enough once the
        // lengths together reach two characters.
        if (paths.GetLeft().size() + 1 + paths.GetRight().size() > 2)
            m_document->RescanAndRefresh(true);
    }
    viewport()->update();
    if (CTabrithEditView* other = GetOtherPane())
        other->viewport()->update();
    InvalidateLocationView();
}

void CTabrithEditView::OnTabSize(int size)
{
    s_tabSize = size;
    theOptions.StoreInt(OPT::TAB_SIZE, size);
    for (const bool left : {true, false})
        if (CDiffTextBuffer* buffer = SideBuffer(left))
            buffer->SetTabSize(size);
    for (CTabrithEditView* pane : {this, GetOtherPane()})
        if (pane)
            pane->SetTabSize(size);
    OnRefresh();
}

// ---- clipboard ----

void CTabrithEditView::OnCopy()
{
    CDiffTextBuffer* buffer = OwnBuffer();
    if (!buffer || !IsSelection())
        return;
    TextPosition from, to;
    GetSelection(from, to);
    QString text;
    buffer->GetTextWithEolMode(from.y, from.x, to.y, to.x, text, buffer->GetCRLFMode());
    // The buffer ends the text with a line end when its last line is a real line before the
    // last one; the selection ends inside that line, so the line end is not part of it.
    const QString eol = buffer->GetBufferEolText();
    // For the line "abc" with "ab" selected the buffer hands back "ab" plus a line end, and the
    // chop leaves "ab". One line end goes at most, so line breaks inside the selection are kept.
    if (!buffer->IsGhostLine(to.y) && to.y != buffer->GetApparentLastRealLine() && text.endsWith(eol))
        text.chop(eol.size());
    CopyTextToClipboard(text);
}

void CTabrithEditView::OnCut()
{
    CDiffTextBuffer* buffer = OwnBuffer();
    if (!buffer || buffer->GetReadOnly() || !IsSelection())
        return;
    // Copy first, while the selection still stands. The caret and anchor then collapse to its
    // start before the text goes, so neither is left pointing into deleted text; from and to keep
    // the range for DeleteText.
    OnCopy();
    TextPosition from, to;
    GetSelection(from, to);
    SetAnchor(from);
    TabrithPaneBase::SetCursorPos(from);
    SetSelection(from, from);
    BeginGroup();
    buffer->DeleteText(static_cast<TabrithPaneBase*>(this), from.y, from.x, to.y, to.x, UndoActionCut);
    CloseGroup();
    buffer->SetModified(true);
}

void CTabrithEditView::OnPaste()
{
    CDiffTextBuffer* buffer = OwnBuffer();
    if (!buffer || buffer->GetReadOnly())
        return;
    Paste();
    buffer->SetModified(true);
}

// ---- undo, redo and the rescan after edits ----

void CTabrithEditView::OnUndoRedo(bool undo)
{
    if (!m_document)
        return;
    const auto& panes = m_document->GetUndoPanes();
    const int position = m_document->GetUndoPanePosition();
    const int ownerIndex = undo ? position - 1 : position;
    if (ownerIndex < 0 || ownerIndex >= int(panes.size()))
        return;
    const bool ownerLeft = panes[size_t(ownerIndex)] != 0;
    // The pane on the side of the change does the work. Sending the command to it leads back into
    // this method, where the sides now match, so the hand-over happens once.
    if (ownerLeft != (m_isLeft != 0)) {
        if (CTabrithEditView* owner = GetOtherPane())
            owner->OnCommand(undo ? ID_EDIT_UNDO : ID_EDIT_REDO);
        return;
    }
    if (IsSideReadOnly(m_isLeft != 0))
        return;
    setFocus(Qt::OtherFocusReason);
    if (!(undo ? m_document->Undo() : m_document->Redo()))
        return;
    m_document->UpdateHeaderBarPath(m_isLeft != 0);
    if (HasPair())
        m_document->RescanAndRefresh(false);
    // Has to follow the rescan: only then does the block list hold the difference that undoing the
    // copy brought back, and ID_CURDIFF can make it current again.
    if (undo && OwnBuffer()->CanRedo() && OwnBuffer()->GetUndoActionCode() == UndoActionCopyAcross)
        OnCommand(ID_CURDIFF);
}

// Runs after an edit in this pane. The m_changed callback is told even without a document; marking
// the side for a rescan and updating the header need a document and a writable side.
void CTabrithEditView::AfterEditOperation(int action, const QString& text)
{
    TabrithPaneBase::AfterEditOperation(action, text);
    if (m_changed)
        m_changed();
    if (!m_document || IsSideReadOnly(m_isLeft != 0))
        return;
    m_document->SetRescanPending(m_isLeft != 0);
    m_document->UpdateHeaderBarPath(m_isLeft != 0);
    if (!m_rescanAfterEdit || !HasPair())
        return;
    // Typing restarts the timer with each edit, so the rescan comes after a pause rather than at
    // each key; other actions rescan now.
    if (isTypingAction(action))
        m_typingTimer.start();
    else
        m_document->RescanAndRefresh(false);
}

void CTabrithEditView::OnTypingPauseEnded()
{
    // Stopping the timer makes it fire once per pause. Bit 0 of m_timerState tells OnIdleRescan
    // that a rescan is wanted.
    m_typingTimer.stop();
    m_timerState |= 1;
    // The rescan waits for the next moment the event loop is idle.
    QMetaObject::invokeMethod(this, [this] { OnIdleRescan(); }, Qt::QueuedConnection);
}

void CTabrithEditView::OnIdleRescan()
{
    if ((m_timerState & 1) && m_document)
        m_document->RescanIfDue(1.0);
    m_timerState = 0;
}

// ---- window commands ----

void CTabrithEditView::OnNextPane()
{
    // The refresh may rescan and shift lines, so it comes before the caret line is read below.
    OnRefresh();
    if (!m_document)
        return;
    const CPathPair& paths = m_document->GetPaths();
    if ((m_isLeft && paths.GetRight().isEmpty()) || (!m_isLeft && paths.GetLeft().isEmpty()))
        return;
    CTabrithEditView* other = GetOtherPane();
    if (!other)
        return;
    const int line = GetCursorPos().y;
    other->setFocus(Qt::TabFocusReason);
    if (other->GetLineCount() < 1)
        return;
    const TextPosition start{0, std::min(line, other->GetLineCount() - 1)};
    other->TabrithPaneBase::SetCursorPos(start);
    other->SetAnchor(start);
    other->SetSelection(start, start);
    other->EnsureVisible(start);
}

void CTabrithEditView::OnGotoLine()
{
    const CDiffTextBuffer* buffer = OwnBuffer();
    if (!buffer)
        return;
    // Works in real lines counted from 1, ghost lines left out. The prompt or dialog may change
    // both number and side, so the upper limit comes from the buffer of the side chosen at the
    // end: 999 in a short file goes to its last real line.
    QString number = QString::number(buffer->ApparentToRealLine(GetCursorPos().y) + 1);
    bool left = m_isLeft != 0;
    if (m_gotoPrompt) {
        if (!m_gotoPrompt(number, left))
            return;
    } else {
        CWMGotoDlg dialog(this);
        dialog.m_lineText = number;
        dialog.m_side = left ? 0 : 1;
        if (dialog.DoModal() != QDialog::Accepted)
            return;
        number = dialog.m_lineText;
        left = dialog.m_side != 1;
    }
    const CDiffTextBuffer* chosen = SideBuffer(left);
    // Not a number reads as 0: the first line.
    const int line = std::clamp(number.trimmed().toInt() - 1, 0, std::max(0, chosen->GetRealLineCount() - 1));
    GoToLine(line, true, left);
}

void CTabrithEditView::OnClose()
{
    // The frame's close asks to save modified sides; edits are never dropped unasked.
    if (m_locationView)
        m_locationView->ForgetPane(this);
    if (CTabrithEditView* other = GetOtherPane())
        if (other->m_locationView)
            other->m_locationView->ForgetPane(other);
    // The close is queued so that it runs after this command has returned and not in the middle of
    // it. A pane that is its own window has no frame to close.
    if (QWidget* frame = window(); frame && frame != this)
        QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}

// ---- keys, mouse and the context menu ----

void CTabrithEditView::keyPressEvent(QKeyEvent* event)
{
    // A plain Escape first ends a running incremental search, and that press does not count
    // towards leaving. Otherwise the first press only sets m_escapePending and the second sends
    // the exit command. Other keys, clicks, the wheel, gaining the focus and the context menu
    // reset it, so Escape, click, Escape does not exit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (IsIncrementalSearchRunning()) {
            m_escapePending = false;
            EndIncrementalSearch();
        } else if (m_escapePending) {
            m_escapePending = false;
            if (m_frameCommand)
                m_frameCommand(ID_APP_EXIT_TABRITH);
        } else {
            m_escapePending = true;
        }
        event->accept();
        return;
    }
    m_escapePending = false;
    TabrithPaneBase::keyPressEvent(event);
}

void CTabrithEditView::mousePressEvent(QMouseEvent* event)
{
    m_escapePending = false;
    TabrithPaneBase::mousePressEvent(event);
}

void CTabrithEditView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first so that the caret stands where the button came up; a line outside
    // the current block then clears that block.
    TabrithPaneBase::mouseReleaseEvent(event);
    if (m_document && CurrentDiff() >= 0 && !IsLineInCurrentDiff(GetCursorPos().y)) {
        m_document->SelectCurrentBlock(-1);
        viewport()->update();
        UpdateOtherViews();
    }
}

void CTabrithEditView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The caret is already on the clicked line, since Qt delivers a press before the double click.
    // The block is taken from there before the base class handles the event.
    const int block = BlockAtCursor();
    if (IsSignificantBlock(block))
        GoToBlock(block, false, false);
    TabrithPaneBase::mouseDoubleClickEvent(event);
}

void CTabrithEditView::wheelEvent(QWheelEvent* event)
{
    m_escapePending = false;
    TabrithPaneBase::wheelEvent(event);
}

void CTabrithEditView::focusInEvent(QFocusEvent* event)
{
    TabrithPaneBase::focusInEvent(event);
    m_escapePending = false;
    if (m_activated)
        m_activated(m_isLeft != 0, true);
}

void CTabrithEditView::focusOutEvent(QFocusEvent* event)
{
    TabrithPaneBase::focusOutEvent(event);
    if (m_activated)
        m_activated(m_isLeft != 0, false);
}

void CTabrithEditView::contextMenuEvent(QContextMenuEvent* event)
{
    m_escapePending = false;
    QMenu menu(this);
    const struct {
        int id;
        const char* text;
    } items[] = {{ID_CONTEXT_CUT, "Cut"}, {ID_CONTEXT_COPY, "Copy"}, {ID_CONTEXT_PASTE, "Paste"}};
    plat::DialogRequest request;
    request.kind = QStringLiteral("CTabrithEditViewMenu");
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        action->setEnabled(GetCommandState(item.id).enabled);
        request.buttons << action->text();
    }
    // A test answers with the command id it picks (0: none).
    if (const std::optional<int> answer = plat::answerBeforeShowing(request)) {
        // A real menu cannot return a disabled entry, but an answer can name one, so the state is
        // asked again here.
        if (*answer && GetCommandState(*answer).enabled)
            OnCommand(*answer);
        return;
    }
    if (const QAction* chosen = menu.exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}
