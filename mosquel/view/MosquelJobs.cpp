#include "mosquel/view/MosquelJobs.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long threadId()
{
    return long(::syscall(SYS_gettid));
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString withoutSlash(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

QString joinPath(const QString& folder, const QString& name)
{
    return withoutSlash(folder) + u'/' + name;
}

/// A session of the job's own: the view's site and cache folder, no window to keep alive.
struct JobSession {
    explicit JobSession(const FtpJobSite& site, ITraceSink* trace)
        : session(trace), cache(session), transfer(session, cache)
    {
        session.m_site = site.site;
        session.m_strServer = site.server;
        session.m_strCacheFolder = site.cacheFolder;
        session.m_bSessionOpen = true;
        cache.SetTransferMode(site.transferMode, site.textExtensions);
        transfer.SetTransferMode(site.transferMode, site.textExtensions);
    }
    ~JobSession() { session.CloseFtpSession(connection); }

    CFtpSession session;
    CFtpCacheBuilder cache;
    CFtpTransfer transfer;
    FtpConnectionPtr connection;
};

void trace(const JobSinks& sinks, int kind, const QString& text)
{
    if (sinks.link)
        sinks.link->AddTraceLine(kind, text);
}

/// Ends the row with its outcome.
void endRow(const JobSinks& sinks, int rowId, int result, const QString& failedMessage)
{
    const QString status = result == 1 ? QStringLiteral("Completed")
                                       : result == 0 ? QStringLiteral("Cancelled") : QStringLiteral("Failed");
    const QString message = result == 1 ? QStringLiteral("Complete.")
                                        : result == 0 ? QStringLiteral("Cancelled.") : failedMessage;
    sinks.rows()->Progress_UpdateText(rowId, QString(), QString(), QString(), QString(), message, status);
    sinks.rows()->Progress_Deinit(rowId, sinks.cleanRow);
}

bool stopped(const JobSinks& sinks, int rowId)
{
    return (sinks.stop && sinks.stop->load()) || sinks.rows()->Progress_IsCancelled(rowId);
}

/// The files inside a folder upload that failed get rows of their own, to be resubmitted.
void addFailedRows(const JobSinks& sinks, const std::vector<FailedTransfer>& failed)
{
    for (const FailedTransfer& one : failed)
        sinks.rows()->AddFailed(one, QStringLiteral("UPLOAD"));
}

/// The mode a new file gets from this process's umask (the cache's files are private to the
/// user; what lands in the local folder gets the usual mode).
mode_t defaultFileMode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

/// Gives the local copies of the cache's files below cacheFolder the usual mode.
void setLocalModes(const QString& cacheFolder, const QString& localFolder)
{
    QDirIterator it(cacheFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(cacheFolder).relativeFilePath(it.next());
        ::chmod(plat::encodePath(localFolder + u'/' + relative).constData(), defaultFileMode());
    }
}

/// Copies a downloaded cache folder into the local folder. 1 all, 0 some (errors filled),
/// -1 none; a local folder this copy made is removed again when nothing arrived.
int copyCacheFolderOut(const QString& cacheFolder, const QString& localFolder, QString& errors)
{
    const bool existed = QDir(localFolder).exists();
    QString lines;
    const int copied = CopyDirectory(cacheFolder, localFolder, lines, true, nullptr, false);
    if (copied != COPYDIR_NONE)
        setLocalModes(cacheFolder, localFolder);
    if (copied == COPYDIR_ALL)
        return 1;
    errors += FormatText("- Copying [%s/*.*] \n  to [%s/*.*]\n", cacheFolder, localFolder) + lines;
    if (copied == COPYDIR_SOME)
        return 0;
    if (!existed)
        DeleteDirectory(localFolder);
    return -1;
}

} // namespace

bool IsFolderRowName(const QString& fileName)
{
    return fileName.isEmpty() || fileName.endsWith(u'/') || fileName.endsWith(u'\\');
}

JobOutcome RunCopyJob(const FtpJobSite& site, const CopyJob& job, const JobSinks& sinks)
{
    LogPrintf("CopyEachItemExThread::[%ld] Entering...", threadId());
    JobOutcome outcome;
    const bool upload = job.direction == 1;
    const QString operation = upload ? QStringLiteral("UPLOAD") : QStringLiteral("DOWNLOAD");
    if (stopped(sinks, job.rowId)) {
        endRow(sinks, job.rowId, 0, QString());
        outcome.result = 0;
        return outcome;
    }
    JobSession js(site, sinks.trace());
    if (!js.session.CheckFtpConnection(js.connection) || !js.connection) {
        trace(sinks, TraceError, QStringLiteral("The FTP connection was lost."));
        endRow(sinks, job.rowId, -1, QStringLiteral("The FTP connection was lost."));
        return outcome;
    }
    const QString local = joinPath(job.localFolder, job.name);
    const QString cache = joinPath(job.cacheFolder, job.name);
    const QString remote = withSlash(job.remoteFolder) + job.name;

    // The size of the unit, for the row's bar.
    qint64 size = 0;
    if (upload && job.isFolder) {
        qint64 count = 0;
        size = GetFolderSize(local, count, true, false);
    } else if (upload) {
        size = GetFileSize64(local);
    } else if (job.isFolder) {
        js.cache.GetFtpDirSize(js.connection, remote + u'/', &size, true);
    } else {
        size = job.size;
    }
    LogPrintf("CopyEachItemExThread::[%ld] Progress_Init() for %s with %lld bytes...", threadId(), job.name,
              static_cast<long long>(size));
    sinks.rows()->Progress_SetTotal(job.rowId, qMax<qint64>(size, 0));
    js.transfer.SetRows(sinks.rows());

    const QString localText = job.isFolder ? withSlash(local) : withSlash(job.localFolder);
    const QString remoteText = job.isFolder ? withSlash(remote) : withSlash(job.remoteFolder);
    sinks.rows()->Progress_UpdateText(job.rowId, QString(), job.cacheOnly ? QStringLiteral("Cache") : localText, remoteText,
                                    operation, QStringLiteral("In Progress."), QString());

    int result = -1;
    QString failedMessage;
    if (upload) {
        // The remote folder may be new: its chain is made first (nothing when it is there).
        js.transfer.CreateFtpDir(js.connection, job.remoteFolder);
        if (job.isFolder) {
            std::vector<FailedTransfer> failed;
            result = js.transfer.UploadDir(js.connection, job.rowId, local, remote, &failed);
            addFailedRows(sinks, failed);
            failedMessage = QStringLiteral("Failed to upload folder.");
        } else {
            result = js.transfer.UploadFile(js.connection, job.rowId, local, remote, size, site.transferMode);
            failedMessage = QStringLiteral("Failed to upload file.");
        }
        if (result == -1)
            outcome.errors += FormatText("- Copying [%s/%s]\n  to [%s]\n  Reason: %s\n", job.localFolder, job.name,
                                         remote, QStringLiteral("the upload failed"));
    } else if (job.isFolder) {
        result = js.transfer.DownloadDir(js.connection, job.rowId, remote + u'/', nullptr, -1, true, true);
        failedMessage = QStringLiteral("Download failed.");
        if (result == 1 && !job.cacheOnly) {
            const int copied = copyCacheFolderOut(cache, local, outcome.errors);
            if (copied != 1) {
                result = -1;
                failedMessage = QStringLiteral("Failed to download folder.");
            }
        }
    } else {
        result = js.transfer.DownloadFile(js.connection, job.rowId, remote, cache, size, site.transferMode);
        failedMessage = QStringLiteral("Failed to download file.");
        if (result == 1 && !job.cacheOnly) {
            LogPrintf("CopyItemEx::[%ld] CopyFileEx2( %s, %s)", threadId(), cache, local);
            const unsigned mode = ModeForReplacing(local, int(defaultFileMode())); // a replaced file keeps its mode
            if (CopyFileEx2(cache, local)) {
                ::chmod(plat::encodePath(local).constData(), mode);
            } else {
                result = -1;
                outcome.errors += FormatText("- Copying [%s/%s]\n  to [%s/%s]\n  Reason: %s\n", job.cacheFolder,
                                             job.name, job.localFolder, job.name, QString::fromLocal8Bit(strerror(errno)));
            }
        } else if (result == -1) {
            outcome.errors += FormatText("- Copying [%s]\n  to [%s]\n  Reason: %s\n", remote, local,
                                         QStringLiteral("the download failed"));
        }
    }
    if (result != 1 && result != 0)
        result = -1;
    LogPrintf("CopyEachItemExThread::[%ld] Progress_Deinit(idx #%d, cleanRowOption %d) for %s.", threadId(), job.rowId,
              sinks.cleanRow ? 1 : 0, job.name);
    endRow(sinks, job.rowId, result, failedMessage);
    outcome.result = result;
    return outcome;
}

namespace {

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

const QString kCopyFailedBox = QStringLiteral(
    "Copy failed due to one of the following reasons:\n\t- Sharing violation\n\t- Not enough memory\n\t- No more disk space");

/// The local copy of a drop job after its transfer; false (with the box) when it failed.
bool copyLocally(const DropJob& job, bool toLocalFolder, JobOutcome& outcome)
{
    if (job.isFolder) {
        LogPrintf("DragEachItemExThread::[%ld] calling CopyDirectory(%s, %s).", threadId(), job.source, job.destination);
        const bool existed = QFileInfo::exists(job.destination);
        QString lines;
        const int copied = CopyDirectory(job.source, job.destination, lines, true, nullptr, false);
        if (copied == COPYDIR_NONE && !lines.isEmpty()) {
            if (!existed)
                DeleteDirectory(job.destination);
            outcome.box = kCopyFailedBox;
            return false;
        }
        if (copied == COPYDIR_NONE)
            QDir().mkpath(job.destination); // an empty folder: nothing to copy, nothing failed
        if (toLocalFolder)
            setLocalModes(job.source, job.destination);
        LogPrintf("DragEachItemExThread::[%ld] end of each KIND_DIR for %s", threadId(), job.source);
        return true;
    }
    LogPrintf("DragEachItemExThread::[%ld] calling CopyFile(%s, %s).", threadId(), job.source, job.destination);
    if (!CopyFileEx2(job.source, job.destination)) {
        outcome.box = QStringLiteral("Copy failed...\n  Reason: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (toLocalFolder)
        ::chmod(plat::encodePath(job.destination).constData(), defaultFileMode());
    if (job.sourceIsPlaceholder && GetFileSize64(job.source) == 0) {
        // Still not downloaded: its placeholder goes along, named for the new name.
        const QString placeholder = FindPlaceholderFile(job.source);
        const QString oldPrefix = kPlaceholderPrefix + nameOf(job.source) + u';';
        if (!placeholder.isEmpty() && nameOf(placeholder).startsWith(oldPrefix))
            CopyFileEx2(placeholder, folderOf(job.destination) + u'/' + kPlaceholderPrefix + nameOf(job.destination)
                                         + u';' + nameOf(placeholder).mid(oldPrefix.size()));
    }
    LogPrintf("DragEachItemExThread::[%ld] end of each KIND_FILE for %s", threadId(), job.source);
    return true;
}

} // namespace

JobOutcome RunDropJob(const FtpJobSite& site, const DropJob& job, const JobSinks& sinks)
{
    LogPrintf("DragEachItemExThread::[%ld] Entering...", threadId());
    JobOutcome outcome;
    outcome.selectSide = job.destinationSide;
    if (stopped(sinks, job.rowId)) {
        endRow(sinks, job.rowId, 0, QString());
        outcome.result = 0;
        return outcome;
    }
    JobSession js(site, sinks.trace());
    if (!js.session.CheckFtpConnection(js.connection) || !js.connection) {
        trace(sinks, TraceError,
              QStringLiteral("Tried to send ftp command to get the file list, but the FTP connection was lost."));
        LogPrintf("DragEachItemExThread::[%ld] leaving due to Connection failure...", threadId());
        endRow(sinks, job.rowId, -1, QStringLiteral("The FTP connection was lost."));
        return outcome;
    }
    js.transfer.SetRows(sinks.rows());
    const QString remoteSource = GetFtpPathFromLocalPath(job.source, site.cacheFolder, false);
    const QString remoteDestination = GetFtpPathFromLocalPath(job.destination, site.cacheFolder, false);
    const QString operation = job.operation;

    // The size of the unit, for the row's bar (a copy within the site moves it twice).
    qint64 size = 0;
    if (job.sourceSide != 1) {
        qint64 count = 0;
        size = job.isFolder ? GetFolderSize(job.source, count, true, false) : GetFileSize64(job.source);
    } else if (job.isFolder) {
        js.cache.GetFtpDirSize(js.connection, remoteSource + u'/', &size, true);
    } else if (!GetCachedFileSize(job.source, &size)) {
        size = GetFileSize64(job.source);
    }
    if (operation == u"COPYFTP")
        size *= 2;
    LogPrintf("DragEachItemExThread::[%ld] Progress_Init() for %s. filesize=%lld, Op=%s", threadId(), job.source,
              static_cast<long long>(size), operation);
    sinks.rows()->Progress_SetTotal(job.rowId, qMax<qint64>(size, 0));

    int result = -1;
    QString failedMessage;
    if (operation == u"UPLOAD") {
        if (job.isFolder) {
            sinks.rows()->Progress_UpdateText(job.rowId, QString(), withSlash(job.source), withSlash(remoteDestination),
                                              operation, QStringLiteral("In Progress."), QString());
            std::vector<FailedTransfer> failed;
            result = js.transfer.UploadDir(js.connection, job.rowId, job.source, remoteDestination, &failed);
            addFailedRows(sinks, failed);
            failedMessage = QStringLiteral("Completely failed.");
        } else {
            sinks.rows()->Progress_UpdateText(job.rowId, nameOf(job.source), withSlash(folderOf(job.source)),
                                              withSlash(folderOf(remoteDestination)), operation,
                                              QStringLiteral("In Progress."), QString());
            js.transfer.CreateFtpDir(js.connection, withSlash(folderOf(remoteDestination)));
            result = js.transfer.UploadFile(js.connection, job.rowId, job.source, remoteDestination,
                                            GetFileSize64(job.source), site.transferMode);
            failedMessage = QStringLiteral("Failed to upload a file.");
        }
    } else if (operation == u"DOWNLOAD") {
        if (job.isFolder) {
            sinks.rows()->Progress_UpdateText(job.rowId, QString(), withSlash(job.destination), withSlash(remoteSource),
                                              operation, QStringLiteral("In Progress."), QString());
            int count = 0;
            result = js.transfer.DownloadDir(js.connection, job.rowId, remoteSource + u'/', &count, -1, true, true);
            failedMessage = QStringLiteral("Failed to download a folder.");
        } else {
            sinks.rows()->Progress_UpdateText(job.rowId, nameOf(job.source), withSlash(folderOf(job.destination)),
                                              withSlash(folderOf(remoteSource)), operation,
                                              QStringLiteral("In Progress."), QString());
            result = js.transfer.DownloadFile(js.connection, job.rowId, remoteSource, job.source, size,
                                              site.transferMode);
            failedMessage = QStringLiteral("Failed to download a file.");
        }
    } else if (operation == u"COPYFTP") {
        sinks.rows()->Progress_UpdateText(job.rowId, QString(), QStringLiteral("N/A"),
                                          job.isFolder ? remoteSource : withSlash(folderOf(remoteSource)), operation,
                                          QStringLiteral("In Progress :1") + remoteDestination, QString());
        result = js.transfer.CopyFtp2Ftp(js.connection, job.rowId, remoteSource, remoteDestination, job.isFolder);
        failedMessage = QStringLiteral("Failed to copy it to :1") + remoteDestination;
    }
    if (result != 1 && result != 0)
        result = -1;
    LogPrintf("DragEachItemExThread::[%ld] Progress_UpdateText() with the proper result.", threadId());
    // The local copy follows only a completed transfer: the cache image shows what now stands
    // on the site, the local folder what came from it.
    bool copied = false;
    if (result == 1) {
        const bool upload = operation == u"UPLOAD";
        // An upload has put the file's bytes into the cache already.
        const bool cacheHasIt = upload && !job.isFolder && GetFileSize64(job.destination) == GetFileSize64(job.source);
        const bool folderDone = upload && job.isFolder && IsDirectory(job.destination);
        copied = cacheHasIt || folderDone || copyLocally(job, operation == u"DOWNLOAD", outcome);
    }
    endRow(sinks, job.rowId, result, failedMessage);
    outcome.result = result == 1 && !copied ? -1 : result;
    if (outcome.result == 1) {
        outcome.selectPath = job.destination;
        outcome.deselectPath = job.source;
    }
    return outcome;
}

JobOutcome RunResubmitJob(const FtpJobSite& site, const ResubmitJob& job, const JobSinks& sinks)
{
    JobOutcome outcome;
    outcome.result = 0;
    if (sinks.stop && sinks.stop->load())
        return outcome;
    JobSession js(site, sinks.trace());
    if (!js.session.CheckFtpConnection(js.connection) || !js.connection)
        return outcome; // the attempts are in the trace; the row stays as it was
    js.transfer.SetRows(sinks.rows());
    const QString operation = job.operation.toUpper();
    const bool folder = IsFolderRowName(job.fileName);
    const QString name = folder ? withoutSlash(job.fileName) : job.fileName;
    const QString remoteFolder = withSlash(job.ftpPath);
    const bool toCache = job.localPath.compare(QStringLiteral("Cache"), Qt::CaseInsensitive) == 0;
    auto restart = [&](qint64 size) {
        sinks.rows()->Progress_ReInit(job.rowId, qMax<qint64>(size, 0), job.fileName, job.localPath, job.ftpPath,
                                    job.operation, QStringLiteral("Waiting..."));
        sinks.rows()->Progress_UpdateText(job.rowId, QString(), QString(), QString(), QString(),
                                        QStringLiteral("In Progress."), QString());
    };
    int result = -1;
    QString failedMessage;
    QString shown = name.isEmpty() ? job.ftpPath : name;

    if (operation == u"DOWNLOAD") {
        if (!folder) {
            const QString cachePath = FtpPath2CachePath(remoteFolder + name, site.cacheFolder);
            // A file never downloaded: the size its placeholder records.
            qint64 size = 0;
            if (!GetCachedFileSize(cachePath, &size))
                size = 0;
            trace(sinks, TraceInfo, QStringLiteral("RETRY: downloding \"%1\".").arg(plat::displayPath(name)));
            restart(size);
            result = js.transfer.DownloadFile(js.connection, job.rowId, remoteFolder + name, cachePath, size,
                                              site.transferMode);
            if (result == 1 && !toCache) {
                if (CopyFileEx2(cachePath, joinPath(job.localPath, name)))
                    ::chmod(plat::encodePath(joinPath(job.localPath, name)).constData(), defaultFileMode());
                else
                    result = -1;
            }
            failedMessage = QStringLiteral("Failed to download a file.");
        } else {
            trace(sinks, TraceInfo, QStringLiteral("RETRY: downloading \"%1\".").arg(plat::displayPath(shown)));
            qint64 size = 0;
            js.cache.GetFtpDirSize(js.connection, remoteFolder, &size, true);
            restart(size);
            result = js.transfer.DownloadDir(js.connection, job.rowId, remoteFolder, nullptr, -1, true, true);
            if (result == 1 && !toCache) {
                const QString cachePath = withoutSlash(FtpPath2CachePath(remoteFolder, site.cacheFolder));
                if (copyCacheFolderOut(cachePath, withoutSlash(job.localPath), outcome.errors) != 1)
                    result = -1;
            }
            failedMessage = QStringLiteral("Failed to download a folder.");
        }
        if (result == 1)
            trace(sinks, TraceInfo,
                  toCache ? QStringLiteral("\"%1\" downloaded to Cache location.").arg(plat::displayPath(shown))
                          : QStringLiteral("\"%1\" downloaded.").arg(plat::displayPath(shown)));
        else if (result == 0)
            trace(sinks, TraceInfo, QStringLiteral("Cancelled to download \"%1\".").arg(plat::displayPath(shown)));
        else
            trace(sinks, TraceError, QStringLiteral("failed to download \"%1\".").arg(plat::displayPath(shown)));
    } else if (operation == u"UPLOAD") {
        trace(sinks, TraceInfo, QStringLiteral("RETRY: uploading \"%1\".").arg(plat::displayPath(shown)));
        if (!folder) {
            const QString local = joinPath(job.localPath, name);
            const qint64 size = GetFileSize64(local);
            restart(size);
            js.transfer.CreateFtpDir(js.connection, remoteFolder);
            result = js.transfer.UploadFile(js.connection, job.rowId, local, remoteFolder + name, size, site.transferMode);
            failedMessage = QStringLiteral("Failed to upload a file.");
        } else {
            qint64 count = 0;
            const QString local = withoutSlash(job.localPath);
            restart(GetFolderSize(local, count, true, false));
            std::vector<FailedTransfer> failed;
            result = js.transfer.UploadDir(js.connection, job.rowId, local, withoutSlash(job.ftpPath), &failed);
            addFailedRows(sinks, failed);
            failedMessage = QStringLiteral("Failed to upload a folder.");
        }
        if (result == 1)
            trace(sinks, TraceInfo, QStringLiteral("\"%1\" uploaded.").arg(plat::displayPath(shown)));
        else if (result == 0)
            trace(sinks, TraceInfo, QStringLiteral("Cancelled to upload \"%1\".").arg(plat::displayPath(shown)));
        else
            trace(sinks, TraceError, QStringLiteral("failed to upload \"%1\".").arg(plat::displayPath(shown)));
    } else if (operation == u"COPYFTP") {
        // The destination follows the last ":" of the message, after the digit the copy wrote.
        const qsizetype colon = job.message.lastIndexOf(u':');
        const QString destination = colon >= 0 ? job.message.mid(colon + 2) : QString();
        qint64 size = 0;
        if (folder)
            js.cache.GetFtpDirSize(js.connection, withSlash(job.ftpPath), &size, true);
        else
            size = GetRemoteSizeFromCache(job.ftpPath, site.cacheFolder);
        restart(size);
        result = destination.isEmpty() ? -1
                                       : js.transfer.CopyFtp2Ftp(js.connection, job.rowId, job.ftpPath, destination, folder);
        const QString sourceCache = withoutSlash(FtpPath2CachePath(job.ftpPath, site.cacheFolder));
        const QString targetCache = withoutSlash(FtpPath2CachePath(destination, site.cacheFolder));
        if (result == 1) {
            QString lines;
            if (folder)
                CopyDirectory(sourceCache, targetCache, lines, true, nullptr, false);
            else
                CopyFileEx2(sourceCache, targetCache);
        } else if (result == 0) {
            // Cancelled again: the row becomes the upload of the cached copy, to be given again.
            const QString localText = folder ? sourceCache + u'/' : sourceCache.section(u'/', 0, -2) + u'/';
            const QString ftpText = folder ? destination : destination.section(u'/', 0, -2) + u'/';
            sinks.rows()->Progress_UpdateText(job.rowId, QString(), localText, ftpText, QStringLiteral("UPLOAD"),
                                            QString(), QString());
        } else {
            trace(sinks, TraceError, QStringLiteral("failed to copy within FTP."));
            sinks.rows()->Progress_UpdateText(job.rowId, job.fileName, job.localPath, job.ftpPath, job.operation,
                                            job.message, QString());
        }
        failedMessage = job.message;
    } else {
        return outcome;
    }
    if (result != 1 && result != 0)
        result = -1;
    endRow(sinks, job.rowId, result, failedMessage);
    outcome.result = result;
    return outcome;
}

// ---- The link to the queue and the trace ----------------------------------------------------

void JobLink::Detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rows = nullptr;
    m_trace = nullptr;
}

bool JobLink::IsAttached() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows != nullptr;
}

bool JobLink::Progress_IsCancelled(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_rows || m_rows->Progress_IsCancelled(id);
}

bool JobLink::Progress_Step(int id, qint64 bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_rows || m_rows->Progress_Step(id, bytes);
}

void JobLink::Progress_Rewind(int id, qint64 bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rows)
        m_rows->Progress_Rewind(id, bytes);
}

bool JobLink::Progress_SetTotal(int id, qint64 total)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows && m_rows->Progress_SetTotal(id, total);
}

int JobLink::Progress_ReInit(int id, qint64 total, const QString& fileName, const QString& localPath,
                             const QString& ftpPath, const QString& operation, const QString& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows ? m_rows->Progress_ReInit(id, total, fileName, localPath, ftpPath, operation, message) : -1;
}

void JobLink::Progress_UpdateText(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                                  const QString& operation, const QString& message, const QString& status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rows)
        m_rows->Progress_UpdateText(id, fileName, localPath, ftpPath, operation, message, status);
}

void JobLink::Progress_Deinit(int id, bool cleanRow)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rows)
        m_rows->Progress_Deinit(id, cleanRow);
}

int JobLink::AddFailed(const FailedTransfer& failed, const QString& operation)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows ? m_rows->AddFailed(failed, operation) : -1;
}

QString JobLink::AddTraceLine(int kind, const QString& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_trace ? m_trace->AddTraceLine(kind, text) : QString();
}

void JobLink::ClearTrace()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_trace)
        m_trace->ClearTrace();
}

// ---- The pool -------------------------------------------------------------------------------

namespace {

/// Pools left behind with a job still stuck in them. They are never destroyed (a pool's
/// destructor waits for its threads without a limit); held here, so that they stay reachable.
void abandonPool(std::unique_ptr<QThreadPool> pool)
{
    static std::mutex lock;
    static auto* abandoned = new std::vector<QThreadPool*>;
    std::lock_guard<std::mutex> guard(lock);
    abandoned->push_back(pool.release());
}

} // namespace

CMosquelJobRunner::CMosquelJobRunner(int maxThreads, int shutdownMs)
    : m_pool(std::make_unique<QThreadPool>()), m_shutdownMs(qMax(0, shutdownMs))
{
    m_pool->setMaxThreadCount(qMax(1, maxThreads));
}

CMosquelJobRunner::~CMosquelJobRunner()
{
    *m_state->stop = true;
    // Jobs not started yet are taken off the queue; they never run.
    m_pool->clear();
    if (m_pool->waitForDone(m_shutdownMs))
        return;
    Detach();
    LogPrintf("CMosquelJobRunner: %d job(s) still running after %d ms; left to end on their own",
              m_state->pending.load(), m_shutdownMs);
    abandonPool(std::move(m_pool));
}

void CMosquelJobRunner::Detach()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->attached = false;
}

int CMosquelJobRunner::MaxThreads() const
{
    return m_pool->maxThreadCount();
}

void CMosquelJobRunner::Start(std::function<JobOutcome()> work, QObject* context,
                              std::function<void(const JobOutcome&)> done)
{
    std::shared_ptr<State> state = m_state;
    ++state->pending;
    QPointer<QObject> target(context);
    m_pool->start([state, work = std::move(work), target, done = std::move(done)] {
        const JobOutcome outcome = work();
        {
            // The end is told on the window thread; once the runner is detached (its context
            // about to go) nothing is told.
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->attached && target) {
                QMetaObject::invokeMethod(
                    target.data(), [done, outcome] { done(outcome); }, Qt::QueuedConnection);
            }
        }
        --state->pending;
    });
}

bool CMosquelJobRunner::WaitForAll(int ms)
{
    return m_pool->waitForDone(ms);
}
