#include "editlib/buffer/SlateTextBuffer.h"

#include "Common/text/StringTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

/// Splits text after each line end (CR LF, a lone CR or a lone LF); the last piece may be
/// empty only when text is. A CR LF whose LF offset is in crSplits counts as two line ends.
std::vector<QStringView> splitAfterLineEnds(QStringView text, const std::vector<int>* crSplits)
{
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n'
            && !(crSplits && std::find(crSplits->begin(), crSplits->end(), int(i + 1)) != crSplits->end()))
            ++i;
        pieces.push_back(text.mid(start, i + 1 - start));
        start = i + 1;
    }
    if (start < n || pieces.empty())
        pieces.push_back(text.mid(start));
    return pieces;
}

} // namespace

CSlateTextBuffer::CSlateTextBuffer() = default;

CSlateTextBuffer::~CSlateTextBuffer() = default;

// ---- state ----

bool CSlateTextBuffer::InitNew(int crlfMode)
{
    FreeAll();
    InsertLine(QStringView());
    SetCRLFMode(crlfMode);
    m_initialised = true;
    m_readOnly = false;
    m_modified = false;
    m_insertTabs = true;
    m_tabSize = kDefaultTabSize;
    m_undoPosition = 0;
    m_savedPosition = 0;
    m_undoGroupOpen = false;
    m_beginGroupPending = false;
    m_undoLimit = kDefaultUndoLimit;
    NotifyViews(nullptr, nullptr, ChangeReset, -1);
    m_lastChange = TextPosition();
    return true;
}

void CSlateTextBuffer::FreeAll()
{
    m_lines.clear();
    EraseUndoRecords(0, int(m_undoRecords.size()));
    m_undoPosition = 0;
    m_lastChange = TextPosition();
    m_initialised = false;
}

void CSlateTextBuffer::SetModified(bool modified)
{
    m_modified = modified;
}

void CSlateTextBuffer::AppendLoadedLine(QStringView text, QStringView eol)
{
    m_lines.appendShared(text, eol);
}

void CSlateTextBuffer::AppendLoadedLine(QString&& text, QStringView eol)
{
    m_lines.appendLoaded(std::move(text), eol);
}

void CSlateTextBuffer::FinishLoad(int crlfMode)
{
    SetCRLFMode(crlfMode);
    m_lastChange = TextPosition();
    m_initialised = true;
    m_modified = false;
    m_undoGroupOpen = false;
    m_beginGroupPending = false;
    EraseUndoRecords(0, int(m_undoRecords.size()));
    m_undoLimit = kDefaultUndoLimit;
    m_undoPosition = 0;
    m_savedPosition = 0;
}

// ---- lines ----

QString CSlateTextBuffer::GetEolTextForMode(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("\n");
    case 2:
        return QStringLiteral("\r");
    default:
        return kCrLf;
    }
}

bool CSlateTextBuffer::IsMultiByteLead(int line, int ch) const
{
    Q_UNUSED(line);
    Q_UNUSED(ch);
    return false;
}

bool CSlateTextBuffer::IsMultiByteTrail(int line, int ch) const
{
    Q_UNUSED(line);
    Q_UNUSED(ch);
    return false;
}

void CSlateTextBuffer::InsertLine(QStringView text, int index, int count)
{
    if (index == -1)
        index = GetLineCount();
    std::vector<SLineInfo> lines;
    lines.reserve(size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k)
        lines.push_back(LineStore::makeLine(text));
    m_lines.insert(index, std::move(lines));
}

void CSlateTextBuffer::AppendToLine(int line, QStringView text)
{
    if (text.isEmpty())
        return;
    const int appended = int(text.size());
    const int total = m_lines.at(line).length + appended;
    // Written over any line end: callers append only to lines without one.
    m_lines.grow(line, total);
    SLineInfo& info = m_lines.editable(line);
    std::memcpy(info.text + info.length, text.utf16(), size_t(appended) * sizeof(char16_t));
    info.text[total] = 0;
    const QStringView all(info.text, total);
    if (appended >= 2 && all.endsWith(kCrLf))
        info.eolCount = 2;
    else if (all.endsWith(u'\r') || all.endsWith(u'\n'))
        info.eolCount = 1;
    else
        info.eolCount = 0;
    info.length = total - info.eolCount;
}

bool CSlateTextBuffer::ChangeLineEol(int line, QStringView eol)
{
    if (m_lines.at(line).eol() == eol)
        return false;
    const int total = m_lines.at(line).length + int(eol.size());
    m_lines.grow(line, total);
    SLineInfo& info = m_lines.editable(line);
    if (!eol.isEmpty())
        std::memcpy(info.text + info.length, eol.utf16(), size_t(eol.size()) * sizeof(char16_t));
    info.text[total] = 0;
    info.eolCount = int(eol.size());
    return true;
}

void CSlateTextBuffer::TruncateLine(int line, int length)
{
    SLineInfo& info = m_lines.editable(line);
    // Shrinking in place is safe for text in a shared block too: the line's part is its own.
    info.length = length;
    info.eolCount = 0;
    info.text[length] = 0;
}

bool CSlateTextBuffer::ApplyEolModeToAllLines()
{
    const QString eol = GetBufferEolText();
    bool changed = false;
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        if (m_lines.at(line).eolCount > 0 && ChangeLineEol(line, eol))
            changed = true;
    }
    if (changed)
        SetModified(true);
    return changed;
}

// ---- flags ----

void CSlateTextBuffer::SetLineFlag(int line, quint32 flag, bool set, bool singleHolder, bool notify)
{
    const bool oneBit = flag != 0 && (flag & (flag - 1)) == 0;
    if (!oneBit && (line == -1 || singleHolder))
        return;
    if (line == -1) {
        line = FindFlaggedLine(flag);
        if (line == -1)
            return;
        singleHolder = false;
    }
    const quint32 old = GetLineFlags(line);
    const quint32 flags = set ? (old | flag) : (old & ~flag);
    if (flags == old)
        return;
    if (singleHolder && set) {
        const int holder = FindFlaggedLine(flag);
        if (holder >= 0) {
            m_lines.setFlags(holder, GetLineFlags(holder) & ~flag);
            if (notify)
                NotifyViews(nullptr, nullptr, ChangeOneLine | ChangeLineFlags, holder);
        }
    }
    m_lines.setFlags(line, flags);
    if (notify)
        NotifyViews(nullptr, nullptr, ChangeOneLine | ChangeLineFlags, line);
}

int CSlateTextBuffer::FindFlaggedLine(quint32 flag) const
{
    if (flag == 0 || (flag & (flag - 1)) != 0)
        return -1;
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        if (m_lines.at(line).flags & flag)
            return line;
    }
    return -1;
}

int CSlateTextBuffer::NextBookmarkLine(int line) const
{
    const int count = GetLineCount();
    if (line < 0 || line >= count)
        return -1;
    const int first = (GetLineFlags(line) & LineFlagBookmark) ? line + 1 : line;
    for (int k = first; k < count; ++k) {
        if (GetLineFlags(k) & LineFlagBookmark)
            return k;
    }
    for (int k = 0; k < count; ++k) {
        if (GetLineFlags(k) & LineFlagBookmark)
            return k;
    }
    return -1;
}

int CSlateTextBuffer::PrevBookmarkLine(int line) const
{
    const int count = GetLineCount();
    if (line < 0 || line >= count)
        return -1;
    const int first = (GetLineFlags(line) & LineFlagBookmark) ? line - 1 : line;
    for (int k = first; k >= 0; --k) {
        if (GetLineFlags(k) & LineFlagBookmark)
            return k;
    }
    for (int k = count - 1; k >= 0; --k) {
        if (GetLineFlags(k) & LineFlagBookmark)
            return k;
    }
    return -1;
}

// ---- text ----

void CSlateTextBuffer::GetText(int startLine, int startChar, int endLine, int endChar, QString& text,
                               const QString* eol) const
{
    text.clear();
    const QString& joiner = eol ? *eol : kCrLf;
    for (int line = startLine; line <= endLine; ++line) {
        const SLineInfo& info = m_lines.at(line);
        const int from = std::clamp(line == startLine ? startChar : 0, 0, info.length);
        const int to = std::clamp(line == endLine ? endChar : info.length, from, info.length);
        text.append(QStringView(info.text + from, to - from));
        if (line < endLine)
            text.append(joiner);
    }
}

void CSlateTextBuffer::GetTextWithEolMode(int startLine, int startChar, int endLine, int endChar, QString& text,
                                          int mode) const
{
    const QString eol = GetEolTextForMode(mode);
    GetText(startLine, startChar, endLine, endChar, text, &eol);
}

bool CSlateTextBuffer::InsertTextRaw(ITextBufferView* view, int line, int ch, QStringView text, int& endLine,
                                     int& endChar, const std::vector<int>* crSplits)
{
    if (m_readOnly)
        return false;
    if (ch < 0 || ch > GetLineLength(line))
        throw std::invalid_argument("insertion point outside the line");

    TextPosition end;
    int added = 0;
    if (!text.contains(u'\r') && !text.contains(u'\n')) {
        // Within the line: the rest of it moves over in place (a line of millions of
        // characters is not copied out and back for every character typed into it).
        const int n = int(text.size());
        const int full = m_lines.at(line).fullLength();
        m_lines.grow(line, full + n);
        SLineInfo& info = m_lines.editable(line);
        if (n > 0) {   // an empty text has no array to copy from
            std::memmove(info.text + ch + n, info.text + ch, size_t(full - ch) * sizeof(char16_t));
            std::memcpy(info.text + ch, text.utf16(), size_t(n) * sizeof(char16_t));
        }
        info.length += n;
        info.text[full + n] = 0;
        end = {ch + n, line};
    } else {
        // The tail of the line (from the insertion point, line end included) comes off first.
        const SLineInfo& before = m_lines.at(line);
        const QString tail(reinterpret_cast<const QChar*>(before.text + ch), before.fullLength() - ch);
        TruncateLine(line, ch);

        const std::vector<QStringView> pieces = splitAfterLineEnds(text, crSplits);
        AppendToLine(line, pieces.front());
        std::vector<SLineInfo> records;
        for (size_t k = 1; k < pieces.size(); ++k)
            records.push_back(LineStore::makeLine(pieces[k]));
        const int lastLine = line + int(records.size());
        const bool endsWithEol = LineStore::eolLengthOf(pieces.back()) > 0;

        if (endsWithEol)
            end = {0, lastLine + 1};
        else
            end = {pieces.size() == 1 ? GetLineLength(line) : records.back().length, lastLine};

        if (!tail.isEmpty()) {
            if (endsWithEol)
                records.push_back(LineStore::makeLine(tail));
            else if (records.empty())
                AppendToLine(line, tail);
            else {
                // The last new record takes the tail before it joins the store.
                SLineInfo& last = records.back();
                const int total = last.length + int(tail.size());
                LineStore::reserve(last, total);
                std::memcpy(last.text + last.length, tail.utf16(), size_t(tail.size()) * sizeof(char16_t));
                last.text[total] = 0;
                last.eolCount = LineStore::eolLengthOf(QStringView(last.text, total));
                last.length = total - last.eolCount;
            }
        }
        const int countAfter = GetLineCount() + int(records.size());
        if (end.y == countAfter)
            records.push_back(LineStore::makeLine(QStringView()));
        added = int(records.size());
        m_lines.insert(line + 1, std::move(records));
    }

    CInsertContext context({ch, line}, end);
    if (end.y - line != added)
        context.m_end = {GetFullLineLength(line + added), line + added};

    if (view)
        NotifyViews(view, &context, added > 0 ? (ChangeLengths | ChangeLineCount) : (ChangeLengths | ChangeOneLine),
                    line);
    if (!m_modified)
        SetModified(true);
    m_lastChange = end;
    endLine = end.y;
    endChar = end.x;
    return true;
}

bool CSlateTextBuffer::DeleteTextRaw(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar)
{
    if (m_readOnly)
        return false;
    if (startLine > endLine || (startLine == endLine && startChar > endChar) || startChar < 0
        || startChar > GetLineLength(startLine) || endChar < 0 || endChar > GetLineLength(endLine))
        throw std::invalid_argument("deletion range outside the text");
    CDeleteContext context({startChar, startLine}, {endChar, endLine});
    if (startLine == endLine) {
        SLineInfo& info = m_lines.editable(startLine);
        const int moved = info.fullLength() - endChar;
        std::memmove(info.text + startChar, info.text + endChar, size_t(moved) * sizeof(char16_t));
        info.length -= endChar - startChar;
        info.text[info.fullLength()] = 0;
        if (view)
            NotifyViews(view, &context, ChangeLengths | ChangeOneLine, startLine);
    } else {
        const SLineInfo& last = m_lines.at(endLine);
        const QString tail(reinterpret_cast<const QChar*>(last.text + endChar), last.fullLength() - endChar);
        m_lines.erase(startLine + 1, endLine - startLine);
        TruncateLine(startLine, startChar);
        AppendToLine(startLine, tail);
        if (view)
            NotifyViews(view, &context, ChangeLengths | ChangeLineCount, startLine);
    }
    if (!m_modified)
        SetModified(true);
    m_lastChange = {startChar, startLine};
    return true;
}

bool CSlateTextBuffer::InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine,
                                  int& endChar, int action, bool recordUndo)
{
    if (!InsertTextRaw(view, line, ch, text, endLine, endChar))
        return false;
    if (recordUndo) {
        const bool opened = !m_undoGroupOpen;
        if (opened)
            BeginUndoGroup(false);
        AddPlainUndoRecord(true, {ch, line}, {endChar, endLine}, text, action);
        if (opened)
            CloseUndoGroup(view);
    }
    return true;
}

bool CSlateTextBuffer::DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                                  int action, bool recordUndo)
{
    if (m_readOnly)
        return false;
    QString removed;
    if (recordUndo)
        GetTextWithEolMode(startLine, startChar, endLine, endChar, removed, -1);
    if (!DeleteTextRaw(view, startLine, startChar, endLine, endChar))
        return false;
    if (recordUndo) {
        const bool opened = !m_undoGroupOpen;
        if (opened)
            BeginUndoGroup(false);
        AddPlainUndoRecord(false, {startChar, startLine}, {0, -1}, removed, action);
        if (opened)
            CloseUndoGroup(view);
    }
    return true;
}

// ---- views ----

void CSlateTextBuffer::AttachView(ITextBufferView* view)
{
    m_views.push_back(view);
}

void CSlateTextBuffer::DetachView(ITextBufferView* view)
{
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end())
        m_views.erase(it);
}

void CSlateTextBuffer::NotifyViews(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line)
{
    // A view may detach itself while it is told.
    const std::vector<ITextBufferView*> views = m_views;
    for (ITextBufferView* view : views)
        view->BufferChanged(source, context, flags, line);
}

// ---- undo history ----

bool CSlateTextBuffer::BeginUndoGroup(bool merge)
{
    m_undoGroupOpen = true;
    m_beginGroupPending = m_undoPosition == 0 || !merge;
    return m_beginGroupPending;
}

void CSlateTextBuffer::CloseUndoGroup(ITextBufferView* view)
{
    if (view && m_undoPosition > 0) {
        const SUndoRecord& last = m_undoRecords[size_t(m_undoPosition - 1)];
        view->AfterEditOperation(last.action, last.text);
    }
    m_undoGroupOpen = false;
}

int CSlateTextBuffer::GetUndoActionCode(int position) const
{
    const int index = position == 0 ? m_undoPosition : position;
    return GetUndoRecord(index).action;
}

const CSlateTextBuffer::SUndoRecord& CSlateTextBuffer::GetUndoRecord(int index) const
{
    if (index < 0 || index >= int(m_undoRecords.size()))
        throw std::invalid_argument("undo record index out of range");
    return m_undoRecords[size_t(index)];
}

bool CSlateTextBuffer::GetActionDescription(int action, QString& text) const
{
    const int id = UndoActionStringId(action);
    if (!HasResString(id))
        return false;
    text = LoadResString(id);
    return true;
}

bool CSlateTextBuffer::Undo(ITextBufferView* view, TextPosition& position)
{
    Q_UNUSED(view);
    Q_UNUSED(position);
    return true;
}

bool CSlateTextBuffer::Redo(ITextBufferView* view, TextPosition& position)
{
    Q_UNUSED(view);
    Q_UNUSED(position);
    return true;
}

void CSlateTextBuffer::MarkSaved()
{
    m_savedPosition = m_undoPosition;
    SetModified(false);
}

void CSlateTextBuffer::EraseUndoRecords(int first, int count)
{
    m_undoRecords.erase(m_undoRecords.begin() + first, m_undoRecords.begin() + first + count);
    m_noGroupStartBefore = 1;
}

void CSlateTextBuffer::MakeRoomForRecord()
{
    const int count = int(m_undoRecords.size());
    if (m_undoPosition < count) {
        // The redo part ends; a saved state in it can never be reached again.
        if (m_savedPosition > m_undoPosition)
            m_savedPosition = -1;
        EraseUndoRecords(m_undoPosition, count - m_undoPosition);
    }
    // At the limit, whole old steps go, oldest first; the step that the new record joins
    // stays whole however long it is, so an undo never takes back half a command.
    bool trimmed = false;
    while (!m_undoRecords.empty() && int(m_undoRecords.size()) >= m_undoLimit) {
        const int size = int(m_undoRecords.size());
        // Records are only appended between erasures, so the part already searched holds no
        // step start: a step longer than the limit is searched once, not once a record.
        int end = std::clamp(m_noGroupStartBefore, 1, size);
        while (end < size && !m_undoRecords[size_t(end)].startsGroup())
            ++end;
        m_noGroupStartBefore = end;
        if (end == size && !m_beginGroupPending)
            break;
        EraseUndoRecords(0, end);
        m_undoPosition = int(m_undoRecords.size());
        m_savedPosition = m_savedPosition >= end ? m_savedPosition - end : -1;
        trimmed = true;
    }
    if (trimmed && m_undoRecords.empty())
        m_beginGroupPending = true;
}

void CSlateTextBuffer::AddPlainUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text,
                                          int action)
{
    MakeRoomForRecord();
    SUndoRecord record;
    record.flags = insertion ? quint32(UndoInsertion) : 0u;
    if (m_beginGroupPending) {
        record.flags |= UndoGroupStart;
        m_beginGroupPending = false;
    }
    record.start = start;
    record.end = end;
    record.action = action;
    record.text = text.toString();
    m_undoRecords.push_back(std::move(record));
    m_undoPosition = int(m_undoRecords.size());
}

void CSlateTextBuffer::DiscardUndoHistory()
{
    EraseUndoRecords(0, int(m_undoRecords.size()));
    m_undoPosition = 0;
    m_savedPosition = -1;
    m_beginGroupPending = true;
    SetModified(true);
}

void CSlateTextBuffer::UpdateModifiedFromSavedPosition()
{
    if (m_modified && m_undoPosition == m_savedPosition)
        SetModified(false);
    else if (!m_modified && m_undoPosition != m_savedPosition)
        SetModified(true);
}
