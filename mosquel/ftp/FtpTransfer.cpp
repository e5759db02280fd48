#include "mosquel/ftp/FtpTransfer.h"

#include "mosquel/ftp/CacheWriter.h"
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/SaveTarget.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <QtCore/QDir>
#include <QtCore/QTime>

#include <sys/stat.h>
#include <sys/time.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

/// A line of the program log, formatted only while the log is on (a folder upload writes
/// several a file).
template <typename... Args>
void logLine(const char* format, const Args&... args)
{
    if (g_bLogEnabled)
        LogPrintf(format, args...);
}

long transferThreadId()
{
    return long(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7fffffff);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString withSlash(QString folder)
{
    if (!folder.startsWith(u'/'))
        folder.prepend(u'/');
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

/// Sets access and modification time of the file open on fd to seconds since the epoch.
bool setFileTime(int fd, qint64 seconds)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::futimens(fd, times) == 0;
}

/// Holds the folder of target (made when missing) for a write of the file target; a link at
/// target is replaced, never followed.
bool openTarget(SaveTarget& place, const QString& target)
{
    int error = place.Open(target, false);
    if (error == ENOENT && plat::makeFolderPath(folderOf(target)))
        error = place.Open(target, false);
    return error == 0;
}

/// Copies source to target through the name staging, the copy's times set to modified (seconds
/// since the epoch; 0 or less: left as the copy made them) before it takes target's name, its
/// mode the source's as a file created with newFileMode would have it. The target's folder is
/// made when missing. False leaves target as it was and no staging file.
bool copyIntoPlace(const QString& source, const QString& target, qint64 modified, unsigned newFileMode)
{
    plat::UniqueFd in(::open(plat::encodePath(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Staged in the suite's temporary file of a write under way, in the target's folder held
    // open, whose name it takes from there.
    SaveTarget place;
    plat::PartFile staging;
    if (!openTarget(place, target) || place.CreatePart(staging) != 0)
        return false;
    const int out = staging.fd();
    bool ok = true;
    bool inKernel = true;
    char buffer[16384];
    for (qint64 done = 0;;) {
        ssize_t n;
        if (inKernel) {
            n = ::copy_file_range(in.get(), nullptr, out, nullptr, 1 << 20, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n == 0 && done == 0)) { // refused, or a file that tells no size: read it
                if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
                    && errno != EPERM && errno != ETXTBSY) {
                    ok = false;
                    break;
                }
                inKernel = false;
                if (::lseek(in.get(), done, SEEK_SET) != done || ::lseek(out, done, SEEK_SET) != done) {
                    ok = false;
                    break;
                }
                continue;
            }
        } else {
            n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n > 0 && !writeAll(out, buffer, size_t(n)))) {
                ok = false;
                break;
            }
        }
        if (n == 0)
            break;
        done += n;
    }
    if (ok && modified > 0)
        ok = setFileTime(out, modified);
    // The copy gets the source's mode, as a file created with it would (less the umask).
    ok = ok && ::fchmod(out, st.st_mode & 0777 & (newFileMode | 0111)) == 0;
    return ok && place.PutInPlace(staging, {}) == 0;
}

bool isBookkeepingName(const QString& name)
{
    return name.startsWith(QStringLiteral("$diff"), Qt::CaseInsensitive)
        || name.startsWith(kPlaceholderPrefix, Qt::CaseInsensitive) || plat::isPartFileName(name);
}

/// The reason of the last system error as text.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

constexpr int kMaxFolderDepth = 64;

} // namespace

CFtpTransfer::CFtpTransfer(CFtpSession& session, CFtpCacheBuilder& cache)
    : m_session(session)
    , m_cache(cache)
    , m_extensions(kTextFileExtensions)
{
}

void CFtpTransfer::SetTransferMode(int mode, const QString& extensions)
{
    m_transferMode = mode;
    m_extensions = extensions;
}

QString CFtpTransfer::stamp() const
{
    if (m_stamp)
        return m_stamp();
    // Every file of a folder upload asks: the local time is worked out once a second.
    const time_t now = ::time(nullptr);
    if (now != m_stampSecond) {
        struct tm local;
        if (!::localtime_r(&now, &local))
            return QTime::currentTime().toString(QStringLiteral("HHmmss"));
        m_stampText = QString::asprintf("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
        m_stampSecond = now;
    }
    return m_stampText;
}

bool CFtpTransfer::cancelled(int rowId) const
{
    if (rowId != -1)
        return m_rows && m_rows->Progress_IsCancelled(rowId);
    return m_window && m_window->IsCancelled();
}

bool CFtpTransfer::step(int rowId, const QString& text, qint64 bytes)
{
    if (rowId != -1)
        return m_rows && m_rows->Progress_Step(rowId, bytes);
    if (!m_window)
        return false;
    m_window->StepIt(text, bytes);
    return m_window->IsCancelled();
}

void CFtpTransfer::rewind(int rowId, qint64 bytes)
{
    if (rowId == -1) {
        if (m_window)
            m_window->RewindBytes(bytes);
    } else if (m_rows) {
        m_rows->Progress_Rewind(rowId, bytes);
    }
}

// ---------------------------------------------------------------------------------------------
// Single files

int CFtpTransfer::SingleDownloadEx(FtpConnectionPtr& connection, int rowId, const QString& remotePath,
                                   const QString& localPath, qint64 size, int transferMode)
{
    Q_UNUSED(size);
    return receive(connection, rowId, remotePath, localPath, -1, transferMode);
}

int CFtpTransfer::receive(FtpConnectionPtr& connection, int rowId, const QString& remotePath, const QString& localPath,
                          qint64 expectedSize, int transferMode, int emptyFd, bool wantTime)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to download a file, but the FTP connection was lost."));
        return -1;
    }
    m_receivedTime = -1;
    logLine("SingleDownloadEx::[%ld] entering...", transferThreadId());
    if (!remotePath.contains(u'/') || !localPath.contains(u'/'))
        return -1;
    SaveTarget place;
    if (emptyFd < 0 && !openTarget(place, localPath)) {
        Trace(TraceError, QStringLiteral("Unable to create file %1").arg(plat::displayPath(nameOf(localPath))));
        return -1;
    }
    const bool ascii = GetFtpTransferType(nameOf(remotePath), m_extensions, transferMode) == 1;
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    plat::UniqueFd file;
    if (emptyFd >= 0) {
        // A descriptor of its own, closed below, so that a write the file system could not
        // complete is told here as with a file opened by name.
        file.reset(::fcntl(emptyFd, F_DUPFD_CLOEXEC, 0));
    } else {
        // An existing file is emptied, but only when it holds something: ext4 takes the
        // truncation of a file as the start of a rewrite in place and writes the whole new
        // content out at close, which for a large download costs the caller that time.
        // Opened by its name in its folder held open, never through a link.
        file.reset(::openat(place.Folder().fd(), place.Name().constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        struct stat existing;
        if (file.get() >= 0 && (::fstat(file.get(), &existing) != 0 || (existing.st_size > 0 && ::ftruncate(file.get(), 0) != 0)))
            file.reset();
    }
    if (file.get() < 0) {
        Trace(TraceError, QStringLiteral("Unable to create file %1").arg(plat::displayPath(nameOf(localPath))));
        logLine("SingleDownloadEx::[%ld] leaving - Unable to create file %s. Reason: %s", transferThreadId(), localPath,
                  systemReason());
        return -1;
    }

    const bool rowCancelledAtStart = cancelled(rowId);
    bool userCancelled = rowCancelledAtStart;
    bool internetError = false;
    bool localError = false;
    int retransfers = 0;
    qint64 bytes = 0;
    while (!userCancelled) {
        bytes = 0;
        bool writeFailed = false;
        const int result = connection->download(
            remotePath, ascii,
            [&](const char* data, size_t count) {
                if (rowId == -1 && m_window && m_window->IsCancelled()) {
                    userCancelled = true;
                    return false;
                }
                if (!writeAll(file.get(), data, count)) {
                    writeFailed = true;
                    return false;
                }
                bytes += qint64(count);
                if (step(rowId, remotePath, qint64(count))) {
                    userCancelled = true;
                    return false;
                }
                return true;
            },
            ascii ? -1 : expectedSize, nullptr, nullptr, wantTime ? &m_receivedTime : nullptr);
        if (writeFailed) {
            Trace(TraceError, QStringLiteral("Unable to write file %1: %2").arg(plat::displayPath(nameOf(localPath)), systemReason()));
            localError = true;
            break;
        }
        if (result == 1 || userCancelled)
            break;
        if (result == 0) { // the sink never refused otherwise: treat as cancelled
            userCancelled = true;
            break;
        }
        // The server refused the file before its first byte (a reply of 500 or more to its
        // opening, as for a file that is gone): it cannot be opened, and trying again would
        // not change that.
        const QString reply = TraceLines::withoutLineBreaks(connection->lastReply()).left(255);
        if (bytes == 0 && reply.startsWith(u'5')) {
            Trace(TraceError, reply);
            Trace(TraceError, QStringLiteral("Unable to open remote file %1").arg(plat::displayPath(remotePath)));
            logLine("SingleDownloadEx::[%ld] leaving - Unable to open remote file %s...", transferThreadId(), remotePath);
            internetError = true;
            break;
        }
        // The connection failed during the transfer: once more from the first byte.
        const QString error = TraceLines::withoutLineBreaks(connection->errorText()).left(255);
        if (++retransfers > 1 || !m_session.CheckFtpConnection(connection) || ::ftruncate(file.get(), 0) != 0
            || ::lseek(file.get(), 0, SEEK_SET) != 0) {
            logLine("SingleDownloadEx::[%ld] Download exception for [%s] at byte: %d", transferThreadId(), remotePath, bytes);
            Trace(TraceError, error.isEmpty() ? QStringLiteral("An exception occurred while downloading %1.").arg(plat::displayPath(remotePath)) : error);
            internetError = true;
            break;
        }
        Trace(TraceStatus, QStringLiteral("Re-transfering %1 due to Internet connection failure.").arg(plat::displayPath(remotePath)));
        rewind(rowId, bytes);
    }
    if (::close(file.release()) != 0 && !userCancelled && !internetError)
        localError = true;

    if (!userCancelled && !internetError && !localError) {
        Trace(TraceInfo, QStringLiteral("Finished downloading."));
        logLine("SingleDownloadEx::[%ld] leaving...", transferThreadId());
        return 1;
    }
    const QString shown = plat::displayPath(nameOf(localPath));
    if (internetError || localError) {
        logLine("SingleDownloadEx::[%ld] Removing Temporary file [%s] due to Internet Error.", transferThreadId(), localPath);
        Trace(TraceError, QStringLiteral("Removing Temporary file [%1] due to Internet Error.").arg(shown));
    } else {
        logLine("SingleDownloadEx::[%ld] Removing Temporary file [%s] due to download cancellation.", transferThreadId(), localPath);
        Trace(TraceInfo, QStringLiteral("Removing Temporary file [%1] due to download cancellation.").arg(shown));
    }
    // A part file handed in goes with its owner; a file of this download's own goes by its name
    // in its folder held open.
    if (emptyFd < 0)
        place.Folder().removeFile(place.Name());
    logLine("SingleDownloadEx::[%ld] returning...", transferThreadId());
    return (internetError || localError) ? -1 : 0;
}

int CFtpTransfer::SingleUploadEx(FtpConnectionPtr& connection, int rowId, const QString& localPath,
                                 const QString& remotePath, qint64 size, int transferMode)
{
    Q_UNUSED(size);
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to upload a file, but the FTP connection was lost."));
        return -1;
    }
    logLine("SingleUploadEx::[%ld] entering to upload %s to %s...", transferThreadId(), localPath, remotePath);
    if (!remotePath.contains(u'/'))
        return -1;
    const QString remoteFolder = folderOf(remotePath);
    const QString remoteName = nameOf(remotePath);
    const bool ascii = GetFtpTransferType(localPath, m_extensions, transferMode) == 1;
    m_uploadedTime = -1;
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    if (remoteFolder != m_madeFolder)
        CreateFtpDir(connection, remoteFolder);
    if (!connection)
        return -1;
    const QString temporary = TemporaryUploadPath(remotePath, stamp());
    const QString temporaryName = nameOf(temporary);

    plat::UniqueFd file(::open(plat::encodePath(localPath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        Trace(TraceError, QStringLiteral("Unable to open file %1").arg(plat::displayPath(nameOf(localPath))));
        logLine("SingleUploadEx::[%ld] Unable to open src file %s. Reason: %s", transferThreadId(), localPath, systemReason());
        return -1;
    }

    bool userCancelled = cancelled(rowId);
    bool internetError = false;
    bool localError = false;
    int retransfers = 0;
    qint64 bytes = 0;
    const qint64 localSize = qint64(status.st_size);
    // One request sends the file under its temporary name and, once the server has confirmed
    // it, asks the size it holds; only when that is every byte does the same request rename it
    // to the final name (and learn its time). A size that differs stops the request before the
    // rename: the temporary file must hold every byte before it may replace anything, as some
    // servers confirm a data connection that broke.
    net::FtpClient::StoreCheck check;
    check.expectedSize = ascii ? -1 : localSize;
    check.renameTo = remotePath;
    check.wantTime = true;
    net::FtpClient::StoreOutcome outcome;
    bool placed = false;
    const auto traceShortStore = [&] {
        Trace(TraceError, QStringLiteral("The server holds %1 of %2 bytes of %3.")
                              .arg(outcome.storedSize)
                              .arg(localSize)
                              .arg(plat::displayPath(remoteName)));
    };
    // The progress shows what has left this machine: bytes still waiting in the socket's send
    // buffer are not through yet (a file smaller than that buffer would show whole at once).
    qint64 progressShown = 0;
    const auto showDelivered = [&](qint64 delivered) {
        if (delivered <= progressShown)
            return cancelled(rowId);
        const bool stop = step(rowId, remoteName, delivered - progressShown);
        progressShown = delivered;
        return stop;
    };
    while (!userCancelled) {
        bytes = 0;
        progressShown = 0;
        const int result = connection->storeAndRename(temporary, ascii, [&](char* buffer, size_t room) -> qint64 {
            if (rowId == -1 && m_window && m_window->IsCancelled()) {
                userCancelled = true;
                return net::FtpClient::kSourceCancelled;
            }
            ssize_t n;
            do {
                n = ::read(file.get(), buffer, room);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                return net::FtpClient::kSourceFailed;
            // What was handed over before this chunk has been given to the socket.
            const qint64 delivered = bytes - connection->unsentDataBytes();
            bytes += n;
            if (n > 0 && showDelivered(delivered)) {
                userCancelled = true;
                return net::FtpClient::kSourceCancelled;
            }
            return n;
        }, check, nullptr, &outcome);
        if (result == 1) {
            showDelivered(bytes); // the server has confirmed every byte
            placed = true;
            break;
        }
        if (userCancelled)
            break;
        if (outcome.sizeMismatch) {
            traceShortStore();
            internetError = true;
            break;
        }
        if (outcome.renameRefused)
            break; // the whole file is there under its temporary name: placed below
        if (outcome.mlstRefused) {
            // The server cannot describe this name with MLST: SIZE tells what it holds.
            qint64 modified = -1;
            if (!m_session.CheckFtpConnection(connection)) {
                internetError = true;
                break;
            }
            if (!connection->fileInfo(temporary, &outcome.storedSize, &modified) || outcome.storedSize != localSize) {
                traceShortStore();
                internetError = true;
                break;
            }
            if (connection->rename(temporary, remotePath, &outcome.modified)) {
                placed = true;
                break;
            }
            break; // refused: placed below
        }
        if (connection->errorText() == QStringLiteral("The local file could not be read.")) {
            Trace(TraceError, QStringLiteral("Unable to read file %1").arg(plat::displayPath(nameOf(localPath))));
            localError = true;
            break;
        }
        const QString error = TraceLines::withoutLineBreaks(connection->errorText()).left(255);
        if (++retransfers > 1 || !m_session.CheckFtpConnection(connection) || ::lseek(file.get(), 0, SEEK_SET) != 0) {
            logLine("SingleUploadEx::[%ld] Upload exception for [%s] at byte: %d", transferThreadId(), remoteName, bytes);
            Trace(TraceError, error.isEmpty() ? QStringLiteral("An exception occurred while uploading %1.").arg(plat::displayPath(remoteName)) : error);
            internetError = true;
            break;
        }
        RemoveFtpFile(connection, temporary, true);
        Trace(TraceStatus, QStringLiteral("Re-transfering %1 due to Internet connection failure.").arg(plat::displayPath(remoteName)));
        rewind(rowId, progressShown);
    }
    file.reset();

    if (!userCancelled && !internetError && !localError) {
        qint64 modified = outcome.modified;
        if (placed || replaceRemote(connection, temporary, remotePath, &modified)) {
            m_uploadedTime = modified;
            Trace(TraceInfo, QStringLiteral("Finished Uploading."));
            logLine("SingleUploadEx::[%ld] leaving after uploading %s to %s...", transferThreadId(), localPath, remotePath);
            return 1;
        }
        internetError = true;
    }
    const QString shown = plat::displayPath(temporaryName);
    if (internetError || localError) {
        logLine("SingleUploadEx::[%ld] Removing FTP temporary file [%s] due to Internet Error.", transferThreadId(), temporaryName);
        Trace(TraceError, QStringLiteral("Removing FTP temporary file [%1] due to Internet Error.").arg(shown));
    } else {
        logLine("SingleUploadEx::[%ld] Removing FTP temporary file [%s] due to upload cancellation.", transferThreadId(), temporaryName);
        Trace(TraceInfo, QStringLiteral("Removing FTP temporary file [%1] due to upload cancellation.").arg(shown));
    }
    if (connection || m_session.CheckFtpConnection(connection))
        RemoveFtpFile(connection, temporary, true);
    logLine("SingleUploadEx::[%ld] returning...", transferThreadId());
    return (internetError || localError) ? -1 : 0;
}

bool CFtpTransfer::replaceRemote(FtpConnectionPtr& connection, const QString& temporary, const QString& remotePath,
                                 qint64* modified)
{
    *modified = -1;
    // The upload's own request has tried the plain rename: most servers rename over an existing
    // file, and the old file stays until that rename is done. This server refused it.
    const QString refusal = connection ? TraceLines::withoutLineBreaks(connection->lastReply()).left(255) : QString();
    if (!m_session.CheckFtpConnection(connection))
        return false;
    if (!IsFtpFileExist(connection, remotePath)) {
        Trace(TraceError, refusal);
        Trace(TraceError, QStringLiteral("An error occurred renaming the filename to \"%1\"").arg(plat::displayPath(remotePath)));
        return false;
    }
    // A folder of that name is no file to replace: it is never moved aside for one.
    if (connection->command(withSlash(remotePath), QStringLiteral("NOOP"))) {
        Trace(TraceError, QStringLiteral("A folder of that name is on the site: %1 was not replaced.")
                              .arg(plat::displayPath(remotePath)));
        return false;
    }
    // The server refuses to replace: move the old file aside, then put it back should the new
    // one not take its name.
    const QString aside = remotePath + kPlaceholderPrefix + QStringLiteral("bu") + stamp();
    if (!connection->rename(remotePath, aside)) {
        Trace(TraceError, QStringLiteral("Unable to move the old file %1 aside: %2")
                              .arg(plat::displayPath(remotePath), TraceLines::withoutLineBreaks(connection->lastReply())));
        return false;
    }
    if (!connection->rename(temporary, remotePath)) {
        Trace(TraceError, QStringLiteral("An error occurred renaming the filename to \"%1\"").arg(plat::displayPath(remotePath)));
        if (!connection->rename(aside, remotePath))
            Trace(TraceError, QStringLiteral("The old file is kept as %1.").arg(plat::displayPath(aside)));
        return false;
    }
    RemoveFtpFile(connection, aside, true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files with the cache

int CFtpTransfer::DownloadFile(FtpConnectionPtr& connection, int rowId, const QString& remotePath,
                               const QString& localPath, qint64 size, int transferMode)
{
    Q_UNUSED(size);
    return downloadFile(connection, rowId, remotePath, localPath, transferMode, false);
}

int CFtpTransfer::downloadFile(FtpConnectionPtr& connection, int rowId, const QString& remotePath,
                               const QString& localPath, int transferMode, bool intoListedFolder)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to download the requested file, but the FTP connection was lost."));
        return -1;
    }
    if (!localPath.contains(u'/') || !remotePath.contains(u'/'))
        return -1;
    Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(folderOf(remotePath))));
    Trace(TraceCommand, QStringLiteral("RETR %1").arg(plat::displayPath(nameOf(remotePath))));
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    // The download must match the size the server tells, asked in the download's own request;
    // so is the server's time of the file, unless the listing's time goes on it afterwards.
    const qint64 remoteSize = net::FtpClient::kServerSize;

    // The temporary file lies beside the target, so that the final rename never copies: the
    // suite's temporary file of a write under way, held while the download fills it (one left
    // by a killed run is removed by the next write into the folder). The folder is made when
    // missing.
    SaveTarget place;
    plat::PartFile part;
    if (!openTarget(place, localPath) || place.CreatePart(part) != 0) {
        Trace(TraceError, QStringLiteral("Unable to create file %1").arg(plat::displayPath(nameOf(localPath))));
        return -1;
    }
    const QString temporary = place.Folder().pathOf(part.name());
    logLine("DownloadFile::[%ld] calling SingleDownloadEx(to %s)", transferThreadId(), temporary);
    int result = receive(connection, rowId, remotePath, temporary, remoteSize, transferMode, part.fd(), !intoListedFolder);
    logLine("DownloadFile::[%ld] SingleDownloadEx returned %d...", transferThreadId(), result);
    if (result != 1)
        return result;
    if (m_receivedTime > 0)
        setFileTime(part.fd(), m_receivedTime);
    // The file it replaces keeps its mode; a new one in the cache stays the user's alone (the
    // part file's own mode, 0600, which a file of a freshly made folder keeps).
    if (!intoListedFolder) {
        const bool inCache = !m_session.m_strCacheFolder.isEmpty() && localPath.startsWith(m_session.m_strCacheFolder + u'/');
        struct stat looked {};
        bool exists = false;
        place.Look(looked, exists);
        ::fchmod(part.fd(), ModeForReplacing(exists ? &looked : nullptr, inCache ? 0600 : -1));
    }
    if (place.PutInPlace(part, {}) != 0) {
        Trace(TraceError, QStringLiteral("Unable to create file %1").arg(plat::displayPath(nameOf(localPath))));
        return -1;
    }
    // A freshly made folder holds no placeholder to take away.
    if (!intoListedFolder)
        DeletePlaceholders(localPath);
    return 1;
}

int CFtpTransfer::UploadFile(FtpConnectionPtr& connection, int rowId, const QString& localPath,
                             const QString& remotePath, qint64 size, int transferMode)
{
    if (!connection) {
        // A lost connection is a failure, never a cancel.
        Trace(TraceError, QStringLiteral("Tried to upload the requested file, but the FTP connection was lost."));
        return -1;
    }
    Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(folderOf(remotePath))));
    Trace(TraceCommand, QStringLiteral("STOR %1").arg(plat::displayPath(nameOf(remotePath))));
    logLine("UploadFile::[%ld] calling SingleUploadEx(UniqueIdx=%d src=%s, dst=%s)", transferThreadId(), rowId, localPath,
              remotePath);
    const int result = SingleUploadEx(connection, rowId, localPath, remotePath, size, transferMode);
    logLine("UploadFile::[%ld] SingleUploadEx() returned stat=%d", transferThreadId(), result);
    if (result != 1 || m_session.m_strCacheFolder.isEmpty())
        return result;
    const QString cachePath = FtpPathToLocalPathEx(remotePath, m_session.m_strCacheFolder);
    qint64 modified = m_uploadedTime;
    if (modified <= 0 && connection) {
        qint64 remoteSize = -1;
        connection->fileInfo(remotePath, &remoteSize, &modified);
    }
    if (cachePath != localPath) {
        // The cache gets the content, and the server's time, through a temporary name too.
        // A folder upload knows its folder's placeholders: a scan of the folder per file would
        // make a large folder's upload quadratic.
        const bool known = m_folderPlaceholders != nullptr;
        const QStringList placeholders = known ? m_folderPlaceholders->value(nameOf(remotePath)) : QStringList();
        // A folder upload reads the process's file-creation mask once, not once a file.
        const unsigned mode = m_folderFileMode >= 0 ? unsigned(m_folderFileMode) : plat::newFileMode();
        auto copy = [localPath, cachePath, modified, mode, known, placeholders] {
            if (copyIntoPlace(localPath, cachePath, modified, mode)) {
                if (!known)
                    DeletePlaceholders(cachePath);
                for (const QString& placeholder : placeholders)
                    DeleteFileForce(placeholder);
            }
        };
        // A folder upload's copies are made while its next files go up.
        if (m_cacheWriter)
            m_cacheWriter->post(std::move(copy));
        else
            copy();
    } else if (modified > 0 && GetFileSize64(cachePath) >= 0) {
        plat::setFileTimes(cachePath, plat::toFileTime(modified), plat::toFileTime(modified));
    }
    return result;
}

bool CFtpTransfer::DownloadFileToCache(FtpConnectionPtr& connection, const QString& cachePath, qint64 size,
                                       int transferMode)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to download the file to cache, but the FTP connection was lost."));
        return false;
    }
    const QString remotePath = GetFtpPathFromLocalPath(cachePath, m_session.m_strCacheFolder, false);
    Trace(TraceCommand, QStringLiteral("RETR %1").arg(plat::displayPath(remotePath)));
    return DownloadFile(connection, -1, remotePath, cachePath, size, transferMode) == 1;
}

bool CFtpTransfer::UploadFileFromCache(FtpConnectionPtr& connection, const QString& cachePath, qint64 size,
                                       int transferMode)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to upload the file, but the FTP connection was lost."));
        return false;
    }
    const QString remotePath = GetFtpPathFromLocalPath(cachePath, m_session.m_strCacheFolder, false);
    Trace(TraceCommand, QStringLiteral("STOR %1").arg(plat::displayPath(remotePath)));
    return UploadFile(connection, -1, cachePath, remotePath, size, transferMode) == 1;
}

// ---------------------------------------------------------------------------------------------
// Folders

int CFtpTransfer::DownloadDir(FtpConnectionPtr& connection, int rowId, const QString& remoteFolder, int* runningCount,
                              qint64 sizeLimit, bool checkPlaceholders, bool force)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to send ftp command to download the file list, but the FTP connection was lost."));
        return -1;
    }
    const QString folder = withSlash(remoteFolder);
    const QString local = withoutSlash(FtpPathToLocalPath(m_session.m_strCacheFolder, folder));
    logLine("DownloadDir::[%ld] session path=%s", transferThreadId(), local);
    if (IsFolderUpdated(local) && !force && (!checkPlaceholders || CountPlaceholders(local) <= 0))
        return 1;
    // The listing comes first: a folder that cannot be listed keeps its cache as it is.
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    QByteArray listing;
    const QString error = m_session.ListRemote(connection, folder, &listing);
    if (!error.isEmpty()) {
        Trace(TraceError, QStringLiteral("%1 during listing of \"%2\".").arg(error.trimmed(), plat::displayPath(folder)));
        return -1;
    }
    const QString backup = local + kPlaceholderPrefix + QStringLiteral("bu") + stamp();
    const bool hadCache = GetFileSize64(local) >= 0 || QDir(local).exists();
    if (hadCache && !MoveDirectory(local, backup)) {
        Trace(TraceError, QStringLiteral("Unable to move the cache folder %1 aside.").arg(plat::displayPath(local)));
        return -1;
    }
    QDir().mkpath(local);
    // The files of this folder report to this transfer's row. They go into the cache folder made
    // anew above (and its sub-folders, made anew by the listing), and each gets the listing's
    // time once downloaded.
    m_cache.SetDownloader([this, rowId](FtpConnectionPtr& c, const QString& remote, const QString& target, qint64,
                                        int transferType) { return downloadFile(c, rowId, remote, target, transferType, true); });
    int result = 1;
    const qsizetype failedBefore = m_cache.FailedDownloads().size();
    if (!listing.isEmpty())
        result = m_cache.BuildCacheFromListing(connection, rowId == -1 ? m_window : nullptr, folder, listing,
                                               runningCount, sizeLimit, checkPlaceholders, force);
    // The folder is wanted whole: a file of it that did not arrive fails it.
    if (result == 1 && m_cache.FailedDownloads().size() > failedBefore)
        result = -1;
    m_cache.SetDownloader(&CFtpCacheBuilder::DownloadIntoFile);
    if (result == -99) // nothing listed but the folder's own entries: an empty folder
        result = 1;
    if ((rowId == -1 && m_window && m_window->IsCancelled()) || result == 0 || cancelled(rowId)) {
        logLine("DownloadDir::[%ld] cancelled during transfer. deleting local dst %s", transferThreadId(), local);
        DeleteDirectory(local);
        if (hadCache)
            MoveDirectory(backup, local);
        return 0;
    }
    if (hadCache)
        DeleteDirectory(backup);
    // A folder with a file that failed is not complete: it is listed again next time.
    if (result == 1)
        CreateUpdatedFile(local);
    return result;
}

int CFtpTransfer::UploadDir(FtpConnectionPtr& connection, int rowId, const QString& localRoot, const QString& remoteRoot,
                            std::vector<FailedTransfer>* failed)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to upload the directory, but the FTP connection was lost."));
        return -1;
    }
    const QString local = withoutSlash(localRoot);
    const QString remote = withoutSlash(remoteRoot);
    if (local.isEmpty() || !QDir(local).exists() || remote.isEmpty() || remote == QStringLiteral("/"))
        return -1;
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    logLine("UploadDir::InitCall[%ld] local src=%s", transferThreadId(), local);
    logLine("UploadDir::InitCall[%ld] remote dst=%s", transferThreadId(), remote);

    // The local folder is merged into the remote one: each file replaces its namesake on the
    // site only once it is there whole (its temporary name, size check and rename), and nothing
    // that only the site holds is touched. A file that fails keeps its previous version.
    std::vector<FailedTransfer> failures;
    m_folderFileMode = int(plat::newFileMode());
    m_completeCacheFolders.clear();
    int walk;
    {
        CacheWriter writer;
        m_cacheWriter = &writer;
        walk = uploadWalk(connection, rowId, local, remote, &failures, 0, false);
        m_cacheWriter = nullptr;
    } // every copy into the cache is made
    m_madeFolder.clear();
    m_folderPlaceholders.reset();
    m_folderFileMode = -1;
    const bool wasCancelled = walk == 0 || (rowId == -1 && m_window && m_window->IsCancelled());
    if (failed)
        failed->insert(failed->end(), failures.begin(), failures.end());
    // A folder this upload made holds what was uploaded into it and nothing else: its cache
    // folder is complete. One that was there keeps its listing's state.
    if (!wasCancelled) {
        for (const QString& folder : m_completeCacheFolders)
            CreateUpdatedFile(folder);
    }
    m_completeCacheFolders.clear();
    if (wasCancelled) {
        logLine("UploadDir::InitCall[%ld] thread cancelled", transferThreadId());
        Trace(TraceInfo, QStringLiteral("The upload into %1 was cancelled; the files that were uploaded whole stay on the site.")
                             .arg(plat::displayPath(remote)));
        return 0;
    }
    if (!failures.empty() || walk < 0) {
        Trace(TraceError, QStringLiteral("%1 item(s) of %2 failed to upload; the site keeps their previous versions.")
                              .arg(qMax<size_t>(failures.size(), 1))
                              .arg(plat::displayPath(remote)));
        return -1;
    }
    logLine("UploadDir::InitCall[%ld] successful thread", transferThreadId());
    return 1;
}

int CFtpTransfer::uploadWalk(FtpConnectionPtr& connection, int rowId, const QString& localFolder,
                             const QString& remoteFolder, std::vector<FailedTransfer>* failed, int depth,
                             bool parentMade)
{
    const QString name = nameOf(remoteFolder);
    const auto folderFailed = [&](const QString& why) {
        failed->push_back({name + u'/', folderOf(localFolder) + u'/', folderOf(remoteFolder) + u'/', why});
        return 1; // the walk goes on with the next entry of the parent
    };
    if (depth > kMaxFolderDepth)
        return folderFailed(QStringLiteral("The folder lies too deep."));
    if (!m_session.CheckFtpConnection(connection))
        return folderFailed(QStringLiteral("The FTP connection was lost."));
    // The folder of a parent this upload has just made is new: one MKD in the parent makes it,
    // without the look at each folder of its path first. Otherwise the folder is looked at and
    // made only when the site lacks it.
    bool made = false;
    bool there = false;
    if (parentMade && IsSafeRemoteName(name)) {
        made = connection->command(withSlash(folderOf(remoteFolder)), QStringLiteral("MKD ") + name);
        there = made;
    }
    if (!there)
        there = CreateFtpDir(connection, remoteFolder, &made);
    if (!there) {
        // A file of that name, or a folder the server will not make: nothing below can go.
        Trace(TraceError, QStringLiteral("The folder %1 could not be made on the site; nothing in it was uploaded.")
                              .arg(plat::displayPath(remoteFolder)));
        return folderFailed(QStringLiteral("Failed to create the folder."));
    }
    m_madeFolder = remoteFolder;
    // The cache folder's placeholders are read once for all its files. A folder made just now
    // has no listing: a cache folder left from an earlier one is gone from the site, and what
    // goes into it now is all there is.
    const QString cacheFolder = m_session.m_strCacheFolder.isEmpty()
        ? QString()
        : withoutSlash(FtpPath2CachePath(remoteFolder, m_session.m_strCacheFolder));
    if (!cacheFolder.isEmpty() && cacheFolder != localFolder && !localFolder.startsWith(cacheFolder + u'/')) {
        if (made && QDir(cacheFolder).exists())
            DeleteDirectory(cacheFolder);
        m_folderPlaceholders = std::make_shared<const QHash<QString, QStringList>>(
            made ? QHash<QString, QStringList>() : PlaceholdersByName(cacheFolder));
    } else {
        m_folderPlaceholders.reset();
    }
    logLine("UploadDir::[%ld] Beginning while-loop for dir %s.", transferThreadId(), localFolder);
    std::vector<DirEntry> entries;
    const size_t failedBefore = failed->size();
    if (ReadDirEntries(plat::encodePath(localFolder), false, entries) != 0)
        failed->push_back({QString(), localFolder + u'/', remoteFolder + u'/', QStringLiteral("Failed to read the folder.")});
    const std::shared_ptr<const QHash<QString, QStringList>> placeholders = m_folderPlaceholders;
    for (const DirEntry& entry : entries) {
        const QString entryName = plat::decodePath(entry.name);
        const QString localPath = localFolder + u'/' + entryName;
        const QString remotePath = remoteFolder + u'/' + entryName;
        int result = 1;
        if (entry.isFolder()) {
            result = uploadWalk(connection, rowId, localPath, remotePath, failed, depth + 1, made);
            m_madeFolder = remoteFolder;
            m_folderPlaceholders = placeholders;
        } else if (S_ISREG(entry.st.st_mode)) {
            // Bookkeeping files, and the empty stand-in of a file never downloaded, are no content.
            if (isBookkeepingName(entryName) || (entry.st.st_size == 0 && !FindPlaceholderFile(localPath).isEmpty()))
                continue;
            result = UploadFile(connection, rowId, localPath, remotePath, qint64(entry.st.st_size), m_transferMode);
            logLine("UploadDir::[%ld] UploadFile(to %s) returned %d...", transferThreadId(), remotePath, result);
            if (result == -1) {
                logLine("UploadDir::[%ld] Adding the failed file [%s] to strFailedList.", transferThreadId(), localPath);
                failed->push_back({entryName, localFolder + u'/', remoteFolder + u'/', QStringLiteral("Failed to upload file.")});
                result = 1;
            }
        } else {
            Trace(TraceInfo, QStringLiteral("Skipped %1: not a file or folder.").arg(plat::displayPath(localPath)));
        }
        if (result == 0 || (rowId == -1 && m_window && m_window->IsCancelled()))
            return 0;
    }
    logLine("UploadDir::[%ld] Ending while-loop for dir %s.", transferThreadId(), localFolder);
    if (made && !cacheFolder.isEmpty() && failed->size() == failedBefore)
        m_completeCacheFolders << cacheFolder;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Operations on the site

bool CFtpTransfer::CreateFtpDir(FtpConnectionPtr& connection, const QString& remoteFolder, bool* made)
{
    if (made)
        *made = false;
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to create to ftp directory, but the FTP connection was lost."));
        return false;
    }
    const QString target = withSlash(remoteFolder);
    if (!IsSafeRemotePath(target))
        return false;
    if (connection->command(target, QStringLiteral("NOOP")))
        return true;
    QString built = QStringLiteral("/");
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = built;
        built += part + u'/';
        if (connection->command(built, QStringLiteral("NOOP")))
            continue;
        // The command's own line in the trace is the one sent.
        if (!connection->command(parent, QStringLiteral("MKD ") + part))
            return false;
    }
    if (made)
        *made = true;
    return true;
}

bool CFtpTransfer::MakeFtpDir(const QString& parentFolder, const QString& name)
{
    FtpConnectionPtr& connection = m_session.m_pFtpConnection;
    if (parentFolder.isEmpty() || !m_session.CheckFtpConnection(connection))
        return false;
    if (!IsSafeRemoteName(name)) {
        Trace(TraceError, QStringLiteral("An error occurred creating \"%1\"").arg(plat::displayPath(name)));
        return false;
    }
    CreateFtpDir(connection, parentFolder);
    // The MKD line itself is the trace's as it is sent.
    Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(parentFolder)));
    if (connection && connection->command(withSlash(parentFolder), QStringLiteral("MKD ") + name)) {
        Trace(TraceInfo, QStringLiteral("%1 created.").arg(plat::displayPath(name)));
        return true;
    }
    if (connection)
        Trace(TraceError, TraceLines::withoutLineBreaks(connection->lastReply()).left(255));
    Trace(TraceError, QStringLiteral("An error occurred creating \"%1\"").arg(plat::displayPath(name)));
    return false;
}

bool CFtpTransfer::RenameFtp2Ftp(FtpConnectionPtr& connection, const QString& oldPath, const QString& newPath)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to rename ftp file/dir, but the FTP connection was lost."));
        return false;
    }
    if (!m_session.CheckFtpConnection(connection))
        return false;
    // RNFR and RNTO are in the trace as they are sent.
    Trace(TraceCommand, QStringLiteral("CWD"));
    logLine("RenameFtp2Ftp::[%ld] Rename(%s, %s)...", transferThreadId(), oldPath, newPath);
    if (connection->rename(oldPath, newPath)) {
        Trace(TraceInfo, QStringLiteral("\"%1\" successfully renamed to %2.").arg(plat::displayPath(oldPath), plat::displayPath(newPath)));
        return true;
    }
    Trace(TraceError, TraceLines::withoutLineBreaks(connection->lastReply()).left(255));
    Trace(TraceError, QStringLiteral("An error occurred renaming the filename to \"%1\"").arg(plat::displayPath(newPath)));
    return false;
}

bool CFtpTransfer::RenameFtpItem(FtpConnectionPtr& connection, const QString& remoteFolder, const QString& cacheFolder,
                                 const QString& name, const QString& newName, bool isFolder)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to rename the file/directory, but the FTP connection was lost."));
        return false;
    }
    if (remoteFolder.isEmpty() || !IsSafeRemoteName(name) || !IsSafeRemoteName(newName)
        || !m_session.CheckFtpConnection(connection))
        return false;
    const QString folder = withSlash(remoteFolder);
    Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(folder)));
    Trace(TraceCommand, QStringLiteral("RNFR %1").arg(plat::displayPath(name)));
    Trace(TraceCommand, QStringLiteral("RNTO %1").arg(plat::displayPath(newName)));
    if (!connection->rename(folder + name, folder + newName)) {
        Trace(TraceError, TraceLines::withoutLineBreaks(connection->lastReply()).left(255));
        Trace(TraceError, QStringLiteral("An error occurred renaming the filename to \"%1\"").arg(plat::displayPath(newName)));
        return false;
    }
    Trace(TraceInfo, QStringLiteral("\"%1\" successfully renamed to %2.").arg(plat::displayPath(name), plat::displayPath(newName)));
    if (isFolder || cacheFolder.isEmpty() || GetFileSize64(cacheFolder + u'/' + name) != 0)
        return true;
    // A file never downloaded: its placeholder follows the new name, size and date kept.
    const QString placeholder = FindPlaceholderInFolder(cacheFolder, name);
    if (placeholder.isEmpty() || GetFileSize64(placeholder) < 0)
        return true;
    const QString oldName = nameOf(placeholder);
    const qsizetype last = oldName.lastIndexOf(u';');
    const qsizetype before = last > 0 ? oldName.lastIndexOf(u';', last - 1) : -1;
    if (before < 0)
        return true;
    const QString renamed = GetPlaceholderPrefix(cacheFolder + u'/' + newName) + oldName.mid(before + 1, last - before - 1)
        + u';' + oldName.right(12);
    // Renamed in its folder held open, which the new name shares.
    int error = 0;
    const plat::HeldFolder held = plat::HeldFolder::openRoot(folderOf(placeholder), error);
    if (error == 0)
        held.renameOver(plat::encodePath(oldName), held, plat::encodePath(nameOf(renamed)));
    return true;
}

bool CFtpTransfer::RemoveFtpFile(FtpConnectionPtr& connection, const QString& remotePath, bool quiet)
{
    if (remotePath.isEmpty())
        return false;
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to delete the ftp file, but the FTP connection was lost."));
        return false;
    }
    if (!m_session.CheckFtpConnection(connection))
        return false;
    const QString folder = folderOf(remotePath);
    const QString name = nameOf(remotePath);
    if (!quiet) // the DELE line is the trace's as it is sent
        Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(folder)));
    return IsSafeRemoteName(name) && connection->command(withSlash(folder), QStringLiteral("DELE ") + name);
}

bool CFtpTransfer::RemoveFtpDir(FtpConnectionPtr& connection, const QString& remoteFolder)
{
    return removeDir(connection, remoteFolder, 0);
}

bool CFtpTransfer::removeDir(FtpConnectionPtr& connection, const QString& remoteFolder, int depth)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to delete ftp directory, but the FTP connection was lost."));
        return false;
    }
    if (depth > kMaxFolderDepth || !m_session.CheckFtpConnection(connection))
        return false;
    const QString folder = withSlash(remoteFolder);
    Trace(TraceInfo, QStringLiteral("removing %1").arg(plat::displayPath(folder)));
    QByteArray listing;
    const QString error = m_session.ListRemote(connection, folder, &listing);
    if (!error.isEmpty()) {
        Trace(TraceError, QStringLiteral("%1 during listing of \"%2\".").arg(error.trimmed(), plat::displayPath(folder)));
        return false;
    }
    if (!removeContents(connection, folder, listing, depth)) {
        Trace(TraceError, QStringLiteral("%1 could not be removed completely.").arg(plat::displayPath(folder)));
        return false;
    }
    Trace(TraceInfo, QStringLiteral("%1 removed.").arg(plat::displayPath(folder)));
    return true;
}

bool CFtpTransfer::RemoveFtpDirContents(FtpConnectionPtr& connection, const QString& remoteFolder, const QByteArray& listing)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to parse the file list to prepare deletion, but the FTP connection was lost."));
        return false;
    }
    if (listing.isEmpty())
        return false;
    return removeContents(connection, withSlash(remoteFolder), listing, 0);
}

bool CFtpTransfer::removeContents(FtpConnectionPtr& connection, const QString& folder, const QByteArray& listing, int depth)
{
    bool whole = true;
    QStringList names;
    for (const QString& line : SplitListingLines(listing)) {
        ListEntry entry;
        QString refusal;
        const ListLineResult kind = ParseListLine(line, &entry, &refusal);
        if (kind == ListLineResult::Refused) {
            Trace(TraceError, QStringLiteral("Refused the listed entry: %1").arg(refusal));
            whole = false; // the folder keeps that entry, so it cannot go
            continue;
        }
        if (kind != ListLineResult::Entry)
            continue;
        if (entry.kind == ListEntryKind::Folder) {
            if (!removeDir(connection, folder + entry.name, depth + 1))
                whole = false;
        } else {
            names << entry.name; // files, and links as entries of their own
        }
    }
    if (!connection)
        return false;
    // Each file by its full path, sent in the folder, as one batch after the sub-folders.
    for (const QString& name : names) {
        if (!connection->command(folder, QStringLiteral("DELE ") + folder + name)) {
            Trace(TraceError, QStringLiteral("Unable to delete %1: %2")
                                  .arg(plat::displayPath(folder + name), TraceLines::withoutLineBreaks(connection->lastReply())));
            whole = false;
        }
    }
    if (!connection->command(QString(), QStringLiteral("RMD ") + folder)) {
        Trace(TraceError, QStringLiteral("Unable to remove %1: %2")
                              .arg(plat::displayPath(folder), TraceLines::withoutLineBreaks(connection->lastReply())));
        whole = false;
    }
    return whole;
}

QString CFtpTransfer::RemoveFtpItem(const QString& remoteFolder, const QString& name, bool isFolder)
{
    FtpConnectionPtr& connection = m_session.m_pFtpConnection;
    if (!m_session.CheckFtpConnection(connection))
        return QStringLiteral("FTP connection can't be established. Deleting failed.");
    if (!isFolder) {
        if (remoteFolder.isEmpty())
            return QStringLiteral("No directory info found.");
        const QString folder = withSlash(remoteFolder);
        Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(folder)));
        if (IsSafeRemoteName(name) && connection->command(folder, QStringLiteral("DELE ") + name)) {
            Trace(TraceInfo, QStringLiteral("\"%1\" successfully deleted").arg(plat::displayPath(name)));
            if (!m_session.m_strCacheFolder.isEmpty())
                DeletePlaceholders(FtpPathToLocalPathEx(folder + name, m_session.m_strCacheFolder));
            return QString();
        }
        if (connection)
            Trace(TraceError, TraceLines::withoutLineBreaks(connection->lastReply()).left(255));
        Trace(TraceError, QStringLiteral("An error occurred when deleting the file: \"%1\"").arg(plat::displayPath(name)));
        return QStringLiteral("An error occurred when deleting the file: ") + name;
    }
    const QString path = withSlash(remoteFolder) + name;
    if (name.isEmpty())
        return QString();
    if (RemoveFtpDir(connection, path))
        return QString();
    if (!m_session.m_strCacheFolder.isEmpty())
        DeleteFileInFolderTree(FtpPathToLocalPathEx(path, m_session.m_strCacheFolder), kUpdatedMarker);
    return QStringLiteral("An error occurred when deleting folder: ") + name;
}

bool CFtpTransfer::IsFtpFileExist(FtpConnectionPtr& connection, const QString& remotePath)
{
    if (!connection || !IsSafeRemotePath(remotePath))
        return false;
    const QString path = withoutSlash(remotePath);
    if (path == QStringLiteral("/"))
        return true;
    // A folder can be entered; a file has a size.
    if (connection->command(path + u'/', QStringLiteral("NOOP")))
        return true;
    qint64 size = -1;
    qint64 modified = -1;
    return !remotePath.endsWith(u'/') && connection->fileInfo(path, &size, &modified);
}

int CFtpTransfer::CopyFtp2Ftp(FtpConnectionPtr& connection, int rowId, const QString& source,
                              const QString& destination, bool isFolder)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to copy ftp item within ftp server, but the FTP connection was lost."));
        return -1;
    }
    if (!m_session.CheckFtpConnection(connection))
        return -1;
    Trace(TraceCommand, QStringLiteral("CWD"));
    Trace(TraceCommand, QStringLiteral("GET"));
    Trace(TraceCommand, QStringLiteral("RNFR %1").arg(plat::displayPath(source)));
    const QString staging = withoutSlash(FtpPath2CachePath(withoutSlash(source), m_session.m_strCacheFolder));
    int result;
    if (isFolder) {
        int count = 0;
        // The whole folder is needed: every file is fetched, whatever the listing already gave.
        result = DownloadDir(connection, rowId, source, &count, -1, true, true);
    } else {
        result = DownloadFile(connection, rowId, withoutSlash(source), staging, -1, 0);
    }
    if ((rowId == -1 && m_window && m_window->IsCancelled()) || result == 0)
        return 0;
    if (result != 1) {
        Trace(TraceError, QStringLiteral("GET/RNFR An error occurred for \"%1\"").arg(plat::displayPath(source)));
        return -1;
    }
    Trace(TraceCommand, QStringLiteral("PUT"));
    if (isFolder) {
        std::vector<FailedTransfer> failed;
        result = UploadDir(connection, rowId, staging, destination, &failed);
    } else {
        Trace(TraceCommand, QStringLiteral("RNTO %1").arg(plat::displayPath(destination)));
        result = UploadFile(connection, rowId, staging, withoutSlash(destination), GetFileSize64(staging), 0);
    }
    if ((rowId == -1 && m_window && m_window->IsCancelled()) || result == 0)
        return 0;
    if (isFolder)
        Trace(TraceCommand, QStringLiteral("RNTO %1").arg(plat::displayPath(destination)));
    if (result == 1) {
        Trace(TraceInfo, QStringLiteral("\"%1\" successfully copied to %2.").arg(plat::displayPath(source), plat::displayPath(destination)));
        return 1;
    }
    Trace(TraceError, QStringLiteral("PUT/RNTO An error occurred for \"%1\"").arg(plat::displayPath(destination)));
    return -1;
}
