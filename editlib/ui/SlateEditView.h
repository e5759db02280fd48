#pragma once
// CSlateEditView: the text view with editing. Typing and overwriting, Enter, Backspace and
// Delete, Tab and Shift+Tab indenting, cut and paste, case changes, replacing the selection,
// dropping text, undo and redo for the owner, and automatic indentation after typing.
//
// Every change goes through the buffer's InsertText and DeleteText with undo recording; each
// command is one undo step. Consecutive typed characters share one step: a typed character
// joins the step before it only when that step was typing of this view and nothing was
// recorded, undone or redone since. Every other command ends such a run.
//
// A view without a buffer or with a read-only buffer (QueryEditable false) ignores every
// editing command.
#include "editlib/ui/SlateTextView.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class CEditReplaceDlg;

class CSlateEditView : public CSlateTextView {
public:
    /// Find option bits the replace commands share with the search (FindFlags).
    static constexpr unsigned kFlagMatchCase = 0x1;
    static constexpr unsigned kFlagWholeWord = 0x2;
    static constexpr unsigned kFlagRegExp = 0x4;
    static constexpr unsigned kFlagNoWrap = 0x200;

    explicit CSlateEditView(QWidget* parent = nullptr);
    ~CSlateEditView() override;

    /// A buffer is attached and it is not read-only.
    virtual bool QueryEditable() const;

    // ---- state ----
    /// Overwrite mode off, the replace settings forgotten, then the text view's reset.
    bool ResetDisplayState() override;
    void BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line) override;
    /// Automatic indentation after a typed character or line end (see SlateEditView.cpp).
    void AfterEditOperation(int action, const QString& text) override;
    /// Takes the row's auto-indent and line-joining switches and its abbreviations, then the
    /// text view's part.
    bool ApplyTextType(const STextTypeInfo* row) override;
    using CSlateTextView::ApplyTextType;

    bool GetOverwriteMode() const { return m_overwriteMode; }
    void SetOverwriteMode(bool on) { m_overwriteMode = on; }
    bool GetAutoIndent() const { return m_autoIndent; }
    void SetAutoIndent(bool on) { m_autoIndent = on; }
    bool GetDisableBackspaceAtLineStart() const { return m_disableBackspaceAtLineStart; }
    void SetDisableBackspaceAtLineStart(bool disable) { m_disableBackspaceAtLineStart = disable; }
    /// Abbreviations of the current text type and their expansions.
    const QHash<QString, QString>& AutoExpandMap() const { return m_autoExpandMap; }
    /// Characters of the last replacement text.
    int GetLastReplaceLength() const { return m_lastReplaceLength; }

    // ---- commands ----
    /// A typed character: 13 breaks the line, other characters below 32 do nothing.
    void OnChar(QChar c);
    void OnEditDelete();
    void OnEditDeleteBack();
    void OnEditTab();
    void OnEditUntab();
    void OnEditSwitchOverwrite() { m_overwriteMode = !m_overwriteMode; }
    void Paste();
    bool CanPaste() const;
    void Cut();
    /// UndoActionLowercase, UndoActionUppercase or UndoActionCapitalize on the selection: its
    /// letters change case (line ends and ghost lines stay), as one undo step; the cursor goes
    /// to the selection's start and the changed range stays selected. Nothing happens (no undo
    /// step, nothing modified) when no letter changes.
    void ChangeCase(int action);
    bool CanGoToLastChange() const;
    void GoToLastChange();

    // ---- operations for the owner ----
    /// Undoes (redoes) one step and places the cursor where the buffer says; false when there
    /// is nothing to undo (redo).
    bool Undo();
    bool Redo();
    /// Replaces the selection (or inserts at the cursor) with text and selects the new text.
    /// With kFlagRegExp the text is a template expanded against the last regular-expression
    /// match; when there is none or the expansion fails nothing changes and the result is
    /// false. An empty text deletes the selection.
    bool ReplaceSelection(const QString& text, unsigned flags);
    /// Removes the selection and places the cursor at its start; false without a selection.
    bool DeleteSelection();
    /// Ctrl+H: the Replace dialog on the selection or the whole file. Its options are kept in
    /// "ReplaceFlags".
    void OnEditReplace();
    /// Replace All of the Replace dialog without showing it, from the start of the text; the
    /// number of replacements (0 when not editable).
    int ReplaceAllText(const QString& findText, const QString& replaceText, unsigned flags);

    // ---- dropping text ----
    /// Shows where a drop at position would insert; the cursor is remembered while shown.
    void ShowDropCaret(TextPosition position);
    void HideDropCaret();
    bool IsDropCaretShown() const { return m_dropIndicatorShown; }
    TextPosition GetDropPos() const { return m_dropPos; }
    /// Inserts dropped text at position and selects it. fromThisView: the text was dragged out
    /// of this view, whose undo step is already open; a drop onto the dragged selection itself
    /// only places the cursor and is refused (false).
    bool DropText(const QString& text, TextPosition position, bool fromThisView);
    /// Dragged text may be copied or moved; a move deletes it here afterwards (one undo step
    /// with its insertion when dropped into this view).
    Qt::DropActions GetDragEffects() const override;
    void AfterDragOut(Qt::DropAction action) override;

    /// Removes text dragged out of this view and moved elsewhere, inside the drag's open
    /// undo step; false when nothing was removed.
    bool DeleteDraggedText(TextPosition start, TextPosition end);
    /// Scrolls one step while text is dragged within 5 pixels of an edge: a line at the top
    /// or bottom, a column at the margin or the right edge. The caret and selection stay.
    /// False when the point is not near an edge.
    bool DragScrollStep(QPoint point);

    /// Places the cursor at position: the anchor and an empty selection there, made visible.
    void PlaceCursor(TextPosition position);

    /// While a command makes many changes (BeginBatch to EndBatch, nesting), scroll-bar
    /// updates and scrolling to the caret wait for its end and run once then.
    void BeginBatch();
    void EndBatch();
    void EnsureVisible(TextPosition position) override;
    void UpdateVertScrollBar() override;
    void UpdateHorzScrollBar() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Dragging text out and dropping it in (SlateEditViewDrop.cpp).
    Qt::DropAction QueryDrop(const QMimeData* data, QPoint point, Qt::KeyboardModifiers modifiers) override;
    void DragLeft() override;
    bool DropData(const QMimeData* data, QPoint point, Qt::DropAction action) override;
    void focusOutEvent(QFocusEvent* event) override;

    /// The indent text of Tab for a count n: a tab when the buffer inserts tabs, else spaces up
    /// to the next multiple of the tab size.
    QString IndentText(int n) const;
    /// Opens an undo step; a typed character may join the previous typing step. Steps nest:
    /// only the outermost opens and closes the buffer's step (Replace All is one step).
    void BeginGroup(bool mergeWithTyping = false);
    /// Closes the step; typing: the step is one this view's typing may continue.
    void CloseGroup(bool typing = false);
    /// Deletes the selection with action; gives its start, or the cursor without a selection.
    TextPosition DeleteSelectionFor(int action);
    /// Inserts text at position with action; gives the end of the inserted text.
    TextPosition InsertAt(TextPosition position, const QString& text, int action, ITextBufferView* source);
    /// The first and last line of a block selection for Tab and Untab; false for no such block.
    bool BlockLines(int& first, int& last) const;
    /// Selects the block lines for Tab and Untab, the cursor at the end.
    void SelectBlock(int first, int last);

    int m_lastReplaceLength = 0;
    QHash<QString, QString> m_autoExpandMap;
    bool m_replaceSettingsValid = false;
    unsigned m_replaceFlags = 0;
    bool m_dropIndicatorShown = false;
    TextPosition m_savedDropCursor{0, 0};
    bool m_keepReplaceSelection = false;
    TextPosition m_keptSelStart{0, 0};
    TextPosition m_keptSelEnd{0, 0};
    bool m_overwriteMode = false;
    TextPosition m_dropPos{0, 0};
    bool m_autoIndent = true;
    bool m_disableBackspaceAtLineStart = false;
    bool m_mergeTyping = false;

private:
    /// Undo or Redo of the buffer on this view's behalf; the caret goes where the change was.
    bool undoOrRedo(bool redo);
    friend class CEditReplaceDlg;

    /// Open BeginGroup calls.
    int m_groupDepth = 0;
    /// Open BeginBatch calls and what waits for the end of the outermost.
    int m_batchDepth = 0;
    bool m_pendingVertScroll = false;
    bool m_pendingHorzScroll = false;
    bool m_pendingEnsureVisible = false;
    TextPosition m_pendingVisible;
    /// Typing may join the step ending at this undo position (-1: none).
    int m_typingUndoPosition = -1;
    /// Set while a typing command closes its step, the only time AfterEditOperation acts.
    bool m_closingTyping = false;
};
