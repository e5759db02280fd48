/*
 * Opens a path without blocking, sorts out what it names, and reads regular files into memory
 * piece by piece. The constructor settles the state, size and modification time from the open
 * descriptor; read works only in the Open state and otherwise returns an errno value.
 */
#include "tabrith/engine/RegularFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Bytes asked of each read: a piece stays in the cache while the sink looks at it.
constexpr std::int64_t kPiece = 128 * 1024;

int openForReading(const QString& path, int& error)
{
    errno = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type is checked
    // afterwards.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    error = fd < 0 ? (errno != 0 ? errno : ENOENT) : 0;
    return fd;
}

} // namespace

RegularFileReader::RegularFileReader(const QString& path)
    : m_fd(openForReading(path, m_error))
{
    if (m_fd.get() < 0)
        return;
    struct stat st;
    // Asking the descriptor, not the path, ties type and size to the file actually opened, even if
    // the name is replaced meanwhile.
    if (::fstat(m_fd.get(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_state = State::Folder;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_state = State::NotRegular;
        return;
    }
    m_state = State::Open;
    m_size = std::int64_t(st.st_size);
    m_modified = std::int64_t(st.st_mtim.tv_sec);
}

int RegularFileReader::read(std::int64_t maxBytes, QByteArray& out, qsizetype spare, const PieceSink& sink)
{
    // Cleared first, so a failed read leaves out empty.
    out.clear();
    if (m_state != State::Open)
        return m_error != 0 ? m_error : EBADF;
    // Rewinding makes each call start at the first byte.
    if (::lseek(m_fd.get(), 0, SEEK_SET) < 0)
        return errno;
    const std::int64_t limit = std::max<std::int64_t>(maxBytes, 0);
    // One byte more than the size lets the first round see the end of the file.
    std::int64_t room = std::min(m_size + 1, limit);
    QByteArray buffer(qsizetype(room + spare), Qt::Uninitialized);
    std::int64_t used = 0;
    while (used < limit) {
        if (used == room) {
            // Reached when the file holds more than its recorded size; room at least doubles but
            // stops at the limit.
            room = std::min(limit, room + std::max<std::int64_t>(room, kPiece));
            buffer.resize(qsizetype(room + spare));
        }
        const std::int64_t want = std::min<std::int64_t>(room - used, kPiece);
        const ssize_t got = ::read(m_fd.get(), buffer.data() + used, size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        // The sink sees each piece in place; a later resize may move the buffer, so it must not
        // keep the pointer.
        if (sink)
            sink(buffer.constData() + used, qsizetype(got));
        used += got;
    }
    buffer.resize(qsizetype(used));   // the capacity, spare included, stays
    out = std::move(buffer);
    return 0;
}
