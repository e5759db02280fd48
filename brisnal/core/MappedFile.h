#pragma once
// A regular file mapped read-only into memory, so that a side of the hex compare can be a file
// larger than memory: pages are read when they are looked at, never the whole file at once.
// Lengths are 64-bit. An empty file maps nothing (data() is null, size() 0).
#include <QtCore/QString>
#include <QtCore/QtGlobal>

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

private:
    unsigned char* m_data = nullptr;
    qint64 m_size = 0;
};

} // namespace brisnal
