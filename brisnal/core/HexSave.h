#pragma once
// Writing a side's bytes over a file safely: the bytes go to a new temporary file (a part file,
// platform/PartFile.h) created exclusively beside the target (never a fixed name that someone may have planted), every write,
// the flush and the close are checked, and only then is the temporary file renamed over the
// target. A failure removes the temporary file and leaves the target exactly as it was.
//
// A save replaces only the file that was loaded: given the stamp of that file, a path that now
// names another file (put in its place, or a link planted there, or nothing at all) is not
// written, and the caller asks the user first. The bytes not edited are copied from the loaded
// file in the kernel, its holes left holes, so that memory stays small whatever the file's
// size; when that file was changed in place since it was loaded (cut, extended, written to),
// those bytes are no longer the ones loaded and nothing is written.
#include "brisnal/core/MappedFile.h"
#include "brisnal/core/PieceBuffer.h"
#include "Common/feedback/ReplaceQuestion.h"

#include <QtCore/QString>

namespace brisnal {

enum class SaveResult {
    Saved,            ///< written and renamed over the target
    Failed,           ///< nothing written (errorText, errorCode, tempCreated say why)
    NotTheLoadedFile, ///< the path no longer leads to the loaded file (found): nothing written
    SourceChanged,    ///< the file the bytes were loaded from changed since (source, sourceNow): nothing written
};

struct SaveReport {
    QString errorText;
    int errorCode = 0;
    /// Whether the temporary file could be made at all (Failed).
    bool tempCreated = false;
    /// NotTheLoadedFile: what stands at the path instead of the loaded file, and the stamp of
    /// the file a save would replace now (valid false: nothing stands there), for a save the
    /// user agreed to, which replaces that file only.
    FoundAtPath found;
    MappedFile::Stamp foundNow;
    /// SourceChanged: the loaded file as it was opened and as it is now.
    MappedFile::Stamp source;
    MappedFile::Stamp sourceNow;
    /// Saved: the file written (it is what a later save may replace).
    MappedFile::Stamp written;
};

/// Saves bytes to path as above. The new file keeps the target's mode, except that a read-only
/// target loses its read-only mark (the owner gets the write right), as a save of a read-only
/// file clears its attributes; a new file gets 0666 less the umask. A symbolic link stays and
/// the file it leads to is replaced.
/// expected: the file a save may replace (the loaded one, or the one the user agreed to replace);
/// null: whatever the path leads to (Save As, the user was asked). An invalid stamp (nothing was
/// loaded, or nothing stood there) lets only a missing file be written.
SaveResult SaveBytes(const PieceBuffer& bytes, const QString& path, const MappedFile::Stamp* expected,
                     SaveReport& report);

} // namespace brisnal
