#pragma once
// Reading a whole file into memory (in place of shared mappings: a file that another program
// truncates meanwhile can not bring the process down), and the one open of a file for its
// content.
//
// Only a regular file has content to read. Its kind is read before it is opened, because the
// open itself acts on anything else: opening a FIFO releases a writer that waits on it (which
// then dies of SIGPIPE when the reader goes), opening a terminal or a tape device may change
// it. The open never waits, is closed in child processes, and the kind is read again from the
// descriptor, so the path cannot be exchanged for something else between the check and the read.
#include "platform/base/ContentOpen.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// Opens path for reading its content when it is a regular file. followLink: a symbolic link
/// at the path is followed (to a regular file); without it a link is refused (ELOOP). On
/// failure the result holds no descriptor and error the errno of the failed call, EISDIR for a
/// folder or kNotRegularFileError for anything else that is no regular file.
UniqueFd openForContent(const QString& path, bool followLink, int& error);
/// openForContentAt (platform/base/ContentOpen.h) is the same for a name in the file
/// system's bytes, relative to an open folder.

/// Opens path with flags (O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND...) when it names a
/// regular file (through a link too) or, with O_CREAT, nothing yet: a FIFO, socket or device is
/// refused (kNotRegularFileError) before any open, and the kind is checked again on the
/// descriptor. The descriptor blocks as usual and is closed in child processes.
UniqueFd openRegularFile(const QString& path, int flags, int& error);
/// fopen() of a regular file (openRegularFile with the flags of the mode: "r", "w", "a", each
/// with "+"; "e" and "b" are taken as fopen takes them). Null with error set on failure.
std::FILE* openRegularStream(const QString& path, const char* mode, int& error);
/// The text of an error of openForContent or of a read: the system's message, or "Not a
/// regular file" for kNotRegularFileError.
QString contentErrorText(int error);

/// Reads the whole file (a regular file, through a link too: openForContent). False with
/// errorText (contentErrorText) on failure.
bool readWholeFile(const QString& path, QByteArray& out, QString* errorText = nullptr);
/// Reads at most maxBytes from the start.
bool readFileHead(const QString& path, qint64 maxBytes, QByteArray& out, QString* errorText = nullptr);
/// Reads from fd, from where it stands, to end of file or maxBytes (-1: no limit). A descriptor
/// opened non-blocking that has nothing more to give ends the data. Returns 0 or the errno of a
/// failed read (out then unchanged).
int readFromDescriptor(int fd, qint64 maxBytes, QByteArray& out);
/// Writes all size bytes to fd, again after an interruption. Returns 0, or the errno of the
/// failure (EIO for a write that takes nothing), which errno then holds too; written (when given)
/// receives the bytes written.
int writeToDescriptor(int fd, const char* data, qint64 size, qint64* written = nullptr);

/// The mode a new file gets: 0666 less the bits of the process's file-creation mask (read
/// without changing it; 022 when the system does not tell).
unsigned newFileMode();

} // namespace plat
