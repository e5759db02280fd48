/*
 * Replaces matches line by line in two passes. The first searches the line's text as it was before
 * any edit and collects positions with their finished replacements; the second edits the buffer
 * from the last match back to the first. All edits share one undo group, opened at the first
 * replacement and closed after the last line, so a run without matches opens none.
 */
#include "tabrith/main/ReplaceAll.h"

#include "editlib/buffer/SlateTextBuffer.h"
#include "editlib/buffer/UndoRecords.h"
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"
#include "editlib/regex/ReplaceTemplate.h"

#include <memory>

namespace {

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool IsWholeWord(QStringView text, int start, int end)
{
    // Both sides must be a line edge or a non-word character. In "catalog" the match 0 to 3 fails
    // because text[3] is 'a'.
    return (start == 0 || !IsWordChar(text[start - 1])) && (end >= text.size() || !IsWordChar(text[end]));
}

// One match in a line: where it is and what takes its place.
struct LineMatch {
    // The match covers start up to, but not including, end; the two are equal for an empty match.
    int start = 0;
    int end = 0;
    QString replacement;
};

} // namespace

int ReplaceAllInBuffer(CSlateTextBuffer& buffer, ITextBufferView* view, const QString& findText,
                       const QString& replacement, int flags)
{
    // Tested before the pattern is compiled, so a read-only buffer gives 0 even for a pattern that
    // would give -1.
    if (findText.isEmpty() || buffer.GetReadOnly())
        return 0;
    std::unique_ptr<CompiledRegex> regex;
    if (flags & FIND_REGEXP) {
        regex = CompileRegex(findText);
        if (!regex)
            return -1;
    }
    const Qt::CaseSensitivity caseSensitivity = (flags & FIND_MATCH_CASE) ? Qt::CaseSensitive : Qt::CaseInsensitive;

    int replaced = 0;
    bool groupOpen = false;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        const QString text = buffer.GetLineText(line).toString();
        std::vector<LineMatch> matches;
        // The bound includes text.size(), so that an empty match at the line end or in an empty
        // line is still tried.
        for (int from = 0; from <= text.size();) {
            LineMatch found;
            if (regex) {
                RegexMatch match;
                if (!ExecRegex(*regex, text, from, match, (flags & FIND_MATCH_CASE) ? kRegexCaseSensitive : 0))
                    break;
                found.start = match.start[0];
                found.end = match.end[0];
                if (ExpandReplaceTemplate(replacement, text, match, found.replacement) != 0)
                    found.replacement.clear();
            } else {
                found.start = int(text.indexOf(findText, from, caseSensitivity));
                if (found.start < 0)
                    break;
                found.end = found.start + int(findText.size());
                found.replacement = replacement;
            }
            // An empty match moves on by one character so that the search ends.
            from = found.end > found.start ? found.end : found.end + 1;
            // The search position has already moved on, so a rejected match is stepped over and
            // not found again.
            if ((flags & FIND_WHOLE_WORD) && !IsWholeWord(text, found.start, found.end))
                continue;
            matches.push_back(std::move(found));
        }
        // Last first, so that the earlier positions stay valid.
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            // With "cat cat" and the replacement "horse", editing 4 to 7 first leaves the other
            // match at 0 to 3. In the opposite order the second one would have moved to 6.
            if (!groupOpen) {
                buffer.BeginUndoGroup(false);
                groupOpen = true;
            }
            int endLine = line, endChar = it->start;
            if (it->end > it->start)
                buffer.DeleteText(view, line, it->start, line, it->end, UndoActionReplace);
            if (!it->replacement.isEmpty())
                buffer.InsertText(view, line, it->start, it->replacement, endLine, endChar, UndoActionReplace);
            // Counts matches, not edits: an empty match with an empty replacement changes nothing
            // but is counted.
            ++replaced;
        }
    }
    if (groupOpen)
        buffer.CloseUndoGroup(view);
    return replaced;
}
