#include "platform/PartFile.h"

#include "platform/FileRead.h"
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr char kPrefix[] = ".zandrel-";
constexpr char kPartSuffix[] = ".part";
constexpr char kLinkSuffix[] = ".link";
constexpr char kOldLinkPrefix[] = ".zandrel-link-";   // links of copies of earlier versions
constexpr qint64 kRescanAfterMs = 60 * 1000;
constexpr qsizetype kFoldersRemembered = 4096;

bool isHexDigits(const char* text, size_t length)
{
    if (length == 0 || length > 16)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

/// The hex digits of a name ".zandrel-<hex><suffix>", or "" when it is no such name.
QByteArray digitsOf(const QByteArray& name, const char* suffix)
{
    const size_t prefixLength = std::strlen(kPrefix);
    const size_t suffixLength = std::strlen(suffix);
    if (size_t(name.size()) <= prefixLength + suffixLength || !name.startsWith(kPrefix) || !name.endsWith(suffix))
        return {};
    const QByteArray digits = name.mid(qsizetype(prefixLength), name.size() - qsizetype(prefixLength + suffixLength));
    return isHexDigits(digits.constData(), size_t(digits.size())) ? digits : QByteArray();
}

bool isOldLinkName(const QByteArray& name)
{
    const size_t prefixLength = std::strlen(kOldLinkPrefix);
    return name.startsWith(kOldLinkPrefix)
           && isHexDigits(name.constData() + prefixLength, size_t(name.size()) - prefixLength);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// True while name in the folder is the file open on fd.
bool stillNamed(int folderFd, const QByteArray& name, int fd)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && sameFile(open, named);
}

/// The part files this process holds (device and inode). Where the file system carries flock
/// as a lock of the whole process (some network file systems), another thread of this process
/// would get the lock of a file held here: these are never taken for stale.
class HeldHere {
public:
    void add(const struct stat& st)
    {
        std::lock_guard lock(m_mutex);
        m_files.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
    void remove(const struct stat& st)
    {
        std::lock_guard lock(m_mutex);
        m_files.remove({quint64(st.st_dev), quint64(st.st_ino)});
    }
    bool contains(const struct stat& st)
    {
        std::lock_guard lock(m_mutex);
        return m_files.contains({quint64(st.st_dev), quint64(st.st_ino)});
    }

private:
    std::mutex m_mutex;
    QSet<std::pair<quint64, quint64>> m_files;
};

HeldHere& heldHere()
{
    static HeldHere held;
    return held;
}

/// Removes the part file name when it is a regular file of this user that no process holds.
/// Held, foreign, of another kind or not lockable at all: left alone. True when removed.
bool removeIfStale(int folderFd, const QByteArray& name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !heldHere().contains(st)
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(folderFd, name, fd)) {
        // Under our lock no writer can take it up again: its owner died without a word.
        removed = ::unlinkat(folderFd, name.constData(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

/// Removes a link of this user's.
bool removeLink(int folderFd, const QByteArray& name)
{
    struct stat st {};
    return ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
           && st.st_uid == ::geteuid() && ::unlinkat(folderFd, name.constData(), 0) == 0;
}

/// When each folder (device and inode) was last looked through by this process.
class ScannedFolders {
public:
    /// True when folder is due for a look (and from now on counts as looked through).
    bool due(int folderFd)
    {
        struct stat st {};
        if (::fstat(folderFd, &st) != 0)
            return true;
        const Key key{quint64(st.st_dev), quint64(st.st_ino)};
        std::lock_guard lock(m_mutex);
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 now = m_clock.elapsed();
        const auto found = m_lastScan.constFind(key);
        if (found != m_lastScan.cend() && now - found.value() < kRescanAfterMs)
            return false;
        if (m_lastScan.size() >= kFoldersRemembered)
            m_lastScan.clear();
        m_lastScan.insert(key, now);
        return true;
    }
    void forget()
    {
        std::lock_guard lock(m_mutex);
        m_lastScan.clear();
    }

private:
    struct Key {
        quint64 device;
        quint64 inode;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.device, key.inode); }
    };

    std::mutex m_mutex;
    QElapsedTimer m_clock;
    QHash<Key, qint64> m_lastScan;
};

ScannedFolders& scannedFolders()
{
    static ScannedFolders folders;
    return folders;
}

QByteArray randomDigits()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

} // namespace

bool isPartFileName(const QByteArray& name)
{
    return !digitsOf(name, kPartSuffix).isEmpty() || !digitsOf(name, kLinkSuffix).isEmpty() || isOldLinkName(name);
}

bool isPartFileName(const QString& name)
{
    return name.startsWith(QLatin1String(kPrefix)) && isPartFileName(encodePath(name));
}

int removeStalePartFilesAt(int folderFd)
{
    std::vector<QByteArray> parts, links;
    {
        FolderReader reader = FolderReader::ofDescriptor(folderFd);
        while (const dirent* entry = reader.next()) {
            const QByteArray name(entry->d_name);
            if (!name.startsWith(kPrefix))
                continue;
            if (!digitsOf(name, kPartSuffix).isEmpty())
                parts.push_back(name);
            else if (!digitsOf(name, kLinkSuffix).isEmpty() || isOldLinkName(name))
                links.push_back(name);
        }
    }
    int removed = 0;
    for (const QByteArray& name : parts)
        removed += removeIfStale(folderFd, name) ? 1 : 0;
    // A link is made only while its part file is held, and taken or removed before that part
    // file goes: a link whose part file is gone (or was just found stale) was left behind.
    for (const QByteArray& name : links) {
        const QByteArray digits = digitsOf(name, kLinkSuffix);
        if (!digits.isEmpty()) {
            struct stat guard {};
            const QByteArray guardName = kPrefix + digits + kPartSuffix;
            if (::fstatat(folderFd, guardName.constData(), &guard, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
        }
        removed += removeLink(folderFd, name) ? 1 : 0;
    }
    return removed;
}

int removeStalePartFiles(const QString& folder)
{
    const int fd = ::open(encodePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int removed = removeStalePartFilesAt(fd);
    ::close(fd);
    return removed;
}

void forgetPartFileFoldersForTests()
{
    scannedFolders().forget();
}

PartFile::~PartFile()
{
    remove();
}

QString PartFile::path() const
{
    if (m_name.isEmpty() || m_folder.isEmpty())
        return {};
    return (m_folder.endsWith(u'/') ? m_folder : m_folder + u'/') + decodePath(m_name);
}

int PartFile::create(const QString& folder)
{
    remove();
    m_folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    const int folderFd = ::open(encodePath(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        m_error = QStringLiteral("Cannot create a temporary file in \"%1\": %2").arg(m_folder, qt_error_string(error));
        return error;
    }
    m_ownsFolder = true;
    const int error = open(folderFd);
    if (error != 0) {
        ::close(folderFd);
        m_ownsFolder = false;
        m_folderFd = -1;
    }
    return error;
}

int PartFile::createAt(int folderFd)
{
    remove();
    m_folder.clear();
    m_ownsFolder = false;
    return open(folderFd);
}

int PartFile::open(int folderFd)
{
    m_error.clear();
    m_folderFd = folderFd;
    if (scannedFolders().due(folderFd))
        removeStalePartFilesAt(folderFd);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = kPrefix + randomDigits() + kPartSuffix;
        const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        ::fchmod(fd, 0600);   // the umask may only have taken bits away
        // A writer elsewhere that cleans this folder may have found the new file before it was
        // locked; then the name is gone, or about to go, and another is taken.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!stillNamed(folderFd, name, fd)) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            heldHere().add(st);
        m_fd = fd;
        m_name = name;
        return 0;
    }
    const QString where = m_folder.isEmpty() ? QStringLiteral("the target's folder") : QStringLiteral("\"%1\"").arg(m_folder);
    m_error = error == EEXIST ? QStringLiteral("Cannot create a temporary file in %1: every name tried exists").arg(where)
                              : QStringLiteral("Cannot create a temporary file in %1: %2").arg(where, qt_error_string(error));
    return error;
}

int PartFile::write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return EBADF;
    const int error = writeToDescriptor(m_fd, bytes.constData(), bytes.size());
    if (error != 0)
        m_error = qt_error_string(error);
    return error;
}

int PartFile::makeLink(const QByteArray& linkText)
{
    if (m_fd < 0)
        return EBADF;
    const QByteArray name = kPrefix + digitsOf(m_name, kPartSuffix) + kLinkSuffix;
    if (::symlinkat(linkText.constData(), m_folderFd, name.constData()) != 0)
        return errno;
    m_linkName = name;
    return 0;
}

void PartFile::unlinkOwn()
{
    if (!m_linkName.isEmpty()) {
        struct stat st {};
        if (::fstatat(m_folderFd, m_linkName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            ::unlinkat(m_folderFd, m_linkName.constData(), 0);
        m_linkName.clear();
    }
    // Still under its own name (not renamed over a target): it goes.
    if (!m_name.isEmpty() && stillNamed(m_folderFd, m_name, m_fd))
        ::unlinkat(m_folderFd, m_name.constData(), 0);
}

void PartFile::unhold()
{
    struct stat st {};
    if (::fstat(m_fd, &st) == 0)
        heldHere().remove(st);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

void PartFile::release()
{
    if (m_fd < 0)
        return;
    // The link has its final name now (or was never made), so only the part file itself is
    // left to go, when it still has its own name.
    m_linkName.clear();
    unlinkOwn();
    // A duplicate of the descriptor may outlive this (a caller's pin): the lock goes now.
    unhold();
    forget();
}

void PartFile::remove()
{
    if (m_fd >= 0) {
        unlinkOwn();
        unhold();
    }
    forget();
}

void PartFile::forget()
{
    m_fd = -1;
    m_name.clear();
    if (m_ownsFolder)
        ::close(m_folderFd);
    m_ownsFolder = false;
    m_folderFd = -1;
}

} // namespace plat
