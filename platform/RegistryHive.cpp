#include "RegistryHive.h"

#include "FileRead.h"
#include "FolderReader.h"
#include "PartFile.h"
#include "PathEncoding.h"
#include "PlatformLog.h"
#include "UniqueFd.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::reg {

namespace {

QByteArray native(const QString& path)
{
    return encodePath(path);
}

QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp hiveStampOf(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The stamp of the file at path now (exists = false when there is none); false when the
// file system cannot say.
bool currentStamp(const QString& path, Stamp& stamp)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0) {
        stamp = hiveStampOf(st);
        return true;
    }
    stamp = Stamp();
    return errno == ENOENT || errno == ENOTDIR;
}

// A stamp alone does not tell files apart: writers replace the hive by renames, the file
// system soon hands a freed inode number to a new file, and a coarse clock gives writes close
// together one modification time. A tree is therefore cached only with its file held open,
// so that no other file can have that inode number while the tree is cached.
using Pin = std::shared_ptr<const UniqueFd>;

struct Loaded {
    enum State { Ok, Unreadable, NotRegular, Malformed } state = Ok;
    Stamp stamp;
    std::shared_ptr<Key> tree = std::make_shared<Key>();
    Pin pin; // the file the tree was read from, while it exists
    int line = 0; // of the first malformed line; 0 when the file as a whole is refused
    QString error;
};

QString kindOf(mode_t mode)
{
    return S_ISFIFO(mode)   ? QStringLiteral("a FIFO")
           : S_ISCHR(mode)  ? QStringLiteral("a character device")
           : S_ISBLK(mode)  ? QStringLiteral("a block device")
           : S_ISDIR(mode)  ? QStringLiteral("a folder")
           : S_ISSOCK(mode) ? QStringLiteral("a socket")
                            : QStringLiteral("not a regular file");
}

Loaded notRegular(const struct stat& st)
{
    Loaded l;
    l.state = Loaded::NotRegular;
    l.stamp = hiveStampOf(st);
    l.error = kindOf(st.st_mode);
    return l;
}

QString tooLargeText(qint64 size)
{
    return QStringLiteral("it holds %1 bytes, more than the %2 a hive may have").arg(size).arg(kMaxHiveSize);
}

Loaded readFile(const QString& path)
{
    // Only a regular file is read: opening a FIFO waits for a writer that may never come, and a
    // device such as /dev/zero never ends. One found before opening is not opened at all; one
    // swapped in before the open is caught by fstat, and O_NONBLOCK keeps that open from waiting.
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegular(st);
    Loaded l;
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            l.state = Loaded::Unreadable;
            l.error = errnoText(errno);
        }
        return l;
    }
    if (!S_ISREG(st.st_mode))
        return notRegular(st);
    l.stamp = hiveStampOf(st);
    QByteArray bytes;
    if (st.st_size <= kMaxHiveSize) {
        if (const int err = readFromDescriptor(fd.get(), kMaxHiveSize + 1, bytes)) {
            l.state = Loaded::Unreadable;
            l.error = errnoText(err);
            return l;
        }
    }
    l.pin = std::make_shared<const UniqueFd>(fd.release());
    if (st.st_size > kMaxHiveSize || bytes.size() > kMaxHiveSize) {
        l.state = Loaded::Malformed;
        l.error = tooLargeText(qMax<qint64>(st.st_size, bytes.size()));
        return l;
    }
    ParseResult parsed = parseHive(bytes);
    if (!parsed.error.isEmpty()) {
        l.state = Loaded::Malformed;
        l.line = parsed.errorLine;
        l.error = parsed.error;
        return l;
    }
    *l.tree = std::move(parsed.top);
    return l;
}

// Where the hive's content really lives: the end of a chain of symbolic links (dotfile
// managers link the hive into a repository of their own), else the path itself. A link's
// relative target counts from the link's folder as the system resolves it, so the path is not
// cleaned by text.
QString resolvedTarget(const QString& path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(native(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(native(current).constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length > PATH_MAX)
            return current;
        const QString next = decodePath(target.left(length));
        current = next.startsWith(u'/') ? next : folderOf(current) + u'/' + next;
    }
    return current; // a loop: opening it fails, and so the write
}

// Holds the hive's advisory lock (an exclusive flock on "<hive>.lock") while it lives.
class HiveLock {
public:
    explicit HiveLock(const HiveFile& hive)
        : m_fd(::open(native(hive.path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                      hive.userPrivate ? 0600 : 0644))
    {
        int rc = -1;
        while (m_fd.get() >= 0 && (rc = ::flock(m_fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        m_error = rc == 0 ? 0 : errno;
    }
    /// 0 when locked, else the errno of the failure.
    int error() const { return m_error; }

private:
    UniqueFd m_fd;
    int m_error = 0;
};

QString malformedText(const QString& path, const Loaded& l)
{
    if (l.line == 0)
        return QStringLiteral("Registry file %1 cannot be read as a hive (%2)").arg(path, l.error);
    return QStringLiteral("Registry file %1 is malformed at line %2 (%3)").arg(path).arg(l.line).arg(l.error);
}

// Moves a malformed hive (the file at target, where path's links lead) out of the way under a
// name no earlier one has, beside it, so that links to it stay links; needs the lock.
bool setAside(const QString& path, const QString& target, const Loaded& l)
{
    const QString base = target + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    struct stat st;
    for (int n = 2; ::lstat(native(aside).constData(), &st) == 0; ++n)
        aside = base + u'-' + QString::number(n);
    if (::rename(native(target).constData(), native(aside).constData()) != 0) {
        logLine(malformedText(path, l) + QStringLiteral("; it could not be renamed to %1 (%2), so it is "
                                                        "read as empty and not written")
                                             .arg(aside, errnoText(errno)));
        return false;
    }
    logLine(malformedText(path, l) + QStringLiteral("; kept as %1, starting with an empty hive").arg(aside));
    return true;
}

// Under the lock, reads a hive found malformed again and sets it aside if it still is.
Loaded recoverMalformed(const HiveFile& hive)
{
    HiveLock lock(hive);
    Loaded l = readFile(hive.path);
    if (l.state != Loaded::Malformed)
        return l;
    if (lock.error() != 0)
        logLine(malformedText(hive.path, l) + QStringLiteral("; read as empty"));
    else if (setAside(hive.path, resolvedTarget(hive.path), l))
        return Loaded();
    l.tree = std::make_shared<Key>(); // cached under the bad file's stamp: logged once
    return l;
}

bool makeFolder(const QString& path, mode_t mode)
{
    const QByteArray p = native(path);
    if (::mkdir(p.constData(), mode) != 0)
        return errno == EEXIST;
    ::chmod(p.constData(), mode); // the umask must not hide the machine hive from its users
    return true;
}

bool makeFolders(const QString& path, mode_t mode)
{
    if (path.isEmpty() || makeFolder(path, mode))
        return true;
    return errno == ENOENT && makeFolders(folderOf(path), mode) && makeFolder(path, mode);
}

// Removes the temp files "<hive>.tmp-XXXXXX" that writers of earlier versions left when they
// died (beside target, the file the hive's links lead to); only called with the lock held, when
// no live writer can have one. Part files of writers that died are the part file's own to clean.
void removeStaleTemps(const QString& target)
{
    const QString folder = folderOf(target);
    const QByteArray prefix = native(target.mid(folder.size() + 1) + QStringLiteral(".tmp-"));
    FolderReader dir(native(folder), true);
    while (const dirent* e = dir.next())
        if (std::strncmp(e->d_name, prefix.constData(), size_t(prefix.size())) == 0)
            ::unlinkat(dir.fd(), e->d_name, 0);
}

std::atomic<quint64> g_rewrites = 0;

// Replaces the file at target (where the hive's links lead) by bytes: temp file beside it,
// fsync, rename, fsync of the folder. On failure the old file is untouched, errno tells why,
// and stamp and pin are left alone.
bool replaceFile(const HiveFile& hive, const QString& target, const QByteArray& bytes, Stamp& stamp, Pin& pin)
{
    PartFile temp; // exclusive, mode 0600, held until it has the hive's name
    if (const int error = temp.create(folderOf(target)); error != 0) {
        errno = error;
        return false;
    }
    const int fd = temp.fd();
    struct stat st;
    bool ok = (hive.userPrivate || ::fchmod(fd, 0644) == 0) && writeToDescriptor(fd, bytes.constData(), bytes.size()) == 0 &&
              ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
    auto kept = std::make_shared<const UniqueFd>(ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
    ok = ok && ::rename(encodePath(temp.path()).constData(), native(target).constData()) == 0;
    if (!ok) {
        const int error = errno;
        temp.remove();
        errno = error;
        return false;
    }
    temp.release();
    ++g_rewrites;
    stamp = hiveStampOf(st); // a rename keeps inode, size and mtime
    pin = kept->get() >= 0 ? kept : nullptr;
    UniqueFd folder(::open(native(folderOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return true;
}

struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const Key> tree;
    Pin pin;
    bool content = true; // the tree is what the file holds (not the empty stand-in for a bad file)
};

std::mutex g_cacheMutex;
QHash<QString, CacheEntry> g_cache; // by hive path
std::mutex g_writeMutex;            // one writer per process at a time; flock orders processes

void remember(const QString& path, const Loaded& l)
{
    std::lock_guard lock(g_cacheMutex);
    if (l.stamp.exists && !l.pin)
        g_cache.remove(path);
    else
        g_cache.insert(path, {l.stamp, l.tree, l.pin, l.state == Loaded::Ok});
}

// The cached entry of the file at path as it is now, if there is one.
std::optional<CacheEntry> cached(const QString& path)
{
    Stamp now;
    if (!currentStamp(path, now))
        return std::nullopt;
    std::lock_guard lock(g_cacheMutex);
    const auto it = g_cache.constFind(path);
    if (it == g_cache.cend() || it->stamp != now)
        return std::nullopt;
    return *it;
}

// The hive as it is now, for a change under the lock: a copy of the cached tree when the file
// has not changed since it was read or written, else the file read again.
Loaded loadForChange(const QString& path)
{
    const std::optional<CacheEntry> entry = cached(path);
    if (!entry || !entry->content)
        return readFile(path);
    Loaded l;
    l.stamp = entry->stamp;
    l.tree = std::make_shared<Key>(*entry->tree);
    l.pin = entry->pin;
    return l;
}

long denied(const QString& path, const QString& why)
{
    logLine(QStringLiteral("Registry file %1 cannot be written (%2)").arg(path, why));
    return RegAccessDenied;
}

// A hive that is not a regular file is logged once (per file it is), not on every read.
void reportNotRegular(const QString& path, const Loaded& l)
{
    static std::mutex mutex;
    static QSet<QString> reported;
    const QString key = QStringLiteral("%1|%2|%3").arg(path).arg(l.stamp.dev).arg(l.stamp.ino);
    {
        std::lock_guard lock(mutex);
        if (reported.contains(key))
            return;
        reported.insert(key);
    }
    logLine(QStringLiteral("Registry file %1 is %2, not a regular file; it is read as empty and not written")
                .arg(path, l.error));
}

// With the process's write mutex and the hive's lock held, loads the hive as it is now (a
// malformed one set aside: empty) and runs use on it and on the path of the file to replace.
long withLockedHive(const HiveFile& hive, const std::function<long(Loaded&, const QString& target)>& use)
{
    std::lock_guard writer(g_writeMutex);
    if (!makeFolders(folderOf(hive.path), hive.userPrivate ? 0700 : 0755))
        return denied(hive.path, errnoText(errno));
    HiveLock lock(hive);
    if (lock.error() != 0)
        return denied(hive.path, errnoText(lock.error()));
    const QString target = resolvedTarget(hive.path);
    Loaded l = loadForChange(hive.path);
    if (l.state == Loaded::Unreadable)
        return denied(hive.path, l.error);
    if (l.state == Loaded::NotRegular) // never replaced: it is not ours to move
        return denied(hive.path, QStringLiteral("it is %1, not a regular file").arg(l.error));
    if (l.state == Loaded::Malformed) {
        if (!setAside(hive.path, target, l))
            return RegAccessDenied;
        l = Loaded();
    }
    return use(l, target);
}

long writeHive(const HiveFile& hive, const std::function<long(Key&)>& change)
{
    return withLockedHive(hive, [&](Loaded& l, const QString& target) {
        const long rc = change(*l.tree);
        if (rc == kUnchanged) {
            remember(hive.path, l);
            return long(RegOk);
        }
        if (rc != RegOk)
            return rc;
        const QByteArray bytes = formatHive(*l.tree);
        if (bytes.size() > kMaxHiveSize) // it would be set aside on the next read
            return denied(hive.path, tooLargeText(bytes.size()));
        removeStaleTemps(target);
        if (!replaceFile(hive, target, bytes, l.stamp, l.pin))
            return denied(hive.path, errnoText(errno));
        remember(hive.path, l);
        return long(RegOk);
    });
}

// The writes of this thread's batch: per hive, the tree as the batch sees it and the changes
// to make again on the file as it is when the batch ends.
struct PendingHive {
    HiveFile hive;
    std::shared_ptr<Key> tree;
    std::vector<std::function<long(Key&)>> changes;
};

struct Batch {
    int depth = 0;
    std::vector<PendingHive> hives; // a program has two hives
    PendingHive* find(const QString& path)
    {
        for (PendingHive& p : hives)
            if (p.hive.path == path)
                return &p;
        return nullptr;
    }
};

thread_local Batch t_batch;

long changeInBatch(const HiveFile& hive, const std::function<long(Key&)>& change)
{
    PendingHive* pending = t_batch.find(hive.path);
    if (!pending) {
        // The first write of the batch to this hive meets what a write alone would meet: a
        // folder or lock that is refused, a file that is not a regular one, a malformed one.
        std::shared_ptr<Key> tree;
        const long rc = withLockedHive(hive, [&](Loaded& l, const QString&) {
            tree = l.tree;
            return long(RegOk);
        });
        if (rc != RegOk)
            return rc;
        t_batch.hives.push_back({hive, tree, {}});
        pending = &t_batch.hives.back();
    }
    if (pending->tree.use_count() > 1) // a reader of this thread still holds the earlier view
        pending->tree = std::make_shared<Key>(*pending->tree);
    const long rc = change(*pending->tree);
    if (rc != RegOk && rc != kUnchanged)
        return rc;
    pending->changes.push_back(change);
    return RegOk;
}

} // namespace

std::shared_ptr<const Key> readHive(const HiveFile& hive)
{
    if (const PendingHive* pending = t_batch.find(hive.path))
        return pending->tree;
    if (const std::optional<CacheEntry> entry = cached(hive.path))
        return entry->tree;
    Loaded l = readFile(hive.path);
    if (l.state == Loaded::Malformed)
        l = recoverMalformed(hive);
    if (l.state == Loaded::NotRegular)
        reportNotRegular(hive.path, l);
    else if (l.state != Loaded::Unreadable)
        remember(hive.path, l);
    return l.tree;
}

long modifyHive(const HiveFile& hive, const std::function<long(Key&)>& change)
{
    return t_batch.depth > 0 ? changeInBatch(hive, change) : writeHive(hive, change);
}

void beginBatch()
{
    ++t_batch.depth;
}

long endBatch()
{
    if (t_batch.depth == 0 || --t_batch.depth > 0)
        return RegOk;
    std::vector<PendingHive> hives = std::move(t_batch.hives);
    t_batch.hives.clear();
    long result = RegOk;
    for (const PendingHive& pending : hives) {
        if (pending.changes.empty())
            continue;
        // A change that no longer applies to the file as it is now (another program removed
        // its key meanwhile) is skipped, as if it had come before the other program's.
        const long rc = writeHive(pending.hive, [&](Key& top) {
            const QByteArray before = formatHive(top);
            bool changed = false;
            for (const auto& change : pending.changes)
                changed = change(top) == RegOk || changed;
            // Writes that end where the file began (a list rebuilt as it was) leave it alone.
            return changed && formatHive(top) != before ? long(RegOk) : kUnchanged;
        });
        if (result == RegOk)
            result = rc;
    }
    return result;
}

quint64 hiveRewrites()
{
    return g_rewrites;
}

void dropHiveCache()
{
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

} // namespace plat::reg
