#pragma once
// Moving files between the local disk and the FTP site, and changing the site itself.
//
// A single transfer streams one file in the chunks the connection delivers, reports each chunk
// to its progress target (a transfer row by id, or the active progress window for row -1),
// stops within one chunk when that target is cancelled, and survives one lost connection by
// reconnecting and sending the whole file again from its first byte.
//
// Nothing stands under a final name unless it arrived whole:
//  - a download goes into a temporary file beside its target ("$mosqueltmp..."), its size is
//    checked against the server's, and only then is it renamed over the target;
//  - an upload goes to the remote name with six digits HHMMSS appended, its size is checked,
//    and only then is it renamed to the final name; when the server refuses to rename over an
//    existing file, the old one is moved aside first and moved back should the rename fail.
// A folder upload merges the local folder into the remote one: each file replaces its namesake
// as a single upload does, what only the site holds stays, a file that fails keeps its previous
// version, and the cache follows what was done (the uploaded files, their placeholders gone).
//
// Results are 1 done, 0 cancelled by the user, -1 failed (a lost connection is a failure).
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class CacheWriter;
class ProgressSink;

/// What a transfer needs of the transfer queue: rows found by id; -1 finds no row.
class ITransferRows {
public:
    virtual ~ITransferRows() = default;
    virtual bool Progress_IsCancelled(int id) = 0;
    /// Adds bytes to the row's progress; true when the row is cancelled.
    virtual bool Progress_Step(int id, qint64 bytes) = 0;
    /// Takes bytes back from the row's progress (a transfer that starts again).
    virtual void Progress_Rewind(int id, qint64 bytes) = 0;
};

/// A file that failed inside a folder upload, kept as fields (names may hold any character).
struct FailedTransfer {
    QString name;
    QString localFolder;  ///< ends with "/"
    QString remoteFolder; ///< ends with "/"
    QString message;
};

class CFtpTransfer {
public:
    CFtpTransfer(CFtpSession& session, CFtpCacheBuilder& cache);

    void SetRows(ITransferRows* rows) { m_rows = rows; }
    /// The active progress window of transfers with row id -1 (null: none).
    void SetProgressWindow(ProgressSink* window) { m_window = window; }
    /// The view's transfer mode (0 by extension, 1 text, 2 binary) and text-extension list.
    void SetTransferMode(int mode, const QString& extensions);
    /// The six digits HHMMSS of temporary and backup names (tests fix them).
    void SetStampHook(std::function<QString()> stamp) { m_stamp = std::move(stamp); }

    // Single files.
    int SingleDownloadEx(FtpConnectionPtr& connection, int rowId, const QString& remotePath, const QString& localPath,
                         qint64 size, int transferMode);
    int SingleUploadEx(FtpConnectionPtr& connection, int rowId, const QString& localPath, const QString& remotePath,
                       qint64 size, int transferMode);

    // Files with the cache kept in step.
    int DownloadFile(FtpConnectionPtr& connection, int rowId, const QString& remotePath, const QString& localPath,
                     qint64 size, int transferMode);
    int UploadFile(FtpConnectionPtr& connection, int rowId, const QString& localPath, const QString& remotePath,
                   qint64 size, int transferMode);
    bool DownloadFileToCache(FtpConnectionPtr& connection, const QString& cachePath, qint64 size, int transferMode);
    bool UploadFileFromCache(FtpConnectionPtr& connection, const QString& cachePath, qint64 size, int transferMode);

    // Folders.
    int DownloadDir(FtpConnectionPtr& connection, int rowId, const QString& remoteFolder, int* runningCount,
                    qint64 sizeLimit, bool checkPlaceholders, bool force);
    /// Uploads the local folder localRoot into the remote folder remoteRoot (made when missing):
    /// same-named files are replaced one by one, remote-only entries stay. Files that failed are
    /// appended to failed (when given) and keep their previous version; any failure gives -1. A
    /// cancel stops after the file under way (its previous version stays); the files uploaded
    /// before it stay uploaded.
    int UploadDir(FtpConnectionPtr& connection, int rowId, const QString& localRoot, const QString& remoteRoot,
                  std::vector<FailedTransfer>* failed);

    // Operations on the site.
    /// Makes every missing folder of the path; true when the folder is there afterwards (made,
    /// when given, tells that it was not there before).
    bool CreateFtpDir(FtpConnectionPtr& connection, const QString& remoteFolder, bool* made = nullptr);
    bool MakeFtpDir(const QString& parentFolder, const QString& name);
    bool RenameFtp2Ftp(FtpConnectionPtr& connection, const QString& oldPath, const QString& newPath);
    bool RenameFtpItem(FtpConnectionPtr& connection, const QString& remoteFolder, const QString& cacheFolder,
                       const QString& name, const QString& newName, bool isFolder);
    bool RemoveFtpFile(FtpConnectionPtr& connection, const QString& remotePath, bool quiet);
    /// Deletes a remote folder tree; true only when the folder is gone. Links are deleted as
    /// entries, never descended.
    bool RemoveFtpDir(FtpConnectionPtr& connection, const QString& remoteFolder);
    bool RemoveFtpDirContents(FtpConnectionPtr& connection, const QString& remoteFolder, const QByteArray& listing);
    /// Deletes a file or folder named name in remoteFolder (main connection); empty on
    /// success, else the error text.
    QString RemoveFtpItem(const QString& remoteFolder, const QString& name, bool isFolder);
    bool IsFtpFileExist(FtpConnectionPtr& connection, const QString& remotePath);
    int CopyFtp2Ftp(FtpConnectionPtr& connection, int rowId, const QString& source, const QString& destination,
                    bool isFolder);

    /// The temporary name of an upload of remotePath started at stamp.
    static QString TemporaryUploadPath(const QString& remotePath, const QString& stamp) { return remotePath + stamp; }

private:
    enum class Pass { Done, Cancelled, LostConnection, LocalFailure, ShortTransfer };
    /// Downloads into localPath, or into emptyFd (a new empty file open for writing, named
    /// localPath) when given; wantTime asks the server's time of the file (m_receivedTime).
    int receive(FtpConnectionPtr& connection, int rowId, const QString& remotePath, const QString& localPath,
                qint64 expectedSize, int transferMode, int emptyFd = -1, bool wantTime = true);
    /// DownloadFile; intoListedFolder: a file of a folder download, whose cache folder was made
    /// anew (no placeholder there to take away, no file to replace) and whose file gets the
    /// listing's time afterwards (the server's time is not asked).
    int downloadFile(FtpConnectionPtr& connection, int rowId, const QString& remotePath, const QString& localPath,
                     int transferMode, bool intoListedFolder);
    bool cancelled(int rowId) const;
    bool step(int rowId, const QString& text, qint64 bytes);
    void rewind(int rowId, qint64 bytes);
    QString stamp() const;
    /// Gives the uploaded temporary file the final name; modified gets the server's time of
    /// the file in place (-1: not known).
    bool replaceRemote(FtpConnectionPtr& connection, const QString& temporary, const QString& remotePath,
                       qint64* modified);
    /// parentMade: remoteFolder's parent was made by this upload (so remoteFolder is new).
    int uploadWalk(FtpConnectionPtr& connection, int rowId, const QString& localFolder, const QString& remoteFolder,
                   std::vector<FailedTransfer>* failed, int depth, bool parentMade);
    bool removeDir(FtpConnectionPtr& connection, const QString& remoteFolder, int depth);
    bool removeContents(FtpConnectionPtr& connection, const QString& folder, const QByteArray& listing, int depth);
    QString Trace(int kind, const QString& text) const { return m_session.Trace(kind, text); }

    CFtpSession& m_session;
    CFtpCacheBuilder& m_cache;
    ITransferRows* m_rows = nullptr;
    ProgressSink* m_window = nullptr;
    int m_transferMode = 0;
    QString m_extensions;
    std::function<QString()> m_stamp;
    /// The second the last clock stamp was made for, and its text (one conversion a second).
    mutable qint64 m_stampSecond = -1;
    mutable QString m_stampText;
    /// The remote folder a folder upload has just made (its files need not make it again).
    QString m_madeFolder;
    /// The placeholders of the cache folder of the folder a folder upload is in, by name (null:
    /// no folder upload; each file's placeholders are looked for beside it).
    std::shared_ptr<const QHash<QString, QStringList>> m_folderPlaceholders;
    /// The cache folders of the folders a folder upload made, whose files all went up: complete.
    QStringList m_completeCacheFolders;
    /// The mode a new file gets (plat::newFileMode), read once for a folder upload (-1: not read).
    int m_folderFileMode = -1;
    /// Makes the cache's copies of a folder upload's files (null: each is made at once).
    CacheWriter* m_cacheWriter = nullptr;
    /// The server's time of the file the last upload placed (-1: not known).
    qint64 m_uploadedTime = -1;
    /// The server's time of the file the last receive() took (-1: not known).
    qint64 m_receivedTime = -1;
};
