#include "RegistryHive.h"

#include "FileRead.h"
#include "FolderReader.h"
#include "PathEncoding.h"
#include "PlatformLog.h"
#include "UniqueFd.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <cerrno>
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

Stamp stampOf(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The stamp of the file at path now (exists = false when there is none); false when the
// file system cannot say.
bool currentStamp(const QString& path, Stamp& stamp)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0) {
        stamp = stampOf(st);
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
    enum State { Ok, Unreadable, Malformed } state = Ok;
    Stamp stamp;
    std::shared_ptr<Key> tree = std::make_shared<Key>();
    Pin pin; // the file the tree was read from, while it exists
    int line = 0;
    QString error;
};

Loaded readFile(const QString& path)
{
    Loaded l;
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            l.state = Loaded::Unreadable;
            l.error = errnoText(errno);
        }
        return l;
    }
    l.stamp = stampOf(st);
    QByteArray bytes;
    if (const int err = readFromDescriptor(fd.get(), -1, bytes)) {
        l.state = Loaded::Unreadable;
        l.error = errnoText(err);
        return l;
    }
    l.pin = std::make_shared<const UniqueFd>(fd.release());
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
    return QStringLiteral("Registry file %1 is malformed at line %2 (%3)").arg(path).arg(l.line).arg(l.error);
}

// Moves a malformed hive out of the way under a name no earlier one has; needs the lock.
bool setAside(const QString& path, const Loaded& l)
{
    const QString base = path + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    struct stat st;
    for (int n = 2; ::lstat(native(target).constData(), &st) == 0; ++n)
        target = base + u'-' + QString::number(n);
    if (::rename(native(path).constData(), native(target).constData()) != 0) {
        logLine(malformedText(path, l) + QStringLiteral("; it could not be renamed to %1 (%2), so it is "
                                                        "read as empty and not written")
                                             .arg(target, errnoText(errno)));
        return false;
    }
    logLine(malformedText(path, l) + QStringLiteral("; kept as %1, starting with an empty hive").arg(target));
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
    else if (setAside(hive.path, l))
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

// Removes temp files of writers that died; only called with the lock held, when no live
// writer can have one.
void removeStaleTemps(const QString& path)
{
    const QString folder = folderOf(path);
    const QByteArray prefix = native(path.mid(folder.size() + 1) + QStringLiteral(".tmp-"));
    FolderReader dir(native(folder), true);
    while (const dirent* e = dir.next())
        if (std::strncmp(e->d_name, prefix.constData(), size_t(prefix.size())) == 0)
            ::unlinkat(dir.fd(), e->d_name, 0);
}

// Replaces the file by bytes: temp file, fsync, rename, fsync of the folder. On failure the
// old file is untouched, errno tells why, and stamp and pin are left alone.
bool replaceFile(const HiveFile& hive, const QByteArray& bytes, Stamp& stamp, Pin& pin)
{
    QByteArray temp = native(hive.path + QStringLiteral(".tmp-XXXXXX"));
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC)); // exclusive, mode 0600
    if (fd.get() < 0)
        return false;
    struct stat st;
    bool ok = (hive.userPrivate || ::fchmod(fd.get(), 0644) == 0) && writeToDescriptor(fd.get(), bytes.constData(), bytes.size()) == 0 &&
              ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &st) == 0;
    auto kept = std::make_shared<const UniqueFd>(ok ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    ok = ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.constData(), native(hive.path).constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.constData());
        errno = error;
        return false;
    }
    stamp = stampOf(st); // a rename keeps inode, size and mtime
    pin = kept->get() >= 0 ? kept : nullptr;
    UniqueFd folder(::open(native(folderOf(hive.path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

} // namespace

std::shared_ptr<const Key> readHive(const HiveFile& hive)
{
    if (const std::optional<CacheEntry> entry = cached(hive.path))
        return entry->tree;
    Loaded l = readFile(hive.path);
    if (l.state == Loaded::Malformed)
        l = recoverMalformed(hive);
    if (l.state != Loaded::Unreadable)
        remember(hive.path, l);
    return l.tree;
}

long modifyHive(const HiveFile& hive, const std::function<long(Key&)>& change)
{
    std::lock_guard writer(g_writeMutex);
    if (!makeFolders(folderOf(hive.path), hive.userPrivate ? 0700 : 0755))
        return denied(hive.path, errnoText(errno));
    HiveLock lock(hive);
    if (lock.error() != 0)
        return denied(hive.path, errnoText(lock.error()));
    Loaded l = loadForChange(hive.path);
    if (l.state == Loaded::Unreadable)
        return denied(hive.path, l.error);
    if (l.state == Loaded::Malformed) {
        if (!setAside(hive.path, l))
            return RegAccessDenied;
        l = Loaded();
    }
    const long rc = change(*l.tree);
    if (rc == kUnchanged) {
        remember(hive.path, l);
        return RegOk;
    }
    if (rc != RegOk)
        return rc;
    removeStaleTemps(hive.path);
    if (!replaceFile(hive, formatHive(*l.tree), l.stamp, l.pin))
        return denied(hive.path, errnoText(errno));
    remember(hive.path, l);
    return RegOk;
}

void dropHiveCache()
{
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

} // namespace plat::reg
