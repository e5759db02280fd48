#include "platform/CodePage.h"

#include <QtCore/QHash>
#include <QtCore/QtEndian>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

namespace plat {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kHostUtf16 = "UTF-16LE";
#else
constexpr const char* kHostUtf16 = "UTF-16BE";
#endif

struct CodePageNames {
    int codePage;
    bool singleByte;
    const char* iconvNames;   // space-separated, tried in order: the first that iconv knows is used
    const char* aliases;      // further charset names meaning this code page
};

// Windows code pages and what glibc calls them. Where glibc has two tables under similar
// names, the one that matches the Windows table comes first (CP932 has the Microsoft
// extensions that SHIFT_JIS lacks; TIS-620 lacks the euro sign of 874, so it is only an alias).
const CodePageNames kCodePages[] = {
    {37, true, "IBM037 CP037", "EBCDIC-CP-US"},
    {437, true, "IBM437 CP437", ""},
    {500, true, "IBM500 CP500", ""},
    {737, true, "CP737", ""},
    {775, true, "IBM775 CP775", ""},
    {850, true, "IBM850 CP850", ""},
    {852, true, "IBM852 CP852", ""},
    {855, true, "IBM855 CP855", ""},
    {857, true, "IBM857 CP857", ""},
    {858, true, "IBM858 CP858", ""},
    {860, true, "IBM860 CP860", ""},
    {861, true, "IBM861 CP861", ""},
    {862, true, "IBM862 CP862", ""},
    {863, true, "IBM863 CP863", ""},
    {864, true, "IBM864 CP864", ""},
    {865, true, "IBM865 CP865", ""},
    {866, true, "IBM866 CP866", ""},
    {869, true, "IBM869 CP869", ""},
    {874, true, "CP874 WINDOWS-874", "TIS-620 ISO-8859-11"},
    {932, false, "CP932 WINDOWS-31J SHIFT_JIS", "SJIS MS_KANJI CSSHIFTJIS"},
    {936, false, "CP936 GBK", "GB2312 EUC-CN CSGB2312"},
    {949, false, "CP949 UHC", "KS_C_5601-1987 KSC5601"},
    {950, false, "CP950 BIG5", "BIG-5 CSBIG5"},
    {1026, true, "IBM1026 CP1026", ""},
    {1047, true, "IBM1047 CP1047", ""},
    {1140, true, "IBM1140 CP1140", ""},
    {1200, false, "UTF-16LE", "UTF-16 UCS-2 UCS-2LE UNICODE"},
    {1201, false, "UTF-16BE", "UCS-2BE UNICODEFFFE"},
    {1250, true, "CP1250 WINDOWS-1250", ""},
    {1251, true, "CP1251 WINDOWS-1251", ""},
    {1252, true, "CP1252 WINDOWS-1252", "MS-ANSI"},
    {1253, true, "CP1253 WINDOWS-1253", ""},
    {1254, true, "CP1254 WINDOWS-1254", ""},
    {1255, true, "CP1255 WINDOWS-1255", ""},
    {1256, true, "CP1256 WINDOWS-1256", ""},
    {1257, true, "CP1257 WINDOWS-1257", ""},
    {1258, true, "CP1258 WINDOWS-1258", ""},
    {1361, false, "JOHAB CP1361", ""},
    {10000, true, "MACINTOSH MAC", "MACROMAN"},
    {10007, true, "MAC-CYRILLIC MACCYRILLIC", ""},
    {10029, true, "MAC-CENTRALEUROPE", ""},
    {12000, false, "UTF-32LE", "UTF-32 UCS-4LE"},
    {12001, false, "UTF-32BE", "UCS-4BE"},
    {20127, true, "US-ASCII ANSI_X3.4-1968 ASCII", "US ISO646-US CP367 IBM367"},
    {20866, true, "KOI8-R", "CSKOI8R"},
    {21866, true, "KOI8-U", ""},
    {28591, true, "ISO-8859-1", "LATIN1 L1 IBM819 CP819"},
    {28592, true, "ISO-8859-2", "LATIN2 L2"},
    {28593, true, "ISO-8859-3", "LATIN3 L3"},
    {28594, true, "ISO-8859-4", "LATIN4 L4"},
    {28595, true, "ISO-8859-5", "CYRILLIC"},
    {28596, true, "ISO-8859-6", "ARABIC"},
    {28597, true, "ISO-8859-7", "GREEK"},
    {28598, true, "ISO-8859-8", "HEBREW"},
    {28599, true, "ISO-8859-9", "LATIN5 L5"},
    {28603, true, "ISO-8859-13", "LATIN7 L7"},
    {28605, true, "ISO-8859-15", "LATIN9 LATIN-9"},
    {50220, false, "ISO-2022-JP", "CSISO2022JP"},
    {51932, false, "EUC-JP", ""},
    {51949, false, "EUC-KR", ""},
    {54936, false, "GB18030", ""},
    {65000, false, "UTF-7", ""},
    {65001, false, "UTF-8", ""},
};

const CodePageNames* findCodePage(int codePage)
{
    for (const CodePageNames& entry : kCodePages) {
        if (entry.codePage == codePage)
            return &entry;
    }
    return nullptr;
}

QList<QByteArray> splitNames(const char* names)
{
    return QByteArray(names).split(' ');
}

// "iso_8859-1", "ISO8859-1" and "ISO-8859-1" are one charset.
QByteArray normalisedName(const QByteArray& name)
{
    QByteArray out;
    for (char c : name) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            out += c;
        else if (c >= 'a' && c <= 'z')
            out += char(c - 'a' + 'A');
    }
    return out;
}

bool ownCodec(int codePage)
{
    return codePage == kCpUtf8 || codePage == kCpUtf16LE || codePage == kCpUtf16BE;
}

/// The conversion descriptor; closed with the owner.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            ::iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return m_cd != iconv_t(-1); }
    iconv_t get() const { return m_cd; }
    void reset() { ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

// The iconv name of a code page, probed once per code page: glibc builds differ in which
// of the names they carry.
QByteArray probedIconvName(int codePage)
{
    static std::mutex mutex;
    static std::map<int, QByteArray> probed;

    const CodePageNames* entry = findCodePage(codePage);
    if (!entry)
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    auto found = probed.find(codePage);
    if (found != probed.end())
        return found->second;
    QByteArray result;
    for (const QByteArray& name : splitNames(entry->iconvNames)) {
        Iconv decoder(kHostUtf16, name.constData());
        Iconv encoder(name.constData(), kHostUtf16);
        if (decoder.valid() && encoder.valid()) {
            result = name;
            break;
        }
    }
    probed[codePage] = result;
    return result;
}

// ---- single-byte code pages: a table each, both ways ----

struct SingleByteTable {
    char16_t toUnicode[256];
    QHash<char16_t, uchar> fromUnicode;
};

std::unique_ptr<SingleByteTable> buildSingleByteTable(const QByteArray& iconvName)
{
    Iconv cd(kHostUtf16, iconvName.constData());
    if (!cd.valid())
        return nullptr;
    auto table = std::make_unique<SingleByteTable>();
    bool defined[256];
    for (int value = 0; value < 256; ++value) {
        char byte = char(value);
        char16_t units[8];
        char* in = &byte;
        size_t inLeft = 1;
        char* out = reinterpret_cast<char*>(units);
        size_t outLeft = sizeof units;
        cd.reset();
        const size_t result = ::iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        // Some tables hold a character back for a combining mark that may follow.
        if (result != size_t(-1))
            ::iconv(cd.get(), nullptr, nullptr, &out, &outLeft);
        const size_t produced = (sizeof units - outLeft) / sizeof(char16_t);
        defined[value] = result != size_t(-1) && inLeft == 0 && produced == 1;
        if (defined[value])
            table->toUnicode[value] = units[0];
    }
    for (int value = 0; value < 256; ++value) {
        if (defined[value] && !table->fromUnicode.contains(table->toUnicode[value]))
            table->fromUnicode.insert(table->toUnicode[value], uchar(value));
    }
    // A byte the code page leaves undefined stands for the control character of its value.
    // Where another byte already stands for that character (0xAA is U+00D7 in ISO-8859-8,
    // 0xD7 undefined) the private-use U+F7xx keeps the byte apart, so that every byte still
    // comes back as itself.
    for (int value = 0; value < 256; ++value) {
        if (defined[value])
            continue;
        char16_t stand = char16_t(value);
        if (table->fromUnicode.contains(stand) && !table->fromUnicode.contains(char16_t(0xF700 + value)))
            stand = char16_t(0xF700 + value);
        table->toUnicode[value] = stand;
        if (!table->fromUnicode.contains(stand))
            table->fromUnicode.insert(stand, uchar(value));
    }
    return table;
}

/// The table of a single-byte code page, built on first use; null when iconv lacks it.
const SingleByteTable* singleByteTable(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<SingleByteTable>> tables;

    const CodePageNames* entry = findCodePage(codePage);
    if (!entry || !entry->singleByte)
        return nullptr;
    const QByteArray name = probedIconvName(codePage);
    if (name.isEmpty())
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = tables.find(codePage);
    if (found == tables.end())
        found = tables.emplace(codePage, buildSingleByteTable(name)).first;
    return found->second.get();
}

QString decodeSingleByte(const SingleByteTable& table, const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar* dest = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dest[i] = QChar(table.toUnicode[uchar(data[i])]);
    return out;
}

QByteArray encodeSingleByte(const SingleByteTable& table, const QString& text, bool& lossy)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        auto found = table.fromUnicode.constFind(unit);
        if (found != table.fromUnicode.constEnd()) {
            out += char(found.value());
            continue;
        }
        // One "?" for a character, not one for each half of a surrogate pair.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out += '?';
        lossy = true;
    }
    return out;
}

// ---- UTF-8 and UTF-16: our own, strict ----

void appendCodePoint(QString& out, char32_t codePoint)
{
    if (codePoint >= 0x10000) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(char16_t(codePoint));
    }
}

/// Reads the UTF-8 sequence that starts at data[i]: true with its code point when it is well
/// formed (no overlong form, no surrogate, nothing above U+10FFFF). next is where the following
/// sequence starts; for an ill-formed one, past the longest part that could have begun a
/// character ("C0 AF" is two such parts, a truncated three-byte sequence one).
bool readUtf8Sequence(const uchar* data, qsizetype size, qsizetype i, char32_t& codePoint, qsizetype& next)
{
    const uchar lead = data[i];
    next = i + 1;
    if (lead < 0x80) {
        codePoint = lead;
        return true;
    }
    int trailing = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;        // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F;       // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;        // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F;       // above U+10FFFF
    } else {
        return false;
    }
    for (int k = 0; k < trailing; ++k, ++next) {
        if (next >= size || data[next] < low || data[next] > high)
            return false;
        codePoint = (codePoint << 6) | (data[next] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return true;
}

// Invalid input gives one U+FFFD for each maximal part of a sequence that could have begun
// a character.
QString decodeUtf8(const uchar* data, qsizetype size, bool& lossy)
{
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        if (data[i] < 0x80) {
            out += QChar(data[i]);
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        qsizetype next = i;
        if (readUtf8Sequence(data, size, i, codePoint, next)) {
            appendCodePoint(out, codePoint);
        } else {
            out += QChar(kReplacement);
            lossy = true;
        }
        i = next;
    }
    return out;
}

QByteArray encodeUtf8(const QString& text, bool& lossy)
{
    // Written through a pointer into room for the longest result (three bytes a code unit), then
    // cut to what was written: appending byte by byte checked the room on every byte.
    const qsizetype size = text.size();
    QByteArray out(size * 3, Qt::Uninitialized);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    char* dest = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = in[i];
        if (c < 0x80) {
            *dest++ = char(c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), in[i + 1]);
                ++i;
            } else {
                *dest++ = '?';
                lossy = true;
                continue;
            }
        }
        if (c < 0x800) {
            *dest++ = char(0xC0 | (c >> 6));
            *dest++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *dest++ = char(0xE0 | (c >> 12));
            *dest++ = char(0x80 | ((c >> 6) & 0x3F));
            *dest++ = char(0x80 | (c & 0x3F));
        } else {
            // Two code units in, four bytes out: within the room of the two.
            *dest++ = char(0xF0 | (c >> 18));
            *dest++ = char(0x80 | ((c >> 12) & 0x3F));
            *dest++ = char(0x80 | ((c >> 6) & 0x3F));
            *dest++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(dest - out.constData());
    return out;
}

QString decodeUtf16(const uchar* data, qsizetype size, bool bigEndian, bool& lossy)
{
    QString out(size / 2, Qt::Uninitialized);
    QChar* dest = out.data();
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const char16_t unit = bigEndian ? char16_t((data[i] << 8) | data[i + 1])
                                        : char16_t(data[i] | (data[i + 1] << 8));
        dest[i / 2] = QChar(unit);
    }
    if (size % 2) {
        out += QChar(kReplacement);
        lossy = true;
    }
    return out;
}

QByteArray encodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        out[2 * i] = bigEndian ? high : low;
        out[2 * i + 1] = bigEndian ? low : high;
    }
    return out;
}

// ---- everything else: iconv ----

void appendHostUtf16(QString& out, const char* bytes, size_t length)
{
    out.append(reinterpret_cast<const QChar*>(bytes), qsizetype(length / sizeof(char16_t)));
}

QString decodeIconv(const QByteArray& iconvName, const char* data, qsizetype size, bool& lossy)
{
    Iconv cd(kHostUtf16, iconvName.constData());
    QString out;
    out.reserve(size);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(size);
    alignas(char16_t) char buffer[4096];
    while (inLeft > 0) {
        char* dest = buffer;
        size_t destLeft = sizeof buffer;
        const size_t result = ::iconv(cd.get(), &in, &inLeft, &dest, &destLeft);
        appendHostUtf16(out, buffer, sizeof buffer - destLeft);
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        // An invalid or truncated sequence: one replacement, then try again a byte on.
        out += QChar(kReplacement);
        lossy = true;
        ++in;
        --inLeft;
        cd.reset();
    }
    char* dest = buffer;
    size_t destLeft = sizeof buffer;
    ::iconv(cd.get(), nullptr, nullptr, &dest, &destLeft);
    appendHostUtf16(out, buffer, sizeof buffer - destLeft);
    return out;
}

QByteArray encodeIconv(const QByteArray& iconvName, const QString& text, bool& lossy)
{
    Iconv cd(iconvName.constData(), kHostUtf16);
    QByteArray out;
    out.reserve(text.size());
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char buffer[4096];
    auto drain = [&](char* dest) { out.append(buffer, dest - buffer); };
    while (inLeft > 0) {
        char* dest = buffer;
        size_t destLeft = sizeof buffer;
        const size_t result = ::iconv(cd.get(), &in, &inLeft, &dest, &destLeft);
        drain(dest);
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        // A character the code page lacks (or half a surrogate pair): "?" in its place, written
        // through iconv so that a shift state stays right.
        const char16_t* unit = reinterpret_cast<const char16_t*>(in);
        size_t skip = sizeof(char16_t);
        if (inLeft >= 2 * sizeof(char16_t) && QChar::isHighSurrogate(unit[0]) && QChar::isLowSurrogate(unit[1]))
            skip = 2 * sizeof(char16_t);
        in += skip;
        inLeft -= qMin(skip, inLeft);
        lossy = true;
        char16_t question = u'?';
        char* qIn = reinterpret_cast<char*>(&question);
        size_t qLeft = sizeof question;
        dest = buffer;
        destLeft = sizeof buffer;
        if (::iconv(cd.get(), &qIn, &qLeft, &dest, &destLeft) == size_t(-1)) {
            cd.reset();
            out += '?';
        } else {
            drain(dest);
        }
    }
    char* dest = buffer;
    size_t destLeft = sizeof buffer;
    ::iconv(cd.get(), nullptr, nullptr, &dest, &destLeft);
    drain(dest);
    return out;
}

// A code page we cannot convert: bytes are taken as Latin-1, and the caller learns of it.
QString decodeUnsupported(const char* data, qsizetype size, bool& lossy)
{
    if (size > 0)
        lossy = true;
    return QString::fromLatin1(data, size);
}

QByteArray encodeUnsupported(const QString& text, bool& lossy)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out += c.unicode() < 0x100 ? char(c.unicode()) : '?';
    if (!text.isEmpty())
        lossy = true;
    return out;
}

/// 0, 1 and 3 mean ANSI; 2 the Macintosh code page.
int resolveCodePage(int codePage)
{
    if (codePage == kCpAcp || codePage == kCpOem || codePage == 3)
        return systemAnsiCodePage();
    if (codePage == 2)
        return 10000;
    return codePage;
}

// The charset of the user's locale, read without touching the process locale.
QByteArray localeCharset()
{
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (loc) {
        const QByteArray name(::nl_langinfo_l(CODESET, loc));
        ::freelocale(loc);
        return name;
    }
    // A locale that is not installed still names its charset ("de_DE.ISO-8859-15@euro").
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (value.isEmpty())
            continue;
        const qsizetype dot = value.indexOf('.');
        if (dot < 0)
            return {};
        QByteArray charset = value.mid(dot + 1);
        const qsizetype at = charset.indexOf('@');
        if (at >= 0)
            charset.truncate(at);
        return charset;
    }
    return {};
}

int localeCodePage()
{
    static const int codePage = [] {
        const int fromLocale = codePageFromCharsetName(localeCharset());
        // The C locale's ASCII says nothing about the text the user has: the Western code
        // page stands in for it.
        if (fromLocale == 0 || fromLocale == 20127 || !isCodePageSupported(fromLocale))
            return kCpWestern;
        return fromLocale;
    }();
    return codePage;
}

std::atomic<int> g_ansiOverride{0};

} // namespace

int systemAnsiCodePage()
{
    const int overridden = g_ansiOverride.load();
    return overridden != 0 ? overridden : localeCodePage();
}

void setSystemAnsiCodePage(int codePage)
{
    g_ansiOverride.store(codePage == kCpAcp || codePage == kCpOem ? 0 : codePage);
}

bool isCodePageSupported(int codePage)
{
    codePage = resolveCodePage(codePage);
    return ownCodec(codePage) || !probedIconvName(codePage).isEmpty();
}

bool isSingleByteCodePage(int codePage)
{
    return singleByteTable(resolveCodePage(codePage)) != nullptr;
}

QString toUtf16(const QByteArray& bytes, int codePage, bool* lossy)
{
    return toUtf16(bytes.constData(), bytes.size(), codePage, lossy);
}

QString toUtf16(const char* data, qsizetype size, int codePage, bool* lossy)
{
    bool lost = false;
    QString out;
    codePage = resolveCodePage(codePage);
    const uchar* bytes = reinterpret_cast<const uchar*>(data);
    if (size <= 0) {
        // nothing to convert
    } else if (codePage == kCpUtf8) {
        out = decodeUtf8(bytes, size, lost);
    } else if (codePage == kCpUtf16LE || codePage == kCpUtf16BE) {
        out = decodeUtf16(bytes, size, codePage == kCpUtf16BE, lost);
    } else if (const SingleByteTable* table = singleByteTable(codePage)) {
        out = decodeSingleByte(*table, data, size);
    } else if (const QByteArray name = probedIconvName(codePage); !name.isEmpty()) {
        out = decodeIconv(name, data, size, lost);
    } else {
        out = decodeUnsupported(data, size, lost);
    }
    if (lossy)
        *lossy = lost;
    return out;
}

QByteArray fromUtf16(const QString& text, int codePage, bool* lossy)
{
    bool lost = false;
    QByteArray out;
    codePage = resolveCodePage(codePage);
    if (text.isEmpty()) {
        // nothing to convert
    } else if (codePage == kCpUtf8) {
        out = encodeUtf8(text, lost);
    } else if (codePage == kCpUtf16LE || codePage == kCpUtf16BE) {
        out = encodeUtf16(text, codePage == kCpUtf16BE);
    } else if (const SingleByteTable* table = singleByteTable(codePage)) {
        out = encodeSingleByte(*table, text, lost);
    } else if (const QByteArray name = probedIconvName(codePage); !name.isEmpty()) {
        out = encodeIconv(name, text, lost);
    } else {
        out = encodeUnsupported(text, lost);
    }
    if (lossy)
        *lossy = lost;
    return out;
}

bool isValidUtf8(const char* data, qsizetype size)
{
    const uchar* bytes = reinterpret_cast<const uchar*>(data);
    qsizetype i = 0;
    while (i < size) {
        // Text is mostly ASCII: thirty-two such bytes at a time, then eight.
        std::uint64_t words[4];
        while (i + 32 <= size) {
            std::memcpy(words, bytes + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0)
                break;
            i += 32;
        }
        if (i >= size)
            break;
        std::uint64_t word;
        if (i + 8 <= size && (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        if (!readUtf8Sequence(bytes, size, i, codePoint, i))
            return false;
    }
    return true;
}

bool readingDependsOnUtf8Check(int codePage)
{
    return resolveCodePage(codePage) == kCpUtf8 && systemAnsiCodePage() == kCpUtf8;
}

int codePageForReading(const char* data, qsizetype size, int codePage)
{
    if (!readingDependsOnUtf8Check(codePage) || isValidUtf8(data, size))
        return codePage;
    return kCpWestern;
}

int byteOrderMark(const char* bytes, qsizetype size, int* markLength)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    int codePage = 0, length = 0;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        codePage = kCpUtf16LE;
        length = 2;
    } else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        codePage = kCpUtf16BE;
        length = 2;
    } else if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        codePage = kCpUtf8;
        length = 3;
    }
    if (markLength)
        *markLength = length;
    return codePage;
}

int codePageFromCharsetName(const QByteArray& name)
{
    const QByteArray wanted = normalisedName(name);
    if (wanted.isEmpty())
        return 0;
    for (const CodePageNames& entry : kCodePages) {
        for (const char* names : {entry.iconvNames, entry.aliases}) {
            for (const QByteArray& candidate : splitNames(names)) {
                if (!candidate.isEmpty() && normalisedName(candidate) == wanted)
                    return entry.codePage;
            }
        }
    }
    // "CP1253", "WINDOWS-1257", "IBM852": the number itself, when it is a code page we know.
    for (const char* prefix : {"WINDOWS", "CP", "IBM", "MS"}) {
        if (!wanted.startsWith(prefix))
            continue;
        bool ok = false;
        const int number = wanted.mid(qstrlen(prefix)).toInt(&ok);
        if (ok && findCodePage(number))
            return number;
    }
    return 0;
}

QByteArray charsetNameOfCodePage(int codePage)
{
    codePage = resolveCodePage(codePage);
    if (ownCodec(codePage))
        return splitNames(findCodePage(codePage)->iconvNames).first();
    return probedIconvName(codePage);
}

} // namespace plat
