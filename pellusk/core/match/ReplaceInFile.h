#pragma once
// Replacing a search text in one file, with an optional backup of the original.
//
// The file is read whole in its encoding (EncodedTextFile) and searched line by line, each
// line without its line end. Only the bytes of the matches change: every other byte, the
// byte-order mark, each line's own line end and the lines without a match are written back as
// they were read. The new content goes to a temporary file beside the file, synced, then renamed
// over it, after the backup (when asked for) is complete on the disk; so at any moment the file
// holds either its old content or its new, and whenever it holds the new one its backup holds
// the old. The file keeps its permission bits (a read-only file stays read-only).
//
// Nothing is written when nothing matches: no backup either, and an earlier backup of the file
// stays as it is. A symbolic link is not replaced (the file it leads to may lie outside the
// folders being searched): it counts as a file that cannot be opened.
#include "pellusk/core/match/MatchWork.h"
#include "Common/files/FileSystem.h"

#include <QtCore/QString>

#include <atomic>

namespace pellusk {

/// Results of ReplaceInFile beside the number of replacements.
enum ReplaceFailure : int {
    kReplaceCannotOpen = -1,    ///< the file cannot be read (missing, a link, no regular file)
    kReplaceBackupFailed = -2,  ///< the backup could not be written: the file is unchanged
    kReplaceWriteFailed = -3,   ///< the new content could not be put in place: the file is unchanged
    kReplaceGaveUp = -4,        ///< the regular expression needed more work than the file may take
                                ///< (MatchWork.h): the file is unchanged
};

struct ReplaceOptions {
    /// The backup folder ("..._$pelluskbackup"); made when missing. Nothing is written outside
    /// it for a backup, and a symbolic link on the way below it is refused.
    QString backupFolder;
    /// Where the copy of the original goes, below backupFolder (folders made as needed; a file
    /// already there is an earlier run's copy of the original and is kept). Empty: no backup.
    QString backupPath;
    /// Set by Stop: when it is set before the file is written, nothing is written and the
    /// result is 0. (Once writing has begun, the file is finished: it is one file.)
    const std::atomic<bool>* interrupt = nullptr;
    /// Where the changes go (a test's faulty disk); null: the local disk. It needs ItemStamp,
    /// CreateTemporaryFile and RenameOver.
    FileSystemPrimitives* disk = nullptr;
    /// The allowance of a regular expression and the search the file belongs to; the result
    /// says why a file was given up. Null: the default allowance for the file alone.
    MatchLimits* limits = nullptr;
};

class EncodedTextFile;

/// The replace of ReplaceInFile in memory: content receives the new bytes of the file read
/// already (from its first byte on; the bytes as they were when nothing was replaced), and the
/// result is the number of replacements (0 when interrupt got set, when the file is binary, and
/// when the file was given up: limits, when given, then says why; its interrupt flag is not
/// read, interrupt is).
int ReplaceInContent(EncodedTextFile& file, const QString& searchText, const QString& replaceText, int flags,
                     const std::atomic<bool>* interrupt, QByteArray& content, MatchLimits* limits = nullptr);

/// Replaces every non-overlapping occurrence of searchText (flags as in ContentMatch.h; the
/// replacement is inserted literally) and returns their number, 0 when nothing was replaced (the
/// file is then untouched), or a ReplaceFailure; errorText (when given) then says what failed.
/// A binary file (EncodedTextFile.h: one holding a zero byte anywhere, unless it is UTF-16) is
/// never written: 0.
int ReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                  const ReplaceOptions& options = {}, QString* errorText = nullptr);

} // namespace pellusk
