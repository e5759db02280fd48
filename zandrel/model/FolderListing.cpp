#include "zandrel/model/FolderListing.h"

#include "Common/FileHelpers.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DirOwner {
public:
    explicit DirOwner(DIR* dir) : m_dir(dir) {}
    ~DirOwner()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirOwner(const DirOwner&) = delete;
    DirOwner& operator=(const DirOwner&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a folder for listing at dirFd/name (or a path with AT_FDCWD); null with errno set.
DIR* openFolder(int dirFd, const char* name, bool followLink)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return dir;
}

bool startsWithNoCase(const char* name, const char* prefix)
{
    return ::strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// Files that never count as content of a folder: undo backups and the FTP cache's marker.
bool isMarkerFileName(const char* name)
{
    return startsWithNoCase(name, "$diffundo") || startsWithNoCase(name, "$mosquelmosquelupdated");
}

// Folders that never count as content: undo backups and the FTP program's backups.
bool isMarkerFolderName(const char* name)
{
    return std::strstr(name, "$diffundo") || std::strstr(name, "$mosquelbu");
}

// Kind of an entry without following a link: 1 folder, 0 anything else, -1 vanished.
int entryIsFolder(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return 1;
    if (entry->d_type != DT_UNKNOWN)
        return 0;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

qint64 countEntries(DIR* dir, bool recursive)
{
    qint64 count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const int folder = entryIsFolder(dir, entry);
        if (folder < 0)
            continue;
        if (folder) {
            ++count;
            if (recursive) {
                DirOwner sub(openFolder(::dirfd(dir), entry->d_name, false));
                if (sub.get())
                    count += countEntries(sub.get(), true);
            }
        } else if (!isMarkerFileName(entry->d_name)) {
            ++count;
        }
    }
    return count;
}

} // namespace

int ListFolderEntries(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot)
{
    if (sawDotDot)
        *sawDotDot = false;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(folder).constData(), followLink));
    if (!dir.get())
        return errno;
    const int fd = ::dirfd(dir.get());
    errno = 0;
    while (const dirent* d = ::readdir(dir.get())) {
        if (isDotOrDotDot(d->d_name)) {
            if (d->d_name[1] == '.' && sawDotDot)
                *sawDotDot = true;
            continue;
        }
        struct stat st;
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // vanished since the folder was read
        FolderEntry entry;
        entry.name = QFile::decodeName(d->d_name);
        if (S_ISLNK(st.st_mode)) {
            entry.isLink = true;
            struct stat target;
            if (::fstatat(fd, d->d_name, &target, 0) == 0)
                st = target;
        }
        entry.isFolder = S_ISDIR(st.st_mode);
        entry.size = entry.isFolder ? 0 : st.st_size;
        entry.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
        errno = 0;
    }
    return 0;
}

namespace {

// The prefix test of the markers: ASCII letters in any case, as the byte-wise test of the
// folder tree helpers makes it.
bool startsWithAsciiNoCase(const QString& name, QLatin1StringView prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (lower != static_cast<unsigned char>(prefix.at(i).toLatin1()))
            return false;
    }
    return true;
}

} // namespace

bool IsUndoBackupName(const QString& name)
{
    return startsWithAsciiNoCase(name, QLatin1StringView("$diffundo"));
}

bool ListingHasItems(const std::vector<FolderEntry>& entries)
{
    for (const FolderEntry& entry : entries) {
        // A link is no folder of the listing's own (FolderHasItems looks without following it).
        if (entry.isFolder && !entry.isLink) {
            if (!entry.name.contains(QLatin1StringView("$diffundo")) && !entry.name.contains(QLatin1StringView("$mosquelbu")))
                return true;
        } else if (!IsUndoBackupName(entry.name)
                   && !startsWithAsciiNoCase(entry.name, QLatin1StringView("$mosquelmosquelupdated"))) {
            return true;
        }
    }
    return false;
}

bool FolderHasItemsQuick(const QString& path)
{
    if (path.endsWith(u':'))
        return true;
    if (path.isEmpty())
        return false;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(path).constData(), true));
    if (!dir.get())
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const int folder = entryIsFolder(dir.get(), entry);
        if (folder < 0)
            continue;
        if (folder ? !isMarkerFolderName(entry->d_name) : !isMarkerFileName(entry->d_name))
            return true;
    }
    return false;
}

qint64 CountFolderEntries(const QString& path, bool recursive)
{
    if (path.isEmpty())
        return 0;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(path).constData(), true));
    return dir.get() ? countEntries(dir.get(), recursive) : 0;
}

QString FileTimeTexts::Text(plat::FileTime modified)
{
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(modified, seconds, nanoseconds);
    const auto found = m_texts.constFind(seconds);
    if (found != m_texts.cend())
        return *found;
    const QString text = FileTimeToLocalText(modified, false, false);
    m_texts.insert(seconds, text);
    return text;
}
