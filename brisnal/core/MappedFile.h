#pragma once
// A regular file mapped read-only into memory, so that a side of the hex compare can be a file
// larger than memory: pages are read when they are looked at, never the whole file at once.
// Lengths are 64-bit. An empty file maps nothing (data() is null, size() 0).
//
// The file stays open as long as it is mapped, so that the file it was (device and inode, size
// and time when opened: Stamp) can be told from whatever later stands at its path, and a change
// made to it in place since it was opened can be seen (ChangedSinceOpen).
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <vector>

struct stat;

namespace brisnal {

class MappedFile {
public:
    /// Which file and how it was: device and inode, size and modification time (ns).
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0;
        bool valid = false;
        /// Device and inode equal (the same file, whatever its size or time now).
        bool SameFile(const Stamp& other) const { return valid && other.valid && device == other.device && inode == other.inode; }
    };
    /// The stamp of a file descriptor (valid false when fstat fails).
    static Stamp StampOf(int fd);
    /// The stamp of a file's status as stat gives it.
    static Stamp StampOf(const struct ::stat& status);

    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    /// Maps the regular file at path (a folder, device or pipe is refused). False with the
    /// system's reason in errorText when it cannot be opened or mapped; the object is then empty.
    bool Open(const QString& path, QString* errorText = nullptr);
    void Close();

    const unsigned char* data() const { return m_data; }
    qint64 size() const { return m_size; }
    /// Copies count bytes from offset into dest through the file descriptor rather than the
    /// mapping: a long sequential read (the compare) then costs no page mapping and adds nothing
    /// to the process's resident size. Bytes the file no longer has (it was cut meanwhile) read
    /// as zeros. offset + count must not pass size().
    void ReadAt(qint64 offset, unsigned char* dest, qint64 count) const;
    /// The number of bytes from offset on that lie in a hole of a sparse file (so read as
    /// zeros without being stored); 0 when offset is not in a known hole. Holes are learnt once
    /// when the file is opened, the large ones only.
    qint64 ZerosAt(qint64 offset) const;
    /// The same for the bytes just before offset.
    qint64 ZerosBefore(qint64 offset) const;

    /// The opened file as it was when opened (valid false when nothing is open).
    const Stamp& Opened() const { return m_opened; }
    /// True when the opened file's size or modification time is no longer what it was when it
    /// was opened (it was cut, extended or written to in place), or it cannot be looked at;
    /// now receives its stamp as it is now. False when nothing is open.
    bool ChangedSinceOpen(Stamp* now = nullptr) const;
    /// The descriptor of the opened file (-1 when none), for reading its bytes in the kernel
    /// (copy_file_range) and finding its holes.
    int Descriptor() const { return m_fd; }

private:
    struct Hole {
        qint64 start;
        qint64 end;
    };
    void FindHoles(int fd);
    /// The hole that holds offset, or null.
    const Hole* HoleAt(qint64 offset) const;

    unsigned char* m_data = nullptr;
    qint64 m_size = 0;
    int m_fd = -1;
    Stamp m_opened;
    std::vector<Hole> m_holes;
};

} // namespace brisnal
