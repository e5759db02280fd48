// CSlateEditView: editing commands, undo grouping, automatic indentation and dropped text.
#include "editlib/ui/SlateEditView.h"

#include "Common/registry/RegKeyClasses.h"
#include "Common/text/CharClasses.h"
#include "Common/ui/Clipboard.h"
#include "editlib/regex/ReplaceTemplate.h"
#include "editlib/ui/EditReplaceDlg.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

const QString kEditorKey = QStringLiteral("Software\\Varrick\\Tabrith\\Editor");
const QString kReplaceFlagsValue = QStringLiteral("ReplaceFlags");

bool IsOpeningBracket(QChar c) { return c == u'{' || c == u'(' || c == u'[' || c == u'<'; }
bool IsClosingBracket(QChar c) { return c == u'}' || c == u']' || c == u'>'; }

/// Leading white-space characters of a line.
int LeadingSpace(QStringView line)
{
    int n = 0;
    while (n < line.size() && IsSpaceChar(line[n]))
        ++n;
    return n;
}

bool EditBefore(TextPosition a, TextPosition b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

/// The text in lower or upper case, or capitalised: a letter is upper case when it is the first
/// letter after white space (or the first of all while wordStart is set on entry), else lower
/// case. wordStart tells on return whether the text ended in white space after its last letter.
QString ConvertCase(QStringView text, int action, bool& wordStart)
{
    switch (action) {
    case UndoActionLowercase: return text.toString().toLower();
    case UndoActionUppercase: return text.toString().toUpper();
    default: break;
    }
    QString out = text.toString();
    // Characters that are neither letters nor white space leave wordStart alone: "ab-cd EF"
    // becomes "Ab-cd Ef", and "(ab" becomes "(Ab".
    for (QChar& c : out) {
        if (c.isLetter()) {
            c = wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else if (IsSpaceChar(c)) {
            wordStart = true;
        }
    }
    return out;
}

} // namespace

CSlateEditView::CSlateEditView(QWidget* parent)
    : CSlateTextView(parent)
{
}

CSlateEditView::~CSlateEditView() = default;

// Also false without a buffer, so commands that pass this check use GetTextBuffer() without
// testing it for null.
bool CSlateEditView::QueryEditable() const
{
    return GetTextBuffer() && !GetTextBuffer()->GetReadOnly();
}

// ---- state ----

bool CSlateEditView::ResetDisplayState()
{
    m_overwriteMode = false;
    m_replaceSettingsValid = false;
    m_mergeTyping = false;
    // -1 means there is no typing step to join. A position left over from earlier could by chance
    // equal the undo position of the text now shown.
    m_typingUndoPosition = -1;
    return CSlateTextView::ResetDisplayState();
}

void CSlateEditView::BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line)
{
    CSlateTextView::BufferChanged(source, context, flags, line);
    if (!context)
        return;
    // These positions are kept outside the cursor and selection, so they have to follow each edit
    // here. The replace dialog changes text while the kept selection waits to be set again.
    if (m_keepReplaceSelection) {
        context->AdjustPosition(m_keptSelStart);
        context->AdjustPosition(m_keptSelEnd);
    }
    if (m_dropIndicatorShown)
        context->AdjustPosition(m_savedDropCursor);
}

bool CSlateEditView::ApplyTextType(const STextTypeInfo* row)
{
    if (row) {
        m_autoIndent = (row->flags & 0x10) != 0;
        // This bit works the other way round: when it is set, Backspace at column 0 may join the
        // line to the one above.
        m_disableBackspaceAtLineStart = (row->flags & 0x4) == 0;
        // Cleared before the key is opened, so a type without an Expand key does not keep the
        // entries of the type before it.
        m_autoExpandMap.clear();
        CEditorRegKey key;
        if (key.Open(HKEY_CURRENT_USER, kEditorKey + u'\\' + QString::fromUtf16(row->name) + QStringLiteral("\\Expand"))) {
            QString name;
            RegValueData value;
            for (bool more = key.FirstValue(name, value); more; more = key.NextValue(name, value)) {
                QString text;
                if (RegValueToString(value, text))
                    m_autoExpandMap.insert(name, text);
            }
            key.EndEnum();
        }
    }
    return CSlateTextView::ApplyTextType(row);
}

// ---- helpers ----

void CSlateEditView::PlaceCursor(TextPosition position)
{
    // Anchor, both selection ends and cursor go to the same place, so no selection is left.
    SetAnchor(position);
    SetSelection(position, position);
    SetCursorPos(position);
    EnsureVisible(position);
}

// Until the outermost EndBatch, the scroll bar and EnsureVisible overrides below only note that
// they were asked. Indenting 1000 lines thus updates each scroll bar at most once. Batches nest by
// count, so each BeginBatch needs its EndBatch on every path.
void CSlateEditView::BeginBatch()
{
    ++m_batchDepth;
}

void CSlateEditView::EndBatch()
{
    if (--m_batchDepth > 0)
        return;
    // The depth is 0 again here, so these calls reach the base class. The scroll bars come first,
    // so that the position is scrolled into view with their ranges already up to date.
    if (std::exchange(m_pendingVertScroll, false))
        UpdateVertScrollBar();
    if (std::exchange(m_pendingHorzScroll, false))
        UpdateHorzScrollBar();
    if (std::exchange(m_pendingEnsureVisible, false))
        EnsureVisible(m_pendingVisible);
}

void CSlateEditView::EnsureVisible(TextPosition position)
{
    if (m_batchDepth > 0) {
        // Only the latest position asked for in a batch is kept; earlier ones are dropped.
        m_pendingEnsureVisible = true;
        m_pendingVisible = position;
        return;
    }
    CSlateTextView::EnsureVisible(position);
}

void CSlateEditView::UpdateVertScrollBar()
{
    if (m_batchDepth > 0) {
        m_pendingVertScroll = true;
        return;
    }
    CSlateTextView::UpdateVertScrollBar();
}

void CSlateEditView::UpdateHorzScrollBar()
{
    if (m_batchDepth > 0) {
        m_pendingHorzScroll = true;
        return;
    }
    CSlateTextView::UpdateHorzScrollBar();
}

QString CSlateEditView::IndentText(int n) const
{
    CSlateTextBuffer* buffer = GetTextBuffer();
    if (buffer && buffer->GetInsertTabs())
        return QStringLiteral("\t");
    const int tabSize = GetTabSize();
    // Fills up to the next multiple of the tab size. With tab size 4, n = 6 gives 4 - 2 = 2 spaces
    // and n = 8 gives a whole step of 4.
    return QString(tabSize - (std::max(0, n) % tabSize), u' ');
}

void CSlateEditView::BeginGroup(bool mergeWithTyping)
{
    // Groups nest: only the outermost BeginGroup and CloseGroup reach the buffer, and the
    // outermost one alone decides about merging.
    if (m_groupDepth++ > 0)
        return;
    CSlateTextBuffer* buffer = GetTextBuffer();
    // Typing joins the step before it only when nothing came between. The undo position must still
    // be where the last typing group ended, and the record count must equal it: with position 5
    // and 6 records, an undone record lies beyond, and a new step begins.
    const bool merge = mergeWithTyping && m_mergeTyping && m_typingUndoPosition >= 0
                       && buffer->GetUndoPosition() == m_typingUndoPosition
                       && buffer->GetUndoRecordCount() == m_typingUndoPosition;
    buffer->BeginUndoGroup(merge);
    // A group that is not typing ends the run, so the next character starts a step of its own.
    if (!mergeWithTyping)
        m_mergeTyping = false;
}

void CSlateEditView::CloseGroup(bool typing)
{
    if (--m_groupDepth > 0)
        return;
    CSlateTextBuffer* buffer = GetTextBuffer();
    // Set only around this call. AfterEditOperation tests it, so automatic indentation is done
    // only from within the closing of a typing group and not for other edits or for undo.
    m_closingTyping = typing;
    buffer->CloseUndoGroup(this);
    m_closingTyping = false;
    // Read after the group is closed. Any step recorded later moves the buffer's position away
    // from this value, which stops the next character from merging.
    m_typingUndoPosition = typing ? buffer->GetUndoPosition() : -1;
}

// Returns the place where text put in instead of the selection belongs: the start of the deleted
// range, or the cursor when nothing was selected. Callers set the cursor themselves afterwards.
TextPosition CSlateEditView::DeleteSelectionFor(int action)
{
    if (!IsSelection())
        return GetCursorPos();
    TextPosition from, to;
    GetSelection(from, to);
    GetTextBuffer()->DeleteText(this, from.y, from.x, to.y, to.x, action);
    return from;
}

TextPosition CSlateEditView::InsertAt(TextPosition position, const QString& text, int action, ITextBufferView* source)
{
    // Inserting moves everything behind position, so callers must go on from the returned end and
    // not from an end they worked out before.
    TextPosition end = position;
    GetTextBuffer()->InsertText(source, position.y, position.x, text, end.y, end.x, action);
    return end;
}

bool CSlateEditView::BlockLines(int& first, int& last) const
{
    if (!IsSelection())
        return false;
    TextPosition from, to;
    GetSelection(from, to);
    if (from.y == to.y)
        return false;
    first = from.y;
    last = to.x == 0 ? to.y - 1 : to.y;
    return true;
}

void CSlateEditView::SelectBlock(int first, int last)
{
    const TextPosition start{0, first};
    // The end is the start of the line after the block, which BlockLines reads back as first to
    // last. The last line of the text has no line after it, so there its own end is used.
    const TextPosition end = last + 1 < GetLineCount() ? TextPosition{0, last + 1} : TextPosition{GetLineLength(last), last};
    SetAnchor(start);
    SetSelection(start, end);
    SetCursorPos(end);
    EnsureVisible(end);
}

// ---- typing ----

void CSlateEditView::OnChar(QChar c)
{
    // With a button down, a selection or drag may be under way; characters are dropped so that the
    // text does not change beneath it.
    if (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))
        return;
    const TextPosition cursor = GetCursorPos();
    if (c == u'\r') {
        // In overwrite mode Enter only moves to the next line, which needs no editable buffer. On
        // the last line there is nowhere to go, so it inserts a line end as usual.
        if (m_overwriteMode && cursor.y + 1 < GetLineCount()) {
            m_mergeTyping = false;
            PlaceCursor({0, cursor.y + 1});
            return;
        }
        if (!QueryEditable())
            return;
        // Opened while m_mergeTyping still has its old value, so the line end can share a step
        // with the characters typed before it. The flag is cleared only after that.
        BeginGroup(true);
        m_mergeTyping = false;
        const TextPosition at = DeleteSelectionFor(UndoActionTyping);
        PlaceCursor(InsertAt(at, GetTextBuffer()->GetBufferEolText(), UndoActionTyping, this));
        CloseGroup(true);
        // A line end ends a run of typing: only characters typed after it share a step.
        m_typingUndoPosition = -1;
        return;
    }
    // Control characters are not inserted; Tab and Enter have handling of their own.
    if (c.unicode() < 32 || !QueryEditable())
        return;
    // BeginGroup must see the flag as the previous command left it. If it were set first, a
    // character typed after a cursor move would join the step from before the move.
    BeginGroup(true);
    m_mergeTyping = true;
    TextPosition at = cursor;
    if (IsSelection()) {
        at = DeleteSelectionFor(UndoActionTyping);
    } else if (m_overwriteMode && at.x < GetLineLength(at.y)) {
        // Overwriting removes just the character at the cursor. At the end of a line nothing is
        // deleted, so the line end is kept and the line grows.
        GetTextBuffer()->DeleteText(this, at.y, at.x, at.y, at.x + 1, UndoActionTyping);
    }
    PlaceCursor(InsertAt(at, QString(c), UndoActionTyping, this));
    CloseGroup(true);
}

void CSlateEditView::OnEditDeleteBack()
{
    if (IsSelection()) {
        OnEditDelete();
        return;
    }
    if (!QueryEditable())
        return;
    m_mergeTyping = false;
    const TextPosition old = GetCursorPos();
    TextPosition to = old;
    if (old.x == 0) {
        if (!m_disableBackspaceAtLineStart && old.y > 0)
            to = {GetLineLength(old.y - 1), old.y - 1};
    } else {
        --to.x;
    }
    // The cursor leaves the range before the text goes, so it does not stand behind characters
    // about to be removed.
    PlaceCursor(to);
    if (to == old)
        return;
    BeginGroup();
    GetTextBuffer()->DeleteText(this, to.y, to.x, old.y, old.x, UndoActionBackspace);
    CloseGroup();
}

void CSlateEditView::OnEditDelete()
{
    if (!QueryEditable())
        return;
    m_mergeTyping = false;
    TextPosition from, to;
    if (IsSelection()) {
        GetSelection(from, to);
    } else {
        // Without a selection the range is the character after the cursor, or at the end of a line
        // its line end, which joins the next line. At the end of the text there is nothing to
        // delete.
        from = to = GetCursorPos();
        if (to.x < GetLineLength(to.y))
            ++to.x;
        else if (to.y + 1 < GetLineCount())
            to = {0, to.y + 1};
        else
            return;
    }
    // This drops the selection, so from and to had to be copied before it.
    PlaceCursor(from);
    BeginGroup();
    GetTextBuffer()->DeleteText(this, from.y, from.x, to.y, to.x, UndoActionDelete);
    CloseGroup();
}

// ---- indenting ----

void CSlateEditView::OnEditTab()
{
    if (!QueryEditable())
        return;
    m_mergeTyping = false;
    int first, last;
    if (BlockLines(first, last)) {
        // Every line is indented at column 0, so the indent text is a whole step there.
        const QString indent = IndentText(0);
        BeginGroup();
        BeginBatch();
        // The selection is widened to whole lines before the text changes, while first and last
        // still describe it.
        SelectBlock(first, last);
        for (int line = first; line <= last; ++line)
            InsertAt({0, line}, indent, UndoActionIndent, this);
        EndBatch();
        CloseGroup();
        return;
    }
    const TextPosition cursor = GetCursorPos();
    const int tabSize = GetTabSize();
    if (!IsSelection() && m_overwriteMode && cursor.x < GetLineLength(cursor.y)) {
        const char16_t* chars = GetLineChars(cursor.y);
        const int length = GetLineLength(cursor.y);
        // The columns left to the next tab stop: with tab size 4 and the cursor at column 6, that
        // is 2.
        int steps = tabSize - CharIndexToColumn(cursor.y, cursor.x) % tabSize;
        TextPosition to = cursor;
        while (steps-- > 0 && to.x < length) {
            // A tab reaches the stop by itself, so the move ends behind it however many steps are
            // left.
            if (chars[to.x++] == u'\t')
                break;
        }
        PlaceCursor(to);
        return;
    }
    BeginGroup();
    // A selection within one line is no block: it is replaced by the indentation, in one undo
    // step.
    const TextPosition at = DeleteSelectionFor(UndoActionTyping);
    PlaceCursor(InsertAt(at, IndentText(at.x), UndoActionTyping, this));
    CloseGroup();
}

void CSlateEditView::OnEditUntab()
{
    if (!QueryEditable())
        return;
    m_mergeTyping = false;
    const int tabSize = GetTabSize();
    int first, last;
    if (BlockLines(first, last)) {
        BeginGroup();
        BeginBatch();
        SelectBlock(first, last);
        for (int line = first; line <= last; ++line) {
            const char16_t* chars = GetLineChars(line);
            const int length = GetLineLength(line);
            int run = 0;
            // Takes off one step: up to tabSize spaces, or fewer spaces and the tab that follows
            // them. With tab size 4, six leading spaces lose four, and two spaces before a tab go
            // together with the tab.
            while (run < length && run < tabSize && chars[run] == u' ')
                ++run;
            if (run < length && run < tabSize && chars[run] == u'\t')
                ++run;
            if (run > 0)
                GetTextBuffer()->DeleteText(this, line, 0, line, run, UndoActionIndent);
        }
        EndBatch();
        CloseGroup();
        return;
    }
    // Without a block no text changes; the cursor only moves back to the tab stop before it.
    const TextPosition cursor = GetCursorPos();
    if (cursor.x == 0)
        return;
    const int column = CharIndexToColumn(cursor.y, cursor.x);
    // On a tab stop it goes back a whole step, otherwise to the start of the step it is in: with
    // tab size 4, columns 8 and 6 both give 4.
    const int target = column % tabSize == 0 ? column - tabSize : column / tabSize * tabSize;
    const char16_t* chars = GetLineChars(cursor.y);
    const int length = GetLineLength(cursor.y);
    int index = 0;
    int at = 0;
    // Turns the target column back into a character index. For "a", a tab and "bc" with tab size 4
    // and target 4, "a" reaches column 1 and the tab column 4; "b" would reach 5, so the index is
    // 2.
    while (index < length) {
        const int next = chars[index] == u'\t' ? at + tabSize - at % tabSize : at + 1;
        if (next > target)
            break;
        at = next;
        ++index;
    }
    PlaceCursor({index, cursor.y});
}

// ---- clipboard and case ----

bool CSlateEditView::CanPaste() const
{
    return IsClipboardTextAvailable();
}

void CSlateEditView::Paste()
{
    m_mergeTyping = false;
    QString text;
    // The clipboard is read before the selection is deleted, so an empty or unreadable one leaves
    // the text as it was.
    if (!QueryEditable() || !GetClipboardText(text) || text.isEmpty())
        return;
    BeginGroup();
    const TextPosition at = DeleteSelectionFor(UndoActionPaste);
    PlaceCursor(InsertAt(at, text, UndoActionPaste, this));
    CloseGroup();
}

void CSlateEditView::Cut()
{
    m_mergeTyping = false;
    if (!QueryEditable() || !IsSelection())
        return;
    TextPosition from, to;
    GetSelection(from, to);
    QString text;
    // Copied before the deletion, after which the range no longer holds this text.
    GetText(from, to, text);
    CopyTextToClipboard(text);
    PlaceCursor(from);
    BeginGroup();
    GetTextBuffer()->DeleteText(this, from.y, from.x, to.y, to.x, UndoActionCut);
    CloseGroup();
}

void CSlateEditView::ChangeCase(int action)
{
    m_mergeTyping = false;
    if (!QueryEditable() || !IsSelection())
        return;
    TextPosition from, to;
    GetSelection(from, to);
    // Only the letters change: each line's part of the selection is replaced on its own, so
    // that line ends keep their kind and ghost lines (which hold no text) stay where they are.
    // A line end counts as white space when capitalising.
    struct Piece {
        int line;
        int first;
        int last;
        QString text;
    };
    std::vector<Piece> changed;
    bool wordStart = true;
    for (int line = from.y; line <= to.y; ++line) {
        const int first = line == from.y ? from.x : 0;
        const int last = line == to.y ? to.x : GetLineLength(line);
        // This view points into the buffer, so it must not outlive an edit. All lines are
        // converted first, and each piece keeps its own copy of the new text.
        const QStringView old(GetLineChars(line) + first, std::max(0, last - first));
        QString text = ConvertCase(old, action, wordStart);
        wordStart = true;
        if (text != old)
            changed.push_back({line, first, last, std::move(text)});
    }
    // Nothing to change: no undo step, and the text stays unmodified.
    if (changed.empty())
        return;
    CSlateTextBuffer* buffer = GetTextBuffer();
    TextPosition end = to;
    BeginGroup();
    BeginBatch();
    // Each piece lies within one line and there is at most one for a line, so an edit does not
    // shift the pieces still to come.
    for (const Piece& piece : changed) {
        buffer->DeleteText(this, piece.line, piece.first, piece.line, piece.last, action);
        const TextPosition pieceEnd = InsertAt({piece.first, piece.line}, piece.text, action, this);
        // Case conversion can change the length: "ß" in upper case is "SS". The end of the
        // selection therefore comes from the insertion in its last line; if that line had nothing
        // to change, the old end still holds.
        if (piece.line == to.y)
            end = pieceEnd;
    }
    EndBatch();
    SetAnchor(from);
    SetSelection(from, end);
    SetCursorPos(from);
    EnsureVisible(from);
    CloseGroup();
}

bool CSlateEditView::CanGoToLastChange() const
{
    const TextPosition last = GetTextBuffer() ? GetTextBuffer()->GetLastChangePos() : TextPosition();
    // A negative coordinate means that there is no last change to go to.
    return last.x >= 0 && last.y >= 0;
}

void CSlateEditView::GoToLastChange()
{
    m_mergeTyping = false;
    if (!CanGoToLastChange())
        return;
    TextPosition last = GetTextBuffer()->GetLastChangePos();
    // The text may have become shorter since. The line is limited first, because the character
    // limit is the length of that line.
    last.y = std::min(last.y, GetLineCount() - 1);
    last.x = std::min(last.x, GetLineLength(last.y));
    PlaceCursor(last);
}

// ---- owner operations ----

bool CSlateEditView::Undo()
{
    return undoOrRedo(false);
}

bool CSlateEditView::Redo()
{
    return undoOrRedo(true);
}

bool CSlateEditView::undoOrRedo(bool redo)
{
    m_mergeTyping = false;
    CSlateTextBuffer* buffer = GetTextBuffer();
    if (!buffer || !(redo ? buffer->CanRedo() : buffer->CanUndo()))
        return false;
    TextPosition position{0, 0};
    BeginBatch();
    if (redo)
        buffer->Redo(this, position);
    else
        buffer->Undo(this, position);
    // Closed before the cursor is placed, so that PlaceCursor scrolls at once and after any
    // request noted during the undo.
    EndBatch();
    // The buffer's position is checked, not taken as given: a line outside the text leaves the
    // cursor where it is, and the character is brought within the line.
    if (position.y >= 0 && position.y < GetLineCount())
        PlaceCursor({std::clamp(position.x, 0, GetLineLength(position.y)), position.y});
    return true;
}

bool CSlateEditView::DeleteSelection()
{
    m_mergeTyping = false;
    if (!IsSelection() || !QueryEditable())
        return false;
    BeginGroup();
    PlaceCursor(DeleteSelectionFor(UndoActionDeleteSelection));
    CloseGroup();
    return true;
}

bool CSlateEditView::ReplaceSelection(const QString& text, unsigned flags)
{
    m_mergeTyping = false;
    if (text.isEmpty())
        return DeleteSelection();
    if (!QueryEditable())
        return false;
    QString replacement = text;
    if (flags & kFlagRegExp) {
        // Expanded before anything changes: a template that cannot be expanded leaves the
        // selection as it was.
        if (!m_searchRegexp || !m_matchedText)
            return false;
        QString expanded;
        if (ExpandReplaceTemplate(text, *m_matchedText, m_match, expanded) != 0)
            return false;
        replacement = expanded;
    }
    // The length after expansion, not that of the template.
    m_lastReplaceLength = int(replacement.size());
    BeginGroup();
    const TextPosition at = DeleteSelectionFor(UndoActionReplace);
    // An expansion can be empty although the template is not, for instance when it names a group
    // that matched no text. Then the replacement is only a deletion.
    const TextPosition end = replacement.isEmpty() ? at : InsertAt(at, replacement, UndoActionReplace, this);
    SetAnchor(end);
    SetSelection(at, end);
    SetCursorPos(end);
    EnsureVisible(end);
    CloseGroup();
    return true;
}

void CSlateEditView::OnEditReplace()
{
    m_mergeTyping = false;
    if (!QueryEditable())
        return;
    CEditReplaceDlg dialog(this);
    if (m_replaceSettingsValid) {
        dialog.SetOptionsFromFlags(m_replaceFlags);
        if (HasLastSearch())
            dialog.m_lastSearch.text = GetLastSearchText();
    } else {
        // The saved flags are read only until the dialog has been used once in this view; after
        // that m_replaceFlags counts. A value that cannot be loaded means no options.
        std::uint32_t flags = 0;
        if (!RegLoadDword(HKEY_CURRENT_USER, kEditorKey, kReplaceFlagsValue, flags))
            flags = 0;
        dialog.SetOptionsFromFlags(flags);
    }
    if (IsSelection()) {
        // While this is set, BufferChanged moves both kept ends with each edit, so the selection
        // restored after the dialog covers the same stretch of text.
        m_keepReplaceSelection = true;
        GetSelection(m_keptSelStart, m_keptSelEnd);
        dialog.m_selectionAvailable = true;
        dialog.m_scope = 0;
        dialog.m_blockBegin = dialog.m_searchStart = m_keptSelStart;
        dialog.m_blockEnd = m_keptSelEnd;
    } else {
        dialog.m_selectionAvailable = false;
        dialog.m_scope = 1;
        dialog.m_searchStart = GetCursorPos();
        const TextPosition start = WordStartBefore(GetCursorPos());
        const TextPosition end = WordEndAfter(GetCursorPos());
        // The word at the cursor is offered as the search text only when both ends were found and
        // differ.
        if (start.x >= 0 && end.x >= 0 && !(start == end)) {
            QString word;
            GetText(start, end, word);
            dialog.m_lastSearch.text = word;
        }
    }
    dialog.DoModal();
    // The result of DoModal is not looked at: the search text and options are kept however the
    // dialog was closed.
    m_replaceSettingsValid = true;
    SetLastSearch(dialog.m_lastSearch.text);
    m_replaceFlags = dialog.FlagsFromOptions();
    if (m_keepReplaceSelection) {
        SetAnchor(m_keptSelStart);
        SetSelection(m_keptSelStart, m_keptSelEnd);
        SetCursorPos(m_keptSelEnd);
        m_keepReplaceSelection = false;
    }
    RegSaveDword(HKEY_CURRENT_USER, kEditorKey, kReplaceFlagsValue, m_replaceFlags);
}

int CSlateEditView::ReplaceAllText(const QString& findText, const QString& replaceText, unsigned flags)
{
    m_mergeTyping = false;
    if (!QueryEditable())
        return 0;
    // The dialog is built without controls and its fields are filled by hand, so this runs the
    // same Replace All as the dialog. The options remembered for the visible dialog are left as
    // they are.
    CEditReplaceDlg dialog(this, CEditReplaceDlg::WithoutControls);
    dialog.m_found = false;
    dialog.m_selectionAvailable = false;
    dialog.m_searchStart = {0, 0};
    dialog.m_scope = 1;
    dialog.m_text = findText;
    dialog.m_newText = replaceText;
    dialog.m_matchCase = flags & kFlagMatchCase;
    dialog.m_wholeWord = flags & kFlagWholeWord;
    dialog.m_regExp = flags & kFlagRegExp;
    dialog.OnReplaceAll();
    return dialog.m_replaceCount;
}

// ---- dropping text ----

void CSlateEditView::ShowDropCaret(TextPosition position)
{
    if (!m_dropIndicatorShown) {
        // Only the first call of a drag saves the cursor. Later calls just move the drop position,
        // so HideDropCaret can put back the place from before the drag.
        m_savedDropCursor = GetCursorPos();
        m_dropIndicatorShown = true;
    }
    m_dropPos = position;
    viewport()->update();
}

void CSlateEditView::HideDropCaret()
{
    if (!m_dropIndicatorShown)
        return;
    SetCursorPos(m_savedDropCursor);
    m_dropIndicatorShown = false;
    viewport()->update();
}

bool CSlateEditView::DropText(const QString& text, TextPosition position, bool fromThisView)
{
    m_mergeTyping = false;
    HideDropCaret();
    if (!QueryEditable() || text.isEmpty())
        return false;
    if (fromThisView && IsSelection()) {
        TextPosition from, to;
        GetSelection(from, to);
        // A drop inside the dragged text itself only places the cursor. With characters 3 to 7
        // selected, positions 3 to 6 count as inside, while a drop at 7 inserts. The false result
        // says that nothing was inserted.
        if (!EditBefore(position, from) && EditBefore(position, to)) {
            PlaceCursor(position);
            return false;
        }
    }
    // Text dragged within this view opens no group here, nor does DeleteDraggedText open one, so
    // the caller decides whether both edits of a move form one undo step.
    if (!fromThisView)
        BeginGroup();
    const TextPosition end = InsertAt(position, text, UndoActionDragAndDrop, this);
    SetAnchor(position);
    SetSelection(position, end);
    SetCursorPos(end);
    EnsureVisible(end);
    if (!fromThisView)
        CloseGroup();
    return true;
}

bool CSlateEditView::DeleteDraggedText(TextPosition start, TextPosition end)
{
    m_mergeTyping = false;
    if (!QueryEditable() || start == end)
        return false;
    // The range must be where the text lies now. If 3 characters were dropped before it on the
    // same line, a range of 5 to 8 has become 8 to 11.
    return GetTextBuffer()->DeleteText(this, start.y, start.x, end.y, end.x, UndoActionDragAndDrop);
}

bool CSlateEditView::DragScrollStep(QPoint point)
{
    constexpr int kEdge = 5;
    // Each call scrolls by one line or one column at most. The vertical edges are tested first, so
    // in a corner the view scrolls up or down and not sideways. The left edge begins behind the
    // margin.
    const QRect client = viewport()->rect();
    if (point.y() < client.top() + kEdge)
        ScrollToLine(GetTopLine() - 1);
    else if (point.y() > client.bottom() - kEdge)
        ScrollToLine(GetTopLine() + 1);
    else if (point.x() < client.left() + GetMarginWidth() + kEdge)
        ScrollToChar(GetFirstColumn() - 1);
    else if (point.x() > client.right() - kEdge)
        ScrollToChar(GetFirstColumn() + 1);
    else
        return false;
    viewport()->repaint();
    return true;
}

// ---- automatic indentation ----

void CSlateEditView::AfterEditOperation(int action, const QString& text)
{
    CSlateTextBuffer* buffer = GetTextBuffer();
    if (!m_closingTyping || !m_autoIndent || action != UndoActionTyping || !buffer)
        return;
    const quint32 flags = OptionFlags();
    const int tabSize = GetTabSize();
    const TextPosition cursor = GetCursorPos();
    const QStringView line = buffer->GetLineText(cursor.y);

    // The buffer's own line end: the text Enter inserted in this file.
    if (text == buffer->GetBufferEolText() && !m_overwriteMode) {
        // The cursor already stands on the new line; the indentation is worked out from the line
        // above it.
        if (cursor.y == 0)
            return;
        const QStringView previous = buffer->GetLineText(cursor.y - 1);
        int n = LeadingSpace(previous);
        const bool opens = !previous.isEmpty() && IsOpeningBracket(previous.back()) && (flags & 0x60);
        QString indent;
        if (n > 0) {
            if ((flags & 0x40) && previous.size() == n + 1 && IsClosingBracket(previous[n])) {
                // The line above holds only a closing bracket, so the new line goes one step back:
                // 8 spaces with tab size 4 give 4, and a tab before the bracket counts as one
                // character. A single space would give 1 - 3, which the next line raises to 0.
                n -= previous[n - 1] == u'\t' ? 1 : tabSize - n % tabSize;
                n = std::max(n, 0);
            }
            // Copies the white space as it is, tabs and spaces mixed. It has to be a copy, as the
            // insertion below changes the buffer that previous looks into.
            indent = previous.left(n).toString();
            if (opens)
                indent += IndentText(n);
        } else if (opens) {
            indent = IndentText(0);
        }
        if (!indent.isEmpty())
            PlaceCursor(InsertAt(cursor, indent, UndoActionAutoIndent, nullptr));
        return;
    }
    if (text.size() != 1)
        return;
    const QChar typed = text[0];
    if ((flags & 0x400) && typed == u'(') {
        // The cursor is behind the bracket, so the character before the bracket is at x - 2. For
        // "foo(" with the cursor at 4, the "o" at 2 is a word character: the space goes in at 3
        // and the cursor to 5.
        if (cursor.x >= 2 && IsWordChar(line[cursor.x - 2])) {
            InsertAt({cursor.x - 1, cursor.y}, QStringLiteral(" "), UndoActionAutoIndent, nullptr);
            PlaceCursor({cursor.x + 1, cursor.y});
        }
        return;
    }
    const int n = LeadingSpace(line);
    // True when the typed bracket is all the line holds after its leading white space. The size
    // test comes first and makes sure that line[n] exists.
    const bool bracketAlone = line.size() == n + 1 && line[n] == typed;
    if ((flags & 0x40) && IsOpeningBracket(typed) && bracketAlone) {
        // Inserted between the white space and the bracket: with 4 leading spaces and tab size 4,
        // the bracket moves from column 4 to column 8.
        InsertAt({n, cursor.y}, IndentText(n), UndoActionAutoIndent, nullptr);
        PlaceCursor({GetLineLength(cursor.y), cursor.y});
        return;
    }
    if ((flags & 0x60) && IsClosingBracket(typed) && cursor.y > 0 && n > 0 && bracketAlone) {
        // Takes off one step but no more than there is: with tab size 4, 8 spaces lose 4, and a
        // single space loses 1, not 3.
        const int remove = line[n - 1] == u'\t' ? 1 : std::min(n, tabSize - n % tabSize);
        buffer->DeleteText(nullptr, cursor.y, n - remove, cursor.y, n, UndoActionAutoIndent);
        // line still refers to the text from before the deletion, so the new cursor is worked out
        // from numbers taken earlier.
        PlaceCursor({std::max(0, cursor.x - remove), cursor.y});
    }
}

// ---- keys and mouse ----

void CSlateEditView::keyPressEvent(QKeyEvent* event)
{
    // Other modifier bits are masked out. Qt marks the keypad's Enter with one, and it must still
    // count as plain.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    const bool plain = modifiers == Qt::NoModifier;
    if (event->matches(QKeySequence::Paste) || (key == Qt::Key_Insert && modifiers == Qt::ShiftModifier)) {
        Paste();
    } else if (event->matches(QKeySequence::Cut) || (key == Qt::Key_Delete && modifiers == Qt::ShiftModifier)) {
        Cut();
    } else if (key == Qt::Key_Delete && plain) {
        OnEditDelete();
    } else if (key == Qt::Key_Backspace && (plain || modifiers == Qt::ShiftModifier)) {
        OnEditDeleteBack();
    } else if (key == Qt::Key_Tab && plain) {
        OnEditTab();
    } else if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        // Qt usually reports Shift+Tab as Key_Backtab; the other form is accepted as well.
        OnEditUntab();
    } else if (key == Qt::Key_H && modifiers == Qt::ControlModifier) {
        OnEditReplace();
    } else if (key == Qt::Key_Insert && plain) {
        m_mergeTyping = false;
        OnEditSwitchOverwrite();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
        OnChar(QChar(u'\r'));
    } else {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Ctrl+Up and Ctrl+Down only scroll: a run of typing goes on after them.
            if (!(modifiers & Qt::ControlModifier))
                m_mergeTyping = false;
            return CSlateTextView::keyPressEvent(event);
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Moving the cursor ends the run, so what is typed at the new place gets an undo step
            // of its own.
            m_mergeTyping = false;
            return CSlateTextView::keyPressEvent(event);
        default: break;
        }
        const QString text = event->text();
        // Keys without text and combinations with Ctrl or Alt are left to the base class and
        // insert nothing here.
        if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
            return CSlateTextView::keyPressEvent(event);
        // One key event can carry several characters; each goes through OnChar, and they can still
        // share one undo step.
        for (QChar c : text)
            OnChar(c);
    }
    event->accept();
}

void CSlateEditView::mousePressEvent(QMouseEvent* event)
{
    // A click may move the cursor, so the run of typing ends here as with the arrow keys.
    m_mergeTyping = false;
    CancelIncrementalSearch();
    CSlateTextView::mousePressEvent(event);
}

void CSlateEditView::focusOutEvent(QFocusEvent* event)
{
    // Typing after the focus comes back starts a new undo step.
    m_mergeTyping = false;
    CSlateTextView::focusOutEvent(event);
}
