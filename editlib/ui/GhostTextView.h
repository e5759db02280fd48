#pragma once
// CGhostTextView: the editing view of a ghost-line buffer (CGhostTextBuffer), the view of each
// compare pane.
//
// A rescan removes and re-inserts every ghost line, so apparent line numbers change under the
// view. The compare document brackets a rescan with SaveCursorsAsRealLines and
// RestoreCursorsFromRealLines, which keep the view's positions as real lines with ghost
// offsets. The margin numbers lines by their real numbers (ghost lines have none), and text
// taken for dragging leaves ghost lines out.
//
// Attached to a buffer of another kind the view works as a plain editing view: the ghost
// operations then answer 0 or empty text and saving or restoring positions does nothing.
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/ui/SlateEditView.h"

class CGhostTextView : public CSlateEditView {
public:
    using SavedPosition = CGhostTextBuffer::SavedPosition;

    explicit CGhostTextView(QWidget* parent = nullptr);
    ~CGhostTextView() override;

    /// The attached buffer when it is a ghost-line buffer, else null.
    CGhostTextBuffer* GetGhostTextBuffer() const { return m_ghostBuffer; }

    void AttachToBuffer(CSlateTextBuffer* buffer = nullptr) override;
    void AttachAndRecalcBars(CSlateTextBuffer* buffer = nullptr) override;
    void DetachFromBuffer() override;

    /// Stores the cursor, selection, anchor, the drop position while a drop is shown, the
    /// kept replace selection while the replace dialog keeps one, the buffer's last change (as
    /// real lines with ghost offsets) and the top line (as an apparent line).
    void SaveCursorsAsRealLines();
    /// Sets those positions again from the stored ones, for the current ghost lines.
    void RestoreCursorsFromRealLines();

    /// The buffer's mappings; 0 without a ghost-line buffer.
    int ApparentToRealLine(int apparentLine) const;
    int RealToApparentLine(int realLine) const;

    /// The text of the range without ghost lines (the buffer's GetTextWithEolMode); empty
    /// without a ghost-line buffer. Mode -1 keeps each line's own line end.
    virtual void GetTextWithoutGhostLines(int startLine, int startChar, int endLine, int endChar, QString& text,
                                          int mode = -1) const;
    /// The selected text as it is dragged out of this view: without ghost lines, each line
    /// with its own line end. Empty for an empty selection.
    QString GetDragText() const;

    /// The number the margin shows for a line: its real number + 1, or -1 for a ghost line, a
    /// negative line or without a ghost-line buffer.
    int MarginLineNumber(int line) const;
    void DrawMargin(QPainter& dc, const QRect& rect, int line, int lineNumber) override;

private:
    CGhostTextBuffer* m_ghostBuffer = nullptr;
    SavedPosition m_savedCursor;
    SavedPosition m_savedSelStart;
    SavedPosition m_savedSelEnd;
    SavedPosition m_savedAnchor;
    SavedPosition m_savedDropPos;
    SavedPosition m_savedReplaceSelStart;
    SavedPosition m_savedReplaceSelEnd;
    int m_savedTopLine = 0;
    SavedPosition m_savedLastChange;
};
