// CSlateTextView: text search, the find commands and their status texts, incremental search
// and bookmarks.
#include "editlib/ui/SlateTextView.h"

#include "Common/registry/RegKeyClasses.h"
#include "Common/text/CharClasses.h"
#include "Common/text/StringTable.h"
#include "editlib/ui/FindTextDlg.h"
#include "editlib/ui/SearchBound.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace {

const QString kFindEditorKey = QStringLiteral("Software\\Varrick\\Tabrith\\Editor");
const QString kFindFlagsValue = QStringLiteral("FindFlags");
constexpr COLORREF kNotFoundBackground = 0x336699;
constexpr COLORREF kPassedOriginBackground = 0xAD3B39;

enum class PaletteColor { Window, WindowText };

// A COLORREF keeps red in the lowest byte and blue in the third, so red 0x11, green 0x22 and blue
// 0x33 give 0x332211. The Active group is named outright, so the colours do not change when the
// window loses the focus.
COLORREF PaletteColorRef(PaletteColor which)
{
    const QColor color = QApplication::palette().color(
        QPalette::Active, which == PaletteColor::Window ? QPalette::Base : QPalette::Text);
    return COLORREF(color.red()) | (COLORREF(color.green()) << 8) | (COLORREF(color.blue()) << 16);
}

// Orders positions by line and then by index. Equal positions are not before each other, which the
// block and wrap tests rely on.
bool FindBefore(TextPosition a, TextPosition b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

/// The first occurrence of pattern in text at or after from; with wholeWord an occurrence
/// with a word character just before or after it is passed over.
int FindPlain(QStringView text, QStringView pattern, int from, bool wholeWord)
{
    if (pattern.isEmpty())
        return -1;
    // The next attempt starts one character further and not behind the rejected match, so
    // overlapping candidates are tried too. Searching "concat cat" for the whole word "cat"
    // rejects index 3, as "n" stands before it, and returns 7.
    for (int at = int(text.indexOf(pattern, from)); at >= 0; at = int(text.indexOf(pattern, at + 1))) {
        if (!wholeWord)
            return at;
        const qsizetype after = at + pattern.size();
        if (after < text.size() && IsWordChar(text[after]))
            continue;
        if (at > 0 && IsWordChar(text[at - 1]))
            continue;
        return at;
    }
    return -1;
}

/// Where an offset of a joined text lies: lines below the first and the column there.
TextPosition OffsetToPosition(QStringView text, int offset, int firstLine, int firstColumn)
{
    const QStringView before = text.left(offset);
    const int breaks = int(before.count(u'\n'));
    if (breaks == 0)
        return {firstColumn + offset, firstLine};
    return {offset - int(before.lastIndexOf(u'\n')) - 1, firstLine + breaks};
}

} // namespace

// ---- searching ----

CSlateTextView::SearchScope::SearchScope(CSlateTextView& view)
    : m_view(view)
{
    // Only the outermost scope creates a bound; a nested one finds it in place and leaves it
    // alone. The two searches of FindNext and the scope inside SearchBlock therefore draw on one
    // budget.
    if (view.m_searchBound)
        return;
    m_bound = std::make_unique<SearchBound>(kRegexSearchStepBudget, view.m_searchStopCheck);
    view.m_searchBound = m_bound.get();
}

CSlateTextView::SearchScope::~SearchScope()
{
    if (!m_bound)
        return;
    // The view's pointer is cleared before m_bound is destroyed, so it does not outlive the bound.
    // A nested scope has no bound of its own and has returned above.
    m_view.m_searchBound = nullptr;
    m_view.m_searchStoppedEarly = m_bound->Budget().GaveUp();
}

bool CSlateTextView::CompileSearchRegexp(const QString& pattern)
{
    // The last compiled expression is kept, as a search asks for the same pattern line after line.
    // A pattern that failed to compile leaves a null pointer and is compiled again on the next
    // call.
    if (!m_searchRegexp || m_searchRegexpPattern != pattern) {
        m_searchRegexp = CompileRegex(pattern);
        m_searchRegexpPattern = pattern;
    }
    return m_searchRegexp != nullptr;
}

// Searches a single string and returns the offset, or -1. The plain branch compares exactly, so
// for a search without regard to case the caller must already have folded both text and pattern.
// For a regular expression the case flag is passed on, and the whole-word flag has no effect.
int CSlateTextView::SearchInString(const QString& text, const QString& pattern, unsigned flags, int& length)
{
    if (!(flags & kFindRegExp)) {
        const int at = FindPlain(text, pattern, 0, flags & kFindWholeWord);
        length = int(pattern.size());
        return at;
    }
    // An expression that does not compile counts as not found. On this path length is left unset,
    // so it may be read only after a result of 0 or more.
    if (!CompileSearchRegexp(pattern))
        return -1;
    // Within a search over the buffer the steps come from its one budget.
    const int regexFlags = (flags & kFindMatchCase) ? kRegexCaseSensitive : 0;
    const RegexOutcome outcome = m_searchBound
                                     ? MatchRegex(*m_searchRegexp, text, 0, m_match, regexFlags, m_searchBound->Budget())
                                     : MatchRegex(*m_searchRegexp, text, 0, m_match, regexFlags);
    if (outcome != RegexOutcome::Match)
        return -1;
    length = m_match.end[0] - m_match.start[0];
    return m_match.start[0];
}

bool CSlateTextView::SearchWholeText(const QString& what, TextPosition start, unsigned flags, bool wrap,
                                     TextPosition& found)
{
    const int last = GetLineCount() - 1;
    return SearchBlock(what, start, {0, 0}, {GetLineLength(last), last}, flags, wrap, found);
}

// Searches line by line from start. Forward, a match counts if it begins before blockEnd, even if
// it runs on past it. With wrap a second pass follows, and no third one. On success found,
// m_lastMatchLength and m_matchedText describe the match; found is not written on failure.
bool CSlateTextView::SearchBlock(const QString& what, TextPosition start, TextPosition blockBegin,
                                 TextPosition blockEnd, unsigned flags, bool wrap, TextPosition& found)
{
    m_searchStoppedEarly = false;
    if (!m_textBuffer || blockBegin == blockEnd || what.isEmpty())
        return false;
    // From here on m_searchBound is set, either by this scope or by an outer one, which the next
    // line needs.
    const SearchScope scope(*this);
    RegexStepBudget& budget = m_searchBound->Budget();
    // Every line counts towards the bound's next stop check, found or not; the line count is
    // read afresh, as the program handles its pending events at a check.
    auto stopsHere = [this, &budget](int line) {
        // The extra one makes an empty line count as well, so a long run of empty lines still
        // reaches a stop check.
        m_searchStoppedEarly = !budget.Pass(GetLineLength(line) + 1);
        return m_searchStoppedEarly;
    };
    auto gaveUp = [this, &budget] {
        // Tells a search that ran out of budget from one that found nothing. Without this the loop
        // would carry on with the next line, and the status would report the text as not found.
        m_searchStoppedEarly = budget.GaveUp();
        return m_searchStoppedEarly;
    };
    if (FindBefore(start, blockBegin))
        start = blockBegin;
    const bool regex = flags & kFindRegExp;
    const bool matchCase = flags & kFindMatchCase;
    // Counts the line breaks written as \n in the expression, which is how many neighbouring lines
    // must be joined to the current one. The pattern a\nb\nc gives 2, so each attempt sees three
    // lines.
    const int joined = regex ? int(what.count(QStringLiteral("\\n"))) : 0;
    // An expression is not turned to upper case, because that would change its meaning: \d would
    // become \D. Its case handling goes through the regex flags instead.
    const QString pattern = regex || matchCase ? what : what.toUpper();
    auto lineText = [this](int line) { return m_textBuffer->GetLineText(line); };
    // Compiling before the loop ends a search with a faulty expression at once, rather than
    // failing again on each line.
    if (regex && !CompileSearchRegexp(what))
        return false;

    if (!(flags & kFindUp)) {
        int y = start.y;
        int x = start.x;
        for (;;) {
            // Only the first line starts at x; the step sets it to 0 for those that follow. The
            // line count is tested on every turn, since the buffer can change during a stop check.
            for (; y <= blockEnd.y && y < GetLineCount(); ++y, x = 0) {
                if (stopsHere(y))
                    return false;
                QString text;
                if (regex) {
                    text = lineText(y).mid(x).toString();
                    for (int k = 1; k <= joined && y + k < GetLineCount(); ++k)
                        text += u'\n' + lineText(y + k).toString();
                } else {
                    // With nothing left of the line a plain pattern cannot match. An expression
                    // gets no such shortcut, as it can match an empty rest.
                    if (x >= lineText(y).size())
                        continue;
                    text = lineText(y).mid(x).toString();
                    if (!matchCase)
                        text = text.toUpper();
                }
                int length = 0;
                const int offset = SearchInString(text, pattern, flags, length);
                if (offset < 0) {
                    // m_matchedText belongs to the last match, and m_match holds offsets into such
                    // a text, so it is dropped once an attempt has failed.
                    m_matchedText.reset();
                    if (gaveUp())
                        return false;
                    continue;
                }
                // The text was cut at x, so offsets count from there; passing x adds it back for a
                // match on the first line.
                const TextPosition match = OffsetToPosition(text, offset, y, x);
                // The first match at or past the block's end ends this pass, as later ones lie
                // further on still. The break leads to the wrap step below and not out of the
                // search.
                if (match.y > blockEnd.y || (match.y == blockEnd.y && match.x >= blockEnd.x))
                    break;
                m_matchedText = std::make_unique<QString>(std::move(text));
                m_lastMatchLength = length;
                found = match;
                return true;
            }
            if (!wrap)
                return false;
            // Clearing wrap makes the coming pass the last. It covers the block from its
            // beginning, so text before the original start is reached, and so is a match in the
            // start line.
            wrap = false;
            y = blockBegin.y;
            x = blockBegin.x;
        }
    }

    int y = std::min(start.y, GetLineCount() - 1);
    int x = start.x;
    bool columnLimit = true;
    for (;;) {
        for (; y >= 0; --y, columnLimit = false) {
            // The line count may have dropped while events were handled at a stop check. Lines
            // that no longer exist are stepped over until y is valid again.
            if (y >= GetLineCount())
                continue;
            if (stopsHere(y))
                return false;
            if (!regex) {
                QString window = lineText(y).toString();
                if (columnLimit) {
                    // On the starting line the window keeps the characters from 0 to x inclusive,
                    // so x = 5 keeps six. The min takes a caret at the line end back to the last
                    // character; an empty line gives -1 and then an empty window.
                    x = std::min(x, int(window.size()) - 1);
                    window.truncate(std::max(0, x + 1));
                }
                if (!matchCase)
                    window = window.toUpper();
                // The last match is found by going through them all from the left. Each attempt
                // starts behind the previous match, so matches do not overlap: "aa" in "aaaa" is
                // found at 0 and 2, and 2 is kept.
                int last = -1;
                for (int at = FindPlain(window, pattern, 0, flags & kFindWholeWord); at >= 0;
                     at = FindPlain(window, pattern, at + int(pattern.size()), flags & kFindWholeWord))
                    last = at;
                if (last < 0)
                    continue;
                m_lastMatchLength = int(pattern.size());
                found = {last, y};
                return true;
            }
            // The lines a multi-line match may need are put before the current one, as many as the
            // pattern has breaks. Near the top of the buffer there may be fewer.
            const int first = std::max(0, y - joined);
            QString window;
            for (int line = first; line < y; ++line)
                window += lineText(line).toString() + u'\n';
            const QStringView own = lineText(y);
            window += columnLimit ? own.left(std::max(0, x)).toString() : own.toString();
            // A match may start at the end of a whole line ("$"), not at the caret itself.
            const int limit = int(window.size()) + (columnLimit ? 0 : 1);
            RegexMatch match;
            if (!FindLastRegexMatch(*m_searchRegexp, window, limit, match, matchCase ? kRegexCaseSensitive : 0,
                                    budget)) {
                if (gaveUp())
                    return false;
                continue;
            }
            m_match = match;
            m_lastMatchLength = match.end[0] - match.start[0];
            // The window starts at column 0 of line first, so the match may turn out to begin
            // above line y. This has to be worked out before the window is moved into
            // m_matchedText.
            found = OffsetToPosition(window, match.start[0], first, 0);
            m_matchedText = std::make_unique<QString>(std::move(window));
            return true;
        }
        if (!wrap)
            return false;
        wrap = false;
        // The second pass begins at the last line and takes each line whole, since the caret's
        // column limits just the line the search began on.
        y = GetLineCount() - 1;
        columnLimit = false;
    }
}

bool CSlateTextView::SelectMatch(TextPosition start, int length, bool caretAtStart, bool ensureRangeVisible)
{
    const int lineCount = GetLineCount();
    TextPosition end = start;
    // A line break counts as one character of the length. From index 8 of a line of 10 with length
    // 5, two characters are left there; these and the break use up 3, and the end lands at index 2
    // of the next line. A length that runs past the buffer stops at the end of the last line.
    for (int remaining = length; remaining > 0;) {
        const int available = GetLineLength(end.y) - end.x;
        if (remaining <= available) {
            end.x += remaining;
            break;
        }
        if (end.y + 1 >= lineCount) {
            end.x = GetLineLength(end.y);
            break;
        }
        remaining -= available + 1;
        end = {0, end.y + 1};
    }
    const TextPosition caret = caretAtStart ? start : end;
    m_cursorPos = caret;
    m_idealColumn = CharIndexToColumn(caret.y, caret.x);
    // The anchor is put at the caret and not at the other end of the match, so a Shift move made
    // next selects from the caret onward.
    m_anchorPos = caret;
    SetSelection(start, end);
    const int screenLines = std::max(1, GetScreenLines());
    if (start.y < m_topLine || end.y > m_topLine + screenLines)
        ScrollToLine(start.y > screenLines / 2 ? start.y - screenLines / 2 : start.y);
    if (ensureRangeVisible) {
        // The far end is brought into view first and the caret last, so the caret wins if the
        // screen is too narrow for both.
        EnsureVisible(caretAtStart ? end : start);
        EnsureVisible(caret);
    }
    viewport()->update();
    return true;
}

// ---- find commands ----

unsigned CSlateTextView::GetFindFlags()
{
    // The flags are read from the registry once, on first use, and a value that cannot be read
    // counts as no flags. Code that uses m_findFlags directly must have called this first, as
    // StartIncrementalSearch does.
    if (!m_findFlagsRead) {
        std::uint32_t flags = 0;
        if (!RegLoadDword(HKEY_CURRENT_USER, kFindEditorKey, kFindFlagsValue, flags))
            flags = 0;
        m_findFlags = flags;
        m_findFlagsRead = true;
    }
    return m_findFlags;
}

void CSlateTextView::SaveFindFlags()
{
    // Marks the value in memory as the valid one, so a later GetFindFlags does not replace it with
    // what the registry held.
    m_findFlagsRead = true;
    RegSaveDword(HKEY_CURRENT_USER, kFindEditorKey, kFindFlagsValue, m_findFlags);
}

void CSlateTextView::FindNext(unsigned flags)
{
    if (!HasLastSearch())
        return;
    // One scope spans both searches below, so passing over the current match does not get a fresh
    // budget.
    const SearchScope scope(*this);
    const bool backward = flags & kFindUp;
    TextPosition start = m_cursorPos;
    // Going backwards the search starts at the front of the selection, so the caret's side does
    // not matter.
    if (backward && IsSelection()) {
        TextPosition to;
        GetSelection(start, to);
    }
    // Whether to wrap comes from the stored flags and not from the flags passed in.
    const bool wrap = !(GetFindFlags() & kFindNoWrap);
    const QString& text = m_lastSearchText;
    TextPosition found;
    if (!SearchWholeText(text, start, flags, wrap, found)) {
        ShowFindStatus(text, flags, false);
        return;
    }
    // A match at the start itself (the match already selected) is passed over.
    const bool again = backward ? found.y == start.y && found.x >= start.x - int(text.size())
                                : found.y == start.y && found.x <= start.x;
    if (again) {
        // Going forward the second search starts one index further: a match at 5 with the caret at
        // 5 leads to a search from 6.
        const TextPosition from = backward ? TextPosition{std::max(0, found.x - 1), found.y}
                                           : TextPosition{found.x + 1, found.y};
        if (!SearchWholeText(text, from, flags, wrap, found)) {
            ShowFindStatus(text, flags, false);
            return;
        }
    }
    // Arriving at the first hit of this search again, in the same direction, means the whole text
    // has been gone round. This is tested before the plain wrap, which would often hold as well.
    if (!backward == m_searchOriginForward && found == m_searchOrigin)
        ShowWrapStatus(false);
    else if (m_lastFoundPos.x >= 0
             && (backward ? FindBefore(m_lastFoundPos, found) : FindBefore(found, m_lastFoundPos)))
        ShowWrapStatus(true);
    else
        ShowFindStatus(text, flags, true);
    m_lastFoundPos = found;
    // Going backwards the caret is put at the start of the match, so the next step continues in
    // front of it.
    SelectMatch(found, m_lastMatchLength, backward, true);
}

void CSlateTextView::OnEditRepeat(bool backward)
{
    unsigned flags = GetFindFlags();
    flags = backward ? flags | kFindUp : flags & ~kFindUp;
    // The direction is remembered for this view, but not written to the registry as the find
    // commands with SaveFindFlags do.
    m_findFlags = flags;
    FindNext(flags);
}

QString CSlateTextView::GetSearchTextAtCaret() const
{
    TextPosition from, to;
    GetSelection(from, to);
    QString text;
    if (IsSelection()) {
        // A selection over several lines gives an empty text, and the word at the caret is not
        // used in its place.
        if (from.y == to.y)
            GetText(from, to, text);
        return text;
    }
    const TextPosition start = WordStartBefore(m_cursorPos);
    const TextPosition end = WordEndAfter(m_cursorPos);
    if (start.x >= 0 && end.x >= 0 && !(start == end))
        GetText(start, end, text);
    return text;
}

void CSlateTextView::RunFindDialog()
{
    CFindTextDlg dialog(this);
    dialog.SetOptionsFromFlags(GetFindFlags());
    if (HasLastSearch())
        dialog.m_lastSearch.text = m_lastSearchText;
    // Text at the caret takes precedence over the last search text, which stays as the proposal
    // when there is none.
    const QString atCaret = GetSearchTextAtCaret();
    if (!atCaret.isEmpty())
        dialog.m_lastSearch.text = atCaret;
    dialog.m_currentPos = m_cursorPos;
    dialog.DoModal();
    m_hasLastSearch = true;
    m_lastSearchText = dialog.m_lastSearch.text;
    m_findFlags = dialog.FlagsFromOptions();
    SaveFindFlags();
}

void CSlateTextView::FindSelected(bool forward)
{
    const unsigned flags = GetFindFlags();
    m_searchOriginForward = forward;
    CFindTextDlg dialog(this);
    dialog.SetOptionsFromFlags(forward ? flags & ~kFindUp : flags | kFindUp);
    const QString text = GetSearchTextAtCaret();
    if (text.isEmpty())
        return;
    dialog.m_lastSearch.text = text;
    dialog.m_currentPos = m_cursorPos;
    // The dialog is not shown; its FindNext runs the search with the text and options set above.
    // The position it returns becomes the origin by which a later FindNext notices that it has
    // come full circle.
    m_searchOrigin = dialog.FindNext();
    m_hasLastSearch = true;
    m_lastSearchText = text;
    SaveFindFlags();
}

bool CSlateTextView::FindAndSelect(const QString& text, TextPosition start, unsigned flags)
{
    m_findFlags = flags;
    // Without this the first GetFindFlags would read the registry and overwrite the flags just
    // given.
    m_findFlagsRead = true;
    m_searchOriginForward = true;
    CFindTextDlg dialog(this);
    dialog.SetOptionsFromFlags(flags & ~kFindUp);
    dialog.m_lastSearch.text = text;
    // The caret is moved before the search and stays at start if nothing is found. An x of -1 in
    // the origin is how that failure is told.
    m_cursorPos = start;
    dialog.m_currentPos = start;
    m_searchOrigin = dialog.FindNext();
    m_hasLastSearch = true;
    m_lastSearchText = text;
    SaveFindFlags();
    return m_searchOrigin.x != -1;
}

// ---- status texts ----

namespace {

CSlateTextView::FindStatus MakeStatus(COLORREF text, COLORREF background, const QString& message)
{
    return {text, background, message + QString(51, u' ')};
}

// Each text brings its own leading comma, so the result can be appended as it is, and is empty
// without options. Match-case with a backward search gives ", Match-case, Backwards".
QString OptionTexts(unsigned flags)
{
    QString text;
    if (flags & CSlateTextView::kFindMatchCase)
        text += QStringLiteral(", ") + LoadResString(2102, QStringLiteral("Match-case"));
    if (flags & CSlateTextView::kFindWholeWord)
        text += QStringLiteral(", ") + LoadResString(2103, QStringLiteral("Whole word"));
    if (flags & CSlateTextView::kFindUp)
        text += QStringLiteral(", ") + LoadResString(2104, QStringLiteral("Backwards"));
    return text;
}

} // namespace

void CSlateTextView::ShowFindStatus(const QString& text, unsigned flags, bool found)
{
    if (!m_findStatusSink)
        return;
    if (found) {
        // The search text is put in by replacement and not by a format call, so percent signs in
        // it are left as they are.
        const QString message = LoadResString(2101, QStringLiteral("Find \"%s\"")).replace(QStringLiteral("%s"), text);
        m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::WindowText), kNoColor, message + OptionTexts(flags)));
    } else {
        // A search that was stopped gets its own wording, because the text may still occur in the
        // part not searched.
        const QString message =
            m_searchStoppedEarly
                ? QStringLiteral("The search for the following specified text was stopped before it was done: %1").arg(text)
                : LoadResString(2106, QStringLiteral("The following specified text was not found: %s"))
                      .replace(QStringLiteral("%s"), text);
        m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::Window), kNotFoundBackground, message));
    }
}

// State 0 stands for not found, 1 for a step that matched and 2 for a finished search. The
// direction comes from m_incBackward and not from flags, so that member must still be set when
// this is called.
void CSlateTextView::ShowIncrementalStatus(const QString& text, unsigned flags, int state)
{
    if (!m_findStatusSink)
        return;
    const QString direction = m_incBackward ? LoadResString(2104, QStringLiteral("Backwards"))
                                            : LoadResString(2105, QStringLiteral("Forward"));
    const QString matchCase = (flags & kFindMatchCase)
                                  ? QStringLiteral(" ") + LoadResString(2102, QStringLiteral("Match-case"))
                                  : QString();
    QString message = LoadResString(2107, QStringLiteral("Incremental %s%s Search: %s"));
    // Each turn fills the first placeholder left, so the order of the parts matters. The typed
    // text comes last: a "%s" inside it is then not taken for a placeholder. A template with fewer
    // placeholders drops the parts left over.
    for (const QString& part : {direction, matchCase, text}) {
        const qsizetype at = message.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            message.replace(at, 2, part);
    }
    if (state == 2)
        message += QStringLiteral(" (") + LoadResString(2108, QStringLiteral("Done")) + u')';
    if (state == 0) {
        message += QStringLiteral(" (") + LoadResString(2109, QStringLiteral("not found")) + u')';
        m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::Window), kNotFoundBackground, message));
        return;
    }
    m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::WindowText), kNoColor, message));
}

void CSlateTextView::ShowWrapStatus(bool passedEnd)
{
    if (!m_findStatusSink)
        return;
    if (passedEnd)
        m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::Window), PaletteColorRef(PaletteColor::WindowText),
                                    QStringLiteral("Passed the end of document.")));
    else
        m_findStatusSink(MakeStatus(PaletteColorRef(PaletteColor::Window), kPassedOriginBackground,
                                    QStringLiteral("Find passed the starting point of the search.")));
}

// ---- incremental search ----

bool CSlateTextView::CanStartIncrementalSearch(bool forward) const
{
    // The caret may still name a line a closing document's emptied buffer no longer has.
    if (!m_textBuffer || m_cursorPos.y < 0 || m_cursorPos.y >= GetLineCount())
        return false;
    // At the very start there is nothing before the caret to search. The forward test below
    // likewise needs a further line or a character behind the caret.
    if (!forward)
        return !(m_cursorPos == TextPosition{0, 0});
    return m_cursorPos.y + 1 < GetLineCount() || m_cursorPos.x < GetLineLength(m_cursorPos.y);
}

void CSlateTextView::IncrementalStep(bool searchOn)
{
    // With no text left, as after the last backspace, caret and selection go back to where the
    // search began.
    if (m_incText.isEmpty()) {
        m_incFound = true;
        m_anchorPos = m_incStartPos;
        SetSelection(m_incStartPos, m_incStartPos);
        SetCursorPos(m_incStartPos);
        EnsureVisible(m_incStartPos);
        return;
    }
    const bool forward = m_incForward;
    // Moves the start past the current match to reach the next one. Otherwise the search runs
    // again from the same start, so a longer text can match in the same place: with "ab" found at
    // index 4, typing "c" can still find "abc" there.
    if (searchOn) {
        TextPosition from, to;
        GetSelection(from, to);
        m_incStartPos = forward ? to : from;
    }
    // Of the stored options just match-case is used. The text is searched as plain text, which is
    // why the end of the match can be reckoned from the length typed.
    const unsigned flags = (forward ? 0u : kFindUp) | (m_findFlags & kFindMatchCase);
    TextPosition match;
    m_incFound = SearchWholeText(m_incText, m_incStartPos, flags, true, match);
    ShowIncrementalStatus(m_incText, m_findFlags, m_incFound ? 1 : 0);
    // After a failed step the selection and caret stay on the last match.
    if (!m_incFound)
        return;
    m_lastIncrementalMatch = match;
    m_anchorPos = match;
    const TextPosition end{match.x + int(m_incText.size()), match.y};
    SetSelection(match, end);
    SetCursorPos(end);
    EnsureVisible(end);
}

void CSlateTextView::StartIncrementalSearch(bool forward)
{
    // Called for its effect: the steps read m_findFlags directly, so it has to be loaded first.
    GetFindFlags();
    // The references let one body serve both directions; running is the flag of the direction
    // asked for.
    bool& running = forward ? m_incForward : m_incBackward;
    bool& other = forward ? m_incBackward : m_incForward;
    if (running) {
        // The same key pressed again before anything is typed brings back the previous search
        // text. Once there is text, it goes to the next match.
        if (m_incText.isEmpty()) {
            m_incText = m_incPrevText;
            m_incPrevText.clear();
            IncrementalStep(false);
        } else {
            IncrementalStep(true);
        }
        return;
    }
    // These are saved only when no search is under way. On a change of direction the start stays
    // as it was, and saving the mouse cursor then would store the search's own shape as the one to
    // restore.
    if (!other) {
        if (!m_incText.isEmpty()) {
            m_incPrevText = m_incText;
            m_incText.clear();
        }
        m_incStartPos = m_cursorPos;
        m_savedMouseCursor = viewport()->cursor();
    }
    viewport()->setCursor(forward ? Qt::SizeVerCursor : Qt::UpArrowCursor);
    running = true;
    other = false;
    m_incFound = true;
    IncrementalStep(false);
}

bool CSlateTextView::OnIncrementalChar(QChar c)
{
    if (!IsIncrementalSearchRunning())
        return false;
    const bool graphic = c.isPrint() && !c.isSpace();
    // Escape, Enter and other control characters end the search and are used up by it. Space and
    // tab are let through as text, though they do not count as graphic.
    if (c == u'\x1b' || c == u'\r' || (!graphic && c != u' ' && c != u'\t')) {
        EndIncrementalSearch();
        return true;
    }
    // After a failed step further characters are ignored.
    if (m_incFound) {
        m_incText += c;
        IncrementalStep(false);
    }
    return true;
}

bool CSlateTextView::OnIncrementalBackspace()
{
    if (!IsIncrementalSearchRunning())
        return false;
    if (!m_incText.isEmpty()) {
        // The shorter text is searched from the same start, so the selection falls back to the
        // earlier match. The step also renews m_incFound, so typing works again after a failure.
        m_incText.chop(1);
        IncrementalStep(false);
    }
    return true;
}

void CSlateTextView::EndIncrementalSearch()
{
    // This must come before the flags are cleared, because the message takes the direction from
    // m_incBackward. m_incText is kept, and the next start moves it to m_incPrevText.
    ShowIncrementalStatus(m_incText, m_findFlags, 2);
    m_incForward = m_incBackward = false;
    SetSelection(m_lastIncrementalMatch, m_cursorPos);
    m_anchorPos = m_lastIncrementalMatch;
    SetCursorPos(m_cursorPos);
    viewport()->setCursor(m_savedMouseCursor);
}

void CSlateTextView::CancelIncrementalSearch()
{
    if (!IsIncrementalSearchRunning())
        return;
    // Leaves the mode without touching selection, caret or status text, unlike
    // EndIncrementalSearch.
    m_incForward = m_incBackward = false;
    viewport()->setCursor(m_savedMouseCursor);
}

// ---- bookmarks ----

void CSlateTextView::ToggleBookmark(int line)
{
    if (!m_textBuffer || line < 0 || line >= GetLineCount())
        return;
    const bool set = !(GetLineFlags(line) & LineFlagBookmark);
    m_textBuffer->SetLineFlag(line, LineFlagBookmark, set, false);
    // Asked of the buffer anew, as removing one bookmark does not tell whether others remain.
    m_hasBookmarks = m_textBuffer->FindFlaggedLine(LineFlagBookmark) >= 0;
}

void CSlateTextView::GoToBookmarkLine(int line, bool centre)
{
    const TextPosition position{0, line};
    m_cursorPos = position;
    m_idealColumn = 0;
    m_anchorPos = position;
    SetSelection(position, position);
    const int screenLines = std::max(1, GetScreenLines());
    // A line already on screen is not centred, so jumping between close bookmarks does not shift
    // the view.
    if (!centre || (line >= m_topLine && line < m_topLine + screenLines)) {
        EnsureVisible(position);
        return;
    }
    const int half = screenLines / 2;
    int top = line - half + 1;
    if (line + half > GetLineCount())
        top = GetLineCount() + 1 - 2 * half;
    ScrollToLine(std::max(0, top));
    viewport()->update();
}

void CSlateTextView::GoToNextBookmark(bool forward)
{
    if (!m_textBuffer)
        return;
    const int line = forward ? m_textBuffer->NextBookmarkLine(m_cursorPos.y)
                             : m_textBuffer->PrevBookmarkLine(m_cursorPos.y);
    if (line >= 0)
        GoToBookmarkLine(line, true);
}

void CSlateTextView::ClearAllBookmarks()
{
    if (!m_textBuffer)
        return;
    // Each turn clears the line just found, so asking again gives the next one, and the loop ends
    // when none is left.
    for (int line = m_textBuffer->FindFlaggedLine(LineFlagBookmark); line >= 0;
         line = m_textBuffer->FindFlaggedLine(LineFlagBookmark))
        m_textBuffer->SetLineFlag(line, LineFlagBookmark, false, false);
    m_hasBookmarks = false;
}

void CSlateTextView::ToggleNumberedBookmark(int n)
{
    if (!m_textBuffer || n < 0 || n > 9)
        return;
    // Each digit has its own bit, counted up from the first, so n must stay within 0 to 9 or the
    // shift would reach other flags. A line can carry several digits, since the test below looks
    // at this one bit.
    const quint32 flag = LineFlagNumberedBookmark << n;
    const int line = m_cursorPos.y;
    m_textBuffer->SetLineFlag(line, flag, !(GetLineFlags(line) & flag), true);
}

void CSlateTextView::GoToNumberedBookmark(int n)
{
    if (!m_textBuffer || n < 0 || n > 9)
        return;
    const int line = m_textBuffer->FindFlaggedLine(LineFlagNumberedBookmark << n);
    // A numbered bookmark is not centred: the view scrolls just as far as EnsureVisible needs.
    if (line >= 0)
        GoToBookmarkLine(line, false);
}

void CSlateTextView::ClearNumberedBookmarks()
{
    if (!m_textBuffer)
        return;
    for (int n = 0; n < 10; ++n)
        m_textBuffer->SetLineFlag(-1, LineFlagNumberedBookmark << n, false, true);
}

// ---- keys ----

bool CSlateTextView::event(QEvent* event)
{
    // Key presses are looked at here before the base class passes them to keyPressEvent, so a key
    // accepted here does not reach it. This also catches Tab before Qt uses it to change the
    // focus, which lets it be typed into an incremental search.
    if (event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::event(event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        keyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const int key = keyEvent->key();
    auto accept = [keyEvent] {
        keyEvent->accept();
        return true;
    };
    const bool incrementalKey = key == Qt::Key_I && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier;
    if (IsIncrementalSearchRunning()) {
        // Backspace has to be handled before the typed text, because its own text is a control
        // character, and OnIncrementalChar would end the search on it.
        if (key == Qt::Key_Backspace && !(modifiers & ~Qt::ShiftModifier)) {
            OnIncrementalBackspace();
            return accept();
        }
        const QString text = keyEvent->text();
        // Combinations with Ctrl or Alt may carry text as well, so they are ruled out here and
        // treated as commands.
        const bool typed = !text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
        if (typed) {
            for (QChar c : text)
                OnIncrementalChar(c);
            return accept();
        }
        const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
                                  || key == Qt::Key_Meta;
        // Any other key ends the search and is then handled as usual below, so an arrow key both
        // finishes it and moves the caret.
        if (!incrementalKey && !modifierOnly)
            EndIncrementalSearch();
    }
    if (incrementalKey) {
        // While a search is running the key works even with the caret at the end of the text, as
        // the next step can wrap. The key counts as handled even if no search can start.
        if (CanStartIncrementalSearch(!shift) || IsIncrementalSearchRunning())
            StartIncrementalSearch(!shift);
        return accept();
    }
    if (key == Qt::Key_F3) {
        if (modifiers & Qt::ControlModifier)
            FindSelected(!shift);
        else
            OnEditRepeat(shift);
        return accept();
    }
    if (key == Qt::Key_F && modifiers == Qt::ControlModifier) {
        RunFindDialog();
        return accept();
    }
    if (key == Qt::Key_F2) {
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
            ClearAllBookmarks();
        else if (modifiers == Qt::ControlModifier)
            ToggleBookmark(m_cursorPos.y);
        else
            GoToNextBookmark(!shift);
        return accept();
    }
    // Qt numbers the digit keys in order, so the difference from Key_0 is the bookmark number. A
    // digit with neither Ctrl nor Alt alone falls through to the base class as ordinary input.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (modifiers == Qt::ControlModifier) {
            ToggleNumberedBookmark(key - Qt::Key_0);
            return accept();
        }
        if (modifiers == Qt::AltModifier) {
            GoToNumberedBookmark(key - Qt::Key_0);
            return accept();
        }
    }
    return QAbstractScrollArea::event(event);
}
