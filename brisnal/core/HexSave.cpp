#include "brisnal/core/HexSave.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/PartFile.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisnal {

namespace {

struct Failure {
    QString* text;
    int* code;
    bool fail(int error, const QString& reason) const
    {
        if (text)
            *text = reason;
        if (code)
            *code = error;
        return false;
    }
};

} // namespace

bool SaveBytes(const PieceBuffer& bytes, const QString& path, QString* errorText, int* errorCode, bool* tempCreated)
{
    const Failure failure{errorText, errorCode};
    if (tempCreated)
        *tempCreated = false;

    // Replacing a symbolic link would cut it; the file it leads to is replaced instead.
    QString target = path;
    struct stat status {};
    if (::lstat(plat::encodePath(path).constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(plat::encodePath(path).constData(), resolved))
            target = plat::decodePath(resolved);
    }
    mode_t mode = plat::newFileMode();
    if (::stat(plat::encodePath(target).constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return failure.fail(plat::kNotRegularFileError, plat::contentErrorText(plat::kNotRegularFileError));
        // Saving a read-only file clears its read-only mark.
        mode = (status.st_mode & 07777) | S_IWUSR;
    }
    QString folder = plat::parentPath(target);
    if (folder.isEmpty())
        folder = QStringLiteral(".");

    // The part file owns the name (removed on failure) and is held until it has the target's
    // name, so that a save killed meanwhile leaves nothing the next write there keeps. The bytes
    // go through a duplicate of its descriptor, whose close is checked; the sync before it has
    // reported every write.
    plat::PartFile temp;
    if (const int error = temp.create(folder))
        return failure.fail(error, temp.errorText());
    if (tempCreated)
        *tempCreated = true;
    plat::UniqueFd fd(::fcntl(temp.fd(), F_DUPFD_CLOEXEC, 0));
    if (fd.get() < 0)
        return failure.fail(errno, qt_error_string(errno));
    for (qint64 offset = 0; offset < bytes.size();) {
        const PieceBuffer::Span span = bytes.SpanAt(offset);
        if (const int error = plat::writeToDescriptor(fd.get(), reinterpret_cast<const char*>(span.data), span.size))
            return failure.fail(error, qt_error_string(error));
        offset += span.size;
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0)
        return failure.fail(errno, qt_error_string(errno));
    if (::close(fd.release()) != 0)
        return failure.fail(errno, qt_error_string(errno));
    if (::rename(plat::encodePath(temp.path()).constData(), plat::encodePath(target).constData()) != 0)
        return failure.fail(errno, qt_error_string(errno));
    temp.release();
    return true;
}

} // namespace brisnal
