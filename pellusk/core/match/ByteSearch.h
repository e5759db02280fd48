#pragma once
// Finding a run of bytes in a file's bytes: the binary-file search, and the check that lets a
// text search pass over the lines (or whole files) that cannot hold the text.
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

namespace pellusk {

/// A needle prepared once for many searches.
class ByteSearcher {
public:
    /// foldAscii: the bytes A..Z and a..z compare equal (for the text of a case-insensitive
    /// search; in UTF-16 this may find a few places that are no match, never miss one).
    ByteSearcher(QByteArrayView needle, bool foldAscii);
    /// The offset of the first occurrence in haystack at or after from; -1 when none (also for
    /// an empty needle).
    qsizetype FindIn(QByteArrayView haystack, qsizetype from = 0) const;

private:
    QByteArray m_needle;
    bool m_fold = false;
    qsizetype m_shift[256] = {};
};

} // namespace pellusk
