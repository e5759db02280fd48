/*
 * Holds the text rules behind the result lists as functions without state. ParseMatchedLines turns
 * a file's matched lines into rows, and HighlightPieces later finds the hits in such a row again
 * with the search's term finder. CompareItems orders the file list by reading values back out of
 * the shown texts. The remaining functions prepare a launch: the key, the line option, the switch
 * joining both, and the argument list.
 */
#include "pellusk/app/ResultRows.h"

#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/regex/AsciiCase.h"

#include "Common/text/TextFormat.h"

namespace pellusk {

namespace {

int Sign(qint64 value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// "1,024" becomes 1024. A text that is no number reads as 0.
qint64 Number(const QString& text)
{
    return QString(text).remove(u',').trimmed().toLongLong();
}

// The parts are taken by position, so months, days and hours need their leading zeros.
// "12/31/2023" comes before "01/02/2024" because the years at position 6 decide first.
int CompareDates(const QString& a, const QString& b)
{
    const auto part = [](const QString& text, int from, int count) { return text.mid(from, count).toInt(); };
    for (const auto& [from, count] : {std::pair{6, 4}, std::pair{0, 2}, std::pair{3, 2}}) {
        if (const int order = Sign(qint64(part(a, from, count)) - part(b, from, count)))
            return order;
    }
    return Sign(a.right(5).compare(b.right(5), Qt::CaseInsensitive));
}

} // namespace

int CompareItems(const QString& first, const QString& second, int column, bool ascending)
{
    const QString& a = ascending ? first : second;
    const QString& b = ascending ? second : first;
    // Handled before any parsing, so an empty count differs from "0". As the operands are already
    // swapped for descending order, empty texts come last there.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? -1 : 1;
    switch (column) {
    case kColMatches: return Sign(Number(a) - Number(b));
    case kColSize: {
        const auto x = ParseSizeText(a), y = ParseSizeText(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case kColDate: return CompareDates(a, b);
    default: return Sign(a.compare(b, Qt::CaseInsensitive));
    }
}

std::vector<LineRow> ParseMatchedLines(const QString& matchedLines, bool cut)
{
    std::vector<LineRow> rows;
    for (const QString& piece : matchedLines.split(u'\n', Qt::SkipEmptyParts)) {
        // The first colon ends the number, so "12:a:b" gives "12" and "a:b".
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0)
            continue;
        QString text = piece.mid(colon + 1);
        // This also drops the "\r" that a CRLF line leaves behind. Cutting comes afterwards, so
        // trailing blanks do not count towards the limit.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (cut && text.size() > kMaxShownLine)
            text = text.left(kMaxShownLine) + QStringLiteral(" ...");
        rows.push_back({piece.left(colon), text});
    }
    return rows;
}

std::vector<LinePiece> HighlightPieces(const QString& line, const QString& text, const QString& key, int flags,
                                       bool booleanOperators)
{
    QStringList terms;
    bool repeat = true;   // a single text is found again and again; boolean terms once each
    if (booleanOperators) {
        QString spans;
        if (EvaluateBooleanSearch(line, key, flags, spans)) {
            for (const QString& record : spans.split(QStringLiteral("&&"), Qt::SkipEmptyParts)) {
                const qsizetype semicolon = record.indexOf(u';');
                if (semicolon < 0)
                    continue;
                QString term = record.mid(semicolon + 1);
                if (const qsizetype blank = term.indexOf(u' '); blank >= 0)
                    term.truncate(blank);
                terms << term;
            }
        }
        repeat = false;
    } else if (!text.isEmpty()) {
        terms << text;
    }

    std::vector<LinePiece> pieces;
    qsizetype done = 0;
    for (qsizetype t = 0; t < terms.size();) {
        qsizetype position = 0, length = 0;
        // The found position counts from done. For "ab cd ab" and "ab" the pieces are a match at
        // 0, plain text at 2 of length 4, and a match at 6. A hit of length 0 would leave done
        // unchanged and repeat forever.
        if (done > line.size() || !FindTermInLine(line, terms[t], flags, done, position, length) || length == 0)
            break;
        if (position > 0)
            pieces.push_back({done, position, false});
        pieces.push_back({done + position, length, true});
        done += position + length;
        if (!repeat)
            ++t;
    }
    // Without any hit this is the whole line; an empty line gives no pieces.
    if (done < line.size())
        pieces.push_back({done, line.size() - done, false});
    return pieces;
}

QString ExpandTabs(const QString& text, int count)
{
    QString expanded;
    expanded.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\t')
            expanded += QString(count, u' ');
        else
            expanded += c;
    }
    return expanded;
}

// "/a.txt" gives an empty folder and still true; "x/y/" gives an empty name.
bool SplitPath(const QString& path, QString& folder, QString& name)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        folder.clear();
        name.clear();
        return false;
    }
    folder = path.left(slash);
    name = path.mid(slash + 1);
    return true;
}

QString LaunchSearchKey(const QString& searchText, int flags)
{
    // Lower-casing comes before the shorthands are written out, so the capitals in "[a-zA-Z]"
    // survive. Without match case, "Ab\d" becomes "ab[0-9]" when the regex flag is set.
    QString key = (flags & kSearchMatchCase) ? searchText : LowerAscii(searchText);
    if (!(flags & kSearchRegex))
        return key;
    static const std::pair<const char*, const char*> shorthands[] = {
        {"\\a", "[a-zA-Z0-9]"},
        {"\\b", "[ \\\\t]"},
        {"\\c", "[a-zA-Z]"},
        {"\\d", "[0-9]"},
        {"\\h", "[0-9a-fA-F]"},
        {"\\n", "\\r|(\\r?\\n)"},
        {"\\q", "\\\"[^\\\"]*\\\")|(\\'[^\\']*\\'"},
        {"\\w", "[a-zA-Z]+"},
        {"\\z", "[0-9]+"},
    };
    for (const auto& [from, to] : shorthands)
        key.replace(QLatin1String(from), QLatin1String(to));
    return key;
}

QString LineOption(const QString& lineNumber)
{
    return QStringLiteral("-LINE:") + lineNumber;
}

QString LineSwitch(const QString& option, const QString& key, int flags, bool booleanOperators)
{
    QString value = option;
    // Option "-LINE:12", key "foo" and flags 5 give -LINE:12"foo"0005.
    if (!key.isEmpty() && !booleanOperators)
        value += u'"' + key + u'"' + QString::asprintf("%.4u", unsigned(flags));
    return value;
}

QStringList TabrithArguments(const QString& file, const QString& lineSwitch)
{
    QStringList args;
    if (!lineSwitch.isEmpty())
        args << lineSwitch;
    args << QStringLiteral("--") << file;
    return args;
}

} // namespace pellusk
