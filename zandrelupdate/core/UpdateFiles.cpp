/*
 * Turns a line of the updates list into a bounded record, and later holds a file on disk against
 * such a record. FindUpdateFile looks the line up and ParseUpdateFileLine splits it and tests its
 * three fields. CheckDownloadedFile works at the other end, on an archive that already carries the
 * expected size and digest, and uses FileSha256 for the bytes. Nothing is kept between calls; a
 * failure comes back as text for the user.
 */
#include "zandrelupdate/core/UpdateFiles.h"

#include "zandrelupdate/core/UpdateSignature.h"

#include "net/HttpsClient.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// True for an empty text as well, so the caller has to test the length too.
bool IsHex(const QString& text)
{
    for (QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    }
    return true;
}

} // namespace

std::optional<UpdateFile> ParseUpdateFileLine(const QString& name, const QString& value, QString* problem)
{
    // Empty parts are kept: "6.2.1;;ab" has three fields and fails at the size, while a semicolon
    // at the end makes a fourth field and the line is refused here.
    const QStringList fields = value.split(QLatin1Char(';'));
    const auto bad = [&](const QString& why) {
        SetError(problem, QStringLiteral("The updates list's line of %1 (\"%2\") is not valid: %3").arg(name, value, why));
        return std::nullopt;
    };
    if (fields.size() != 3)
        return bad(QStringLiteral("it must be <version>;<size>;<SHA-256>."));
    UpdateFile file;
    file.name = name;
    // A version that is too long is cut, not refused.
    file.version = fields[0].trimmed().left(kVersionTextLength);
    if (file.version.isEmpty())
        return bad(QStringLiteral("it names no version."));
    const QString size = fields[1].trimmed();
    // toLongLong would take a leading sign, so "+48213" is ruled out first. The conversion then
    // sets ok again, to false for text that is no number or overflows 64 bits.
    bool ok = !size.isEmpty() && !size.startsWith(QLatin1Char('+')) && !size.startsWith(QLatin1Char('-'));
    file.size = ok ? size.toLongLong(&ok) : -1;
    if (!ok || file.size < 1 || file.size > net::kHttpsMaxDownloadBytes)
        return bad(QStringLiteral("the size must be a number of bytes from 1 to %1.").arg(net::kHttpsMaxDownloadBytes));
    const QString sha256 = fields[2].trimmed();
    if (sha256.size() != 64 || !IsHex(sha256))
        return bad(QStringLiteral("the SHA-256 must be 64 hex digits."));
    // fromHex skips characters that are not hex digits, so the test above has to come first; 64
    // digits then give exactly 32 bytes.
    file.sha256 = QByteArray::fromHex(sha256.toLatin1());
    return file;
}

std::optional<UpdateFile> FindUpdateFile(const UpdatesList& list, const QString& name, QString* problem)
{
    const std::optional<QString> value = list.Value(kUpdateFilesSection, name);
    if (!value) {
        SetError(problem, QStringLiteral("The updates list does not name %1 with its version, size and SHA-256 (section "
                                         "[%2]): it is not downloaded.")
                              .arg(name, kUpdateFilesSection));
        return std::nullopt;
    }
    QString why;
    std::optional<UpdateFile> file = ParseUpdateFileLine(name, *value, &why);
    if (!file)
        SetError(problem, QStringLiteral("The updates list does not name %1 with its version, size and SHA-256: %2").arg(name, why));
    return file;
}

bool IsPlainFileName(const QString& name)
{
    // A zero character is refused because a C path ends there: the system would see a shorter name
    // than the one tested.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QChar(0));
}

bool FileSha256(const QString& path, QByteArray& sha256, QString* errorText)
{
    int error = 0;
    const plat::UniqueFd fd = plat::openForContent(path, false, error);
    if (fd.get() < 0) {
        SetError(errorText, QStringLiteral("%1 cannot be read: %2").arg(path, plat::contentErrorText(error)));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), size_t(buffer.size()));
        // A signal interrupted the read before any byte came, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(errorText, QStringLiteral("%1 cannot be read: %2").arg(path, plat::contentErrorText(errno)));
            return false;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), qsizetype(n)));
    }
    // Set only after the whole file was read; on failure the caller's value stays as it was.
    sha256 = hash.result();
    return true;
}

// The folder comes first: if others could write to it, the file could be replaced between this
// check and its use. The digest comes last because it is the only test that reads the whole file.
QString CheckDownloadedFile(const UpdateArchive& archive)
{
    const QString name = QFileInfo(archive.path).fileName();
    const QString folderProblem = CheckPrivateFolder(QFileInfo(archive.path).absolutePath());
    if (!folderProblem.isEmpty())
        return QStringLiteral("%1 is not checked: %2").arg(name, folderProblem);
    // lstat does not follow a symbolic link, so a link fails the regular file test even when its
    // target would pass.
    struct stat st {};
    if (::lstat(plat::encodePath(archive.path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is missing or not a file.").arg(name);
    if (qint64(st.st_size) != archive.size)
        return QStringLiteral("%1 has %2 bytes, not the %3 of the updates list.").arg(name).arg(qint64(st.st_size)).arg(archive.size);
    QByteArray sha256;
    QString error;
    if (!FileSha256(archive.path, sha256, &error))
        return error;
    if (sha256 != archive.sha256)
        return QStringLiteral("%1 is not the file the updates list names (its SHA-256 differs).").arg(name);
    return {};
}
