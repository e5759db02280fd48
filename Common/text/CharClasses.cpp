/*
 * Classifies one UTF-16 unit at a time, so each half of a surrogate pair, lying above 127, counts
 * as a word character.
 */
#include "Common/text/CharClasses.h"

#include <cwctype>

bool IsWordStartChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 128 || u == u'_' || std::iswalpha(wint_t(u));
}

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 128 || u == u'_' || std::iswalnum(wint_t(u));
}

bool IsSpaceChar(QChar c)
{
    return std::iswspace(wint_t(c.unicode())) != 0;
}

bool IsSameTextNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
