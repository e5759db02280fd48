#pragma once
// The local disk as a FileSystem, on the one disk seam (platform/HeldFolder.h): every primitive
// call finds the folder that holds its path's last name, held open (below a held root resolved
// from the root's descriptor without following a link at any step; elsewhere the folder taken as
// given), and acts on that one name with the *at calls, never following it. The tree calls are
// FileSystem's own, over these: the disk overrides none. It keeps no state but the roots held:
// one object serves every side and thread.
#include "Common/files/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/UniqueFd.h"

struct stat;

class LocalFileSystem : public FileSystem {
public:
    /// The one shared object, for callers that are given no file system.
    static LocalFileSystem& Instance();

    /// Where a path lies on the disk: the folder that holds its last name, held open, and that
    /// name ("" for "/" itself, which is held as folder).
    struct Place {
        plat::HeldFolder folder;
        QByteArray name;
    };
    /// Finds path ("." and ".." taken out by the text first): 0 or the errno of the way there
    /// (ELOOP: a link below a held root, ENOTDIR: a file there). makeMissing makes the folders
    /// missing above the last name.
    int Locate(const QString& path, Place& place, bool makeMissing = false);
    /// The folder at path held open: below a held root without following a link at any step (the
    /// folder itself included); elsewhere taken as given, its last name followed only with
    /// followLink.
    plat::HeldFolder HoldFolder(const QString& path, bool followLink, int& error);

    int Kind(const QString& path) override;
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override;
    int ReadLink(const QString& path, QString& target) override;
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override;
    int ListFolder(const QString& folder, QStringList& names) override;
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override;
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override;
    std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder) override;
    QString FileVersionText(const QString& path, bool productVersion) override;
    bool IsOwnTemporaryFile(const QString& path) override;

    int ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type) override;
    std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error) override;
    int RenameOver(const QString& from, const QString& to) override;
    int MoveNoReplace(const QString& from, const QString& to) override;
    int RemoveFile(const QString& path) override;
    int MakeEmptiable(const QString& path) override;
    int RemoveFolder(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int CopyFileReporting(const QString& from, const QString& to, const FileCopyProgressFn& progress) override;
    int ParallelCopies() const override;
    int CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;
    int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) override;
    int SetMode(const QString& path, quint32 mode) override;

protected:
    std::shared_ptr<RootHandle> OpenRootHandle(const QString& path, int& error) override;

private:
    class FolderForFiles;
    class LocalRoot;
    /// Locate, with the root the path lies below (null when none).
    int locate(const QString& path, Place& place, bool makeMissing, std::shared_ptr<LocalRoot>* root);
    /// The held root that folder is or lies below (null when none).
    std::shared_ptr<LocalRoot> rootAtOrAbove(const QString& folder);
    /// Removes the stale part files of the folder before a write into it: once per job where
    /// the folder lies below a held root (the root remembers the folders it had cleaned), every
    /// time elsewhere. True when they are gone (the write need not look again).
    static bool cleanBeforeWrite(const plat::HeldFolder& folder, const std::shared_ptr<LocalRoot>& root);
    int copyFile(const QString& from, const QString& to, const FileCopyProgressFn& progress);
    /// RemoveFile (folder false) or RemoveFolder of path.
    int removeEntry(const QString& path, bool folder);
    /// The places of a rename's source and target: 0, or why one cannot be reached (EBUSY: a root).
    int locateRenamed(const QString& from, const QString& to, Place& source, Place& target);
    int copyOrLinkBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                        const QString& toRelative, bool link);
    /// The OpenedFile of fd once it shows a regular file (and, with looked, the file looked at
    /// before the open); null with error otherwise.
    static std::unique_ptr<OpenedFile> openedFile(plat::UniqueFd fd, const struct stat* looked, int& error);
};
