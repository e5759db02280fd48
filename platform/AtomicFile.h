#pragma once
// Writing a whole file so that a reader sees the old content or the new, never a mix: the bytes
// go to a part file in the same folder (PartFile.h), which is synced and renamed over the target.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// Writes a whole file atomically (temp file in the same folder, fsync, rename); the mode of
/// a file it replaces is kept, a new file gets 0666 & ~umask. A symbolic link stays: the file
/// it leads to is replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

} // namespace plat
