#pragma once
// Small file and path helpers: existence and kind of a path, single-file copy, move and delete,
// sizes, times and versions as text, path and name handling, temporary names. Paths use "/".
// Failures are results (false, -1, 0 or an empty text); the system error of a failed call is
// left in errno for the caller's log line.
#include "Common/text/FileTextFormat.h"
#include "platform/FileInfo.h"

#include <QtCore/QString>

#include <cstdint>

// ---- Existence and kind ------------------------------------------------------------------

/// False for an empty or missing path; true for anything that exists (a dangling symbolic
/// link included).
bool PathExists(const QString& path);
/// 1 a file (also a symbolic link that leads to no folder), 0 a folder (also through a link),
/// -1 missing or empty.
int GetPathType(const QString& path);
/// True when the path is a folder (through a link too).
bool IsDirectory(const QString& path);
/// True for an existing path that is not a folder.
bool CanOpenFile(const QString& path);
/// As PathExists; size is the file's size, 0 for a folder or a missing path.
bool GetFileSizeIfExists(const QString& path, qint64& size);
/// False for an empty or missing path, else true; for a file, actual becomes its absolute path
/// (or stays the argument when that is already it); for a folder actual is left as it was.
bool GetActualPathName(const QString& path, QString& actual);
/// True when the file exists and has no user write bit.
bool IsReadOnlyFile(const QString& path);

// ---- Single files --------------------------------------------------------------------------

/// Copies source over target, creating the target's folder chain; the copy keeps modification
/// time and permission bits and appears under the target name only when complete. A symbolic
/// link is copied as a link. True on success.
bool CopyFileEx2(const QString& source, const QString& target);
/// True at once for an empty or missing path; deletes the file (a read-only one too); true
/// when it is gone.
bool DeleteFileForce(const QString& path);
/// Clears read-only (gives the user write bit back). True on success.
bool ClearFileAttributes(const QString& path);
/// Moves or renames source to target, replacing a target file; across file systems by a
/// copy that is synced to disk before the source is deleted. True on success.
bool MoveFileReplace(const QString& source, const QString& target);
/// Creates the file (and missing parent folders) or empties an existing one. True on success.
bool CreateEmptyFile(const QString& path);
/// Empties the file when it exists and its size is at least limit. True when it was emptied.
bool TruncateFileIfTooBig(const QString& path, quint32 limit);

// ---- Sizes, times, versions, disk space -----------------------------------------------------

/// The file's size, -1 when it is missing or a folder.
qint64 GetFileSize64(const QString& path);
/// The size as text (FormatFileSizeText); size receives GetFileSize64.
QString GetFileSizeText(const QString& path, qint64& size);
/// size (the file's own size, GetFileSize64, when -1) as FormatFileSizeText writes it: "n bytes",
/// "n KB", "n.nn MB", "n.nn GB", "n.nn TB".
QString GetSizeText(const QString& path, std::int64_t size);
/// The last-write time; false when the path is missing or its status cannot be read.
bool GetFileLastWriteTime(const QString& path, plat::FileTime& time);
/// The last-write time in local time: "MM/DD/YYYY HH:MM:SS", year first "YYYY/MM/DD HH:MM:SS",
/// or without the seconds; empty for an empty, missing or unreadable path.
QString GetFileTimeText(const QString& path, bool withSeconds, bool yearFirst);
/// A file time in local time as GetFileTimeText writes it; empty when it has no local time.
QString FileTimeToLocalText(plat::FileTime time, bool withSeconds, bool yearFirst);
/// Last-write time of path1 against path2 in whole seconds: 1 later, -1 earlier, 0 the same
/// (with tolerance: within 5 seconds); 0 when either time cannot be read.
int CompareFileTimes(const QString& path1, const QString& path2, bool tolerance);
/// "a.b.c.d" of the file (or product) version in a Windows program's version resource; empty
/// for a missing path or a file without one.
QString GetFileVersionText(const QString& path, bool productVersion);
/// Free bytes on the file system of path (empty: the temporary folder); 0 and a log line on
/// failure.
qint64 GetDiskFreeSpace64(const QString& path);

// ---- Paths and names ------------------------------------------------------------------------

/// The path with "%NAME%" expanded, made absolute and cleaned; an empty path as it is.
QString GetLongFullPathName(const QString& path);
/// The private temporary folder (see platform/TempFolder.h); raw false: as a full path.
/// "" when there is none.
QString GetTempFolder(bool raw);
/// A new empty file prefix + unique part + "." + extension in the temporary folder, created
/// exclusively (mode 0600) so that no one else can take the name. "" on failure.
QString MakeTempFileNameWithPrefix(const QString& prefix, const QString& extension);
QString MakeTempFileName(const QString& extension);
/// A new empty file "<temp>/<log stamp>_<counter, 8 digits>[_<source extension>].ps", created
/// exclusively; the counter rises once per name. "" on failure.
QString MakeTempPSFileName(const QString& sourceName);
/// The part after the last "/"; the whole path when there is none.
QString GetFileNameFromPath(const QString& path);
/// Removes one trailing "/", never turning "/" into "".
void RemoveTrailingBackslash(QString& path);
/// Removes the double quotes around a text that begins and ends with one.
void StripQuotes(QString& text);
/// ".." removes the last level (-1 and no change when there is none); another name is appended
/// as a level. An empty path or name changes nothing. Returns 0.
int ChangePathLevel(QString& path, const QString& name);
/// The name without \ / : * ? " < > |; when one was removed and warn is set, an error box
/// lists them.
QString RemoveIllegalFileNameChars(const QString& name, bool warn);
