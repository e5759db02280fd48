#pragma once
// Text files in one of four encodings: 8-bit text in a code page, UCS-2 little-endian,
// UCS-2 big-endian and UTF-8, each with or without a byte-order mark.
//
// UniMemFile reads a whole file into memory (never a shared mapping: a file that another
// program truncates meanwhile must not bring the process down), decides its encoding and
// hands out its lines with their own line ends. UniStdioFile writes a file through a C
// stream in the encoding, code page and mark choice it is given.
//
// Reading: OpenRead; DetectEncoding, and SetCodePage when it returns false (8-bit text);
// ReadLineWithEol until it returns false (a false result may still deliver the last line);
// then GetTextStats, GetEncoding, GetCodePage, IsMarkless before Close. Where the ANSI code
// page is UTF-8, 8-bit text that is not valid UTF-8 is read in the Western page 1252 instead
// of the page asked for (platform/CodePage.h), and GetCodePage says so: written back in it,
// the unedited lines give their bytes again.
// Writing: SetEncoding, SetCodePage, SetMarkless; OpenForWrite; WriteEncodingMark; WriteText
// for each line including its line end; Close.
#include "textfile/CharConversion.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstdio>
#include <memory>

class RegularFileReader;
class SparseBuffer;

/// What the first bytes of a file say about its encoding.
struct TextEncodingGuess {
    bool recognised = false;   ///< false: 8-bit text, whose code page the caller sets
    int encoding = kEncoding8Bit;
    int markLength = 0;        ///< bytes of the byte-order mark
    bool markless = false;     ///< recognised without a mark
};

/// Decides the encoding as UniMemFile::DetectEncoding does. bytes are the whole file when
/// complete is set, else its first bytes (at least 512 of them). False, with guess unset,
/// when first bytes do not settle it (an XML declaration whose line may end beyond them).
bool GuessTextEncoding(QByteArrayView bytes, bool complete, TextEncodingGuess& guess);

/// What reading lines met. Offsets are bytes from the start of the file, mark included.
struct UniFileTextStats {
    int crCount = 0;           // line ends that were a lone CR
    int lfCount = 0;           // line ends that were a lone LF
    int crlfCount = 0;         // line ends that were CR LF
    int zeroCount = 0;         // NUL characters
    int firstZeroOffset = -1;  // -1: none
    int lastZeroOffset = -1;
    int lossyCount = 0;        // characters that did not decode or have no UCS-2 form

    void Reset() { *this = UniFileTextStats(); }
};

class UniFile {
public:
    /// The last error: a failing call with its error number (errno), or a message.
    struct UniError {
        QString apiname;
        int syserrnum = 0;
        QString desc;

        bool HasError() const { return !apiname.isEmpty() || !desc.isEmpty(); }
        void Clear() { *this = UniError(); }
    };

    virtual ~UniFile() = default;

    virtual bool OpenRead(const QString& path) = 0;
    /// False when data written to the file may not have reached it (the error is recorded).
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString GetFullPath() const = 0;
    virtual UniError GetLastErrorInfo() const = 0;
    /// True when the file's encoding was recognised (a mark, an XML declaration, UTF-16 by its
    /// zero bytes); false means 8-bit text, whose code page the caller then sets (or, with
    /// ENOMEM recorded, that memory ran out).
    virtual bool DetectEncoding() = 0;
    virtual int GetEncoding() const = 0;
    virtual void SetEncoding(int encoding) = 0;
    virtual int GetCodePage() const = 0;
    virtual void SetCodePage(int codePage) = 0;
    virtual bool IsMarkless() const = 0;
    virtual void SetMarkless(bool markless) = 0;
    /// The next line and its line end ("\r", "\n", "\r\n" or ""). False at the end of the
    /// data; see the rule on the last line in the class comments. A line too long for the
    /// memory left gives false with the error ENOMEM recorded, and reading ends there.
    virtual bool ReadLineWithEol(QString& line, QString& eol) = 0;
    virtual bool ReadLine(QString& line) = 0;
    /// Line ends read so far; -1 while closed.
    virtual int GetLineNumber() const = 0;
    /// Bytes from the start of the file (mark included) to the next byte to read or write.
    virtual qint64 GetPosition() const = 0;
    virtual bool WriteText(const QString& text) = 0;
    virtual UniFileTextStats GetTextStats() const = 0;
};

/// What a local file on disk has in common, reading or writing.
class UniLocalFile : public UniFile {
public:
    UniLocalFile();

    QString GetFullPath() const override { return m_fullPath; }
    UniError GetLastErrorInfo() const override { return m_lastError; }
    int GetEncoding() const override { return m_encoding; }
    void SetEncoding(int encoding) override;
    int GetCodePage() const override { return m_codePage; }
    void SetCodePage(int codePage) override { m_codePage = codePage; }
    bool IsMarkless() const override { return m_markless; }
    void SetMarkless(bool markless) override { m_markless = markless; }
    bool ReadLine(QString& line) override;
    int GetLineNumber() const override { return m_lineNumber; }
    UniFileTextStats GetTextStats() const override { return m_stats; }

    /// Makes the full path absolute and reads the size. A path that cannot be read (a file
    /// not made yet) gives size 0 and the record "_tstati64"; false then.
    virtual bool ReadPathStatus();
    virtual void SetLastError(const QString& apiName, int errorNumber);
    virtual void SetLastErrorText(const QString& message);

    /// 0 cleared, -1 while reading the status, 1 read.
    int GetStatusState() const { return m_statusState; }
    quint64 GetSize() const { return m_size; }

protected:
    /// Back to the state after construction; the last error and the markless flag stay.
    void Clear();
    void CountLineEnd(const QString& eol);
    void CountZero(qint64 offset);

    int m_statusState = 0;
    quint64 m_size = 0;
    QString m_fullPath;
    QString m_name;        // the path exactly as given to the last open
    int m_lineNumber = -1;
    UniError m_lastError;
    bool m_markExamined = false;
    int m_encoding = kEncoding8Bit;
    bool m_markless = false;
    int m_charSize = 1;
    int m_codePage = 0;
    UniFileTextStats m_stats;
};

/// Reads a text file held whole in memory.
class UniMemFile : public UniLocalFile {
public:
    UniMemFile();
    ~UniMemFile() override;
    UniMemFile(const UniMemFile&) = delete;
    UniMemFile& operator=(const UniMemFile&) = delete;

    bool OpenRead(const QString& path) override;
    bool Close() override;
    bool IsOpen() const override { return m_lineNumber >= 0; }
    bool DetectEncoding() override;
    /// For 8-bit text, the page asked for unless the text must be read in another (see above).
    void SetCodePage(int codePage) override;
    int GetCodePage() const override;
    bool ReadLineWithEol(QString& line, QString& eol) override;
    qint64 GetPosition() const override { return m_current; }
    bool WriteText(const QString&) override { return false; }

    /// OpenMappedRaw, closing again on failure.
    bool OpenMapped(const QString& path);
    /// Reads the file into memory. Records "CreateFile" with the error number when it cannot
    /// be read (EISDIR for a folder, ENOMEM when memory runs out), and refuses with a message a
    /// file of 2 GiB or more and anything that is no regular file (a FIFO, a device; the open
    /// never waits for one). A symbolic link is read as the file it names. An empty file opens.
    bool OpenMappedRaw(const QString& path);

    /// The bytes after the byte-order mark (the whole data before DetectEncoding).
    QByteArrayView GetTextBytes() const;

private:
    bool ReadUcs2Line(QString& line, QString& eol, bool bigEndian);
    bool Read8BitLine(QString& line, QString& eol);
    bool ReadUtf8Line(QString& line, QString& eol);
    /// Ends a line at the CR or LF at position pos (of a character of charSize bytes) and
    /// moves past it; returns the position after the line end.
    qsizetype TakeLineEnd(qsizetype pos, int charSize, bool bigEndian, QString& eol);
    /// A large file is read into memory whose pages can be given back (false: read it whole
    /// as any other, also when it changed while it was read).
    bool ReadGivingBack(const RegularFileReader& input);
    /// The 8-bit text [start, end) as a string; a long line in pieces, giving back the bytes
    /// behind each piece.
    QString Decode8Bit(qsizetype start, qsizetype end, bool* lossy);
    /// Gives back the bytes before pos, once a piece of them has been decoded (no line is
    /// read again): a file of one line of hundreds of megabytes is then never held beside
    /// all of its decoded text.
    void GiveBackBefore(qsizetype pos);

    QByteArray m_data;
    std::unique_ptr<SparseBuffer> m_memory;   // what m_data lies in when its pages can be given back
    qsizetype m_givenBack = 0;   // the bytes before this were given back
    qsizetype m_dataStart = 0;   // first byte after the byte-order mark
    qsizetype m_current = 0;     // next byte to read
    // 8-bit text asked for in UTF-8, where the ANSI page is UTF-8 too, is read in the Western
    // page unless it is valid UTF-8. The check waits for the first line with a byte above 0x7F
    // and covers the text from there on (what came before is ASCII): a file of ASCII is never
    // read for it apart from its lines. While this is set, the bytes before m_current are
    // ASCII.
    bool m_utf8CheckPending = false;
};

/// Writes (and can read the encoding of) a text file through a C stream.
class UniStdioFile : public UniLocalFile {
public:
    UniStdioFile();
    ~UniStdioFile() override;
    UniStdioFile(const UniStdioFile&) = delete;
    UniStdioFile& operator=(const UniStdioFile&) = delete;

    bool OpenRead(const QString& path) override;
    /// Closes the stream; keeps encoding, code page, markless flag, path and name.
    bool Close() override;
    bool IsOpen() const override { return m_stream != nullptr; }
    /// Only a byte-order mark or an XML declaration; an encoding set before survives when
    /// neither is found. True when the encoding is not 8-bit text.
    bool DetectEncoding() override;
    bool ReadLineWithEol(QString&, QString&) override { return false; }
    qint64 GetPosition() const override;
    /// Writes the text in the file's encoding (UCS-2 little-endian as it is, anything else
    /// converted). True when every byte was written.
    bool WriteText(const QString& text) override;

    /// False while the stream is open (nothing read); else ReadPathStatus.
    bool ReadStatus();
    /// Creates or empties the file.
    bool OpenForWrite(const QString& path);
    /// Writes into the open file fd from where it stands, through a duplicate of it that Close
    /// closes: nothing is looked up by name, created or emptied.
    bool OpenForWrite(int fd);
    bool OpenForWriteUtf8(const QString& path);
    /// OpenModeRaw, closing again on failure.
    bool OpenMode(const QString& path, const char* mode);
    /// Refuses a file of 4 GiB or more with a message before the stream is opened, so that a
    /// writing mode never empties a file it then refuses.
    bool OpenModeRaw(const QString& path, const char* mode);
    /// Writes the byte-order mark the encoding and the markless flag ask for at the start
    /// of the stream; returns its length (0, 2 or 3).
    qint64 WriteEncodingMark();

private:
    bool WriteBytes(const char* bytes, qsizetype count);

    std::FILE* m_stream = nullptr;
    qint64 m_dataOffset = 0;       // length of the byte-order mark found or written
    ConversionBuffer m_buffer{128};
};
