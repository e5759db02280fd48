#pragma once
// Whole folder trees: delete, copy with progress and Cancel, move, size and item count, and
// the test whether a folder holds anything that matters.
//
// Every walk takes all entries but "." and ".." (dot-folders such as ".git" included) and
// never follows a symbolic link into a folder: a link is an entry of its own, which a delete
// removes, a copy re-creates as a link, a move moves, and a size counts by its own size.
//
// Undo backups (names beginning "$diffundo") and the FTP compare program's marker and backup
// names (beginning "$mosquel") are treated specially, as each function says.
#include "Common/feedback/ProgressSink.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// Deletes the tree, read-only parts included. True when no folder is left at the path; true
/// at once for an empty or missing path. A symbolic link given as the path is removed itself;
/// the root "/" is refused (false).
bool DeleteDirectory(const QString& path);

/// True when target is source or lies below it, links and ".." resolved as far as the paths
/// exist: copying or moving a tree into itself would walk into its own copy without end.
bool TargetInsideSource(const QString& source, const QString& target);

/// Copies the tree below source into target (created with its missing parents; an existing
/// target is merged into, its files replaced). Files and links keep modification time and
/// permission bits; folders the copy creates get theirs once their content is in (folders
/// merged into keep their own). Each file appears under its name only when it is complete.
/// - errorText: a line (LogError's line: the source path, the system error code and message)
///   and "\n" is appended per item that could not be copied;
/// - skipMarkerFiles: files whose names begin "$diff" or "$mosquel" (any case) are left out;
/// - progress: the progress window of the running operation (null: none);
/// - stepProgress: progress is stepped once per file and asked between the chunks of a
///   big file, and Cancel stops the copy (the partial file is removed);
/// - topLevel: kept for callers; every call is a whole copy.
/// Returns COPYDIR_ALL when every item was copied, COPYDIR_SOME when some were, COPYDIR_NONE
/// when none were (or for an empty or missing source, an empty target, or a target inside the
/// source), COPYDIR_CANCELLED when stepping and Cancel was pressed. A cancelled progress window
/// ends the listings early also without stepping; the result then says what was copied.
int CopyDirectory(const QString& source, const QString& target, QString& errorText, bool skipMarkerFiles,
                  ProgressSink* progress, bool stepProgress, bool topLevel = true);

/// Moves the tree: in one rename when the file system allows, else entry by entry (folders,
/// empty ones included, are created at the target with their modes and times, files are
/// moved across, emptied source folders removed). A file that cannot be moved, that came into a
/// source folder after it was listed, or that was written to while it was copied across, stays
/// and is logged. True when the source no
/// longer exists; true at once (nothing done) for an empty or missing source or an empty
/// target; false for a target inside the source. No progress.
/// topLevel: kept for callers; every call is a whole move.
bool MoveDirectory(const QString& source, const QString& target, bool topLevel = true);

/// The move of a folder to another file system: entry by entry, as MoveDirectory's, to a target
/// that must not exist (EEXIST; the folders above it must). Each file or link is copied whole
/// and then removed, each source folder is removed once empty; what cannot be moved, what came
/// into a source folder after it was listed, and a file written to while it was copied (its
/// copy dropped, kSourceChangedError) stay in the source. Returns 0 when the
/// source is gone; otherwise the errno of the first failure, or ENOTEMPTY when all that stayed
/// came in meanwhile, and stayed (when given) gets the path of every entry left below the
/// source (each folder with nothing below it counts as one), each also logged.
int MoveFolderEntryByEntry(const QString& source, const QString& target, QStringList* stayed);
/// The same for the entry fromName of the folder open on fromFolderFd, moved to toName in the
/// folder open on toFolderFd, so that no path is resolved again; fromPath and toPath name them
/// in the log and in stayed.
int MoveFolderEntryByEntryAt(int fromFolderFd, const QByteArray& fromName, int toFolderFd, const QByteArray& toName,
                             const QByteArray& fromPath, const QByteArray& toPath, QStringList* stayed);

/// Total size in bytes of the files of the folder, raising count per file and, with
/// countFolders, per sub-folder; recursive descends into sub-folders. Files beginning
/// "$diffundo" or "$mosquelmosquelupdated" (any case) are neither counted nor measured.
qint64 GetFolderSize(const QString& path, qint64& count, bool recursive, bool countFolders);

/// Total size of a list of paths separated by "|": folders by GetFolderSize (recursive, with
/// countFolders), files by their size (not counted). 0 for an empty list.
qint64 GetPathsTotalSize(const QString& paths, qint64& count, bool countFolders);

/// True when the folder holds an item that is not a marker: a sub-folder whose name holds
/// neither "$diffundo" nor "$mosquelbu", or a file whose name begins (any case) with neither
/// "$diffundo" nor "$mosquelmosquelupdated". True for a path ending in ":"; false for a file,
/// a missing path or a folder that cannot be listed.
bool FolderHasItems(const QString& path);
/// The marker files of FolderHasItems: the name begins (ASCII case ignored) with "$diffundo"
/// or "$mosquelmosquelupdated".
bool IsMarkerFileName(const QByteArray& name);
/// The marker folders of FolderHasItems: the name holds "$diffundo" or "$mosquelbu".
bool IsMarkerFolderName(const QByteArray& name);
/// True for a name (not a path) that an undo backup bears: it begins "$diffundo", ASCII case
/// ignored.
bool IsUndoBackupFileName(const QString& name);
