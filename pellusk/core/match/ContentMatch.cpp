/*
 * Finds a search text in single lines, in decoded text files and in raw bytes. The file search
 * takes candidate lines from a LineScan, decodes and trims them, and counts hits through one
 * SearchTerm compiled beforehand; a boolean expression goes to EvaluateBooleanSearch line by line
 * instead, and a binary search compares bytes without splitting lines. Both plain and
 * regular-expression terms pass through SearchTerm::Find, which reports positions relative to its
 * start argument, and CountIn turns them into positions in the line. Work limits reach the regular
 * expressions through SetWork, which has to come before the first Find they are to govern.
 */
#include "pellusk/core/match/ContentMatch.h"

#include "pellusk/core/match/ByteSearch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/LineScan.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <vector>

namespace pellusk {

bool WordCharacter(QChar c)
{
    // Both halves of a surrogate pair are above 0x7F, so a character outside the BMP counts as a
    // word character without joining its units.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u > 0x7F;
}

// The comparison is exact; to ignore case, the caller passes line and pattern both lower-cased.
qsizetype FindTextFrom(qsizetype start, QStringView line, QStringView pattern, int flags)
{
    if (pattern.isEmpty() || start < 0 || start > line.size())
        return -1;
    for (qsizetype from = start;;) {
        const qsizetype hit = line.indexOf(pattern, from, Qt::CaseSensitive);
        if (hit < 0)
            return -1;
        if (!(flags & kSearchWholeWord))
            return hit - start;
        const qsizetype after = hit + pattern.size();
        // The neighbours are read from the whole line, not from start on, so a hit exactly at
        // start is still refused when the character before start belongs to a word.
        const bool wordBefore = hit > 0 && WordCharacter(line[hit - 1]);
        const bool wordAfter = after < line.size() && WordCharacter(line[after]);
        if (!wordBefore && !wordAfter)
            return hit - start;
        // Going on by one unit, not by the pattern's length, keeps overlapping candidates: for
        // "a-a" in "xa-a-a" the hit at 1 fails because of the "x", and the one at 3 passes.
        from = hit + 1;
    }
}

int MatchLineRegex(QStringView line, const RegExpProgram& program, RegExpContext& context, qsizetype start,
                   qsizetype& position, qsizetype& length)
{
    position = -1;
    length = 0;
    // A program that failed to compile gives its own error code; one without an error that is
    // still not compiled counts as no match.
    if (!program.IsCompiled())
        return program.lastError != kRegExpOk ? program.lastError : -1;
    if (start < 0 || start > line.size() || !RegExpMatch(program, line, context, start))
        return -1;
    // The whole match is what was found: the groups pick parts of it, which need not be
    // contiguous nor have taken part at all.
    if (context.match.Length() <= 0)
        return -1;
    // The matcher reports offsets in the whole line: with start 4, a match from 6 to 9 becomes
    // position 2, length 3.
    position = context.match.start - start;
    length = context.match.Length();
    return 0;
}

int MatchLineRegex(QStringView line, const QString& pattern, bool ignoreCase, qsizetype start, qsizetype& position,
                   qsizetype& length)
{
    position = -1;
    length = 0;
    RegExpProgram program;
    const int error = RegExpParse(program, pattern, !ignoreCase);
    if (error != kRegExpOk)
        return error;
    RegExpContext context;
    return MatchLineRegex(line, program, context, start, position, length);
}

// Only plain text that ignores case needs a lowered copy; a regular expression gets its case rule
// when it is compiled.
SearchTerm::SearchTerm(const QString& term, int flags) : m_text(term), m_flags(flags)
{
    if (m_flags & kSearchRegex)
        m_error = RegExpParse(m_program, m_text, (m_flags & kSearchMatchCase) != 0);
    else if (!(m_flags & kSearchMatchCase))
        m_lowered = LowerAscii(m_text);
}

// Plain text is returned as given, not lowered, so the caller has to heed ignoreCase. A regular
// expression that failed to compile yields an empty text, which means that nothing is known.
QString SearchTerm::RequiredText(bool& ignoreCase) const
{
    ignoreCase = !(m_flags & kSearchMatchCase);
    if (!(m_flags & kSearchRegex))
        return m_text;
    return m_error == kRegExpOk ? m_program.required : QString();
}

void SearchTerm::SetWork(MatchWork* work)
{
    m_work = work;
    // The context outlives a MatchWork, so detaching restores the default budget and drops the
    // interrupt pointer; later calls then depend on nothing from the earlier work.
    if (!work) {
        m_context.stepBudget = kRegExpStepBudget;
        m_context.interrupt = nullptr;
    }
}

bool SearchTerm::Find(QStringView line, QStringView lowered, qsizetype start, qsizetype& position,
                      qsizetype& length) const
{
    if (m_flags & kSearchRegex) {
        // A refusal by Begin looks like "not found" here; a caller that must tell them apart asks
        // the work for its Reason, as SearchFileContent does.
        if (m_error != kRegExpOk || (m_work && !m_work->Begin(m_context)))
            return false;
        // MatchLineRegex can return before it runs the matcher, so the counters are reset here;
        // otherwise End would be handed those of the previous call.
        m_context.stepsTaken = 0;
        m_context.exhausted = false;
        const bool found = MatchLineRegex(line, m_program, m_context, start, position, length) == 0;
        if (m_work)
            m_work->End(m_context);
        return found;
    }
    const bool matchCase = m_flags & kSearchMatchCase;
    // Lowering maps A..Z one to one, so a position in lowered is also valid in line. An empty term
    // gives -1, which lets the loop in CountIn end.
    position = FindTextFrom(start, matchCase ? line : lowered, matchCase ? QStringView(m_text) : m_lowered, m_flags);
    length = m_text.size();
    return position >= 0;
}

bool FindTermInLine(QStringView line, const QString& term, int flags, qsizetype start, qsizetype& position,
                    qsizetype& length)
{
    const SearchTerm searched(term, flags);
    const QString lowered = (flags & (kSearchMatchCase | kSearchRegex)) ? QString() : LowerAscii(line);
    return searched.Find(line, lowered, start, position, length);
}

bool IsBooleanExpression(QStringView expression)
{
    // Only the first occurrence of each operator is looked at: "&&a" gives 0 and -1 and is
    // therefore plain text.
    return expression.indexOf(u"&&") > 0 || expression.indexOf(u"||") > 0;
}

namespace {

struct SpanRecord {
    qsizetype position = 0;
    QString term;
    // Padding to five digits makes text order agree with position order up to position 99999.
    QString Text() const { return QString::asprintf("%.5lld;", static_cast<long long>(position)) + term; }
};

// The records in ascending ordinal order of their text; of two at one position the shorter
// term goes (the first on equal length); a record reaching its successor takes it in.
QString FormatSpans(std::vector<SpanRecord> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const SpanRecord& a, const SpanRecord& b) { return a.Text() < b.Text(); });
    for (size_t i = 0; i + 1 < records.size();) {
        if (records[i].position != records[i + 1].position) {
            ++i;
            continue;
        }
        const bool dropFirst = records[i].term.size() <= records[i + 1].term.size();
        // The index stays put after an erase, so the survivor meets the next record at the same
        // position too.
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(dropFirst ? i : i + 1));
    }
    QString spans;
    for (size_t i = 0; i < records.size(); ++i) {
        SpanRecord record = records[i];
        const qsizetype end = record.position + record.term.size();
        if (i + 1 < records.size() && end >= records[i + 1].position) {
            const SpanRecord& next = records[i + 1];
            // Only the part beyond this record's end is added: "abc" at 2 ends at 5, so "cde" at 4
            // adds "de" and gives "abcde". A successor lying wholly inside adds nothing.
            record.term += next.term.mid(end - next.position);
            ++i;
        }
        spans += record.Text() + QStringLiteral("&&");
    }
    return spans;
}

} // namespace

bool EvaluateBooleanSearch(QStringView line, const QString& expression, int flags, QString& spans)
{
    const QString lowered = (flags & (kSearchMatchCase | kSearchRegex)) ? QString() : LowerAscii(line);
    std::vector<SpanRecord> records;
    bool result = false;
    bool first = true;
    QChar pendingOperator;
    QStringView rest = expression;
    for (;;) {
        const qsizetype andAt = rest.indexOf(u"&&");
        const qsizetype orAt = rest.indexOf(u"||");
        qsizetype opAt = andAt < 0 ? orAt : (orAt < 0 ? andAt : std::min(andAt, orAt));
        const QString termText = (opAt < 0 ? rest : rest.left(opAt)).trimmed().toString();
        const SearchTerm term(termText, flags);
        // Every term is searched even when the result is already settled, because its occurrences
        // are wanted for the highlights. The record holds the term as written in the expression,
        // not the line's spelling.
        const bool present = term.CountIn(line, lowered, [&](qsizetype position, qsizetype) {
            records.push_back({position, termText});
        }) > 0;
        // Strictly left to right: with only "a" present, "a||b&&c" is (true or false) and false,
        // hence false.
        if (first)
            result = present;
        else if (pendingOperator == u'&')
            result = result && present;
        else
            result = result || present;
        first = false;
        if (opAt < 0)
            break;
        pendingOperator = rest[opAt];
        rest = rest.mid(opAt + 2);
    }
    if (result)
        spans += FormatSpans(std::move(records));
    return result;
}

namespace {

// The trailing blanks, tabs, CRs and LFs of a line go before it is searched and listed.
QStringView trimEnd(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const char16_t c = text[end - 1].unicode();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        --end;
    }
    return text.left(end);
}

bool interrupted(const std::atomic<bool>* interrupt)
{
    // Relaxed order is enough, as no other data is read on the strength of this flag.
    return interrupt && interrupt->load(std::memory_order_relaxed);
}

int searchBinary(const EncodedTextFile& file, const QString& searchText, const std::atomic<bool>* interrupt)
{
    const QByteArrayView content = QByteArrayView(file.Bytes()).sliced(file.TextStart());
    const QByteArray ansi = plat::fromUtf16(searchText, plat::kCpAcp);
    QByteArray utf16(searchText.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < searchText.size(); ++i) {
        utf16[2 * i] = static_cast<char>(searchText[i].unicode() & 0xFF);
        utf16[2 * i + 1] = static_cast<char>(searchText[i].unicode() >> 8);
    }
    // The flag is looked at only after the searches, so an interrupt does not shorten them but
    // turns a hit into 0.
    const bool found = ByteSearcher(ansi, false).FindIn(content) >= 0 || ByteSearcher(utf16, false).FindIn(content) >= 0;
    return found && !interrupted(interrupt) ? 1 : 0;
}

} // namespace

int SearchFileContent(QString& matchedLines, bool binary, const QString& path, const QString& searchText, int flags,
                      bool booleanOperators, const std::atomic<bool>* interrupt)
{
    // An empty search text leaves matchedLines untouched; past this point it is cleared, even if
    // the file then fails to open.
    if (searchText.isEmpty())
        return 0;
    matchedLines.clear();
    EncodedTextFile file;
    if (file.Open(path, true) != 0)
        return kSearchCannotOpen;
    return SearchFileContent(matchedLines, binary, file, searchText, flags, booleanOperators, interrupt);
}

int SearchFileContent(QString& matchedLines, bool binary, EncodedTextFile& file, const QString& searchText,
                      int flags, bool booleanOperators, const std::atomic<bool>* interrupt)
{
    MatchLimits limits;
    limits.interrupt = interrupt;
    return SearchFileContent(matchedLines, binary, file, searchText, flags, booleanOperators, limits);
}

int SearchFileContent(QString& matchedLines, bool binary, EncodedTextFile& file, const QString& searchText,
                      int flags, bool booleanOperators, MatchLimits& limits)
{
    // Declared before term, which keeps a pointer to it, so that it is destroyed after term.
    MatchWork work(limits, file.Bytes().size());
    if (searchText.isEmpty())
        return 0;
    matchedLines.clear();
    const std::atomic<bool>* interrupt = limits.interrupt;
    if (binary)
        return searchBinary(file, searchText, interrupt);
    const bool boolean = booleanOperators && IsBooleanExpression(searchText);
    SearchTerm term(boolean ? QString() : searchText, flags);
    term.SetWork(&work);
    // A boolean expression gives the scan no term to go by, since no single text need be in every
    // matching line: "a||b" holds with either.
    LineScan scan(file, boolean ? nullptr : &term);
    int count = 0;
    TextLineBytes place;
    while (!interrupted(interrupt) && scan.Next(place)) {
        // The trimmed line is a view into this string, which must therefore stay alive for the
        // whole pass.
        const QString whole = file.Decode(place.start, place.textEnd);
        const QStringView line = trimEnd(whole);
        if (line.isEmpty())
            continue;
        int found = 0;
        if (boolean) {
            QString spans;
            found = EvaluateBooleanSearch(line, searchText, flags, spans) ? 1 : 0;
        } else {
            const QString lowered = (flags & (kSearchMatchCase | kSearchRegex)) ? QString() : LowerAscii(line);
            found = term.CountIn(line, lowered, [](qsizetype, qsizetype) {});
            // Checked before the hits are added, because a match call that was given up looks like
            // the end of the hits and would leave a partial count.
            if (work.Reason() != GiveUp::None) {
                limits.line = scan.LineNumber();
                matchedLines.clear();
                return kSearchGaveUp;
            }
        }
        if (found == 0)
            continue;
        // A line with two hits adds 2 but is listed once; a boolean line adds 1.
        count += found;
        matchedLines += QString::number(scan.LineNumber()) + u':';
        matchedLines += line;
        matchedLines += u'\n';
    }
    // After an interrupt the count is 0, yet matchedLines keeps the lines gathered so far.
    return interrupted(interrupt) ? 0 : count;
}

} // namespace pellusk
