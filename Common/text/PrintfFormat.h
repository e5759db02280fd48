#pragma once
// printf-style formatting into a QString, for the log and the other places that keep their
// C format texts ("%s\tErrorCode: [%ld]=%s", "%I64d KB", "%.2f MB").
//
// Arguments are typed at the call, so a QString goes to "%s" (or "%ls", "%S") as it is and
// integers of any width go to "%d", "%ld", "%I64d", "%llu"... alike: the length modifiers of
// the format are accepted and ignored. Supported conversions: d i u o x X c s S f F e E g G
// a A p and "%%"; "*" takes a width or precision from the arguments. A conversion without an
// argument, or with an argument of the other kind, prints what it has (a string argument of a
// number conversion prints the string; a missing argument prints nothing) instead of reading
// memory it was not given.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>
#include <type_traits>

/// One argument of FormatPrintf.
class PrintfArg {
public:
    enum class Kind { Signed, Unsigned, Double, Text, Pointer };

    PrintfArg(const QString& s) : m_kind(Kind::Text), m_text(s) {}
    PrintfArg(QStringView s) : m_kind(Kind::Text), m_text(s.toString()) {}
    PrintfArg(const char* s) : m_kind(Kind::Text), m_text(s ? QString::fromUtf8(s) : QString()) {}
    PrintfArg(const char16_t* s) : m_kind(Kind::Text), m_text(s ? QString::fromUtf16(s) : QString()) {}
    PrintfArg(const wchar_t* s) : m_kind(Kind::Text), m_text(s ? QString::fromWCharArray(s) : QString()) {}
    PrintfArg(const QByteArray& s) : m_kind(Kind::Text), m_text(QString::fromUtf8(s)) {}
    PrintfArg(QChar c) : m_kind(Kind::Unsigned), m_unsigned(c.unicode()) {}
    PrintfArg(char c) : m_kind(Kind::Signed), m_signed(static_cast<unsigned char>(c)) {}
    PrintfArg(bool b) : m_kind(Kind::Signed), m_signed(b ? 1 : 0) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    PrintfArg(T v) : m_kind(Kind::Signed), m_signed(v) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    PrintfArg(T v) : m_kind(Kind::Unsigned), m_unsigned(v) {}
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    PrintfArg(T v) : PrintfArg(static_cast<std::underlying_type_t<T>>(v)) {}
    PrintfArg(double v) : m_kind(Kind::Double), m_double(v) {}
    PrintfArg(const void* p) : m_kind(Kind::Pointer), m_unsigned(reinterpret_cast<quintptr>(p)) {}

    Kind kind() const { return m_kind; }
    qint64 toSigned() const;
    quint64 toUnsigned() const;
    double toDouble() const;
    QString toText() const;

private:
    template <typename T>
    T numberAs() const;

    Kind m_kind;
    qint64 m_signed = 0;
    quint64 m_unsigned = 0;
    double m_double = 0;
    QString m_text;
};

/// Formats like the C library's printf, with the arguments' own types (see above).
QString FormatPrintf(QStringView format, std::initializer_list<PrintfArg> args);

template <typename... Args>
QString FormatText(const QString& format, const Args&... args)
{
    return FormatPrintf(format, {PrintfArg(args)...});
}

template <typename... Args>
QString FormatText(const char* format, const Args&... args)
{
    return FormatPrintf(QString::fromUtf8(format), {PrintfArg(args)...});
}
