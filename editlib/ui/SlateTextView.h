#pragma once
// CSlateTextView: the editor's display view. Shows the lines of one CSlateTextBuffer in a grid of
// fixed-width character cells, coloured by the current text type's line parser and the colour
// table, with the selection, line colour marks, optional glyphs for tabs, spaces and line ends,
// and a selection margin with bookmark icons.
//
// The view keeps per-line caches: the parser cookie at the end of each line (computed
// incrementally from the nearest known line above, never from line 0 once known) and the
// display length of each line. Buffer notifications mark the smallest range that can have
// changed. Every visible line is drawn into one line-high strip image and copied in one block.
//
// The work of a paint is bounded by what is visible, also on a line of millions of characters:
// only the characters of a line that can reach the screen are coloured, expanded and drawn. A
// long line keeps the display column of every kColumnMarkStep-th character (made as far out as
// they are needed), so that mapping between characters and columns walks at most one step of
// it; the parse of a long line is kept at points along it (LineParseCheckpoints), so that the
// colours of a part far out resume near it, and the colour blocks of a stretch around what was
// last drawn of it, so that scrolling within that stretch parses nothing. The pass that makes
// those points runs in pieces: a paint takes it at most kPaintParseBudget characters further and
// shows what the pass has not reached yet in the normal colour, and the pass goes on between
// events (a zero timer) until it is complete, the screen then painted again. An edit of a long
// line keeps what lies before the edited place.
//
// Positions are TextPosition values (x the character index, y the line). Without a buffer
// every text query answers as for an empty text (one line, lengths 0, flags 0). A line index
// outside the caches, or a colour index outside the colour table, raises std::invalid_argument.
// The caret, its keyboard moves and copying live in SlateTextViewCaret.cpp; the mouse, column
// selection and dragging text out in SlateTextViewMouse.cpp; printing and page setup in
// SlateTextViewPrint.cpp; start-up and bracket matching in SlateTextViewBrackets.cpp.
#include "editlib/buffer/SlateTextBuffer.h"
#include "editlib/buffer/TextBufferView.h"
#include "editlib/buffer/TextPosition.h"
#include "editlib/regex/RegexMatcher.h"
#include "editlib/syntax/LineParseCheckpoints.h"
#include "editlib/syntax/SyntaxColors.h"
#include "editlib/syntax/TextColorBlock.h"
#include "editlib/syntax/TextTypeSelection.h"

#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QRawFont>
#include <QtCore/QBasicTimer>
#include <QtWidgets/QAbstractScrollArea>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ICompareDocumentLink;
class SearchBound;
class QMimeData;
class QPainter;
class QPrinter;

/// Description of the screen font (the fields of a LOGFONT the view uses). A height below 0 is
/// the character height in pixels, 0 asks for 11 points at the screen's resolution.
struct SlateLogFont {
    QString faceName = QStringLiteral("Lucida Console");
    int height = 0;
    int weight = 400;
    bool italic = false;
    int charSet = 1;
};

/// Glyphs shown for white space and line ends.
namespace WhitespaceGlyphs {
inline constexpr char16_t kTab = 0x00BB;
inline constexpr char16_t kSpace = 0x00B7;
inline constexpr char16_t kCR = 0x00A7;
inline constexpr char16_t kLF = 0x00B6;
inline constexpr char16_t kEol = 0x00A4;
} // namespace WhitespaceGlyphs

/// "No colour": a line colour or text colour that is not given.
inline constexpr COLORREF kNoColor = 0xFFFFFFFF;

/// Installs the system-colour source of SyntaxColors that reads the application palette (text
/// background, text and button colours). Every view installs it when made; the program calls it
/// before it makes its colour table.
void InstallPaletteColorSource();

class CSlateTextView : public QAbstractScrollArea, public ITextBufferView, public TextTypeSelection {
public:
    static constexpr int kMarginWidth = 18;
    static constexpr int kMarginIconSize = 12;

    explicit CSlateTextView(QWidget* parent = nullptr);
    ~CSlateTextView() override;

    // ---- state ----
    /// Scroll position, metrics, positions and caches back to their start values; true.
    virtual bool ResetDisplayState();
    /// The colour table (not owned; none gives colour 0 everywhere).
    void SetColorTable(SyntaxColors* table) { m_colorTable = table; }
    SyntaxColors* GetColorTable() const { return m_colorTable; }
    /// The compare document that colours difference lines (not owned; none: no such colouring).
    void SetCompareDocument(const ICompareDocumentLink* document);

    // ---- buffer ----
    /// Detaches from the old buffer, attaches to buffer (FindTextBuffer() when null), resets the
    /// display state and recalculates the vertical scroll bar.
    virtual void AttachToBuffer(CSlateTextBuffer* buffer = nullptr);
    /// AttachToBuffer, then the horizontal scroll bar too.
    virtual void AttachAndRecalcBars(CSlateTextBuffer* buffer = nullptr);
    virtual void DetachFromBuffer();
    /// The buffer to attach to when none is given: none here.
    virtual CSlateTextBuffer* FindTextBuffer() { return nullptr; }
    CSlateTextBuffer* GetTextBuffer() const { return m_textBuffer; }
    bool IsTextBufferInitialized() const { return m_textBuffer && m_textBuffer->IsInitialised(); }
    void BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line) override;

    // ---- lines ----
    virtual int GetLineCount() const;
    virtual int GetLineLength(int line) const;
    virtual int GetFullLineLength(int line) const;
    /// The full length when line ends are shown, else the length without line end.
    virtual int GetShownLineLength(int line) const;
    /// Cached: tabs to the next tab stop, every other character one column.
    virtual int GetLineDisplayLength(int line);
    /// The line's characters (followed by a NUL); an empty text without a buffer.
    virtual const char16_t* GetLineChars(int line) const;
    virtual quint32 GetLineFlags(int line) const;
    /// The text between two positions, lines joined by CR LF.
    virtual void GetText(TextPosition start, TextPosition end, QString& text) const;
    QString GetTextBufferEol(int line) const;
    /// The largest display length of all lines, computed once until lengths change.
    int GetMaxLineLength();
    /// The effective tab size: the buffer's, 4 without a buffer, never outside 1 to 64.
    int GetTabSize() const;
    /// Stores the size (out of range: the default) in the buffer and forgets the lengths.
    void SetTabSize(int tabSize);

    // ---- syntax colouring ----
    /// Parses one line with the current text type's parser (contract in TextColorBlock.h).
    virtual quint32 ParseLine(quint32 cookie, int line, TextColorBlock* blocks, int& blockCount);
    /// The colour blocks of a line as drawing makes them (difference colouring or the parser),
    /// starting from cookie; blocks are cleared and start with (0, 3, 2). Gives the cookie at
    /// the start of the next line.
    quint32 ColorLine(quint32 cookie, int line, std::vector<TextColorBlock>& blocks);
    /// The same for the characters [first, last) of the line only: the parser's blocks are those
    /// that decide their colours (TextColorBlockWindow), and the parse ends where they are
    /// complete. whole (when given) tells whether it ran to the line's end: only then is the
    /// result the cookie at the start of the next line.
    quint32 ColorLine(quint32 cookie, int line, std::vector<TextColorBlock>& blocks, int first, int last,
                      bool* whole);
    /// The cookie at the end of line (0 for a negative line), parsed now as far as needed.
    quint32 GetLineCookie(int line);
    /// The colour blocks of the characters [first, end) of a line as a paint draws them now,
    /// with a paint's budget: true when they are those of a parse from the line's start; false
    /// while a long line's pass has not come that far (blocks the normal colour alone).
    bool DrawnColors(int line, int first, int end, std::vector<TextColorBlock>& blocks);
    /// The pass over a long line goes on between events (DrawnColors or a paint found it short
    /// of what was shown, or it is not complete yet).
    bool IsColoringUnderWay() const { return m_colorTimer.isActive(); }
    /// Characters of long lines a paint parses at most; the rest waits for the passes between
    /// events, each piece of which parses at most kSliceParseBudget.
    static constexpr qint64 kPaintParseBudget = qint64(1) << 18;
    static constexpr qint64 kSliceParseBudget = qint64(1) << 18;
    /// How many leading lines have a known cookie.
    int KnownCookieCount() const { return m_cookiesKnown; }
    /// Lines of at least this many characters keep column marks and coloured stretches.
    static constexpr int kLongLine = 1 << 14;
    /// Characters between two column marks of a long line.
    static constexpr int kColumnMarkStep = 1 << 10;
    /// Characters coloured on either side of what is drawn of a long line, so that scrolling
    /// within them parses nothing.
    static constexpr int kColoredMargin = 1 << 14;
    /// Work counters of the drawing (tests): characters expanded for display and characters
    /// walked to map between characters and columns, since the view was made.
    struct DrawWork {
        qint64 expanded = 0;
        qint64 columnSteps = 0;
    };
    const DrawWork& GetDrawWork() const { return m_drawWork; }

    // ---- colours ----
    virtual COLORREF GetColor(int index) const;
    virtual bool GetBold(int index) const;
    virtual bool GetItalic(int index) const;
    /// Background and text colour of a line's colour mark (kNoColor for none) and whether the
    /// rest of the line is filled with the background.
    virtual void GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawWhitespace) const;
    /// The margin icon of a line's flags; -1 for none.
    static int MarginIconOfFlags(quint32 flags);

    // ---- display switches ----
    void SetShowWhitespace(bool on);
    bool GetShowWhitespace() const { return m_showWhitespace; }
    void SetShowEols(bool on, bool distinguish);
    void SetSelectionMargin(bool on);
    bool GetSelectionMargin() const { return m_selectionMargin; }

    // ---- selection and scrolling ----
    virtual void SetSelection(TextPosition start, TextPosition end, bool redraw = true);
    /// The selection with from not after to.
    void GetSelection(TextPosition& from, TextPosition& to) const;
    void SetKeepSelectionVisible(bool keep) { m_keepSelectionVisible = keep; }
    virtual void ScrollToLine(int line);
    /// Makes line (cut to the text) the top line, also past the last full screen: restores a
    /// saved top line.
    void SetTopLine(int line);
    int GetTopLine() const { return m_topLine; }
    int GetFirstColumn() const { return m_firstColumn; }
    virtual void UpdateVertScrollBar();
    virtual void UpdateHorzScrollBar();
    /// After this view scrolled by itself: the other panes of its splitter follow (side by
    /// side the top line, one above the other the first column).
    virtual void SyncSiblingScroll(bool horizontal);
    /// Follows source's first column (horizontal) or top line.
    virtual void SiblingScrolled(CSlateTextView* source, bool horizontal);

    // ---- caret and keyboard moves (SlateTextViewCaret.cpp) ----
    TextPosition GetCursorPos() const { return m_cursorPos; }
    /// Moves the caret; the ideal column becomes its display column.
    virtual void SetCursorPos(TextPosition position);
    void SetAnchor(TextPosition position) { m_anchorPos = position; }
    TextPosition GetAnchor() const { return m_anchorPos; }
    bool IsSelection() const { return !(m_selStart == m_selEnd); }
    /// The display column the caret keeps on line moves; -1 while unset.
    int GetIdealColumn() const { return m_idealColumn; }
    /// The index of the first character whose end column exceeds column, else the line length.
    int ColumnToCharIndex(int line, int column);
    /// Left over the word characters before position / right over those at it.
    TextPosition WordStartBefore(TextPosition position) const;
    TextPosition WordEndAfter(TextPosition position) const;
    /// Scrolls so that position is on screen, with a few columns to spare at either side.
    virtual void EnsureVisible(TextPosition position);
    /// Makes column the first one shown (clamped to the horizontal scroll bar's range).
    void ScrollToChar(int column);
    // Each move takes whether it extends the selection; without it the anchor follows the caret.
    void CaretLeft(bool extend);
    void CaretRight(bool extend);
    void CaretWordLeft(bool extend);
    void CaretWordRight(bool extend);
    void CaretLineUp(bool extend);
    void CaretLineDown(bool extend);
    void CaretPageUp(bool extend);
    void CaretPageDown(bool extend);
    /// To the first non-blank, from there to column 0.
    void CaretLineStart(bool extend);
    void CaretLineEnd(bool extend);
    void CaretTextStart(bool extend);
    void CaretTextEnd(bool extend);
    /// One line up / down; a caret scrolled out of the client area moves one line with it and
    /// the selection collapses there.
    void ScrollUp();
    void ScrollDown();
    /// One column left / right, within the longest line.
    void ScrollLeft();
    void ScrollRight();
    /// Selects from (0, 0) to the end of the text, the caret at the end; the anchor stays.
    void SelectAll();
    /// Copies the selected text (lines joined by CR LF); nothing for an empty selection.
    void Copy();
    /// Puts text on the clipboard as plain text; false for an empty text.
    virtual bool CopyTextToClipboard(const QString& text);

    // ---- caret display, positions and coordinates (SlateTextViewCaret.cpp) ----
    /// Shows the caret where it is (focused, not hidden, not scrolled off to the left).
    void UpdateCaret();
    void ShowCursor();
    void HideCursor();
    /// True while the caret is drawn in the current blink phase.
    bool IsCaretDrawn() const;
    /// The caret rectangle in viewport coordinates (2 pixels wide, a line high); empty when the
    /// caret is not shown.
    QRect CaretRect();
    void GetFullySelectedLines(int& first, int& last) const;
    bool IsValidTextPos(TextPosition position) const;
    bool IsValidTextPosY(TextPosition position) const;
    /// Inside the selection (the column block while one is selected).
    bool IsPosSelected(TextPosition position);
    /// Viewport point of a position: character 0 always at the margin edge.
    QPoint TextPosToPoint(TextPosition position);
    /// Position under a viewport point: the character whose cell holds x (add half a cell
    /// for the nearest boundary), the line clamped to the text.
    TextPosition PointToTextPos(QPoint point);

    // ---- mouse, column selection and dragging text out (SlateTextViewMouse.cpp) ----
    /// MIME type whose presence marks clipboard or drag text as a column block.
    static QString ColumnSelectMimeType() { return QStringLiteral("application/x-slate-column-select"); }
    /// A column block runs between the display columns of anchor and caret on every line of
    /// the selection; otherwise the selection is a stream.
    bool IsColumnSelection() const { return m_columnSelect; }
    /// Selects the block between two corners given as (display column, line).
    void SetColumnSelection(QPoint anchorCorner, QPoint caretCorner);
    void ClearColumnSelection();
    /// Characters [first, last) of a line that the column block covers.
    void GetColumnSelectionRange(int line, int& first, int& last);
    /// The selected text: a stream joined by CR LF, or each line's part of the column block
    /// followed by CR LF.
    QString GetSelectedText();
    /// One tick of the selection auto-scroll (the 100 ms timer while selecting with the mouse).
    void OnSelectionTimer();
    /// The data a drag of the selection carries (text/plain, plus the column flag for a block);
    /// null for an empty selection. Records the dragged range.
    virtual QMimeData* PrepareDragData();
    /// The text a drag of a stream selection carries: the selected text here.
    virtual QString GetDragText() const;
    virtual Qt::DropActions GetDragEffects() const { return Qt::CopyAction; }
    /// After a drag out ended with action (not IgnoreAction): nothing here.
    virtual void AfterDragOut(Qt::DropAction action) { Q_UNUSED(action); }
    bool IsDraggingOut() const { return m_draggingOut; }
    bool IsMouseSelecting() const { return m_mouseSelecting; }
    /// Turns starting a drag from inside the selection off (a press there then selects).
    void SetDisableDragAndDrop(bool disable) { m_disableDragAndDrop = disable; }
    bool IsDragAndDropDisabled() const { return m_disableDragAndDrop; }
    virtual bool IsClipboardTextAvailable() const;
    /// Text of the clipboard's plain text; false when it holds none.
    virtual bool ReadClipboardText(QString& text) const;

    // ---- printing and page setup (SlateTextViewPrint.cpp) ----
    /// Runs the print dialog and prints on accept; false when cancelled or nothing printed.
    /// documentName (the printed file's name) names the job; on a machine without a printer
    /// the dialog offers a PDF file of that name ("name.pdf") in the folder Qt's dialog uses.
    bool OnFilePrint(const QString& documentName = QString());
    /// Prints the whole text on printer (no dialog); the number of pages printed, 0 on failure.
    int PrintTo(QPrinter& printer);
    /// Runs the page setup dialog preset from the registry and stores its values after OK.
    bool OnFilePageSetup();
    void SetPrintHeader(bool on) { m_printHeader = on; }
    void SetPrintFooter(bool on) { m_printFooter = on; }
    int GetPageCount() const { return m_pageCount; }
    virtual QString GetPageHeaderText(int page) const;
    virtual QString GetPageFooterText(int page) const;

    // ---- start-up, brackets and status texts (SlateTextViewBrackets.cpp) ----
    /// First showing of a document: text type from the path's extension, attachment to
    /// FindTextBuffer(), scroll position taken from the splitter's first pane.
    virtual void OnInitialUpdate(const QString& documentPath);
    /// Moves the caret to the bracket or tag matching the one at or before the caret.
    void GoToMatchingBracket();
    /// Whether the character at the caret or before it is a bracket.
    bool CanGoToMatchingBracket() const;
    /// Class of a character in "{}()[]<>" counted from 1; 0 for others.
    static int BracketClass(char16_t c);
    /// "DOS", "UNIX" or "MAC" for the buffer's line-end mode; empty without one.
    QString GetEolModeText() const;
    /// "Ln %d, Col %d" of the caret line and ideal column, both from 1.
    QString GetCaretPositionText() const;

    // ---- metrics and fonts ----
    int GetLineHeight();
    int GetCharWidth();
    int GetScreenLines();
    int GetScreenChars();
    int GetMarginWidth() const { return m_selectionMargin ? kMarginWidth : 1; }
    /// Pixels of one character: two cells for a wide character, else one.
    int GetCharCellWidth(char16_t character);
    /// Display column of the character index on the line.
    int CharIndexToColumn(int line, int charIndex);
    const QFont& GetFont(bool italic, bool bold);
    void SetFont(const SlateLogFont& font);
    const SlateLogFont& GetLogFont() const { return m_logFont; }
    /// Expands count characters from first for drawing, starting at display column
    /// startColumn: tabs to spaces (or the tab glyph and spaces), white space and line ends to
    /// glyphs as switched on. Returns the display columns taken.
    int ExpandForDisplay(const char16_t* chars, int first, int count, QString& out, int startColumn);

    // ---- drawing ----
    void ResetAndRedraw();
    void RedrawLines(int first, int last);
    /// Paints the strips of the viewport that region touches.
    void OnDraw(QPainter& dc, const QRegion& region);
    virtual void DrawMargin(QPainter& dc, const QRect& rect, int line, int lineNumber);
    virtual void DrawLineText(QPainter& dc, const QRect& rect, int line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool ApplyTextType(const STextTypeInfo* row) override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnOptionFlagsChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    /// Drop hooks of an editable view. QueryDrop: while data is dragged over point (viewport
    /// coordinates) with modifiers held, the action a drop would take (IgnoreAction refuses,
    /// as here). DragLeft: the drag left the view. DropData: inserts dropped data; false (as
    /// here) when nothing was inserted.
    virtual Qt::DropAction QueryDrop(const QMimeData* data, QPoint point, Qt::KeyboardModifiers modifiers);
    virtual void DragLeft() {}
    virtual bool DropData(const QMimeData* data, QPoint point, Qt::DropAction action);
    /// The dragged selection of a running drag out, moved along with edits made meanwhile.
    void GetDraggedRange(TextPosition& start, TextPosition& end) const
    {
        start = m_draggedStart;
        end = m_draggedEnd;
    }
    /// Runs the drag of the selection (PrepareDragData, GetDragEffects, AfterDragOut).
    void StartDragOut();
    /// Page layout of the current print job on painter's device of pageRect size.
    void LayoutPages(QPainter& dc, const QRect& pageRect);
    int MeasurePrintLine(QPainter& dc, int line);
    virtual void DrawPageHeader(QPainter& dc, int page);
    virtual void DrawPageFooter(QPainter& dc, int page);
    /// Prints page (from 1) on dc; false when the layout has no such page.
    virtual bool OnPrint(QPainter& dc, const QRect& pageRect, int page);

    /// Draws characters [first, first + count) of a line from origin with the blocks, walking
    /// them from currentBlock (handed back advanced); column is the running display column.
    void DrawLineBlocks(QPainter& dc, QPoint& origin, const QRect& clip, const TextColorBlock* blocks, int blockCount,
                        int& currentBlock, COLORREF textColor, COLORREF backgroundColor, bool drawWhitespace,
                        const char16_t* chars, int first, int count, int& column, int line);

private:
    void DrawSelectionSplit(QPainter& dc, QPoint& origin, const QRect& clip, int textIndex, int backgroundIndex,
                            COLORREF textColor, COLORREF backgroundColor, const char16_t* chars, int first, int count,
                            int& column, int line);
    void DrawChars(QPainter& dc, QPoint& origin, const QRect& clip, int textIndex, int backgroundIndex,
                   COLORREF textColor, COLORREF backgroundColor, const char16_t* chars, int first, int count,
                   int& column);
    /// Display columns a character takes when it starts at column.
    int CharColumns(char16_t c, int column);
    /// Pixels of a distance in cells, held within a few million either way.
    static int PixelsOf(qint64 cells, int cellPixels);
    /// The display column after the characters [from, to) of chars when from is at column;
    /// with marks, the column at every multiple of kColumnMarkStep after from up to to is
    /// appended to it.
    int AdvanceColumns(const char16_t* chars, int from, int to, int column, std::vector<int>* marks = nullptr);
    /// The display columns of characters 0, kColumnMarkStep, 2 x kColumnMarkStep ... of a long
    /// line (line end included), made as far as the mark at or before character upToChar and,
    /// with upToColumn >= 0, up to the first mark right of that column; null for a shorter line.
    const std::vector<int>* ColumnMarks(int line, int upToChar, int upToColumn = -1);
    /// AdvanceColumns for display lengths: tabs to the next tab stop, every other character one
    /// column.
    int AdvanceDisplayColumns(const char16_t* chars, int from, int to, int column, std::vector<int>* marks);
    using ColumnWalk = int (CSlateTextView::*)(const char16_t*, int, int, int, std::vector<int>*);
    /// The marks of a long line in cache, counted by walk over its first length characters,
    /// made as ColumnMarks makes them.
    const std::vector<int>* ExtendMarks(std::map<int, std::vector<int>>& cache, int line, int length, int upToChar,
                                        int upToColumn, ColumnWalk walk);
    /// The characters [first, end) of a line that can show in a strip width pixels wide at the
    /// view's first column, and the display column at which first starts.
    void VisibleChars(int line, int width, int& first, int& column, int& end);
    /// Colours the characters [first, end) of a line for drawing into m_blocks, from the
    /// coloured stretch of a long line when it holds them, parsing at most m_paintBudget more
    /// characters of long lines. False (m_blocks the normal colour alone, the line noted for
    /// the passes between events) when the parse has not come that far.
    bool ColorForDrawing(int line, int first, int end);
    /// Notes that a line is shown before its colours are known up to upTo: the passes go on
    /// between events and the screen is painted again once they got there. m_blocks becomes
    /// the normal colour alone. False.
    bool ColorLater(int line, int upTo);
    /// Makes the cookies of the lines up to line known, parsing long lines at most budget more
    /// characters (none: no limit); false when that was not enough.
    bool KnownCookiesUpTo(int line, qint64* budget);
    /// A line whose parse runs in pieces and is kept at points along it: a long line that is not
    /// coloured as a difference.
    bool IsParsedInPieces(int line) const;
    /// The kept parse of a long line, made anew when there is none for the current text type
    /// and startCookie.
    LineParseCheckpoints& LongLineParseOf(int line, quint32 startCookie);
    /// The view's parse of a line without blocks, for LineParseCheckpoints.
    LineParseCheckpoints::Parse ParserOfLine(int line);
    /// Takes the pass over a long line on until the blocks before upTo are known, at most budget
    /// more characters (none: no limit); true when it got there. A pass left incomplete goes on
    /// between events.
    bool AdvanceLongLine(int line, LineParseCheckpoints& checkpoints, int upTo, qint64* budget);
    /// One piece of the passes between events: first what the screen waits for, then the passes
    /// under way; the timer stops when nothing is left.
    void ContinueColoring();
    /// Forgets what the long-line caches hold of line from its character changedFrom on (0: all
    /// of it, INT_MAX: only what depends on its flags), and with oneLine false of every line
    /// below it.
    void ForgetLongLines(int line, bool oneLine, int changedFrom);
    /// The common end of every keyboard move (keepIdeal: line up and down).
    void FinishCaretMove(bool extend, bool keepIdeal);
    /// Difference colouring; blocks null gives the cookie only.
    quint32 DiffColorBlocks(quint32 cookie, int line, TextColorBlock* blocks, int& blockCount) const;
    bool IsDiffColoredLine(int line) const;
    void StoreLineCookie(int line, quint32 cookie);
    void SizeCaches();
    void ForgetMetrics();
    void MeasureFont();
    const QPixmap& MarginIcon(int index);
    bool IsSelectionDrawn() const { return m_focused || m_keepSelectionVisible; }

    // display switches and metrics
    bool m_showWhitespace = false;
    bool m_showEols = false;
    bool m_distinguishEols = false;
    bool m_selectionMargin = true;
    quint32 m_optionWord = 0;
    int m_lineHeight = -1;
    int m_charWidth = -1;
    int m_screenLines = -1;
    int m_screenChars = -1;
    int m_maxLineLength = -1;
    int m_idealColumn = -1;
    bool m_focused = false;
    bool m_keepSelectionVisible = true;
    bool m_holdVertScroll = false;
    bool m_holdHorzScroll = false;

    // fonts: one per style (regular, italic, bold, bold italic), made on first request
    SlateLogFont m_logFont;
    std::array<QFont, 4> m_fonts;
    std::array<QRawFont, 4> m_rawFonts;
    std::array<bool, 4> m_fontMade{};

    SyntaxColors* m_colorTable = nullptr;
    const ICompareDocumentLink* m_compareDocument = nullptr;
    CSlateTextBuffer* m_textBuffer = nullptr;

    // per-line caches: cookies of lines [0, m_cookiesKnown) are known, the rest unknown
    std::vector<quint32> m_lineCookies;
    int m_cookiesKnown = 0;
    const STextTypeInfo* m_cookieType = nullptr;   ///< the type the cookies were computed for
    std::vector<int> m_displayLengths;
    std::vector<TextColorBlock> m_blocks;    ///< scratch blocks of the line being coloured
    /// Of a long line: the colour blocks of its characters [first, last) as they were coloured
    /// from startCookie by the parser of type (TextColorBlockWindow's blocks).
    struct ColoredStretch {
        quint32 startCookie = 0;
        const STextTypeInfo* type = nullptr;
        int first = 0;
        int last = 0;
        std::vector<TextColorBlock> blocks;
    };
    /// Of a long line: its parse kept at points along it, for the text type it was made with.
    struct LongLineParse {
        const STextTypeInfo* type = nullptr;
        LineParseCheckpoints checkpoints = LineParseCheckpoints();   // its constructor is explicit
    };
    std::map<int, std::vector<int>> m_columnMarks;          ///< by line (ColumnMarks)
    std::map<int, std::vector<int>> m_displayMarks;         ///< by line (GetLineDisplayLength)
    std::map<int, ColoredStretch> m_coloredStretches;       ///< by line (ColorForDrawing)
    std::map<int, LongLineParse> m_longLineParses;          ///< by line (LongLineParseOf)
    qint64 m_paintBudget = kPaintParseBudget;               ///< what the paint under way may still parse
    std::vector<std::pair<int, int>> m_colorWanted;         ///< shown lines and how far their colours are wanted
    QBasicTimer m_colorTimer;                               ///< the passes over long lines between events
    DrawWork m_drawWork;

    TextPosition m_anchorPos{0, 0};
    TextPosition m_cursorPos{0, 0};
    TextPosition m_selStart{0, 0};
    TextPosition m_selEnd{0, 0};
    bool m_hasBookmarks = false;
    int m_topLine = 0;
    int m_firstColumn = 0;

    QImage m_strip;                          ///< off-screen line strip, viewport wide
    std::vector<QPixmap> m_marginIcons;

    // caret, mouse, column selection and drag state
    void EndMouseSelection();
    void SelectLinesFromMargin(int pointerLine);
    void ExtendMouseSelection(TextPosition p, bool fromMargin);
    void StopCaretBlink();
    int PointerColumn(QPoint point);
    /// Scrolls the picture (dx: only right of the margin) and paints what it uncovers.
    void ScrollContents(int dx, int dy);
    bool m_followingSibling = false;
    QRect m_paintedCaret;                    ///< where the last paint drew the caret
    bool m_cursorHidden = false;
    bool m_caretBlinkOn = true;
    QBasicTimer m_caretTimer;
    QBasicTimer m_selectionTimer;            ///< auto-scroll while selecting with the mouse
    bool m_mouseSelecting = false;
    bool m_wordSelectMode = false;
    bool m_lineSelectMode = false;
    bool m_linesFromText = false;            ///< line selection started by a triple click
    bool m_pendingDrag = false;
    bool m_draggingOut = false;
    bool m_disableDragAndDrop = false;
    TextPosition m_draggedStart{0, 0};
    TextPosition m_draggedEnd{0, 0};
    bool m_columnSelect = false;
    bool m_settingColumnSelection = false;
    int m_columnAnchorCol = 0;
    int m_columnCaretCol = 0;
    ulong m_lastDoubleClickTime = 0;         ///< event time of the last double click (0: none)
    QPoint m_lastDoubleClickPoint;
    QPoint m_lastPointer;                    ///< last mouse position in viewport coordinates

    // printing
    void EndPrinting();
    int m_pageCount = 0;
    std::vector<int> m_pageStarts;
    int m_printLineHeight = 0;
    bool m_printHeader = false;
    bool m_printFooter = true;
    QRect m_printDrawRect;
    QRect m_pageTextRect;

    // ---- search, incremental search and bookmarks (SlateTextViewFind.cpp) ----
    // Searches run line by line over the buffer; a regular expression holding n line-break
    // escapes ("\\n") sees each line joined by LF to the n lines below it (above it going
    // backwards). Results are reported to the status sink; a pattern that does not compile
    // finds nothing. Each search is bounded as a whole (SearchScope): a search that gives up
    // finds nothing and leaves SearchStoppedEarly() set.
public:
    /// Option bits of a search (the registry value "FindFlags" holds them too).
    static constexpr unsigned kFindMatchCase = 0x1;
    static constexpr unsigned kFindWholeWord = 0x2;
    static constexpr unsigned kFindRegExp = 0x4;
    static constexpr unsigned kFindUp = 0x10;
    static constexpr unsigned kFindNoWrap = 0x200;
    /// A status text for the frame's status bar: colours (kNoColor: the bar's own background)
    /// and the text, followed by 51 blanks.
    struct FindStatus {
        COLORREF textColor = 0;
        COLORREF backgroundColor = kNoColor;
        QString text;
    };
    using FindStatusSink = std::function<void(const FindStatus&)>;
    /// Where search reports go (none: nowhere).
    void SetFindStatusSink(FindStatusSink sink) { m_findStatusSink = std::move(sink); }

    /// While the first one made lives, every search of the view shares its bound (see
    /// SearchBound.h): one step budget of kRegexSearchStepBudget, the wait cursor, and the
    /// stop check. A Replace All holds one over all its searches; a search made outside any
    /// has its own. Once the bound gave up, every search in it finds nothing.
    class SearchScope {
    public:
        explicit SearchScope(CSlateTextView& view);
        ~SearchScope();
        SearchScope(const SearchScope&) = delete;
        SearchScope& operator=(const SearchScope&) = delete;

    private:
        CSlateTextView& m_view;
        std::unique_ptr<SearchBound> m_bound;   ///< null inside an outer scope
    };
    /// Asked every RegexStepBudget::kCheckInterval units of work while a search runs; true
    /// stops it. Empty (the default): whether Esc was pressed.
    void SetSearchStopCheck(std::function<bool()> check) { m_searchStopCheck = std::move(check); }
    /// True when the last search, or any search of the last SearchScope that ended, gave up
    /// unfinished: the steps ran out or it was stopped.
    bool SearchStoppedEarly() const { return m_searchStoppedEarly; }

    bool SearchWholeText(const QString& what, TextPosition start, unsigned flags, bool wrap, TextPosition& found);
    /// Forward within [blockBegin, blockEnd) (a match starting at or after the end does not
    /// count), backward over the whole text from start; with wrap once more from the other end.
    bool SearchBlock(const QString& what, TextPosition start, TextPosition blockBegin, TextPosition blockEnd,
                     unsigned flags, bool wrap, TextPosition& found);
    /// The offset of the first match of pattern in text and its length; -1 when none. Plain
    /// text compares exactly (callers that ignore case pass both upper-cased).
    int SearchInString(const QString& text, const QString& pattern, unsigned flags, int& length);
    /// Selects length characters from start (a line break counts one), the caret at the start
    /// or the end, and scrolls the match into view.
    bool SelectMatch(TextPosition start, int length, bool caretAtStart, bool ensureRangeVisible);
    /// Find Next (kFindUp clear) or Find Previous with the remembered text.
    void FindNext(unsigned flags);
    /// F3 and Shift+F3: FindNext with the direction bit stored in the find flags first.
    void OnEditRepeat(bool backward);
    /// Runs the find dialog and remembers its text and options.
    virtual void RunFindDialog();
    /// Searches for the selected text (on one line) or the word at the caret.
    void FindSelected(bool forward);
    /// Searches text from start without a dialog and selects the match; false when none.
    bool FindAndSelect(const QString& text, TextPosition start, unsigned flags);
    /// Found or not; after a search that stopped early, not found says that instead.
    void ShowFindStatus(const QString& text, unsigned flags, bool found);
    /// state: 0 not found, 1 found, 2 ended.
    void ShowIncrementalStatus(const QString& text, unsigned flags, int state);
    void ShowWrapStatus(bool passedEnd);
    /// The text the find commands start with: the selection on one line, else the word at the
    /// caret; empty when neither.
    QString GetSearchTextAtCaret() const;

    /// The find flags, read from "FindFlags" on first use.
    unsigned GetFindFlags();
    void SetFindFlags(unsigned flags)
    {
        m_findFlags = flags;
        m_findFlagsRead = true;
    }
    /// Writes the find flags to "FindFlags".
    void SaveFindFlags();
    bool HasLastSearch() const { return m_hasLastSearch && !m_lastSearchText.isEmpty(); }
    const QString& GetLastSearchText() const { return m_lastSearchText; }
    void SetLastSearch(const QString& text)
    {
        m_hasLastSearch = true;
        m_lastSearchText = text;
    }
    int GetLastMatchLength() const { return m_lastMatchLength; }
    TextPosition GetLastFoundPos() const { return m_lastFoundPos; }
    void SetLastFoundPos(TextPosition position) { m_lastFoundPos = position; }
    void SetSearchOrigin(TextPosition position, bool forward)
    {
        m_searchOrigin = position;
        m_searchOriginForward = forward;
    }
    void SetSearchForward(bool forward) { m_searchOriginForward = forward; }

    /// Incremental search (Ctrl+I forward, Ctrl+Shift+I backward).
    void StartIncrementalSearch(bool forward);
    bool CanStartIncrementalSearch(bool forward) const;
    bool IsIncrementalSearchRunning() const { return m_incForward || m_incBackward; }
    /// A typed character; true when it belongs to a running incremental search.
    bool OnIncrementalChar(QChar c);
    /// Backspace; true while an incremental search runs.
    bool OnIncrementalBackspace();
    /// Ends the search with its status and the match selected from its start to the caret.
    void EndIncrementalSearch();
    /// Stops the search without status or selection change (a mouse press).
    void CancelIncrementalSearch();

    /// Unnumbered bookmarks (any number of lines).
    void ToggleBookmark(int line);
    void GoToNextBookmark(bool forward);
    void ClearAllBookmarks();
    bool HasBookmarks() const { return m_hasBookmarks; }
    /// Numbered bookmarks 0 to 9 (one line each).
    void ToggleNumberedBookmark(int n);
    void GoToNumberedBookmark(int n);
    void ClearNumberedBookmarks();

protected:
    /// The search, incremental-search and bookmark keys, before the widget's own handling;
    /// any other command key first ends a running incremental search.
    bool event(QEvent* event) override;
    /// Compiles pattern unless it is the one compiled last; false when it does not compile.
    bool CompileSearchRegexp(const QString& pattern);
    /// The caret at column 0 of line, an empty selection there, the line made visible.
    void GoToBookmarkLine(int line, bool centre);
    /// Selects the incremental text found from the start position (searchOn: from the current
    /// match onwards); an empty text puts the caret back at the start position.
    void IncrementalStep(bool searchOn);

    /// The last regular-expression search: its compiled pattern, the text the last match was
    /// found in (null when none) and the match's offsets in that text.
    std::unique_ptr<CompiledRegex> m_searchRegexp;
    QString m_searchRegexpPattern;
    std::unique_ptr<QString> m_matchedText;
    RegexMatch m_match{};
    int m_lastMatchLength = 0;
    bool m_hasLastSearch = false;
    bool m_findFlagsRead = false;
    unsigned m_findFlags = 0xFFFFFFFF;
    QString m_lastSearchText;
    TextPosition m_searchOrigin;
    bool m_searchOriginForward = true;
    TextPosition m_lastFoundPos;
    FindStatusSink m_findStatusSink;
    SearchBound* m_searchBound = nullptr;   ///< of the outermost SearchScope alive
    std::function<bool()> m_searchStopCheck;
    bool m_searchStoppedEarly = false;
    bool m_incForward = false;
    bool m_incBackward = false;
    bool m_incFound = false;
    QString m_incText;
    QString m_incPrevText;
    TextPosition m_incStartPos{0, 0};
    QCursor m_savedMouseCursor;
    TextPosition m_lastIncrementalMatch{0, 0};
};
