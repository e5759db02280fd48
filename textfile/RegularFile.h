#pragma once
// Opening a file that is read whole. Only regular files are read: a symbolic link is
// followed (a link to a regular file is compared as that file), and the open never waits, so a
// FIFO without a writer cannot stall a compare and a device such as /dev/zero cannot feed it
// bytes without end. The kind of file is read from the open descriptor, so the path cannot be
// exchanged for something else between the check and the read.
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

class RegularFileReader {
public:
    enum class State {
        Open,         ///< a regular file, ready to read
        Failed,       ///< the open or its status failed: error() says why
        Folder,       ///< the path names a folder
        NotRegular,   ///< a FIFO, socket or device
    };

    /// Opens path for reading and reads the status of what it names.
    explicit RegularFileReader(const QString& path);
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    State state() const { return m_state; }
    /// errno of a failed open or status read; 0 otherwise.
    int error() const { return m_error; }
    /// Size in bytes and last-write time in Unix seconds, as the open descriptor tells them.
    std::int64_t size() const { return m_size; }
    std::int64_t modified() const { return m_modified; }

    /// Receives each piece of the file as it arrives, while it is fresh in the cache.
    using PieceSink = std::function<void(const char* bytes, qsizetype count)>;

    /// Reads from the start of the file to its end or maxBytes, whichever comes first (a file
    /// that grew since the open is read as it is now). spare bytes of capacity are kept after
    /// the data for a caller that appends to it. Returns 0, or the errno of a failed read (out
    /// then empty); std::bad_alloc when the memory cannot be had.
    int read(std::int64_t maxBytes, QByteArray& out, qsizetype spare = 0, const PieceSink& sink = {});

    /// Value of readAt when the file ended before the bytes asked for: it shrank since the open.
    static constexpr int kEndedEarly = -1;
    /// Reads exactly count bytes from offset into out. Returns 0, the errno of a failed read,
    /// or kEndedEarly.
    int readAt(std::int64_t offset, char* out, std::int64_t count) const;
    /// Whether the file is as the open found it: the same size and last-write time, and no
    /// byte beyond that size. A file that changes while it is read in parts fails this.
    bool unchangedSinceOpen() const;

private:
    int m_error = 0;   // before m_fd: the open that initialises m_fd sets it
    plat::UniqueFd m_fd;
    State m_state = State::Failed;
    std::int64_t m_size = 0;
    std::int64_t m_modified = 0;
    std::int64_t m_modifiedNanoseconds = 0;
};
