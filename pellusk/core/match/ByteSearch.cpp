#include "pellusk/core/match/ByteSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellusk {

namespace {

// The first occurrence of needle (n >= 2 bytes) in hay[0, size): sixteen places at a time are
// tested for the needle's first and last byte, and only where both agree is the rest compared.
// Text that makes many such places agree without a match (a needle of one repeated byte in a run
// of it) could make that slow: once the comparing costs more than the bytes passed, the rest is
// left to memmem, which is linear in any case.
qsizetype findExact(const unsigned char* hay, qsizetype size, const unsigned char* needle, qsizetype n)
{
    qsizetype pos = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(needle[n - 1]));
    qsizetype compared = 0;
    for (; pos + n - 1 + 16 <= size; pos += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + pos));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + pos + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(hay + pos + bit + 1, needle + 1, size_t(n - 2)) == 0)
                return pos + bit;
            compared += n;
            mask &= mask - 1;
        }
        if (compared > pos + 4096)
            break;
    }
#endif
    if (size - pos < n)
        return -1;
    const void* hit = ::memmem(hay + pos, size_t(size - pos), needle, size_t(n));
    return hit ? static_cast<const unsigned char*>(hit) - hay : -1;
}

inline unsigned char fold(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

} // namespace

ByteSearcher::ByteSearcher(QByteArrayView needle, bool foldAscii) : m_needle(needle.toByteArray()), m_fold(foldAscii)
{
    if (!m_fold)
        return;
    for (char& c : m_needle)
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    const qsizetype n = m_needle.size();
    for (qsizetype& shift : m_shift)
        shift = n;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(m_needle[i]);
        m_shift[b] = n - 1 - i;
        if (b >= 'a' && b <= 'z')
            m_shift[b - ('a' - 'A')] = n - 1 - i;
    }
}

qsizetype ByteSearcher::FindIn(QByteArrayView haystack, qsizetype from) const
{
    const qsizetype n = m_needle.size();
    if (n == 0 || from < 0 || haystack.size() - from < n)
        return -1;
    const auto* hay = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
    if (!m_fold) {
        if (n == 1) {
            const void* hit = std::memchr(hay + from, needle[0], size_t(haystack.size() - from));
            return hit ? static_cast<const unsigned char*>(hit) - hay : -1;
        }
        const qsizetype hit = findExact(hay + from, haystack.size() - from, needle, n);
        return hit < 0 ? -1 : from + hit;
    }
    // Horspool over folded bytes.
    const unsigned char last = needle[n - 1];
    for (qsizetype pos = from; pos + n <= haystack.size();) {
        const unsigned char b = hay[pos + n - 1];
        if (fold(b) == last) {
            qsizetype i = 0;
            while (i < n - 1 && fold(hay[pos + i]) == needle[i])
                ++i;
            if (i == n - 1)
                return pos;
        }
        pos += m_shift[b];
    }
    return -1;
}

} // namespace pellusk
