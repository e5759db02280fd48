#pragma once
// A file system for tests that does the work of another one (the disk or a MemoryFileSystem)
// but fails the calls that change it where the test says: a full disk, permission denied, an
// I/O error, or another program acting just before a call. Only the primitive calls are
// forwarded; the tree calls (a folder tree's copy and removal, counts, sizes) are FileSystem's
// own, made over this object's primitive calls, so a tree call whose Nth primitive call fails
// is a tree call that stops part way, as one on a disk that fills up does.
//
// The test's function `before` is asked before each call that changes the disk (MakeFolder,
// MoveNoReplace, RemoveFile, RemoveFolder, MakeEmptiable, CopyFile, CopyFileBelow,
// KeepFileBelow, CopyFolderAttributes, SetTimes, CreateTemporaryFile, a temporary file's Write
// and Finish, RenameOver), with the calls numbered from 0 in the order made and the outermost
// tree call each is made in. It may act on the disk itself and returns the fault: an errno to
// fail with before anything is done (a Write first writes half its bytes, as on a disk that
// fills up), or with `done` the call made all the same and then told failed (a late error: a
// failed close or sync). Reading calls are never failed. Calls that change the disk come from one thread at a time (reading calls from any).
#include "Common/files/FileSystem.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace testsupport {

/// The calls a fault can be put on: the primitive calls that change the disk, then the tree
/// calls they may be made in.
enum class FsCall {
    Move,
    RemoveFile,
    RemoveFolder,
    MakeEmptiable,
    CopyFile,
    CopyFileBelow,
    KeepFileBelow,
    MakeFolder,
    FolderAttributes,
    SetTimes,
    CreateTemp,
    Write,
    Finish,
    RenameOver,
    CopyTree,
    RemoveTree,
    RemoveFolders,
};

/// One call about to be made.
struct FsCallInfo {
    FsCall call = FsCall::Move;
    /// The call's first path (the source of a move or copy; the full source path of the copies
    /// below a root) and its second one (the target; empty for a call of one path).
    QString path;
    QString to;
    /// The number of the call among the calls that change the disk, from 0.
    int number = 0;
    /// The outermost tree call this call is made in (CopyTree, RemoveTree, RemoveFolders) with
    /// its first path, and the number of this call within it from 0; outer is call itself,
    /// outerPath path and inOuter 0 when it is made in none.
    FsCall outer = FsCall::Move;
    QString outerPath;
    int inOuter = 0;
    bool inTree() const { return outer != call; }
};

struct FsFault {
    int error = 0;      ///< errno to fail with; 0: no fault
    bool done = false;  ///< the call is made first, then told failed (with its own error if it had one)
};

class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : m_inner(inner) {}
    FileSystem& inner() const { return m_inner; }

    /// Asked before each call that changes the disk; empty: no faults.
    std::function<FsFault(const FsCallInfo& call)> before;
    /// The calls that failed, in order, as "Call path" of the outermost call each was made in
    /// (one line for a tree call however many of its calls failed).
    QStringList failures;
    /// Calls that change the disk asked about so far.
    int calls = 0;

    static const char* CallName(FsCall call);

    int HoldRoot(const QString& path) override { return m_inner.HoldRoot(path); }
    void ReleaseRoot(const QString& path) override { m_inner.ReleaseRoot(path); }
    int Kind(const QString& path) override { return m_inner.Kind(path); }
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override
    {
        return m_inner.Status(path, out, followLink);
    }
    int ReadLink(const QString& path, QString& target) override { return m_inner.ReadLink(path, target); }
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot) override
    {
        return m_inner.ListFolder(folder, followLink, entries, sawDotDot);
    }
    int ListFolder(const QString& folder, QStringList& names) override { return m_inner.ListFolder(folder, names); }
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override
    {
        return m_inner.OpenForRead(path, error);
    }
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override
    {
        return m_inner.OpenListedFile(path, listedRegular, error);
    }
    std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder) override
    {
        return m_inner.OpenFolderForFiles(folder);
    }
    QString FileVersionText(const QString& path, bool productVersion) override
    {
        return m_inner.FileVersionText(path, productVersion);
    }

    bool IsOwnTemporaryFile(const QString& path) override { return m_inner.IsOwnTemporaryFile(path); }
    int SetMode(const QString& path, quint32 mode) override { return m_inner.SetMode(path, mode); }
    int ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type) override
    {
        return m_inner.ItemStamp(path, stamp, type);
    }
    std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error) override;
    int RenameOver(const QString& from, const QString& to) override;
    int MoveNoReplace(const QString& from, const QString& to) override;
    int RemoveFile(const QString& path) override;
    int MakeEmptiable(const QString& path) override;
    int RemoveFolder(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;
    int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) override;

    // The tree calls only note that their primitive calls are made in them.
    int RemoveTree(const QString& path) override;
    int RemoveFolderWithoutFiles(const QString& path) override;
    int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                 const TreeCopyProgressFn& progress, const ProgressSink* window) override;

protected:
    /// Makes the call through doIt unless the test fails it before: the call's result, or the
    /// fault's errno.
    int faulty(FsCall call, const QString& path, const QString& to, const std::function<int()>& doIt);

private:
    /// Notes a tree call for the calls made in it while it runs.
    class InTree;
    /// A temporary file of the inner file system whose writes ask too.
    class Temporary;

    FileSystem& m_inner;
    int m_treeDepth = 0;
    FsCall m_outer = FsCall::Move;
    QString m_outerPath;
    int m_inOuter = 0;
    bool m_outerFailed = false;
};

} // namespace testsupport
