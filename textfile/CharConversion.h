#pragma once
// Conversions between the four encodings of a text file and UTF-16 strings: our own UTF-8
// codec, 8-bit text through the platform's code-page tables, byte swapping between the two
// UCS-2 byte orders, and one general converter between any two encodings.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

/// Encodings of a text file (the TextEncoding values a UniFile can hold).
inline constexpr int kEncoding8Bit = 0;    // 8-bit text in a code page
inline constexpr int kEncodingUcs2LE = 1;
inline constexpr int kEncodingUcs2BE = 2;
inline constexpr int kEncodingUtf8 = 3;

/// Length of the UTF-8 sequence that begins with this byte: 1 to 6, -1 for a byte that
/// begins none (a continuation byte, 0xFE, 0xFF).
int Utf8SequenceLength(unsigned char lead);
/// Bytes the UTF-8 form of a code point takes (1 to 6), -1 when its top bit is set.
int Utf8EncodedLength(std::uint32_t codePoint);
/// Decodes the sequence of one to four bytes that starts at bytes. The caller has checked
/// that Utf8SequenceLength bytes are there; continuation bytes are not validated here.
std::uint32_t Utf8Decode(const unsigned char* bytes);
/// Writes the UTF-8 bytes of one UTF-16 unit (a surrogate is encoded on its own) at out,
/// moves out past them and returns their number (1 to 3).
int Utf8EncodeAdvance(char16_t unit, unsigned char*& out);
/// Bytes the UTF-8 form of the units takes, each unit encoded on its own.
qint64 CountUtf8BytesOfUcs2(const char16_t* units, qint64 count);
/// outSize 0: the byte count the units need. Otherwise encodes into out, never writing more
/// than outSize bytes, and returns the number written.
qint64 Ucs2ToUtf8Bytes(const char16_t* units, qint64 count, unsigned char* out, qint64 outSize);

/// One code point as a string; above U+FFFF "?" with lossy set.
QString CodePointToString(std::uint32_t codePoint, bool& lossy);
/// One byte of 8-bit text; "?" (and lossy set, when given) when the code page has no
/// character for the byte alone.
char16_t ByteToWideChar(unsigned char byte, int codePage, bool* lossy = nullptr);
/// The character at p: the little-endian unit for encoding 1, the big-endian unit for 2, the
/// byte in the code page for any other encoding.
char16_t GetCharAt(const unsigned char* p, int encoding, int codePage);
/// A run of 8-bit text. No bytes give ""; a code page that cannot be converted gives "?".
/// lossy (when given) is set when a byte did not decode.
QString MultiByteToString(const char* bytes, qsizetype count, int codePage, bool* lossy = nullptr);
/// Writes the byte-order mark of encoding 1, 2 or 3 and returns its length; 0 for others.
int PutEncodingMark(unsigned char* out, int encoding);
/// The encoding (1, 2 or 3) whose byte-order mark bytes begin with, and the mark's length in
/// markLength; 0 (length 0) when they begin with no mark.
int EncodingOfMark(const unsigned char* bytes, qsizetype size, int& markLength);

/// Turns the special code pages into real ones: 3 (the locale's default), 0 (ANSI) and 1
/// (OEM, the ANSI code page here) become the system ANSI code page.
int ResolveCodePage(int codePage);
bool IsSameCodePage(int codePageA, int codePageB);

/// A byte buffer reused across conversions; it grows to exactly the size a conversion needs.
class ConversionBuffer {
public:
    explicit ConversionBuffer(qsizetype capacity = 128) : m_data(capacity, '\0') {}

    const char* data() const { return m_data.constData(); }
    char* data() { return m_data.data(); }
    qsizetype capacity() const { return m_data.size(); }
    qsizetype used() const { return m_used; }
    QByteArray bytes() const { return QByteArray(m_data.constData(), m_used); }

    /// Makes room for n bytes, keeping the contents.
    void Grow(qsizetype n);
    /// Replaces the contents.
    void Assign(const char* bytes, qsizetype n);
    void SetUsed(qsizetype n) { m_used = n; }

private:
    QByteArray m_data;
    qsizetype m_used = 0;
};

/// Converts source bytes from one encoding (and code page, for 8-bit text) into another,
/// leaving the result in buffer. lossy (when given) is set when a character was replaced.
bool ConvertText(int sourceEncoding, int sourceCodePage, const char* source, qsizetype sourceLength,
                 int destEncoding, int destCodePage, ConversionBuffer& buffer, bool* lossy = nullptr);
