#pragma once
// A regular file mapped read-only into memory, so that a side of the hex compare can be a file
// larger than memory: pages are read when they are looked at, never the whole file at once.
// Lengths are 64-bit. An empty file maps nothing (data() is null, size() 0).
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <vector>

namespace brisnal {

class MappedFile {
public:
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
    /// The number of bytes from offset on that lie in a hole of a sparse file (so read as
    /// zeros without being stored); 0 when offset is not in a known hole. Holes are learnt once
    /// when the file is opened, the large ones only.
    qint64 ZerosAt(qint64 offset) const;
    /// The same for the bytes just before offset.
    qint64 ZerosBefore(qint64 offset) const;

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
    std::vector<Hole> m_holes;
};

} // namespace brisnal
