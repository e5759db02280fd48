#pragma once
// A regular file opened to be read whole or in parts, on the file system's bytes (no Qt): the
// Qt-free heart of textfile/RegularFile.h, which the text compare engine's core reads its inputs
// with. Only regular files are read: a symbolic link is followed (a link to a regular file is
// read as that file), and the open never waits, so a FIFO without a writer cannot stall a
// compare and a device such as /dev/zero cannot feed it bytes without end. The kind of file is
// read from the open descriptor, so the path cannot be exchanged for something else between the
// check and the read.
#include "platform/base/ByteBuffer.h"
#include "platform/base/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class RegularFileInput {
public:
    enum class State {
        Open,         ///< a regular file, ready to read
        Failed,       ///< the open or its status failed: error() says why
        Folder,       ///< the path names a folder
        NotRegular,   ///< a FIFO, socket or device
    };

    /// Opens path (the file system's bytes; empty fails with ENOENT) for reading and reads the
    /// status of what it names.
    explicit RegularFileInput(const std::string& path);
    RegularFileInput(const RegularFileInput&) = delete;
    RegularFileInput& operator=(const RegularFileInput&) = delete;

    State state() const { return m_state; }
    /// errno of a failed open or status read; 0 otherwise.
    int error() const { return m_error; }
    /// Size in bytes and last-write time in Unix seconds, as the open descriptor tells them.
    std::int64_t size() const { return m_size; }
    std::int64_t modified() const { return m_modified; }

    /// Receives each piece of the file as it arrives, while it is fresh in the cache.
    using ByteSink = std::function<void(const char* bytes, std::size_t count)>;

    /// Reads from the start of the file to its end or maxBytes, whichever comes first (a file
    /// that grew since the open is read as it is now). spare bytes of capacity are kept after
    /// the data for a caller that appends to it. Returns 0, or the errno of a failed read (out
    /// then empty); std::bad_alloc when the memory cannot be had.
    int read(std::int64_t maxBytes, plat::ByteBuffer& out, std::size_t spare = 0, const ByteSink& sink = {});

    /// Value of readAt when the file ended before the bytes asked for: it shrank since the open.
    static constexpr int kEndedEarly = -1;
    /// Reads exactly count bytes from offset into out. Returns 0, the errno of a failed read,
    /// or kEndedEarly.
    int readAt(std::int64_t offset, char* out, std::int64_t count) const;
    /// Whether the file is as the open found it: the same size and last-write time, and no
    /// byte beyond that size. A file that changes while it is read in parts fails this.
    bool unchangedSinceOpen() const;

protected:
    /// For a reader that opens by another name (textfile/RegularFile.h): takes the descriptor
    /// plat::openForContent gave and its error.
    explicit RegularFileInput(std::pair<plat::UniqueFd, int> opened);

    /// The whole-file read of read(), for any buffer with resize(n) and data(): resize keeps
    /// the bytes and, when it shrinks, the capacity.
    template <typename Buffer, typename Sink>
    int readWhole(std::int64_t maxBytes, Buffer& buffer, std::size_t spare, const Sink& sink);

private:
    void takeStatus();

    int m_error = 0;
    plat::UniqueFd m_fd;
    State m_state = State::Failed;
    std::int64_t m_size = 0;
    std::int64_t m_modified = 0;
    std::int64_t m_modifiedNanoseconds = 0;

    /// Bytes asked of each read: a piece stays in the cache while the sink looks at it.
    static constexpr std::int64_t kPiece = 128 * 1024;
    /// Asks the system for the pages of a large buffer in one call, ahead of the reads that fill
    /// it. Only a hint.
    static void populate(char* data, std::int64_t size);
    /// lseek to the start, or the errno.
    int rewind() const;
    /// One read(2) into out, again after an interruption: bytes read, or -errno.
    std::int64_t readSome(char* out, std::int64_t count) const;
};

template <typename Buffer, typename Sink>
int RegularFileInput::readWhole(std::int64_t maxBytes, Buffer& buffer, std::size_t spare, const Sink& sink)
{
    if (m_state != State::Open)
        return m_error != 0 ? m_error : EBADF;
    if (const int error = rewind())
        return error;
    const std::int64_t limit = maxBytes > 0 ? maxBytes : 0;
    // One byte more than the size lets the first round see the end of the file.
    std::int64_t room = m_size + 1 < limit ? m_size + 1 : limit;
    buffer.resize(decltype(buffer.size())(room + std::int64_t(spare)));
    populate(buffer.data(), room);
    std::int64_t used = 0;
    while (used < limit) {
        if (used == room) {
            const std::int64_t more = room > kPiece ? room : kPiece;
            room = limit - room < more ? limit : room + more;
            buffer.resize(decltype(buffer.size())(room + std::int64_t(spare)));
        }
        const std::int64_t want = room - used < kPiece ? room - used : kPiece;
        const std::int64_t got = readSome(buffer.data() + used, want);
        if (got < 0)
            return int(-got);
        if (got == 0)
            break;
        if (sink)
            sink(buffer.data() + used, decltype(buffer.size())(got));
        used += got;
    }
    buffer.resize(decltype(buffer.size())(used));   // the capacity, spare included, stays
    return 0;
}
