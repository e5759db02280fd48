// CSlateTextView: the first showing of a document, going to the matching bracket or markup tag,
// and the texts of the line-end and caret-position indicators.
#include "editlib/ui/SlateTextView.h"

#include "Common/files/CoreFileTools.h"
#include "Common/text/TextFormat.h"

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <functional>
#include <optional>

namespace {

// The position in this string, counted from 1, is a bracket's class: openers get odd classes,
// closers the even class right after. GoToMatchingBracket relies on this order for its scan
// direction and for classes 7 and 8, the angle brackets.
constexpr char16_t kBrackets[] = u"{}()[]<>";
// Limits how much of a line is copied for the comment-line test, so a very long line costs no more
// than this many characters.
constexpr int kMaxTrimmedLine = 2599;

// Flips the lowest bit of the zero-based class to swap the two halves of a pair: 3 gives (2 ^ 1) +
// 1 = 4, and 4 gives (3 ^ 1) + 1 = 3. The argument must be a real class, not 0.
int PartnerClass(int c)
{
    return ((c - 1) ^ 1) + 1;
}

bool IsTagEndChar(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'>';
}

/// Reads the text of a view for the scans: lines, case-insensitive comparisons at a place, and
/// the comment texts of the view's text type.
class TextScan {
public:
    // Without a text type the three marker texts stay empty. StartsAt refuses an empty text, so no
    // comments are then recognised.
    explicit TextScan(CSlateTextView& view) : m_view(view)
    {
        if (const STextTypeInfo* type = view.CurrentTextType()) {
            m_open = QString::fromUtf16(type->openComment);
            m_close = QString::fromUtf16(type->closeComment);
            m_lineComment = QString::fromUtf16(type->lineComment);
        }
        // Block comments are tracked only when both markers exist, since one alone could never
        // bring the depth back to zero.
        m_blockComments = !m_open.isEmpty() && !m_close.isEmpty();
    }

    // The result points into the view's own characters and owns nothing, so it must not be kept
    // across a change to the text.
    QStringView Line(int y) const
    {
        return QStringView(m_view.GetLineChars(y), m_view.GetLineLength(y));
    }
    int LineCount() const { return m_view.GetLineCount(); }
    bool StartsAt(int y, int x, const QString& text) const
    {
        const QStringView line = Line(y);
        return !text.isEmpty() && x >= 0 && x + text.size() <= line.size()
               && line.mid(x, text.size()).compare(text, Qt::CaseInsensitive) == 0;
    }
    // Here x is the index of the last character of text, which suits a backward scan: a
    // three-character marker tested at x = 10 is compared from index 8.
    bool EndsAt(int y, int x, const QString& text) const { return StartsAt(y, x - int(text.size()) + 1, text); }
    bool IsCommentLine(int y) const
    {
        if (m_lineComment.isEmpty())
            return false;
        // A copy is taken because the trimming changes the string, and the view's line must stay
        // as it is.
        QString copy = Line(y).left(kMaxTrimmedLine).toString();
        TrimSpaces(copy);
        return copy.startsWith(m_lineComment, Qt::CaseInsensitive);
    }
    // Does no range check; callers must pass an x that lies inside the line.
    QChar At(int y, int x) const { return Line(y)[x]; }
    /// The first place of text at or after (x, y) / at or before it, over lines; ignoring case.
    std::optional<TextPosition> FindForward(TextPosition from, const QString& text) const
    {
        for (int y = from.y; y < LineCount(); ++y) {
            // The starting column applies to the first line only; later lines are searched from
            // their beginning.
            const qsizetype at = Line(y).indexOf(text, y == from.y ? from.x : 0, Qt::CaseInsensitive);
            if (at >= 0)
                return TextPosition{int(at), y};
        }
        return std::nullopt;
    }
    std::optional<TextPosition> FindBackward(TextPosition from, const QString& text) const
    {
        for (int y = from.y; y >= 0; --y) {
            // On the starting line a hit may begin no later than from.x, though it may extend past
            // it. On earlier lines -1 makes the search start at the line's end.
            const qsizetype at = y == from.y ? Line(y).lastIndexOf(text, from.x, Qt::CaseInsensitive)
                                             : Line(y).lastIndexOf(text, -1, Qt::CaseInsensitive);
            if (at >= 0)
                return TextPosition{int(at), y};
        }
        return std::nullopt;
    }

    QString m_open, m_close, m_lineComment;
    bool m_blockComments = false;

private:
    CSlateTextView& m_view;
};

// The verdict on one character: Skip moves on, Match returns this place, and Stop ends the scan
// without a result.
enum class Step { Skip, Match, Stop };

/// Scans backwards from (x, y) inclusive, passing block comments and comment lines; test
/// decides for every character outside comments. With tags, a self-closing tag is passed over
/// whole.
std::optional<TextPosition> ScanBackward(const TextScan& scan, TextPosition from, bool tags,
                                         const std::function<Step(int y, int x)>& test)
{
    int y = from.y;
    int x = from.x;
    int commentDepth = 0;
    while (true) {
        // Reached at a line's start, and also straight away when the caller passes x = -1. An
        // empty line sets x to -1 again, so the next round steps over it.
        if (x < 0) {
            do {
                if (--y < 0)
                    return std::nullopt;
            } while (scan.IsCommentLine(y));
            x = int(scan.Line(y).size()) - 1;
            continue;
        }
        // The markers are checked before the depth, because they must be seen inside a comment to
        // end it. Going backwards, the closing marker comes first and raises the depth, and the
        // opening marker lowers it.
        if (scan.m_blockComments) {
            if (scan.EndsAt(y, x, scan.m_open)) {
                --commentDepth;
                x -= int(scan.m_open.size());
                continue;
            }
            if (scan.EndsAt(y, x, scan.m_close)) {
                ++commentDepth;
                x -= int(scan.m_close.size());
                continue;
            }
        }
        if (commentDepth != 0) {
            --x;
            continue;
        }
        // In "<b><br/>" the ">" at 7 follows a "/", so the scan finds the "<" at 3 and goes on
        // from 2. The test therefore never counts a self-closing tag as an opening one.
        if (tags && scan.At(y, x) == u'>' && x > 0 && scan.At(y, x - 1) == u'/') {
            const std::optional<TextPosition> start = scan.FindBackward(TextPosition{x, y}, QStringLiteral("<"));
            if (!start)
                return std::nullopt;
            y = start->y;
            x = start->x - 1;
            continue;
        }
        switch (test(y, x)) {
        case Step::Match: return TextPosition{x, y};
        case Step::Stop: return std::nullopt;
        case Step::Skip: break;
        }
        --x;
    }
}

/// Scans forwards from (x, y) inclusive, passing block comments and line comments.
std::optional<TextPosition> ScanForward(const TextScan& scan, TextPosition from,
                                        const std::function<Step(int y, int x)>& test)
{
    int y = from.y;
    int x = from.x;
    int commentDepth = 0;
    while (true) {
        // A start just past the last character is allowed and simply moves on to the next line;
        // empty lines pass the same way.
        if (x >= scan.Line(y).size()) {
            if (++y >= scan.LineCount())
                return std::nullopt;
            x = 0;
            continue;
        }
        if (scan.m_blockComments) {
            if (scan.StartsAt(y, x, scan.m_close)) {
                --commentDepth;
                x += int(scan.m_close.size());
                continue;
            }
            if (scan.StartsAt(y, x, scan.m_open)) {
                ++commentDepth;
                x += int(scan.m_open.size());
                continue;
            }
        }
        if (commentDepth != 0) {
            ++x;
            continue;
        }
        // Checked only at depth zero, so a line-comment marker inside a block comment cannot hide
        // the block's closing marker. The rest of the line is skipped.
        if (scan.StartsAt(y, x, scan.m_lineComment)) {
            x = int(scan.Line(y).size());
            continue;
        }
        switch (test(y, x)) {
        case Step::Match: return TextPosition{x, y};
        case Step::Stop: return std::nullopt;
        case Step::Skip: break;
        }
        ++x;
    }
}

/// The place of the tag matching the "<" or ">" at bracket; none when there is none.
std::optional<TextPosition> MatchTag(const TextScan& scan, TextPosition bracket, TextPosition caret)
{
    const QStringView line = scan.Line(bracket.y);
    const int b = bracket.x;
    // Counts tags of the same name that are still unpaired between the bracket and the scan
    // position; both scans below share it through their lambdas.
    int depth = 0;
    // "<" + name followed by a blank, ">", tab or the line end.
    const auto opensTag = [&](int y, int x, const QString& name, bool allowClose) {
        const QStringView l = scan.Line(y);
        if (!scan.StartsAt(y, x, QStringLiteral("<") + name))
            return false;
        // The character after the name must end it, so that looking for "b" does not accept
        // "<body". A name that runs up to the line end counts as complete.
        const qsizetype after = x + 1 + name.size();
        if (after >= l.size())
            return true;
        const QChar c = l[after];
        return c == u' ' || c == u'\t' || c == u'\r' || (allowClose && c == u'>');
    };

    if (line[b] == u'<') {
        if (b + 1 < line.size() && line[b + 1] == u'/') {
            // A closing tag: back to its opening tag.
            const QStringView rest = line.mid(b + 2);
            const qsizetype end = rest.indexOf(u'>');
            const QString name = end < 0 ? QString() : rest.left(end).toString().toLower();
            const QString closing = QStringLiteral("</") + name + QStringLiteral(">");
            // Starting left of the bracket keeps the tag from counting itself. In "<b><b></b></b>"
            // from the "<" at 10, the "</b>" at 6 raises the depth to 1, the "<b>" at 3 lowers it
            // to 0, and the "<b>" at 0 matches.
            return ScanBackward(scan, TextPosition{b - 1, bracket.y}, true, [&](int y, int x) {
                if (scan.At(y, x) != u'<')
                    return Step::Skip;
                if (scan.StartsAt(y, x, closing)) {
                    ++depth;
                } else if (opensTag(y, x, name, true)) {
                    if (depth == 0)
                        return Step::Match;
                    --depth;
                }
                return Step::Skip;
            });
        }
        // A "<" that begins a block comment is no tag and has no partner. For an opening tag the
        // partner is its own ">", and from there a second call leads on to the closing tag.
        if (scan.StartsAt(bracket.y, b, scan.m_open))
            return std::nullopt;
        return scan.FindForward(bracket, QStringLiteral(">"));
    }

    // A ">".
    if (scan.EndsAt(bracket.y, b, scan.m_close))
        return std::nullopt;
    const auto firstOpen = [&](int y, int x) { return scan.At(y, x) == u'<' ? Step::Match : Step::Skip; };
    // A self-closing tag has no separate closing tag, so its ">" leads back to its own "<". The
    // scan starts before the "/>", otherwise the self-closing rule would pass over this very tag.
    if (b > 0 && line[b - 1] == u'/')
        return ScanBackward(scan, TextPosition{b - 2, bracket.y}, true, firstOpen);
    // The caret is on the ">" or just behind it. In the second case the character at the caret is
    // no bracket, so the search cannot pick up a following tag's "<".
    const std::optional<TextPosition> open = scan.FindBackward(caret, QStringLiteral("<"));
    const TextPosition after{b + 1, bracket.y};
    if (!open) {
        return ScanForward(scan, after, [&](int y, int x) {
            return scan.StartsAt(y, x, QStringLiteral("</")) ? Step::Match : Step::Skip;
        });
    }
    const QStringView tagLine = scan.Line(open->y);
    // Cuts out the tag name: blanks after the "<" are passed, then characters are taken up to the
    // next blank or ">". "<div id=x>" gives "div", and "</div>" gives "/div".
    qsizetype start = open->x + 1;
    while (start < tagLine.size() && IsTagEndChar(tagLine[start]))
        ++start;
    qsizetype end = start;
    while (end < tagLine.size() && !IsTagEndChar(tagLine[end]))
        ++end;
    const QString token = tagLine.mid(start, end - start).toString().toLower();
    // The ">" of a closing tag goes to that tag's own "<", not to the opening tag; a further call
    // from there reaches the opening tag.
    if (token.startsWith(u'/'))
        return ScanBackward(scan, bracket, true, firstOpen);
    const QString closing = QStringLiteral("</") + token + QStringLiteral(">");
    const QString plainOpen = QStringLiteral("<") + token + QStringLiteral(">");
    // Mirrors the backward search: opening tags raise the depth and closing tags lower it. After
    // the first tag of "<b><b></b></b>", the "<b>" at 3 gives 1, the "</b>" at 6 gives 0, and the
    // "</b>" at 10 matches.
    return ScanForward(scan, after, [&](int y, int x) {
        if (scan.At(y, x) != u'<')
            return Step::Skip;
        if (scan.StartsAt(y, x, plainOpen)) {
            ++depth;
        } else if (opensTag(y, x, token, false)) {
            // An opening tag with attributes nests unless it closes itself.
            const std::optional<TextPosition> tagEnd = scan.FindForward(TextPosition{x, y}, QStringLiteral(">"));
            if (!tagEnd)
                return Step::Stop;
            if (!(tagEnd->x > 0 && scan.At(tagEnd->y, tagEnd->x - 1) == u'/'))
                ++depth;
        } else if (scan.StartsAt(y, x, closing)) {
            if (depth == 0)
                return Step::Match;
            --depth;
        }
        return Step::Skip;
    });
}

} // namespace

// Returns the 1-based place in kBrackets, or 0 for any other character, so the result also serves
// as a yes or no.
int CSlateTextView::BracketClass(char16_t c)
{
    for (int i = 0; kBrackets[i]; ++i) {
        if (kBrackets[i] == c)
            return i + 1;
    }
    return 0;
}

// Tells only whether a bracket stands at the caret or just before it; it does not search, so
// GoToMatchingBracket may still find no partner and leave the caret alone.
bool CSlateTextView::CanGoToMatchingBracket() const
{
    if (m_cursorPos.y < 0 || m_cursorPos.y >= GetLineCount())
        return false;
    const int length = GetLineLength(m_cursorPos.y);
    const char16_t* chars = GetLineChars(m_cursorPos.y);
    if (m_cursorPos.x < length && BracketClass(chars[m_cursorPos.x]) != 0)
        return true;
    return m_cursorPos.x > 0 && m_cursorPos.x <= length && BracketClass(chars[m_cursorPos.x - 1]) != 0;
}

void CSlateTextView::GoToMatchingBracket()
{
    if (m_cursorPos.y < 0 || m_cursorPos.y >= GetLineCount())
        return;
    const TextScan scan(*this);
    const auto containsText = [&](const QString& text) { return scan.FindForward(TextPosition{0, 0}, text).has_value(); };
    // Decides whether angle brackets are matched as markup tags or as a plain pair. The document
    // is searched only if the comment marker does not settle it, and letter case is ignored.
    const bool tagMode = scan.m_open == QStringLiteral("<!--") || containsText(QStringLiteral("<HTML>"))
                         || containsText(QStringLiteral("<?xml "));
    if (scan.IsCommentLine(m_cursorPos.y))
        return;

    const QStringView line = scan.Line(m_cursorPos.y);
    int position = m_cursorPos.x;
    // The character at the caret wins over the one before it. In "(a)" with the caret at 3 there
    // is none at the caret, so the ")" at 2 is used.
    int c = position < line.size() ? BracketClass(line[position].unicode()) : 0;
    if (c == 0 && position > 0 && position <= line.size()) {
        --position;
        c = BracketClass(line[position].unicode());
    }
    if (c == 0)
        return;
    const TextPosition bracket{position, m_cursorPos.y};

    std::optional<TextPosition> match;
    if (tagMode && (c == 7 || c == 8)) {
        match = MatchTag(scan, bracket, m_cursorPos);
    } else {
        const int p = PartnerClass(c);
        int depth = 0;
        // A bracket of the starting class nests deeper and a partner closes one level; the partner
        // met at depth 0 is the match. Other kinds of brackets are ignored.
        const auto count = [&](int y, int x) {
            const int k = BracketClass(scan.At(y, x).unicode());
            if (k == c) {
                ++depth;
            } else if (k == p) {
                if (depth == 0)
                    return Step::Match;
                --depth;
            }
            return Step::Skip;
        };
        // Even classes are closers, so their partner lies behind. Both scans start one character
        // away from the bracket so that it does not count itself.
        if (c % 2 == 0)
            match = ScanBackward(scan, TextPosition{position - 1, bracket.y}, false, count);
        else
            match = ScanForward(scan, TextPosition{position + 1, bracket.y}, count);
    }
    if (!match)
        return;
    // Everything from here on runs only with a match. Caret and anchor move together, which leaves
    // an empty selection, and the ideal column is recomputed because GetCaretPositionText reads
    // it.
    ClearColumnSelection();
    m_cursorPos = m_anchorPos = *match;
    m_idealColumn = CharIndexToColumn(m_cursorPos.y, m_cursorPos.x);
    SetSelection(m_cursorPos, m_cursorPos);
    EnsureVisible(m_cursorPos);
    UpdateCaret();
}

void CSlateTextView::OnInitialUpdate(const QString& documentPath)
{
    SetTextType(GetFileExtension(documentPath));
    AttachAndRecalcBars(nullptr);
    // A pane of a splitter starts where the splitter's first pane stands: side by side on its
    // top line, one below the other on its first column.
    if (auto* splitter = qobject_cast<QSplitter*>(parentWidget())) {
        // The cast gives null when the splitter's first widget is not such a view. The first pane
        // itself has nothing to copy and is left out.
        auto* first = dynamic_cast<CSlateTextView*>(splitter->widget(0));
        if (first && first != this) {
            if (splitter->orientation() == Qt::Horizontal)
                m_topLine = first->m_topLine;
            else
                m_firstColumn = first->m_firstColumn;
            UpdateVertScrollBar();
            UpdateHorzScrollBar();
        }
    }
}

// Gives an empty text when no buffer is attached or the mode is none of the three known values.
QString CSlateTextView::GetEolModeText() const
{
    if (!m_textBuffer)
        return {};
    switch (m_textBuffer->GetCRLFMode()) {
    case 0: return QStringLiteral("DOS");
    case 1: return QStringLiteral("UNIX");
    case 2: return QStringLiteral("MAC");
    default: return {};
    }
}

QString CSlateTextView::GetCaretPositionText() const
{
    return QString::asprintf("Ln %d, Col %d", m_cursorPos.y + 1, m_idealColumn + 1);
}
