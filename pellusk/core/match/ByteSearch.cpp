#include "pellusk/core/match/ByteSearch.h"

#include <cstring>

namespace pellusk {

namespace {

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
        const void* hit = ::memmem(hay + from, size_t(haystack.size() - from), needle, size_t(n));
        return hit ? static_cast<const unsigned char*>(hit) - hay : -1;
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
