// The compare pane: colours from the difference flags, navigation between blocks, copy across,
// synchronised scrolling and the caret report. Its commands are in TabrithEditViewCommands.cpp.
#include "tabrith/ui/TabrithEditView.h"

#include "tabrith/ui/LocationView.h"

#include "editlib/buffer/LineFlags.h"
#include "tabrith/core/doc/DiffTextBuffer.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "Common/ui/StatusWaitCursor.h"

#include <QtGui/QPalette>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <algorithm>

// These four statics are shared by both panes. Each new pane overwrites them from the options, so
// the values here hold only until the first pane is built.
bool CTabrithEditView::s_syntaxColoring = true;
int CTabrithEditView::s_colorScheme = 0;
int CTabrithEditView::s_tabSize = 4;
bool CTabrithEditView::s_closing = false;

namespace {

// A line with none of these flags counts as plain text in GetLineColorsByDiff and skips the
// difference colours altogether.
constexpr quint32 kAnyDiffFlag = LineFlagDiff | LineFlagGhost | LineFlagDiffIgnored | LineFlagMoved;

// Packs red into the lowest byte and blue into the third: red 0x12, green 0x34, blue 0x56 gives
// 0x563412.
COLORREF asColorRef(const QColor& color)
{
    return COLORREF(color.red()) | COLORREF(color.green()) << 8 | COLORREF(color.blue()) << 16;
}

} // namespace

CTabrithEditView::CTabrithEditView(QWidget* parent) : TabrithPaneBase(parent)
{
    s_syntaxColoring = theOptions.GetBoolValue(OPT::SYNTAX_COLOR);
    s_colorScheme = theOptions.GetIntValue(OPT::DIFF_COLOR_SCHEME);
    // The colours are held per pane while the scheme number is shared, so the scheme has to be
    // read before this load.
    m_colors = LoadDiffColors(s_colorScheme);
    s_closing = false;
    s_tabSize = theOptions.GetIntValue(OPT::TAB_SIZE);
    // Single shot, so each start of the timer gives at most one timeout, one second after the last
    // start.
    m_typingTimer.setSingleShot(true);
    m_typingTimer.setInterval(1000);
    QObject::connect(&m_typingTimer, &QTimer::timeout, this, [this] { OnTypingPauseEnded(); });
}

// Everything that holds a pointer to the pane lets go of it before the members are destroyed:
// first the location view, then the document, then the buffer.
CTabrithEditView::~CTabrithEditView()
{
    s_closing = true;
    if (m_locationView)
        m_locationView->ForgetPane(this);
    if (m_document) {
        // The slot is cleared only if the document still names this pane, so a pane that has
        // already been replaced does not evict its successor. The other side's pane is read back
        // and passed on unchanged.
        if (m_document->GetPane(m_isLeft != 0) == this)
            m_document->SetPanes(m_isLeft ? nullptr : m_document->GetPane(true),
                                 m_isLeft ? m_document->GetPane(false) : nullptr);
    }
    DetachFromBuffer();
}

// Detaching comes first, while the old document is still set. FindTextBuffer answers from
// m_document and m_isLeft, so both must be in place before the new buffer is attached. A null
// document leaves the pane detached and without a compare link.
void CTabrithEditView::SetDocument(CTabrithDoc* document, bool isLeft)
{
    DetachFromBuffer();
    m_document = document;
    m_isLeft = isLeft ? 1 : 0;
    m_documentLink.document = document;
    // The link is a member of the pane, so the pointer handed over here stays valid only as long
    // as the pane lives.
    SetCompareDocument(document ? &m_documentLink : nullptr);
    if (m_document)
        TabrithPaneBase::AttachToBuffer(nullptr);
}

bool CTabrithEditView::DocumentLink::HasRightPath() const
{
    return document && !document->GetPaths().GetRight().isEmpty();
}

bool CTabrithEditView::DocumentLink::IsLineInCurrentDiff(int line) const
{
    return document && document->IsLineInCurrentDiff(line);
}

void CTabrithEditView::DocumentLink::GetCharDiffBounds(int line, int& leftFirst, int& leftLast, int& rightFirst,
                                                       int& rightLast) const
{
    // The bounds are preset so that a caller without a document gets -1 in all four.
    leftFirst = leftLast = rightFirst = rightLast = -1;
    if (document)
        document->GetCharDiffBounds(line, leftFirst, leftLast, rightFirst, rightLast);
}

QStringView CTabrithEditView::DocumentLink::GetLineText(int line, bool left) const
{
    return document ? document->GetLineText(line, left) : QStringView();
}

CTabrithEditView* CTabrithEditView::GetOtherPane() const
{
    // Asks for the opposite side: the left pane (m_isLeft 1) requests GetPane(false). The cast
    // gives null when that side has no pane or one of another class.
    return m_document ? dynamic_cast<CTabrithEditView*>(m_document->GetPane(m_isLeft == 0)) : nullptr;
}

CDiffTextBuffer* CTabrithEditView::SideBuffer(bool left) const
{
    return m_document ? &m_document->GetBuffer(left) : nullptr;
}

CSlateTextBuffer* CTabrithEditView::FindTextBuffer()
{
    return OwnBuffer();
}

bool CTabrithEditView::IsSideBufferLoaded() const
{
    // The pane must be showing its own side's buffer; one passed to AttachToBuffer from elsewhere
    // does not count, even when it is initialized.
    return m_document && GetTextBuffer() == OwnBuffer() && IsTextBufferInitialized();
}

bool CTabrithEditView::HasPair() const
{
    return m_document && !m_document->GetPaths().GetLeft().isEmpty() && !m_document->GetPaths().GetRight().isEmpty();
}

// ---- ITabrithPane ----

void CTabrithEditView::DetachFromBuffer()
{
    TabrithPaneBase::DetachFromBuffer();
}

void CTabrithEditView::AttachToBuffer()
{
    AttachToBuffer(nullptr);
}

void CTabrithEditView::AttachToBuffer(CSlateTextBuffer* buffer)
{
    TabrithPaneBase::AttachToBuffer(buffer);
    // Attaching puts the caret at the start: the status bar must not keep the place it had in
    // the text before.
    ReportCaret();
}

void CTabrithEditView::SetCursorPos(TextPosition position)
{
    // The base call moves the caret without a report. Methods of this class that set a selection
    // afterwards use the base call directly, so that the caret is reported once and not twice.
    TabrithPaneBase::SetCursorPos(position);
    ReportCaret();
}

void CTabrithEditView::SetSelection(TextPosition start, TextPosition end, bool redraw)
{
    TabrithPaneBase::SetSelection(start, end, redraw);
    ReportCaret();
}

void CTabrithEditView::SelectRange(TextPosition start, TextPosition end)
{
    // The anchor goes to the start and the caret to the end. Only the closing SetSelection reports
    // the caret, once everything is in place.
    SetAnchor(start);
    TabrithPaneBase::SetCursorPos(end);
    EnsureVisible(end);
    SetSelection(start, end);
}

void CTabrithEditView::BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line)
{
    TabrithPaneBase::BufferChanged(source, context, flags, line);
    // Only a changed line count or a reset redraws the location view from here; an edit within one
    // line does not.
    if (flags & (ChangeLineCount | ChangeReset))
        InvalidateLocationView();
}

// ---- colours ----

COLORREF CTabrithEditView::GetColor(int index) const
{
    // The top bit of the index is dropped before the comparison, so 0x80000000 combined with an
    // index selects the same colour as the index alone.
    const int plain = index & 0x7FFFFFFF;
    // A pane without a document is treated like a full comparison; only a document with an empty
    // right path is one-sided.
    const bool hasRight = !m_document || !m_document->GetPaths().GetRight().isEmpty();
    if (plain >= ColorPane14 && plain <= ColorPane17) {
        if (hasRight) {
            switch (plain) {
            case ColorPane14: return m_colors.compareBgSelected;
            case ColorPane15: return m_colors.compareFgSelectedChanged;
            case ColorPane16: return m_colors.compareBgUnselected;
            default: return m_colors.compareFgUnselectedChanged;
            }
        }
        // With one file and no syntax colouring, the two background indexes give white and the two
        // text indexes black. With syntax colouring on, the base class decides.
        if (!s_syntaxColoring)
            return plain == ColorPane14 || plain == ColorPane16 ? 0xFFFFFF : 0x000000;
    }
    return TabrithPaneBase::GetColor(plain);
}

void CTabrithEditView::GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawWhitespace) const
{
    background = kNoColor;
    text = kNoColor;
    drawWhitespace = false;
    GetLineColorsByDiff(line, 0, background, text, drawWhitespace);
}

void CTabrithEditView::GetLineColorsByDiff(int line, quint32 ignoredFlags, COLORREF& background, COLORREF& text,
                                           bool& drawWhitespace) const
{
    // The flags are a local copy, so taking some off affects this colour choice only. A line whose
    // single difference flag is ignored falls through to the plain branch below.
    quint32 flags = GetLineFlags(line);
    if (flags & ignoredFlags)
        flags &= ~ignoredFlags;
    if (!(flags & kAnyDiffFlag)) {
        if (s_syntaxColoring) {
            TabrithPaneBase::GetLineColors(line, background, text, drawWhitespace);
        } else {
            background = asColorRef(palette().color(QPalette::Base));
            text = asColorRef(palette().color(QPalette::Text));
            drawWhitespace = false;
        }
        return;
    }
    // With no right file there is nothing to compare against, so a flagged line is drawn black on
    // white.
    if (m_document && m_document->GetPaths().GetRight().isEmpty()) {
        background = 0xFFFFFF;
        text = 0x000000;
        drawWhitespace = false;
        return;
    }
    text = m_colors.textFgUnselectedUnchanged;
    drawWhitespace = true;
    const bool inCurrent = IsLineInCurrentDiff(line);
    const bool ghost = flags & LineFlagGhost;
    // Moved lines carry the difference flag as well, so this test must come before the plain
    // difference test or they would never get the moved colours. A line with the moved flag alone
    // matches no branch and keeps the background the caller passed in.
    if ((flags & LineFlagDiff) && (flags & LineFlagMoved)) {
        if (inCurrent) {
            background = ghost ? m_colors.movedGhostBgSelected : m_colors.movedBgSelected;
            text = m_colors.movedFgSelected;
        } else {
            background = ghost ? m_colors.movedGhostBg : m_colors.movedBg;
            text = m_colors.movedFg;
        }
    } else if (flags & LineFlagDiff) {
        // The base class is asked only for the text colour here. Its background and whitespace
        // answers go into throwaway variables, because the difference background must win.
        COLORREF dropped = kNoColor;
        bool whitespace = false;
        TabrithPaneBase::GetLineColors(line, dropped, text, whitespace);
        background = inCurrent ? m_colors.lineBgSelected : m_colors.lineBgUnselected;
    } else if (flags & LineFlagDiffIgnored) {
        // Ignored differences have no separate colour for the current block, unlike the other
        // kinds.
        background = ghost ? m_colors.ignoredGhostBg : m_colors.ignoredBg;
    } else if (flags & LineFlagGhost) {
        // Reached only by ghost lines without a difference or ignored flag; ghosts of those kinds
        // were coloured above.
        background = inCurrent ? m_colors.ghostBgSelected : m_colors.ghostBg;
    }
    drawWhitespace = true;
}

void CTabrithEditView::ReloadColorOptions()
{
    // Edits keep rescanning: a colour or compare option change is no reason for the panes to
    // stop following the text.
    if (CDiffTextBuffer* buffer = OwnBuffer())
        buffer->SetInsertTabs(true);
    s_syntaxColoring = theOptions.GetBoolValue(OPT::SYNTAX_COLOR);
    s_colorScheme = theOptions.GetIntValue(OPT::DIFF_COLOR_SCHEME);
    // Reloads this pane's own colours and repaints this pane alone, so the other pane needs its
    // own call.
    m_colors = LoadDiffColors(s_colorScheme);
    viewport()->update();
}

void CTabrithEditView::ApplyTabSizeOption()
{
    SetTabSize(theOptions.GetIntValue(OPT::TAB_SIZE));
}

// ---- differences ----

bool CTabrithEditView::IsLineInCurrentDiff(int line) const
{
    if (!m_document)
        return false;
    // The left-side fields serve both panes, because apparent line numbers are common to the two
    // sides.
    const DiffRangeInfo* block = m_document->GetDiffList().GetAt(m_document->GetCurrentDiff());
    return block && line >= block->leftPaneFirst && line <= block->leftPaneLast;
}

bool CTabrithEditView::IsSideReadOnly(bool left) const
{
    const CDiffTextBuffer* buffer = SideBuffer(left);
    return buffer && buffer->GetReadOnly();
}

bool CTabrithEditView::IsSignificantBlock(int index) const
{
    // The range check guards IsSignificant, so callers may pass the -1 that CurrentDiff and
    // BlockAtCursor return for no block.
    return m_document && index >= 0 && index < m_document->GetDiffList().GetSize()
           && m_document->GetDiffList().IsSignificant(index);
}

int CTabrithEditView::BlockAtCursor() const
{
    return m_document ? m_document->GetDiffList().FindBlockAtLine(GetCursorPos().y) : -1;
}

// Collapses the selection to the caret, makes the block current in the document, then shows it.
// The order matters: ShowCurrentDiff takes the block from the document and not from the index
// given here.
void CTabrithEditView::GoToBlock(int index, bool scroll, bool select)
{
    if (!m_document)
        return;
    const TextPosition cursor = GetCursorPos();
    SetAnchor(cursor);
    SetSelection(cursor, cursor);
    m_document->SelectCurrentBlock(index);
    ShowCurrentDiff(scroll, select);
    UpdateOtherViews();
    SyncSiblingScroll(false);
}

void CTabrithEditView::ShowCurrentDiff(bool scroll, bool select)
{
    const int current = CurrentDiff();
    const DiffRangeInfo* block = m_document ? m_document->GetDiffList().GetAt(current) : nullptr;
    if (!block)
        return;
    const int first = block->leftPaneFirst;
    const int last = block->leftPaneLast;
    if (scroll) {
        const int top = GetTopLine();
        const int screenLines = GetScreenLines();
        const bool wellPlaced = first >= top + 5 && last < top + screenLines - 3 && last - first < screenLines;
        CTabrithEditView* other = GetOtherPane();
        if (!wellPlaced) {
            const int newTop = std::max(0, first - 5);
            ScrollToLineIfChanged(newTop);
            if (other)
                other->ScrollToLineIfChanged(newTop);
        }
        // Both carets move to the block's first line, so a command started from either pane begins
        // at the same place.
        for (CTabrithEditView* pane : {this, other}) {
            if (!pane)
                continue;
            // The line is clamped to each pane's own text, and to 0 when the pane is empty.
            const TextPosition start{0, std::min(first, std::max(0, pane->GetLineCount() - 1))};
            pane->TabrithPaneBase::SetCursorPos(start);
            pane->SetAnchor(start);
            pane->SetSelection(start, start);
        }
    }
    if (select) {
        const int end = std::min(last, std::max(0, GetLineCount() - 1));
        SetSelection(TextPosition{0, first}, TextPosition{GetLineLength(end), end});
    } else {
        // SetSelection handles the redraw in the other branch. Here the lines must be repainted
        // explicitly, because their colours depend on which block is current.
        viewport()->update();
    }
}

bool CTabrithEditView::IsDiffVisible(int index)
{
    const DiffRangeInfo* block = m_document ? m_document->GetDiffList().GetAt(index) : nullptr;
    if (!block)
        return false;
    const int top = GetTopLine();
    const int screenLines = GetScreenLines();
    return block->leftPaneFirst >= top && block->leftPaneLast < top + screenLines
           && block->leftPaneLast - block->leftPaneFirst < screenLines;
}

void CTabrithEditView::OnNextDiff()
{
    StepToDiff(true);
}

void CTabrithEditView::OnPrevDiff()
{
    StepToDiff(false);
}

void CTabrithEditView::StepToDiff(bool next)
{
    const CDiffTextBuffer* left = SideBuffer(true);
    // SideBuffer gives null without a document, so this check also covers the unchecked uses of
    // m_document below.
    if (!left || left->GetLineCount() < 1)
        return;
    const CDiffRangeList& list = m_document->GetDiffList();
    const int current = CurrentDiff();
    int target = -1;
    if (current < 0) {
        // No difference is current: the nearest one from the caret line, or from the top line.
        const int line = CaretLineOrTop(0);
        target = next ? list.NextSignificantBlock(line) : list.PrevSignificantBlock(line);
        if (target < 0)
            return;
    } else {
        if (next) {
            // When the current block has been scrolled out of view, the step starts from where the
            // user is now and not from that block. Otherwise it follows the links between blocks.
            if (!IsDiffVisible(current))
                target = list.NextSignificantBlock(CaretLineOrTop(1));
            else
                target = current == list.GetSize() - 1 ? current : list.GetNextLink(current);
        } else {
            if (!IsDiffVisible(current))
                target = list.PrevSignificantBlock(GetTopLine() + GetScreenLines());
            else
                target = current > 0 ? list.GetPrevLink(current) : current;
        }
        // With nothing further in that direction the current block stays the target, and GoToBlock
        // brings it back into view if needed.
        if (target < 0)
            target = current;
    }
    GoToBlock(target, true, false);
}

int CTabrithEditView::CaretLineOrTop(int below) const
{
    const int line = GetCursorPos().y + below;
    return IsValidTextPosY(line) ? line : GetTopLine();
}

void CTabrithEditView::OnCurrentDiff()
{
    if (!m_document || !m_document->GetDiffList().HasSignificant())
        return;
    // Without a current block the one under the caret is taken, but only if it is significant.
    int target = CurrentDiff();
    if (target < 0) {
        target = BlockAtCursor();
        if (!IsSignificantBlock(target))
            return;
    }
    GoToBlock(target, true, false);
}

void CTabrithEditView::GetSelectedDiffRange(int& first, int& last) const
{
    first = -1;
    last = -1;
    if (!m_document || !m_document->GetDiffList().HasSignificant())
        return;
    TextPosition from, to;
    GetSelection(from, to);
    if (from == to)
        return;
    // The whole lines inside the selection: a line counts from its start to its end.
    const int a = from.x == 0 ? from.y : from.y + 1;
    const int b = to.x > 0 && to.x >= GetLineLength(to.y) ? to.y : to.y - 1;
    if (b < a)
        return;
    const CDiffRangeList& list = m_document->GetDiffList();
    // Searches inwards from both ends. If no block lies between them the results cross, for
    // example first 4 and last 3, which callers must treat as no range.
    const int next = list.NextSignificantBlock(a);
    const int prev = list.PrevSignificantBlock(b);
    if (next < 0 || prev < 0)
        return;
    if (a == b)
        return;
    first = next;
    last = prev;
}

void CTabrithEditView::OnCopyAcross(bool fromLeft)
{
    // The read-only check is on the side that receives the text, hence the negated direction.
    if (!m_document || IsSideReadOnly(!fromLeft))
        return;
    int first = -1;
    int last = -1;
    GetSelectedDiffRange(first, last);
    const int current = CurrentDiff();
    const QString message = fromLeft ? QStringLiteral("Copying Left to Right") : QStringLiteral("Copying Right to Left");
    // Covers both forms of an empty answer from GetSelectedDiffRange: -1 and crossed indexes. The
    // current block is then the only candidate.
    const bool noRange = first < 0 || last < 0 || last < first;
    if (noRange) {
        if (current < 0 || !IsSignificantBlock(current))
            return;
        // Created only once there is something to copy, and kept in scope until the copy has
        // returned.
        CStatusWaitCursor wait(message);
        m_document->CopyDiffAcross(fromLeft, m_isLeft != 0, current, false);
        return;
    }
    CStatusWaitCursor wait(message);
    if (IsSignificantBlock(current))
        m_document->CopyDiffAcross(fromLeft, m_isLeft != 0, current, false);
    else
        m_document->CopyDiffRange(fromLeft, m_isLeft != 0, first, last);
}

void CTabrithEditView::GoToLine(int line, bool real, bool useLeftBuffer)
{
    const CDiffTextBuffer* buffer = SideBuffer(useLeftBuffer);
    if (!buffer)
        return;
    // A real line is clamped to the chosen side before conversion: 500 in a side with 120 real
    // lines becomes 119. The result is then clamped again to this pane's apparent lines.
    if (real) {
        line = std::clamp(line, 0, std::max(0, buffer->GetRealLineCount() - 1));
        line = buffer->RealToApparentLine(line);
    }
    line = std::clamp(line, 0, std::max(0, GetLineCount() - 1));
    const int top = std::max(0, line - GetScreenLines() / 2);
    for (CTabrithEditView* pane : {this, GetOtherPane()}) {
        if (!pane)
            continue;
        pane->ScrollToLineIfChanged(top);
        const TextPosition start{0, std::min(line, std::max(0, pane->GetLineCount() - 1))};
        pane->TabrithPaneBase::SetCursorPos(start);
        pane->SetAnchor(start);
        pane->SetSelection(start, start);
    }
}

int CTabrithEditView::ReplaceAll(const QString& findText, const QString& replaceText, unsigned flags)
{
    // Local copies keep both strings unchanged during the replacing, whatever the caller's
    // references point to.
    const QString find = findText;
    const QString replacement = replaceText;
    return ReplaceAllText(find, replacement, flags);
}

// ---- synchronised scrolling ----

void CTabrithEditView::ScrollToLineIfChanged(int line)
{
    if (GetTopLine() != line)
        ScrollToLine(line);
}

void CTabrithEditView::ScrollToLine(int line)
{
    const int before = GetTopLine();
    TabrithPaneBase::ScrollToLine(line);
    // Compares the top line actually reached, since the request may have moved nothing. During a
    // sibling scroll the other pane is already leading, so nothing is sent back.
    if (!m_inSiblingScroll && GetTopLine() != before) {
        SyncSiblingScroll(false);
        if (m_locationView)
            m_locationView->UpdateVisibleArea(GetTopLine(), -1);
    }
}

void CTabrithEditView::EnsureVisible(TextPosition position)
{
    const int column = GetFirstColumn();
    TabrithPaneBase::EnsureVisible(position);
    if (!m_inSiblingScroll && GetFirstColumn() != column)
        SyncSiblingScroll(true);
}

void CTabrithEditView::scrollContentsBy(int dx, int dy)
{
    // Placed before the guard, so a scroll driven by the other pane also cancels a pending Escape.
    m_escapePending = false;
    TabrithPaneBase::scrollContentsBy(dx, dy);
    if (m_inSiblingScroll)
        return;
    // The two directions are synchronised separately, and a scroll that changes both runs both.
    if (dy != 0) {
        SyncSiblingScroll(false);
        if (m_locationView)
            m_locationView->UpdateVisibleArea(GetTopLine(), -1);
    }
    if (dx != 0)
        SyncSiblingScroll(true);
}

void CTabrithEditView::SyncSiblingScroll(bool horizontal)
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter)
        return;
    const bool oneSided = !m_document || !HasPair();
    if (oneSided)
        return;
    // The panes are collected from the splitter and include this one; other widgets in it are
    // skipped.
    std::vector<CTabrithEditView*> panes;
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* pane = dynamic_cast<CTabrithEditView*>(splitter->widget(i)))
            panes.push_back(pane);
    if (!horizontal) {
        // Lowers the top line until every pane has such a line. At top 150 beside a pane of 120
        // lines it becomes 119; an empty pane would give -1, which is raised to 0 below.
        int top = GetTopLine();
        for (CTabrithEditView* pane : panes)
            if (pane->GetLineCount() <= top)
                top = pane->GetLineCount() - 1;
        top = std::max(0, top);
        if (top != GetTopLine()) {
            // The flag keeps this correction from starting another round of synchronising through
            // scrollContentsBy.
            m_inSiblingScroll = true;
            TabrithPaneBase::ScrollToLine(top);
            m_inSiblingScroll = false;
        }
    }
    for (CTabrithEditView* pane : panes)
        pane->SiblingScrolled(this, horizontal);
}

void CTabrithEditView::SiblingScrolled(CTabrithEditView* sender, bool horizontal)
{
    if (sender == this)
        return;
    // Set on the receiving pane, so the scroll handlers triggered below do not report back to the
    // sender and start a loop.
    m_inSiblingScroll = true;
    if (!horizontal) {
        if (sender->GetTopLine() != GetTopLine())
            TabrithPaneBase::ScrollToLine(sender->GetTopLine());
    } else if (sender->GetFirstColumn() != GetFirstColumn()) {
        ScrollToChar(sender->GetFirstColumn());
    }
    m_inSiblingScroll = false;
}

// ---- caret report and other views ----

void CTabrithEditView::ReportCaret()
{
    // Called before the status checks, so command states are refreshed even without a status sink
    // or an initialized buffer.
    if (m_changed)
        m_changed();
    if (!m_statusSink || !IsTextBufferInitialized())
        return;
    const TextPosition cursor = GetCursorPos();
    const CDiffTextBuffer* buffer = OwnBuffer();
    if (buffer && GetTextBuffer() == buffer && IsValidTextPosY(cursor.y)) {
        const int real = buffer->ApparentToRealLine(cursor.y);
        // A ghost line has no number of its own, so a pair is shown: a real index of 7 reads
        // "7-8", while an ordinary line with index 7 reads "8".
        if (buffer->IsGhostLine(cursor.y)) {
            m_statusSink->SetLineInfo(QStringLiteral("%1-%2").arg(real).arg(real + 1), -1, -1, -1, -1,
                                      QStringLiteral("hidden"));
        } else {
            // The counts include the position after the last character, so a ten-character line
            // reports 11. Columns come from CharIndexToColumn and can therefore differ from the
            // character numbers.
            const int length = GetLineLength(cursor.y);
            const QString eol = theOptions.GetBoolValue(OPT::ALLOW_MIXED_EOL) ? GetTextBufferEol(cursor.y)
                                                                              : QStringLiteral("hidden");
            m_statusSink->SetLineInfo(QString::number(real + 1), CharIndexToColumn(cursor.y, cursor.x) + 1,
                                      CharIndexToColumn(cursor.y, length) + 1, cursor.x + 1, length + 1, eol);
        }
    }
    if (m_locationView)
        m_locationView->UpdateVisibleArea(GetTopLine(), GetTopLine() + GetScreenLines());
}

void CTabrithEditView::InvalidateLocationView()
{
    if (m_locationView)
        m_locationView->update();
}

void CTabrithEditView::UpdateOtherViews()
{
    // The current block belongs to the shared document, so the other pane must repaint its lines
    // too when it changes.
    if (CTabrithEditView* other = GetOtherPane())
        other->viewport()->update();
    InvalidateLocationView();
}

int CTabrithEditView::SetRescanAfterEdit(int value)
{
    // The old value is returned so that a caller can change the mode for a while and then restore
    // it.
    const int previous = m_rescanAfterEdit;
    m_rescanAfterEdit = value;
    return previous;
}
