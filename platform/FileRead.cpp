/*
 * Opens regular files and moves their bytes between descriptors and memory, reporting failures as
 * errno values. The whole-file and head readers both go through readPath, which opens the path and
 * hands the descriptor to readFromDescriptor. Streams are built on openRegularFile, and
 * newFileMode uses the whole-file reader to learn the process's mask.
 */
#include "platform/FileRead.h"

#include "platform/PathEncoding.h"

#include <QtCore/QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

void setReadError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

bool readPath(const QString& path, qint64 maxBytes, QByteArray& out, QString* errorText)
{
    // Cleared first because readFromDescriptor leaves out alone on failure, so a failed read
    // yields an empty array and not old content.
    out.clear();
    int err = 0;
    const UniqueFd fd = openForContent(path, true, err);
    if (fd.get() >= 0)
        err = readFromDescriptor(fd.get(), maxBytes, out);
    if (err)
        setReadError(errorText, contentErrorText(err));
    return err == 0;
}

} // namespace

UniqueFd openForContent(const QString& path, bool followLink, int& error)
{
    const QByteArray native = encodePath(path);
    if (native.isEmpty()) {
        error = ENOENT;
        return UniqueFd();
    }
    return openForContentAt(AT_FDCWD, native.constData(), followLink, error);
}

UniqueFd openRegularFile(const QString& path, int flags, int& error)
{
    const QByteArray native = encodePath(path);
    struct stat st;
    if (native.isEmpty()) {
        error = ENOENT;
        return UniqueFd();
    }
    if (::stat(native.constData(), &st) == 0) {
        if ((error = contentKindError(st.st_mode)) != 0)
            return UniqueFd();
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        // Reached for a missing file without O_CREAT and for any other stat failure; a missing
        // file with O_CREAT goes on to the open, which creates it.
        error = errno;
        return UniqueFd();
    }
    // O_TRUNC waits until the kind is known: it would act on whatever the path now names.
    UniqueFd fd(::open(native.constData(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (!checkOpenedContent(fd, st, error))
        return fd;
    if ((flags & O_TRUNC) && ::ftruncate(fd.get(), 0) != 0) {
        error = errno;
        return UniqueFd();
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    error = 0;
    return fd;
}

std::FILE* openRegularStream(const QString& path, const char* mode, int& error)
{
    const QByteArray m(mode);
    const bool update = m.contains('+');
    // A "+" turns either one-way access into O_RDWR; "w+", for example, ends as O_RDWR | O_CREAT |
    // O_TRUNC.
    int flags = update ? O_RDWR : O_WRONLY;
    if (m.startsWith('r'))
        flags = update ? O_RDWR : O_RDONLY;
    else if (m.startsWith('w'))
        flags |= O_CREAT | O_TRUNC;
    else
        flags |= O_CREAT | O_APPEND;
    UniqueFd fd = openRegularFile(path, flags, error);
    if (fd.get() < 0)
        return nullptr;
    // fdopen does not truncate for "w", so openRegularFile must already have done it.
    std::FILE* stream = ::fdopen(fd.get(), mode);
    if (!stream) {
        error = errno;
        return nullptr;
    }
    // The stream owns the descriptor from here and fclose closes it; releasing any earlier would
    // leak it when fdopen fails.
    fd.release();
    return stream;
}

QString contentErrorText(int error)
{
    if (error == kNotRegularFileError)
        return QStringLiteral("Not a regular file");
    return qt_error_string(error);
}

int readFromDescriptor(int fd, qint64 maxBytes, QByteArray& out)
{
    // The size seen now is only a hint: a file that grows or shrinks meanwhile is read as it is.
    struct stat st;
    qint64 hint = kReadChunk;
    // For 10 bytes the buffer holds 11: the first read fills 10, the next gets 0 and ends the loop
    // without growing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        hint = qint64(st.st_size) + 1;   // one more byte lets the first loop see the end
    if (maxBytes >= 0)
        hint = qMin(hint, maxBytes);

    QByteArray buffer(qsizetype(qMax<qint64>(hint, 1)), Qt::Uninitialized);
    qint64 used = 0;
    while (maxBytes < 0 || used < maxBytes) {
        // Growth at least doubles the buffer. As used is below maxBytes here, the capped size is
        // still larger, so read is never asked for 0 bytes, which would look like the end of the
        // file.
        if (used == buffer.size()) {
            qint64 grown = buffer.size() + qMax<qint64>(buffer.size(), kReadChunk);
            if (maxBytes >= 0)
                grown = qMin(grown, maxBytes);
            buffer.resize(qsizetype(grown));
        }
        const ssize_t got = ::read(fd, buffer.data() + used, size_t(buffer.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            return errno;
        if (got <= 0)
            break;
        used += got;
    }
    // Cuts off the uninitialized tail before the caller sees the buffer.
    buffer.resize(qsizetype(used));
    out = buffer;
    return 0;
}

int writeToDescriptor(int fd, const char* data, qint64 size, qint64* written)
{
    qint64 done = 0;
    int err = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an error, since retrying it could loop forever.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (written)
        *written = done;
    // Set last, so that errno matches the returned value.
    if (err)
        errno = err;
    return err;
}

unsigned newFileMode()
{
    // umask() would change the mask for every thread for a moment.
    QByteArray status;
    if (readWholeFile(QStringLiteral("/proc/self/status"), status)) {
        const QList<QByteArray> lines = status.split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The mask is octal text: "0022" parses to 022 and gives mode 0644.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~(mask & 0777);
            }
        }
    }
    return 0666 & ~0022u;
}

bool readWholeFile(const QString& path, QByteArray& out, QString* errorText)
{
    return readPath(path, -1, out, errorText);
}

bool readFileHead(const QString& path, qint64 maxBytes, QByteArray& out, QString* errorText)
{
    // A negative limit becomes 0, because readPath would take it as no limit.
    return readPath(path, qMax<qint64>(maxBytes, 0), out, errorText);
}

} // namespace plat
