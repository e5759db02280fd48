#pragma once
// Writing a whole file so that a reader sees the old content or the new, never a mix: the bytes
// go to a part file in the same folder (PartFile.h), which is synced and renamed over the target,
// the folder held open all the while (HeldFolder.h).
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace plat {

/// Syncs the folder itself (its entries: a rename into it, a file made or removed) to the disk.
/// False when it cannot be opened or synced.
bool syncFolder(const QString& folder);

/// Writes a whole file atomically (temp file in the same folder, fsync, rename); the mode of
/// a file it replaces is kept, a new file gets 0666 & ~umask. A symbolic link stays: the file
/// it leads to is replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

/// Writes the bytes of one piece into the temporary file; false when the write failed.
using AtomicFilePieceWriter = std::function<bool(const QByteArray& piece)>;
/// The same for a file made piece by piece, so that no more than a piece is held at a time:
/// produce hands every piece to the writer it is given and returns false to give up (the
/// target then stays as it was, and errorText is left as produce set it, or says why a write
/// failed).
bool writeFileAtomically(const QString& path, const std::function<bool(const AtomicFilePieceWriter&)>& produce,
                         QString* errorText = nullptr);

} // namespace plat
