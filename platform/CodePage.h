#pragma once
// Windows code pages on Linux. The "system ANSI code page" comes from the locale (a UTF-8
// locale gives 65001, another charset its Windows number); a test may set it.
//
// Single-byte code pages convert both ways without loss: a byte that the code page leaves
// undefined maps to the control character of the same value and back. Double-byte pages
// (932, 936, 949, 950) and the rest go through iconv.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

inline constexpr int kCpAcp = 0;       // the system ANSI code page
inline constexpr int kCpOem = 1;       // treated as the ANSI code page
inline constexpr int kCpUtf16LE = 1200;
inline constexpr int kCpUtf16BE = 1201;
inline constexpr int kCpUtf7 = 65000;
inline constexpr int kCpUtf8 = 65001;
inline constexpr int kCpWestern = 1252;

/// The code page that "ANSI" means here.
int systemAnsiCodePage();
/// Sets the ANSI code page (0 goes back to the locale's). For tests and settings.
void setSystemAnsiCodePage(int codePage);

/// True when conversions for this code page are available.
bool isCodePageSupported(int codePage);
/// True for code pages with one byte a character.
bool isSingleByteCodePage(int codePage);

/// Bytes in codePage to UTF-16. lossy (when given) is set when a byte sequence did not
/// decode and was replaced. 0/1 mean the ANSI code page.
QString toUtf16(const QByteArray& bytes, int codePage, bool* lossy = nullptr);
QString toUtf16(const char* data, qsizetype size, int codePage, bool* lossy = nullptr);
/// UTF-16 to bytes in codePage; a character the code page lacks becomes "?" and sets lossy.
QByteArray fromUtf16(const QString& text, int codePage, bool* lossy = nullptr);

/// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing above
/// U+10FFFF), so that they read as UTF-8 without loss.
bool isValidUtf8(const char* data, qsizetype size);
/// The code page that 8-bit text in these bytes is read in when codePage is asked for: codePage
/// itself, except where the ANSI page is UTF-8: bytes that are not valid UTF-8 there are legacy
/// text, read in the Western page 1252, which takes every byte and gives it back on writing.
int codePageForReading(const char* data, qsizetype size, int codePage);
/// True where codePageForReading depends on the bytes: codePage is UTF-8, and so is the ANSI
/// page. Text of ASCII alone is read in codePage then as well.
bool readingDependsOnUtf8Check(int codePage);

/// The byte-order mark that bytes begin with: kCpUtf16LE (FF FE), kCpUtf16BE (FE FF) or kCpUtf8
/// (EF BB BF), its length in markLength (when given); 0 when they begin with none.
int byteOrderMark(const char* bytes, qsizetype size, int* markLength = nullptr);

/// Windows code-page number of an iconv/locale charset name ("ISO-8859-1" gives 28591,
/// "UTF-8" 65001), 0 when unknown.
int codePageFromCharsetName(const QByteArray& name);
/// The iconv name of a code page ("CP1252"), "" when unknown.
QByteArray charsetNameOfCodePage(int codePage);

} // namespace plat
