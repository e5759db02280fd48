/*
 * Reads directories through POSIX calls, either in full with the facts of each entry or just far
 * enough to count entries or find a first item, and keeps display texts of times and sizes for
 * reuse. The count and the quick test rely on the entry type readdir reports and call fstatat only
 * when it is unknown. The path a caller passes may be opened through a link, but the recursive
 * count does not follow links below it. Failures to open come back as errno values or as an empty
 * result, not as exceptions.
 */
#include "zandrel/model/FolderListing.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/text/FileTextFormat.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the stream on every way out of a scope, early returns included. Copying is deleted
// because two owners would close the same stream twice.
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

// Looks at the whole name, so "..a" fails at its third character and stays an ordinary entry.
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a folder for listing at dirFd/name (or a path with AT_FDCWD); null with errno set.
DIR* openFolder(int dirFd, const char* name, bool followLink)
{
    // O_DIRECTORY makes anything but a folder fail here, and O_NOFOLLOW does the same for a name
    // that is itself a link.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // close may overwrite errno, and callers report the reason fdopendir failed.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return dir;
}

// The entry's name without a copy.
QByteArray nameOf(const dirent* entry)
{
    // The bytes belong to the dirent, so the result must not be kept past the next readdir on that
    // stream.
    return QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name)));
}

// Kind of an entry without following a link: 1 folder, 0 anything else, -1 vanished.
int entryIsFolder(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return 1;
    if (entry->d_type != DT_UNKNOWN)
        return 0;
    // Some file systems leave the type unknown; only then is a status call paid for.
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

// A folder counts as one entry whatever its name, even if it cannot be opened; marker files are
// left out. Two files beside a folder of three files give 3, or 6 when recursive. Each level of
// recursion holds one more descriptor open.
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
        } else if (!IsMarkerFileName(nameOf(entry))) {
            ++count;
        }
    }
    return count;
}

} // namespace

// Appends to entries without clearing them and returns 0 or an errno; on an error nothing has been
// appended.
int ListFolderEntries(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot)
{
    if (sawDotDot)
        *sawDotDot = false;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(folder).constData(), followLink));
    if (!dir.get())
        return errno;
    const int fd = ::dirfd(dir.get());
    std::vector<DirEntry> listed;
    if (const int err = ReadDirEntriesAt(fd, listed, sawDotDot))
        return err;
    for (DirEntry& d : listed) {
        FolderEntry entry;
        entry.name = QFile::decodeName(d.name);
        // The link flag is taken before the target's status replaces the link's own. A link whose
        // target cannot be reached keeps its own status and is still listed.
        if (S_ISLNK(d.st.st_mode)) {
            entry.isLink = true;
            struct stat target;
            if (::fstatat(fd, d.name.constData(), &target, 0) == 0)
                d.st = target;
        }
        entry.isFolder = d.isFolder();
        entry.size = entry.isFolder ? 0 : d.st.st_size;
        entry.modified = plat::toFileTime(d.st.st_mtim.tv_sec, d.st.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
    }
    return 0;
}

namespace {

// The prefix test of the markers: ASCII letters in any case, as the byte-wise test of the
// folder tree helpers makes it.
bool startsWithAsciiNoCase(const QString& name, QLatin1StringView prefix)
{
    // Keeps name.at(i) in range below. Only the name is lowered, so the prefix must be given in
    // lower case.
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
        const QByteArray name = QFile::encodeName(entry.name);
        // The && binds before the ?:, so a link to a folder takes the file marker test.
        if (entry.isFolder && !entry.isLink ? !IsMarkerFolderName(name) : !IsMarkerFileName(name))
            return true;
    }
    return false;
}

// Stops at the first entry that is no marker. A false result is ambiguous without error: 0 there
// means empty, anything else is the errno of the failed open.
bool FolderHasItemsQuick(const QString& path, int* error)
{
    if (error)
        *error = 0;
    // A path ending in a colon is reported as holding items without touching the disk.
    if (path.endsWith(u':'))
        return true;
    if (path.isEmpty())
        return false;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(path).constData(), true));
    if (!dir.get()) {
        if (error)
            *error = errno;
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const int folder = entryIsFolder(dir.get(), entry);
        if (folder < 0)
            continue;
        if (folder ? !IsMarkerFolderName(nameOf(entry)) : !IsMarkerFileName(nameOf(entry)))
            return true;
    }
    return false;
}

// A folder that cannot be opened gives 0, just like an empty one.
qint64 CountFolderEntries(const QString& path, bool recursive)
{
    if (path.isEmpty())
        return 0;
    DirOwner dir(openFolder(AT_FDCWD, QFile::encodeName(path).constData(), true));
    return dir.get() ? countEntries(dir.get(), recursive) : 0;
}

// Keyed by whole seconds, so two times that differ only in nanoseconds share one text.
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

QString FileSizeTexts::Text(qint64 size)
{
    const auto found = m_texts.constFind(size);
    if (found != m_texts.cend())
        return *found;
    // A full cache is emptied at once, which bounds its memory; texts already handed out are
    // QStrings of their own and stay valid.
    if (m_texts.size() >= kMaxTexts)
        m_texts.clear();
    const QString text = InsertThousandsSeparators(QString::number(size));
    m_texts.insert(size, text);
    return text;
}
