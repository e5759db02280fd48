#include "platform/AtomicFile.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/PartFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

void setError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

} // namespace

bool syncFolder(const QString& folder)
{
    const int fd = ::open(encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText)
{
    return writeFileAtomically(path, [&](const AtomicFilePieceWriter& write) { return write(bytes); }, errorText);
}

bool writeFileAtomically(const QString& path, const std::function<bool(const AtomicFilePieceWriter&)>& produce,
                         QString* errorText)
{
    // Replacing a symbolic link would cut it; the file it points at is replaced instead.
    QString target = path;
    struct stat st;
    if (::lstat(encodePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(encodePath(path).constData(), resolved))
            target = decodePath(resolved);
    }

    mode_t mode = newFileMode();
    if (::stat(encodePath(target).constData(), &st) == 0)
        mode = st.st_mode & 07777;

    QString folder = parentPath(target);
    if (folder.isEmpty())
        folder = QStringLiteral(".");

    PartFile temp;
    if (temp.create(folder) != 0) {
        setError(errorText, temp.errorText());
        return false;
    }
    bool writeFailed = false;
    const bool produced = produce([&](const QByteArray& piece) {
        writeFailed = writeFailed || temp.write(piece) != 0;
        return !writeFailed;
    });
    if (writeFailed) {
        setError(errorText, temp.errorText());
        return false;
    }
    if (!produced)
        return false;
    if (::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0) {
        setError(errorText, qt_error_string(errno));
        return false;
    }
    // Renamed while still held, so that no writer cleaning the folder takes it for left over.
    if (::rename(encodePath(temp.path()).constData(), encodePath(target).constData()) != 0) {
        setError(errorText, qt_error_string(errno));
        return false;
    }
    temp.release();
    syncFolder(folder);
    return true;
}

bool copyFileAtomically(const QString& source, const QString& path, QString* errorText)
{
    int error = 0;
    const UniqueFd input = openForContent(source, true, error);
    if (input.get() < 0) {
        setError(errorText, contentErrorText(error));
        return false;
    }
    return writeFileAtomically(
        path,
        [&](const AtomicFilePieceWriter& write) {
            constexpr qint64 kPiece = 1 << 20;
            for (;;) {
                QByteArray piece;
                if (const int readError = readFromDescriptor(input.get(), kPiece, piece)) {
                    setError(errorText, contentErrorText(readError));
                    return false;
                }
                if (piece.isEmpty())
                    return true;
                if (!write(piece))
                    return false;
            }
        },
        errorText);
}

} // namespace plat
