#include "Common/text/PrintfFormat.h"

#include <cstdio>
#include <limits>
#include <string>

namespace {

// A double converted to an integer type: NaN is 0 and values beyond the range stop at its
// limits, where a plain cast would be undefined.
template <typename T>
T integerOf(double d)
{
    if (!(d == d))
        return 0;
    if (d <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (d >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

} // namespace

template <typename T>
T PrintfArg::numberAs() const
{
    switch (m_kind) {
    case Kind::Signed: return static_cast<T>(m_signed);
    case Kind::Unsigned:
    case Kind::Pointer: return static_cast<T>(m_unsigned);
    case Kind::Double:
        if constexpr (std::is_floating_point_v<T>)
            return m_double;
        else
            return integerOf<T>(m_double);
    case Kind::Text: return 0;
    }
    return 0;
}

qint64 PrintfArg::toSigned() const
{
    return numberAs<qint64>();
}

quint64 PrintfArg::toUnsigned() const
{
    return numberAs<quint64>();
}

double PrintfArg::toDouble() const
{
    return numberAs<double>();
}

QString PrintfArg::toText() const
{
    switch (m_kind) {
    case Kind::Signed: return QString::number(m_signed);
    case Kind::Unsigned: return QString::number(m_unsigned);
    case Kind::Pointer: return QStringLiteral("0x") + QString::number(m_unsigned, 16);
    case Kind::Double: return QString::number(m_double);
    case Kind::Text: return m_text;
    }
    return {};
}

namespace {

struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
    bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

// Runs snprintf with one numeric conversion rebuilt as "%" flags width .precision length
// letter, with the value of the matching C type.
template <typename T>
QString cFormat(const Conversion& conv, const char* length, T value)
{
    std::string fmt = "%" + conv.flags;
    if (conv.width >= 0)
        fmt += std::to_string(conv.width);
    if (conv.precision >= 0) {
        fmt += '.';
        fmt += std::to_string(conv.precision);
    }
    fmt += length;
    fmt += conv.conversion;
    char small[128];
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0)
        return {};
    if (n < static_cast<int>(sizeof small))
        return QString::fromLatin1(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    return QString::fromLatin1(big.data(), n);
}

QString padded(const QString& text, const Conversion& conv)
{
    if (conv.width < 0 || text.size() >= conv.width)
        return text;
    const QString fill(conv.width - text.size(), u' ');
    return conv.leftAlign() ? text + fill : fill + text;
}

// A width or precision read from the format: at most kMaxField, so that no field asks for more
// memory than a line of text could use.
constexpr int kMaxField = 4096;

// The decimal digits at format[j] on as a count (j moves past them); -1 when there are none.
int readCount(QStringView format, qsizetype& j)
{
    int count = -1;
    while (j < format.size() && format[j].isDigit() && format[j].unicode() < 128) {
        count = qMin((count < 0 ? 0 : count) * 10 + (format[j].unicode() - '0'), kMaxField);
        ++j;
    }
    return count;
}

// A "*" width or precision; a missing argument counts as 0.
qint64 fieldFrom(const PrintfArg* a)
{
    return a ? a->toSigned() : 0;
}

// A number conversion of argument a: a text argument prints as the text (padded to the width),
// a missing one prints nothing, a number goes through format.
template <typename Format>
QString numberText(const PrintfArg* a, const Conversion& conv, Format format)
{
    if (!a)
        return {};
    if (a->kind() == PrintfArg::Kind::Text)
        return padded(a->toText(), conv);
    return format(*a);
}

} // namespace

QString FormatPrintf(QStringView format, std::initializer_list<PrintfArg> args)
{
    QString out;
    out.reserve(format.size() + 16 * static_cast<qsizetype>(args.size()));
    const PrintfArg* next = args.begin();
    const PrintfArg* const end = args.end();
    auto take = [&]() -> const PrintfArg* { return next != end ? next++ : nullptr; };

    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        Conversion conv;
        while (j < n && QStringView(u"-+ #0").contains(format[j]))
            conv.flags += static_cast<char>(format[j++].unicode());
        if (j < n && format[j] == u'*') {
            const qint64 w = fieldFrom(take());
            if (w < 0)
                conv.flags += '-';
            conv.width = static_cast<int>(qMin<qint64>(qAbs(w), kMaxField));
            ++j;
        } else {
            conv.width = readCount(format, j);
        }
        if (j < n && format[j] == u'.') {
            ++j;
            if (j < n && format[j] == u'*') {
                const qint64 p = fieldFrom(take());
                conv.precision = p < 0 ? -1 : static_cast<int>(qMin<qint64>(p, kMaxField));
                ++j;
            } else {
                conv.precision = qMax(readCount(format, j), 0);
            }
        }
        // Length modifiers, including the Microsoft ones (I64, I32, I); the argument carries
        // its own width.
        for (;;) {
            if (j < n && QStringView(u"hlLqjzt").contains(format[j])) {
                ++j;
            } else if (j < n && format[j] == u'I') {
                ++j;
                if (j + 1 < n && ((format[j] == u'6' && format[j + 1] == u'4') || (format[j] == u'3' && format[j + 1] == u'2')))
                    j += 2;
            } else {
                break;
            }
        }
        if (j >= n) {
            // An unfinished conversion at the end is copied as written.
            out += format.mid(i);
            break;
        }
        conv.conversion = static_cast<char>(format[j].unicode() < 128 ? format[j].unicode() : '?');
        const PrintfArg* a = nullptr;
        switch (conv.conversion) {
        case 'd':
        case 'i':
            out += numberText(take(), conv, [&](const PrintfArg& arg) {
                return cFormat(conv, "ll", static_cast<long long>(arg.toSigned()));
            });
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            out += numberText(take(), conv, [&](const PrintfArg& arg) {
                return cFormat(conv, "ll", static_cast<unsigned long long>(arg.toUnsigned()));
            });
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            out += numberText(take(), conv, [&](const PrintfArg& arg) { return cFormat(conv, "", arg.toDouble()); });
            break;
        case 'c': {
            a = take();
            QString ch;
            if (a && a->kind() == PrintfArg::Kind::Text)
                ch = a->toText().left(1);
            else if (a) {
                const quint64 code = a->toUnsigned();
                if (code > 0xffff && code <= 0x10ffff) {
                    const char32_t wide = static_cast<char32_t>(code);
                    ch = QString::fromUcs4(&wide, 1);
                } else {
                    ch = QChar(static_cast<char16_t>(code));
                }
            }
            out += padded(ch, conv);
            break;
        }
        case 's':
        case 'S': {
            a = take();
            QString text = a ? a->toText() : QString();
            if (conv.precision >= 0 && text.size() > conv.precision)
                text.truncate(conv.precision);
            out += padded(text, conv);
            break;
        }
        case 'p':
            a = take();
            out += padded(a ? QStringLiteral("0x") + QString::number(a->toUnsigned(), 16) : QString(), conv);
            break;
        default:
            // Unknown conversion (including %n): copied as written, no argument used.
            out += format.mid(i, j - i + 1);
            break;
        }
        i = j;
    }
    return out;
}
