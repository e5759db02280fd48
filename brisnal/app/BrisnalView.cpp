/*
 * Ties the pair of files, the hex control and the frame together. A path put in m_strPath goes
 * through LoadSide into m_pair and on to the control, and RefreshCompare then works out the
 * differences; edits come back through the control's Acted signal to SyncFromControl, which
 * compares again but keeps the find. Commands are QActions made by AddCommand, and running one
 * ends in UpdateCommandUI. m_strPath holds the path wanted for a side, m_pair.Path the one its
 * bytes belong to; they can differ until a load succeeds, so Save goes by the second while Save As
 * starts from the first.
 */
#include "brisnal/app/BrisnalView.h"

#include "brisnal/app/BrisnalFrameLink.h"
#include "brisnal/app/FindDlg.h"

#include "brisnal/core/HexFind.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>

namespace {

const QString kSettings = QStringLiteral("Settings");

QString Blanks(int count)
{
    return QString(count, u' ');
}

} // namespace

// The control is built on m_pair, which the class declares before m_pHexCtrl and which therefore
// exists by then; keep that order of the members.
CBrisnalView::CBrisnalView(CBrisnalFrameLink& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_pHexCtrl(new CHexEditCtrl(m_pair, this))
{
    // The control covers the whole view, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pHexCtrl->setObjectName(QStringLiteral("HexEditCtrl"));
    // Outside edit mode the key is ignored, so the stored insert mode cannot change unseen while
    // its status pane is empty.
    connect(m_pHexCtrl, &CHexEditCtrl::InsertKeyPressed, this, [this] {
        if (m_bEditMode)
            ToggleInsertMode();
    });
    // Only an edit can change the runs: moving about recompares nothing, however big the files.
    connect(m_pHexCtrl, &CHexEditCtrl::Acted, this, [this](bool bytesChanged) {
        if (m_bEditMode && bytesChanged)
            SyncFromControl();
        else
            UpdateCommandUI();
    });

    AddCommand(ID_EDIT_FIND, QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { OpenFindDialog(); });
    AddCommand(ID_FIND_NEXT, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3), [this] { FindAgain(true); });
    AddCommand(ID_FIND_PREVIOUS, QStringLiteral("Find &Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
               [this] { FindAgain(false); });
    AddCommand(ID_FIRST_DIFF, QStringLiteral("&First Diff"), QKeySequence(Qt::ALT | Qt::Key_Home), [this] {
        if (const auto run = m_pair.FirstDiff())
            SelectRun(run->start, run->end);
    });
    AddCommand(ID_NEXT_DIFF, QStringLiteral("&Next Diff"), QKeySequence(Qt::ALT | Qt::Key_Down), [this] {
        qint64 low, high;
        m_pHexCtrl->GetSel(low, high);
        // The last argument is true when the anchor is the upper end of the selection: one made
        // upwards from 20 to 12 has low 12, high 20 and anchor 20. Prev Diff makes the matching
        // test with the caret and the lower end.
        if (const auto run = m_pair.NextDiff(low, high, m_pHexCtrl->Editor().Anchor() == high))
            SelectRun(run->start, run->end);
    });
    AddCommand(ID_PREV_DIFF, QStringLiteral("&Prev Diff"), QKeySequence(Qt::ALT | Qt::Key_Up), [this] {
        qint64 low, high;
        m_pHexCtrl->GetSel(low, high);
        if (const auto run = m_pair.PrevDiff(low, high, m_pHexCtrl->Editor().Caret() == low))
            SelectRun(run->start, run->end);
    });
    AddCommand(ID_LAST_DIFF, QStringLiteral("&Last Diff"), QKeySequence(Qt::ALT | Qt::Key_End), [this] {
        if (const auto run = m_pair.LastDiff())
            SelectRun(run->start, run->end);
    });
    AddCommand(ID_DATA_8, QStringLiteral("8"), {}, [this] { SetDataPerLine(8); })->setCheckable(true);
    AddCommand(ID_DATA_12, QStringLiteral("12"), {}, [this] { SetDataPerLine(12); })->setCheckable(true);
    AddCommand(ID_DATA_16, QStringLiteral("16"), {}, [this] { SetDataPerLine(16); })->setCheckable(true);
    AddCommand(ID_SINGLE_VIEW, QStringLiteral("To &Single View"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
               [this] { SetSingleView(true); })
        ->setCheckable(true);
    AddCommand(ID_BOTH_VIEW, QStringLiteral("To &Both View"), QKeySequence(Qt::CTRL | Qt::Key_W),
               [this] { SetSingleView(false); })
        ->setCheckable(true);
    AddCommand(ID_EDIT_MODE, QStringLiteral("&Edit Mode"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ToggleEditMode(); })
        ->setCheckable(true);
    // Both sides are tried: SaveFile returns at once for an unmodified side, and a failure on the
    // left does not keep the right from being saved.
    AddCommand(ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        SaveFile(0);
        SaveFile(1);
    });
    AddCommand(ID_SAVE_LEFT, QStringLiteral("&Save"), {}, [this] { SaveFile(0); });
    AddCommand(ID_SAVE_RIGHT, QStringLiteral("&Save"), {}, [this] { SaveFile(1); });
    AddCommand(ID_SAVE_AS_LEFT, QStringLiteral("Save &As"), {}, [this] { SaveFileAs(0); });
    AddCommand(ID_SAVE_AS_RIGHT, QStringLiteral("Save &As..."), {}, [this] { SaveFileAs(1); });
    // Tab and Shift+Tab reach the control as keys; the menu items name them.
    AddCommand(ID_NEXT_AREA, QStringLiteral("Next Area\tTab"), {}, [this] { m_pHexCtrl->NextArea(true); });
    AddCommand(ID_PREV_AREA, QStringLiteral("Prev Area\tShift+Tab"), {}, [this] { m_pHexCtrl->NextArea(false); });
    // This must stay after the last AddCommand, since UpdateCommandUI uses the actions without a
    // null test. It also asks the frame for DataPerLine and Mode, so the frame must be able to
    // answer while the view is still being built.
    UpdateCommandUI();
}

CBrisnalView::~CBrisnalView() = default;

QAction* CBrisnalView::AddCommand(int id, const QString& text, const QKeySequence& key, std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(id);
    // Qt flips the mark of a checkable action before it sends triggered. The update after the
    // command sets the marks from the real state, so choosing 16 when 16 is already set leaves it
    // checked. setChecked sends no triggered signal, so this cannot loop.
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        UpdateCommandUI();
    });
    // An action added to the view answers its shortcut even when no menu or tool bar holds it.
    addAction(action);
    m_actions.insert(id, action);
    return action;
}

void CBrisnalView::RunCommand(int id)
{
    // The states may be out of date when the call comes from code, so they are refreshed before
    // isEnabled is read. An id without an action gives null, and nothing runs.
    UpdateCommandUI();
    QAction* action = Action(id);
    if (action && action->isEnabled())
        action->trigger();
}

void CBrisnalView::UpdateCommandUI()
{
    const bool anyPath = !m_strPath[0].isEmpty() || !m_strPath[1].isEmpty();
    qint64 low, high;
    m_pHexCtrl->GetSel(low, high);
    Action(ID_EDIT_FIND)->setEnabled(anyPath);
    Action(ID_FIND_NEXT)->setEnabled(!m_strFindText.isEmpty());
    Action(ID_FIND_PREVIOUS)->setEnabled(!m_strFindText.isEmpty());
    Action(ID_FIRST_DIFF)->setEnabled(m_pair.CanFirstDiff(low, high));
    Action(ID_NEXT_DIFF)->setEnabled(m_pair.CanNextDiff(low, high));
    Action(ID_PREV_DIFF)->setEnabled(m_pair.CanPrevDiff(low, high));
    Action(ID_LAST_DIFF)->setEnabled(m_pair.CanLastDiff(low, high));
    const int perLine = m_frame.DataPerLine();
    Action(ID_DATA_8)->setChecked(perLine == 8);
    Action(ID_DATA_12)->setChecked(perLine == 12);
    Action(ID_DATA_16)->setChecked(perLine == 16);
    const bool single = m_frame.Mode() == 1;
    // LoadSide leaves m_nNextSlot at 2 when the right side loaded with at least one byte, and
    // single view is not offered then.
    Action(ID_SINGLE_VIEW)->setEnabled(!single && m_nNextSlot != 2);
    Action(ID_SINGLE_VIEW)->setChecked(single);
    Action(ID_BOTH_VIEW)->setEnabled(single);
    Action(ID_BOTH_VIEW)->setChecked(!single);
    Action(ID_EDIT_MODE)->setChecked(m_bEditMode);
    Action(ID_FILE_SAVE)->setEnabled(m_pair.IsModified(0) || m_pair.IsModified(1));
    Action(ID_SAVE_LEFT)->setEnabled(m_pair.IsModified(0));
    Action(ID_SAVE_RIGHT)->setEnabled(m_pair.IsModified(1));
    // Save As needs only a path, not a change, unlike the Save commands above.
    Action(ID_SAVE_AS_LEFT)->setEnabled(!m_strPath[0].isEmpty());
    Action(ID_SAVE_AS_RIGHT)->setEnabled(!m_strPath[1].isEmpty());
}

void CBrisnalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pHexCtrl->setGeometry(rect());
}

// Call this after every change of m_bEditMode or m_bInsertMode, since the control works from its
// own copies of them. The control stores the opposite flag, overwrite, hence the negation.
void CBrisnalView::ApplyModes()
{
    brisnal::HexEditor& editor = m_pHexCtrl->Editor();
    editor.m_bEdit = m_bEditMode;
    editor.m_bOverwrite = !m_bInsertMode;
    // The half-byte state is dropped here, so it does not carry over from one mode into another.
    editor.m_bHalfByte = false;
    m_pHexCtrl->update();
    m_frame.SetEditModePane(m_bEditMode ? (m_bInsertMode ? QStringLiteral("INS") : QStringLiteral("OVR")) : QString());
}

void CBrisnalView::OnInitialUpdate()
{
    m_pHexCtrl->ResetView(false);
    m_pHexCtrl->m_nDataPerLine = m_frame.DataPerLine();
    m_bEditMode = GetProfileInt(kSettings, QStringLiteral("StartEditMode"), 0) != 0;
    m_bInsertMode = GetProfileInt(kSettings, QStringLiteral("StartInsertMode"), 0) != 0;
    // Writing back what was just read creates both entries, with 0, when the settings did not hold
    // them yet.
    WriteProfileInt(kSettings, QStringLiteral("StartEditMode"), m_bEditMode);
    WriteProfileInt(kSettings, QStringLiteral("StartInsertMode"), m_bInsertMode);
    ApplyModes();
    UpdateCommandUI();
}

// ---- Loading and comparing --------------------------------------------------------------------

bool CBrisnalView::LoadSide(int side, const QString& path)
{
    // Unsaved edits are settled before anything is replaced. AskSave returns true for the answer
    // No as well, so the load then goes on and the edits are given up.
    if (m_pair.IsLoaded(side) && m_pair.IsModified(side) && !AskSave(side)) {
        // The changes could not be saved: the side keeps them rather than lose them to the load.
        m_strPath[side] = m_pair.Path(side);
        return false;
    }
    QString shown;
    if (path.isEmpty()) {
        m_pair.ClearSide(side);
    } else {
        QString reason;
        if (m_pair.LoadSide(side, path, &reason)) {
            // An empty file does not move the slot. With a filled left and an empty right file,
            // the left load sets 1 and the right leaves it there, so the next File Open replaces
            // the right side; with two filled files it ends at 2, and the next one starts again at
            // the left.
            if (m_pair.Length(side) > 0)
                m_nNextSlot = side + 1;
            shown = path;
        } else {
            AppMessageBox(QStringLiteral("Couldn't open file: ") + reason, MB_OK);
        }
    }
    // A failed load gets here too, with shown still empty, so the control is not given the name of
    // a file that could not be opened.
    m_pHexCtrl->SetData(side, shown);
    return true;
}

// A side that keeps its unsaved changes does not stop the other from loading, and the compare then
// runs on what each side holds. The signal is sent in that case as well, because LoadSide has put
// the old path back.
void CBrisnalView::OpenFiles(const QString& leftPath, const QString& rightPath)
{
    LoadSide(0, leftPath);
    LoadSide(1, rightPath);
    RefreshCompare();
    emit PathsChanged();
}

// Only this side is read again; the other keeps its bytes and any unsaved edits, and nothing is
// asked about it.
void CBrisnalView::LoadFile(int side, const QString& path)
{
    m_strPath[side] = path;
    LoadSide(side, path);
    RefreshCompare();
    emit PathsChanged();
}

bool CBrisnalView::CompareFiles()
{
    return m_pair.CompareFiles();
}

void CBrisnalView::RefreshCompare()
{
    if (CompareFiles()) {
        // No hit can lie at -1, so the message about reaching the starting point stays off until a
        // start is set again.
        m_nFindStartPos = -1;
        m_nFindPos = 0;
        m_strFindText.clear();
        m_pHexCtrl->ClearSelection();
        ApplyModes();
        // Both paths must be set, so a single file opened at the start is not reported as
        // identical to nothing.
        if (!m_strPath[0].isEmpty() && !m_strPath[1].isEmpty() && m_pair.Summary().count == 0)
            AppMessageBox(QStringLiteral("These two files are identical. There is no difference."), MB_ICONINFORMATION);
    }
    UpdateCommandUI();
}

// Runs after edits and after saves. The selection and the find stay as they are, since the user is
// still working at that place.
void CBrisnalView::SyncFromControl()
{
    CompareFiles();
    UpdateCommandUI();
}

void CBrisnalView::SelectRun(qint64 start, qint64 end)
{
    m_pHexCtrl->SetSelRange(start, end);
    // A run already in view is only repainted, so the display does not jump while stepping through
    // differences that lie close together.
    if (m_pHexCtrl->IsVisible(start))
        m_pHexCtrl->update();
    else
        m_pHexCtrl->CenterOn(start);
}

// ---- Find -------------------------------------------------------------------------------------

void CBrisnalView::OpenFindDialog()
{
    CFindDlg dialog(*this, this);
    dialog.DoModal();
}

// The search works on a local position, and m_nFindPos takes it over only after a hit; a search
// that finds nothing leaves the stored position and the selection unchanged.
int CBrisnalView::FindAndSelect(bool fromCurrent, bool centreHit)
{
    const bool forward = m_nFindDirection != 0;
    qint64 position = m_nFindPos;
    const int length = brisnal::FindBytes(m_nFindType, m_strFindText, m_pair.Buffer(m_nFindSide), position, forward,
                                          fromCurrent, m_bFindMatchCase);
    if (length == 0) {
        ShowFindResult(m_strFindText, m_nFindType, m_bFindMatchCase, forward, false);
        return 0;
    }
    m_nFindPos = position;
    // A hit at the offset where the search began means it has come round; it is still selected
    // below, only the message differs.
    if (position == m_nFindStartPos) {
        m_frame.SetMessagePane(QStringLiteral("Find reached the starting point of the search.") + Blanks(33),
                               palette().color(QPalette::Base), QColor(0x39, 0x3B, 0xAD));
    } else {
        ShowFindResult(m_strFindText, m_nFindType, m_bFindMatchCase, forward, true);
    }
    if (!m_pHexCtrl->IsVisible(position)) {
        if (centreHit)
            m_pHexCtrl->CenterOn(position);
        else
            m_pHexCtrl->ScrollTo(position);
    }
    // The end of a selection is its last byte, not the one after it: a hit of 3 bytes at 10
    // selects 10 to 12.
    m_pHexCtrl->SetSelRange(position, position + length - 1);
    m_pHexCtrl->update();
    return length;
}

void CBrisnalView::FindAgain(bool forward)
{
    if (m_strFindText.isEmpty())
        return;
    m_nFindDirection = forward ? 1 : 0;
    qint64 high;
    // Searches in either direction are handed the lower end of the selection, so moving the
    // selection also moves where the search goes on. After a hit on 10 to 12 that is 10.
    m_pHexCtrl->GetSel(m_nFindPos, high);
    // Find Next centres a hit that is out of view, while Find Previous only scrolls to it.
    FindAndSelect(true, forward);
}

void CBrisnalView::ShowFindResult(const QString& text, int type, bool matchCase, bool forward, bool found)
{
    const QString message = brisnal::FindResultText(text, type, matchCase, forward, found) + Blanks(22);
    if (found)
        m_frame.SetMessagePane(message, palette().color(QPalette::WindowText), QColor());
    else
        m_frame.SetMessagePane(message, palette().color(QPalette::Base), QColor(0x99, 0x66, 0x33));
}

// ---- Modes ------------------------------------------------------------------------------------

void CBrisnalView::SetDataPerLine(int bytes)
{
    // The frame takes the value first, because ReapplyPlacement sizes the window from it and
    // UpdateCommandUI reads the check marks from it.
    m_frame.SetDataPerLine(bytes);
    WriteProfileInt(kSettings, QStringLiteral("DataPerLine"), bytes);
    m_pHexCtrl->m_nDataPerLine = bytes;
    // The layout depends on m_nDataPerLine and must be worked out before scrolling; ScrollTo then
    // places the old top offset in lines of the new length.
    m_pHexCtrl->CalcLayout();
    m_pHexCtrl->ScrollTo(m_pHexCtrl->m_nTopOffset);
    m_frame.ReapplyPlacement();
    m_pHexCtrl->update();
}

void CBrisnalView::SetSingleView(bool single)
{
    // The mode must be set before the placement is applied again, since the window width follows
    // from it.
    m_frame.SetMode(single ? 1 : 2);
    m_frame.ReapplyPlacement();
}

void CBrisnalView::ToggleEditMode()
{
    m_bEditMode = !m_bEditMode;
    // Stored at each toggle, so the next OnInitialUpdate, also the one of File New, starts in the
    // mode last used.
    WriteProfileInt(kSettings, QStringLiteral("StartEditMode"), m_bEditMode);
    ApplyModes();
}

void CBrisnalView::ToggleInsertMode()
{
    m_bInsertMode = !m_bInsertMode;
    WriteProfileInt(kSettings, QStringLiteral("StartInsertMode"), m_bInsertMode);
    ApplyModes();
}

// ---- Saving -----------------------------------------------------------------------------------

bool CBrisnalView::SaveFile(int side)
{
    // The side's bytes belong to the file it was loaded from, whatever path waits for the next load.
    const QString path = m_pair.Path(side);
    // Having nothing to save counts as success, which lets callers save a side without testing it
    // first.
    if (!m_pair.IsModified(side) || path.isEmpty())
        return true;
    QString text;
    // The first try does not allow replacing a different file; only the retry after a Yes passes
    // true.
    brisnal::SaveResult result = m_pair.SaveSide(side, &text);
    while (result == brisnal::SaveResult::NotTheLoadedFile) {
        // Another file stands at the path now: it is replaced only when the user says so, and
        // only the one the question named (should it change meanwhile, the question comes again).
        if (AppMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
        result = m_pair.SaveSide(side, &text, true);
    }
    if (result != brisnal::SaveResult::Saved) {
        ReportSaveFailure(path, text, result);
        return false;
    }
    m_pHexCtrl->SetFileName(side, path, false);
    // The side is no longer modified, so the commands' states have to be brought up to date.
    SyncFromControl();
    return true;
}

bool CBrisnalView::SaveFileAs(int side)
{
    const QString current = m_strPath[side];
    if (current.isEmpty())
        return false;
    const QString name = plat::fileName(current);
    const QString extension = plat::extension(current);
    QString filter = QStringLiteral("All Files (*)");
    // For the extension bin the filter becomes "BIN Files (*.bin);;All Files (*)", with the file's
    // own type first; without an extension only the general entry remains.
    if (!extension.isEmpty())
        filter = QStringLiteral("%1 Files (*.%2);;").arg(extension.toUpper(), extension) + filter;
    // The question about replacing another file is asked below, for a typed name as for a chosen one.
    const QString path = PickFile(this, {.title = QStringLiteral("Save As"),
                                         .folder = plat::parentPath(current),
                                         .fileName = name,
                                         .filter = filter,
                                         .acceptMode = QFileDialog::AcceptSave,
                                         .fileMode = QFileDialog::AnyFile,
                                         .options = QFileDialog::DontConfirmOverwrite,
                                         .defaultSuffix = extension});
    if (path.isEmpty())
        return false;
    // Saving to the current path skips the question, and so does a path where nothing exists yet.
    // Any answer but Yes cancels the whole save.
    if (path != current && plat::pathExists(path)
        && AppMessageBox(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(path),
                         MB_YESNO | MB_ICONEXCLAMATION)
               != IDYES)
        return false;
    QString text;
    if (const brisnal::SaveResult result = m_pair.SaveSideAs(side, path, &text); result != brisnal::SaveResult::Saved) {
        // The side keeps its path and its changes: nothing of it was saved.
        ReportSaveFailure(path, text, result);
        return false;
    }
    // The path changes only after a successful save, so a cancelled or failed one leaves the side,
    // the control and the title with the old name.
    m_strPath[side] = path;
    m_pHexCtrl->SetFileName(side, path, false);
    SyncFromControl();
    emit PathsChanged();
    return true;
}

// LogPrintf returns the text it logs, so the same words serve as the message; the reason stands on
// a line of its own below the advice.
void CBrisnalView::ReportSaveFailure(const QString& path, const QString& reason, brisnal::SaveResult result)
{
    // A file changed on disk cannot be saved under any name: its message says what can be done.
    const QString text = result == brisnal::SaveResult::SourceChanged
                             ? reason
                             : LogPrintf("%s\n%s", FormatString("File %s couldn't be saved.\nPlease try to use \"Save As\".", path), reason);
    AppMessageBox(text, MB_ICONERROR);
}

bool CBrisnalView::AskSave(int side)
{
    const QString question = QStringLiteral("File is modified:\n") + m_pair.Path(side) + QStringLiteral("\nDo you want to save?");
    // No returns true because the caller may go on, not because anything was saved; the edits are
    // still in m_pair at that point.
    if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return true;
    return SaveFile(side);
}

bool CBrisnalView::CanClose()
{
    // The sides are asked in turn and the first failed save ends the loop. A left side saved
    // before the right one fails stays saved.
    for (int side = 0; side < 2; ++side) {
        if (m_pair.IsLoaded(side) && m_pair.IsModified(side) && !AskSave(side))
            return false;
    }
    return true;
}
