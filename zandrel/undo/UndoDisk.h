#pragma once
// The file-system work of the undo engine, behind a small interface: the engine sets items
// aside, puts them back, removes copies and makes folders only through it. RealUndoDisk does
// the work on the disk through the platform and the common file functions; a test gives the
// engine a disk that fails on demand.
//
// Every result is 0 or an errno. Paths are full paths with "/".
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class ProgressSink;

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

class UndoDisk {
public:
    virtual ~UndoDisk() = default;

    /// -1 missing, 0 a folder, 1 anything else (a file, or a symbolic link itself).
    virtual int Kind(const QString& path) = 0;
    /// Moves from to to, never replacing: EEXIST when to exists. Within one file system a rename.
    /// Across file systems (EXDEV never comes back) a file is copied whole before the source
    /// goes, and stays when it was written to while it was copied (kSourceChangedError,
    /// Common/files/FileCopy.h); a folder goes entry by entry and only the folders it emptied
    /// are removed, so that what cannot be moved (such a file too), or came into the folder
    /// meanwhile, stays under from: the result is then its errno (ENOTEMPTY for what came in),
    /// the rest of the item is at to, and the program log names what stayed.
    virtual int MoveNoReplace(const QString& from, const QString& to) = 0;
    /// The names in a folder (all but "." and ".."; a link given as the folder is not followed).
    /// 0, or the errno of a folder that cannot be read.
    virtual int ListFolder(const QString& folder, QStringList& names) = 0;
    /// Removes a file or link; 0 when it is gone (also when it was missing).
    virtual int RemoveFile(const QString& path) = 0;
    /// Removes a folder with everything in it; 0 when it is gone (also when it was missing).
    virtual int RemoveTree(const QString& path) = 0;
    /// Removes a folder and the folders below it only while no file (or link) is anywhere below
    /// it: ENOTEMPTY otherwise (empty folders below may be gone then); 0 when missing.
    virtual int RemoveFolderWithoutFiles(const QString& path) = 0;
    /// Copies a file over to (replacing what is there); to shows the copy only when complete.
    virtual int CopyFile(const QString& from, const QString& to) = 0;
    /// Copies a folder tree into to (made when missing; merged into when there). skipMarkers
    /// leaves out files whose names begin "$diff" or "$mosquel". 0 when every entry was copied;
    /// ENOSPC, EIO... when one was not, ECANCELED when progress stopped it (*partial: something
    /// was copied all the same). progress (may be empty) is told how far the copy is; once the
    /// Cancel of window (the progress window of the running operation, may be null) is pressed,
    /// the copy ends after the entry under way.
    virtual int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                         const TreeCopyProgressFn& progress, const ProgressSink* window) = 0;
    /// Makes one folder (its parent must exist); EEXIST when the name is taken.
    virtual int MakeFolder(const QString& path) = 0;
    /// Gives the folder to the permission bits and times of the folder from.
    virtual int CopyFolderAttributes(const QString& from, const QString& to) = 0;
    /// For a folder: true when every file (or link) anywhere below it is a copy of the entry at
    /// the same place below one of originals; for a file (or link): true when it is a copy of
    /// one of originals. A copy has the same kind, size and modification time (copies keep the
    /// time). False when one is not (put there or changed since), or a folder cannot be read.
    /// Undo backups ("$diffundo..." entries) below a folder are left out.
    virtual bool HoldsOnlyCopiesOf(const QString& item, const QStringList& originals) = 0;
};

/// The disk itself: platform/RenameNoReplace.h for the moves, Common/files for the rest.
class RealUndoDisk : public UndoDisk {
public:
    int Kind(const QString& path) override;
    int MoveNoReplace(const QString& from, const QString& to) override;
    int ListFolder(const QString& folder, QStringList& names) override;
    int RemoveFile(const QString& path) override;
    int RemoveTree(const QString& path) override;
    int RemoveFolderWithoutFiles(const QString& path) override;
    int CopyFile(const QString& from, const QString& to) override;
    int CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                 const TreeCopyProgressFn& progress, const ProgressSink* window) override;
    int MakeFolder(const QString& path) override;
    int CopyFolderAttributes(const QString& from, const QString& to) override;
    bool HoldsOnlyCopiesOf(const QString& item, const QStringList& originals) override;
};
