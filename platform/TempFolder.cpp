#include "platform/TempFolder.h"
#include "PathEncoding.h"
#include "platform/FileRead.h"
#include "platform/FolderRemoval.h"
#include "platform/PlatformLog.h"

#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Fallback folders made with mkdtemp, by the $TMPDIR they were made in, so that a process
// makes one at most per temp root and does not log the refusal again on every call. Such a
// folder is this process's alone (no other finds it by name), so it goes when the process
// exits; a child forked from the process leaves it to its parent.
class FallbackFolders {
public:
    FallbackFolders() = default;
    FallbackFolders(const FallbackFolders&) = delete;
    FallbackFolders& operator=(const FallbackFolders&) = delete;
    ~FallbackFolders()
    {
        for (const Made& made : std::as_const(m_byRoot))
            if (made.owner == ::getpid()) // links inside are removed, never followed
                removeTreeAt(AT_FDCWD, encodePath(made.folder).constData());
    }
    QString value(const QString& root) const { return m_byRoot.value(root).folder; }
    void insert(const QString& root, const QString& folder) { m_byRoot.insert(root, {folder, ::getpid()}); }

private:
    struct Made {
        QString folder;
        pid_t owner = 0;
    };
    QHash<QString, Made> m_byRoot;
};

std::mutex g_folderMutex;
FallbackFolders g_fallbackFolders;

// The program log lives in a temp sub-folder, so a log sink may come back here while we log;
// what it would log from there is dropped rather than recursing.
thread_local bool t_logging = false;

void logProblem(const QString& text)
{
    if (t_logging)
        return;
    t_logging = true;
    logLine(text);
    t_logging = false;
}

QString tempRoot()
{
    QString root = qEnvironmentVariable("TMPDIR");
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root.isEmpty() ? QStringLiteral("/tmp") : root;
}

QString octal(unsigned int mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

/// True when path is a real folder of this user that no one else may enter; otherwise says
/// why not in why.
bool isPrivateFolder(const QString& path, QString& why)
{
    struct stat st;
    if (::lstat(encodePath(path).constData(), &st) != 0) {
        why = qt_error_string(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = QStringLiteral("it is a symbolic link");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = QStringLiteral("it is not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = QStringLiteral("it belongs to user %1, not to user %2").arg(st.st_uid).arg(::geteuid());
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        why = QStringLiteral("it is open to other users (mode %1)").arg(octal(st.st_mode));
        return false;
    }
    if ((st.st_mode & 0700) != 0700) {
        why = QStringLiteral("its owner can not use it (mode %1)").arg(octal(st.st_mode));
        return false;
    }
    return true;
}

/// Creates path with mode 0700 unless it exists, then checks it as isPrivateFolder does.
bool makePrivateFolder(const QString& path, QString& why)
{
    if (::mkdir(encodePath(path).constData(), 0700) != 0 && errno != EEXIST) {
        why = qt_error_string(errno);
        return false;
    }
    return isPrivateFolder(path, why);
}

std::mutex g_nameSourceMutex;
std::function<QString()> g_nameSource;

QString randomPart()
{
    {
        std::lock_guard lock(g_nameSourceMutex);
        if (g_nameSource)
            return g_nameSource();
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < 10; ++i)
        part += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
    return part;
}

/// Creates a new file prefix + random + suffix in folder (empty: the private temp folder),
/// exclusively and without following a link. Returns the open descriptor and sets path, or
/// returns -1 with error set and errno saying why.
int openExclusiveFile(const QString& prefix, const QString& suffix, const QString& folder,
                      QString& path, QString& error)
{
    if (prefix.contains(u'/') || suffix.contains(u'/')) {
        error = QStringLiteral("A temporary file name may not contain \"/\"");
        errno = EINVAL;
        return -1;
    }
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = privateTempFolder(&error);
        if (dir.isEmpty())
            return -1;
    }
    if (!dir.endsWith(u'/'))
        dir += u'/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = dir + prefix + randomPart() + suffix;
        const int fd = ::open(encodePath(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask may only have taken bits away; make the mode exactly 0600.
            ::fchmod(fd, 0600);
            path = candidate;
            return fd;
        }
        const int err = errno;
        if (err != EEXIST) {
            error = QStringLiteral("Cannot create a temporary file in \"%1\": %2").arg(dir, qt_error_string(err));
            errno = err;
            return -1;
        }
    }
    error = QStringLiteral("Cannot create a temporary file in \"%1\": every name tried exists").arg(dir);
    errno = EEXIST;
    return -1;
}

} // namespace

void setTempNameSourceForTests(std::function<QString()> source)
{
    std::lock_guard lock(g_nameSourceMutex);
    g_nameSource = std::move(source);
}

QString privateTempFolder(QString* errorText)
{
    const QString root = tempRoot();
    const QString folder = root + QStringLiteral("/zandrel-%1").arg(::geteuid());
    QString result;
    QString report;   // logged once the lock is released: the log sink may want a temp folder
    {
        std::lock_guard lock(g_folderMutex);
        QString why;
        const QString fallback = g_fallbackFolders.value(root);
        if (!fallback.isEmpty() && isPrivateFolder(fallback, why))
            return fallback;
        if (makePrivateFolder(folder, why))
            return folder;

        QByteArray pattern = encodePath(folder + QStringLiteral(".XXXXXX"));
        if (::mkdtemp(pattern.data()) != nullptr) {
            result = decodePath(pattern);
            g_fallbackFolders.insert(root, result);
            report = QStringLiteral("Temporary folder \"%1\" not used: %2; using \"%3\" instead").arg(folder, why, result);
        } else {
            report = QStringLiteral("No private temporary folder: \"%1\" is not usable (%2) and no other can be "
                                    "made in \"%3\" (%4)")
                         .arg(folder, why, root, qt_error_string(errno));
            if (errorText)
                *errorText = report;
        }
    }
    logProblem(report);
    return result;
}

QString privateTempSubFolder(const QString& name, QString* errorText)
{
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) {
        if (errorText)
            *errorText = QStringLiteral("\"%1\" is not a folder name").arg(name);
        return {};
    }
    const QString base = privateTempFolder(errorText);
    if (base.isEmpty())
        return {};
    const QString folder = base + u'/' + name;
    QString why;
    if (!makePrivateFolder(folder, why)) {
        const QString error = QStringLiteral("Temporary folder \"%1\" not used: %2").arg(folder, why);
        logProblem(error);
        if (errorText)
            *errorText = error;
        return {};
    }
    return folder;
}

QString createTempFile(const QString& prefix, const QString& suffix, const QString& folder, QString* errorText)
{
    QString path;
    QString error;
    const int fd = openExclusiveFile(prefix, suffix, folder, path, error);
    if (fd < 0) {
        if (errorText)
            *errorText = error;
        return {};
    }
    ::close(fd);
    return path;
}

TempFile::TempFile(TempFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd), m_error(std::move(other.m_error))
{
    other.m_path.clear();
    other.m_fd = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        m_error = std::move(other.m_error);
        other.m_path.clear();
        other.m_fd = -1;
    }
    return *this;
}

TempFile::~TempFile()
{
    remove();
}

bool TempFile::create(const QString& prefix, const QString& suffix, const QString& folder)
{
    remove();
    m_error.clear();
    m_fd = openExclusiveFile(prefix, suffix, folder, m_path, m_error);
    return m_fd >= 0;
}

bool TempFile::write(const QByteArray& bytes)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("The temporary file is not open");
        return false;
    }
    if (const int err = writeToDescriptor(m_fd, bytes.constData(), bytes.size())) {
        m_error = qt_error_string(err);
        return false;
    }
    return true;
}

bool TempFile::close()
{
    if (m_fd < 0)
        return true;
    const bool ok = ::close(m_fd) == 0;
    if (!ok)
        m_error = qt_error_string(errno);
    m_fd = -1;
    return ok;
}

QString TempFile::release()
{
    close();
    QString path = m_path;
    m_path.clear();
    return path;
}

void TempFile::remove()
{
    close();
    if (!m_path.isEmpty()) {
        ::unlink(encodePath(m_path).constData());
        m_path.clear();
    }
}

} // namespace plat
