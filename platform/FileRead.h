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
/// Writes a whole file atomically (temp file in the same folder, fsync, rename); the mode of
/// a file it replaces is kept, a new file gets 0666 & ~umask.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

} // namespace plat
