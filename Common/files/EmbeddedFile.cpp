#include "Common/files/EmbeddedFile.h"

#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/PartFile.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all bytes and syncs them; returns 0 or the errno of the failure.
int writeAllAndSync(int fd, const char* data, qint64 length)
{
    if (const int err = plat::writeToDescriptor(fd, data, length))
        return err;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// 1: a file with content is there and opens for reading; 0: nothing (or an empty file) is
// there; -1: a file with content is there that this user may not read.
int existingTarget(const QString& path)
{
    struct stat st;
    const QByteArray name = plat::encodePath(path);
    if (::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size == 0)
        return 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 1;
}

} // namespace

QString EmbeddedDataPath(const QByteArray& name)
{
    return QStringLiteral(":/rcdata/") + QString::fromUtf8(name);
}

bool ExtractEmbeddedFile(const QString& target, const QByteArray& name, qint64 length)
{
    if (target.isEmpty())
        return false;
    switch (existingTarget(target)) {
    case 1: return true;
    case -1:
        LogError(EACCES, "ExtractEmbeddedFile: %s", target);
        return false;
    default: break;
    }
    if (length <= 0) {
        LogError(EINVAL, "ExtractEmbeddedFile: nothing to extract of %s", name);
        return false;
    }
    QFile resource(EmbeddedDataPath(name));
    if (!resource.open(QIODevice::ReadOnly)) {
        LogError(ENOENT, "ExtractEmbeddedFile");
        return false;
    }
    // Never more than the data holds: a length beyond it is refused before anything is read.
    const QByteArray data = length <= resource.size() ? resource.read(length) : QByteArray();
    if (data.size() != length) {
        LogError(EINVAL, "ExtractEmbeddedFile: %s holds %lld bytes, %lld asked", name, qint64(resource.size()), length);
        return false;
    }
    const qsizetype slash = target.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : target.left(slash);
    plat::PartFile part;
    if (part.create(folder) != 0) {
        LogError(EACCES, "ExtractEmbeddedFile: creating %s", target);
        return false;
    }
    if (const int err = writeAllAndSync(part.fd(), data.constData(), length)) {
        LogError(err, "ExtractEmbeddedFile: writing %s", target);
        return false;   // the partial file goes with its owner
    }
    ::fchmod(part.fd(), plat::newFileMode());
    if (::rename(plat::encodePath(part.path()).constData(), plat::encodePath(target).constData()) != 0) {
        LogError(errno, "ExtractEmbeddedFile: writing %s", target);
        return false;
    }
    part.release();
    struct stat st;
    return ::stat(plat::encodePath(target).constData(), &st) == 0 && st.st_size == length;
}
