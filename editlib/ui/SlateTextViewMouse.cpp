// CSlateTextView: selecting with the mouse (characters, words, lines from the margin, column
// blocks with Alt), the auto-scroll while selecting outside the view, the wheel, dragging the
// selection out and the hooks through which an editable view accepts drops.
#include "editlib/ui/SlateTextView.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <optional>

namespace {

// At this period OnSelectionTimer scrolls one or three lines a tick, so about 10 or 30 lines a
// second at most.
constexpr int kSelectionTimerMs = 100;

// Strict order by line, then by character index. Equal positions give false, so callers treat a
// pointer exactly on the anchor as lying forward of it.
bool MouseBefore(TextPosition a, TextPosition b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

} // namespace

// ---- column selection ----

void CSlateTextView::SetColumnSelection(QPoint anchorCorner, QPoint caretCorner)
{
    // The corners carry a display column in x and a line in y, unlike a TextPosition, whose x is a
    // character index. The columns are kept in their own fields because the block has one left and
    // one right column, while the matching character index has to be worked out for each line.
    m_columnSelect = true;
    m_columnAnchorCol = std::max(0, anchorCorner.x());
    m_columnCaretCol = std::max(0, caretCorner.x());
    const TextPosition start{ColumnToCharIndex(anchorCorner.y(), m_columnAnchorCol), anchorCorner.y()};
    const TextPosition end{ColumnToCharIndex(caretCorner.y(), m_columnCaretCol), caretCorner.y()};
    // The flag is up just while SetSelection runs, so that code reached from it can tell a block
    // being updated from a plain selection. Keep the two assignments paired around the call.
    m_settingColumnSelection = true;
    SetSelection(start, end);
    m_settingColumnSelection = false;
}

// Leaves the selection's ends as they are and drops the block shape alone, so the lines between
// them need repainting. The ends may be in either order, hence the min and max. Callers that want
// another selection set it afterwards.
void CSlateTextView::ClearColumnSelection()
{
    if (!m_columnSelect)
        return;
    m_columnSelect = false;
    RedrawLines(std::min(m_selStart.y, m_selEnd.y), std::max(m_selStart.y, m_selEnd.y));
}

// The corners can be dragged past each other: with anchor column 12 and caret column 4 the block
// runs from 4 to 12. The range is never negative; where both columns map to the same index it is
// empty, with last equal to first.
void CSlateTextView::GetColumnSelectionRange(int line, int& first, int& last)
{
    const int left = std::min(m_columnAnchorCol, m_columnCaretCol);
    const int right = std::max(m_columnAnchorCol, m_columnCaretCol);
    first = ColumnToCharIndex(line, left);
    last = std::max(first, ColumnToCharIndex(line, right));
}

// Consults no line, so the column may lie beyond the end of the text there. With a margin of 20,
// characters 8 wide and m_firstColumn 5, x = 50 gives 30 / 8 + 5 = 8. A point in the margin gives
// 0 even when the view is scrolled sideways.
int CSlateTextView::PointerColumn(QPoint point)
{
    const int margin = GetMarginWidth();
    return point.x() > margin ? std::max(0, (point.x() - margin) / GetCharWidth() + m_firstColumn) : 0;
}

// ---- mouse selection ----

namespace {

/// The start of the line after line, or the end of the last line.
TextPosition LineSelectionEnd(CSlateTextView& view, int line)
{
    const int last = view.GetLineCount() - 1;
    return line < last ? TextPosition{0, line + 1} : TextPosition{view.GetLineLength(last), last};
}

/// The pointer moved half a character to the right, so that a point in the right half of a
/// character stands for the boundary after it.
QPoint NearerBoundary(CSlateTextView& view, QPoint point)
{
    // With characters 8 wide, a point 3 into a cell moves to 7 and stays in it, while one 5 into
    // it moves to 9 and falls in the next.
    return point + QPoint(view.GetCharWidth() / 2, 0);
}

// Both forms are needed: the raw point decides whether the pointer is in the margin, the rounded
// one where the caret goes.
struct LeftButtonPointer {
    QPoint point;
    QPoint rounded; ///< NearerBoundary of point
};

/// Takes the event; for the left button a running incremental search ends and the pointer
/// is given, for any other button nothing.
std::optional<LeftButtonPointer> TakeLeftButton(CSlateTextView& view, QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return std::nullopt;
    view.CancelIncrementalSearch();
    const QPoint point = event->position().toPoint();
    return LeftButtonPointer{point, NearerBoundary(view, point)};
}

} // namespace

// Resets the modes of the gesture but not m_columnSelect: a finished block stays a block until
// ClearColumnSelection.
void CSlateTextView::EndMouseSelection()
{
    m_selectionTimer.stop();
    m_mouseSelecting = false;
    m_wordSelectMode = false;
    m_lineSelectMode = false;
    m_linesFromText = false;
}

// m_anchorPos must hold the wanted line before the call. The selection starts as the anchor's line
// alone, and later calls of ExtendMouseSelection stretch it to the pointer's line.
void CSlateTextView::SelectLinesFromMargin(int pointerLine)
{
    m_cursorPos = TextPosition{0, pointerLine};
    m_anchorPos = TextPosition{0, m_anchorPos.y};
    const TextPosition end = LineSelectionEnd(*this, m_anchorPos.y);
    m_cursorPos = end;
    UpdateCaret();
    EnsureVisible(m_cursorPos);
    SetSelection(TextPosition{0, m_anchorPos.y}, end);
    m_selectionTimer.start(kSelectionTimerMs, this);
    m_wordSelectMode = false;
    m_lineSelectMode = true;
    m_mouseSelecting = true;
}

// Shared by moves, the auto-scroll timer and the release. The modes are tried in the order line,
// column, word, character, and the anchor itself is not changed here, so each call rebuilds the
// selection from it.
void CSlateTextView::ExtendMouseSelection(TextPosition p, bool inMargin)
{
    if (m_lineSelectMode && (inMargin || m_linesFromText)) {
        if (MouseBefore(p, m_anchorPos))
            SetSelection(TextPosition{0, p.y}, LineSelectionEnd(*this, m_anchorPos.y));
        else
            SetSelection(TextPosition{0, m_anchorPos.y}, LineSelectionEnd(*this, p.y));
        m_cursorPos = TextPosition{0, p.y};
        UpdateCaret();
        return;
    }
    if (m_lineSelectMode) {
        // Out of the margin, line selection turns into character selection.
        viewport()->setCursor(Qt::IBeamCursor);
        // Going back into the margin does not restore line mode during this drag. Characters are
        // now selected from the anchor, which line mode left at the start of its line.
        m_lineSelectMode = false;
        m_wordSelectMode = false;
    }
    if (m_columnSelect) {
        // Only the line of p shapes the block; its column comes from m_columnCaretCol, which the
        // caller must refresh first, as mouseMoveEvent and OnSelectionTimer do.
        m_cursorPos = p;
        UpdateCaret();
        SetColumnSelection(QPoint(m_columnAnchorCol, m_anchorPos.y), QPoint(m_columnCaretCol, p.y));
        return;
    }
    if (m_wordSelectMode) {
        // The word at the anchor stays selected whichever way the drag goes: backwards the range
        // runs from the start of the pointer's word to the end of the anchor's, forwards the other
        // way round. The caret sits at the end of the range in both cases.
        if (MouseBefore(p, m_anchorPos)) {
            m_cursorPos = WordEndAfter(m_anchorPos);
            SetSelection(WordStartBefore(p), m_cursorPos);
        } else {
            m_cursorPos = WordEndAfter(p);
            SetSelection(WordStartBefore(m_anchorPos), m_cursorPos);
        }
    } else {
        m_cursorPos = p;
        SetSelection(m_anchorPos, m_cursorPos);
    }
    UpdateCaret();
}

// The cases are tried in a fixed order: right button, triple click, Alt block, margin, text
// outside the selection, and last a press on selected text, which may become a drag.
void CSlateTextView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint point = event->position().toPoint();
    const QPoint rounded = NearerBoundary(*this, point);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool inMargin = point.x() < GetMarginWidth();
    m_lastPointer = point;
    CancelIncrementalSearch();

    if (event->button() == Qt::RightButton) {
        const TextPosition position = PointToTextPos(rounded);
        // A right press on selected text leaves caret and selection alone; anywhere else both
        // collapse to the pointer.
        if (!IsPosSelected(position)) {
            ClearColumnSelection();
            m_cursorPos = m_anchorPos = position;
            EnsureVisible(m_cursorPos);
            UpdateCaret();
            SetSelection(m_cursorPos, m_cursorPos);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // A press soon after a double click at about the same place is the third click: the line.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Zero means that no double click is pending. With an interval of 400, a double click at time
    // 1000 and a press at 1300, an offset of (2, 1) counts as 3 and passes, while (3, 2) counts as
    // 5 and does not.
    const bool tripleClick = m_lastDoubleClickTime != 0 && !inMargin
                             && event->timestamp() - m_lastDoubleClickTime <= ulong(interval)
                             && (point - m_lastDoubleClickPoint).manhattanLength() <= 4;
    // Used up by any left press, so a fourth click starts afresh.
    m_lastDoubleClickTime = 0;
    if (tripleClick) {
        ClearColumnSelection();
        m_anchorPos = TextPosition{0, PointToTextPos(point).y};
        SelectLinesFromMargin(m_anchorPos.y);
        m_linesFromText = true; // dragging on from a triple click goes on by lines
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
        return;
    }

    if (alt && !inMargin) {
        // Alt starts a column block; with Shift it reaches from the anchor kept.
        m_cursorPos = PointToTextPos(rounded);
        const int column = PointerColumn(rounded);
        // With Shift and a block already there, its anchor column is kept as it is, since it may
        // lie past the end of the anchor's line. With Shift but no block, the column is derived
        // from the text anchor.
        if (!shift || !m_columnSelect) {
            if (!shift)
                m_anchorPos = m_cursorPos;
            m_columnAnchorCol = shift ? CharIndexToColumn(m_anchorPos.y, m_anchorPos.x) : column;
        }
        m_columnCaretCol = column;
        UpdateCaret();
        EnsureVisible(m_cursorPos);
        SetColumnSelection(QPoint(m_columnAnchorCol, m_anchorPos.y), QPoint(column, m_cursorPos.y));
        m_selectionTimer.start(kSelectionTimerMs, this);
        m_wordSelectMode = false;
        m_lineSelectMode = false;
        m_mouseSelecting = true;
        // The pointer's column is taken, not one computed back from m_cursorPos, whose index is
        // tied to the text of its line.
        m_idealColumn = column;
        return;
    }

    if (inMargin) {
        ClearColumnSelection();
        // Ctrl in the margin selects the whole text and starts no drag, since m_mouseSelecting is
        // not set.
        if (ctrl) {
            SelectAll();
        } else {
            const int line = PointToTextPos(rounded).y;
            if (!shift)
                m_anchorPos = TextPosition{0, line};
            SelectLinesFromMargin(line);
        }
    } else if (m_disableDragAndDrop || !IsPosSelected(PointToTextPos(point))) {
        ClearColumnSelection();
        // The test above used the raw point, the character under the pointer; the caret goes to
        // the nearer boundary instead.
        m_cursorPos = PointToTextPos(rounded);
        if (!shift)
            m_anchorPos = m_cursorPos;
        if (ctrl) {
            // With Shift the anchor may lie on either side of the pointer. The start must be
            // computed before m_cursorPos is overwritten. m_anchorPos is not widened to the word,
            // so ExtendMouseSelection can still grow the range both ways.
            const bool anchorFirst = MouseBefore(m_anchorPos, m_cursorPos);
            const TextPosition start = WordStartBefore(anchorFirst ? m_anchorPos : m_cursorPos);
            m_cursorPos = WordEndAfter(anchorFirst ? m_cursorPos : m_anchorPos);
            UpdateCaret();
            EnsureVisible(m_cursorPos);
            SetSelection(start, m_cursorPos);
        } else {
            UpdateCaret();
            EnsureVisible(m_cursorPos);
            SetSelection(m_anchorPos, m_cursorPos);
        }
        m_selectionTimer.start(kSelectionTimerMs, this);
        m_wordSelectMode = ctrl;
        m_lineSelectMode = false;
        m_mouseSelecting = true;
    } else {
        // Nothing is decided yet: a move with the button down starts the drag, and a release
        // without one places the caret.
        m_pendingDrag = true;
    }
    m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
}

void CSlateTextView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint point = event->position().toPoint();
    // Stored ahead of the early returns, because OnSelectionTimer works from the last pointer
    // position while no move events arrive.
    m_lastPointer = point;
    if (IsIncrementalSearchRunning())
        return; // the search's own pointer shape stays
    const bool inMargin = point.x() < GetMarginWidth();
    if (m_mouseSelecting) {
        const QPoint rounded = NearerBoundary(*this, point);
        if (m_columnSelect)
            m_columnCaretCol = PointerColumn(rounded);
        ExtendMouseSelection(PointToTextPos(rounded), inMargin);
        return;
    }
    if (m_pendingDrag && (event->buttons() & Qt::LeftButton)) {
        StartDragOut();
        return;
    }
    if (inMargin)
        viewport()->setCursor(Qt::ArrowCursor);
    else if (!m_disableDragAndDrop && IsPosSelected(PointToTextPos(point)))
        viewport()->setCursor(Qt::ArrowCursor);
    else
        viewport()->setCursor(Qt::IBeamCursor);
}

// Finishes the gesture the press began. Once a drag has started, StartDragOut has cleared
// m_pendingDrag, so a release after it does not collapse the selection.
void CSlateTextView::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<LeftButtonPointer> pointer = TakeLeftButton(*this, event);
    if (!pointer)
        return;
    const auto [point, rounded] = *pointer;
    if (m_mouseSelecting) {
        // Character selection keeps the caret where the last move put it.
        if (m_lineSelectMode || m_wordSelectMode)
            ExtendMouseSelection(PointToTextPos(rounded), point.x() < GetMarginWidth());
        EnsureVisible(m_cursorPos);
        UpdateCaret();
        // Must follow ExtendMouseSelection, which reads the mode flags reset here.
        EndMouseSelection();
    }
    if (m_pendingDrag) {
        // A press inside the selection that did not become a drag: the caret goes there.
        m_pendingDrag = false;
        ClearColumnSelection();
        m_cursorPos = m_anchorPos = PointToTextPos(rounded);
        EnsureVisible(m_cursorPos);
        UpdateCaret();
        SetSelection(m_cursorPos, m_cursorPos);
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    }
}

void CSlateTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const std::optional<LeftButtonPointer> pointer = TakeLeftButton(*this, event);
    if (!pointer)
        return;
    const auto [point, rounded] = *pointer;
    if (point.x() < GetMarginWidth()) {
        ToggleBookmark(PointToTextPos(rounded).y);
        return;
    }
    if (m_mouseSelecting)
        return;
    ClearColumnSelection();
    m_pendingDrag = false;
    // The anchor stays at the clicked place, not at the word's start; ExtendMouseSelection finds
    // the word's ends from it again when the drag goes on.
    m_cursorPos = m_anchorPos = PointToTextPos(rounded);
    const TextPosition start = WordStartBefore(m_cursorPos);
    m_cursorPos = WordEndAfter(m_cursorPos);
    SetSelection(start, m_cursorPos);
    UpdateCaret();
    EnsureVisible(m_cursorPos);
    m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    m_selectionTimer.start(kSelectionTimerMs, this);
    m_wordSelectMode = true;
    m_lineSelectMode = false;
    m_mouseSelecting = true;
    // A timestamp of 0 is stored as 1, since 0 stands for no double click in mousePressEvent.
    m_lastDoubleClickTime = std::max<ulong>(1, event->timestamp());
    m_lastDoubleClickPoint = point;
}

void CSlateTextView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return QAbstractScrollArea::wheelEvent(event);
    // Three lines a notch of 120; the top never passes the last full screen.
    const int lastTop = std::max(0, GetLineCount() - std::max(1, GetScreenLines()));
    ScrollToLine(std::clamp(m_topLine - delta / 40, 0, lastTop));
    UpdateCaret();
    event->accept();
}

void CSlateTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_caretTimer.timerId()) {
        m_caretBlinkOn = !m_caretBlinkOn;
        // Both places are repainted, because the caret may have moved since it was last drawn.
        viewport()->update(m_paintedCaret);
        viewport()->update(CaretRect());
    } else if (event->timerId() == m_selectionTimer.timerId()) {
        OnSelectionTimer();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// Keeps the selection growing while the pointer rests outside the view, when no mouse moves would
// drive it.
void CSlateTextView::OnSelectionTimer()
{
    if (!m_mouseSelecting)
        return;
    const QPoint point = m_lastPointer;
    const QRect client = viewport()->rect();
    const int lineHeight = GetLineHeight();
    int top = m_topLine;
    if (point.y() < client.top())
        top -= point.y() < client.top() - lineHeight ? 3 : 1;
    else if (point.y() >= client.bottom() + 1)
        top += point.y() >= client.bottom() + 1 + lineHeight ? 3 : 1;
    // The limit here is the last line, whereas wheelEvent stops at the last full screen.
    top = std::clamp(top, 0, std::max(0, GetLineCount() - 1));
    bool scrolled = false;
    if (top != m_topLine) {
        ScrollToLine(top);
        scrolled = true;
    }
    int column = m_firstColumn;
    if (point.x() < client.left())
        --column;
    else if (point.x() >= client.right() + 1)
        ++column;
    column = std::clamp(column, 0, std::max(0, GetMaxLineLength() - 1));
    if (column != m_firstColumn) {
        ScrollToChar(column);
        UpdateCaret();
        scrolled = true;
    }
    // Without a scroll the same text is still under the pointer, so the selection already fits.
    if (!scrolled)
        return;
    // Has to come after the scrolling: the same point now maps to other text.
    const QPoint rounded = NearerBoundary(*this, point);
    if (m_columnSelect)
        m_columnCaretCol = PointerColumn(rounded);
    ExtendMouseSelection(PointToTextPos(rounded), point.x() < GetMarginWidth());
}

// ---- dragging text out and dropping in ----

QMimeData* CSlateTextView::PrepareDragData()
{
    // Null means there is nothing to drag. Otherwise the caller owns the returned object;
    // StartDragOut hands it to the QDrag.
    if (!IsSelection())
        return nullptr;
    GetSelection(m_draggedStart, m_draggedEnd);
    auto* data = new QMimeData;
    if (m_columnSelect) {
        data->setText(GetSelectedText());
        // The presence of this format marks the text as a column block; its data is empty.
        data->setData(ColumnSelectMimeType(), QByteArray());
    } else {
        data->setText(GetDragText());
    }
    return data;
}

QString CSlateTextView::GetDragText() const
{
    return const_cast<CSlateTextView*>(this)->GetSelectedText();
}

void CSlateTextView::StartDragOut()
{
    // Cleared before the drag runs, so that this press can neither start a second drag nor move
    // the caret on release.
    m_pendingDrag = false;
    QMimeData* data = PrepareDragData();
    if (!data)
        return;
    // A move within the same buffer becomes one undo step.
    if (m_textBuffer)
        m_textBuffer->BeginUndoGroup(false);
    // Stays set through exec and AfterDragOut, so a drop handled in this view meanwhile can be
    // recognised as its own text.
    m_draggingOut = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Returns when the drag is over. A drop into this same view is handled inside the call, so its
    // insertion and the work of AfterDragOut fall into the one undo group.
    const Qt::DropAction action = drag->exec(GetDragEffects(), Qt::CopyAction);
    if (action != Qt::IgnoreAction)
        AfterDragOut(action);
    m_draggingOut = false;
    if (m_textBuffer)
        m_textBuffer->CloseUndoGroup(this);
}

// Asked on entering, on each move and once more at the drop. This base version refuses whatever is
// offered; an override returns the action it would take.
Qt::DropAction CSlateTextView::QueryDrop(const QMimeData* data, QPoint point, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(data);
    Q_UNUSED(point);
    Q_UNUSED(modifiers);
    return Qt::IgnoreAction;
}

// Reached from dropEvent once QueryDrop has named an action the source offers. Returning false
// makes the drop count as refused.
bool CSlateTextView::DropData(const QMimeData* data, QPoint point, Qt::DropAction action)
{
    Q_UNUSED(data);
    Q_UNUSED(point);
    Q_UNUSED(action);
    return false;
}

void CSlateTextView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void CSlateTextView::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction action = QueryDrop(event->mimeData(), event->position().toPoint(), event->modifiers());
    // The action must also be among those the source allows: a move is refused if only copying is
    // offered.
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CSlateTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    DragLeft();
    event->accept();
}

void CSlateTextView::dropEvent(QDropEvent* event)
{
    const QPoint point = event->position().toPoint();
    const Qt::DropAction action = QueryDrop(event->mimeData(), point, event->modifiers());
    // The order matters: DropData may change the text, so it runs last, after both checks. On
    // failure DragLeft is called here because Qt sends no leave event after a drop.
    if (action != Qt::IgnoreAction && (event->possibleActions() & action) && DropData(event->mimeData(), point, action)) {
        // For a drag begun in this view, this action is what exec returns and AfterDragOut
        // receives.
        event->setDropAction(action);
        event->accept();
    } else {
        DragLeft();
        event->ignore();
    }
}

QVariant CSlateTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<CSlateTextView*>(this);
    switch (query) {
    case Qt::ImCursorRectangle:
        // Tells the input method where the caret is, so that it can place its own window beside
        // it.
        return QRect(self->TextPosToPoint(m_cursorPos), QSize(2, self->GetLineHeight()));
    case Qt::ImFont:
        return self->GetFont(false, false);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
