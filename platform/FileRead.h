#pragma once
// Reading a whole file into memory (in place of shared mappings: a file that another program
// truncates meanwhile can not bring the process down).
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// Reads the whole file. False with errorText (the system's message) on failure.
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
