/*
 * Runs an external compare program on two files and sends saved changes of cached ones back to the
 * FTP site. Start prepares both sides, fetching where needed, and records each file's local time
 * and size and the site's state as a baseline. When the program ends, uploadBack measures each
 * side against that baseline to see whether the user saved and whether the site changed. Both
 * outcomes leave through finish, which settles the exit code once.
 */
#include "mosquel/view/MosquelTextCompareJob.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"

#include <QtCore/QProcess>

CMosquelTextCompareJob::CMosquelTextCompareJob(CFtpSession& session, CFtpCacheBuilder& cache, ProgramStart start,
                                               const QString& left, const QString& right, int transferMode,
                                               QObject* parent)
    : QObject(parent), m_session(session), m_cache(cache), m_transfer(session, cache), m_start(std::move(start)),
      m_transferMode(transferMode)
{
    m_sides[0].path = left;
    m_sides[1].path = right;
    for (Side& side : m_sides) {
        // The added "/" keeps a sibling out: with the cache folder "/c/site", the path
        // "/c/site2/a.txt" stays a local file.
        if (!side.path.isEmpty() && !m_session.m_strCacheFolder.isEmpty()
            && side.path.startsWith(m_session.m_strCacheFolder + u'/'))
            side.remotePath = GetFtpPathFromLocalPath(side.path, m_session.m_strCacheFolder, false);
    }
}

CMosquelTextCompareJob::~CMosquelTextCompareJob()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The program may hold the user's unsaved edits: it is left running, never killed. Its
        // saved copies stay in the cache.
        LogPrintf("TextCompareThread:: the text compare program is left running; its files are not uploaded.");
        // Disconnected first, so that no signal reaches the dying job; released because the
        // destructor of QProcess would kill the running program.
        m_process->disconnect(this);
        (void)m_process.release();
    }
}

RemoteFileState CMosquelTextCompareJob::siteState(const QString& remotePath)
{
    RemoteFileState state;
    // Without a connection the state keeps its defaults and missing stays unset, so prepare does
    // not take this for a removed file.
    if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection))
        return state;
    if (!m_session.m_pFtpConnection->fileInfo(remotePath, &state.size, &state.modified))
        state.missing = true;
    return state;
}

bool CMosquelTextCompareJob::prepare(Side& side)
{
    if (side.path.isEmpty())
        return true;
    if (!side.remotePath.isEmpty()) {
        const QString shown = plat::displayPath(side.remotePath);
        qint64 remoteSize = 0;
        bool fetch = GetCachedFileSize(side.path, &remoteSize);
        if (!fetch) {
            // A copy whose size is no longer the site's is out of date: fetched again, so that
            // the user edits what the site holds.
            const RemoteFileState site = siteState(side.remotePath);
            // For example, a cached copy of 1180 bytes against 1200 on the site is fetched again,
            // with 1200 as the expected size. An unknown size or a missing remote file keeps the
            // cached copy.
            if (!site.missing && site.size >= 0 && site.size != GetFileSize64(side.path)) {
                m_session.Trace(TraceStatus, QStringLiteral("The cached copy of %1 is out of date.").arg(shown));
                remoteSize = site.size;
                fetch = true;
            }
        }
        if (fetch) {
            if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection)
                || m_transfer.DownloadFile(m_session.m_pFtpConnection, -1, side.remotePath, side.path, remoteSize,
                                           m_transferMode)
                       != 1) {
                m_session.Trace(TraceError, QStringLiteral("Downloading %1 failed.").arg(shown));
                return false;
            }
        }
        side.site = siteState(side.remotePath);
    }
    // Read after the download, which rewrites the file: an earlier reading would make the download
    // itself look like a save by the user.
    GetFileLastWriteTime(side.path, side.time);
    side.size = GetFileSize64(side.path);
    return true;
}

bool CMosquelTextCompareJob::Start()
{
    LogPrintf("TextCompareThread:: entering... with [%s] and [%s]", m_sides[0].path, m_sides[1].path);
    m_transfer.SetTransferMode(m_transferMode, kTextFileExtensions);
    for (Side& side : m_sides) {
        if (!prepare(side)) {
            finish(kFailed);
            return false;
        }
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process.get(), &QProcess::finished, this, &CMosquelTextCompareJob::onProgramEnded);
    // A program that fails to start never emits QProcess::finished, so the job must end here. A
    // crash does emit it and goes through onProgramEnded.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            LogPrintf("Reason for failure of comparing %s and %s: %s", m_sides[0].path, m_sides[1].path,
                      m_process->errorString());
            finish(kFailed);
        }
    });
    // Set before start(), which may report a failure before it returns: finish then clears the
    // flag, and the return below gives false.
    m_running = true;
    m_process->start(m_start.program, m_start.arguments);
    LogPrintf("Comparing [%s] & [%s]", m_sides[0].path, m_sides[1].path);
    return m_running;
}

void CMosquelTextCompareJob::uploadBack(Side& side)
{
    if (side.remotePath.isEmpty())
        return;
    plat::FileTime time = 0;
    GetFileLastWriteTime(side.path, time);
    const qint64 size = GetFileSize64(side.path);
    if (time == side.time && size == side.size)
        return;   // not saved: nothing goes back
    const QString shown = plat::displayPath(side.remotePath);
    if (RemoteChangedMeanwhile(side.site, siteState(side.remotePath))
        && AppMessageBox(ChangedMeanwhileQuestion(shown), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
        m_session.Trace(TraceError, QStringLiteral("%1 was not uploaded: the file on the FTP site changed meanwhile. "
                                                   "Your saved copy stays in the cache.")
                                        .arg(shown));
        return;
    }
    if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection))
        return;
    // Only a successful upload enters the list.
    if (m_transfer.UploadFileFromCache(m_session.m_pFtpConnection, side.path, size, m_transferMode))
        m_uploaded << side.remotePath;
}

void CMosquelTextCompareJob::onProgramEnded()
{
    if (!m_running)
        return;
    for (Side& side : m_sides)
        uploadBack(side);
    if (m_refresh)
        m_refresh();
    // The job reports 0 whatever exit code the program itself returned.
    finish(0);
}

void CMosquelTextCompareJob::finish(int exitCode)
{
    // The code starts at -1, so the first call wins and finished is emitted once.
    if (m_exitCode >= 0)
        return;
    m_running = false;
    // Stored before the signal, so that a slot calling ExitCode() or IsRunning() sees the final
    // state.
    m_exitCode = exitCode;
    LogPrintf("TextCompareThread:: leaving with %d", exitCode);
    emit finished(exitCode);
}
