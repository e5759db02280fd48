// The reading half of the local file system: status, listings and files opened for reading.
#include "Common/files/LocalFileSystem.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/FileStartRead.h"
#include "platform/PartFile.h"
#include "platform/base/ContentOpen.h"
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
    Place place;
    if ((error = Locate(path, place)) != 0)
        return nullptr;
    if (place.name.isEmpty()) {
        error = EISDIR;
        return nullptr;
    }
    // The kind is looked at before the open: opening a pipe, even without waiting, would release
    // a writer that waits for a reader, and a device has no content to compare. A link at the
    // last name is read as the file it leads to; none on the way is followed below a root.
    struct stat st;
    plat::UniqueFd fd = plat::openForContentAt(place.folder.fd(), place.name.constData(), true, error, &st);
    if (fd.get() < 0) {
        if (error == plat::kNotRegularFileError)
            error = EINVAL;
        return nullptr;
    }
    return openedFile(std::move(fd), &st, error);
}

std::unique_ptr<OpenedFile> LocalFileSystem::OpenListedFile(const QString& path, bool listedRegular, int& error)
{
    if (!listedRegular)
        return OpenForRead(path, error);
    Place place;
    if ((error = Locate(path, place)) != 0)
        return nullptr;
    // The listing saw a regular file of its own here: opened at once, without the look before,
    // and without following a link. O_NONBLOCK keeps a pipe or device that took the file's place
    // since from holding the open; openedFile then turns it down unread.
    plat::UniqueFd fd(::openat(place.folder.fd(), place.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            return OpenForRead(path, error);   // a link now: read as the file it leads to, if any
        error = errno;
        return nullptr;
    }
    return openedFile(std::move(fd), nullptr, error);
}

// A folder held open for opening the files it holds relative to it.
class LocalFileSystem::FolderForFiles final : public OpenedFolder {
public:
    FolderForFiles(LocalFileSystem& fs, const QString& path, plat::HeldFolder folder)
        : m_fs(fs), m_path(path), m_folder(std::move(folder))
    {
    }

    std::unique_ptr<OpenedFile> OpenListedFile(const QString& name, bool listedRegular, int& error) override
    {
        char shortName[kShortName];
        QByteArray encoded;
        const char* native = nativeName(name, shortName, encoded);
        if (!listedRegular) {
            // What the listing did not see as a regular file of its own is looked at first; a
            // link is read as the file it leads to.
            struct stat st;
            plat::UniqueFd fd = plat::openForContentAt(m_folder.fd(), native, true, error, &st);
            if (fd.get() < 0) {
                if (error == plat::kNotRegularFileError)
                    error = EINVAL;
                return nullptr;
            }
            return openedFile(std::move(fd), &st, error);
        }
        plat::UniqueFd fd(::openat(m_folder.fd(), native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        if (fd.get() < 0) {
            if (errno == ELOOP)
                return OpenListedFile(name, false, error);
            error = errno;
            return nullptr;
        }
        return openedFile(std::move(fd), nullptr, error);
    }

    qint64 ReadListedFileStart(const QString& name, qint64 size, const char** data) override
    {
        char shortName[kShortName];
        QByteArray encoded;
        return plat::readFileStartAt(m_folder.fd(), nativeName(name, shortName, encoded), static_cast<size_t>(size), data);
    }

private:
    LocalFileSystem& m_fs;
    QString m_path;
    plat::HeldFolder m_folder;
};

std::unique_ptr<OpenedFolder> LocalFileSystem::OpenFolderForFiles(const QString& folder)
{
    int error = 0;
    plat::HeldFolder held = HoldFolder(folder, true, error);
    if (!held.isValid())
        return FileSystem::OpenFolderForFiles(folder);
    return std::make_unique<FolderForFiles>(*this, folder, std::move(held));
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
    if (path.isEmpty())
        return -1;
    Place place;
    if (Locate(path, place) != 0)
        return -1;
    struct stat st;
    if (place.name.isEmpty())
        return 0;
    if (place.folder.status(place.name, st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : 1;
}

bool LocalFileSystem::Status(const QString& path, plat::FileStat& out, bool followLink)
{
    out = plat::FileStat();
    Place place;
    if (path.isEmpty() || Locate(path, place) != 0)
        return false;
    struct stat st;
    if (place.name.isEmpty()) {
        if (place.folder.ownStatus(st) != 0)
            return false;
        out = plat::fileStatOf(QStringLiteral("/"), st, false);
        return true;
    }
    if (place.folder.status(place.name, st) != 0)
        return false;
    const bool isLink = S_ISLNK(st.st_mode);
    // A link that is followed describes its target; a dangling one is a missing file then.
    if (isLink && followLink && ::fstatat(place.folder.fd(), place.name.constData(), &st, 0) != 0)
        return false;
    out = plat::fileStatOf(plat::decodePath(place.name), st, isLink);
    return true;
}

int LocalFileSystem::ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type)
{
    stamp = {};
    type = 0;
    Place place;
    if (const int err = Locate(path, place))
        return err;
    struct stat st;
    if (const int err = place.name.isEmpty() ? place.folder.ownStatus(st) : place.folder.status(place.name, st))
        return err;
    stamp = plat::fileStampOf(st);
    type = st.st_mode & S_IFMT;
    return 0;
}

int LocalFileSystem::ReadLink(const QString& path, QString& target)
{
    target.clear();
    Place place;
    if (const int err = Locate(path, place))
        return err;
    if (place.name.isEmpty())
        return EINVAL;
    QByteArray text;
    if (const int err = place.folder.readLink(place.name, text))
        return err;
    target = plat::decodePath(text);
    return 0;
}

int LocalFileSystem::ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                                  bool* sawDotDot)
{
    int error = 0;
    const plat::HeldFolder held = HoldFolder(folder, followLink, error);
    if (!held.isValid())
        return error;
    return ListFolderEntriesAt(held.fd(), entries, sawDotDot);
}

int LocalFileSystem::ListFolder(const QString& folder, QStringList& names)
{
    int error = 0;
    const plat::HeldFolder held = HoldFolder(folder, false, error);
    if (!held.isValid())
        return error;
    std::vector<plat::HeldEntry> entries;
    if (const int err = held.list(entries))
        return err;
    for (const plat::HeldEntry& entry : entries)
        names.append(plat::decodePath(entry.name));
    return 0;
}

QString LocalFileSystem::FileVersionText(const QString& path, bool productVersion)
{
    return GetFileVersionText(path, productVersion);
}

bool LocalFileSystem::IsOwnTemporaryFile(const QString& path)
{
    if (!plat::isPartFileName(plat::fileName(path)))
        return false;
    Place place;
    return Locate(path, place) == 0 && !place.name.isEmpty() && plat::isOwnPartFile(place.folder.fd(), place.name);
}
