// Copy across, the differences inside a line pair and the compare option commands.
#include "tabrith/core/doc/TabrithDoc.h"

#include "tabrith/core/doc/DocStrings.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "Common/feedback/Messages.h"
#include "tabrith/engine/LineDiff.h"

namespace {
// One of these flags is enough for CopyDiffAcross to take a line as still belonging to a block
// that the last rescan marked.
constexpr quint32 kBlockFlags = LineFlagDiff | LineFlagGhost | LineFlagDiffIgnored | LineFlagMoved;
} // namespace

// The copy deletes the destination lines that face ghost lines of the source, then overwrites the
// rest of the block line by line. Line n of one side faces line n of the other, so one line number
// serves both buffers. An index outside the list, such as -1 when no block is current, edits
// nothing and goes straight to the closing rescan.
int CTabrithDoc::CopyDiffAcross(bool fromLeft, bool issuedByLeft, int index, bool groupWithPrevious)
{
    {
        // The inner braces end the suppressor before the closing rescan, which therefore sees the
        // caller's setting. Under CopyDiffRange that setting is already off, so the rescan after
        // each single block does not run.
        RescanSuppressor suppressor(*this);
        if (index == -1)
            index = m_currentDiff;
        if (index >= 0 && index < m_diffList.GetSize()) {
            DiffRangeInfo block;
            m_diffList.GetDiff(index, block);
            CDiffTextBuffer& source = GetBuffer(fromLeft);
            CDiffTextBuffer& dest = GetBuffer(!fromLeft);
            // Noted before the copy and put back after it, so that copying out of a side leaves
            // its modified state as it was.
            const bool sourceModified = source.IsModified();
            const int first = fromLeft ? block.leftPaneFirst : block.rightPaneFirst;
            int last = fromLeft ? block.leftPaneLast : block.rightPaneLast;
            const int ghostFirst = fromLeft ? block.leftGhostFirst : block.rightGhostFirst;

            // The block must still be where the last rescan put it on both sides.
            for (int line = block.leftPaneFirst; line <= block.leftPaneLast; ++line) {
                // The whole block is checked before the first edit, so a refusal leaves both texts
                // untouched and returns without a rescan.
                const bool inSync = line < source.GetLineCount() && line < dest.GetLineCount()
                                    && (source.GetLineFlags(line) & kBlockFlags) && (dest.GetLineFlags(line) & kBlockFlags);
                if (!inSync) {
                    AppMessageBox(QString::fromLatin1(kNotInSync), MB_OK | MB_ICONERROR);
                    return 1;
                }
            }
            ITabrithPane* issuing = GetPane(issuedByLeft);
            if (issuing && ((block.op == DO_REMOVED && issuedByLeft) || (block.op == DO_ADDED && !issuedByLeft))) {
                const TextPosition caret = issuing->GetCursorPos();
                issuing->SetCursorPos({0, std::max(0, caret.y - 1)});
            }
            ITextBufferView* destPane = PaneView(!fromLeft);
            dest.BeginUndoGroup(groupWithPrevious);
            if (ghostFirst >= 0) {
                // The destination lines that face the source's ghost lines go, with their line
                // breaks.
                const int lastLine = dest.GetLineCount() - 1;
                if (ghostFirst == 0) {
                    if (last + 1 <= lastLine)
                        dest.DeleteText(destPane, 0, 0, last + 1, 0, UndoActionCopyAcross, true);
                    else
                        dest.DeleteText(destPane, 0, 0, lastLine, dest.GetLineLength(lastLine), UndoActionCopyAcross,
                                        true);
                } else {
                    dest.DeleteText(destPane, ghostFirst - 1, dest.GetLineLength(ghostFirst - 1), last,
                                    dest.GetLineLength(last), UndoActionCopyAcross, true);
                }
                // Only the lines before the ghost part are left to copy, 10 to 12 in that example.
                // If the source side is all ghost lines, last falls below first and the loop does
                // nothing.
                last = ghostFirst - 1;
                dest.CloseUndoGroup(destPane);
                // Passing true lets the next edits join the group just closed, so the copy stays
                // one undo step.
                dest.BeginUndoGroup(true);
            }
            for (int line = first; line <= last; ++line) {
                dest.ReplaceWholeLine(destPane, line, source.GetFullLineText(line), UndoActionCopyAcross);
                dest.CloseUndoGroup(destPane);
                dest.BeginUndoGroup(true);
            }
            dest.CloseUndoGroup(destPane);
            // The difference list still describes the texts before the copy, so no block may count
            // as current.
            m_currentDiff = -1;
            source.SetModified(sourceModified);
            SetRescanPending(!fromLeft);
        }
    }
    return RescanAndRefresh(false);
}

int CTabrithDoc::CopyDiffRange(bool fromLeft, bool issuedByLeft, int first, int last)
{
    // With an empty list last becomes -1, which is below first, and the method returns 1 without a
    // rescan.
    last = std::min(last, m_diffList.GetSize() - 1);
    first = std::max(first, 0);
    if (first > last)
        return 1;
    {
        RescanSuppressor suppressor(*this);
        for (int i = last; i >= first; --i) {
            SelectCurrentBlock(i);
            if (m_currentDiff < 0)
                continue; // an ignored block past the last significant one
            // The -1 stands for the block just selected. The copy resets m_currentDiff, so each
            // round has to select its block anew.
            CopyDiffAcross(fromLeft, issuedByLeft, -1, i != last);
        }
    }
    return RescanAndRefresh(false);
}

int CTabrithDoc::CopyAllDiffs(bool fromLeft)
{
    return CopyDiffRange(fromLeft, !fromLeft, 0, m_diffList.GetSize() - 1);
}

bool CTabrithDoc::IsLineInCurrentDiff(int line) const
{
    if (m_currentDiff < 0)
        return false;
    const DiffRangeInfo* block = m_diffList.GetAt(m_currentDiff);
    // The left pane's range, with both ends included, serves either side because facing lines
    // share one number.
    return block && line >= block->leftPaneFirst && line <= block->leftPaneLast;
}

QStringView CTabrithDoc::GetLineText(int line, bool left) const
{
    const CDiffTextBuffer& buffer = GetBuffer(left);
    if (line < 0 || line >= buffer.GetLineCount())
        return {};
    return buffer.GetLineText(line);
}

// Equal lines are kept too, as four times -1, so they are not searched again at the next paint.
// The cache is mutable, which lets this const method fill it.
void CTabrithDoc::GetCharDiffBounds(int line, int& leftFirst, int& leftLast, int& rightFirst, int& rightLast) const
{
    DiffCompareOptions options;
    m_driver.GetOptions(options);
    // On two long lines that differ little the search walks nearly all of both, and a pane
    // asks again at every paint: what it found is kept while nothing it depends on changes.
    KeptCharDiffs& kept = m_charDiffs;
    const quint64 leftGeneration = m_leftBuffer.GetGeneration();
    const quint64 rightGeneration = m_rightBuffer.GetGeneration();
    constexpr size_t kLinesKept = 256;
    // A full cache is emptied as a whole: once 256 lines are kept, the next call clears them, even
    // if its own line is among them.
    if (kept.leftGeneration != leftGeneration || kept.rightGeneration != rightGeneration
        || kept.compareCount != m_compareCount || kept.ignoreCase != options.ignoreCase
        || kept.whitespaceMode != options.whitespaceMode || kept.bounds.size() >= kLinesKept) {
        kept.bounds.clear();
        kept.leftGeneration = leftGeneration;
        kept.rightGeneration = rightGeneration;
        kept.compareCount = m_compareCount;
        kept.ignoreCase = options.ignoreCase;
        kept.whitespaceMode = options.whitespaceMode;
    }
    auto found = kept.bounds.find(line);
    if (found == kept.bounds.end()) {
        // The array holds left first, left last, right first, right last, but the search takes
        // both first positions before both last ones, hence the index order 0, 2, 1, 3.
        std::array<int, 4> bounds{-1, -1, -1, -1};
        stringdiffs::FindDiffBounds(GetLineText(line, true), GetLineText(line, false), !options.ignoreCase,
                                    options.whitespaceMode, bounds[0], bounds[2], bounds[1], bounds[3]);
        found = kept.bounds.emplace(line, bounds).first;
    }
    leftFirst = found->second[0];
    leftLast = found->second[1];
    rightFirst = found->second[2];
    rightLast = found->second[3];
}

void CTabrithDoc::GetLineDiffSelection(int line, Selection& left, Selection& right) const
{
    int leftFirst, leftLast, rightFirst, rightLast;
    GetCharDiffBounds(line, leftFirst, leftLast, rightFirst, rightLast);
    auto build = [line](int s, int e, int length) {
        Selection selection;
        // The line is set even when the texts are equal, which gives an empty selection at
        // character 0 instead of none.
        selection.startLine = selection.endLine = line;
        if (s == -1)
            return selection;
        selection.startChar = std::min(s, length);
        // The last differing character is inclusive and the selection end is exclusive. Bounds 3
        // and 5 in a line of 10 characters select from 3 to 6; the limit keeps both ends inside
        // the line.
        selection.endChar = std::min(e + 1, length);
        return selection;
    };
    left = build(leftFirst, leftLast, GetLineText(line, true).size());
    right = build(rightFirst, rightLast, GetLineText(line, false).size());
}

void CTabrithDoc::SelectLineChanges(ITabrithPane* pane)
{
    if (!pane)
        return;
    Selection left, right;
    GetLineDiffSelection(pane->GetCursorPos().y, left, right);
    const std::pair<ITabrithPane*, Selection> sides[] = {{m_leftPane, left}, {m_rightPane, right}};
    for (const auto& [target, selection] : sides)
        if (target && selection.startLine >= 0)
            target->SelectRange({selection.startChar, selection.startLine}, {selection.endChar, selection.endLine});
}

void CTabrithDoc::ReloadCompareOptions()
{
    DiffCompareOptions options;
    // The driver's present options are read first, so fields not set here keep their values. No
    // rescan runs here; the new values count from the next compare.
    m_driver.GetOptions(options);
    options.whitespaceMode = theOptions.GetIntValue(OPT::IGNORE_SPACE);
    options.ignoreCase = theOptions.GetBoolValue(OPT::IGNORE_CASE);
    options.ignoreBlankLines = theOptions.GetBoolValue(OPT::IGNORE_BLANKLINES);
    m_driver.SetOptions(options);
}

void CTabrithDoc::OnCommand(int command)
{
    DiffCompareOptions options;
    m_driver.GetOptions(options);
    switch (command) {
    case ID_OPTIONS_IGNORE_WHITESPACE:
        // Only modes 0 and 2 are set here; another non-zero mode, such as 1, goes back to 0.
        options.whitespaceMode = options.whitespaceMode == 0 ? 2 : 0;
        m_driver.SetOptions(options);
        theOptions.StoreInt(OPT::IGNORE_SPACE, options.whitespaceMode);
        // The rescan is forced, so a changed compare option shows even while automatic rescan is
        // off. The driver must have the new options by then.
        RescanAndRefresh(true);
        break;
    case ID_OPTIONS_IGNORE_BLANKLINES:
        options.ignoreBlankLines = !options.ignoreBlankLines;
        m_driver.SetOptions(options);
        theOptions.StoreBool(OPT::IGNORE_BLANKLINES, options.ignoreBlankLines != 0);
        RescanAndRefresh(true);
        break;
    case ID_OPTIONS_IGNORE_CASE:
        options.ignoreCase = !options.ignoreCase;
        m_driver.SetOptions(options);
        theOptions.StoreBool(OPT::IGNORE_CASE, options.ignoreCase != 0);
        RescanAndRefresh(true);
        break;
    case ID_OPTIONS_AUTOSAVE:
        // The stored setting is flipped and the member follows it, so both agree afterwards even
        // if they differed before.
        m_saveOnExit = !theOptions.GetBoolValue(OPT::AUTOSAVE_WHEN_EXIT);
        theOptions.StoreBool(OPT::AUTOSAVE_WHEN_EXIT, m_saveOnExit);
        break;
    case ID_OPTIONS_BACKUP:
        m_backupOnSave = !theOptions.GetBoolValue(OPT::CREATE_BACKUP);
        theOptions.StoreBool(OPT::CREATE_BACKUP, m_backupOnSave);
        break;
    case ID_DISABLE_REFRESH:
        // This switch lives only in the document: nothing is stored and no rescan is started.
        m_autoRescan = !m_autoRescan;
        break;
    default:
        break;
    }
}

bool CTabrithDoc::IsCommandChecked(int command) const
{
    DiffCompareOptions options;
    m_driver.GetOptions(options);
    switch (command) {
    case ID_OPTIONS_IGNORE_WHITESPACE: return options.whitespaceMode != 0;
    case ID_OPTIONS_IGNORE_BLANKLINES: return options.ignoreBlankLines != 0;
    case ID_OPTIONS_IGNORE_CASE: return options.ignoreCase != 0;
    case ID_OPTIONS_AUTOSAVE: return m_saveOnExit;
    case ID_OPTIONS_BACKUP: return m_backupOnSave;
    // The menu item names the disabling, so it is checked while automatic rescan is off.
    case ID_DISABLE_REFRESH: return !m_autoRescan;
    default: return false;
    }
}
