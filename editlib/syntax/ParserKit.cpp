/*
 * Answers the questions the line parsers ask about a word: which characters belong to it, whether
 * a keyword list holds it, whether it is a number, and what stands next to it. ClassifyWord
 * combines these answers into one colour block. LineScan remembers its last number check and its
 * last run of blanks, so repeated questions about the same place are cheap.
 */
#include "editlib/syntax/ParserKit.h"

#include "Common/text/CharClasses.h"

namespace syntax_detail {

bool IsWordCharAt(char16_t c) { return IsWordChar(QChar(c)); }
bool IsWordStartCharAt(char16_t c) { return IsWordStartChar(QChar(c)); }
// Zero is excluded before the class test, so it always ends a run of blanks.
bool IsSpaceCharAt(char16_t c) { return c != 0 && IsSpaceChar(QChar(c)); }

bool LineScan::isNumber(int start, int end)
{
    if (start < 0 || end <= start)
        return false;
    // The remembered result only holds for the same start and an end that has not moved back.
    if (start != m_numberStart || end < m_numberScanned) {
        m_numberStart = start;
        m_numberScanned = start;
        m_hexSoFar = true;
        m_decimalSoFar = true;
    }
    // Both forms are properties of every code unit of the word, so a word that grows is checked
    // only over its new part.
    for (int k = m_numberScanned; k < end && (m_hexSoFar || m_decimalSoFar); ++k) {
        const char16_t c = at(k);
        const int offset = k - start;
        if (m_hexSoFar) {
            if (offset == 0)
                m_hexSoFar = c == u'0';
            else if (offset == 1)
                m_hexSoFar = c == u'x';
            else
                m_hexSoFar = IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        }
        if (m_decimalSoFar) {
            if (offset == 0)
                m_decimalSoFar = IsDigit(c);
            else
                m_decimalSoFar = IsDigit(c) || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
        }
    }
    m_numberScanned = end;
    // "0x" alone is no number, as a digit must follow; "1.5e-3" passes the decimal form.
    return (m_hexSoFar && end - start > 2) || m_decimalSoFar;
}

int LineScan::nextNonSpace(int from)
{
    if (from < 0)
        from = 0;
    // With blanks at 3 to 5 the stored range is 3 to 6, and any start within it leads to 6.
    if (from >= m_spaceFrom && from <= m_spaceTo)
        return m_spaceTo;
    int k = from;
    while (k < m_length && IsSpaceCharAt(at(k)))
        ++k;
    m_spaceFrom = from;
    m_spaceTo = k;
    return k;
}

char16_t LineScan::previousNonSpace(int pos)
{
    for (int k = pos - 1; k >= 0; --k) {
        const char16_t c = at(k);
        if (!IsSpaceCharAt(c))
            return c;
    }
    return 0;
}

bool LineScan::inList(KeywordListId list, int start, int end) const
{
    if (start < 0 || end <= start || end > m_length)
        return false;
    const KeywordList& keywords = Keywords(list);
    // Words longer than the longest entry are rejected before they add to ParseSteps.
    if (end - start > keywords.maxLength())
        return false;
    ParseSteps() += quint64(end - start);
    return keywords.contains(m_chars + start, end - start);
}

int ListColorOf(const LineScan& line, const ListSet& lists, int start, int end)
{
    for (int k = 0; k < lists.count; ++k) {
        const ListColor& entry = lists.lists[std::size_t(k)];
        if (line.inList(entry.list, start, end))
            return entry.color;
    }
    return -1;
}

bool ClassifyWord(LineScan& line, const ListSet& lists, bool functionNames, int start, int end)
{
    if (const int color = ListColorOf(line, lists, start, end); color >= 0) {
        line.addBlock(start, color);
        return true;
    }
    if (line.isNumber(start, end)) {
        line.addBlock(start, ColorNumber);
        return true;
    }
    if (functionNames && line.parenthesisFollows(end)) {
        line.addBlock(start, ColorFunctionName);
        return true;
    }
    // No block was added, so the caller can apply a rule of its own.
    return false;
}

} // namespace syntax_detail
