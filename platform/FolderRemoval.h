#pragma once
// Removing everything below a folder without ever leaving it: the walk goes from descriptor to
// descriptor (openat with O_NOFOLLOW | O_DIRECTORY, unlinkat), so a symbolic link below the
// folder is removed as a link and never followed, and a folder swapped for a link meanwhile is
// never entered.
//
// It holds one folder descriptor at a time, whatever the depth (FolderCursor.h): the names
// still to remove are kept per level. A folder whose own bits keep its owner out gets them
// first (a read-only folder is removed as on other systems).
#include <QtCore/QByteArray>

#include <functional>

namespace plat {

/// Told of each entry that could not be removed: the errno and the path below the folder.
using RemovalFailure = std::function<void(int error, const QByteArray& relativePath)>;

/// Removes every entry below the folder open on folderFd (the folder itself stays; the
/// descriptor stays the caller's). True when the folder is empty afterwards.
bool removeFolderContents(int folderFd, const RemovalFailure& onFailure = {});

/// Opens name (relative to folderFd, AT_FDCWD: the current folder) as a folder to empty,
/// never through a link, giving it its owner's bits when they keep the open out. -1 (errno
/// set) when it cannot be opened.
int openFolderToEmpty(int folderFd, const char* name);

/// Removes name (relative to folderFd) with everything below it: a folder is emptied
/// (removeFolderContents) and removed, anything else, a symbolic link included, is unlinked.
/// Returns 0 or the errno of the last step that failed (ENOENT: nothing was there).
int removeTreeAt(int folderFd, const char* name, const RemovalFailure& onFailure = {});

} // namespace plat
