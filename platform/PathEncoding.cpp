#include "PathEncoding.h"

namespace plat {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;   // byte b (0x80..0xFF) <-> U+DC00 + b
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at data[0..size), or 0 when the bytes there do not begin
// one. The ranges of the second byte exclude overlong forms, the encoded surrogates (U+D800..
// U+DFFF) and code points above U+10FFFF.
int validSequenceLength(const unsigned char* data, qsizetype size, char32_t& codePoint)
{
    const unsigned char b0 = data[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        codePoint = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        codePoint = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        codePoint = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (size < length || data[1] < low || data[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(data[i]))
            return 0;
        codePoint = (codePoint << 6) | (data[i] & 0x3F);
    }
    return length;
}

bool isEscape(char16_t unit)
{
    return unit >= kFirstEscape && unit <= kLastEscape;
}

// True when displayPath shows the text otherwise than it is.
bool hasUndisplayableUnits(const QString& path)
{
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = path.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// True when every unit is below 0x80: the text's bytes are its units, one for one.
template <typename Unit>
bool allAscii(const Unit* units, qsizetype size)
{
    unsigned any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= units[i];
    return any < 0x80;
}

} // namespace

QByteArray encodePath(const QString& path)
{
    // A compare turns every path it opens into bytes, and nearly all are ASCII: those are one
    // narrowing copy, without the per-unit appends of the general case.
    if (allAscii(reinterpret_cast<const char16_t*>(path.constData()), path.size()))
        return path.toLatin1();
    QByteArray out;
    out.reserve(path.size());
    const char16_t* units = reinterpret_cast<const char16_t*>(path.constData());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            out.append(char(u));
        } else if (u < 0x800) {
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t c = QChar::surrogateToUcs4(u, units[++i]);
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (isEscape(u)) {
            out.append(char(u - kEscapeBase));
        } else if (QChar::isSurrogate(u)) {
            return QByteArray();   // names no file: see the header
        } else {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

QString decodePath(const QByteArray& bytes)
{
    if (allAscii(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = 0;
        const int length = validSequenceLength(data + i, size - i, c);
        if (length == 0) {
            // One byte at a time: the bytes after it may begin a valid sequence of their own.
            out.append(QChar(char16_t(kEscapeBase + data[i])));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += length;
    }
    return out;
}

QString localFileOfUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString local = url.toLocalFile();
    // The bytes as the URL carries them: toLocalFile decodes %HH sequences as UTF-8 only.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || !url.host().isEmpty())
        return local;   // a host names a share: no local bytes of ours to take
    return decodePath(bytes);
}

QStringList decodeArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodePath(QByteArray(argv[i])));
    return arguments;
}

QString displayPath(const QString& path)
{
    if (!hasUndisplayableUnits(path))
        return path;
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(path.size() + 8);
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < size && path.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(path.at(++i));
        } else if (isEscape(c.unicode())) {
            const unsigned byte = c.unicode() - kEscapeBase;
            out.append(QLatin1String("\\x"));
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0xF]));
        } else if (c.isSurrogate()) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace plat
