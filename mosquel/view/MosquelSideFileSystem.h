#pragma once
// The two sides of the FTP compare as the folder compare model reads them. Both are the local
// disk with the program's bookkeeping entries hidden: every name that holds "$mosquel" or
// "$diffundo" anywhere (the cache's placeholders, listing markers and dummies, folder backups,
// undo backups) is left out of every listing, on either side.
//
// The right side is the cache of the remote folder (mosquel/ftp/FtpCache.h). There a remote
// file that is not downloaded is an empty file with a placeholder beside it: the listing shows
// it with the size and time the placeholder records, and its version reads "UNKNOWN", so that
// the compare rule can tell such a pair from one whose content it can read. The cache side
// answers only for paths below its cache root: anything else is missing to it, so that no path
// worked out from a remote name reads, lists or changes anything outside the cache.
#include "Common/files/FileSystem.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <mutex>
#include <vector>

/// The version text of a remote file that is only a placeholder in the cache.
inline const QString kUnknownVersion = QStringLiteral("UNKNOWN");

/// True for a name the compare never lists: it holds "$mosquel" or "$diffundo" (case ignored), or
/// it is the suite's temporary file of a write under way (platform/PartFile.h).
bool IsMosquelHiddenName(const QString& name);

/// The placeholder of an empty cache file: the path of "$mosquel<name>;<size>;<time12>" beside
/// it, matched exactly (no pattern is built from the name); empty when there is none.
QString FindExactPlaceholder(const QString& cacheFile);

class MosquelSideFileSystem : public FileSystem {
public:
    /// The local side: the disk with the bookkeeping entries hidden.
    MosquelSideFileSystem();
    /// The remote side: the cache below cacheRoot (the session cache root; the connection's
    /// cache folder lies below it).
    explicit MosquelSideFileSystem(const QString& cacheRoot);

    bool IsCacheSide() const { return !m_cacheRoot.isEmpty(); }
    const QString& CacheRoot() const { return m_cacheRoot; }
    /// True when path is the cache root or lies below it, "." and ".." elements refused (always
    /// true on the local side).
    bool IsInside(const QString& path) const;

    int Kind(const QString& path) override;
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override;
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override;
    int ListFolder(const QString& folder, QStringList& names) override;
    bool FolderHasItems(const QString& folder, int& error) override;
    qint64 CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop) override;
    qint64 FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders) override;
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override;
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override;
    QString FileVersionText(const QString& path, bool productVersion) override;

    int MoveNoReplace(const QString& from, const QString& to) override;
    int RemoveFile(const QString& path) override;
    int RemoveTree(const QString& path) override;
    int RemoveFolderWithoutFiles(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                 const TreeCopyProgressFn& progress, const ProgressSink* window) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;
    int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) override;
    bool HoldsOnlyCopiesOf(const QString& item, const QStringList& originals) override;

    /// The end of one read of the compare (a load, an expansion, a refresh). Within a read, the
    /// placeholders a listing of the cache showed answer FileVersionText without a look at the
    /// file (the listing has just seen it empty); after it, the file is looked at again, as it
    /// may have been downloaded since.
    void EndRead();

private:
    /// The listing with the hidden names dropped and placeholders' facts put in.
    void filterListing(const QString& folder, std::vector<FolderEntry>& entries, size_t from);
    /// Gives the empty files of the listing that a placeholder among hiddenFiles stands beside
    /// the size and time it records, and notes them as placeholder-backed.
    void putPlaceholderFacts(const QString& folder, std::vector<FolderEntry>& entries, size_t from,
                             const std::vector<QString>& hiddenFiles);

    FileSystem& m_disk;
    QString m_cacheRoot;
    /// Listings run on several threads at once.
    std::mutex m_mutex;
    struct BackedNames {
        QSet<QString> names;
        quint64 read = 0;   ///< m_read when the folder was listed
    };
    /// By folder (no trailing "/"), the files its last listing showed with a placeholder's facts:
    /// their version is "UNKNOWN" while they stay empty.
    QHash<QString, BackedNames> m_placeholderBacked;
    quint64 m_read = 1;                      ///< counts the reads (EndRead)
};
