/*
 * Presents the local disk as one side of the compare, either plain folders or the cache folder of
 * a site. Paths are tested by IsInside before a call goes on to m_disk; listings are also stripped
 * of hidden names and of the program's own temporary files. On a cache side the placeholders among
 * the hidden names lend their size and time to the empty files they stand for. Those file names
 * are kept per folder in m_placeholderBacked, stamped with the read number m_read, and
 * FileVersionText uses them to tell a file not yet downloaded; m_mutex guards both, and EndRead
 * moves the number on.
 */
#include "mosquel/view/MosquelSideFileSystem.h"

#include "mosquel/ftp/FtpCache.h"
#include "platform/PartFile.h"
#include "Common/files/LocalFileSystem.h"
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kDiffUndo = QStringLiteral("$diffundo");

struct PlaceholderFacts {
    qint64 size = 0;
    plat::FileTime modified = 0;
};

// A write under way (a download, a cache copy) stands beside its target as the suite's marked
// temporary file until it takes the target's name; a user's file of such a name shows.
bool mosquelOwnTemporary(FileSystem& disk, const QString& folder, const QString& name)
{
    return plat::isPartFileName(name) && disk.IsOwnTemporaryFile(plat::joinPath(folder, name));
}

} // namespace

bool IsMosquelHiddenName(const QString& name)
{
    // Asked for every entry of every listing, and most names hold no "$" at all: the search
    // without regard to case runs only for those that do.
    if (!name.contains(u'$'))
        return false;
    // The mark hides a name wherever it stands and in any case: "x$DIFFUNDO.txt" is hidden too.
    return name.contains(kPlaceholderPrefix, Qt::CaseInsensitive) || name.contains(kDiffUndo, Qt::CaseInsensitive);
}

QString FindExactPlaceholder(const QString& cacheFile)
{
    return FindPlaceholderFile(cacheFile);
}

MosquelSideFileSystem::MosquelSideFileSystem() : m_disk(LocalFileSystem::Instance()) {}

MosquelSideFileSystem::MosquelSideFileSystem(const QString& cacheRoot)
    : m_disk(LocalFileSystem::Instance()), m_cacheRoot(cacheRoot)
{
    // IsInside compares the root as a prefix that a "/" must follow, so closing slashes go:
    // "/c/site//" becomes "/c/site", while "/" alone stays.
    while (m_cacheRoot.size() > 1 && m_cacheRoot.endsWith(u'/'))
        m_cacheRoot.chop(1);
}

bool MosquelSideFileSystem::IsInside(const QString& path) const
{
    if (!IsCacheSide())
        return true;
    if (path == m_cacheRoot)
        return true;
    const qsizetype rootLength = m_cacheRoot.size();
    // The character after the prefix must be a slash, or root "/c/site" would also admit
    // "/c/site2/x".
    if (path.size() <= rootLength || !path.startsWith(m_cacheRoot) || path[rootLength] != u'/')
        return false;
    // Every element after the root, "." and ".." refused (asked for each file a compare reads:
    // no list of the elements is made).
    const QStringView rest = QStringView(path).mid(rootLength);
    // at stands on a slash and next on the one after it or at the end. For "/a/../b" the first
    // round reads "a" (at 0, next 2) and the second ".." (at 2, next 5), which refuses the path.
    for (qsizetype at = 0; at < rest.size();) {
        qsizetype next = rest.indexOf(u'/', at + 1);
        if (next < 0)
            next = rest.size();
        const QStringView element = rest.mid(at + 1, next - at - 1);
        if (element == u"." || element == u"..")
            return false;
        at = next;
    }
    return true;
}

void MosquelSideFileSystem::EndRead()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Folders listed before this keep their names but count as an earlier read, so FileVersionText
    // looks at the disk again for their files.
    ++m_read;
}

void MosquelSideFileSystem::filterListing(const QString& folder, std::vector<FolderEntry>& entries, size_t from)
{
    std::vector<QString> hiddenFiles;
    // The names are gathered before the erase below, since the placeholders' facts are in them.
    // Entries before from belong to the caller and are left alone.
    for (size_t i = from; i < entries.size(); ++i) {
        if (!entries[i].isFolder && IsMosquelHiddenName(entries[i].name))
            hiddenFiles.push_back(entries[i].name);
    }
    const auto hidden = std::remove_if(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                                       [&](const FolderEntry& e) {
        return IsMosquelHiddenName(e.name) || (!e.isFolder && mosquelOwnTemporary(m_disk, folder, e.name));
    });
    entries.erase(hidden, entries.end());
    if (IsCacheSide())
        putPlaceholderFacts(folder, entries, from, hiddenFiles);
}

void MosquelSideFileSystem::putPlaceholderFacts(const QString& folder, std::vector<FolderEntry>& entries, size_t from,
                                                const std::vector<QString>& hiddenFiles)
{
    QHash<QString, PlaceholderFacts> placeholders;
    // The files of a listing share few distinct minutes: each is turned into a time once.
    QHash<QString, plat::FileTime> times;
    QString name, time12;
    for (const QString& hidden : hiddenFiles) {
        PlaceholderFacts facts;
        // Hidden files include $diffundo names, so a name that does not parse is passed over and
        // not treated as an error.
        if (!ParsePlaceholderEntry(hidden, &name, &facts.size, &time12))
            continue;
        auto known = times.constFind(time12);
        if (known == times.constEnd())
            known = times.insert(time12, PlaceholderFileTime(time12));
        facts.modified = *known;
        placeholders.insert(name, facts);
    }
    QSet<QString> backed;
    if (!placeholders.isEmpty()) {
        for (size_t i = from; i < entries.size(); ++i) {
            FolderEntry& entry = entries[i];
            // Only an empty file takes the placeholder's facts: with a placeholder of 1200 bytes
            // an entry of size 0 becomes 1200, but one of 900 holds content and keeps its own size
            // and time.
            if (entry.isFolder || entry.size != 0)
                continue;
            const auto found = placeholders.constFind(entry.name);
            if (found == placeholders.constEnd())
                continue;
            entry.size = found->size;
            entry.modified = found->modified;
            backed.insert(entry.name);
        }
    }
    // The listing is what the folder holds now: what an earlier one showed goes.
    QString key = folder;
    // FileVersionText cuts the folder out of a path without its closing slash, so the key must
    // have none either.
    while (key.size() > 1 && key.endsWith(u'/'))
        key.chop(1);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (backed.isEmpty())
        m_placeholderBacked.remove(key);
    else
        m_placeholderBacked.insert(key, BackedNames{std::move(backed), m_read});
}

int MosquelSideFileSystem::Kind(const QString& path)
{
    return IsInside(path) ? m_disk.Kind(path) : -1;
}

bool MosquelSideFileSystem::Status(const QString& path, plat::FileStat& out, bool followLink)
{
    if (!IsInside(path)) {
        out = plat::FileStat();
        return false;
    }
    return m_disk.Status(path, out, followLink);
}

int MosquelSideFileSystem::ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                                      bool* sawDotDot)
{
    // Outside the root a folder to be read looks absent (ENOENT), while the methods that change
    // the disk answer EACCES.
    if (!IsInside(folder))
        return ENOENT;
    const size_t from = entries.size();
    if (!IsCacheSide()) {
        const int error = m_disk.ListFolder(folder, followLink, entries, sawDotDot);
        if (error == 0)
            filterListing(folder, entries, from);
        return error;
    }
    // The cache holds two entries per remote file that is not downloaded: the names that are
    // never listed (placeholders, markers) are taken by their names alone, without a look at
    // their status.
    std::vector<QString> hiddenFiles;
    // A name for which the function returns false stays out of entries; hidden regular files are
    // still remembered for their facts.
    const int error = ListFolderEntriesIf(folder, followLink, entries, sawDotDot,
                                          [&hiddenFiles](const QString& name, const dirent* d, int fd) {
        if (plat::isPartFileName(name) && plat::isOwnPartFile(fd, QByteArray(d->d_name)))
            return false;
        if (!IsMosquelHiddenName(name))
            return true;
        struct stat st;
        // Some file systems give no type in the directory entry (DT_UNKNOWN), and only then is the
        // status asked. A folder or a link of such a name is hidden but gives no facts.
        if (d->d_type == DT_REG
            || (d->d_type == DT_UNKNOWN && ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)))
            hiddenFiles.push_back(name);
        return false;
    });
    // After a failed listing the names kept from an earlier one stay as they were.
    if (error != 0)
        return error;
    putPlaceholderFacts(folder, entries, from, hiddenFiles);
    return 0;
}

int MosquelSideFileSystem::ListFolder(const QString& folder, QStringList& names)
{
    if (!IsInside(folder))
        return ENOENT;
    const qsizetype from = names.size();
    const int error = m_disk.ListFolder(folder, names);
    if (error == 0) {
        // Goes backwards, so that a removal does not shift the names still to be looked at, and
        // stops at from to spare the caller's.
        for (qsizetype i = names.size(); i-- > from;) {
            if (IsMosquelHiddenName(names[i]) || mosquelOwnTemporary(m_disk, folder, names[i]))
                names.removeAt(i);
        }
    }
    return error;
}

bool MosquelSideFileSystem::FolderHasItems(const QString& folder, int& error)
{
    error = 0;
    if (!IsInside(folder)) {
        error = ENOENT;
        return false;
    }
    // A remote folder whose listing is not in the cache yet may hold anything: expanding it
    // lists it.
    if (IsCacheSide() && m_disk.Kind(folder) == 0 && !IsFolderUpdated(folder))
        return true;
    // The filtered listing is used, so a folder that holds nothing but hidden names has no items
    // to show.
    QStringList names;
    error = ListFolder(folder, names);
    return error == 0 && !names.isEmpty();
}

qint64 MosquelSideFileSystem::CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop)
{
    return IsInside(folder) ? m_disk.CountEntries(folder, recursive, stop) : 0;
}

qint64 MosquelSideFileSystem::FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders)
{
    count = 0;
    return IsInside(folder) ? m_disk.FolderSize(folder, count, recursive, countFolders) : 0;
}

std::unique_ptr<OpenedFile> MosquelSideFileSystem::OpenForRead(const QString& path, int& error)
{
    if (!IsInside(path)) {
        error = ENOENT;
        return nullptr;
    }
    return m_disk.OpenForRead(path, error);
}

std::unique_ptr<OpenedFile> MosquelSideFileSystem::OpenListedFile(const QString& path, bool listedRegular, int& error)
{
    if (!IsInside(path)) {
        error = ENOENT;
        return nullptr;
    }
    return m_disk.OpenListedFile(path, listedRegular, error);
}

QString MosquelSideFileSystem::FileVersionText(const QString& path, bool productVersion)
{
    if (!IsInside(path))
        return {};
    if (IsCacheSide()) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
        const QString name = path.mid(slash + 1);
        bool listedAsPlaceholder = false;
        bool listedInThisRead = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_placeholderBacked.constFind(folder);
            if (found != m_placeholderBacked.constEnd() && found->names.contains(name)) {
                listedAsPlaceholder = true;
                listedInThisRead = found->read == m_read;
            }
        }
        // A listing of the current read is taken at its word without a look at the disk; after
        // EndRead the code below checks again.
        if (listedInThisRead)
            return kUnknownVersion;
        plat::FileStat st;
        // An empty file is unknown if a listing named it or a placeholder is found for it; the
        // search for a placeholder runs only when no listing did. An empty cache file that has
        // neither goes on to the disk.
        if (m_disk.Status(path, st, false) && !st.isDir && st.size == 0
            && (listedAsPlaceholder || !FindExactPlaceholder(path).isEmpty()))
            return kUnknownVersion;
        if (listedAsPlaceholder) {
            // Downloaded since: its own content counts from now on.
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Looked up again, because the lock was released in between and another listing may
            // have replaced or removed the folder's set.
            const auto found = m_placeholderBacked.find(folder);
            if (found != m_placeholderBacked.end())
                found->names.remove(name);
        }
    }
    return m_disk.FileVersionText(path, productVersion);
}

int MosquelSideFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    // Both ends must lie inside, since a move also takes the item away from its source.
    return IsInside(from) && IsInside(to) ? m_disk.MoveNoReplace(from, to) : EACCES;
}

int MosquelSideFileSystem::RemoveFile(const QString& path)
{
    return IsInside(path) ? m_disk.RemoveFile(path) : EACCES;
}

int MosquelSideFileSystem::RemoveTree(const QString& path)
{
    // The cache root itself is never removed through the side.
    if (IsCacheSide() && path == m_cacheRoot)
        return EACCES;
    return IsInside(path) ? m_disk.RemoveTree(path) : EACCES;
}

int MosquelSideFileSystem::RemoveFolderWithoutFiles(const QString& path)
{
    return IsInside(path) ? m_disk.RemoveFolderWithoutFiles(path) : EACCES;
}

int MosquelSideFileSystem::CopyFile(const QString& from, const QString& to)
{
    // Only the target is tested: the source may lie on the other side, as when a local file is
    // copied into the cache. CopyTree and the two Below methods follow the same rule.
    return IsInside(to) ? m_disk.CopyFile(from, to) : EACCES;
}

int MosquelSideFileSystem::CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                         const QString& toRelative)
{
    return IsInside(toRoot) ? m_disk.CopyFileBelow(fromRoot, fromRelative, toRoot, toRelative) : EACCES;
}

int MosquelSideFileSystem::KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                         const QString& toRelative)
{
    return IsInside(toRoot) ? m_disk.KeepFileBelow(fromRoot, fromRelative, toRoot, toRelative) : EACCES;
}

int MosquelSideFileSystem::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                                    const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    return IsInside(to) ? m_disk.CopyTree(from, to, skipMarkers, partial, progress, window) : EACCES;
}

int MosquelSideFileSystem::MakeFolder(const QString& path)
{
    return IsInside(path) ? m_disk.MakeFolder(path) : EACCES;
}

int MosquelSideFileSystem::CopyFolderAttributes(const QString& from, const QString& to)
{
    return IsInside(to) ? m_disk.CopyFolderAttributes(from, to) : EACCES;
}

int MosquelSideFileSystem::SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified)
{
    return IsInside(path) ? m_disk.SetTimes(path, accessed, modified) : EACCES;
}

bool MosquelSideFileSystem::HoldsOnlyCopiesOf(const QString& item, const QStringList& originals)
{
    // The originals may lie anywhere; an item outside the side gives false, as if it held
    // something of its own.
    return IsInside(item) && m_disk.HoldsOnlyCopiesOf(item, originals);
}
