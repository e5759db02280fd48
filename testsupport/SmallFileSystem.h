#pragma once
// A small file system of its own mounted on a folder for the time of a test, so that a test can
// fill it or make it read-only. Needs the right to mount; a test without it skips.
#include <QtCore/QString>

#include <cstddef>

namespace testsupport {

class SmallFileSystem {
public:
    /// Mounts a tmpfs of `bytes` on the existing folder `folder`.
    explicit SmallFileSystem(const QString& folder, std::size_t bytes = 1 << 20);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    /// Remounts it read-only; false when that could not be done.
    bool MakeReadOnly();

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace testsupport
