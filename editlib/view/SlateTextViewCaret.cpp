// CSlateTextView: the caret, its keyboard moves with stream selection, and copying.
#include "editlib/view/SlateTextView.h"

#include "Common/text/CharClasses.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// Places the caret and takes its column as the new ideal one. It neither scrolls nor touches the
// anchor or the selection; the keyboard moves go through FinishCaretMove for that.
void CSlateTextView::SetCursorPos(TextPosition position)
{
    m_cursorPos = position;
    m_idealColumn = CharIndexToColumn(position.y, position.x);
    viewport()->update();
}

// Adds up the widths of the characters until one ends beyond the column. For a tab over columns 0
// to 3 followed by "ab", column 2 gives index 0 and column 4 gives index 1. A column at or past
// the end of the line gives the line length.
int CSlateTextView::ColumnToCharIndex(int line, int column)
{
    const char16_t* chars = GetLineChars(line);
    const int length = GetLineLength(line);
    int end = 0;
    for (int i = 0; i < length; ++i) {
        end += CharColumns(chars[i], end);
        if (end > column)
            return i;
    }
    return length;
}

// In "foo bar" x=5 goes back to 4, and WordEndAfter takes it on to 7. A position with no word
// character before it is returned unchanged.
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

void CSlateTextView::ScrollToChar(int column)
{
    column = std::clamp(column, 0, std::max(0, horizontalScrollBar()->maximum()));
    if (column == m_firstColumn)
        return;
    m_firstColumn = column;
    // With the signals blocked no slot hears of the new value, so the repaint is asked for below.
    const QSignalBlocker block(horizontalScrollBar());
    horizontalScrollBar()->setValue(column);
    viewport()->update();
}

// Scrolls no further than needed vertically: a line below the screen becomes the last one shown, a
// line above it the first.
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
    // The caret is kept 5 columns from either edge, and a scroll brings it 10 columns in. With 80
    // columns shown from 0, column 90 is beyond 75 and first becomes 20; from there column 22 is
    // below 25 and first becomes 12.
    if (first + screenChars - 5 < column)
        first = column - screenChars + 10;
    if (column < first + 5)
        first = column - 10;
    first = std::clamp(first, 0, std::max(0, screenChars + GetMaxLineLength() - 1));
    if (first != m_firstColumn)
        ScrollToChar(first);
}

// The common end of the keyboard moves, called once m_cursorPos is set. Without extend the anchor
// joins the caret, which empties the selection; with it the anchor stays and the selection grows
// or shrinks. keepIdeal is for line up and down, which must not lose the column they aim at.
void CSlateTextView::FinishCaretMove(bool extend, bool keepIdeal)
{
    if (!keepIdeal)
        m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    EnsureVisible(m_cursorPos);
    if (!extend)
        m_anchorPos = m_cursorPos;
    SetSelection(m_anchorPos, m_cursorPos);
}

void CSlateTextView::CaretLeft(bool extend)
{
    TextPosition from, to;
    GetSelection(from, to);
    // Without Shift a selection is only collapsed, here to its from end and in CaretRight to its
    // to end; the caret takes no further step.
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

// Skips blanks to the left, then one run of word characters or one run of other signs. In "foo
// bar++" the caret goes from 10 to 8, then 5, then 0. From the start of a line it goes on from the
// end of the line above.
void CSlateTextView::CaretWordLeft(bool extend)
{
    if (IsSelection() && !extend)
        return CaretLeft(false);
    TextPosition position = m_cursorPos;
    if (position.x == 0) {
        if (position.y == 0)
            return;
        --position.y;
        position.x = GetLineLength(position.y);
    }
    const char16_t* chars = GetLineChars(position.y);
    // Reads the character before the position, so each use must first test that x is above 0.
    auto before = [&]() { return QChar(chars[position.x - 1]); };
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

// The mirror of CaretWordLeft, but blanks are skipped after the run, so the caret lands on the
// start of the next one: in "foo  bar++" it goes from 0 to 5, then 8, then 10.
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
    // The position is inside the line here, as the line end and the empty line were dealt with
    // above, so at() may be read without a test.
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
        // A negative ideal column means none is set. Once set it outlives short lines: from column
        // 40 over a line of 10 plain characters the caret stands at 10, and on a longer line it is
        // back at 40.
        if (m_idealColumn < 0)
            m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
        --m_cursorPos.y;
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
    // The caret goes to the bottom of the new screen. With 20 lines shown from 50 and 200 in all,
    // the top becomes 69 and the caret 88; with only 80 lines the top stops at 60 and the caret at
    // 79.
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
    // Repeated calls switch between the first non-blank and column 0: in "  foo" the caret goes
    // from 5 to 2, to 0 and to 2 again. A line of blanks gives 0.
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
    // The caret has left the screen at the top. A selection is given up at its to end, which may
    // lie well below, hence the EnsureVisible further down.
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

void CSlateTextView::SelectAll()
{
    const int last = GetLineCount() - 1;
    // FinishCaretMove is left out, and with it its EnsureVisible call that would bring the end of
    // the text into view.
    m_cursorPos = TextPosition{GetLineLength(last), last};
    SetSelection(TextPosition{0, 0}, m_cursorPos);
}

void CSlateTextView::Copy()
{
    if (!IsSelection())
        return;
    TextPosition from, to;
    GetSelection(from, to);
    QString text;
    GetText(from, to, text);
    CopyTextToClipboard(text);
}

bool CSlateTextView::CopyTextToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard)
        return false;
    clipboard->setText(text);
    // setText reports no result, so the text is read back; true means the clipboard now holds it.
    return clipboard->text() == text;
}

void CSlateTextView::keyPressEvent(QKeyEvent* event)
{
    // Other modifiers, such as the keypad one, are dropped so that the exact comparison for
    // Ctrl+Insert holds on the keypad too.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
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
    // Keys not used here are left to the base class, which decides whether they are accepted; the
    // accept below is for handled keys only.
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}
