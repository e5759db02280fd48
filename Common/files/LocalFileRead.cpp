// The reading half of the local file system: status, listings and files opened for reading.
#include "Common/files/LocalFileSystem.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/FileStartRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kShortName = 256;

// A name as the file system's bytes, as plat::encodePath gives them: an ASCII one (nearly every
// name a compare opens) is copied into shortName on the stack, anything else is encoded into
// encoded. The compare opens every file of equal-size pairs by name: a byte array made and freed
// for each cost it more than the open's own work outside the kernel.
const char* nativeName(const QString& name, char (&shortName)[kShortName], QByteArray& encoded)
{
    const qsizetype size = name.size();
    if (size < kShortName) {
        const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
        qsizetype i = 0;
        for (; i < size; ++i) {
            const char16_t unit = units[i];
            if (unit == 0 || unit >= 0x80)
                break;
            shortName[i] = static_cast<char>(unit);
        }
        if (i == size) {
            shortName[size] = '\0';
            return shortName;
        }
    }
    encoded = plat::encodePath(name);
    return encoded.constData();
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity identity;
    identity.size = st.st_size;
    identity.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    identity.changed = plat::toFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
}

class PosixOpenedFile final : public OpenedFile {
public:
    PosixOpenedFile(int fd, const struct stat& st) : m_fd(fd), m_identity(identityOf(st)) {}
    PosixOpenedFile(const PosixOpenedFile&) = delete;
    PosixOpenedFile& operator=(const PosixOpenedFile&) = delete;

    // The status taken right after the open: nothing else can have opened this descriptor.
    bool Identify(FileIdentity& identity) override
    {
        identity = m_identity;
        return true;
    }

    qint64 Read(char* buffer, qint64 size) override
    {
        for (;;) {
            const ssize_t got = ::read(m_fd.get(), buffer, static_cast<size_t>(size));
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return -errno;
        }
    }

    bool CanReadAt() const override { return true; }

    qint64 ReadAt(char* buffer, qint64 size, qint64 offset) override
    {
        for (;;) {
            const ssize_t got = ::pread(m_fd.get(), buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return -errno;
        }
    }

private:
    plat::UniqueFd m_fd;
    FileIdentity m_identity;
};

} // namespace

std::unique_ptr<OpenedFile> LocalFileSystem::OpenForRead(const QString& path, int& error)
{
    // The type is looked at before the open: opening a pipe, even without waiting, would release
    // a writer that waits for a reader, and a device has no content to compare.
    QByteArray target = plat::encodePath(path);
    struct stat st;
    if (::lstat(target.constData(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (S_ISLNK(st.st_mode)) {
        // The file the link leads to, by a path without links, so that the open below follows
        // none and opens what was looked at.
        char* resolved = ::realpath(target.constData(), nullptr);
        if (!resolved) {
            error = errno;
            return nullptr;
        }
        target = QByteArray(resolved);
        std::free(resolved);
        if (::lstat(target.constData(), &st) != 0) {
            error = errno;
            return nullptr;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    plat::UniqueFd fd(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0) {
        error = errno;
        return nullptr;
    }
    return openedFile(std::move(fd), &st, error);
}

std::unique_ptr<OpenedFile> LocalFileSystem::OpenListedFile(const QString& path, bool listedRegular, int& error)
{
    if (!listedRegular)
        return OpenForRead(path, error);
    // The listing saw a regular file of its own here: opened at once, without the look before,
    // and without following a link. O_NONBLOCK keeps a pipe or device that took the file's place
    // since from holding the open; openedFile then turns it down unread.
    const QByteArray native = plat::encodePath(path);
    plat::UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            return OpenForRead(path, error);   // a link now: read as the file it leads to, if any
        error = errno;
        return nullptr;
    }
    return openedFile(std::move(fd), nullptr, error);
}

// A folder held open by a descriptor that serves only to name it (O_PATH: no read access needed,
// no listing state), for opening the files it holds relative to it.
class LocalFileSystem::HeldFolder final : public OpenedFolder {
public:
    HeldFolder(LocalFileSystem& fs, const QString& path, plat::UniqueFd fd) : m_fs(fs), m_path(path), m_fd(std::move(fd)) {}

    std::unique_ptr<OpenedFile> OpenListedFile(const QString& name, bool listedRegular, int& error) override
    {
        // What the listing did not see as a regular file of its own is looked at first, by path.
        if (!listedRegular)
            return m_fs.OpenForRead(plat::joinPath(m_path, name), error);
        char shortName[kShortName];
        QByteArray encoded;
        plat::UniqueFd fd(::openat(m_fd.get(), nativeName(name, shortName, encoded),
                                   O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        if (fd.get() < 0) {
            if (errno == ELOOP)
                return m_fs.OpenForRead(plat::joinPath(m_path, name), error);
            error = errno;
            return nullptr;
        }
        return openedFile(std::move(fd), nullptr, error);
    }

    qint64 ReadListedFileStart(const QString& name, qint64 size, const char** data) override
    {
        char shortName[kShortName];
        QByteArray encoded;
        return plat::readFileStartAt(m_fd.get(), nativeName(name, shortName, encoded), static_cast<size_t>(size), data);
    }

private:
    LocalFileSystem& m_fs;
    QString m_path;
    plat::UniqueFd m_fd;
};

std::unique_ptr<OpenedFolder> LocalFileSystem::OpenFolderForFiles(const QString& folder)
{
    // The folder's path is followed as an open of a file below it would follow it.
    plat::UniqueFd fd(::open(plat::encodePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return FileSystem::OpenFolderForFiles(folder);
    return std::make_unique<HeldFolder>(*this, folder, std::move(fd));
}

std::unique_ptr<OpenedFile> LocalFileSystem::openedFile(plat::UniqueFd fd, const struct stat* looked, int& error)
{
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0) {
        error = errno;
        return nullptr;
    }
    if (looked && (opened.st_dev != looked->st_dev || opened.st_ino != looked->st_ino)) {
        error = ESTALE;   // replaced between the look and the open
        return nullptr;
    }
    if (!S_ISREG(opened.st_mode)) {
        error = !looked ? (S_ISDIR(opened.st_mode) ? EISDIR : EINVAL) : ESTALE;
        return nullptr;
    }
    // A file the kernel's own read-ahead window covers gains nothing from the hint.
    constexpr off_t kReadAheadWindow = 128 * 1024;
    if (opened.st_size > kReadAheadWindow)
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    error = 0;
    return std::make_unique<PosixOpenedFile>(fd.release(), opened);
}

LocalFileSystem& LocalFileSystem::Instance()
{
    static LocalFileSystem local;
    return local;
}

int LocalFileSystem::Kind(const QString& path)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st, false))
        return -1;
    return st.isDir && !st.isSymlink ? 0 : 1;
}

bool LocalFileSystem::Status(const QString& path, plat::FileStat& out, bool followLink)
{
    return plat::statPath(path, out, followLink);
}

int LocalFileSystem::ReadLink(const QString& path, QString& target)
{
    target.clear();
    const QByteArray native = plat::encodePath(path);
    QByteArray text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return errno;
        if (n < text.size()) {
            text.truncate(n);
            target = plat::decodePath(text);
            return 0;
        }
        text.resize(text.size() * 2);   // longer than the room given: read it again whole
    }
}

int LocalFileSystem::ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                                  bool* sawDotDot)
{
    return ListFolderEntries(folder, followLink, entries, sawDotDot);
}

int LocalFileSystem::ListFolder(const QString& folder, QStringList& names)
{
    std::vector<DirEntry> entries;
    if (const int err = ReadDirEntries(plat::encodePath(folder), false, entries))
        return err;
    for (const DirEntry& entry : entries)
        names.append(plat::decodePath(entry.name));
    return 0;
}

bool LocalFileSystem::FolderHasItems(const QString& folder, int& error)
{
    return FolderHasItemsQuick(folder, &error);
}

qint64 LocalFileSystem::CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop)
{
    return CountFolderEntries(folder, recursive, stop);
}

qint64 LocalFileSystem::FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders)
{
    return GetFolderSize(folder, count, recursive, countFolders);
}

QString LocalFileSystem::FileVersionText(const QString& path, bool productVersion)
{
    return GetFileVersionText(path, productVersion);
}

