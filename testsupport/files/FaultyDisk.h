#pragma once
// The fault double of the undo engine's tests and of the operations and renames over it: a
// FaultyFileSystem over another file system (the disk unless given) whose faults are put on the
// calls the engine makes, by kind and first path. A fault on a call that changes one item fails
// it before it does anything (a full disk, permission denied, an I/O error); a fault on the copy
// or removal of a folder tree fails the calls the tree call makes from its first on, or with
// partial from its second on, so that part of the work is done first, as on a disk that fills
// up or a folder whose rights change half way.
#include "Common/files/LocalFileSystem.h"
#include "testsupport/files/FaultyFileSystem.h"

#include <QtCore/QString>

#include <functional>

enum class DiskCall { Kind, Move, RemoveFile, RemoveTree, RemoveFolders, CopyFile, CopyTree, MakeFolder, FolderAttributes };

struct DiskFault {
    int error = 0;         ///< errno to fail with; 0: no fault
    bool partial = false;  ///< CopyTree, RemoveTree, RemoveFolders: do part of the work first
};

class FaultyDisk : public testsupport::FaultyFileSystem {
public:
    explicit FaultyDisk(FileSystem& inner = LocalFileSystem::Instance());

    /// Asked once before each call that changes the disk (not Kind), with the call and its
    /// first path (the source of a move or copy, the folder given attributes); a tree call is
    /// asked about once, before the first change it makes. failures (FaultyFileSystem) names
    /// the calls that failed.
    std::function<DiskFault(DiskCall call, const QString& path)> fault;

private:
    testsupport::FsFault decide(const testsupport::FsCallInfo& info);
    /// The fault of the tree call under way.
    DiskFault m_treeFault;
};
