#include "Common/files/FileSystem.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FolderTree.h"
#include "Common/system/WorkerPool.h"
#include "platform/FileSystem.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {

// Walks the folders of relative below root by their own status, so that no link is passed;
// makeMissing makes the folders that are not there. path receives root + relative.
int checkFoldersBelow(FileSystemPrimitives& fs, const QString& root, const QString& relative, bool makeMissing,
                      QString& path)
{
    path = root;
    const QStringList names = relative.split(u'/', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return EINVAL;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path += u'/' + names[i];
        plat::FileStat st;
        if (!fs.Status(path, st, false)) {
            if (!makeMissing)
                return ENOENT;
            if (const int err = fs.MakeFolder(path); err != 0 && err != EEXIST)
                return err;
            continue;
        }
        if (st.isSymlink)
            return ELOOP;
        if (!st.isDir)
            return ENOTDIR;
    }
    path += u'/' + names.back();
    return 0;
}

} // namespace

int FileSystemPrimitives::CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                        const QString& toRelative)
{
    QString from, to;
    if (const int err = checkFoldersBelow(*this, fromRoot, fromRelative, false, from))
        return err;
    plat::FileStat st;
    if (!Status(from, st, false))
        return ENOENT;
    if (st.isSymlink || st.isDir)
        return st.isSymlink ? ELOOP : ENOTSUP;
    if (const int err = checkFoldersBelow(*this, toRoot, toRelative, true, to))
        return err;
    return CopyFile(from, to);
}

namespace {

// A folder whose files are opened by their full paths, through the file system's own call.
class FolderByPath final : public OpenedFolder {
public:
    FolderByPath(FileSystemPrimitives& fs, const QString& folder) : m_fs(fs), m_folder(folder) {}
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& name, bool listedRegular, int& error) override
    {
        return m_fs.OpenListedFile(plat::joinPath(m_folder, name), listedRegular, error);
    }

private:
    FileSystemPrimitives& m_fs;
    QString m_folder;
};

// A root's path as the roots compare it: normalised by its text, no trailing "/" but on "/".
QString rootKey(const QString& path)
{
    return plat::normalizePath(plat::absolutePath(path));
}

} // namespace

std::unique_ptr<OpenedFolder> FileSystemPrimitives::OpenFolderForFiles(const QString& folder)
{
    return std::make_unique<FolderByPath>(*this, folder);
}

// ---- Roots ---------------------------------------------------------------------------------------

int FileSystemPrimitives::HoldRoot(const QString& path)
{
    const QString key = rootKey(path);
    if (key.isEmpty())
        return ENOENT;
    {
        std::lock_guard lock(m_rootsMutex);
        for (HeldRoot& root : m_roots) {
            if (root.path == key) {
                ++root.holds;
                return root.handle ? 0 : ENOENT;
            }
        }
    }
    // Opened outside the lock: a root below another is opened through that one.
    int error = 0;
    std::shared_ptr<RootHandle> handle = OpenRootHandle(key, error);
    std::lock_guard lock(m_rootsMutex);
    for (HeldRoot& root : m_roots) {
        if (root.path == key) {
            ++root.holds;
            if (!root.handle)
                root.handle = handle;
            return root.handle ? 0 : error;
        }
    }
    m_roots.push_back({key, 1, handle});
    return handle ? 0 : error;
}

void FileSystemPrimitives::ReleaseRoot(const QString& path)
{
    const QString key = rootKey(path);
    std::shared_ptr<RootHandle> closing;   // closed outside the lock
    std::lock_guard lock(m_rootsMutex);
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it) {
        if (it->path == key) {
            if (--it->holds == 0) {
                closing = std::move(it->handle);
                m_roots.erase(it);
            }
            return;
        }
    }
}

std::shared_ptr<FileSystemPrimitives::RootHandle> FileSystemPrimitives::HeldRootAbove(const QString& givenPath,
                                                                                      QString& relative, int& error)
{
    error = 0;
    relative.clear();
    const QString path = rootKey(givenPath);
    QString key;
    {
        std::lock_guard lock(m_rootsMutex);
        if (m_roots.empty())
            return nullptr;
        const HeldRoot* nearest = nullptr;
        for (const HeldRoot& root : m_roots) {
            const bool above = root.path == QLatin1String("/")
                                   ? path.size() > 1 && path.startsWith(u'/')
                                   : path.size() > root.path.size() + 1 && path.startsWith(root.path)
                                         && path[root.path.size()] == u'/';
            if (above && (!nearest || root.path.size() > nearest->path.size()))
                nearest = &root;
        }
        if (!nearest)
            return nullptr;
        relative = path.mid(nearest->path == QLatin1String("/") ? 1 : nearest->path.size() + 1);
        if (nearest->handle)
            return nearest->handle;
        key = nearest->path;
    }
    // A root that was not there when it was first held: opened now, and held from now on.
    std::shared_ptr<RootHandle> handle = OpenRootHandle(key, error);
    if (!handle) {
        if (error == ENOSYS)
            error = 0;   // a side without held folders takes its paths as given
        return nullptr;
    }
    std::lock_guard lock(m_rootsMutex);
    for (HeldRoot& root : m_roots) {
        if (root.path == key) {
            if (!root.handle)
                root.handle = handle;
            return root.handle;
        }
    }
    return handle;   // released meanwhile: good for this one call
}

void LeaveOutOwnTemporaryFiles(FileSystemPrimitives& fs, const QString& folder, std::vector<FolderEntry>& entries)
{
    // The name is looked at first: nearly no entry has the pattern, and only those are asked.
    std::erase_if(entries, [&](const FolderEntry& entry) {
        return !entry.isFolder && plat::isPartFileName(entry.name) && fs.IsOwnTemporaryFile(plat::joinPath(folder, entry.name));
    });
}

HeldRoots::HeldRoots(FileSystemPrimitives& fs, const QStringList& roots) : m_fs(fs)
{
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        m_fs.HoldRoot(root);
        m_roots.append(root);
    }
}

HeldRoots::~HeldRoots()
{
    for (const QString& root : m_roots)
        m_fs.ReleaseRoot(root);
}

int FileSystemPrimitives::CopyFileReporting(const QString& from, const QString& to, const FileCopyProgressFn& progress)
{
    if (progress) {
        plat::FileStat st;
        const qint64 size = Status(from, st, false) && !st.isSymlink && !st.isDir ? st.size : 0;
        for (qint64 done = kCopyChunkSize; done < size; done += kCopyChunkSize) {
            if (progress(done, size))
                return ECANCELED;
        }
    }
    return CopyFile(from, to);
}

// ---- Tree calls over the primitive calls -------------------------------------------------------

namespace {

bool isSubfolder(const FolderEntry& entry)
{
    return entry.isFolder && !entry.isLink;
}

bool startsWithNoCase(const QString& name, const char* prefix)
{
    return name.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive);
}

// True when path is top or lies below it, by the text of the two (both full paths).
bool isAtOrBelow(const QString& path, const QString& top)
{
    const QString p = plat::normalizePath(path), t = plat::normalizePath(top);
    return p == t || t == QStringLiteral("/") || p.startsWith(t + u'/');
}

// The entries counted below folder (its listing read already) as CountEntries counts them.
void countBelow(FileSystem& fs, const QString& folder, const std::vector<FolderEntry>& entries, bool recursive,
                const std::atomic<bool>* stop, qint64& count)
{
    for (const FolderEntry& entry : entries) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        if (isSubfolder(entry)) {
            ++count;
            const QString sub = plat::joinPath(folder, entry.name);
            std::vector<FolderEntry> below;
            if (recursive && fs.ListFolder(sub, false, below, nullptr) == 0)
                countBelow(fs, sub, below, recursive, stop, count);
        } else if (!IsMarkerFileName(plat::encodePath(entry.name))) {
            ++count;
        }
    }
}

qint64 sizeBelow(FileSystem& fs, const QString& folder, const std::vector<FolderEntry>& entries, qint64& count,
                 bool recursive, bool countFolders)
{
    qint64 size = 0;
    for (const FolderEntry& entry : entries) {
        const QString path = plat::joinPath(folder, entry.name);
        if (isSubfolder(entry)) {
            if (countFolders)
                ++count;
            std::vector<FolderEntry> below;
            if (recursive && fs.ListFolder(path, false, below, nullptr) == 0)
                size += sizeBelow(fs, path, below, count, recursive, countFolders);
        } else if (!IsMarkerFileName(plat::encodePath(entry.name))) {
            ++count;
            // A listing tells what a link leads to; the link itself holds its target's text.
            plat::FileStat st;
            size += entry.isLink ? (fs.Status(path, st, false) ? st.size : 0) : entry.size;
        }
    }
    return size;
}

// An item with its own status (a link not followed).
struct StatedItem {
    QString path;
    plat::FileStat st;
};

bool isCopyOfOne(const plat::FileStat& item, const QList<StatedItem>& originals)
{
    return std::any_of(originals.begin(), originals.end(), [&](const StatedItem& other) {
        return other.st.isDir == item.isDir && other.st.isSymlink == item.isSymlink && other.st.size == item.size
               && other.st.modified == item.modified;
    });
}

bool holdsOnlyCopies(FileSystem& fs, const QString& folder, const QList<StatedItem>& originals)
{
    QStringList names;
    if (fs.ListFolder(folder, names) != 0)
        return false;
    for (const QString& name : names) {
        if (IsUndoBackupFileName(name))
            continue;
        QList<StatedItem> below;
        for (const StatedItem& original : originals) {
            StatedItem other{plat::joinPath(original.path, name), {}};
            if (original.st.isDir && !original.st.isSymlink && fs.Status(other.path, other.st, false))
                below.append(other);
        }
        const QString path = plat::joinPath(folder, name);
        plat::FileStat st;
        if (!fs.Status(path, st, false))
            return false;
        if (st.isDir ? !holdsOnlyCopies(fs, path, below) : !isCopyOfOne(st, below))
            return false;
    }
    return true;
}

// One folder copy under way: what CopyTree counts and tells.
// Files up to this size are copied side by side where the file system copies several at once:
// whole in one chunk, so that no progress is asked while one is copied.
constexpr qint64 kParallelCopyMax = 1 << 20;

struct TreeCopyRun {
    FileSystem& fs;
    bool skipMarkers;
    const TreeCopyProgressFn& progress;
    const ProgressSink* window;
    int copied = 0;
    int failed = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    bool stopped = false;
    std::unique_ptr<WorkerPool> pool;   // the small files' copies, when the side copies several at once
    struct Queued {
        const FolderEntry* entry;
        int error = 0;
    };
    std::vector<Queued> queued;   // reserved for a whole folder: the copies write into it

    // Copies the entries of the folder from (its listing read already) into the folder to.
    void copyEntries(const QString& from, const std::vector<FolderEntry>& entries, const QString& to)
    {
        const int threads = fs.ParallelCopies();
        if (threads > 1 && !pool)
            pool = std::make_unique<WorkerPool>(threads, WorkerPool::Order::OldestFirst);
        std::vector<Queued> level;
        level.reserve(entries.size());
        queued.swap(level);
        for (const FolderEntry& entry : entries) {
            // As on the disk, a pressed Cancel ends the copy after the entry under way.
            if (!stopped && window && window->IsCancelled() && copied + failed + int(queued.size()) > 0)
                stopped = true;
            if (stopped)
                break;
            const QString source = plat::joinPath(from, entry.name), target = plat::joinPath(to, entry.name);
            if (isSubfolder(entry)) {
                finishQueued();
                copyFolder(source, target);
            } else if (pool && entry.isRegular && entry.size <= kParallelCopyMax) {
                queueFile(entry, source, target);
            } else {
                finishQueued();
                copyFile(entry, source, target);
            }
        }
        finishQueued();
        queued.swap(level);
    }

    void copyFolder(const QString& source, const QString& target)
    {
        const int made = fs.MakeFolder(target);
        if (made != 0 && (made != EEXIST || fs.Kind(target) != 0)) {
            ++failed;
            return;
        }
        std::vector<FolderEntry> entries;
        if (fs.ListFolder(source, false, entries, nullptr) != 0) {
            ++failed;
            return;
        }
        copyEntries(source, entries, target);
        fs.CopyFolderAttributes(source, target);
    }

    bool skipped(const FolderEntry& entry) const
    {
        return skipMarkers && (startsWithNoCase(entry.name, "$diff") || startsWithNoCase(entry.name, "$mosquel"));
    }

    void copyFile(const FolderEntry& entry, const QString& source, const QString& target)
    {
        if (skipped(entry))
            return;
        if (progress && progress({files, bytes, entry.name})) {
            stopped = true;
            return;
        }
        // A big file is told between its chunks too, and a stop there keeps none of it.
        FileCopyProgressFn chunks;
        if (progress) {
            chunks = [&](qint64 done, qint64) {
                if (progress({files, bytes + done, entry.name}))
                    stopped = true;
                return stopped;
            };
        }
        if (fs.CopyFileReporting(source, target, chunks) != 0) {
            if (!stopped)
                ++failed;
            return;
        }
        counted(entry);
    }

    // A small file goes to the copies side by side, told to progress here, in its order.
    void queueFile(const FolderEntry& entry, const QString& source, const QString& target)
    {
        if (skipped(entry))
            return;
        if (progress && progress({files, bytes, entry.name})) {
            stopped = true;
            return;
        }
        queued.push_back({&entry});
        Queued* slot = &queued.back();
        FileSystem* side = &fs;
        pool->Submit([side, slot, source, target] { slot->error = side->CopyFile(source, target); });
    }

    // Waits for the small files handed over and counts each one's outcome in their order.
    void finishQueued()
    {
        if (queued.empty())
            return;
        pool->WaitAll();
        for (const Queued& one : queued) {
            if (one.error != 0)
                ++failed;
            else
                counted(*one.entry);
        }
        queued.clear();
    }

    void counted(const FolderEntry& entry)
    {
        ++copied;
        ++files;
        bytes += entry.isRegular ? entry.size : 0;
    }
};

} // namespace

bool FileSystem::FolderHasItems(const QString& folder, int& error)
{
    error = 0;
    if (folder.endsWith(u':'))
        return true;
    if (folder.isEmpty())
        return false;
    std::vector<FolderEntry> entries;
    error = ListFolder(folder, true, entries, nullptr);
    return error == 0 && ListingHasItems(entries);
}

qint64 FileSystem::CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop)
{
    const HeldRoots held(*this, {folder});
    std::vector<FolderEntry> entries;
    if (ListFolder(folder, true, entries, nullptr) != 0)
        return 0;
    qint64 count = 0;
    countBelow(*this, folder, entries, recursive, stop, count);
    return count;
}

qint64 FileSystem::FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders)
{
    const HeldRoots held(*this, {folder});
    std::vector<FolderEntry> entries;
    if (ListFolder(folder, true, entries, nullptr) != 0)
        return 0;
    return sizeBelow(*this, folder, entries, count, recursive, countFolders);
}

namespace {

int removeTreeBelow(FileSystem& fs, const QString& path)
{
    if (fs.Kind(path) != 0)
        return fs.RemoveFile(path);
    plat::FileStat st;
    if (fs.Status(path, st, false) && (st.mode & 0700) != 0700)
        fs.MakeEmptiable(path);
    std::vector<FolderEntry> entries;
    if (const int err = fs.ListFolder(path, false, entries, nullptr))
        return err;
    int result = 0;
    for (const FolderEntry& entry : entries) {
        const QString sub = plat::joinPath(path, entry.name);
        const int err = isSubfolder(entry) ? removeTreeBelow(fs, sub) : fs.RemoveFile(sub);
        if (err && !result)
            result = err;
    }
    return result ? result : fs.RemoveFolder(path);
}

int removeFoldersWithoutFiles(FileSystem& fs, const QString& path)
{
    const int kind = fs.Kind(path);
    if (kind < 0)
        return 0;
    if (kind != 0)
        return ENOTDIR;
    std::vector<FolderEntry> entries;
    if (const int err = fs.ListFolder(path, false, entries, nullptr))
        return err;
    int result = 0;
    for (const FolderEntry& entry : entries) {
        const int err = isSubfolder(entry) ? removeFoldersWithoutFiles(fs, plat::joinPath(path, entry.name)) : ENOTEMPTY;
        if (err && !result)
            result = err;
    }
    return result ? result : fs.RemoveFolder(path);
}

} // namespace

int FileSystem::RemoveTree(const QString& path)
{
    if (Kind(path) != 0)
        return RemoveFile(path);
    // Emptied first where the folder's own bits keep its owner out, so that it can be held.
    plat::FileStat st;
    if (Status(path, st, false) && (st.mode & 0700) != 0700)
        MakeEmptiable(path);
    const HeldRoots held(*this, {path});
    return removeTreeBelow(*this, path);
}

int FileSystem::RemoveFolderWithoutFiles(const QString& path)
{
    const HeldRoots held(*this, {path});
    return removeFoldersWithoutFiles(*this, path);
}

int FileSystem::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                         const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    TreeCopyRun run{*this, skipMarkers, progress, window};
    bool all = false;
    plat::FileStat source;
    std::vector<FolderEntry> entries;
    const HeldRoots heldSource(*this, {from});
    if (Status(from, source, true) && source.isDir && !to.isEmpty() && !isAtOrBelow(to, from)
        && ListFolder(from, true, entries, nullptr) == 0) {
        const int made = MakeFolder(to);
        plat::FileStat target;
        if (made == 0 || (made == EEXIST && Status(to, target, false) && target.isDir && !target.isSymlink)) {
            const HeldRoots heldTarget(*this, {to});
            run.copyEntries(from, entries, to);
            // A folder made for the copy gets its source's attributes once it is filled.
            if (made == 0)
                CopyFolderAttributes(from, to);
            if (progress && !run.stopped)
                progress({run.files, run.bytes, QString()});
            all = run.failed == 0 && !run.stopped;
        }
    }
    plat::FileStat left;
    if (partial)
        *partial = !all && (run.copied > 0 || (!to.isEmpty() && Status(to, left, true) && left.isDir));
    if (all)
        return 0;
    return run.stopped ? ECANCELED : EIO;
}

bool FileSystem::HoldsOnlyCopiesOf(const QString& item, const QStringList& originals)
{
    plat::FileStat st;
    if (!Status(item, st, false))
        return false;
    QList<StatedItem> found;
    for (const QString& original : originals) {
        StatedItem other{original, {}};
        if (!original.isEmpty() && Status(original, other.st, false))
            found.append(other);
    }
    if (!st.isDir)
        return isCopyOfOne(st, found);
    QStringList tops{item};
    for (const StatedItem& original : found)
        tops.append(original.path);
    const HeldRoots held(*this, tops);
    return holdsOnlyCopies(*this, item, found);
}
