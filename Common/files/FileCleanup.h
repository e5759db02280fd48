#pragma once
// Silent deletion of files: by name or wildcard pattern, with one retry, in a whole tree, and
// the removal of empty folders. Nothing goes to a trash folder; nothing asks or shows. Symbolic
// links are removed as entries and never followed.
#include <QtCore/QString>

/// True when name matches the file name pattern: "*" any run of characters, "?" any one
/// character, everything else itself (case counts, as names on this system differ by case); a
/// trailing ".*" also matches a name without extension, so "*.*" matches every name.
bool MatchesFilePattern(const QString& name, const QString& pattern);
/// Deletes the file at path, or, when the last part of the path holds "*" or "?", every file
/// of that folder whose name matches (a trailing ".*" also matches a name without extension,
/// so "*.*" matches every file); folders are never deleted. True when something matched and
/// all that matched is gone; false for an empty path, a folder, or nothing to delete.
bool ShellDeleteSilently(const QString& path);
/// With doDelete set, deletes the existing file unless it cannot be opened for reading or
/// another program holds it locked exclusively; when the delete fails, waits 2 seconds and
/// tries once more.
void DeleteFileWithRetry(bool doDelete, const QString& path);
/// Removes the folder when it holds no file (with recursive, sub-folders that hold no file
/// are removed first). True at once for an empty or missing path; otherwise true when the
/// path is no longer a folder.
bool RemoveEmptyFolders(const QString& folder, bool recursive);
/// Deletes the files matching pattern (ShellDeleteSilently) in folder and in every folder
/// below it, deepest first. Nothing for an empty or missing folder or an empty pattern.
/// Always true.
bool DeleteFilesByPatternInTree(const QString& folder, const QString& pattern);
