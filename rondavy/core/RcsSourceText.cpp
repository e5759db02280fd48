#include "rondavy/core/RcsSourceText.h"

#include "Common/system/SaveTarget.h"
#include "Common/text/TextFile.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

/// True when the code page reads each byte below 0x80 as that character, whatever stands
/// around it (no shift states), so that ASCII text needs no table.
static bool ReadsAsciiAsIs(int codePage)
{
    if (codePage == plat::kCpAcp || codePage == plat::kCpOem)
        codePage = plat::systemAnsiCodePage();
    const bool plain = codePage == plat::kCpUtf8 || codePage == 874 || (codePage >= 1250 && codePage <= 1258)
                       || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950
                       || codePage == 20127 || (codePage >= 28591 && codePage <= 28606);
    if (!plain)
        return false;
    static const QByteArray ascii = [] {
        QByteArray bytes(0x80, '\0');
        for (int i = 0; i < 0x80; ++i)
            bytes[i] = char(i);
        return bytes;
    }();
    return plat::toUtf16(ascii, codePage) == QString::fromLatin1(ascii);
}

/// Takes out every CR that stands right before an LF, in one pass over the text; true when
/// there was one.
static bool DropCrBeforeLf(QString& text)
{
    const qsizetype first = text.indexOf(u"\r\n");
    if (first < 0)
        return false;
    QChar* data = text.data();
    const qsizetype n = text.size();
    qsizetype to = first;
    for (qsizetype from = first; from < n; ++from) {
        if (data[from] == u'\r' && from + 1 < n && data[from + 1] == u'\n')
            continue;
        data[to++] = data[from];
    }
    text.truncate(to);
    return true;
}

bool ReadRcsSourceText(const QString& path, RcsSourceText& out, QByteArray* asciiBytes)
{
    out = RcsSourceText();
    QByteArray bytes;
    if (path.isEmpty() || !plat::readWholeFile(path, bytes))
        return false;
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    ProbeTextHead(bytes.left(kTextProbeBytes), encoding, hasBom);
    if (encoding != TE_UTF16LE && encoding != TE_UTF16BE && encoding != TE_UTF8)
        encoding = TE_ANSI;
    out.encoding = encoding;
    out.hasBom = hasBom;
    QString text;
    switch (encoding) {
    case TE_UTF8:
        text = QString::fromUtf8(hasBom ? bytes.mid(3) : bytes);
        break;
    case TE_UTF16LE:
    case TE_UTF16BE: {
        QStringDecoder decoder(encoding == TE_UTF16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        text = decoder(hasBom ? bytes.mid(2) : bytes);
        break;
    }
    default:
    {
        const int codePage = plat::codePageForReading(bytes.constData(), bytes.size(), plat::kCpAcp);
        if (IsAscii(bytes) && ReadsAsciiAsIs(codePage)) {
            if (asciiBytes) {
                out.crlf = !(bytes.contains('\n') && !bytes.contains("\r\n"));
                *asciiBytes = std::move(bytes);
                return true;
            }
            text = QString::fromLatin1(bytes);
        }
        else
            text = plat::toUtf16(bytes, codePage);
        break;
    }
    }
    bytes = QByteArray();
    // A file that uses LF alone keeps it; CR LF (and a file without line ends) gets CR LF.
    const bool anyLf = text.contains(u'\n');
    const bool anyCrLf = DropCrBeforeLf(text);
    out.crlf = !(anyLf && !anyCrLf);
    out.text = std::move(text);
    return true;
}

void AppendCrLf(QString& out, QStringView text)
{
    // The runs between lone LFs go in whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            out += text.mid(from, i - from);
            out += u'\r';
            from = i;
        }
    }
    out += text.mid(from);
}

QString ToCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

static bool IsMissingOrEmpty(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || info.size() == 0;
}

/// Opens the output name of the held folder for appending (made, 0600, when missing), never
/// through a link there.
static plat::UniqueFd OpenForAppend(const SaveTarget& target)
{
    return plat::UniqueFd(::openat(target.Folder().fd(), target.Name().constData(),
                                   O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
}

/// Writes the pieces that next hands out (an empty one ends them) to one output: appended, or
/// (rewrite) into a new file that then takes the output's name.
template <class Next>
static bool WritePieces(const QString& path, bool rewrite, Next next)
{
    // Outputs are the user's alone (0600) and never written through a symbolic link: the name
    // is reached from its folder held open, and a file written anew replaces the old one only
    // once it is whole.
    SaveTarget target;
    struct stat looked {};
    bool exists = false;
    if (target.Open(path, false) != 0 || target.Look(looked, exists) != 0 || (exists && !S_ISREG(looked.st_mode)))
        return false;
    plat::PartFile part;
    plat::UniqueFd appended;
    if (rewrite ? target.CreatePart(part) != 0 : (appended = OpenForAppend(target)).get() < 0)
        return false;
    const int fd = rewrite ? part.fd() : appended.get();
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (QByteArray bytes = ok ? next() : QByteArray(); ok && !bytes.isEmpty(); bytes = next()) {
        qsizetype done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? n : 0;
        }
    }
    if (!rewrite)
        return ::close(appended.release()) == 0 && ok;
    // The file replaced keeps its mode; only what was looked at is replaced.
    ok = ok && ::fchmod(fd, exists ? looked.st_mode & 07777 : 0600) == 0 && ::fsync(fd) == 0;
    return ok && target.PutInPlace(part, [&](const struct stat* now) {
        return now ? exists && now->st_dev == looked.st_dev && now->st_ino == looked.st_ino : !exists;
    }) == 0;
}

static bool WriteBytes(const QString& path, const QByteArray& bytes, bool rewrite)
{
    bool given = false;
    return WritePieces(path, rewrite, [&]() -> QByteArray {
        if (given)
            return {};
        given = true;
        return bytes;
    });
}

static QByteArray AnsiBytes(const QString& text)
{
    const int codePage = plat::systemAnsiCodePage();
    bool lossy = false;
    QByteArray bytes = plat::fromUtf16(text, codePage, &lossy);
    if (!lossy)
        return bytes;
    // Character by character, so that only what the code page lacks becomes "?".
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bool bad = false;
        const QByteArray one = plat::fromUtf16(text.mid(i, len), codePage, &bad);
        bytes += bad || one.isEmpty() ? QByteArray("?") : one;
        i += len - 1;
    }
    return bytes;
}

bool WriteRcsOutput(const QString& path, TextEncoding encoding, bool withBom, const QString& text, bool rewrite)
{
    if (path.isEmpty())
        return false;
    const bool fresh = rewrite || IsMissingOrEmpty(path);
    constexpr qsizetype kPiece = 1 << 14;
    if ((encoding == TE_UTF8 || encoding == TE_UTF16LE || encoding == TE_UTF16BE) && text.size() > kPiece) {
        // A large text is encoded a piece at a time, each written while its bytes are still in
        // the processor's caches, and the whole file is never held a second time. These
        // encodings cannot fail and carry no state from one character to the next; a piece
        // ends after a whole surrogate pair.
        qsizetype from = 0;
        return WritePieces(path, fresh, [&]() -> QByteArray {
            if (from >= text.size())
                return {};
            qsizetype to = std::min(text.size(), from + kPiece);
            if (to < text.size() && text[to - 1].isHighSurrogate())
                ++to;
            const QByteArray piece = EncodeText(encoding, text.mid(from, to - from), withBom && fresh && from == 0);
            from = to;
            return piece;
        });
    }
    QByteArray bytes = encoding == TE_ANSI ? AnsiBytes(text) : EncodeText(encoding, text, withBom && fresh);
    if (bytes.isEmpty() && !text.isEmpty())
        return false;
    return WriteBytes(path, bytes, fresh);
}

bool WriteUtf8Pieces(const QString& path, bool rewrite, const std::function<bool(QString&)>& fill)
{
    if (path.isEmpty())
        return false;
    QString piece;
    bool more = true;
    return WritePieces(path, rewrite || IsMissingOrEmpty(path), [&]() -> QByteArray {
        while (more) {
            piece.truncate(0);
            more = fill(piece);
            if (!piece.isEmpty())
                return piece.toUtf8();
        }
        return {};
    });
}

bool AppendAnsiText(const QString& path, const QString& text, bool crlf, bool rewrite)
{
    if (path.isEmpty())
        return false;
    return WriteBytes(path, AnsiBytes(crlf ? ToCrLf(text) : text), rewrite);
}

void RcsAnsiOutput::writePiece()
{
    // Pieces end with a line feed, so that neither a CR LF pair nor a surrogate pair is split.
    if (!m_failed && !AppendAnsiText(m_path, m_text, m_crlf, m_rewrite && !m_started))
        m_failed = true;
    m_started = true;
    m_text.resize(0);
}

bool RcsAnsiOutput::finish()
{
    if (!m_started || !m_text.isEmpty())
        writePiece();
    return !m_failed;
}
