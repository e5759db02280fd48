// Undo and redo of the ghost-line buffer: records in real lines with ghost offsets.
#include "editlib/buffer/GhostTextBuffer.h"

#include <stdexcept>

const CGhostTextBuffer::SUndoRecord& CGhostTextBuffer::GetGhostUndoRecord(int index) const
{
    if (index < 0 || index >= int(m_ghostUndoRecords.size()))
        throw std::invalid_argument("undo record index out of range");
    return m_ghostUndoRecords[size_t(index)];
}

// The ghost history can be shorter than the plain one, because an edit's plain record is stored
// first. The end is therefore capped at its size, and a range wholly past it erases nothing.
void CGhostTextBuffer::EraseUndoRecords(int first, int count)
{
    CSlateTextBuffer::EraseUndoRecords(first, count);
    // Both histories are trimmed by the same call, so they never fall out of step.
    const int ghostEnd = std::min(first + count, int(m_ghostUndoRecords.size()));
    if (first < ghostEnd)
        m_ghostUndoRecords.erase(m_ghostUndoRecords.begin() + first, m_ghostUndoRecords.begin() + ghostEnd);
}

// Equal sizes show that the newest plain record has its ghost twin; otherwise the last ghost
// record would belong to an earlier edit.
CGhostTextBuffer::SUndoRecord* CGhostTextBuffer::LastGhostRecord()
{
    if (m_ghostUndoRecords.empty() || m_ghostUndoRecords.size() != m_undoRecords.size())
        return nullptr;
    return &m_ghostUndoRecords.back();
}

// Call this after the base class has stored its plain record and the edit's flags are settled. The
// positions are converted with the current lines, so an insertion that filled a ghost line is
// recorded as starting on a real line.
void CGhostTextBuffer::AddUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text,
                                     int realLines, int action)
{
    // The plain record of this edit is the last one; the ghost record takes the same index.
    const int index = int(m_undoRecords.size()) - 1;
    if (index < 0 || int(m_ghostUndoRecords.size()) != index) {
        // A plain record without its ghost twin (an edit recorded past this class): nothing
        // in the history can be trusted to undo correctly any more.
        DiscardUndoHistory();
        return;
    }
    SUndoRecord record;
    // The group start is copied from the plain record, so both histories break into the same
    // steps.
    record.flags = (insertion ? quint32(UndoInsertion) : 0u) | (m_undoRecords.back().flags & UndoGroupStart);
    record.startX = start.x;
    record.startReal = RealLineAndGhostOffset(start.y, record.startGhostOffset);
    if (insertion) {
        record.endX = end.x;
        record.endReal = RealLineAndGhostOffset(end.y, record.endGhostOffset);
        record.realLinesInserted = realLines;
    } else {
        record.endX = 0;
        // A deletion leaves no end to find again. Its undo gets the extent from the inserted text
        // and stores it in the redo fields.
        record.endReal = -1;
        record.realLinesRemoved = realLines;
    }
    record.action = action;
    record.text = text.toString();
    m_ghostUndoRecords.push_back(std::move(record));
    m_undoPosition = int(m_undoRecords.size());
}

// Reverts one record and fills in its redo position. The position and text checks come before any
// characters change, though a ghost line may already have been added when it returns false.
bool CGhostTextBuffer::UndoRecord(ITextBufferView* view, SUndoRecord& record, TextPosition& position)
{
    int startLine = ApparentLineFromOffset(record.startReal, record.startGhostOffset);
    int endLine = ApparentLineFromOffset(record.endReal, record.endGhostOffset);
    if (record.startGhostOffset > 0 && NeedsGhostAt(startLine)) {
        AddGhostLines(view, startLine);
        endLine = ApparentLineFromOffset(record.endReal, record.endGhostOffset);
    }
    const int count = GetLineCount();
    if (startLine < 0 || startLine >= count || record.startX > GetLineLength(startLine))
        return false;

    if (record.isInsertion()) {
        if (record.endGhostOffset > 0 && NeedsGhostAt(endLine))
            AddGhostLines(view, endLine);
        if (endLine < startLine || endLine >= GetLineCount() || record.endX > GetLineLength(endLine)
            || (endLine == startLine && record.endX < record.startX))
            return false;
        const bool endWasGhost = IsGhostLine(endLine);
        QString now;
        GetTextWithEolMode(startLine, record.startX, endLine, record.endX, now, -1);
        // The characters to be removed must be exactly those once inserted; anything else means
        // the text changed without the history knowing.
        if (now != record.text)
            return false;
        DeleteTextRaw(view, startLine, record.startX, endLine, record.endX);
        position = {record.startX, startLine};
        OnLineEdited(startLine);
        // The insertion had made the ghost line at its start a real line when it counted one
        // real line more than its lines span.
        const int span = record.endReal - record.startReal;
        // After "a", line end, "b" on a ghost line, the span is 1 but 2 real lines were counted,
        // so the line turns back into a ghost. On a real line both are 1 and it stays real. An end
        // still on a ghost line also marks a ghost start.
        const bool ghost = endWasGhost || (span != record.realLinesInserted && span == record.realLinesInserted - 1);
        const quint32 flags = GetLineFlags(startLine);
        SetLineFlagsRaw(startLine, ghost ? (flags | LineFlagGhost) : (flags & ~LineFlagGhost));
        FixLineEnds(view, startLine, startLine);
        // Redoing an insertion needs only its start and text, so the end fields are reset.
        record.redoEndX = -1;
        record.redoEndReal = 0;
        record.redoEndGhostOffset = 0;
    } else {
        int insertedEndLine = 0;
        int insertedEndChar = 0;
        // The recorded splits go along with the text so that an LF which began a line of its own
        // is kept apart from the lone CR before it.
        InsertTextRaw(view, startLine, record.startX, record.text, insertedEndLine, insertedEndChar,
                      &record.crSplits);
        position = m_lastChange;
        const bool startGhost = IsGhostLine(startLine);
        for (int line = startLine; line < insertedEndLine; ++line)
            OnLineEdited(line);
        if (!(startGhost && insertedEndChar == 0))
            OnLineEdited(insertedEndLine);
        // The removal touched realLinesRemoved real lines; the rest of the text it took was
        // across ghost lines.
        for (int line = startLine; line <= insertedEndLine; ++line) {
            const quint32 flags = GetLineFlags(line);
            // Take a deletion from the start of a real line to the ghost line below. It counted
            // one real line, but its text ends with a line end and spans two lines again: the
            // first becomes real, the second a ghost.
            const bool real = line - startLine < record.realLinesRemoved;
            SetLineFlagsRaw(line, real ? (flags & ~LineFlagGhost) : (flags | LineFlagGhost));
        }
        FixLineEnds(view, startLine, insertedEndLine);
        record.redoEndX = m_lastChange.x;
        // Converted only after the flags are restored, because real numbers and offsets depend on
        // them.
        record.redoEndReal = RealLineAndGhostOffset(m_lastChange.y, record.redoEndGhostOffset);
    }
    record.redoStartX = record.startX;
    // Redo starts from the lines as this undo leaves them, which can differ from the recorded
    // start. An undone insertion on a ghost line now has an offset above 0, where the record's own
    // start had 0.
    record.redoStartReal = RealLineAndGhostOffset(startLine, record.redoStartGhostOffset);
    return true;
}

// Works backwards from the undo position to the record that starts the group, so the caller gets
// the cursor position of the group's earliest edit. If a record fails, those already undone stay
// undone in the text.
bool CGhostTextBuffer::Undo(ITextBufferView* view, TextPosition& position)
{
    if (m_undoPosition <= 0 || m_undoPosition > int(m_ghostUndoRecords.size()))
        throw std::invalid_argument("nothing to undo");
    int index = m_undoPosition;
    bool ok = true;
    while (index > 0) {
        --index;
        SUndoRecord& record = m_ghostUndoRecords[size_t(index)];
        if (!UndoRecord(view, record, position)) {
            ok = false;
            break;
        }
        if (record.startsGroup())
            break;
    }
    if (!ok) {
        DiscardUndoHistory();
        return false;
    }
    m_undoPosition = index;
    UpdateModifiedFromSavedPosition();
    return true;
}

// Repeats one record from the redo position its undo stored, so it is valid only for a record that
// has been undone.
bool CGhostTextBuffer::RedoRecord(ITextBufferView* view, const SUndoRecord& record, TextPosition& position)
{
    int startLine = ApparentLineFromOffset(record.redoStartReal, record.redoStartGhostOffset);
    int endLine = ApparentLineFromOffset(record.redoEndReal, record.redoEndGhostOffset);
    if (record.redoStartGhostOffset > 0 && NeedsGhostAt(startLine)) {
        AddGhostLines(view, startLine);
        endLine = ApparentLineFromOffset(record.redoEndReal, record.redoEndGhostOffset);
    }
    if (startLine < 0 || startLine >= GetLineCount() || record.redoStartX > GetLineLength(startLine))
        return false;
    if (record.isInsertion()) {
        int endChar = 0;
        // Goes through this class's own InsertText, which handles ghost lines as in the first
        // edit. Passing false for recordUndo keeps the record from being stored a second time. The
        // end line worked out above is only overwritten here.
        InsertText(view, startLine, record.redoStartX, record.text, endLine, endChar, record.action, false);
        position = m_lastChange;
        return true;
    }
    // The deletion once ended on a ghost line, so one must exist there again before the range is
    // checked.
    if (record.redoEndGhostOffset > 0 && NeedsGhostAt(endLine))
        AddGhostLines(view, endLine);
    if (endLine < startLine || endLine >= GetLineCount() || record.redoEndX > GetLineLength(endLine)
        || (endLine == startLine && record.redoEndX < record.redoStartX))
        return false;
    DeleteText(view, startLine, record.redoStartX, endLine, record.redoEndX, record.action, false);
    position = {record.redoStartX, startLine};
    return true;
}

bool CGhostTextBuffer::Redo(ITextBufferView* view, TextPosition& position)
{
    const int count = int(m_ghostUndoRecords.size());
    if (m_undoPosition < 0 || m_undoPosition >= count)
        throw std::invalid_argument("nothing to redo");
    int index = m_undoPosition;
    // Runs at least one record, then goes on until the next one starts a group. The undo position
    // moves only after the whole group has succeeded.
    do {
        if (!RedoRecord(view, m_ghostUndoRecords[size_t(index)], position)) {
            DiscardUndoHistory();
            return false;
        }
        ++index;
    } while (index < count && !m_ghostUndoRecords[size_t(index)].startsGroup());
    m_undoPosition = index;
    UpdateModifiedFromSavedPosition();
    return true;
}
