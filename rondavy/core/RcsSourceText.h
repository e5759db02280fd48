#pragma once
// A resource source read whole: its text in the detected encoding, and what a writer needs to
// write a file of the same kind (encoding, byte-order mark, line ends).
#include "Common/text/TextEncoding.h"

#include <QtCore/QString>

#include <functional>

struct RcsSourceText {
    QString text;                         ///< line ends as LF
    TextEncoding encoding = TE_ANSI;      ///< ANSI, UTF-16LE, UTF-16BE or UTF-8
    bool hasBom = false;
    bool crlf = true;                     ///< CR LF line ends (also when the file has none)
};

/// False when the path is not a readable regular file. A file of unknown or binary content is
/// read as ANSI text (its zero characters kept). asciiBytes given: a file of plain ASCII in a
/// code page that reads it as it is comes back there as read (line ends untouched) and
/// out.text stays empty, so that a large file is held once, one byte a character.
bool ReadRcsSourceText(const QString& path, RcsSourceText& out, QByteArray* asciiBytes = nullptr);
/// Text with LF line ends made CR LF (lone LFs only; CR LF pairs stay as they are).
QString ToCrLf(const QString& text);
/// Appends text to out as ToCrLf gives it.
void AppendCrLf(QString& out, QStringView text);
/// Writes text to an output of the engine: appended, or, when the file is missing or empty
/// (or rewrite is set), written anew with the byte-order mark when withBom is set. False when
/// the file cannot be written or the text cannot be converted.
bool WriteRcsOutput(const QString& path, TextEncoding encoding, bool withBom, const QString& text, bool rewrite);
/// Writes, as WriteRcsOutput writes UTF-8 without a byte-order mark, the text that fill hands
/// out a piece at a time: fill appends the next piece to the (empty) text it is given and
/// returns false when it has given its last. A piece must not end inside a surrogate pair.
/// The whole text is never held at once.
bool WriteUtf8Pieces(const QString& path, bool rewrite, const std::function<bool(QString&)>& fill);
/// 8-bit text in the ANSI code page (reports, processed files, resource-script blocks), LF
/// written as CR LF when crlf is set; a character that the code page cannot hold is written as
/// "?". Appended (rewrite: written anew). False when the file cannot be written.
bool AppendAnsiText(const QString& path, const QString& text, bool crlf, bool rewrite);

/// 8-bit text appended to an output as AppendAnsiText writes it, in pieces: what is added is
/// written out whenever a long run of whole lines has gathered, so that a long report or
/// merged file never waits whole in memory. The bytes written are those of one AppendAnsiText
/// call with all the text; the first piece rewrites the file when rewrite is set.
class RcsAnsiOutput {
public:
    RcsAnsiOutput(const QString& path, bool crlf, bool rewrite) : m_path(path), m_crlf(crlf), m_rewrite(rewrite) {}
    RcsAnsiOutput(const RcsAnsiOutput&) = delete;
    RcsAnsiOutput& operator=(const RcsAnsiOutput&) = delete;

    RcsAnsiOutput& operator+=(const QString& text)
    {
        m_text += text;
        if (m_text.size() >= kPiece && m_text.endsWith(u'\n'))
            writePiece();
        return *this;
    }
    RcsAnsiOutput& operator+=(QChar c)
    {
        m_text += c;
        if (c == u'\n' && m_text.size() >= kPiece)
            writePiece();
        return *this;
    }
    /// Writes the rest (and creates the file when nothing was written yet). False when a
    /// piece could not be written.
    bool finish();

private:
    static constexpr qsizetype kPiece = 1 << 18;
    void writePiece();

    QString m_path;
    QString m_text;
    bool m_crlf;
    bool m_rewrite;
    bool m_started = false;
    bool m_failed = false;
};
