#pragma once
// The local disk as a FileSystem: the listing of Common/files/FolderEntries.h (one pass over
// the folder's entries), the platform's status and rename calls and the copies and removals of
// Common/files. It keeps no state: one object serves every side and thread.
#include "Common/files/FileSystem.h"
#include "platform/UniqueFd.h"

struct stat;

class LocalFileSystem : public FileSystem {
public:
    /// The one shared object, for callers that are given no file system.
    static LocalFileSystem& Instance();

    int Kind(const QString& path) override;
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override;
    int ReadLink(const QString& path, QString& target) override;
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override;
    int ListFolder(const QString& folder, QStringList& names) override;
    bool FolderHasItems(const QString& folder, int& error) override;
    qint64 CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop) override;
    qint64 FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders) override;
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override;
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override;
    std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder) override;
    QString FileVersionText(const QString& path, bool productVersion) override;

    int ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type) override;
    std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error) override;
    int RenameOver(const QString& from, const QString& to) override;
    int MoveNoReplace(const QString& from, const QString& to) override;
    int RemoveFile(const QString& path) override;
    int MakeEmptiable(const QString& path) override;
    int RemoveTree(const QString& path) override;
    int RemoveFolder(const QString& path) override;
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

private:
    class HeldFolder;
    /// The OpenedFile of fd once it shows a regular file (and, with looked, the file looked at
    /// before the open); null with error otherwise.
    static std::unique_ptr<OpenedFile> openedFile(plat::UniqueFd fd, const struct stat* looked, int& error);
};
