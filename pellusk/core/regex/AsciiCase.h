#pragma once
// The search program's case folding: only the ASCII letters A to Z become a to z; every other
// character compares exactly, also when case is ignored. Patterns, search texts and lines are
// all folded this way, so that positions in a folded copy are positions in the original.
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace pellusk {

inline char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

/// s with A..Z lower-cased in place (the rest untouched).
inline void LowerAsciiInPlace(QString& s)
{
    for (QChar& c : s)
        c = QChar(FoldAscii(c.unicode()));
}

/// A copy of s with A..Z lower-cased.
inline QString LowerAscii(QStringView s)
{
    QString copy = s.toString();
    LowerAsciiInPlace(copy);
    return copy;
}

} // namespace pellusk
