#pragma once
// A file system kept in memory, for tests of the model, the undo engine and the file operations
// that need no disk: folders, files with their bytes, symbolic links, permission bits and times.
// Names are byte strings (a path crosses in through platform/PathEncoding.h, so a name that is
// no UTF-8 keeps its bytes). It fails on demand, as a normal user never can make a disk fail:
//
//   SetSpaceLeft(n)          a full disk: a write that takes the bytes stored past n fails with
//                            ENOSPC (a file copy is then not kept at all)
//   SetReadOnly(path)        a read-only file system from path down: every change there EROFS
//   mode bits                a folder without 0200 refuses changes in it (EACCES), one without
//                            0400 its listing, a file without 0400 its open for reading
//   FailPath(path, errno)    every call that reaches path (or below it) fails with errno
//
// The permission bits hold for every caller (there is no root here). Calls are locked: the model
// reads through it from several threads. The tree calls (copies, counts, sizes) are the file
// system's own, written over the calls here, as on the disk. Roots are held as on the disk: a
// root's folder is kept (renamed or not), and a link on the way below it fails with ELOOP.
// Temporary files are part files named as on the disk and marked as the suite's while they live
// under that name.
#include "Common/files/FileSystem.h"

#include "testsupport/TreeBuilder.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>

namespace testsupport {

class MemoryFileSystem : public FileSystem, public TreeTarget {
public:
    MemoryFileSystem();
    ~MemoryFileSystem() override;

    // ---- Faults -------------------------------------------------------------------------------
    /// Bytes that may still be stored (file contents); -1 (the start): no limit.
    void SetSpaceLeft(qint64 bytes);
    /// The bytes of all files together.
    qint64 BytesStored() const;
    /// Changes at or below path fail with EROFS (empty: none).
    void SetReadOnly(const QString& path);
    /// Every call that reaches path or anything below it fails with error (0 lifts it).
    void FailPath(const QString& path, int error);

    // ---- TreeTarget: building a tree for a test -------------------------------------------------
    bool makeFolders(const QString& path) override;
    bool writeFile(const QString& path, const QByteArray& content) override;
    bool makeSymlink(const QString& path, const QString& target) override;
    bool setTimes(const QString& path, qint64 unixSeconds) override;
    bool setMode(const QString& path, unsigned int mode) override;
    QByteArray readFile(const QString& path) override;
    /// The target of a symbolic link as written ("" when path is no link).
    QByteArray linkTarget(const QString& path);

    // ---- FileSystem ---------------------------------------------------------------------------
    int Kind(const QString& path) override;
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override;
    int ReadLink(const QString& path, QString& target) override;
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override;
    int ListFolder(const QString& folder, QStringList& names) override;
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override;
    /// Always empty: no program file here carries a version.
    QString FileVersionText(const QString& path, bool productVersion) override;

    bool IsOwnTemporaryFile(const QString& path) override;

    int MoveNoReplace(const QString& from, const QString& to) override;
    std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error) override;
    int RenameOver(const QString& from, const QString& to) override;
    int RemoveFile(const QString& path) override;
    int MakeEmptiable(const QString& path) override;
    int RemoveFolder(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;
    int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) override;
    int SetMode(const QString& path, quint32 mode) override;

    struct Node;

protected:
    std::shared_ptr<RootHandle> OpenRootHandle(const QString& path, int& error) override;

private:
    class Temporary;
    class MemoryRoot;
    using NodePtr = std::shared_ptr<Node>;
    /// Where a path leads: its node (null when missing), its folder and its last name.
    struct Found {
        NodePtr node;
        NodePtr parent;
        QByteArray name;
        QByteArray path;   ///< the path without links, "." and ".."
        int error = 0;     ///< why the folder of the name cannot be reached (else 0)
    };
    Found find(const QString& path, bool followLast) const;
    /// The source and the target of a rename: 0, or why one cannot be reached (ENOENT: no source).
    int findRenamed(const QString& from, const QString& to, Found& source, Found& target) const;
    /// The name in folder (at folderPath), node what it holds there (null: missing).
    static Found foundAt(const NodePtr& folder, const QByteArray& folderPath, const QByteArray& name, const NodePtr& node);
    /// Finds folder as a listing does: 0, or the errno of a folder that cannot be listed.
    int readableFolder(const QString& folder, bool followLink, Found& at) const;
    Found findBytes(const QByteArray& path, bool followLast, int depth) const;
    /// find below a held root: no link on the way (ELOOP), nor at the last name without followLast.
    Found findBelow(const MemoryRoot& root, const QString& relative, bool followLast) const;
    int faultAt(const QByteArray& path) const;
    int canChange(const Found& at) const;
    int reserve(qint64 bytes);
    void release(qint64 bytes);
    qint64 bytesBelow(const NodePtr& node) const;
    NodePtr newNode(int type) const;
    void listNode(const NodePtr& folder, const QByteArray& path, std::vector<FolderEntry>& entries) const;

    mutable std::recursive_mutex m_mutex;
    NodePtr m_root;
    qint64 m_spaceLeft = -1;
    QByteArray m_readOnly;
    QHash<QByteArray, int> m_failing;
    mutable quint64 m_nextInode = 1;
    quint64 m_device;
};

} // namespace testsupport
