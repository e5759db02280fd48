// CGhostTextView: positions kept across a rescan, real line numbers, text without ghost lines.
#include "editlib/ui/GhostTextView.h"

#include <algorithm>

// Adds to the edit view what a buffer with ghost lines needs, that is, lines shown on screen that
// have no real line number. Attaching keeps a second, typed pointer to the buffer, and the
// conversions, text extraction and margin numbers go through it. Around a rescan,
// SaveCursorsAsRealLines has to run before the lines change and RestoreCursorsFromRealLines after,
// as the saved positions are shared between the two.
CGhostTextView::CGhostTextView(QWidget* parent)
    : CSlateEditView(parent)
{
}

CGhostTextView::~CGhostTextView() = default;

void CGhostTextView::AttachToBuffer(CSlateTextBuffer* buffer)
{
    // Resolved before the cast, since casting null would leave m_ghostBuffer null while the base
    // class attaches to a buffer. A buffer of another type also gives null, and the ghost methods
    // then fall back to their defaults.
    if (!buffer)
        buffer = FindTextBuffer();
    m_ghostBuffer = dynamic_cast<CGhostTextBuffer*>(buffer);
    CSlateEditView::AttachToBuffer(buffer);
}

void CGhostTextView::AttachAndRecalcBars(CSlateTextBuffer* buffer)
{
    if (!buffer)
        buffer = FindTextBuffer();
    m_ghostBuffer = dynamic_cast<CGhostTextBuffer*>(buffer);
    CSlateEditView::AttachAndRecalcBars(buffer);
}

void CGhostTextView::DetachFromBuffer()
{
    // Cleared first, so the overrides no longer use the buffer while the base class detaches.
    m_ghostBuffer = nullptr;
    CSlateEditView::DetachFromBuffer();
}

void CGhostTextView::SaveCursorsAsRealLines()
{
    if (!m_ghostBuffer)
        return;
    TextPosition from, to;
    GetSelection(from, to);
    m_savedCursor = m_ghostBuffer->SavePosition(GetCursorPos());
    m_savedSelStart = m_ghostBuffer->SavePosition(from);
    m_savedSelEnd = m_ghostBuffer->SavePosition(to);
    m_savedAnchor = m_ghostBuffer->SavePosition(GetAnchor());
    // Saved only while the flag is set, and restored under the same flag, so the flag must not
    // turn on between the two calls.
    if (m_dropIndicatorShown)
        m_savedDropPos = m_ghostBuffer->SavePosition(m_savedDropCursor);
    if (m_keepReplaceSelection) {
        m_savedReplaceSelStart = m_ghostBuffer->SavePosition(m_keptSelStart);
        m_savedReplaceSelEnd = m_ghostBuffer->SavePosition(m_keptSelEnd);
    }
    // A buffer without a last change saves "none" (x = -1), which a ghost offset can never
    // be mistaken for.
    m_savedLastChange = m_ghostBuffer->SavePosition(m_ghostBuffer->GetLastChangePos());
    // Kept as a plain line index, not converted like the positions, so it may lie past the end
    // after the rescan.
    m_savedTopLine = GetTopLine();
}

void CGhostTextView::RestoreCursorsFromRealLines()
{
    // An empty view has no line to go to, and the top line below would come out as -1.
    if (!m_ghostBuffer || GetLineCount() == 0)
        return;
    SetCursorPos(m_ghostBuffer->RestorePosition(m_savedCursor));
    SetSelection(m_ghostBuffer->RestorePosition(m_savedSelStart), m_ghostBuffer->RestorePosition(m_savedSelEnd));
    SetAnchor(m_ghostBuffer->RestorePosition(m_savedAnchor));
    if (m_dropIndicatorShown)
        m_savedDropCursor = m_ghostBuffer->RestorePosition(m_savedDropPos);
    if (m_keepReplaceSelection) {
        m_keptSelStart = m_ghostBuffer->RestorePosition(m_savedReplaceSelStart);
        m_keptSelEnd = m_ghostBuffer->RestorePosition(m_savedReplaceSelEnd);
    }
    const TextPosition lastChange = m_ghostBuffer->RestorePosition(m_savedLastChange);
    m_ghostBuffer->SetLastChangePos(lastChange.x, lastChange.y);
    // A saved top line of 90 becomes 49 when only 50 lines are left.
    SetTopLine(std::min(m_savedTopLine, GetLineCount() - 1));
    UpdateVertScrollBar();
}

int CGhostTextView::ApparentToRealLine(int apparentLine) const
{
    // Without a ghost buffer the answer is 0, which is also a valid line.
    return m_ghostBuffer ? m_ghostBuffer->ApparentToRealLine(apparentLine) : 0;
}

int CGhostTextView::RealToApparentLine(int realLine) const
{
    return m_ghostBuffer ? m_ghostBuffer->RealToApparentLine(realLine) : 0;
}

void CGhostTextView::GetTextWithoutGhostLines(int startLine, int startChar, int endLine, int endChar, QString& text,
                                              int mode) const
{
    // Cleared first, so the caller gets an empty text and not its old one when there is no ghost
    // buffer.
    text.clear();
    if (m_ghostBuffer)
        m_ghostBuffer->GetTextWithEolMode(startLine, startChar, endLine, endChar, text, mode);
}

QString CGhostTextView::GetDragText() const
{
    QString text;
    if (!IsSelection())
        return text;
    TextPosition from, to;
    GetSelection(from, to);
    GetTextWithoutGhostLines(from.y, from.x, to.y, to.x, text, -1);
    return text;
}

int CGhostTextView::MarginLineNumber(int line) const
{
    if (!m_ghostBuffer || line < 0 || line >= m_ghostBuffer->GetLineCount() || m_ghostBuffer->IsGhostLine(line))
        return -1;
    return m_ghostBuffer->ApparentToRealLine(line) + 1;
}

void CGhostTextView::DrawMargin(QPainter& dc, const QRect& rect, int line, int lineNumber)
{
    Q_UNUSED(lineNumber);
    // The number passed in is dropped, since it does not take ghost lines into account.
    CSlateEditView::DrawMargin(dc, rect, line, MarginLineNumber(line));
}
