#include "platform/AtomicFile.h"

#include "platform/FileRead.h"
#include "platform/HeldFolder.h"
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
    QString folderPath = parentPath(target);
    if (folderPath.isEmpty())
        folderPath = QStringLiteral(".");
    const QByteArray name = encodePath(fileName(target));

    // The target's folder is held from here on: the part file is made, and renamed over the
    // target, in that very folder, whatever happens to its path meanwhile.
    int error = 0;
    const HeldFolder folder = HeldFolder::openRoot(folderPath, error);
    if (!folder.isValid()) {
        setError(errorText, QStringLiteral("Cannot create a temporary file in \"%1\": %2").arg(folderPath, qt_error_string(error)));
        return false;
    }
    mode_t mode = newFileMode();
    if (folder.status(name, st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;

    PartFile temp;
    if (folder.createPart(temp) != 0) {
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
    if ((error = folder.renameOver(temp.name(), folder, name)) != 0) {
        setError(errorText, qt_error_string(error));
        return false;
    }
    temp.release();
    folder.sync();
    return true;
}

} // namespace plat
