/*
 * Converts positions between apparent and real line numbers, and wraps the base buffer's insertion
 * and deletion so that ghost lines survive editing. InsertText and DeleteText note which lines are
 * ghosts before the base class changes the text. Afterwards they put the ghost flags right, then
 * let FixLineEnds restore the line ends, and only then store the undo record. That order matters:
 * FixLineEnds goes by the flags, and the record's positions are converted with the lines as the
 * finished edit leaves them.
 */
#include "editlib/buffer/GhostTextBuffer.h"

#include <algorithm>

CGhostTextBuffer::CGhostTextBuffer()
{
    m_undoGroupOpen = false;
    m_beginGroupPending = false;
}

CGhostTextBuffer::~CGhostTextBuffer() = default;

// Does nothing here; an override can react to changed lines. InsertText, DeleteText,
// InsertEmptyLine and UndoRecord call it.
void CGhostTextBuffer::OnLineEdited(int line)
{
    Q_UNUSED(line);
}

// ---- mapping ----

int CGhostTextBuffer::ApparentToRealLine(int apparentLine) const
{
    // The real lines before a line number that line itself when it is real, and the next real line
    // when it is a ghost. The cap lets a line past the end give the total number of real lines.
    return m_lines.realBefore(std::min(apparentLine, GetLineCount()));
}

int CGhostTextBuffer::RealToApparentLine(int realLine) const
{
    const int realCount = m_lines.realCount();
    if (realCount == 0)
        return 0;
    if (realLine < 0)
        return -1;
    if (realLine >= realCount)
        return GetLineCount();
    return m_lines.findReal(realLine);
}

int CGhostTextBuffer::RealLineAndGhostOffset(int apparentLine, int& ghostOffset) const
{
    ghostOffset = 0;
    const int realCount = m_lines.realCount();
    if (realCount == 0)
        return 0;
    const int real = ApparentToRealLine(apparentLine);
    if (apparentLine >= 0 && apparentLine < GetLineCount() && !IsGhostLine(apparentLine))
        return real;
    ghostOffset = real < realCount ? m_lines.findReal(real) - apparentLine : GetLineCount() - apparentLine;
    return real;
}

int CGhostTextBuffer::ApparentLineFromOffset(int realLine, int ghostOffset) const
{
    const int realCount = m_lines.realCount();
    if (realCount == 0)
        return 0;
    if (realLine < 0)
        return -1;
    // candidate is the line the offset counts back from; limit is the nearest real line before it,
    // which the result must stay behind.
    int candidate;
    int limit;
    if (realLine >= realCount) {
        candidate = GetLineCount();
        limit = m_lines.findReal(realCount - 1);
    } else {
        candidate = m_lines.findReal(realLine);
        // Inside a run of real lines the offset means nothing.
        if (candidate > 0 && !IsGhostLine(candidate - 1))
            return candidate;
        limit = realLine > 0 ? m_lines.findReal(realLine - 1) : -1;
    }
    return std::max(candidate - std::max(ghostOffset, 0), limit + 1);
}

int CGhostTextBuffer::GetApparentLastRealLine() const
{
    const int realCount = m_lines.realCount();
    return realCount > 0 ? m_lines.findReal(realCount - 1) : -1;
}

CGhostTextBuffer::SavedPosition CGhostTextBuffer::SavePosition(TextPosition position) const
{
    // A negative coordinate is stored as the default value, whose x of -1 RestorePosition
    // recognises as no position.
    if (position.x < 0 || position.y < 0)
        return SavedPosition();
    SavedPosition saved;
    saved.x = position.x;
    saved.real = RealLineAndGhostOffset(position.y, saved.ghostOffset);
    return saved;
}

TextPosition CGhostTextBuffer::RestorePosition(const SavedPosition& saved) const
{
    const int count = GetLineCount();
    if (saved.x < 0 || count == 0)
        return TextPosition();
    const int line = ApparentLineFromOffset(saved.real, saved.ghostOffset);
    // A position past the last real line can map to the line count itself, for instance when the
    // ghost lines it stood on are gone. That is no valid line, so the end of the last line is
    // used.
    if (line >= count)
        return {GetLineLength(count - 1), count - 1};
    return {saved.x, std::max(line, 0)};
}

// ---- ghost lines ----

bool CGhostTextBuffer::NeedsGhostAt(int line) const
{
    return line >= GetLineCount() || !IsGhostLine(line);
}

// Inserts straight into the line store and records no undo step, so the undo code can also call it
// to make room for a ghost position.
bool CGhostTextBuffer::AddGhostLines(ITextBufferView* view, int line)
{
    if (m_readOnly)
        return false;
    SLineInfo ghost = LineStore::makeLine(QStringView());
    ghost.flags = LineFlagGhost;
    std::vector<SLineInfo> lines;
    lines.push_back(ghost);
    m_lines.insert(line, std::move(lines));
    if (view) {
        const CInsertContext context({0, line}, {0, line + 1});
        NotifyViews(view, &context, ChangeLengths | ChangeLineCount, line);
    }
    return true;
}

// Apparent line numbers held by a caller are stale after this; SavePosition before and
// RestorePosition after carry a position across.
void CGhostTextBuffer::DeleteGhostLines()
{
    m_lines.eraseFlagged(LineFlagGhost);
}

bool CGhostTextBuffer::InsertEmptyLine(ITextBufferView* view, int line)
{
    if (m_readOnly)
        return false;
    InsertLine(QStringView(), line);
    if (view) {
        const CInsertContext context({0, line}, {0, line + 1});
        NotifyViews(view, &context, ChangeLengths | ChangeLineCount, line);
    }
    if (!m_modified)
        SetModified(true);
    OnLineEdited(line);
    return true;
}

bool CGhostTextBuffer::RemoveLines(ITextBufferView* view, int line, int count)
{
    // An empty removal succeeds even in a read-only buffer, and neither notifies views nor sets
    // the modified flag. InsertText relies on this when it finds no ghost lines to remove.
    if (count <= 0)
        return true;
    if (m_readOnly)
        return false;
    m_lines.erase(line, count);
    if (view) {
        const CDeleteContext context({0, line}, {0, line + count});
        // Removing the last lines leaves the index past the end, so the views get the new last
        // line instead.
        NotifyViews(view, &context, ChangeLengths | ChangeLineCount, std::min(line, GetLineCount() - 1));
    }
    if (!m_modified)
        SetModified(true);
    return true;
}

void CGhostTextBuffer::FixLineEnds(ITextBufferView* view, int firstLine, int lastLine)
{
    lastLine = std::min(lastLine, GetLineCount() - 1);
    const int lastReal = GetApparentLastRealLine();
    // True when the last real line is in the range or above it, so that the first real line met on
    // the way up is the one that must lose its line end.
    bool lastRealToCome = lastReal >= 0 && lastReal <= lastLine;
    if (lastRealToCome) {
        // The line that was the last real line before the edit needs its line end back.
        for (int line = firstLine - 1; line >= 0; --line) {
            if (!IsGhostLine(line)) {
                firstLine = line;
                break;
            }
        }
    }
    // Only real lines with no line end get the buffer's default; a line that already has one keeps
    // its own style.
    const QString eol = GetBufferEolText();
    for (int line = lastLine; line >= firstLine; --line) {
        bool changed = false;
        if (IsGhostLine(line)) {
            changed = ChangeLineEol(line, QStringView());
        } else if (lastRealToCome) {
            lastRealToCome = false;
            changed = ChangeLineEol(line, QStringView());
        } else if (GetLineEol(line).isEmpty()) {
            changed = ChangeLineEol(line, eol);
        }
        if (changed && view)
            NotifyViews(view, nullptr, ChangeLengths | ChangeOneLine, line);
    }
}

// ---- editing ----

void CGhostTextBuffer::GetTextWithEolMode(int startLine, int startChar, int endLine, int endChar, QString& text,
                                          int mode) const
{
    CollectText(startLine, startChar, endLine, endChar, text, mode, nullptr);
}

// Ghost lines are skipped before afterLoneCr is touched, so a CR and an LF separated only by ghost
// lines still count as adjacent in the collected text.
void CGhostTextBuffer::CollectText(int startLine, int startChar, int endLine, int endChar, QString& text, int mode,
                                   std::vector<int>* crSplits) const
{
    text.clear();
    bool afterLoneCr = false;
    const int lastReal = GetApparentLastRealLine();
    const QString modeEol = GetEolTextForMode(mode);
    for (int line = startLine; line <= endLine; ++line) {
        const SLineInfo& info = m_lines.at(line);
        if (info.flags & LineFlagGhost)
            continue;
        const int from = line == startLine ? startChar : 0;
        // For the lines "a" CR and LF the text becomes "a", CR, LF, and offset 2 is noted. Without
        // it, inserting the text again could read CR LF as one line end and lose a line.
        if (crSplits && afterLoneCr && from < info.fullLength() && info.text[from] == u'\n')
            crSplits->push_back(int(text.size()));
        afterLoneCr = line != endLine && info.eolCount == 1 && info.text[info.length] == u'\r';
        if (mode != -1) {
            const int to = std::clamp(line == endLine ? endChar : info.length, from, info.length);
            text.append(QStringView(info.text + from, to - from));
            if (line != lastReal)
                text.append(modeEol);
        } else if (line == endLine) {
            // Here endChar may reach into the line end, since the bound is the full length and not
            // the length of the visible characters.
            const int to = std::clamp(endChar, from, info.fullLength());
            text.append(QStringView(info.text + from, to - from));
        } else {
            text.append(QStringView(info.text + from, info.fullLength() - from));
            if (info.eolCount == 0 && line != lastReal)
                text.append(u"\r\n");
        }
    }
}

bool CGhostTextBuffer::InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine,
                                  int& endChar, int action, bool recordUndo)
{
    // An edit outside an open group forms a group of its own; inside one it joins the group and
    // leaves closing to whoever opened it.
    const bool opened = recordUndo && !m_undoGroupOpen;
    if (opened)
        BeginUndoGroup(false);
    // Has to be read before the base class runs, as the insertion alters this line.
    const bool wasGhost = line < GetLineCount() && IsGhostLine(line);
    if (!CSlateTextBuffer::InsertText(view, line, ch, text, endLine, endChar, action, recordUndo)) {
        if (opened)
            m_undoGroupOpen = false;
        return false;
    }
    // Text typed ending with a line end on a ghost line leaves the next line as it was.
    const bool keepEndGhost = wasGhost && endChar == 0;
    // A ghost line that receives text becomes one more real line than the line breaks account for.
    // "a", line end, "b" counts 2 on a ghost line but 1 on a real one. UndoRecord uses the
    // difference to tell the two cases apart.
    const int realLinesInserted = endLine - line + (wasGhost && endChar > 0 ? 1 : 0);

    for (int k = line; k < endLine; ++k)
        OnLineEdited(k);
    if (!keepEndGhost)
        OnLineEdited(endLine);

    if (wasGhost) {
        // The new lines fill ghost lines: as many ghost lines as lines were added give way, so
        // that the lines below keep their apparent numbers.
        const int from = endLine + (keepEndGhost ? 0 : 1);
        const int wanted = std::min(endLine - line - (keepEndGhost ? 1 : 0), GetLineCount() - from);
        int ghosts = 0;
        while (ghosts < wanted && IsGhostLine(from + ghosts))
            ++ghosts;
        RemoveLines(view, from, ghosts);
    }
    const int lastCleared = keepEndGhost ? endLine - 1 : endLine;
    for (int k = line; k <= lastCleared; ++k) {
        if (IsGhostLine(k))
            SetLineFlagsRaw(k, GetLineFlags(k) & ~LineFlagGhost);
    }
    FixLineEnds(view, line, endLine);

    if (recordUndo) {
        AddUndoRecord(true, {ch, line}, {endChar, endLine}, text, realLinesInserted, action);
        if (opened)
            CloseUndoGroup(view);
    }
    return true;
}

bool CGhostTextBuffer::DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                                  int action, bool recordUndo)
{
    if (m_readOnly)
        return false;
    const bool opened = recordUndo && !m_undoGroupOpen;
    if (opened)
        BeginUndoGroup(false);
    const bool startGhost = IsGhostLine(startLine);
    const bool endGhost = IsGhostLine(endLine);
    const int realLinesRemoved = ApparentToRealLine(endLine) - ApparentToRealLine(startLine) + (endGhost ? 0 : 1);
    QString removed;
    std::vector<int> crSplits;
    if (recordUndo)
        CollectText(startLine, startChar, endLine, endChar, removed, -1, &crSplits);
    if (!CSlateTextBuffer::DeleteText(view, startLine, startChar, endLine, endChar, action, recordUndo)) {
        if (opened)
            m_undoGroupOpen = false;
        return false;
    }
    OnLineEdited(startLine);
    const quint32 flags = GetLineFlags(startLine);
    // The range collapses into its start line, which stays a ghost only if both ends were ghosts.
    // Otherwise it may hold characters of a real line.
    SetLineFlagsRaw(startLine, (startGhost && endGhost) ? (flags | LineFlagGhost) : (flags & ~LineFlagGhost));
    FixLineEnds(view, startLine, startLine);

    if (recordUndo) {
        AddUndoRecord(false, {startChar, startLine}, {0, -1}, removed, realLinesRemoved, action);
        // The pointer is null when AddUndoRecord discarded the history, and the splits are then
        // dropped.
        if (SUndoRecord* record = LastGhostRecord())
            record->crSplits = std::move(crSplits);
        if (opened)
            CloseUndoGroup(view);
    }
    return true;
}
