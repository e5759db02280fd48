#pragma once
// Renaming that never replaces: the move of an entry to a name that must be free. Undo backups
// are set aside and put back with it, so one backup never takes the place of another file and a
// restore never lands on something that appeared at the original name meanwhile.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// Renames from to to (both on one file system) only when to does not exist, in one step where
/// the file system can (renameat2 with RENAME_NOREPLACE). Where it cannot (EINVAL), a file or link
/// is linked under the new name and unlinked under the old, and a folder is renamed over an empty
/// folder made for it under the new name; never by a plain rename. Returns 0, EEXIST when to
/// exists, EXDEV across file systems, or the errno of another failure (nothing changed then).
int renameNoReplace(const QString& from, const QString& to);
int renameNoReplace(const QByteArray& from, const QByteArray& to);

/// The way renameNoReplace takes on a file system without RENAME_NOREPLACE (for its tests).
int renameNoReplaceByLink(const QByteArray& from, const QByteArray& to);

} // namespace plat
