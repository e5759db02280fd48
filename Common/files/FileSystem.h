#pragma once
// One side's file system: everything the folder compare model reads (listings, status, file
// contents and versions) and everything the file operations, the undo engine, the sync engine
// and the saves change. The local disk is LocalFileSystem, on the one disk seam
// (platform/HeldFolder.h); a test hands the model or the engine an in-memory one
// (testsupport/MemoryFileSystem), and a remote side brings its own.
//
// Usage. A job holds the folders it works below as roots for as long as it runs:
//
//     HeldRoots roots(fs, {leftRoot, rightRoot});   // the compared folders, the sync pair,
//                                                   // the searched folder, a save's folder
//     fs.CopyFile(leftRoot + "/a/b.txt", rightRoot + "/a/b.txt");
//
// Each root is taken as given (a link on the way to it is followed, once, when it is held) and
// held open; every path below a root is then resolved from the held folder name by name without
// following a symbolic link: a link met on the way fails the call with ELOOP (a file with
// ENOTDIR), so no call reads or writes outside the roots even when a folder below them is
// swapped for a link meanwhile, and no path is resolved again from the root between a check and
// the write after it. A path below no root is taken as given up to its last name. The last name
// of a path is never followed by a call that changes it; the calls that read say whether they
// follow it. The tree calls hold the folder they work on as a root while they run.
//
// The calls fall in two kinds. The primitive calls (status, listings, opening a file for
// reading, making and removing one folder or file, a rename, one file's copy, times, a new file
// written beside its target and renamed over it) are what a side must give. The tree calls
// (counts and sizes below a folder, a tree's copy and removal, the removal of empty folders,
// the comparison with originals) are written once above the primitive calls here, for every
// side: the disk and the in-memory twin run the same tree code.
//
// Every int result is 0 or an errno unless said otherwise. Paths are full paths with "/". The
// model calls one file system from several worker threads at once: an implementation keeps no
// state between calls that is not locked. The calls work on whole folders and files (a listing
// in one call, a checksum through one OpenedFile), never per byte.
#include "Common/files/FolderEntries.h"
#include "platform/FileInfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ProgressSink;

/// What tells one state of a file from another: a write changes the size, the modification
/// time or at least the status-change time, which no one can set back.
struct FileIdentity {
    qint64 size = -1;
    plat::FileTime modified = 0;
    plat::FileTime changed = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// One file opened for reading.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;
    /// The identity of the open file. False when it cannot be read.
    virtual bool Identify(FileIdentity& identity) = 0;
    /// Reads up to size bytes: the count read, 0 at the end of the file, or -errno on failure.
    virtual qint64 Read(char* buffer, qint64 size) = 0;
    /// True when ReadAt may be called, from several threads at once.
    virtual bool CanReadAt() const { return false; }
    /// Reads up to size bytes at offset, as Read does, without moving the position of Read.
    virtual qint64 ReadAt(char* buffer, qint64 size, qint64 offset)
    {
        Q_UNUSED(buffer);
        Q_UNUSED(size);
        Q_UNUSED(offset);
        return -ENOSYS;
    }
};

/// One folder held open, in which the files of its listing are opened by name one after the
/// other: the folder's path is walked once, not once per file.
class OpenedFolder {
public:
    virtual ~OpenedFolder() = default;
    /// OpenListedFile of the entry name of this folder (one name, no "/").
    virtual std::unique_ptr<OpenedFile> OpenListedFile(const QString& name, bool listedRegular, int& error) = 0;
    /// Reads up to size bytes from the start of the entry name, listed as a regular file of its
    /// own, in one go where the file system can do that cheaper than OpenListedFile and a read:
    /// the bytes read (fewer only where the file ends), or an errno negated; *data points at
    /// them until the calling thread's next call. -ENOSYS: not here (open the file instead).
    /// Nothing is looked at but what the read returns: a caller that finds the result not fit
    /// for what it listed opens the file its usual way.
    virtual qint64 ReadListedFileStart(const QString& name, qint64 size, const char** data)
    {
        Q_UNUSED(name);
        Q_UNUSED(size);
        Q_UNUSED(data);
        return -ENOSYS;
    }
};

/// A new file written beside its target before it is renamed over it (RenameOver): on the
/// disk a part file (platform/PartFile.h: created exclusively with mode 0600, marked as the
/// suite's and held while it lives, so that only it, never a user's file of such a name, is
/// ever cleaned up or hidden). Removed when destroyed unless Keep was called once it took its
/// target's name (the mark goes then).
class TemporaryFile {
public:
    virtual ~TemporaryFile() = default;
    /// Its full path.
    virtual QString Path() const = 0;
    /// Writes all of bytes after what was written before: 0 or the errno.
    virtual int Write(const QByteArray& bytes) = 0;
    /// Gives it the permission bits mode and, when timesNs is given, the access and modification
    /// times timesNs[0] and [1] (Unix time in nanoseconds); then syncs it to the disk, so that
    /// every write has been told. 0 or the errno.
    virtual int Finish(quint32 mode, const std::int64_t* timesNs) = 0;
    /// It has taken its target's name: nothing is removed.
    virtual void Keep() = 0;
};

/// How far a folder copy is: the files (and links) copied so far, their bytes together with the
/// part of the file under way that is through, and the name of that file (empty at the end).
struct TreeCopyProgress {
    qint64 files = 0;
    qint64 bytes = 0;
    QString name;
};
/// Told before each file of a folder copy, between the chunks of a big file, and once when the
/// copy is over (with the totals). Returns true to stop the copy: the file under way is not
/// kept when it is cut short between chunks, and nothing after it is copied.
using TreeCopyProgressFn = std::function<bool(const TreeCopyProgress&)>;

/// Told between the chunks of one file's copy with the bytes through and the file's size;
/// returns true to stop the copy (the target then stays as it was).
using FileCopyProgressFn = std::function<bool(qint64 done, qint64 total)>;

/// The primitive calls of one side's file system: each reads or changes one item (a file, a
/// link or one folder's own entry), never a tree. A side (the disk, a test's memory, a remote
/// site's cache) is written by implementing these; callers that change single items take this
/// narrow interface.
class FileSystemPrimitives {
public:
    FileSystemPrimitives() = default;
    FileSystemPrimitives(const FileSystemPrimitives&) = delete;
    FileSystemPrimitives& operator=(const FileSystemPrimitives&) = delete;
    virtual ~FileSystemPrimitives() = default;

    // ---- Roots (see the top of this file) ---------------------------------------------------
    /// Holds the folder at path as a root until as many ReleaseRoot calls have come. 0, or the
    /// errno of a root that cannot be opened now (ENOENT: not there yet): it is held all the
    /// same and opened at the first use of a path below it, and while it cannot be opened every
    /// call below it fails with that errno. Prefer HeldRoots.
    virtual int HoldRoot(const QString& path);
    virtual void ReleaseRoot(const QString& path);

    // ---- Reading ----------------------------------------------------------------------------
    /// -1 missing, 0 a folder, 1 anything else (a file, or a symbolic link itself).
    virtual int Kind(const QString& path) = 0;
    /// The status of path, of what a link leads to when followLink (a dangling link is then
    /// missing). False, with out.exists false, when path is missing.
    virtual bool Status(const QString& path, plat::FileStat& out, bool followLink) = 0;
    /// The stamp of path itself (a symbolic link not followed: the link's own) and its type
    /// (st_mode & S_IFMT): 0, or the errno (ENOENT: missing). ENOSYS from a side that has no
    /// stamps.
    virtual int ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type)
    {
        Q_UNUSED(path);
        Q_UNUSED(type);
        stamp = {};
        return ENOSYS;
    }
    /// PathExists through this file system: false for an empty or missing path, true for
    /// anything that exists (a dangling link included).
    bool Exists(const QString& path) { return Kind(path) >= 0; }
    /// The target of the symbolic link path as written in it (never followed): 0, EINVAL when
    /// path is no link, or another errno (ENOSYS: this file system has no links).
    virtual int ReadLink(const QString& path, QString& target)
    {
        Q_UNUSED(path);
        target.clear();
        return ENOSYS;
    }
    /// GetPathType through this file system: 1 a file (also a link that leads to no folder), 0
    /// a folder (also through a link), -1 missing or empty.
    int PathType(const QString& path)
    {
        plat::FileStat st;
        if (Status(path, st, true))
            return st.isDir ? 0 : 1;
        return Kind(path) >= 0 ? 1 : -1;
    }
    /// Lists folder into entries (appended) as ListFolderEntries does: 0, or the errno of a
    /// folder that cannot be listed (entries then unchanged).
    virtual int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                           bool* sawDotDot) = 0;
    /// The names in a folder (all but "." and ".."; a link given as the folder is not followed).
    /// 0, or the errno of a folder that cannot be read.
    virtual int ListFolder(const QString& folder, QStringList& names) = 0;
    /// Opens path for reading; null with error (an errno value) when it cannot be opened or is
    /// no regular file (a folder, a pipe, a device), which is told from its status before any
    /// open. A symbolic link is read as the file it leads to (the listing shows that file's size
    /// and time); a link to anything but a regular file is not opened either. Opening never
    /// waits.
    virtual std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) = 0;
    /// OpenForRead of a file that a listing of its folder (ListFolder) saw as a regular file of
    /// its own (FolderEntry::isRegular), when listedRegular: the look before the open may then be
    /// left out, the type being checked on the opened file instead (what is no regular file by
    /// then is closed again unread, and a link that took the file's place is opened as
    /// OpenForRead would). Without listedRegular, OpenForRead itself. A file system whose
    /// OpenForRead does more than open (a test's faults, a wrapper) and that derives from one
    /// overriding this call overrides this call too.
    virtual std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error)
    {
        Q_UNUSED(listedRegular);
        return OpenForRead(path, error);
    }
    /// The folder at path held open for OpenedFolder::OpenListedFile of its entries, which then
    /// opens what OpenListedFile of the folder's path and the name would open. Never null: a
    /// folder that cannot be opened gives an object that opens each file by its path (and so
    /// tells each file's error). The default opens each file by its path through this object's
    /// OpenListedFile; a file system that overrides OpenForRead or OpenListedFile of one that
    /// overrides this call overrides this call too.
    virtual std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder);
    /// The "a.b.c.d" version text of a Windows program file (empty when it has none).
    virtual QString FileVersionText(const QString& path, bool productVersion) = 0;
    /// True when path is a temporary file of the suite's (TemporaryFile: a part file marked as
    /// the suite's when it was made, or its link), whether a writer still holds it or one that
    /// died left it: what every listing, view and scan leaves out. A user's file that merely has
    /// such a name is no such file. False from a side that makes none.
    virtual bool IsOwnTemporaryFile(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }

    // ---- Changing ---------------------------------------------------------------------------
    /// Moves from to to, never replacing: EEXIST when to exists. Within one file system a rename.
    /// Across file systems (EXDEV never comes back) a file is copied whole before the source
    /// goes, and stays when it was written to while it was copied; a folder goes entry by entry
    /// and only the folders it emptied are removed, so that what cannot be moved (such a file
    /// too), or came into the folder meanwhile, stays under from: the result is then its errno
    /// (ENOTEMPTY for what came in), the rest of the item is at to, and the program log names
    /// what stayed.
    virtual int MoveNoReplace(const QString& from, const QString& to) = 0;
    /// A new empty temporary file in folder, exclusively made (TemporaryFile); null with error
    /// (an errno) when it cannot be made. ENOSYS from a side that has none.
    virtual std::unique_ptr<TemporaryFile> CreateTemporaryFile(const QString& folder, int& error)
    {
        Q_UNUSED(folder);
        error = ENOSYS;
        return nullptr;
    }
    /// Renames the file from over to, replacing what is there, in one step that leaves to
    /// either old or new, and syncs the folder of to. 0 or the errno (ENOSYS: not here).
    virtual int RenameOver(const QString& from, const QString& to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
        return ENOSYS;
    }
    /// Removes a file or link; 0 when it is gone (also when it was missing).
    virtual int RemoveFile(const QString& path) = 0;
    /// Gives the owner the rights to list and empty the folder at path (never through a link),
    /// as the removal of a tree does where the folder's own bits keep its owner out; 0 when it
    /// has them. ENOSYS from a side that overrides every tree call that needs it.
    virtual int MakeEmptiable(const QString& path)
    {
        Q_UNUSED(path);
        return ENOSYS;
    }
    /// Removes one empty folder (never a link): 0 when it is gone (also when it was missing),
    /// ENOTEMPTY when something is in it, ENOTDIR when path is no folder. ENOSYS from a side
    /// that overrides every tree call that needs it.
    virtual int RemoveFolder(const QString& path)
    {
        Q_UNUSED(path);
        return ENOSYS;
    }
    /// Copies a file over to (replacing what is there), keeping its modification time and
    /// permission bits; a symbolic link is copied as a link; folders missing above to are made.
    /// to shows the copy only when complete.
    virtual int CopyFile(const QString& from, const QString& to) = 0;
    /// How many files of one folder a tree copy copies side by side (CopyFile from several
    /// threads at once); 1: one after the other. The disk answers a few: one thread alone waits
    /// on the kernel's copy of each small file in turn.
    virtual int ParallelCopies() const { return 1; }
    /// CopyFile telling progress (may be empty) between the chunks of the copy: a stop there
    /// keeps none of it (ECANCELED). The default tells the chunks of a regular file before it
    /// copies it whole with CopyFile; a side that can tell them as the bytes go overrides it.
    virtual int CopyFileReporting(const QString& from, const QString& to, const FileCopyProgressFn& progress);
    /// Copies the file at fromRelative below fromRoot to toRelative below toRoot as CopyFile
    /// does, resolving every name of the two relative paths ("/" between names) without
    /// following a symbolic link: a link met on the way fails with ELOOP or ENOTDIR, so the copy
    /// neither reads nor writes outside the two roots even when a folder below them is swapped
    /// for a link meanwhile (the roots themselves are taken as given). The folders missing above
    /// the target are made; a link at the target's place is replaced, never written through.
    /// The source must be a regular file: ENOTSUP for anything else.
    virtual int CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                              const QString& toRelative);
    /// Keeps the file at fromRelative below fromRoot under toRelative below toRoot as well, as
    /// CopyFileBelow does (the same paths, links and folders), but where both lie on one file
    /// system as a second name of the same file (a hard link), which writes no data: for a copy
    /// that is kept while the original name gets a new file (a backup before an overwrite that
    /// replaces the file by a rename). Where a second name cannot be made, or the file has one
    /// already (through which it could be written in place later), a copy.
    virtual int KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                              const QString& toRelative)
    {
        return CopyFileBelow(fromRoot, fromRelative, toRoot, toRelative);
    }
    /// Makes one folder (its parent must exist); EEXIST when the name is taken.
    virtual int MakeFolder(const QString& path) = 0;
    /// Gives the folder to the permission bits and times of the folder from.
    virtual int CopyFolderAttributes(const QString& from, const QString& to) = 0;
    /// Sets the access and modification times of path (a symbolic link itself, not what it
    /// leads to).
    virtual int SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified) = 0;
    /// Sets the permission bits of path (07777); a link is never followed (EOPNOTSUPP: a link
    /// has none). ENOSYS from a side without permission bits.
    virtual int SetMode(const QString& path, quint32 mode)
    {
        Q_UNUSED(path);
        Q_UNUSED(mode);
        return ENOSYS;
    }

protected:
    /// A side's hold on one root folder (the disk's descriptor, the memory's node).
    class RootHandle {
    public:
        virtual ~RootHandle() = default;
    };
    /// Opens the root folder at path as given, for holding: null with error when it cannot be
    /// opened now. A side without held folders answers ENOSYS (its paths are then taken as given).
    virtual std::shared_ptr<RootHandle> OpenRootHandle(const QString& path, int& error)
    {
        Q_UNUSED(path);
        error = ENOSYS;
        return nullptr;
    }
    /// The nearest root held above path (path itself is no root of its own: a root is taken as
    /// given), opened now when it could not be before; relative receives the rest of the path
    /// ("a/b"). Null when path lies below no root (error 0) or below one that cannot be opened
    /// (error its errno).
    std::shared_ptr<RootHandle> HeldRootAbove(const QString& path, QString& relative, int& error);

private:
    struct HeldRoot {
        QString path;   // normalised, without a trailing "/" (but "/")
        int holds = 0;
        std::shared_ptr<RootHandle> handle;
    };
    std::mutex m_rootsMutex;
    std::vector<HeldRoot> m_roots;
};

/// Leaves out of entries, a listing of folder, the suite's own temporary files
/// (IsOwnTemporaryFile), which no view or scan shows; a user's file of such a name stays.
void LeaveOutOwnTemporaryFiles(FileSystemPrimitives& fs, const QString& folder, std::vector<FolderEntry>& entries);

/// Holds the roots of a job on a file system while it lives (HoldRoot ... ReleaseRoot); empty
/// paths are passed over.
class HeldRoots {
public:
    HeldRoots(FileSystemPrimitives& fs, const QStringList& roots);
    ~HeldRoots();
    HeldRoots(const HeldRoots&) = delete;
    HeldRoots& operator=(const HeldRoots&) = delete;

private:
    FileSystemPrimitives& m_fs;
    QStringList m_roots;
};

/// One side's file system: its primitive calls, and the calls on whole trees (counts, sizes,
/// copies and removals of trees), written once here over the primitive calls for every side (no
/// side overrides them but to hand them on, as a wrapper does). Each holds the folder it works on
/// as a root while it runs, so a folder below it swapped for a link meanwhile is never followed.
class FileSystem : public FileSystemPrimitives {
public:
    /// FolderHasItemsQuick of folder, error receiving the errno of a folder that cannot be
    /// looked into (else 0). A tree call.
    virtual bool FolderHasItems(const QString& folder, int& error);
    /// CountFolderEntries of folder (0 when it cannot be listed); stop (may be null) ends the
    /// count early once set. A tree call.
    virtual qint64 CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop);
    /// GetFolderSize of folder: the bytes of the files below it (a link counts as the bytes of
    /// its target's text), count receiving the number of entries counted (folders too with
    /// countFolders); never through a link below it. A tree call.
    virtual qint64 FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders);
    /// Removes a folder with everything in it, as its owner may (whatever the bits of the
    /// folders below); 0 when it is gone (also when it was missing). A tree call.
    virtual int RemoveTree(const QString& path);
    /// Removes a folder and the folders below it only while no file (or link) is anywhere below
    /// it: ENOTEMPTY otherwise (empty folders below may be gone then); 0 when missing. A tree
    /// call.
    virtual int RemoveFolderWithoutFiles(const QString& path);
    /// Copies a folder tree into to (made when missing; merged into when there). skipMarkers
    /// leaves out files whose names begin "$diff" or "$mosquel". 0 when every entry was copied;
    /// ENOSPC, EIO... when one was not, ECANCELED when progress stopped it (*partial: something
    /// was copied all the same). progress (may be empty) is told how far the copy is; once the
    /// Cancel of window (the progress window of the running operation, may be null) is pressed,
    /// the copy ends after the entry under way. A tree call: folders are made, files (and links)
    /// copied one by one with CopyFile, and each folder given its source's attributes once
    /// filled; a big file is told between its chunks before it is copied, and a stop there
    /// copies none of it.
    virtual int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                         const TreeCopyProgressFn& progress, const ProgressSink* window);
    /// For a folder: true when every file (or link) anywhere below it is a copy of the entry at
    /// the same place below one of originals; for a file (or link): true when it is a copy of
    /// one of originals. A copy has the same kind, size and modification time (copies keep the
    /// time). False when one is not (put there or changed since), or a folder cannot be read.
    /// Undo backups ("$diffundo..." entries) below a folder are left out. A tree call.
    virtual bool HoldsOnlyCopiesOf(const QString& item, const QStringList& originals);
};
