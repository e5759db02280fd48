#pragma once
// A file system for the undo engine's tests that does the work of another one (the disk unless
// given) but fails where a test says: a call can fail before it does anything (a full disk,
// permission denied, an I/O error) or, for the copy and removal of a folder tree, after doing
// part of its work.
#include "zandrel/undo/UndoDisk.h"

#include "testsupport/files/ForwardingFileSystem.h"

#include <QtCore/QString>

#include <functional>

enum class DiskCall { Kind, Move, RemoveFile, RemoveTree, RemoveFolders, CopyFile, CopyTree, MakeFolder, FolderAttributes };

struct DiskFault {
    int error = 0;         ///< errno to fail with; 0: no fault
    bool partial = false;  ///< CopyTree, RemoveTree: do part of the work first
};

class FaultyDisk : public testsupport::ForwardingFileSystem {
public:
    explicit FaultyDisk(FileSystem& inner = LocalFileSystem::Instance()) : ForwardingFileSystem(inner), m_real(inner) {}

    /// Asked before each call that changes the disk (not Kind) with the call and its first path.
    std::function<DiskFault(DiskCall call, const QString& path)> fault;
    /// Calls that failed, in order, as "call path".
    QStringList failures;

    int MoveNoReplace(const QString& from, const QString& to) override;
    int ListFolder(const QString& folder, QStringList& names) override { return m_real.ListFolder(folder, names); }
    int RemoveFile(const QString& path) override;
    int RemoveTree(const QString& path) override;
    int RemoveFolderWithoutFiles(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                 const TreeCopyProgressFn& progress, const ProgressSink* window) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;

private:
    DiskFault ask(DiskCall call, const QString& path);
    /// The file system the calls go to when they do not fail.
    FileSystem& m_real;
};
