#pragma once
// Whether a file is text, and in which encoding: the probe reads the first 500 bytes and looks
// for a byte-order mark, an XML declaration or the zero bytes of UTF-16.
#include <QtCore/QByteArray>
#include <QtCore/QString>

/// Encoding of a text file.
enum TextEncoding : int {
    TE_UNDETERMINED = -1,  // probe not run, failed, or file too short
    TE_ANSI = 0,           // 8-bit text in the ANSI code page, no zero bytes
    TE_UTF16LE = 1,
    TE_UTF16BE = 2,
    TE_UTF8 = 3,
    TE_BINARY = 9,
};

/// Results of DetectTextEncoding.
enum TextProbeResult : int {
    TP_ESTABLISHED = 1,     // byte-order mark, XML declaration or UTF-16 statistics (codes 1, 2, 3)
    TP_NO_EVIDENCE = 0,     // empty path, short file (-1), plain ANSI (0) or binary (9)
    TP_OPEN_FAILED = -6,    // the file could not be opened for reading
    TP_LOCKED = -7,         // the file exists but cannot be opened
    TP_MISSING = -8,        // the path is missing or is a folder
    TP_READ_FAILED = -9,    // reading failed
};

/// Probes the file: encoding is set to -1 first, hasBom to false once the file has been read.
/// Returns a TextProbeResult.
int DetectTextEncoding(const QString& path, TextEncoding& encoding, bool& hasBom);
/// The bytes at the start of a file that the probe reads.
inline constexpr qsizetype kTextProbeBytes = 500;
/// The probe of DetectTextEncoding on the first bytes of a file (at most kTextProbeBytes of
/// them), for a file read by other means: encoding and hasBom are set anew.
int ProbeTextHead(const QByteArray& head, TextEncoding& encoding, bool& hasBom);
/// DetectTextEncoding without the mark flag.
int GetTextEncoding(const QString& path, TextEncoding& encoding);
/// True for a file whose probe found no text encoding and binary content (encoding 9); false
/// for a missing path, a folder and an unreadable file.
bool IsBinaryFile(const QString& path);
/// Classifies bytes taken as little-endian 16-bit units by their zero bytes: 1 UTF-16LE
/// (under 20 % of the units with a zero low byte, over 60 % with a zero high byte), 2 UTF-16BE
/// (the reverse), else 9 when any byte is zero or a zero byte stands beside a control
/// character other than tab, LF and CR, else 0. Only whole pairs are looked at.
TextEncoding ClassifyTextBuffer(const unsigned char* bytes, qsizetype length);
