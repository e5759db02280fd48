#pragma once
// Renaming that never replaces: the move of an entry to a name that must be free. Undo backups
// are set aside and put back with it, so one backup never takes the place of another file and a
// restore never lands on something that appeared at the original name meanwhile.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace plat {

/// Renames from to to (both on one file system) only when to does not exist, in one step where
/// the file system can (renameat2 with RENAME_NOREPLACE). Where it cannot (EINVAL), a file or link
/// is linked under the new name and unlinked under the old, and a folder is renamed over an empty
/// folder made for it under the new name; never by a plain rename. Returns 0, EEXIST when to
/// exists, EXDEV across file systems, or the errno of another failure (nothing changed then).
int renameNoReplace(const QString& from, const QString& to);
int renameNoReplace(const QByteArray& from, const QByteArray& to);

/// renameNoReplace of the entry from in the folder open on fromFd to the name to in the folder
/// open on toFd (AT_FDCWD: the current folder); neither name is followed when it is a link.
int renameNoReplaceAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to);

/// The way renameNoReplace takes on a file system without RENAME_NOREPLACE (for its tests).
int renameNoReplaceByLink(const QByteArray& from, const QByteArray& to);
int renameNoReplaceByLinkAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to);

/// A second file system for tests that have one file system only: while a hook is installed,
/// every move of an entry (renameNoReplace, and the moves of Common/files) asks it first, with
/// the source as the move has it (a path, or a name in an open folder); true makes that move
/// fail with EXDEV, before anything changes, as between two file systems. The hook may act on
/// the disk itself (a test's writer). Returns the hook it replaces; an empty one removes it.
using CrossDeviceHook = std::function<bool(const QByteArray& source)>;
CrossDeviceHook setCrossDeviceHook(CrossDeviceHook hook);
/// True when the installed hook takes the move of source for one between two file systems
/// (false when none is installed).
bool moveCrossesDevices(const QByteArray& source);

/// The moment of such a move that another program's writes put at risk: a file's content has
/// been read into its copy on the other side, and the copy has not yet taken its name nor the
/// source gone. While a hook is installed, each move of a file across file systems tells it
/// there, with the source as the move has it, so that a test can write to the file then as
/// another program would. Returns the hook it replaces; an empty one removes it.
using CrossDeviceCopyHook = std::function<void(const QByteArray& source)>;
CrossDeviceCopyHook setCrossDeviceCopyHook(CrossDeviceCopyHook hook);
/// Tells the installed copy hook (nothing when none is installed).
void crossDeviceContentCopied(const QByteArray& source);

} // namespace plat
