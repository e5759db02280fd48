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
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <cstring>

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
    if (sinks.trace)
        sinks.trace->AddTraceLine(kind, text);
}

/// Ends the row with its outcome.
void endRow(const JobSinks& sinks, int rowId, int result, const QString& failedMessage)
{
    const QString status = result == 1 ? QStringLiteral("Completed")
                                       : result == 0 ? QStringLiteral("Cancelled") : QStringLiteral("Failed");
    const QString message = result == 1 ? QStringLiteral("Complete.")
                                        : result == 0 ? QStringLiteral("Cancelled.") : failedMessage;
    sinks.rows->Progress_UpdateText(rowId, QString(), QString(), QString(), QString(), message, status);
    sinks.rows->Progress_Deinit(rowId, sinks.cleanRow);
}

bool stopped(const JobSinks& sinks, int rowId)
{
    return (sinks.stop && sinks.stop->load()) || sinks.rows->Progress_IsCancelled(rowId);
}

/// The files inside a folder upload that failed get rows of their own, to be resubmitted.
void addFailedRows(const JobSinks& sinks, const std::vector<FailedTransfer>& failed)
{
    for (const FailedTransfer& one : failed)
        sinks.rows->AddFailed(one, QStringLiteral("UPLOAD"));
}

/// Copies a downloaded cache folder into the local folder. 1 all, 0 some (errors filled),
/// -1 none; a local folder this copy made is removed again when nothing arrived.
int copyCacheFolderOut(const QString& cacheFolder, const QString& localFolder, QString& errors)
{
    const bool existed = QDir(localFolder).exists();
    QString lines;
    const int copied = CopyDirectory(cacheFolder, localFolder, lines, true, nullptr, false);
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
    JobSession js(site, sinks.trace);
    if (!js.session.CheckFtpConnection(js.connection) || !js.connection) {
        trace(sinks, TraceError, QStringLiteral("The FTP connection was lost."));
        endRow(sinks, job.rowId, -1, QStringLiteral("The FTP connection was lost."));
        outcome.errors = QStringLiteral("The FTP connection was lost.\n");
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
    sinks.rows->Progress_SetTotal(job.rowId, qMax<qint64>(size, 0));
    js.transfer.SetRows(sinks.rows);

    const QString localText = job.isFolder ? withSlash(local) : withSlash(job.localFolder);
    const QString remoteText = job.isFolder ? withSlash(remote) : withSlash(job.remoteFolder);
    sinks.rows->Progress_UpdateText(job.rowId, QString(), job.cacheOnly ? QStringLiteral("Cache") : localText, remoteText,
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
            if (!CopyFileEx2(cache, local)) {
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

JobOutcome RunResubmitJob(const FtpJobSite& site, const ResubmitJob& job, const JobSinks& sinks)
{
    JobOutcome outcome;
    outcome.result = 0;
    if (sinks.stop && sinks.stop->load())
        return outcome;
    JobSession js(site, sinks.trace);
    if (!js.session.CheckFtpConnection(js.connection) || !js.connection)
        return outcome; // the attempts are in the trace; the row stays as it was
    js.transfer.SetRows(sinks.rows);
    const QString operation = job.operation.toUpper();
    const bool folder = IsFolderRowName(job.fileName);
    const QString name = folder ? withoutSlash(job.fileName) : job.fileName;
    const QString remoteFolder = withSlash(job.ftpPath);
    const bool toCache = job.localPath.compare(QStringLiteral("Cache"), Qt::CaseInsensitive) == 0;
    auto restart = [&](qint64 size) {
        sinks.rows->Progress_ReInit(job.rowId, qMax<qint64>(size, 0), job.fileName, job.localPath, job.ftpPath,
                                    job.operation, QStringLiteral("Waiting..."));
        sinks.rows->Progress_UpdateText(job.rowId, QString(), QString(), QString(), QString(),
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
            if (result == 1 && !toCache && !CopyFileEx2(cachePath, joinPath(job.localPath, name)))
                result = -1;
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
            sinks.rows->Progress_UpdateText(job.rowId, QString(), localText, ftpText, QStringLiteral("UPLOAD"),
                                            QString(), QString());
        } else {
            trace(sinks, TraceError, QStringLiteral("failed to copy within FTP."));
            sinks.rows->Progress_UpdateText(job.rowId, job.fileName, job.localPath, job.ftpPath, job.operation,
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

// ---- The pool -------------------------------------------------------------------------------

CMosquelJobRunner::CMosquelJobRunner(int maxThreads) : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(qMax(1, maxThreads));
}

CMosquelJobRunner::~CMosquelJobRunner()
{
    m_stop = true;
    m_pool->waitForDone();
}

int CMosquelJobRunner::MaxThreads() const
{
    return m_pool->maxThreadCount();
}

void CMosquelJobRunner::Start(std::function<JobOutcome()> work, QObject* context,
                              std::function<void(const JobOutcome&)> done)
{
    ++m_pending;
    QPointer<QObject> target(context);
    m_pool->start([this, work = std::move(work), target, done = std::move(done)] {
        const JobOutcome outcome = work();
        if (target) {
            // The end is told on the window thread; a context gone meanwhile drops it.
            QMetaObject::invokeMethod(
                target.data(), [done, outcome] { done(outcome); }, Qt::QueuedConnection);
        }
        --m_pending;
    });
}

bool CMosquelJobRunner::WaitForAll(int ms)
{
    return m_pool->waitForDone(ms);
}
