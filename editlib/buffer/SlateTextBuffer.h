#pragma once
// CSlateTextBuffer: the editor's text store. Lines with their own line ends and flag words,
// the editing state (read-only, modified, line-end mode, tab size, last change), the attached
// views and the undo history of plain records.
//
// Every change of the text goes through InsertText and DeleteText; after each change every
// attached view is told what changed (ITextBufferView::BufferChanged) with an update context
// that moves its positions. A command that makes several changes brackets them with
// BeginUndoGroup and CloseUndoGroup so that one command is one undo step.
//
// Line indexes outside 0 to GetLineCount() - 1 raise std::invalid_argument (callers test
// counts first). Text is UTF-16; only CR and LF are interpreted.
//
// The undo history keeps at most GetUndoLimit() records, trimming whole old steps and never
// the step being recorded; the saved position is -1 when no undo position matches the file.
#include "editlib/buffer/LineFlags.h"
#include "editlib/buffer/LineStore.h"
#include "editlib/buffer/TextBufferView.h"
#include "editlib/buffer/TextPosition.h"
#include "editlib/buffer/UndoRecords.h"
#include "editlib/buffer/UpdateContext.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <deque>
#include <vector>

class CSlateTextBuffer {
public:
    using SUndoRecord = SlateUndoRecord;
    using CUpdateContext = ::CUpdateContext;
    using CInsertContext = ::CInsertContext;
    using CDeleteContext = ::CDeleteContext;

    static constexpr int kDefaultUndoLimit = 1024;
    static constexpr int kDefaultTabSize = 4;
    /// The widest tab the indent commands can fill (their indent text holds 64 spaces).
    static constexpr int kMaxTabSize = 64;
    /// tabSize when it lies in 1 to kMaxTabSize, else kDefaultTabSize: a stored 0 must never
    /// reach the column arithmetic, which divides by it.
    static int ValidTabSize(int tabSize) { return tabSize >= 1 && tabSize <= kMaxTabSize ? tabSize : kDefaultTabSize; }

    CSlateTextBuffer();
    virtual ~CSlateTextBuffer();
    CSlateTextBuffer(const CSlateTextBuffer&) = delete;
    CSlateTextBuffer& operator=(const CSlateTextBuffer&) = delete;

    // ---- state ----
    /// Starts an empty text of one empty line (after FreeAll) and tells the views ChangeReset.
    virtual bool InitNew(int crlfMode = 0);
    /// Frees every line and the undo history; the buffer is empty and not initialised. Views
    /// are not told.
    void FreeAll();
    bool IsInitialised() const { return m_initialised; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    /// The line-end mode of this platform (LF): what a text without any line end of its own
    /// gets, unless the user chose another.
    static constexpr int kPlatformCRLFMode = 1;
    /// 0 CR LF, 1 LF, 2 CR.
    int GetCRLFMode() const { return m_crlfMode; }
    void SetCRLFMode(int mode) { m_crlfMode = mode == -1 ? 0 : mode; }
    bool GetInsertTabs() const { return m_insertTabs; }
    void SetInsertTabs(bool insertTabs) { m_insertTabs = insertTabs; }
    int GetTabSize() const { return m_tabSize; }
    /// An out-of-range size stores kDefaultTabSize (ValidTabSize).
    void SetTabSize(int tabSize) { m_tabSize = ValidTabSize(tabSize); }
    bool IsModified() const { return m_modified; }
    virtual void SetModified(bool modified);
    TextPosition GetLastChangePos() const { return m_lastChange; }
    void SetLastChangePos(int x, int y) { m_lastChange = {x, y}; }

    // ---- lines ----
    /// Number of lines, ghost lines included.
    int GetLineCount() const { return m_lines.size(); }
    int GetLineLength(int line) const { return m_lines.at(line).length; }
    /// Length plus line-end characters.
    int GetFullLineLength(int line) const { return m_lines.at(line).fullLength(); }
    /// The line's characters (NUL after the line end).
    const char16_t* GetLineChars(int line) const { return m_lines.at(line).text; }
    /// The line's characters without its line end.
    QStringView GetLineText(int line) const { return m_lines.at(line).chars(); }
    /// The line-end characters ("" when the line has none).
    QStringView GetLineEol(int line) const { return m_lines.at(line).eol(); }
    quint32 GetLineFlags(int line) const { return m_lines.at(line).flags; }
    /// "\n" for 1, "\r" for 2, "\r\n" for any other mode.
    static QString GetEolTextForMode(int mode);
    QString GetBufferEolText() const { return GetEolTextForMode(m_crlfMode); }
    /// Wide text has no split characters: always false.
    bool IsMultiByteLead(int line, int ch) const;
    bool IsMultiByteTrail(int line, int ch) const;

    // ---- flags ----
    /// Sets or clears flag on line (-1: on the first line that holds it). With singleHolder
    /// the flag (one bit) leaves any other line first. Views are told ChangeLineFlags when
    /// notify is set.
    void SetLineFlag(int line, quint32 flag, bool set, bool singleHolder = true, bool notify = true);
    /// The first line holding the single-bit flag; -1 when none (or for a mask of other bits).
    int FindFlaggedLine(quint32 flag) const;
    /// The next (previous) line with LineFlagBookmark after (before) line, wrapping once; -1.
    int NextBookmarkLine(int line) const;
    int PrevBookmarkLine(int line) const;

    // ---- text ----
    /// The text from (startChar, startLine) up to (endChar, endLine), exclusive, lines joined
    /// by eol (CR LF when null) whatever line ends they hold.
    void GetText(int startLine, int startChar, int endLine, int endChar, QString& text,
                 const QString* eol = nullptr) const;
    /// GetText joined by GetEolTextForMode(mode).
    virtual void GetTextWithEolMode(int startLine, int startChar, int endLine, int endChar, QString& text,
                                    int mode) const;
    /// Inserts text at (ch, line) and gives the end of the inserted text. False (nothing
    /// changed) when read-only. With recordUndo an undo record of action is stored.
    virtual bool InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine, int& endChar,
                            int action = UndoActionNone, bool recordUndo = true);
    /// Removes the text from (startChar, startLine) up to (endChar, endLine), exclusive.
    virtual bool DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                            int action = UndoActionNone, bool recordUndo = true);
    /// Gives every line that has a line end the buffer's mode line end; true when any changed
    /// (the buffer is then modified).
    virtual bool ApplyEolModeToAllLines();

    // ---- views ----
    void AttachView(ITextBufferView* view);
    void DetachView(ITextBufferView* view);
    void NotifyViews(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line);

    // ---- undo history ----
    /// Opens an undo step; with merge the records join the previous step. Returns whether the
    /// next record starts a new step.
    virtual bool BeginUndoGroup(bool merge = false);
    /// Closes the open step and tells the view (AfterEditOperation).
    virtual void CloseUndoGroup(ITextBufferView* view);
    bool IsUndoGroupOpen() const { return m_undoGroupOpen; }
    bool CanUndo() const { return m_undoPosition > 0; }
    bool CanRedo() const { return m_undoPosition < int(m_undoRecords.size()); }
    /// The action of the record at position, 0 meaning the undo position (the first record a
    /// redo would apply).
    int GetUndoActionCode(int position = 0) const;
    /// The description of an action from the string table; false (text unchanged) when the
    /// table has none.
    virtual bool GetActionDescription(int action, QString& text) const;
    /// The plain buffer records but does not undo: both change nothing and return true.
    virtual bool Undo(ITextBufferView* view, TextPosition& position);
    virtual bool Redo(ITextBufferView* view, TextPosition& position);
    int GetUndoPosition() const { return m_undoPosition; }
    int GetUndoRecordCount() const { return int(m_undoRecords.size()); }
    const SUndoRecord& GetUndoRecord(int index) const;
    /// The undo position at which the text equals the file; -1 when none does.
    int GetSavedPosition() const { return m_savedPosition; }
    /// The text now equals the file: the saved position becomes the undo position and the
    /// buffer is not modified.
    void MarkSaved();
    int GetUndoLimit() const { return m_undoLimit; }
    void SetUndoLimit(int limit) { m_undoLimit = limit > 0 ? limit : 1; }

    // ---- loading ----
    /// Appends a line read from a file (its characters and its line end) to a buffer being
    /// filled after FreeAll.
    void AppendLoadedLine(QStringView text, QStringView eol);
    /// The same for a line that the reader hands over: a very long one keeps text's array
    /// instead of a copy (text is then left empty).
    void AppendLoadedLine(QString&& text, QStringView eol);
    /// Ends a load: line-end mode, initialised, not modified, empty history, no last change.
    void FinishLoad(int crlfMode);

protected:
    /// Stores one plain record (InsertText and DeleteText call it when they record).
    virtual void AddPlainUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text,
                                    int action);
    /// Removes records [first, first + count) of the history; a derived buffer that keeps
    /// records of its own in step removes them too.
    virtual void EraseUndoRecords(int first, int count);
    /// Empties the history after a failure: nothing can be undone or redone, no position
    /// matches the file and the buffer is modified.
    void DiscardUndoHistory();
    /// After an undo or redo: modified exactly when the undo position is not the saved one.
    void UpdateModifiedFromSavedPosition();
    void SetUndoPosition(int position) { m_undoPosition = position; }

    /// crSplits: offsets in text of LFs that start a line of their own after a lone CR (a CR
    /// LF there is two line ends, as it was in the lines the text was taken from).
    bool InsertTextRaw(ITextBufferView* view, int line, int ch, QStringView text, int& endLine, int& endChar,
                       const std::vector<int>* crSplits = nullptr);
    bool DeleteTextRaw(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar);
    /// Inserts count copies of a line made from text (its line end taken from its end) at
    /// index (-1: at the end).
    void InsertLine(QStringView text, int index = -1, int count = 1);
    void AppendToLine(int line, QStringView text);
    /// Gives the line the line end eol; false when it had it already.
    bool ChangeLineEol(int line, QStringView eol);
    /// Cuts the line to its first length characters, without line end.
    void TruncateLine(int line, int length);
    void SetLineFlagsRaw(int line, quint32 flags) { m_lines.setFlags(line, flags); }

    LineStore m_lines;
    std::vector<ITextBufferView*> m_views;
    std::deque<SUndoRecord> m_undoRecords;
    int m_undoPosition = 0;
    int m_savedPosition = 0;
    bool m_undoGroupOpen = false;
    bool m_beginGroupPending = false;
    int m_undoLimit = kDefaultUndoLimit;
    /// Records 1 to this (exclusive) start no undo step (MakeRoomForRecord's search so far).
    int m_noGroupStartBefore = 1;
    bool m_initialised = false;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_crlfMode = 0;
    bool m_insertTabs = true;
    int m_tabSize = kDefaultTabSize;
    TextPosition m_lastChange;

private:
    /// Drops the redo part and, at the limit, whole old steps before a record is appended.
    void MakeRoomForRecord();
};
