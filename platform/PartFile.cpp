#include "platform/PartFile.h"

#include "platform/FileRead.h"
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr char kPrefix[] = ".zandrel-";
constexpr char kPartSuffix[] = ".part";
constexpr char kLinkSuffix[] = ".link";
constexpr char kOldLinkPrefix[] = ".zandrel-link-";   // links of copies of earlier versions
constexpr char kMarkAttribute[] = "user.zandrel.part";

std::atomic<bool> g_markByRecord{false};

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

/// True while name in the folder is the file of device and inode id (the status of the file
/// open, taken once: a file keeps its device and inode while it is open).
bool stillNamed(int folderFd, const QByteArray& name, const FileId& id)
{
    struct stat named {};
    return ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && FileId::of(named) == id;
}

/// The part files this process holds (device and inode). Where the file system carries flock
/// as a lock of the whole process (some network file systems), another thread of this process
/// would get the lock of a file held here: these are never taken for stale.
class HeldHere {
public:
    void add(const FileId& id)
    {
        std::lock_guard lock(m_mutex);
        m_files.insert({id.device, id.inode});
    }
    void remove(const FileId& id)
    {
        std::lock_guard lock(m_mutex);
        m_files.remove({id.device, id.inode});
    }
    bool contains(const FileId& id)
    {
        std::lock_guard lock(m_mutex);
        return m_files.contains({id.device, id.inode});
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

// ---- The mark ---------------------------------------------------------------------------------

/// The folder of the records that mark part files on file systems without user attributes.
QByteArray recordsFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.isEmpty() || !state.startsWith('/'))
        state = qgetenv("HOME") + "/.local/state";
    return state + "/Varrick/PartFiles";
}

/// The records folder, held open (made, private, when create); -1 when it cannot be had.
int openRecords(bool create)
{
    const QByteArray folder = recordsFolder();
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        QByteArray path;
        for (const QByteArray& name : folder.split('/')) {
            if (name.isEmpty())
                continue;
            path += '/' + name;
            ::mkdir(path.constData(), 0700);
        }
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd;
}

QByteArray recordName(const FileId& id)
{
    return QByteArray::number(id.device) + '-' + QByteArray::number(id.inode);
}

int writeRecord(const FileId& id, const QByteArray& digits)
{
    const UniqueFd records(openRecords(true));
    if (records.get() < 0)
        return errno;
    const UniqueFd record(::openat(records.get(), recordName(id).constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (record.get() < 0)
        return errno;
    return writeToDescriptor(record.get(), digits.constData(), digits.size());
}

bool hasRecord(const FileId& id, const QByteArray& digits)
{
    const UniqueFd records(openRecords(false));
    if (records.get() < 0)
        return false;
    const UniqueFd record(::openat(records.get(), recordName(id).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char text[32];
    const ssize_t n = record.get() >= 0 ? ::read(record.get(), text, sizeof text) : -1;
    return n == digits.size() && std::memcmp(text, digits.constData(), size_t(n)) == 0;
}

void dropRecord(const FileId& id)
{
    const UniqueFd records(openRecords(false));
    if (records.get() >= 0)
        ::unlinkat(records.get(), recordName(id).constData(), 0);
}

bool attributeUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

/// Marks the part file open on fd (of the digits, device and inode id) as the suite's: by its
/// attribute, or by a record where the file system has none. recorded tells which.
int markFile(int fd, const FileId& id, const QByteArray& digits, bool& recorded)
{
    recorded = false;
    if (!g_markByRecord.load(std::memory_order_relaxed)) {
        if (::fsetxattr(fd, kMarkAttribute, digits.constData(), size_t(digits.size()), 0) == 0)
            return 0;
        if (!attributeUnsupported(errno))
            return errno;
    }
    recorded = true;
    return writeRecord(id, digits);
}

/// True when the attribute read (n bytes of value, or -1) is the mark of digits.
bool isMark(ssize_t n, const char* value, const QByteArray& digits)
{
    return n == digits.size() && std::memcmp(value, digits.constData(), size_t(n)) == 0;
}

/// True when the regular file name (status st, opened on fd, or -1 where it could not be
/// opened) carries the mark of digits.
bool isMarked(int folderFd, const QByteArray& name, int fd, const struct stat& st, const QByteArray& digits)
{
    char value[32];
    ssize_t n;
    if (fd >= 0) {
        n = ::fgetxattr(fd, kMarkAttribute, value, sizeof value);
    } else {
        // A file its owner may not read: its attribute through the folder, the name not followed.
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + name;
        n = ::lgetxattr(path.constData(), kMarkAttribute, value, sizeof value);
    }
    return isMark(n, value, digits) || hasRecord(FileId::of(st), digits);
}

/// True when name (of the .part pattern, with digits) is a regular file of this user's marked
/// as the suite's.
bool isOwnPart(int folderFd, const QByteArray& name, const QByteArray& digits)
{
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || st.st_uid != ::geteuid())
        return false;
    const UniqueFd fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return isMarked(folderFd, name, fd.get(), st, digits);
}

/// Removes a link of this user's.
bool removeLink(int folderFd, const QByteArray& name)
{
    struct stat st {};
    return ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
           && st.st_uid == ::geteuid() && ::unlinkat(folderFd, name.constData(), 0) == 0;
}

/// Removes the part file name (of digits) when it is a regular file of this user's, marked as the
/// suite's, that no process holds, and its link first. Held, foreign, unmarked, of another kind
/// or not lockable at all: left alone. The count removed.
int removeIfStale(int folderFd, const QByteArray& name, const QByteArray& digits)
{
    const UniqueFd fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return 0;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || heldHere().contains(FileId::of(st)) || !isMarked(folderFd, name, fd.get(), st, digits)
        || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(folderFd, name, FileId::of(st)))
        return 0;
    // Under our lock no writer can take it up again: its owner died without a word. Its link
    // goes first, so that a clean-up cut short leaves the part file that proves the link ours.
    int removed = removeLink(folderFd, kPrefix + digits + kLinkSuffix) ? 1 : 0;
    if (::unlinkat(folderFd, name.constData(), 0) == 0) {
        ++removed;
        dropRecord(FileId::of(st));
    }
    return removed;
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

bool isOwnPartFile(int folderFd, const QByteArray& name)
{
    if (!name.startsWith(kPrefix))
        return false;
    if (const QByteArray digits = digitsOf(name, kPartSuffix); !digits.isEmpty())
        return isOwnPart(folderFd, name, digits);
    const QByteArray digits = digitsOf(name, kLinkSuffix);
    if (digits.isEmpty())
        return false;
    struct stat st {};
    return ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
           && st.st_uid == ::geteuid() && isOwnPart(folderFd, kPrefix + digits + kPartSuffix, digits);
}

bool isOwnPartFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (!name.startsWith(QLatin1String(kPrefix)))
        return false;
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const UniqueFd fd(::open(encodePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && isOwnPartFile(fd.get(), encodePath(name));
}

int removeStalePartFilesAt(int folderFd)
{
    std::vector<QByteArray> parts;
    {
        FolderReader reader = FolderReader::ofDescriptor(folderFd);
        while (const dirent* entry = reader.next()) {
            const QByteArray name(entry->d_name);
            if (name.startsWith(kPrefix) && !digitsOf(name, kPartSuffix).isEmpty())
                parts.push_back(name);
        }
    }
    // A link is the suite's only while its part file proves it: it goes with that part file.
    int removed = 0;
    for (const QByteArray& name : parts)
        removed += removeIfStale(folderFd, name, digitsOf(name, kPartSuffix));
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

void markPartFilesByRecordForTests(bool byRecord)
{
    g_markByRecord.store(byRecord);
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
    const int error = open(folderFd, false);
    if (error != 0) {
        ::close(folderFd);
        m_ownsFolder = false;
        m_folderFd = -1;
    }
    return error;
}

int PartFile::createAt(int folderFd, bool cleaned)
{
    remove();
    m_folder.clear();
    m_ownsFolder = false;
    return open(folderFd, cleaned);
}

int PartFile::createIn(UniqueFd folder, const QString& folderPath, bool cleaned)
{
    remove();
    m_folder = folderPath;
    if (folder.get() < 0) {
        m_error = QStringLiteral("Cannot create a temporary file in \"%1\": %2").arg(m_folder, qt_error_string(EBADF));
        return EBADF;
    }
    m_ownsFolder = true;
    const int folderFd = folder.release();
    const int error = open(folderFd, cleaned);
    if (error != 0) {
        ::close(folderFd);
        m_ownsFolder = false;
        m_folderFd = -1;
    }
    return error;
}

int PartFile::open(int folderFd, bool cleaned)
{
    m_error.clear();
    m_folderFd = folderFd;
    if (!cleaned)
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
        // The file's device and inode, taken once here, serve every later look at it.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !stillNamed(folderFd, name, FileId::of(st))) {
            ::close(fd);
            continue;
        }
        const FileId id = FileId::of(st);
        // Known as held here before it is marked, so that no clean-up of this process (where
        // the lock is the whole process's) takes it for stale in between.
        heldHere().add(id);
        // Marked before anyone could take it for stale: a clean-up removes only what is marked.
        error = markFile(fd, id, digitsOf(name, kPartSuffix), m_recorded);
        if (error != 0) {
            ::unlinkat(folderFd, name.constData(), 0);
            heldHere().remove(id);
            ::close(fd);
            break;
        }
        m_fd = fd;
        m_id = id;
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

void PartFile::unlinkLink()
{
    if (!m_linkName.isEmpty()) {
        struct stat st {};
        if (::fstatat(m_folderFd, m_linkName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            ::unlinkat(m_folderFd, m_linkName.constData(), 0);
        m_linkName.clear();
    }
}

void PartFile::unlinkOwn()
{
    unlinkLink();
    // Still under its own name (not renamed over a target): it goes.
    if (!m_name.isEmpty() && stillNamed(m_folderFd, m_name, m_id))
        ::unlinkat(m_folderFd, m_name.constData(), 0);
}

void PartFile::unmark()
{
    // The file may carry its target's name now: it is no part file any more.
    ::fremovexattr(m_fd, kMarkAttribute);
    if (m_recorded)
        dropRecord(m_id);
    m_recorded = false;
}

void PartFile::unhold()
{
    unmark();
    heldHere().remove(m_id);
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

void PartFile::releaseRenamed()
{
    if (m_fd < 0)
        return;
    // The rename took the part file's own name away: nothing of this writer's is left under
    // it, and whatever has that name now is another's. A link that was not renamed goes.
    unlinkLink();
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

void PartFile::abandonForTests()
{
    if (m_fd >= 0) {
        heldHere().remove(m_id);
        ::close(m_fd);
    }
    forget();
}

void PartFile::forget()
{
    m_fd = -1;
    m_id = {};
    m_name.clear();
    if (m_ownsFolder)
        ::close(m_folderFd);
    m_ownsFolder = false;
    m_folderFd = -1;
}

} // namespace plat
