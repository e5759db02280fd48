/*
 * Wraps another file system and passes the calls on with their arguments and results unchanged,
 * keeping no state beyond a reference to it. A test derives from it, overrides the calls it wants
 * to watch or fail, and calls the base version to go on. The tree calls are passed on whole as
 * well, so they run inside the wrapped file system over that object's own primitive calls, and not
 * over the overrides of a derived class.
 */
#pragma once
// A file system that hands every call to another one: the base of a test's file system that
// counts, or fails, some calls and leaves the rest to the disk or to a MemoryFileSystem.
#include "Common/files/FileSystem.h"

namespace testsupport {

// An override of CopyFile or RemoveFile here does not see the files that CopyTree or RemoveTree
// handles. A test that needs a fault in the middle of a tree call wants FaultyFileSystem, which
// makes the tree calls over its own primitives.
class ForwardingFileSystem : public FileSystem {
public:
    // Takes no ownership: inner has to outlive this object.
    explicit ForwardingFileSystem(FileSystem& inner) : m_inner(inner) {}
    // Gives direct access past the overrides of a derived class, so a test can prepare or inspect
    // items without being counted or failed.
    FileSystem& inner() const { return m_inner; }

    // Roots are held by the inner file system, which is also the one that resolves the paths. An
    // override of this or of ReleaseRoot has to pass both on, or the inner holds and releases no
    // longer match.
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
    // The two ListFolder overloads are separate virtual calls. Overriding one leaves the other
    // forwarding, and hides its name for calls made through the derived type.
    int ListFolder(const QString& folder, QStringList& names) override { return m_inner.ListFolder(folder, names); }
    bool FolderHasItems(const QString& folder, int& error) override { return m_inner.FolderHasItems(folder, error); }
    qint64 CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop) override
    {
        return m_inner.CountEntries(folder, recursive, stop);
    }
    qint64 FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders) override
    {
        return m_inner.FolderSize(folder, count, recursive, countFolders);
    }
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override
    {
        return m_inner.OpenForRead(path, error);
    }
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override
    {
        return m_inner.OpenListedFile(path, listedRegular, error);
    }
    QString FileVersionText(const QString& path, bool productVersion) override
    {
        return m_inner.FileVersionText(path, productVersion);
    }
    bool IsOwnTemporaryFile(const QString& path) override { return m_inner.IsOwnTemporaryFile(path); }

    int ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type) override
    {
        return m_inner.ItemStamp(path, stamp, type);
    }
    // The object returned is the inner file system's own, so its writes do not come back through
    // this class. To count or fail them a derived class has to wrap the returned file.
    std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error) override
    {
        return m_inner.CreateTemporaryFile(folder, error);
    }
    int RenameOver(const QString& from, const QString& to) override { return m_inner.RenameOver(from, to); }
    int MoveNoReplace(const QString& from, const QString& to) override { return m_inner.MoveNoReplace(from, to); }
    int RemoveFile(const QString& path) override { return m_inner.RemoveFile(path); }
    int MakeEmptiable(const QString& path) override { return m_inner.MakeEmptiable(path); }
    int RemoveTree(const QString& path) override { return m_inner.RemoveTree(path); }
    int RemoveFolder(const QString& path) override { return m_inner.RemoveFolder(path); }
    int RemoveFolderWithoutFiles(const QString& path) override { return m_inner.RemoveFolderWithoutFiles(path); }
    int CopyFile(const QString& from, const QString& to) override { return m_inner.CopyFile(from, to); }
    int CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override
    {
        return m_inner.CopyFileBelow(fromRoot, fromRelative, toRoot, toRelative);
    }
    int KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                      const QString& toRelative) override
    {
        return m_inner.KeepFileBelow(fromRoot, fromRelative, toRoot, toRelative);
    }
    int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                 const TreeCopyProgressFn& progress, const ProgressSink* window) override
    {
        return m_inner.CopyTree(from, to, skipMarkers, partial, progress, window);
    }
    int MakeFolder(const QString& path) override { return m_inner.MakeFolder(path); }
    int CopyFolderAttributes(const QString& from, const QString& to) override
    {
        return m_inner.CopyFolderAttributes(from, to);
    }
    int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) override
    {
        return m_inner.SetTimes(path, accessed, modified);
    }
    int SetMode(const QString& path, quint32 mode) override { return m_inner.SetMode(path, mode); }
    bool HoldsOnlyCopiesOf(const QString& item, const QStringList& originals) override
    {
        return m_inner.HoldsOnlyCopiesOf(item, originals);
    }

private:
    FileSystem& m_inner;
};

} // namespace testsupport
