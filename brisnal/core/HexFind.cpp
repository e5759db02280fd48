/*
 * Turns a search text into bytes and looks for them in a PieceBuffer, forwards or backwards,
 * wrapping round from a position that is not 0. FindBytes gets the pattern from FindPattern, hands
 * it to a Matcher and searches up to three ranges in turn until one gives a hit. The Matcher jumps
 * between places of the pattern's first byte within contiguous spans and compares the whole
 * pattern only there. Case is ignored only for ASCII searches, through a table built for the ANSI
 * code page.
 */
#include "brisnal/core/HexFind.h"

#include "platform/CodePage.h"

#include <array>
#include <cstring>
#include <optional>

namespace brisnal {

// Only the ASCII digits and letters count, in either case; digits of other scripts give -1.
// Callers test for a negative result before using the value as half a byte.
int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The other-case form of each byte in the ANSI code page: letters of a single-byte page fold
// with their partners there; where the ANSI page is UTF-8 only ASCII letters stand alone in a
// byte.
std::array<unsigned char, 256> CaseFoldTable()
{
    // A byte starts as its own partner and keeps that when it has no other case or when the other
    // case does not fit in one byte of the page. For letters the table swaps: 'A' gives 'a' and
    // 'a' gives 'A'.
    std::array<unsigned char, 256> table{};
    const int codePage = plat::systemAnsiCodePage();
    const bool singleByte = plat::isSingleByteCodePage(codePage);
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
        if (b < 128 || singleByte) {
            const QString text = plat::toUtf16(QByteArray(1, char(b)), codePage);
            for (const QString& other : {text.toLower(), text.toUpper()}) {
                if (other == text)
                    continue;
                bool lossy = false;
                const QByteArray back = plat::fromUtf16(other, codePage, &lossy);
                if (!lossy && back.size() == 1)
                    table[b] = static_cast<unsigned char>(back[0]);
            }
        }
    }
    return table;
}

// Holds the buffer by reference, so it must not outlive it, and needs a pattern of at least one
// byte, because the constructor reads the first. FindBytes turns empty patterns away before making
// one.
class Matcher {
public:
    Matcher(const PieceBuffer& buffer, const QByteArray& pattern, bool ignoreCase)
        : m_buffer(buffer), m_pattern(pattern), m_ignoreCase(ignoreCase)
    {
        if (ignoreCase)
            m_fold = CaseFoldTable();
        m_first = static_cast<unsigned char>(pattern[0]);
        m_firstOther = ignoreCase ? m_fold[m_first] : m_first;
    }

    /// Last offset at which a match can start.
    qint64 LastStart() const { return m_buffer.size() - m_pattern.size(); }

    bool MatchesAt(qint64 offset) const
    {
        if (offset < 0 || offset > LastStart())
            return false;
        for (qsizetype i = 0; i < m_pattern.size(); ++i) {
            const unsigned char have = m_buffer.at(offset + i);
            const auto want = static_cast<unsigned char>(m_pattern[i]);
            // The table swaps case and does not lower it, so an exact match has to be accepted
            // separately: for 'a' wanted, 'a' passes the first test and 'A' the second.
            if (have != want && !(m_ignoreCase && m_fold[have] == want))
                return false;
        }
        return true;
    }

    /// The first match starting in from..to (both included), or none.
    std::optional<qint64> First(qint64 from, qint64 to) const
    {
        // A match starting after LastStart would run past the end of the buffer. The cut also lets
        // FindBytes pass the buffer's size as the upper bound.
        to = std::min(to, LastStart());
        for (qint64 p = std::max<qint64>(from, 0); p <= to;) {
            const PieceBuffer::Span span = m_buffer.SpanAt(p);
            const qint64 n = std::min(span.size, to - p + 1);
            // The span only limits the hunt for a first byte. MatchesAt reads through the buffer
            // by offset, so a match that begins in one span and ends in the next is found too.
            const qint64 hit = FirstCandidate(span.data, n);
            if (hit < 0) {
                p += n;
                continue;
            }
            if (MatchesAt(p + hit))
                return p + hit;
            // Moves on by one byte and not by the pattern's length, so overlapping starts are not
            // missed: "aab" in "aaab" fails at 0 and is found at 1.
            p += hit + 1;
        }
        return std::nullopt;
    }

    /// The last match starting in from..to (both included), or none.
    std::optional<qint64> Last(qint64 from, qint64 to) const
    {
        from = std::max<qint64>(from, 0);
        // Here end is one past the last start still to be tried, which is why the included bound
        // gets + 1.
        for (qint64 end = std::min(to, LastStart()) + 1; end > from;) {
            const PieceBuffer::Span span = m_buffer.SpanBefore(end);
            const qint64 n = std::min(span.size, end - from);
            // The span may begin before from; only its last n bytes lie in the range. Index 0 of
            // data is therefore offset end - n.
            const unsigned char* data = span.data + (span.size - n);
            const qint64 hit = LastCandidate(data, n);
            if (hit < 0) {
                end -= n;
                continue;
            }
            if (MatchesAt(end - n + hit))
                return end - n + hit;
            // The failed candidate becomes the new excluded end, so it is not tried again and the
            // loop always gets shorter.
            end = end - n + hit;
        }
        return std::nullopt;
    }

private:
    // Candidates are the places of the pattern's first byte (or its other case).
    qint64 FirstCandidate(const unsigned char* data, qint64 n) const
    {
        const void* a = std::memchr(data, m_first, size_t(n));
        const qint64 hit = a ? static_cast<const unsigned char*>(a) - data : -1;
        if (m_firstOther == m_first)
            return hit;
        // Only the bytes before the first hit are searched for the other case, so anything found
        // here lies earlier and wins. With no hit the whole stretch is searched.
        const void* b = std::memchr(data, m_firstOther, size_t(hit >= 0 ? hit : n));
        return b ? static_cast<const unsigned char*>(b) - data : hit;
    }

    qint64 LastCandidate(const unsigned char* data, qint64 n) const
    {
        const void* a = ::memrchr(data, m_first, size_t(n));
        const qint64 hit = a ? static_cast<const unsigned char*>(a) - data : -1;
        if (m_firstOther == m_first)
            return hit;
        // With no hit this is 0 and the whole stretch is searched; otherwise only the bytes behind
        // the hit, where a find in the other case is the later one.
        const qint64 after = hit + 1;
        const void* b = ::memrchr(data + after, m_firstOther, size_t(n - after));
        return b ? static_cast<const unsigned char*>(b) - data : hit;
    }

    const PieceBuffer& m_buffer;
    const QByteArray m_pattern;
    const bool m_ignoreCase;
    std::array<unsigned char, 256> m_fold{};
    unsigned char m_first = 0;
    unsigned char m_firstOther = 0;
};

} // namespace

QByteArray FindPattern(int type, const QString& text)
{
    if (type == kFindAscii)
        return plat::fromUtf16(text, plat::kCpAcp);
    QString digits;
    for (const QChar c : text) {
        // Blanks are dropped wherever they stand, also between the two digits of a byte, so "4 14
        // 2" reads as 41 42.
        if (IsBlank(c))
            continue;
        if (HexDigitValue(c) < 0)
            return {};
        digits += c;
    }
    QByteArray bytes;
    // A last digit without a partner is left out: "414" searches for 41 alone, and a single digit
    // gives an empty pattern, which FindBytes reports as not found.
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1]));
    return bytes;
}

int FindBytes(int type, const QString& text, const PieceBuffer& buffer, qint64& position, bool forward,
              bool fromCurrent, bool matchCase)
{
    const QByteArray pattern = FindPattern(type, text);
    if (pattern.isEmpty() || pattern.size() > buffer.size())
        return 0;
    const Matcher matcher(buffer, pattern, type == kFindAscii && !matchCase);
    const bool mayWrap = position != 0;
    const qint64 start = fromCurrent ? position + 1 : 0;
    const qint64 end = buffer.size();

    std::optional<qint64> hit;
    if (forward) {
        // With matches at 2, 10 and 20, a search from the current position 10 gives 20, and the
        // next one wraps to 2. The wrapped range includes position itself, so a lone match is
        // found again.
        hit = matcher.First(start, end);
        if (!hit && mayWrap)
            hit = matcher.First(0, position);
    } else {
        // The last match before position; when there is none, the last match after it (which
        // a wrapped search reaches last), and at last the match at position itself.
        if (mayWrap)
            hit = matcher.Last(0, position - 1);
        if (!hit)
            hit = matcher.Last(start, end);
        if (!hit && mayWrap)
            hit = matcher.Last(position, position);
    }
    if (!hit)
        return 0;
    // The position changes only on a hit. The result is the pattern's length in bytes, so the
    // match covers position to position + result - 1, and 0 means none.
    position = *hit;
    return int(pattern.size());
}

QString FindResultText(const QString& text, int type, bool matchCase, bool forward, bool found)
{
    if (!found) {
        // Both values go into one arg call, which fills the places in a single pass; with two
        // calls in a row a "%2" typed by the user could be taken for a place.
        return QStringLiteral("The following specified %1 string was not found: %2")
            .arg(type == kFindAscii ? QStringLiteral("ASCII") : QStringLiteral("Hex"), text);
    }
    QString result = QStringLiteral("Find (%1) \"%2\"")
                         .arg(type == kFindAscii ? QStringLiteral("ASCII string") : QStringLiteral("Hex string"), text);
    if (matchCase)
        result += QStringLiteral(", Match case");
    if (!forward)
        result += QStringLiteral(", Backwards");
    return result;
}

} // namespace brisnal
