#pragma once
// CHexEditCtrl: the hex edit control of the hex compare. It shows the two sides of a
// brisnal::HexPair line by line: the offset, the left bytes in hex and as characters, the right
// bytes in hex and as characters, under a header that names the two files. Bytes that differ
// between the sides are drawn in red. One selection (anchor to caret, both included) is shared
// by both sides; the caret's box is drawn in the active area only. In edit mode the side of the
// active area is edited by typing hex digits or characters, Backspace, Delete, cut and paste.
//
// Areas: 0 offsets, 1 left hex, 2 left characters, 3 right hex, 4 right characters; the side of
// area a (1 to 4) is (a - 1) / 2.
//
// The pair belongs to the view, which loads, compares and saves it; the control reads it for
// painting and keeps the selection and the edits in a brisnal::HexEditor over it (the caret,
// the anchor, the active area, the half byte and the edit and overwrite flags live there). Keys,
// characters and the context menu act only on a side whose path is set (the side of the active
// area), so a right file loaded alone is navigated and edited like a left one. Each such action
// ends with Acted(), which says whether bytes changed (the view then recompares).
//
// Qt paints widgets through a back buffer already, so a repaint never flickers without an
// off-screen context of our own.
#include "brisnal/core/HexEditor.h"
#include "brisnal/core/HexPair.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <array>

class QScrollBar;

class CHexEditCtrl : public QWidget {
    Q_OBJECT

public:
    /// Indexes of the colours (SetColour).
    enum Colour { kText = 0, kBackground, kDiffText, kCaretBox, kOffsetText, kSeparator, kSelection, kColourCount };

    /// Scroll bar requests (OnVScroll), as the scroll bar's notification codes number them.
    enum ScrollCode { SB_LINEUP = 0, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_THUMBTRACK, SB_TOP, SB_BOTTOM };

    /// Context-menu commands.
    enum Command { ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637 };

    /// pair: the data shown, which outlives the control.
    explicit CHexEditCtrl(brisnal::HexPair& pair, QWidget* parent = nullptr);

    brisnal::HexPair& Pair() const { return m_pair; }
    /// The selection, the active area and the edit flags, and the edits themselves.
    brisnal::HexEditor& Editor() { return m_editor; }
    const brisnal::HexEditor& Editor() const { return m_editor; }

    /// A side was (re)loaded: its displayed path (empty when the file did not open), top offset
    /// 0, selection and caret at 0, overwrite cleared, the side unmodified; repaint. When the
    /// active area's side has no path while the other side has one, the other side's hex area
    /// becomes active.
    void SetData(int side, const QString& path);
    /// The side's displayed path and modified flag; repaint.
    void SetFileName(int side, const QString& path, bool modified);
    const QString& DisplayedPath(int side) const { return m_strPath[side]; }

    /// Top offset 0, field widths reset, selection and caret at 0; repaint on request.
    void ResetView(bool repaint);
    /// Anchor and caret at offset 0.
    void ClearSelection();

    /// The selection's ends in ascending order.
    void GetSel(qint64& low, qint64& high) const;
    /// first < last: caret on first, anchor on last; otherwise anchor on first, caret on last.
    void SetSelRange(qint64 first, qint64 last);
    /// end == offset: both on offset; end == -1: caret to offset, anchor kept; else a range in
    /// which an end equal to the anchor stays the anchor (else the smaller end is the anchor).
    void SetSel(qint64 offset, qint64 end);
    bool IsInSelection(qint64 offset) const;
    /// top offset <= offset < top offset + page bytes.
    bool IsVisible(qint64 offset) const;

    /// Negative becomes 0; at or beyond the larger length, or with no room for bytes, the top
    /// stays; else the top is offset rounded down to a line start.
    void SetTopOffset(qint64 offset, bool repaint);
    /// Scrolls the least that shows offset's line.
    void EnsureVisible(qint64 offset);
    /// Makes offset's line the top line.
    void ScrollTo(qint64 offset);
    /// Puts offset's line in the middle of the page (the top at 0 when it is near the start).
    void CenterOn(qint64 offset);
    /// Tab (forward) and Shift+Tab: the next or previous area of the sides that have a path.
    void NextArea(bool forward);

    /// Returns the old colour (an invalid one for an index out of range).
    QColor SetColour(int index, const QColor& colour, bool repaint);
    void SetFont(const QString& face, int points, bool underline, bool bold, bool strikeOut, bool italic, bool repaint);

    /// The control's key handling; true when the key was one of its keys.
    bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    /// Typing one character.
    void OnChar(QChar ch);
    /// The context menu at pos (control coordinates); returns the chosen command, 0 for none.
    int OnContextMenu(const QPoint& pos);
    /// Runs a context-menu command as if chosen with the mouse at pos.
    void RunContextCommand(int command, const QPoint& pos);
    /// A scroll-bar request; pos is the thumb position for the thumb codes.
    void OnVScroll(int code, int pos = 0);

    /// Puts the selected bytes of area's side on the clipboard: two hex digits a byte (hex
    /// areas) or the characters with the bytes' codes.
    void CopySelection(int area);
    /// Inserts text before the caret (hex digits or characters by the active area), after the
    /// selection's bytes were removed.
    void InsertString(const QString& text);

    /// Area and offset under a point; {-1, -1} for none.
    struct Hit {
        int area = -1;
        qint64 offset = -1;
    };
    Hit HitTest(const QPoint& point) const;
    /// The rectangle of a byte's cell in an area (laid out as at the last paint).
    QRect CellRect(int area, qint64 offset) const;

    /// Lays the areas out for the current size and font (done on every paint).
    void CalcLayout();
    const QRect& AreaRect(int area) const { return m_rcArea[area]; }
    const QRect& HeaderRect() const { return m_rcHeader; }
    int CharWidth() const { return m_cw; }
    int LineHeight() const { return m_nLineHeight; }
    /// Bytes of one page: the whole lines below the header less a quarter line.
    qint64 PageBytes() const { return m_nPageBytes; }
    QScrollBar* ScrollBar() const { return m_pScrollBar; }
    /// The width the offsets and the hex and character columns of one or both sides take with
    /// the current font and bytes per line, plus the vertical scroll bar.
    int LayoutWidth(int sides) const;
    /// The header text of a side for the span it has (" path" or " ..." and its end).
    QString HeaderText(int side) const;
    /// The offset text of a line: eight hex digits, more for offsets above 32 bits.
    QString OffsetText(qint64 offset) const;

    int m_nDataPerLine = 16;
    int m_nEffDataPerLine = 16;
    qint64 m_nTopOffset = 0;
    bool m_bDragging = false;

signals:
    /// A key, a character or a context-menu command was handled; bytesChanged when it edited.
    void Acted(bool bytesChanged);
    /// Insert was pressed; the view toggles insert mode before the control handles the key.
    void InsertKeyPressed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int ActiveSide() const { return m_editor.ActiveSide(); }
    qint64 ActiveLength() const;
    qint64 MaxLength() const;
    /// Keys act only on a side whose path is set.
    bool CanAct() const;
    /// After bytes were removed or inserted: a caret above the page is brought into the middle.
    void AfterRemoval();
    void EmitActed();
    /// The header's span for a side's path, and how many characters fit in it.
    QRect HeaderSpan(int side) const;
    int HeaderChars(int side) const;
    qint64 MaxScrollPos() const;
    void UpdateScrollBar();
    void DrawHeader(QPainter& painter);
    void DrawData(QPainter& painter);
    void ResetFieldWidths();
    void MouseAt(const QPoint& point, bool release);
    bool CanPaste() const;

    brisnal::HexPair& m_pair;
    brisnal::HexEditor m_editor;
    QString m_strPath[2];
    std::array<QColor, kColourCount> m_colours;
    QFont m_font;
    int m_cw = 8;
    int m_nLineHeight = 16;
    qint64 m_nPageBytes = 0;
    int m_nFieldWidth[5] = {8, 2, 1, 2, 1};
    QRect m_rcHeader;
    QRect m_rcArea[5];
    QRect m_rcClient;
    QScrollBar* m_pScrollBar;
    // Scroll-bar units are lines divided by this, so a bar of int positions covers any length.
    qint64 m_nScrollScale = 1;
    // An action since the last Acted() changed bytes.
    bool m_bBytesChanged = false;
};
