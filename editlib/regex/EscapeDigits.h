#pragma once
// The digits of a numeric escape, shared by patterns and replacement templates.
#include <QtCore/QStringView>

/// The value of exactly count ASCII digits of base (8, 10 or 16, hexadecimal in either case)
/// at s[i]; -1 when one is missing or not a digit of the base.
inline int EscapeDigits(QStringView s, qsizetype i, int count, int base)
{
    if (i < 0 || i + count > s.size())
        return -1;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = s[i + k].unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 99;
        if (digit >= base)
            return -1;
        value = value * base + digit;
    }
    return value;
}
