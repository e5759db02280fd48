#pragma once
// Small functions of the FTP compare program: the newest entry of a recent-folders key with
// unwanted entries purged, existence and size tests, the Unicode text probe and a folder tree
// listed into a string list.
#include <QtCore/QString>
#include <QtCore/QStringList>

/// The newest entry of the HKCU key keyPath ("MRU%.2d" values, newest highest) whose text does
/// not begin with prefix (case ignored; an empty prefix keeps every entry). Entries that do
/// begin with it, and empty ones unless allowEmpty, are deleted from the key. Empty when none
/// is kept or the key is missing.
QString RegGetLastMRUEntry(const QString& keyPath, const QString& prefix, bool allowEmpty);

/// True when path exists; size receives its size when its status can be read.
bool GetExistingFileSize(const QString& path, qint64* size);

/// True for an existing folder (or file). With exactCase, an entry whose name on disk differs
/// from the last name of path only in letter case is stale: it is deleted, and the result is
/// false, but only when it lies below deleteRoot (the cache root); anywhere else nothing is
/// deleted and the result is false all the same.
bool IsExistingFolder(const QString& path, bool exactCase, const QString& deleteRoot);

/// 1 when the file holds Unicode text (a byte-order mark, UTF-16 by its zero bytes, or an XML
/// declaration naming a Unicode encoding), 0 for 8-bit text, binary content or a short file,
/// below 0 when it cannot be read.
int IsUnicodeTextFile(const QString& path);

/// True with the size (0 for a folder) when the path can be looked at; false for an empty or
/// missing path. A file that cannot be opened for lack of rights gives true and 0.
bool GetFileSizeAllowLocked(const QString& path, qint64* size);

/// Appends the relative names below root (+ "/" + relative when not empty): folders (not those
/// beginning ".") with a trailing "/" when includeFolders, files always; lower-cased when asked;
/// into sub-folders when recurse (links never followed).
void ListFolderFilesRecursive(const QString& root, const QString& relative, QStringList& list, bool includeFolders,
                              bool lowerCase, bool recurse);
