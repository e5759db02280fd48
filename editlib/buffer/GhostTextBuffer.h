#pragma once
// CGhostTextBuffer: a text buffer that holds ghost lines (empty placeholder lines, flagged
// LineFlagGhost, never saved) among the file's own lines, so that two compared files can be
// shown side by side.
//
// Apparent line numbers count every line, ghost lines included (views and editing positions
// use them); real line numbers count only the file's lines. A position on a ghost line is held
// as the real number of the next real line plus a ghost offset (the distance forward to it).
// The mapping is kept current by the line store's counts: every conversion costs O(log n),
// with no rebuild step after a change.
//
// Edits keep the line-end rule: every real line but the last ends with a line end; the last
// real line and every ghost line have none. Each recorded edit stores a plain record (base
// class) and a ghost undo record in real lines with ghost offsets, kept in step; Undo and Redo
// work from the ghost records, so they find their place after the ghost lines were rearranged.
#include "editlib/buffer/GhostUndoRecord.h"
#include "editlib/buffer/SlateTextBuffer.h"

#include <deque>

class CGhostTextBuffer : public CSlateTextBuffer {
public:
    using SUndoRecord = GhostUndoRecord;

    /// A position that survives a new arrangement of ghost lines: the character, the real
    /// line and the ghost offset. x = -1 stands for no position at all.
    struct SavedPosition {
        int x = -1;
        int real = 0;
        int ghostOffset = 0;

        friend bool operator==(const SavedPosition&, const SavedPosition&) = default;
    };

    CGhostTextBuffer();
    ~CGhostTextBuffer() override;

    // ---- mapping ----
    bool IsGhostLine(int line) const { return (GetLineFlags(line) & LineFlagGhost) != 0; }
    int GetRealLineCount() const { return m_lines.realCount(); }
    /// A real line's own number; for a ghost line the next real line's; past the last real
    /// line the number of real lines; 0 without real lines.
    int ApparentToRealLine(int apparentLine) const;
    /// The apparent line of a real line; the line count at or past the number of real lines;
    /// -1 for a negative number; 0 without real lines.
    int RealToApparentLine(int realLine) const;
    /// The real line of the line, or of the next real line, and the ghost offset (0 on a real
    /// line; the distance to the next real line, or to the end past the last one).
    int RealLineAndGhostOffset(int apparentLine, int& ghostOffset) const;
    /// The inverse: the apparent line of the real line moved back by the offset, never onto or
    /// before the preceding real line; the offset counts only for the first line of a run of
    /// real lines and past the last real line. -1 for a negative real line; 0 without real
    /// lines.
    int ApparentLineFromOffset(int realLine, int ghostOffset) const;
    /// The apparent line of the last real line; -1 without real lines.
    int GetApparentLastRealLine() const;

    SavedPosition SavePosition(TextPosition position) const;
    /// The apparent position of a saved one; past the end it becomes the end of the last line;
    /// a saved "none" gives (-1, -1).
    TextPosition RestorePosition(const SavedPosition& saved) const;

    // ---- ghost lines ----
    /// Inserts a ghost line at the index (the line count appends one). The text of the file
    /// does not change, so neither does the modified flag. False when read-only.
    bool AddGhostLines(ITextBufferView* view, int line);
    /// Removes every ghost line. Views are not told; the modified flag stays.
    void DeleteGhostLines();
    /// Inserts an empty real line without line end at the index (no undo). False when
    /// read-only.
    bool InsertEmptyLine(ITextBufferView* view, int line);
    /// Removes count lines from the index (no undo). False when read-only.
    bool RemoveLines(ITextBufferView* view, int line, int count);
    /// Restores the line-end rule on the lines first to last after an edit.
    void FixLineEnds(ITextBufferView* view, int firstLine, int lastLine);

    // ---- editing ----
    /// With mode -1: the real lines' characters with their own line ends (a real line without
    /// one, not the last real line, gets CR LF); other modes join with the mode's line end.
    /// Ghost lines add nothing.
    void GetTextWithEolMode(int startLine, int startChar, int endLine, int endChar, QString& text,
                            int mode) const override;
    bool InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine, int& endChar,
                    int action = UndoActionNone, bool recordUndo = true) override;
    bool DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                    int action = UndoActionNone, bool recordUndo = true) override;
    /// Called for each line whose characters an edit changed.
    virtual void OnLineEdited(int line);

    // ---- undo ----
    /// Undoes the step below the undo position; position gets where the cursor goes. False
    /// when the recorded text no longer matches: the history is then discarded (nothing to
    /// undo or redo, no saved state, modified).
    bool Undo(ITextBufferView* view, TextPosition& position) override;
    /// Redoes the step at the undo position.
    bool Redo(ITextBufferView* view, TextPosition& position) override;
    const SUndoRecord& GetGhostUndoRecord(int index) const;
    int GetGhostUndoRecordCount() const { return int(m_ghostUndoRecords.size()); }

protected:
    /// Stores the ghost record of the edit whose plain record was stored last.
    virtual void AddUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text, int realLines,
                               int action);
    /// The record just stored by AddUndoRecord (null when the history was discarded).
    SUndoRecord* LastGhostRecord();
    void EraseUndoRecords(int first, int count) override;

private:
    /// GetTextWithEolMode; with crSplits (mode -1) also the offsets of LFs that begin a line
    /// after a lone CR.
    void CollectText(int startLine, int startChar, int endLine, int endChar, QString& text, int mode,
                     std::vector<int>* crSplits) const;
    /// Whether the line is past the end or is not a ghost line (a ghost line is needed there).
    bool NeedsGhostAt(int line) const;
    /// Undoes one record; false when it no longer matches the text.
    bool UndoRecord(ITextBufferView* view, SUndoRecord& record, TextPosition& position);
    bool RedoRecord(ITextBufferView* view, const SUndoRecord& record, TextPosition& position);

    std::deque<SUndoRecord> m_ghostUndoRecords;
};
