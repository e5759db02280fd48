#pragma once
// CTabrithEditView: one of the two compare panes. The left pane shows the document's left side
// buffer, the right pane the right one; both sit side by side in the compare area's splitter.
// On top of the editor's view the pane colours lines by the difference flags the document puts
// on them, moves between difference blocks, copies blocks to the other side (the copy itself is
// the document's), keeps the two panes scrolled to the same apparent line, rescans after edits
// (at once, or after a pause in typing) and carries the pane commands (PaneCommands.h) that the
// frame routes to the active pane through OnCommand and GetCommandState.
//
// Line numbers are apparent lines (ghost lines counted) unless called real. The pane reaches its
// document directly (CTabrithDoc), the document reaches the pane through ITabrithPane.
#include "tabrith/ui/DiffColors.h"
#include "tabrith/ui/PaneCommands.h"

#include "editlib/buffer/CompareDocumentLink.h"
#include "editlib/ui/GhostTextView.h"
#include "tabrith/core/doc/TabrithDoc.h"

#include <QtCore/QTimer>

#include <functional>

class CLocationView;
class CDiffTextBuffer;

/// Where a pane reports its caret (the frame's status bar). Column, counts and character are
/// 1-based; -1 on a ghost line.
class ITabrithEditStatus {
public:
    virtual ~ITabrithEditStatus() = default;
    virtual void SetLineInfo(const QString& line, int column, int columnCount, int character, int characterCount,
                             const QString& lineEnd) = 0;
};

/// The editor view the pane is built on: the editing view of a ghost-line buffer.
using TabrithPaneBase = CGhostTextView;

class CTabrithEditView : public TabrithPaneBase, public ITabrithPane {
public:
    explicit CTabrithEditView(QWidget* parent = nullptr);
    ~CTabrithEditView() override;

    /// Shows the document's left (isLeft) or right buffer. The document outlives the pane.
    void SetDocument(CTabrithDoc* document, bool isLeft);
    CTabrithDoc* GetDocument() const { return m_document; }
    int IsLeft() const { return m_isLeft; }
    /// The pane showing the other side of the same document, or null.
    CTabrithEditView* GetOtherPane() const;

    // ---- links set by the frame and the location pane (not owned) ----
    void SetStatusSink(ITabrithEditStatus* sink) { m_statusSink = sink; }
    void SetLocationView(CLocationView* view) { m_locationView = view; }
    CLocationView* GetLocationView() const { return m_locationView; }
    /// Runs a command of the frame (Exit for a double Escape; the pane's own commands are not
    /// sent here).
    void SetFrameCommandHandler(std::function<void(int)> handler) { m_frameCommand = std::move(handler); }
    /// Asks for a line to go to: gets the real line of the caret (1-based text) and this pane's
    /// side; returns false when cancelled, else the typed text and the chosen side. Without
    /// one the go-to dialog (CWMGotoDlg) asks.
    using GotoPrompt = std::function<bool(QString& number, bool& left)>;
    void SetGotoPrompt(GotoPrompt prompt) { m_gotoPrompt = std::move(prompt); }
    /// Runs the colour scheme dialog on the pane's colours (which it may change in place).
    using ColorDialog = std::function<void(CTabrithEditView& pane)>;
    static void SetCustomColorDialog(ColorDialog dialog);
    /// Called when the pane gets or loses the focus (the frame marks the path bar of the side).
    void SetActivationHandler(std::function<void(bool left, bool active)> handler) { m_activated = std::move(handler); }
    /// Called after an edit in the pane and after every move of its caret or selection: what
    /// the states of the pane commands depend on may have changed.
    void SetChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    // ---- ITabrithPane ----
    void DetachFromBuffer() override;
    void AttachToBuffer() override;
    void AttachToBuffer(CSlateTextBuffer* buffer) override;
    void SaveCursorsAsRealLines() override { TabrithPaneBase::SaveCursorsAsRealLines(); }
    void RestoreCursorsFromRealLines() override { TabrithPaneBase::RestoreCursorsFromRealLines(); }
    TextPosition GetCursorPos() const override { return TabrithPaneBase::GetCursorPos(); }
    void SetCursorPos(TextPosition position) override;
    void SelectRange(TextPosition start, TextPosition end) override;
    void SetTabSize(int tabSize) override { TabrithPaneBase::SetTabSize(tabSize); }
    void BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line) override;
    void AfterEditOperation(int action, const QString& text) override;

    // ---- the view's hooks ----
    CSlateTextBuffer* FindTextBuffer() override;
    COLORREF GetColor(int index) const override;
    void GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawWhitespace) const override;
    void SetSelection(TextPosition start, TextPosition end, bool redraw = true) override;
    void ScrollToLine(int line) override;
    void EnsureVisible(TextPosition position) override;

    // ---- colours ----
    /// The colour rule of difference lines; ignoredFlags are taken off the line's flags first
    /// (the location pane passes LineFlagDiffIgnored to draw ignored blocks as plain text).
    void GetLineColorsByDiff(int line, quint32 ignoredFlags, COLORREF& background, COLORREF& text,
                             bool& drawWhitespace) const;
    DiffColors& GetDiffColors() { return m_colors; }
    /// Insert-tabs on, syntax colouring and scheme read again, colours filled for the scheme.
    void ReloadColorOptions();
    /// The tab size from the options ("Settings/TabSize").
    void ApplyTabSizeOption();

    // ---- differences ----
    bool IsLineInCurrentDiff(int line) const;
    bool IsSideReadOnly(bool left) const;
    bool IsSideBufferLoaded() const;
    /// Makes a block current (an index outside the significant blocks: none) and shows it.
    void GoToBlock(int index, bool scroll, bool select);
    void ShowCurrentDiff(bool scroll, bool select);
    bool IsDiffVisible(int index);
    /// The significant blocks wholly inside the whole lines of the selection; both -1 (or
    /// last < first) for none.
    void GetSelectedDiffRange(int& first, int& last) const;
    /// Scrolls both panes so that the line is in the middle and puts both cursors at its
    /// start; a real line of the chosen side is clamped and turned into an apparent one.
    void GoToLine(int line, bool real, bool useLeftBuffer);
    /// Replace All of the editing view without a dialog, from the start of the text (the
    /// frame's replace switches); the number of replacements.
    int ReplaceAll(const QString& findText, const QString& replaceText, unsigned flags);

    // ---- synchronised scrolling ----
    /// After this pane scrolled: the top line is kept below every pane's line count and the
    /// other panes of the splitter follow (not when a side has no file).
    void SyncSiblingScroll(bool horizontal);
    void SiblingScrolled(CTabrithEditView* sender, bool horizontal);
    void ScrollToLineIfChanged(int line);

    // ---- commands (PaneCommands.h) ----
    /// Runs a pane command; false when the id is not one of the pane's.
    bool OnCommand(int id);
    PaneCommandState GetCommandState(int id) const;
    /// Text of the status panes the pane keeps (read-only marks and line-end modes of the sides).
    QString GetStatusPaneText(int paneId) const;

    // ---- other operations ----
    int SetRescanAfterEdit(int value);
    int GetRescanAfterEdit() const { return m_rescanAfterEdit; }
    void InvalidateLocationView();
    /// The rescan that a typing pause left waiting, when it is due (the application's idle
    /// time; the pane schedules it itself after the pause).
    void OnIdleRescan();
    /// Whether a typing pause is being waited for.
    bool IsRescanTimerActive() const { return m_typingTimer.isActive(); }

    // ---- class-wide settings ----
    static bool s_syntaxColoring;
    static int s_colorScheme;
    static int s_tabSize;
    /// Set while a pane is destroyed.
    static bool s_closing;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    CDiffTextBuffer* SideBuffer(bool left) const;
    CDiffTextBuffer* OwnBuffer() const { return SideBuffer(m_isLeft != 0); }
    void ReportCaret();
    void UpdateOtherViews();
    bool IsValidTextPosY(int line) const { return line >= 0 && line < GetLineCount(); }
    void OnNextDiff();
    void OnPrevDiff();
    /// Next or Previous Difference: selects the difference after or before the current one,
    /// or the nearest one from the caret when none is current.
    void StepToDiff(bool next);
    /// The line that lies below lines under the caret's, or the top line when that is no line
    /// of the text.
    int CaretLineOrTop(int below) const;
    void OnCurrentDiff();
    void OnCopyAcross(bool fromLeft);
    void OnUndoRedo(bool undo);
    void OnNextPane();
    void OnGotoLine();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnTabSize(int size);
    void OnRefresh();
    void OnClose();
    void ApplyColorScheme(int scheme, bool custom);
    void OnTypingPauseEnded();
    int CurrentDiff() const { return m_document ? m_document->GetCurrentDiff() : -1; }
    int BlockAtCursor() const;
    bool IsSignificantBlock(int index) const;
    bool HasPair() const;

    /// What the view's drawing asks of the document to colour the changed part of a line.
    class DocumentLink : public ICompareDocumentLink {
    public:
        bool HasRightPath() const override;
        bool IsLineInCurrentDiff(int line) const override;
        void GetCharDiffBounds(int line, int& leftFirst, int& leftLast, int& rightFirst, int& rightLast) const override;
        QStringView GetLineText(int line, bool left) const override;
        const CTabrithDoc* document = nullptr;
    };

    CTabrithDoc* m_document = nullptr;
    DocumentLink m_documentLink;
    int m_isLeft = 0;
    ITabrithEditStatus* m_statusSink = nullptr;
    CLocationView* m_locationView = nullptr;
    DiffColors m_colors;
    int m_rescanAfterEdit = 0;
    int m_timerState = 0;
    bool m_escapePending = false;

    QTimer m_typingTimer;
    std::function<void(int)> m_frameCommand;
    std::function<void(bool, bool)> m_activated;
    std::function<void()> m_changed;
    GotoPrompt m_gotoPrompt;
    bool m_inSiblingScroll = false;
};
