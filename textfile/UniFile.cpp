#include "textfile/UniFile.h"

#include "platform/PathEncoding.h"
#include "textfile/DefaultCodepage.h"

#include "textfile/RegularFile.h"
#include "platform/SparseBuffer.h"

#include "platform/CodePage.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"

#include <QtCore/QLatin1StringView>
#include <QtCore/QSysInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr qint64 kMemFileLimit = qint64(1) << 31;   // 2 GiB
constexpr int kSniffBytes = 500;
/// Files from this size on are read into memory whose decoded part is given back.
constexpr qint64 kGivenBackFrom = qint64(16) << 20;
/// Bytes decoded at a time of such a file, and given back at a time (each time costs the
/// system a pass over its page tables).
constexpr qsizetype kDecodePiece = qsizetype(1) << 20;
constexpr qsizetype kGivenBackAtATime = qsizetype(4) << 20;

const QString kCr = QStringLiteral("\r");
const QString kLf = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");

QString absolutePath(const QString& path)
{
    return path.isEmpty() ? path : plat::absolutePath(path);
}

/// Whether the lower-cased first line of a file that begins "<?xml" makes it UTF-8 (without
/// a mark). A declaration of UTF-16 in a file whose declaration is written in single bytes
/// cannot be true: such a file is taken as UTF-8 too, never read as pairs of bytes.
bool xmlDeclarationSaysUtf8(const QByteArray& lowerLine)
{
    const qsizetype at = lowerLine.indexOf("encoding");
    if (at < 0)
        return true;
    const qsizetype after = at + 8;
    const qsizetype single = lowerLine.indexOf('\'', after);
    const qsizetype dbl = lowerLine.indexOf('"', after);
    if (single < 0 && dbl < 0)
        return true;
    const qsizetype open = single < 0 ? dbl : dbl < 0 ? single : std::min(single, dbl);
    const qsizetype close = lowerLine.indexOf(lowerLine.at(open), open + 1);
    if (close < 0)
        return false;
    const QByteArray value = lowerLine.mid(open + 1, close - open - 1);
    return value == "utf-8" || value == "utf-16" || value == "ucs-2le" || value == "ucs-2be";
}

/// UCS-2 without a mark, judged by where the zero bytes of the first bytes lie: 1 little-
/// endian, 2 big-endian, 0 neither.
int sniffUtf16(const unsigned char* data, qsizetype size)
{
    const qsizetype n = size < kSniffBytes ? (size & ~qsizetype(1)) : kSniffBytes;
    if (n <= 0)
        return 0;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == 0)
            ++((i % 2) ? oddZeros : evenZeros);
    }
    const double even = 2.0 * double(evenZeros) / double(n);
    const double odd = 2.0 * double(oddZeros) / double(n);
    if (even < 0.2 && odd > 0.6)
        return kEncodingUcs2LE;
    if (odd < 0.2 && even > 0.6)
        return kEncodingUcs2BE;
    return 0;
}

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Smallest code point each UTF-8 length may carry: anything below was written too long.
constexpr std::uint32_t kShortestForm[5] = {0, 0, 0x80, 0x800, 0x10000};

} // namespace

bool GuessTextEncoding(QByteArrayView bytes, bool complete, TextEncodingGuess& guess)
{
    guess = TextEncodingGuess();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    int markLength = 0;
    if (const int marked = EncodingOfMark(data, size, markLength)) {
        guess = {true, marked, markLength, false};
        return true;
    }
    if (size < 5)
        return complete;
    if (bytes.startsWith("<?xml")) {
        // The declaration is the first line, ended by CR (or else LF); a zero byte ends the
        // search as the end of the data does. Short of a zero, only a CR among the first
        // bytes settles where the line ends: a CR further on would come before any LF.
        const qsizetype zero = bytes.indexOf('\0');
        const qsizetype limit = zero < 0 ? size : zero;
        const char* begin = bytes.data();
        const char* cr = std::find(begin, begin + limit, '\r');
        if (cr == begin + limit && zero < 0 && !complete)
            return false;
        const char* lineEnd = cr != begin + limit ? cr : std::find(begin, begin + limit, '\n');
        if (lineEnd == begin + limit || xmlDeclarationSaysUtf8(QByteArray(begin, lineEnd - begin).toLower()))
            guess = {true, kEncodingUtf8, 0, true};
        return true;
    }
    if (const int utf16 = sniffUtf16(data, size))
        guess = {true, utf16, 0, true};
    return true;
}

// ---- UniLocalFile ----

UniLocalFile::UniLocalFile()
{
    Clear();
}

void UniLocalFile::Clear()
{
    m_statusState = 0;
    m_size = 0;
    m_fullPath.clear();
    m_name.clear();
    m_lineNumber = -1;
    m_markExamined = false;
    m_encoding = kEncoding8Bit;
    m_charSize = 1;
    m_codePage = GetDefaultCodepage();
    m_stats.Reset();
}

void UniLocalFile::SetEncoding(int encoding)
{
    m_encoding = encoding;
    m_charSize = (encoding == kEncodingUcs2LE || encoding == kEncodingUcs2BE) ? 2 : 1;
}

bool UniLocalFile::ReadLine(QString& line)
{
    QString eol;
    return ReadLineWithEol(line, eol);
}

bool UniLocalFile::ReadPathStatus()
{
    m_statusState = -1;
    m_lastError.Clear();
    // The status is read through the path as the open will use it: the cleaned full path
    // drops ".." lexically and may name another file where a symbolic link stands before it.
    const QString given = m_fullPath;
    m_fullPath = absolutePath(given);
    plat::FileStat status;
    if (!plat::statPath(given, status)) {
        m_size = 0;
        m_statusState = 1;
        SetLastError(QStringLiteral("_tstati64"), 0);
        return false;
    }
    m_size = quint64(std::max<std::int64_t>(status.size, 0));
    m_statusState = 1;
    return true;
}

void UniLocalFile::SetLastError(const QString& apiName, int errorNumber)
{
    m_lastError.Clear();
    m_lastError.apiname = apiName;
    m_lastError.syserrnum = errorNumber;
}

void UniLocalFile::SetLastErrorText(const QString& message)
{
    m_lastError.Clear();
    m_lastError.desc = message;
}

void UniLocalFile::CountLineEnd(const QString& eol)
{
    if (eol == kCrLf)
        ++m_stats.crlfCount;
    else if (eol == kCr)
        ++m_stats.crCount;
    else if (eol == kLf)
        ++m_stats.lfCount;
}

void UniLocalFile::CountZero(qint64 offset)
{
    ++m_stats.zeroCount;
    if (m_stats.firstZeroOffset < 0)
        m_stats.firstZeroOffset = int(offset);
    m_stats.lastZeroOffset = int(offset);
}

// ---- UniMemFile ----

UniMemFile::UniMemFile() = default;

UniMemFile::~UniMemFile()
{
    Close();
}

bool UniMemFile::OpenRead(const QString& path)
{
    return OpenMapped(path);
}

bool UniMemFile::Close()
{
    Clear();
    m_data = QByteArray();
    m_memory.reset();
    m_givenBack = 0;
    m_dataStart = 0;
    m_current = 0;
    m_utf8CheckPending = false;
    return true;
}

bool UniMemFile::OpenMapped(const QString& path)
{
    if (OpenMappedRaw(path))
        return true;
    Close();
    return false;
}

bool UniMemFile::OpenMappedRaw(const QString& path)
{
    const QString memLimitText = QStringLiteral("UniMemFile cannot handle files over 2 gigabytes");
    Close();
    m_name = path;
    m_fullPath = path;
    m_statusState = -1;
    m_lastError.Clear();

    // The size is checked before anything is read, so a huge file is never loaded; the open
    // does not wait, so a FIFO is refused rather than waited for.
    RegularFileReader input(path);
    switch (input.state()) {
    case RegularFileReader::State::Open:
        break;
    case RegularFileReader::State::Failed:
        SetLastError(QStringLiteral("CreateFile"), input.error());
        return false;
    case RegularFileReader::State::Folder:
        SetLastError(QStringLiteral("CreateFile"), EISDIR);
        return false;
    case RegularFileReader::State::NotRegular:
        SetLastErrorText(QStringLiteral("UniMemFile reads regular files only"));
        return false;
    }
    if (input.size() >= kMemFileLimit) {
        SetLastErrorText(memLimitText);
        return false;
    }
    // At most one byte over the limit: a file that grew meanwhile is refused like a big one.
    try {
        const bool givingBack = input.size() >= kGivenBackFrom && ReadGivingBack(input);
        if (const int error = givingBack ? 0 : input.read(kMemFileLimit, m_data)) {
            SetLastError(QStringLiteral("CreateFile"), error);
            m_data = QByteArray();
            return false;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(QStringLiteral("CreateFile"), ENOMEM);
        m_data = QByteArray();
        return false;
    }
    if (m_data.size() >= kMemFileLimit) {
        m_data = QByteArray();
        SetLastErrorText(memLimitText);
        return false;
    }
    m_fullPath = absolutePath(path);
    m_size = quint64(m_data.size());
    m_statusState = 1;
    m_dataStart = 0;
    m_current = 0;
    m_lineNumber = 0;
    return true;
}

bool UniMemFile::ReadGivingBack(const RegularFileReader& input)
{
    const qint64 size = input.size();
    auto memory = std::make_unique<SparseBuffer>(size + 1);
    memory->prepare(0, size);
    for (qint64 at = 0; at < size; at += kDecodePiece) {
        if (input.readAt(at, memory->data() + at, std::min<qint64>(kDecodePiece, size - at)) != 0)
            return false;
    }
    if (!input.unchangedSinceOpen())
        return false;
    m_data = QByteArray::fromRawData(memory->data(), qsizetype(size));
    m_memory = std::move(memory);
    m_givenBack = 0;
    return true;
}

void UniMemFile::GiveBackBefore(qsizetype pos)
{
    if (!m_memory || pos - m_givenBack < kGivenBackAtATime)
        return;
    static const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    m_memory->release(m_givenBack, pos);
    m_givenBack = pos / page * page;
}

QString UniMemFile::Decode8Bit(qsizetype start, qsizetype end, bool* lossy)
{
    const char* data = m_data.constData();
    const int codePage = ResolveCodePage(m_codePage);
    const bool utf8 = codePage == plat::kCpUtf8;
    if (!m_memory || end - start < 2 * kDecodePiece
        || !(utf8 || (plat::isSingleByteCodePage(codePage) && plat::isCodePageSupported(codePage))))
        return MultiByteToString(data + start, end - start, m_codePage, lossy);
    // A piece may end anywhere but inside what decodes as one unit of UTF-8: before a byte
    // that is no continuation byte, or after three of them (no sequence reaches further).
    const auto continuation = [data](qsizetype at) { return (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80; };
    QString text;
    text.reserve(end - start);
    for (qsizetype from = start; from < end;) {
        qsizetype to = std::min(end, from + kDecodePiece);
        while (utf8 && to < end && continuation(to) && !(continuation(to - 1) && continuation(to - 2) && continuation(to - 3)))
            --to;
        text += MultiByteToString(data + from, to - from, m_codePage, lossy);
        from = to;
        GiveBackBefore(from);
    }
    return text;
}

QByteArrayView UniMemFile::GetTextBytes() const
{
    return QByteArrayView(m_data).sliced(m_dataStart);
}

bool UniMemFile::DetectEncoding()
{
    if (!IsOpen())
        return false;
    m_markless = false;
    m_charSize = 1;
    m_dataStart = 0;
    m_current = 0;
    TextEncodingGuess guess;
    try {
        GuessTextEncoding(m_data, true, guess);
    } catch (const std::bad_alloc&) {
        SetLastError(QStringLiteral("DetectEncoding"), ENOMEM);
    }
    if (guess.recognised) {
        SetEncoding(guess.encoding);
        m_dataStart = guess.markLength;
        m_markless = guess.markless;
    }
    m_current = m_dataStart;
    m_markExamined = true;
    return guess.recognised;
}

void UniMemFile::SetCodePage(int codePage)
{
    m_codePage = codePage;
    m_utf8CheckPending = m_encoding == kEncoding8Bit && plat::readingDependsOnUtf8Check(codePage);
}

int UniMemFile::GetCodePage() const
{
    if (m_utf8CheckPending && m_encoding == kEncoding8Bit) {
        const QByteArrayView rest = QByteArrayView(m_data).sliced(std::max(m_current, m_dataStart));
        return plat::codePageForReading(rest.data(), rest.size(), m_codePage);
    }
    return m_codePage;
}

bool UniMemFile::ReadLineWithEol(QString& line, QString& eol)
{
    // Emptied, not freed: the next line is decoded into the same array, so that reading a
    // file of short lines costs no allocation a line.
    line.resize(0);
    eol.clear();
    if (!IsOpen())
        return false;
    try {
        switch (m_encoding) {
        case kEncodingUcs2LE:
            return ReadUcs2Line(line, eol, false);
        case kEncodingUcs2BE:
            return ReadUcs2Line(line, eol, true);
        case kEncodingUtf8:
            return ReadUtf8Line(line, eol);
        default:
            return Read8BitLine(line, eol);
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // A line longer than the memory left: reading ends here, and the caller learns why.
    line = QString();
    eol = QString();
    m_current = m_data.size();
    SetLastError(QStringLiteral("ReadLineWithEol"), ENOMEM);
    return false;
}

qsizetype UniMemFile::TakeLineEnd(qsizetype pos, int charSize, bool bigEndian, QString& eol)
{
    const auto* data = reinterpret_cast<const unsigned char*>(m_data.constData());
    auto charAt = [&](qsizetype at) -> char16_t {
        if (charSize == 1)
            return data[at];
        return bigEndian ? char16_t((data[at] << 8) | data[at + 1]) : char16_t(data[at] | (data[at + 1] << 8));
    };
    const char16_t first = charAt(pos);
    pos += charSize;
    if (first == 13) {
        if (m_data.size() - pos >= charSize && charAt(pos) == 10) {
            pos += charSize;
            eol = kCrLf;
        } else {
            eol = kCr;
        }
    } else {
        eol = kLf;
    }
    CountLineEnd(eol);
    ++m_lineNumber;
    return pos;
}

bool UniMemFile::ReadUcs2Line(QString& line, QString& eol, bool bigEndian)
{
    const auto* data = reinterpret_cast<const unsigned char*>(m_data.constData());
    const qsizetype end = m_data.size();
    if (end - m_current < 2) {
        // A lone last byte is half a character: it cannot be read, and saving would lose it.
        if (end - m_current == 1) {
            ++m_stats.lossyCount;
            m_current = end;
        }
        return false;
    }
    const qsizetype start = m_current;
    qsizetype pos = start;
    for (; end - pos >= 2; pos += 2) {
        const char16_t unit = bigEndian ? char16_t((data[pos] << 8) | data[pos + 1])
                                        : char16_t(data[pos] | (data[pos + 1] << 8));
        if (unit == 13 || unit == 10)
            break;
        if (unit == 0)
            CountZero(pos);   // a NUL stays in its line, as in 8-bit text
    }
    const qsizetype units = (pos - start) / 2;
    line.resize(units);
    if (bigEndian)
        qFromBigEndian<quint16>(data + start, units, line.data());
    else
        qFromLittleEndian<quint16>(data + start, units, line.data());

    if (end - pos >= 2) {
        m_current = TakeLineEnd(pos, 2, bigEndian, eol);
        return true;
    }
    m_current = pos;
    if (end - pos == 1) {
        ++m_stats.lossyCount;
        m_current = end;
    }
    return true;   // the data ran out after at least one character
}

namespace {

/// Bytes below 0x80 are the characters of the same value: UTF-8, and the Western page that
/// legacy text is read in where the ANSI page is UTF-8.
bool asciiReadsAsItself(int codePage)
{
    return codePage == plat::kCpUtf8 || codePage == plat::kCpWestern;
}

} // namespace

bool UniMemFile::Read8BitLine(QString& line, QString& eol)
{
    const char* data = m_data.constData();
    const qsizetype end = m_data.size();
    if (m_current >= end)
        return false;
    const qsizetype start = m_current;
    qsizetype pos = start;
    unsigned char anyHigh = 0;
    for (; pos < end && data[pos] != '\r' && data[pos] != '\n'; ++pos) {
        if (data[pos] == '\0')
            CountZero(pos);
        anyHigh |= static_cast<unsigned char>(data[pos]);
    }
    if (anyHigh >= 0x80 && m_utf8CheckPending) {
        m_utf8CheckPending = false;
        m_codePage = plat::codePageForReading(data + start, end - start, m_codePage);
    }
    if (anyHigh < 0x80 && pos - start < kDecodePiece && asciiReadsAsItself(ResolveCodePage(m_codePage))) {
        // Most lines are ASCII alone: widened at once, without the decoder and without a
        // string of their own.
        line.append(QLatin1StringView(data + start, pos - start));
    } else {
        bool lossy = false;
        line = Decode8Bit(start, pos, &lossy);
        if (lossy)
            m_stats.lossyCount += std::max<qsizetype>(1, line.count(QChar(QChar::ReplacementCharacter)));
    }
    if (pos < end) {
        m_current = TakeLineEnd(pos, 1, false, eol);
        return true;
    }
    m_current = end;
    return false;
}

bool UniMemFile::ReadUtf8Line(QString& line, QString& eol)
{
    const auto* data = reinterpret_cast<const unsigned char*>(m_data.constData());
    const qsizetype end = m_data.size();
    if (m_current >= end)
        return false;
    qsizetype pos = m_current;
    bool anyCharacter = false;
    auto replaced = [&](qsizetype consumed) {
        line += u'?';
        ++m_stats.lossyCount;
        pos += consumed;
        anyCharacter = true;
    };
    while (pos < end) {
        // A run of ASCII in one step (of at most a piece, whose bytes are then given back).
        const qsizetype runStart = pos;
        while (pos < end && pos - runStart < kDecodePiece && data[pos] < 0x80 && data[pos] != '\r'
               && data[pos] != '\n') {
            if (data[pos] == 0)
                CountZero(pos);   // a NUL stays in its line, as in 8-bit text
            ++pos;
        }
        if (pos > runStart) {
            line.append(QLatin1StringView(reinterpret_cast<const char*>(data + runStart), pos - runStart));
            anyCharacter = true;
            GiveBackBefore(pos);
        }
        if (pos >= end)
            break;
        if (data[pos] == '\r' || data[pos] == '\n') {
            m_current = TakeLineEnd(pos, 1, false, eol);
            return true;
        }
        if (data[pos] < 0x80)
            continue;   // the run went on beyond a piece

        // Every byte that does not decode counts as lossy, so that the text is not saved
        // back with "?" in its place.
        const int length = Utf8SequenceLength(data[pos]);
        if (length < 2 || length > 4) {
            replaced(1);
            continue;
        }
        const qsizetype available = std::min<qsizetype>(length, end - pos);
        bool continuations = true;
        for (qsizetype k = 1; k < available; ++k)
            continuations = continuations && isContinuationByte(data[pos + k]);
        if (!continuations) {
            replaced(1);
            continue;
        }
        if (available < length) {
            // A sequence cut off by the end of the file: nothing of it goes into the line.
            ++m_stats.lossyCount;
            pos = end;
            break;
        }
        const std::uint32_t codePoint = Utf8Decode(data + pos);
        const bool wellFormed = codePoint >= kShortestForm[length] && (codePoint < 0xD800 || codePoint > 0xDFFF)
                                && codePoint <= 0x10FFFF;
        if (!wellFormed || codePoint > 0xFFFF) {
            replaced(length);
            continue;
        }
        line += QChar(char16_t(codePoint));
        pos += length;
        anyCharacter = true;
    }
    m_current = end;
    return anyCharacter;
}

// ---- UniStdioFile ----

UniStdioFile::UniStdioFile() = default;

UniStdioFile::~UniStdioFile()
{
    Close();
}

bool UniStdioFile::OpenRead(const QString& path)
{
    return OpenMode(path, "rb");
}

bool UniStdioFile::Close()
{
    bool ok = true;
    if (m_stream) {
        const bool streamError = std::ferror(m_stream) != 0;
        errno = 0;
        if (std::fclose(m_stream) != 0 || streamError) {
            ok = false;
            SetLastError(QStringLiteral("fclose"), errno != 0 ? errno : EIO);
        }
        m_stream = nullptr;
    }
    m_lineNumber = -1;
    m_statusState = 0;
    m_size = 0;
    m_dataOffset = 0;
    m_markExamined = false;
    m_stats.Reset();
    return ok;
}

bool UniStdioFile::ReadStatus()
{
    if (m_stream)
        return false;
    return ReadPathStatus();
}

bool UniStdioFile::OpenForWrite(const QString& path)
{
    return OpenMode(path, "w+b");
}

bool UniStdioFile::OpenForWrite(int fd)
{
    Close();
    m_name.clear();
    m_fullPath.clear();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || !(m_stream = ::fdopen(own, "wb"))) {
        const int err = errno;
        if (own >= 0)
            ::close(own);
        SetLastError(QStringLiteral("fdopen"), err);
        return false;
    }
    m_lineNumber = 0;
    return true;
}

bool UniStdioFile::OpenForWriteUtf8(const QString& path)
{
    if (!OpenForWrite(path))
        return false;
    SetEncoding(kEncodingUtf8);
    return true;
}

bool UniStdioFile::OpenMode(const QString& path, const char* mode)
{
    if (OpenModeRaw(path, mode))
        return true;
    Close();
    return false;
}

bool UniStdioFile::OpenModeRaw(const QString& path, const char* mode)
{
    Close();
    m_name = path;
    m_fullPath = path;
    ReadStatus();   // a file not made yet is no error here
    if ((m_size >> 32) != 0) {
        SetLastErrorText(QStringLiteral("UniStdioFile cannot handle files over 4 gigabytes"));
        return false;
    }
    // "e": the descriptor is not inherited by programs started meanwhile.
    const QByteArray streamMode = QByteArray(mode) + 'e';
    // Only regular files are read: opening a FIFO would wait for a writer or release one that
    // waits. A write goes wherever the path leads, a device included.
    int err = 0;
    if (mode[0] == 'r')
        m_stream = plat::openRegularStream(path, streamMode.constData(), err);
    else if (!(m_stream = std::fopen(plat::encodePath(path).constData(), streamMode.constData())))
        err = errno;
    if (!m_stream) {
        errno = err;
        return false;
    }
    m_lineNumber = 0;
    return true;
}

qint64 UniStdioFile::GetPosition() const
{
    return m_stream ? qint64(::ftello(m_stream)) : 0;
}

bool UniStdioFile::WriteBytes(const char* bytes, qsizetype count)
{
    if (count <= 0)
        return true;
    errno = 0;
    const size_t written = std::fwrite(bytes, 1, size_t(count), m_stream);
    if (written != size_t(count)) {
        SetLastError(QStringLiteral("fwrite"), errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

qint64 UniStdioFile::WriteEncodingMark()
{
    m_dataOffset = 0;
    if (!m_stream)
        return 0;
    ::fseeko(m_stream, 0, SEEK_SET);
    // A file read without a mark is written without one, in every encoding.
    if (m_markless || m_encoding == kEncoding8Bit)
        return 0;
    unsigned char mark[3];
    const int length = PutEncodingMark(mark, m_encoding);
    if (!WriteBytes(reinterpret_cast<const char*>(mark), length))
        return 0;
    m_dataOffset = length;
    return m_dataOffset;
}

bool UniStdioFile::WriteText(const QString& text)
{
    if (!m_stream)
        return false;
    if (text.isEmpty())
        return true;
    // The text as UCS-2 little-endian bytes: on a little-endian host the string itself.
    QByteArray swapped;
    const char* units = reinterpret_cast<const char*>(text.constData());
    const qsizetype length = text.size() * 2;
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        swapped.resize(length);
        qToLittleEndian<quint16>(text.constData(), text.size(), swapped.data());
        units = swapped.constData();
    }
    if (m_encoding == kEncodingUcs2LE)
        return WriteBytes(units, length);
    if (!ConvertText(kEncodingUcs2LE, 0, units, length, m_encoding, m_codePage, m_buffer))
        return false;
    return WriteBytes(m_buffer.data(), m_buffer.used());
}

bool UniStdioFile::DetectEncoding()
{
    if (!m_stream)
        return false;
    std::rewind(m_stream);
    unsigned char head[100];
    const size_t got = std::fread(head, 1, 3, m_stream);
    m_dataOffset = 0;
    m_charSize = 1;
    int markLength = 0;
    if (const int marked = EncodingOfMark(head, qsizetype(got), markLength)) {
        SetEncoding(marked);
        m_dataOffset = markLength;
        m_markless = false;
    } else {
        std::rewind(m_stream);
        if (std::fread(head, 1, sizeof head, m_stream) == sizeof head) {
            QByteArray text(reinterpret_cast<const char*>(head), sizeof head);
            qsizetype lineEnd = text.indexOf('\r');
            if (lineEnd < 0)
                lineEnd = text.indexOf('\n');
            if (lineEnd >= 0)
                text.truncate(lineEnd);
            text = text.toLower();
            if (text.startsWith("<?xml ") && xmlDeclarationSaysUtf8(text)) {
                SetEncoding(kEncodingUtf8);
                m_markless = true;
            }
        }
    }
    ::fseeko(m_stream, m_dataOffset, SEEK_SET);
    m_markExamined = true;
    return m_encoding != kEncoding8Bit;
}
