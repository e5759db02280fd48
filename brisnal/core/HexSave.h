#pragma once
// Writing a side's bytes over a file safely: the bytes go to a new temporary file (a part file,
// platform/PartFile.h) created exclusively beside the target (never a fixed name that someone may have planted), every write,
// the flush and the close are checked, and only then is the temporary file renamed over the
// target. A failure removes the temporary file and leaves the target exactly as it was.
#include "brisnal/core/PieceBuffer.h"

#include <QtCore/QString>

namespace brisnal {

/// Saves bytes to path as above. The new file keeps the target's mode, except that a read-only
/// target loses its read-only mark (the owner gets the write right), as a save of a read-only
/// file clears its attributes; a new file gets 0666 less the umask. A symbolic link stays and
/// the file it leads to is replaced.
/// False with the reason in errorText and the system's error number in errorCode on failure;
/// tempCreated says whether the temporary file could be made at all.
bool SaveBytes(const PieceBuffer& bytes, const QString& path, QString* errorText = nullptr, int* errorCode = nullptr,
               bool* tempCreated = nullptr);

} // namespace brisnal
