#include "Common/files/FileCopy.h"

#include "Common/feedback/ProgressSink.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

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
    const qsizetype slash = target.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
}

int copyLink(const QByteArray& source, const struct stat& st, const QByteArray& target)
{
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

// The new file a copy is written to before it takes the target's name: beside the target, of
// a random name that O_EXCL makes ours alone, readable by the user only while it fills, and
// removed unless kept. The folder stays in the file system's bytes, so that a folder whose name
// is not valid UTF-8 takes its copies like any other.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile()
    {
        close();
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    /// Returns 0 or the errno of the failure.
    int create(const QByteArray& folder)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray path =
                folder + "/.zandrel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
            m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                m_path = path;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }
    int fd() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    /// The file has taken its final name: the owner no longer removes it.
    void keep() { m_path.clear(); }

private:
    int m_fd = -1;
    QByteArray m_path;
};

} // namespace

int CopyEntryReplacing(const QString& source, const QString& target, const CopyEntryOptions& options)
{
    return CopyEntryReplacing(plat::encodePath(source), plat::encodePath(target), options);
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
    const plat::UniqueFd closeIn(in);
    if (::fstat(in, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return ENOTSUP;   // replaced by something else since the lstat

    PartFile temp;
    if (const int err = temp.create(folderOf(target)))
        return err;

    const qint64 total = st.st_size;
    // Uninitialised and no bigger than the file needs: a tree of many small files must not
    // pay for a chunk per file.
    const size_t bufferSize = static_cast<size_t>(qBound<qint64>(4096, total + 1, kCopyChunkSize));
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
        if (const int err = plat::writeToDescriptor(temp.fd(), buffer.get(), n))
            return err;
        done += n;
        if (options.sink && done < total && options.sink->ReportFileBytes(options.displayName, done, total))
            return ECANCELED;
    }

    // Permission bits without set-user/group-id, which a copy must not hand on.
    if (::fchmod(temp.fd(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(temp.fd(), times) != 0)
        return errno;
    if (options.writeThrough && ::fsync(temp.fd()) != 0)
        return errno;
    temp.close();
    if (::rename(temp.path().constData(), target.constData()) != 0)
        return errno;
    temp.keep();
    return 0;
}

int MoveEntryReplacing(const QByteArray& source, const QByteArray& target)
{
    if (::rename(source.constData(), target.constData()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    CopyEntryOptions options;
    options.writeThrough = true;
    if (const int err = CopyEntryReplacing(source, target, options))
        return err;
    return ::unlink(source.constData()) == 0 ? 0 : errno;
}
