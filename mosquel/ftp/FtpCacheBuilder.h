#pragma once
// Listing remote folders into the local cache: the LIST of a folder taken apart line by line
// (FtpListing.h) and turned into the folder's cache folder (FtpCache.h): small files
// downloaded, bigger ones standing as an empty file plus a placeholder, downloaded copies that
// carry the listed time left alone (and so are an empty stand-in and its placeholder that already
// record the listed size and time; an empty file is never the copy of a file listed with a size),
// entries the listing no longer holds deleted (names beginning "$mosquel" kept). Links are made as folders but never descended. Every line refused as
// unsafe is traced as an error and skipped, so no file is made outside the cache folder.
//
// Progress goes to the progress window of the run (ProgressSink, may be null), whose Cancel
// the loops test; a cancelled listing deletes nothing.
#include "mosquel/ftp/FtpSession.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class CacheFileMaker;

/// How a sub-folder reaches its listing during a listing that descends: made just now (empty,
/// nothing to read back), and made without the dummies it gets when its listing does not go in
/// (its listing follows at once and would delete them again).
struct CacheSubFolder {
    bool fresh = false;
    bool dummiesOwed = false;
};
struct CacheFileBatch;

class CFtpCacheBuilder {
public:
    /// Downloads remotePath into localPath; 1 done, 0 cancelled, -1 failed (localPath then
    /// absent or unchanged).
    using Downloader = std::function<int(FtpConnectionPtr& connection, const QString& remotePath, const QString& localPath,
                                         qint64 expectedSize, int transferType)>;

    explicit CFtpCacheBuilder(CFtpSession& session);

    /// Replaces the file download (the transfer layer's own, with its retries, later).
    void SetDownloader(Downloader downloader) { m_download = std::move(downloader); }
    /// The transfer mode (0 by extension, 1 text, 2 binary) and the text-extension list.
    void SetTransferMode(int mode, const QString& extensions)
    {
        m_transferMode = mode;
        m_extensions = extensions;
    }

    /// 1 with the listing text in listing when a listing that does not begin "ERROR" came.
    int GetFtpListing(FtpConnectionPtr& connection, const QString& remoteFolder, QByteArray* listing);
    /// The number of line ends in the folder's listing; -1 without connection or reply.
    int GetFtpSubDirListing(FtpConnectionPtr& connection, const QString& remoteFolder);
    /// The listed time of one remote file.
    bool GetFtpFileTimestamp(FtpConnectionPtr& connection, const QString& remoteFile, qint64* time);
    /// Adds the sizes of the folder's files (and with recursive those of its sub-folders, links
    /// not followed) to total. True when every folder was listed.
    bool GetFtpDirSize(FtpConnectionPtr& connection, const QString& remoteFolder, qint64* total, bool recursive);

    /// Turns the listing of remoteFolder into its cache folder. 1, 0 cancelled, -99 no entry
    /// listed, -1 without connection (also one lost during a download) or with an empty listing.
    /// A file whose download fails while the connection lives stands as not downloaded and is
    /// named in FailedDownloads(); the listing goes on.
    int BuildCacheFromListing(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                              const QByteArray& listing, int* runningCount, qint64 sizeLimit, bool checkPlaceholders,
                              bool force);
    /// Lists remoteFolder and builds its cache folder, setting the "updated" marker when the
    /// listing went in completely; with checkPlaceholders the sub-folders go the same way.
    int ListFolderIntoCache(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                            int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force);

    /// The download used when none is set: the file streamed into an exclusive temporary file
    /// beside the target, its size checked, then renamed over the target.
    static int DownloadIntoFile(FtpConnectionPtr& connection, const QString& remotePath, const QString& localPath,
                                qint64 expectedSize, int transferType);

    /// Folders deeper than this are not descended (a server that lists folders without end).
    static constexpr int kMaxDepth = 64;
    /// The longest name of the cache's file system (bytes): an entry whose name, or whose
    /// placeholder's name when it needs one, is longer is refused (traced, and named by
    /// RefusedEntries()).
    static constexpr int kMaxCacheName = 255;

    /// The remote entries the listings since the last ClearProblems() refused because the cache
    /// cannot hold them as it stores entries (their names are too long), as remote paths for a
    /// message to the user. Other refusals (unsafe names, names of the cache's own files) are
    /// only traced.
    const QStringList& RefusedEntries() const { return m_refused; }
    /// Why the last listing since the last ClearProblems() that went past its limits (bytes or
    /// entries) was stopped, for a message to the user; empty when none did. Other failures of
    /// a listing are only traced.
    const QString& ListingError() const { return m_lastListingError; }
    /// The remote files (display paths) the listings since the last ClearProblems() could not
    /// download although they were small enough: each stands as not downloaded (an empty file
    /// and its placeholder) and was traced, and the rest of its folder was listed.
    const QStringList& FailedDownloads() const { return m_failedDownloads; }
    void ClearProblems()
    {
        m_refused.clear();
        m_lastListingError.clear();
        m_links.clear();
        m_failedDownloads.clear();
    }
    /// The remote paths (ending in "/") of the entries listed as links by the listings since
    /// the last ClearProblems(): made as folders in the cache, never descended. A listing of a
    /// whole tree leaves them closed, as the builder's own descent does.
    const QStringList& ListedLinks() const { return m_links; }
    /// With on, a listing that is not descended sets the range of its progress to the sum of
    /// the listed files' sizes before its files are taken (the steps are bytes).
    void SetRangeFromListing(bool on) { m_rangeFromListing = on; }

private:
    /// reached (when given) is set once the folder's cache folder was read and its dummies gone.
    int build(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder, const QByteArray& listing,
              int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force, int depth, bool markUpdated,
              CacheSubFolder sub = CacheSubFolder(), bool* reached = nullptr);
    int listInto(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder, int* runningCount,
                 qint64 sizeLimit, bool checkPlaceholders, bool force, int depth, CacheSubFolder sub = CacheSubFolder());
    bool dirSize(FtpConnectionPtr& connection, const QString& remoteFolder, qint64* total, bool recursive, int depth);

    /// Makes the empty files of one listing call that descends (the stand-ins, placeholders and
    /// markers) on threads of their own, so that the disk works while the next folder is listed.
    int withFileMaker(bool descends, const std::function<int()>& run);
    void handOverFiles(CacheFileBatch&& files);

    CFtpSession& m_session;
    CacheFileMaker* m_maker = nullptr;
    bool m_listingFailed = false; ///< the last GetFtpListing got an error, not an empty folder
    QStringList m_refused;
    QStringList m_failedDownloads;
    QString m_lastListingError;
    QStringList m_links;
    bool m_rangeFromListing = false;
    Downloader m_download;
    int m_transferMode = 0;
    QString m_extensions;
};
