#include "rondavy/core/RcsSourceText.h"

#include "Common/text/TextFile.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadRcsSourceText(const QString& path, RcsSourceText& out)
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
        text = plat::toUtf16(bytes, plat::codePageForReading(bytes.constData(), bytes.size(), plat::kCpAcp));
        break;
    }
    // A file that uses LF alone keeps it; CR LF (and a file without line ends) gets CR LF.
    out.crlf = !(text.contains(u'\n') && !text.contains(u"\r\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.text = text;
    return true;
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

static bool WriteBytes(const QString& path, const QByteArray& bytes, bool rewrite)
{
    // Outputs are the user's alone (0600) and never written through a symbolic link.
    const int fd = ::open(plat::encodePath(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (rewrite ? O_TRUNC : O_APPEND), 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    return ::close(fd) == 0 && ok;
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
    QByteArray bytes = encoding == TE_ANSI ? AnsiBytes(text) : EncodeText(encoding, text, withBom && fresh);
    if (bytes.isEmpty() && !text.isEmpty())
        return false;
    return WriteBytes(path, bytes, fresh);
}

bool AppendAnsiText(const QString& path, const QString& text, bool crlf, bool rewrite)
{
    if (path.isEmpty())
        return false;
    return WriteBytes(path, AnsiBytes(crlf ? ToCrLf(text) : text), rewrite);
}
