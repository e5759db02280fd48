#pragma once
// The text compare job of the compare view: the files of a pair (or the one file of "Edit using
// Tabrith") that lie in the connection's cache are fetched from the site when only their
// placeholder is there, the text compare program is started on the pair and waited for without
// blocking the window, and every cached copy that the user saved meanwhile is uploaded back.
//
// Before a copy goes back, the site is asked again for the file's size and time; when they are
// not those of the file the copy was taken from (someone changed or removed it meanwhile), the
// user is asked first and the upload is left out unless the answer is Yes.
//
// The job runs on the window thread on the view's main connection: the program's end arrives as
// an event, so the connection is never used from two threads.
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/view/MosquelLaunch.h"

#include "platform/FileInfo.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>

class QProcess;

class CMosquelTextCompareJob : public QObject {
    Q_OBJECT

public:
    /// Exit codes of the job: 0 done, 99 a download or the start of the program failed.
    static constexpr int kFailed = 99;

    /// start: the text compare program and its arguments (the pair); left and right the files
    /// (either may be empty). transferMode: the view's (0 by extension, 1 text, 2 binary).
    CMosquelTextCompareJob(CFtpSession& session, CFtpCacheBuilder& cache, ProgramStart start, const QString& left,
                           const QString& right, int transferMode, QObject* parent = nullptr);
    ~CMosquelTextCompareJob() override;

    /// Runs when the job has ended (after the uploads), before finished.
    void SetRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }

    /// Fetches what must be fetched and starts the program. False (exit code 99, finished
    /// emitted) when that failed.
    bool Start();

    bool IsRunning() const { return m_running; }
    int ExitCode() const { return m_exitCode; }
    /// The remote paths uploaded back, in order.
    const QStringList& Uploaded() const { return m_uploaded; }

signals:
    void finished(int exitCode);

private:
    struct Side {
        QString path;        ///< local path (a cache path for a remote file)
        QString remotePath;  ///< empty for a local file
        plat::FileTime time = 0;
        qint64 size = -1;
        RemoteFileState site;
    };
    bool prepare(Side& side);
    void onProgramEnded();
    void uploadBack(Side& side);
    RemoteFileState siteState(const QString& remotePath);
    void finish(int exitCode);

    CFtpSession& m_session;
    CFtpCacheBuilder& m_cache;
    CFtpTransfer m_transfer;
    ProgramStart m_start;
    std::array<Side, 2> m_sides;
    int m_transferMode;
    std::unique_ptr<QProcess> m_process;
    std::function<void()> m_refresh;
    bool m_running = false;
    int m_exitCode = -1;
    QStringList m_uploaded;
};
