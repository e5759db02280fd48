// CSlateTextView: the caret, its keyboard moves with stream and column selection, the mapping
// between positions and viewport points, and copying.
#include "editlib/ui/SlateTextView.h"

#include "Common/text/CharClasses.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// Moves the caret without scrolling and without touching the anchor or the selection; a caller
// such as IncrementalStep sets those itself. The ideal column is taken afresh, so a later line up
// or down aims for the new place.
void CSlateTextView::SetCursorPos(TextPosition position)
{
    m_cursorPos = position;
    m_idealColumn = CharIndexToColumn(position.y, position.x);
    UpdateCaret();
}

// ---- caret display ----

void CSlateTextView::UpdateCaret()
{
    // Every caret move starts a fresh blink phase, so the caret is seen where it went.
    m_caretBlinkOn = true;
    // The flash time covers a full cycle, on and off, so the timer runs at half of it: 1000 ms
    // gives a tick every 500 ms. With a time of zero or less the timer stays stopped and the caret
    // stands steady, because the flag was just set to on.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_focused && !m_cursorHidden && flash > 0)
        m_caretTimer.start(flash / 2, this);
    else
        m_caretTimer.stop();
    // Both places are invalidated: the recorded rectangle so the old caret is wiped, and the
    // current one so the new caret appears. When the caret is not to be shown, CaretRect is empty
    // and the second update does nothing.
    viewport()->update(m_paintedCaret);
    viewport()->update(CaretRect());
    // An input method places its candidate window by the cursor rectangle, so it has to be told of
    // each move while the view has the focus.
    if (m_focused)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImFont);
}

void CSlateTextView::ShowCursor()
{
    m_cursorHidden = false;
    UpdateCaret();
}

void CSlateTextView::HideCursor()
{
    m_cursorHidden = true;
    UpdateCaret();
}

void CSlateTextView::StopCaretBlink()
{
    // The phase is left at on, so the caret stays visible when next painted. No repaint is
    // requested here, and the next UpdateCaret may start the timer again.
    m_caretTimer.stop();
    m_caretBlinkOn = true;
}

// Gives the caret's place in the viewport, or an empty rectangle when there is nothing to show.
// The blink phase is not considered here, so the area stays the same through both halves of a
// blink; IsCaretDrawn adds the phase.
QRect CSlateTextView::CaretRect()
{
    if (!m_focused || m_cursorHidden)
        return {};
    // A buffer emptied under the view (a closing document) has no line to put the caret on.
    if (m_cursorPos.y < 0 || m_cursorPos.y >= GetLineCount())
        return {};
    // A caret scrolled out to the left would otherwise land in the margin: TextPosToPoint puts
    // index 0 at the margin's edge however far the view is scrolled.
    if (CharIndexToColumn(m_cursorPos.y, m_cursorPos.x) < m_firstColumn)
        return {};
    // Two pixels wide in insert and overwrite mode alike.
    return QRect(TextPosToPoint(m_cursorPos), QSize(2, GetLineHeight()));
}

bool CSlateTextView::IsCaretDrawn() const
{
    return m_focused && !m_cursorHidden && m_caretBlinkOn;
}

// ---- positions and coordinates ----

void CSlateTextView::GetFullySelectedLines(int& first, int& last) const
{
    TextPosition from, to;
    GetSelection(from, to);
    first = from.x == 0 ? from.y : from.y + 1;
    last = to.x == GetLineLength(to.y) ? to.y : to.y - 1;
}

bool CSlateTextView::IsValidTextPosY(TextPosition position) const
{
    return GetLineCount() > 0 && m_topLine >= 0 && m_firstColumn >= 0 && position.y >= 0
           && position.y < GetLineCount();
}

bool CSlateTextView::IsValidTextPos(TextPosition position) const
{
    // The index may equal the line length, as the caret can stand behind the last character. The
    // line is checked first, so GetLineLength is not asked about a line outside the buffer.
    return IsValidTextPosY(position) && position.x >= 0 && position.x <= GetLineLength(position.y);
}

// The end of a selection is exclusive: the position at its end does not count as selected, while
// the one at its start does.
bool CSlateTextView::IsPosSelected(TextPosition position)
{
    TextPosition from, to;
    GetSelection(from, to);
    if (position.y < from.y || position.y > to.y)
        return false;
    // A column block has its own character range on each line, since the same columns can fall on
    // different indexes from line to line.
    if (m_columnSelect) {
        int first, last;
        GetColumnSelectionRange(position.y, first, last);
        return position.x >= first && position.x < last;
    }
    if (position.y > from.y && position.y < to.y)
        return true;
    // The one-line case has to come before the two edge lines. Otherwise a position behind the end
    // on that same line would pass the test for the first line.
    if (from.y == to.y)
        return position.x >= from.x && position.x < to.x;
    if (position.y == from.y)
        return position.x >= from.x;
    return position.x < to.x;
}

QPoint CSlateTextView::TextPosToPoint(TextPosition position)
{
    // The difference is taken in 64 bits so it cannot overflow before PixelsOf turns it into
    // pixels. It is negative for a line above the top one.
    const int y = PixelsOf(qint64(position.y) - m_topLine, GetLineHeight());
    if (position.x == 0)
        return QPoint(GetMarginWidth(), y);
    return QPoint(PixelsOf(qint64(CharIndexToColumn(position.y, position.x)) - m_firstColumn, GetCharWidth())
                      + GetMarginWidth(),
                  y);
}

TextPosition CSlateTextView::PointToTextPos(QPoint point)
{
    const int lineCount = GetLineCount();
    int line = point.y() >= 0 ? point.y() / GetLineHeight() + m_topLine
                              : m_topLine - (-point.y() + GetLineHeight() - 1) / GetLineHeight();
    // The inner max keeps the upper bound from falling below 0 when there are no lines; std::clamp
    // requires its bounds in order.
    line = std::clamp(line, 0, std::max(0, lineCount - 1));
    const int margin = GetMarginWidth();
    // The columns counted here are the drawing's (a wide character takes two), so the
    // character found is the one drawn under the pointer.
    const int column = point.x() > margin ? std::max(0, (point.x() - margin) / GetCharWidth() + m_firstColumn) : 0;
    return TextPosition{ColumnToCharIndex(line, column), line};
}

// Finds the first character whose right edge lies beyond the column. Both columns of a two-column
// character therefore give that character's index, and a column past the text gives the line
// length.
int CSlateTextView::ColumnToCharIndex(int line, int column)
{
    const char16_t* chars = GetLineChars(line);
    const int length = GetLineLength(line);
    int start = 0;
    int end = 0;
    // The marks hold the column reached after every kColumnMarkStep characters, so on a long line
    // the walk can start near the target instead of at index 0. Without marks it starts at the
    // beginning.
    if (const std::vector<int>* marks = ColumnMarks(line, 0, column)) {
        // Every character before the last mark at or left of column ends at or left of it.
        const auto top = marks->begin() + std::min(marks->size(), size_t(length / kColumnMarkStep) + 1);
        // upper_bound finds the first mark right of the column, and the one before it is the
        // starting point. The search stops at the marks that belong to this line's length, and the
        // max covers the case where no mark is at or left of the column.
        const int k = std::max(0, int(std::upper_bound(marks->begin(), top, column) - marks->begin()) - 1);
        start = k * kColumnMarkStep;
        end = (*marks)[size_t(k)];
    }
    for (int i = start; i < length; ++i) {
        // The width is asked for with the column at which the character begins, so end must hold
        // the exact running column. That is why start and end are set as a pair from the same
        // mark.
        end += CharColumns(chars[i], end);
        if (end > column) {
            m_drawWork.columnSteps += i + 1 - start;
            return i;
        }
    }
    m_drawWork.columnSteps += length - start;
    return length;
}

// Stays within the line, and returns the position unchanged when no word character stands before
// it. GetSearchTextAtCaret relies on this: if the start and the end come out equal, there is no
// word at the caret.
TextPosition CSlateTextView::WordStartBefore(TextPosition position) const
{
    const char16_t* chars = GetLineChars(position.y);
    while (position.x > 0 && IsWordChar(QChar(chars[position.x - 1])))
        --position.x;
    return position;
}

TextPosition CSlateTextView::WordEndAfter(TextPosition position) const
{
    const char16_t* chars = GetLineChars(position.y);
    const int length = GetLineLength(position.y);
    while (position.x < length && IsWordChar(QChar(chars[position.x])))
        ++position.x;
    return position;
}

// Despite the name, the argument is a display column, the unit of m_firstColumn and the horizontal
// scroll bar.
void CSlateTextView::ScrollToChar(int column)
{
    column = std::clamp(column, 0, std::max(0, horizontalScrollBar()->maximum()));
    if (column == m_firstColumn)
        return;
    const int old = m_firstColumn;
    m_firstColumn = column;
    // The scroll bar's signals are blocked while its value is set, so the change does not come
    // back as a scroll request of its own.
    const QSignalBlocker block(horizontalScrollBar());
    horizontalScrollBar()->setValue(column);
    // The shift is the old column minus the new one: going from column 10 to 4 moves the contents
    // by six character widths. That is why the old value is kept before m_firstColumn is
    // overwritten.
    ScrollContents(PixelsOf(qint64(old) - column, GetCharWidth()), 0);
    SyncSiblingScroll(true);
}

void CSlateTextView::EnsureVisible(TextPosition position)
{
    const int screenLines = std::max(1, GetScreenLines());
    int top = m_topLine;
    if (position.y >= m_topLine + screenLines)
        top = position.y - screenLines + 1;
    else if (position.y < m_topLine)
        top = position.y;
    top = std::clamp(top, 0, std::max(0, GetLineCount() - 1));
    if (top != m_topLine)
        ScrollToLine(top);

    const int screenChars = GetScreenChars();
    const int column = CharIndexToColumn(position.y, position.x);
    int first = m_firstColumn;
    // Scrolling starts within 5 columns of the right edge but leaves 10 free, so typing on does
    // not scroll at each step. With 80 columns, first 0 and column 76 the limit of 75 is passed
    // and first becomes 6; the next scroll then comes at column 82.
    if (first + screenChars - 5 < column)
        first = column - screenChars + 10;
    // The left side works the same way: column 12 with first 10 gives first 2. Near the start of a
    // line the result is negative and the clamp below brings it back to 0.
    if (column < first + 5)
        first = column - 10;
    first = std::clamp(first, 0, std::max(0, screenChars + GetMaxLineLength() - 1));
    if (first != m_firstColumn)
        ScrollToChar(first);
}

// The common end of the keyboard moves, called once m_cursorPos holds the new place. Without
// extend the anchor joins the caret, so the selection becomes empty; with it the anchor stays and
// the selection runs from there to the caret.
void CSlateTextView::FinishCaretMove(bool extend, bool keepIdeal)
{
    // The moves by one line keep the ideal column, so a caret going from column 30 through a line
    // of 5 characters returns to column 30 on the next long line. Other moves take it from where
    // they ended.
    if (!keepIdeal)
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    EnsureVisible(m_cursorPos);
    UpdateCaret();
    if (!extend)
        m_anchorPos = m_cursorPos;
    SetSelection(m_anchorPos, m_cursorPos);
}

void CSlateTextView::CaretLeft(bool extend)
{
    TextPosition from, to;
    GetSelection(from, to);
    // With a selection and no Shift the caret goes to the selection's start and does not step
    // further. CaretRight does the same with the end.
    if (IsSelection() && !extend)
        m_cursorPos = from;
    else if (m_cursorPos.x > 0)
        --m_cursorPos.x;
    else if (m_cursorPos.y > 0)
        m_cursorPos = TextPosition{GetLineLength(m_cursorPos.y - 1), m_cursorPos.y - 1};
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretRight(bool extend)
{
    TextPosition from, to;
    GetSelection(from, to);
    if (IsSelection() && !extend)
        m_cursorPos = to;
    else if (m_cursorPos.x < GetLineLength(m_cursorPos.y))
        ++m_cursorPos.x;
    else if (m_cursorPos.y + 1 < GetLineCount())
        m_cursorPos = TextPosition{0, m_cursorPos.y + 1};
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretWordLeft(bool extend)
{
    if (IsSelection() && !extend)
        return CaretLeft(false);
    TextPosition position = m_cursorPos;
    // From the start of a line the search goes on at the end of the line before, so one key press
    // crosses the line break and the last word there as well.
    if (position.x == 0) {
        if (position.y == 0)
            return;
        --position.y;
        position.x = GetLineLength(position.y);
    }
    const char16_t* chars = GetLineChars(position.y);
    // Reads the character left of the position, which exists only above index 0. Each condition
    // therefore tests position.x before calling it.
    auto before = [&]() { return QChar(chars[position.x - 1]); };
    // Spaces are passed first, then one run of a single kind. In "foo  bar" the caret goes from 5
    // over the spaces to 3 and over the word to 0. Punctuation forms runs of its own: in "a+=b" it
    // goes from 3 to 1.
    while (position.x > 0 && IsSpaceChar(before()))
        --position.x;
    if (position.x > 0 && IsWordChar(before())) {
        while (position.x > 0 && IsWordChar(before()))
            --position.x;
    } else {
        while (position.x > 0 && !IsWordChar(before()) && !IsSpaceChar(before()))
            --position.x;
    }
    m_cursorPos = position;
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretWordRight(bool extend)
{
    if (IsSelection() && !extend)
        return CaretRight(false);
    TextPosition position = m_cursorPos;
    if (position.x == GetLineLength(position.y)) {
        if (position.y + 1 >= GetLineCount())
            return;
        position = TextPosition{0, position.y + 1};
    }
    const int length = GetLineLength(position.y);
    if (length == 0) {
        // An empty line: one character further, on to the line after it.
        m_cursorPos = position;
        return CaretRight(extend);
    }
    const char16_t* chars = GetLineChars(position.y);
    auto at = [&]() { return QChar(chars[position.x]); };
    // The first read needs no length test: the line is not empty, and the position is either below
    // its end or at the start of the next line. The order is the reverse of CaretWordLeft, run
    // first and spaces after, so "foo  bar" takes the caret from 0 to 5, the start of the next
    // word.
    if (IsWordChar(at())) {
        while (position.x < length && IsWordChar(at()))
            ++position.x;
    } else {
        while (position.x < length && !IsWordChar(at()) && !IsSpaceChar(at()))
            ++position.x;
    }
    while (position.x < length && IsSpaceChar(at()))
        ++position.x;
    m_cursorPos = position;
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretLineUp(bool extend)
{
    TextPosition from, to;
    GetSelection(from, to);
    if (IsSelection() && !extend)
        m_cursorPos = from;
    if (m_cursorPos.y > 0) {
        // A negative ideal column means none is set yet, so it is taken from the caret before the
        // line changes.
        if (m_idealColumn < 0)
            m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
        --m_cursorPos.y;
        // The target is looked up by display column and not by character index, so the caret keeps
        // its place on screen when wide characters precede it. A line that is too short puts it at
        // its end.
        m_cursorPos.x = ColumnToCharIndex(m_cursorPos.y, m_idealColumn);
    }
    FinishCaretMove(extend, true);
}

void CSlateTextView::CaretLineDown(bool extend)
{
    TextPosition from, to;
    GetSelection(from, to);
    if (IsSelection() && !extend)
        m_cursorPos = to;
    // On the last line the caret stays where it is, and the call merely collapses or extends the
    // selection.
    if (m_cursorPos.y + 1 < GetLineCount()) {
        if (m_idealColumn < 0)
            m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
        ++m_cursorPos.y;
        m_cursorPos.x = ColumnToCharIndex(m_cursorPos.y, m_idealColumn);
    }
    FinishCaretMove(extend, true);
}

void CSlateTextView::CaretPageUp(bool extend)
{
    const int screenLines = std::max(1, GetScreenLines());
    const int top = std::max(0, m_topLine - screenLines + 1);
    if (top != m_topLine) {
        m_cursorPos.y = top;
        ScrollToLine(top);
    }
    m_cursorPos.x = m_idealColumn < 0 ? 0 : ColumnToCharIndex(m_cursorPos.y, m_idealColumn);
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretPageDown(bool extend)
{
    const int screenLines = std::max(1, GetScreenLines());
    const int lastLine = GetLineCount() - 1;
    const int top = std::min(lastLine, m_topLine + screenLines - 1);
    if (top != m_topLine) {
        m_cursorPos.y = top;
        // The top line stays where a full screen of lines still fits below it.
        ScrollToLine(std::min(top, std::max(0, GetLineCount() - screenLines)));
    }
    m_cursorPos.y = std::min(lastLine, m_cursorPos.y + screenLines - 1);
    m_cursorPos.x = ColumnToCharIndex(m_cursorPos.y, std::max(0, m_idealColumn));
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretLineStart(bool extend)
{
    const char16_t* chars = GetLineChars(m_cursorPos.y);
    const int length = GetLineLength(m_cursorPos.y);
    int first = 0;
    while (first < length && IsSpaceChar(QChar(chars[first])))
        ++first;
    // Switches between the first non-space character and index 0. With four leading spaces the
    // caret goes from 9 to 4, then to 0, then to 4 again. A line of nothing but spaces leads to 0.
    m_cursorPos.x = first == length || m_cursorPos.x == first ? 0 : first;
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretLineEnd(bool extend)
{
    m_cursorPos.x = GetLineLength(m_cursorPos.y);
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretTextStart(bool extend)
{
    m_cursorPos = TextPosition{0, 0};
    FinishCaretMove(extend, false);
}

void CSlateTextView::CaretTextEnd(bool extend)
{
    const int last = GetLineCount() - 1;
    m_cursorPos = TextPosition{GetLineLength(last), last};
    FinishCaretMove(extend, false);
}

void CSlateTextView::ScrollUp()
{
    if (m_topLine == 0)
        return;
    ScrollToLine(m_topLine - 1);
    if (m_cursorPos.y < m_topLine + std::max(1, GetScreenLines()))
        return;
    TextPosition from, to;
    GetSelection(from, to);
    if (IsSelection())
        m_cursorPos = from;
    if (m_idealColumn < 0)
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    if (m_cursorPos.y > 0)
        --m_cursorPos.y;
    m_cursorPos.x = ColumnToCharIndex(m_cursorPos.y, m_idealColumn);
    // When the caret has to move, the selection is given up and the anchor follows, so a later
    // Shift move starts from the new place.
    m_anchorPos = m_cursorPos;
    SetSelection(m_cursorPos, m_cursorPos);
}

void CSlateTextView::ScrollDown()
{
    const int lastLine = GetLineCount() - 1;
    if (m_topLine >= lastLine)
        return;
    ScrollToLine(m_topLine + 1);
    if (m_cursorPos.y >= m_topLine)
        return;
    TextPosition from, to;
    GetSelection(from, to);
    if (IsSelection())
        m_cursorPos = to;
    if (m_idealColumn < 0)
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    m_cursorPos.y = std::min(lastLine, m_cursorPos.y + 1);
    m_cursorPos.x = ColumnToCharIndex(m_cursorPos.y, m_idealColumn);
    EnsureVisible(m_cursorPos);
    m_anchorPos = m_cursorPos;
    SetSelection(m_cursorPos, m_cursorPos);
}

void CSlateTextView::ScrollLeft()
{
    if (m_firstColumn > 0) {
        ScrollToChar(m_firstColumn - 1);
        UpdateCaret();
    }
}

void CSlateTextView::ScrollRight()
{
    if (m_firstColumn < GetMaxLineLength() - 1) {
        ScrollToChar(m_firstColumn + 1);
        UpdateCaret();
    }
}

void CSlateTextView::SelectAll()
{
    const int last = GetLineCount() - 1;
    m_cursorPos = TextPosition{GetLineLength(last), last};
    ClearColumnSelection();
    // The caret is placed at the end of the text but the view does not scroll to it, so the reader
    // keeps the current place.
    SetSelection(TextPosition{0, 0}, m_cursorPos);
    UpdateCaret();
}

void CSlateTextView::Copy()
{
    if (!IsSelection())
        return;
    const QString text = GetSelectedText();
    if (!m_columnSelect) {
        CopyTextToClipboard(text);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    // The entry's presence alone marks the text as a column block, so its data is empty. Other
    // programs still find the plain text beside it.
    data->setData(ColumnSelectMimeType(), QByteArray());
    // The clipboard takes ownership of data here. The checks above come before the allocation, so
    // no early return leaves it behind.
    clipboard->setMimeData(data);
}

QString CSlateTextView::GetSelectedText()
{
    TextPosition from, to;
    GetSelection(from, to);
    QString text;
    if (!m_columnSelect) {
        GetText(from, to, text);
        return text;
    }
    for (int line = from.y; line <= to.y; ++line) {
        int first, last;
        GetColumnSelectionRange(line, first, last);
        text += QString::fromUtf16(GetLineChars(line) + first, last - first);
        // Every line of the block ends with a line break, the last one too, and a line with an
        // empty range still adds its break. A block of three lines thus gives three rows.
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool CSlateTextView::IsClipboardTextAvailable() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText();
}

bool CSlateTextView::ReadClipboardText(QString& text) const
{
    if (!IsClipboardTextAvailable())
        return false;
    text = QGuiApplication::clipboard()->text();
    return true;
}

bool CSlateTextView::CopyTextToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard)
        return false;
    clipboard->setText(text);
    // The text is read back, so true means the clipboard really holds it. Empty text is refused
    // above and leaves the previous contents alone.
    return clipboard->text() == text;
}

void CSlateTextView::keyPressEvent(QKeyEvent* event)
{
    // Other modifiers, such as the keypad's, are masked out so that the exact comparisons below
    // still hold for keypad keys.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Alt+Shift with a move key selects a column block from the anchor to the caret; the
    // block's caret side follows the ideal column, so it keeps its width past short lines.
    const bool columnMove = (modifiers & Qt::AltModifier) && (modifiers & Qt::ShiftModifier);
    if (columnMove) {
        // At the start of a block both ends are fixed as display columns, before the move changes
        // the caret. While the block grows, the anchor's column is not taken again.
        if (!m_columnSelect) {
            if (!IsSelection())
                m_anchorPos = m_cursorPos;
            m_columnAnchorCol = CharIndexToColumn(m_anchorPos.y, m_anchorPos.x);
            m_columnCaretCol = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
        }
        switch (event->key()) {
        case Qt::Key_Left: ctrl ? CaretWordLeft(true) : CaretLeft(true); break;
        case Qt::Key_Right: ctrl ? CaretWordRight(true) : CaretRight(true); break;
        case Qt::Key_Up: CaretLineUp(true); break;
        case Qt::Key_Down: CaretLineDown(true); break;
        case Qt::Key_PageUp: CaretPageUp(true); break;
        case Qt::Key_PageDown: CaretPageDown(true); break;
        case Qt::Key_Home: CaretLineStart(true); break;
        case Qt::Key_End: CaretLineEnd(true); break;
        default: return QAbstractScrollArea::keyPressEvent(event);
        }
        // This must follow the move: the move ends in SetSelection, which turns a column selection
        // back into a stream. The block is set up again here, with x as a column and y as a line.
        SetColumnSelection(QPoint(m_columnAnchorCol, m_anchorPos.y), QPoint(std::max(0, m_idealColumn), m_cursorPos.y));
        return event->accept();
    }
    if (modifiers & Qt::AltModifier)
        return QAbstractScrollArea::keyPressEvent(event);
    // Relies on Qt numbering Home, End, the four arrows, PageUp and PageDown in one unbroken row.
    const bool moveKey = event->key() >= Qt::Key_Home && event->key() <= Qt::Key_PageDown;
    if (moveKey)
        ClearColumnSelection();
    if (event->matches(QKeySequence::Copy) || (event->key() == Qt::Key_Insert && modifiers == Qt::ControlModifier)) {
        Copy();
        return event->accept();
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return event->accept();
    }
    switch (event->key()) {
    case Qt::Key_Left: ctrl ? CaretWordLeft(shift) : CaretLeft(shift); break;
    case Qt::Key_Right: ctrl ? CaretWordRight(shift) : CaretRight(shift); break;
    case Qt::Key_Up: ctrl ? ScrollUp() : CaretLineUp(shift); break;
    case Qt::Key_Down: ctrl ? ScrollDown() : CaretLineDown(shift); break;
    case Qt::Key_PageUp: CaretPageUp(shift); break;
    case Qt::Key_PageDown: CaretPageDown(shift); break;
    case Qt::Key_Home: ctrl ? CaretTextStart(shift) : CaretLineStart(shift); break;
    case Qt::Key_End: ctrl ? CaretTextEnd(shift) : CaretLineEnd(shift); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

// The ends are stored as given, and extending backwards puts end before start. Readers that need
// them in order go through GetSelection.
void CSlateTextView::SetSelection(TextPosition start, TextPosition end, bool redraw)
{
    // Any selection set from outside SetColumnSelection is a stream.
    if (m_columnSelect && !m_settingColumnSelection)
        ClearColumnSelection();
    if (redraw && IsSelectionDrawn()) {
        // Only lines whose selection state can have changed are redrawn; a column block may
        // change on every line it spans.
        const auto span = [this](int a, int b) { RedrawLines(std::min(a, b), std::max(a, b)); };
        if (m_columnSelect || !(start == m_selStart)) {
            span(start.y, end.y);
            span(m_selStart.y, m_selEnd.y);
        } else if (!(end == m_selEnd)) {
            span(end.y, m_selEnd.y);
        }
    }
    m_selStart = start;
    m_selEnd = end;
}
