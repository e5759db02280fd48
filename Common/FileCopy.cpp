/*
 * Puts a copy of one regular file or symbolic link in place of a target, or moves an entry there.
 * A copy is built under a temporary name in the target's folder and renamed over the target as its
 * last step, so a failure before that leaves the old target as it was. Results are errno values, 0
 * for success. A move tries a plain rename first and falls back on copy and delete between file
 * systems.
 */
#include "Common/FileCopy.h"

#include "Common/ProgressSink.h"
#include "platform/TempFolder.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// The folder the temporary name goes in: the target's own, so that the final rename stays on
// one file system.
QByteArray folderOf(const QByteArray& target)
{
    // "/a/b.txt" gives "/a", "b.txt" gives the current folder, and "/b" gives the root rather than
    // an empty string.
    const qsizetype slash = target.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
}

int copyLink(const QByteArray& source, const struct stat& st, const QByteArray& target)
{
    // One byte more than the expected length leaves room for the terminator and reveals
    // truncation: for 11 characters the buffer has 12, and a result of 12 means the text may be
    // longer, so the buffer grows to 24.
    std::vector<char> linkText(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
        n = ::readlink(source.constData(), linkText.data(), linkText.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < linkText.size())
            break;
        linkText.resize(linkText.size() * 2);   // the link changed since lstat
    }
    linkText[static_cast<size_t>(n)] = '\0';

    // symlink() fails on an existing name, so a random name that it accepts is ours alone.
    const QByteArray folder = folderOf(target);
    QByteArray temp;
    // Starting from EEXIST lets the first attempt run; any other error ends the loop at once, and
    // 100 taken names return EEXIST.
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        temp = folder + "/.zandrel-link-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        err = ::symlink(linkText.data(), temp.constData()) == 0 ? 0 : errno;
    }
    if (err != 0)
        return err;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        ::unlink(temp.constData());
        return err;
    }
    return 0;
}

int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Closes the descriptor on every return path, after the returned errno has been read. It cannot be
// copied, as two owners would close the same number twice.
class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

} // namespace

int CopyEntryReplacing(const QString& source, const QString& target, const CopyEntryOptions& options)
{
    return CopyEntryReplacing(QFile::encodeName(source), QFile::encodeName(target), options);
}

int CopyEntryReplacing(const QByteArray& src, const QByteArray& target, const CopyEntryOptions& options)
{
    struct stat st;
    if (::lstat(src.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return copyLink(src, st, target);
    if (!S_ISREG(st.st_mode))
        return ENOTSUP;

    const int in = ::open(src.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    FdCloser closeIn(in);
    // The attributes are read again from the open file, so the size, mode and times used below
    // belong to the file whose bytes are copied, even if the name was reassigned.
    if (::fstat(in, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return ENOTSUP;   // replaced by something else since the lstat

    plat::TempFile temp;
    errno = 0;
    if (!temp.create(QStringLiteral(".zandrel-"), QStringLiteral(".part"), QFile::decodeName(folderOf(target))))
        return errno != 0 ? errno : EIO;

    const qint64 total = st.st_size;
    // Uninitialised and no bigger than the file needs: a tree of many small files must not
    // pay for a chunk per file.
    const size_t bufferSize = static_cast<size_t>(qBound<qint64>(4096, total + 1, kCopyChunkSize));
    // A 100-byte file gets 4096 bytes, one of 10000 gets 10001 if kCopyChunkSize allows it, and
    // bigger ones stop at that limit.
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    qint64 done = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;   // temp removes the partial copy
        }
        if (n == 0)
            break;
        if (const int err = writeAll(temp.fd(), buffer.get(), static_cast<size_t>(n)))
            return err;
        done += n;
        // The chunk that completes the file is not reported, since done then equals total, so a
        // finished copy is no longer cancelled here.
        if (options.sink && done < total && options.sink->ReportFileBytes(options.displayName, done, total))
            return ECANCELED;
    }

    // Permission bits without set-user/group-id, which a copy must not hand on.
    if (::fchmod(temp.fd(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        return errno;
    // Set after the last write, which would otherwise stamp the copy with the current time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(temp.fd(), times) != 0)
        return errno;
    if (options.writeThrough && ::fsync(temp.fd()) != 0)
        return errno;
    temp.close();
    // release comes only after a successful rename, so on failure temp still owns its file and
    // removes it.
    if (::rename(QFile::encodeName(temp.path()).constData(), target.constData()) != 0)
        return errno;
    temp.release();
    return 0;
}

int MoveEntryReplacing(const QByteArray& source, const QByteArray& target)
{
    if (::rename(source.constData(), target.constData()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    CopyEntryOptions options;
    // The source is deleted next, so a copied file's bytes must reach the disk first.
    options.writeThrough = true;
    if (const int err = CopyEntryReplacing(source, target, options))
        return err;
    return ::unlink(source.constData()) == 0 ? 0 : errno;
}
