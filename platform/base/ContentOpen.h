#pragma once
// The one open of a file for its content, on the file system's bytes (no Qt): what
// platform/FileRead.h builds its path-text calls on, and what the Qt-free text compare engine
// opens its inputs with.
//
// Only a regular file has content to read. Its kind is read before it is opened, because the
// open itself acts on anything else: opening a FIFO releases a writer that waits on it (which
// then dies of SIGPIPE when the reader goes), opening a terminal or a tape device may change
// it. The open never waits, is closed in child processes, and the kind is read again from the
// descriptor, so the path cannot be exchanged for something else between the check and the read.
#include "platform/base/UniqueFd.h"

#include <cerrno>
#include <sys/stat.h>

namespace plat {

/// The error of openForContent for a FIFO, socket or device.
inline constexpr int kNotRegularFileError = ENOTSUP;

/// 0 for a regular file, EISDIR for a folder, kNotRegularFileError for anything else.
int contentKindError(mode_t mode);

/// Checks a descriptor just opened for content (holding none: the open failed, errno tells
/// why): true when it is open on a regular file, with its status in st; else error is set and
/// fd closed.
bool checkOpenedContent(UniqueFd& fd, struct stat& st, int& error);

/// Opens name, relative to the folder open on folderFd (AT_FDCWD: the current folder), in the
/// file system's bytes, for reading its content when it is a regular file. followLink: a
/// symbolic link at the path is followed (to a regular file); without it a link is refused
/// (ELOOP). On failure the result holds no descriptor and error the errno of the failed call,
/// EISDIR for a folder or kNotRegularFileError for anything else that is no regular file; an
/// empty name fails with ENOENT. status, when given, receives the status of the file opened
/// (read from the descriptor, so it describes the file whose content is read).
UniqueFd openForContentAt(int folderFd, const char* name, bool followLink, int& error, struct stat* status = nullptr);

} // namespace plat
