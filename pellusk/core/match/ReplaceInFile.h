#pragma once
// Replacing a search text in one file, with an optional backup of the original.
//
// The file is read whole in its encoding (EncodedTextFile) and searched line by line, each
// line without its line end. Only the bytes of the matches change: every other byte, the
// byte-order mark, each line's own line end and the lines without a match are written back as
// they were read. The new content goes to a part file beside the file and is renamed over it
// once it is on the disk, after the backup (when asked for) is complete on the disk
// (pellusk/core/replace/ReplaceBatch.h: a search's Replace all puts many files in place that way
// at once); so at any moment the file holds either its old content or its new, and whenever it
// holds the new one its backup holds the old. The file keeps its permission bits (a read-only
// file stays read-only).
//
// Nothing is written when nothing matches: no backup either, and an earlier backup of the file
// stays as it is. Nor when the replacement holds a character that the file's encoding cannot
// store (an 8-bit file's code page lacks it): the file would no longer say what was asked for.
// A symbolic link is not replaced (the file it leads to may lie outside the folders being
// searched): it counts as a file that cannot be opened. Every folder is held open while it is
// written to, and the backup folder is never reached through a link.
#include "pellusk/core/match/MatchWork.h"

#include <QtCore/QString>

#include <atomic>
#include <functional>

namespace pellusk {

/// Results of ReplaceInFile beside the number of replacements.
enum ReplaceFailure : int {
    kReplaceCannotOpen = -1,    ///< the file cannot be read (missing, a link, no regular file)
    kReplaceBackupFailed = -2,  ///< the backup could not be written: the file is unchanged
    kReplaceWriteFailed = -3,   ///< the new content could not be put in place: the file is unchanged
    kReplaceGaveUp = -4,        ///< the regular expression needed more work than the file may take
                                ///< (MatchWork.h): the file is unchanged
    kReplaceCannotStore = -5,   ///< the text was found, but the replacement holds a character that the
                                ///< file's encoding cannot store: the file is unchanged
    kReplaceStopped = -6,       ///< (ReplaceBatch.h only) Stop came before the file was put in place:
                                ///< the file is unchanged
};

class ReplaceDisk;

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
    /// Where the changes go (a test's faulty disk); null: the local disk.
    ReplaceDisk* disk = nullptr;
    /// The allowance of a regular expression and the search the file belongs to; the result
    /// says why a file was given up. Null: the default allowance for the file alone.
    MatchLimits* limits = nullptr;
};

class EncodedTextFile;

/// The replace of ReplaceInFile in memory: content receives the new bytes of the file read
/// already (from its first byte on; the bytes as they were when nothing was replaced), and the
/// result is the number of replacements (0 when interrupt got set, when the file is binary, and
/// when the file was given up: limits, when given, then says why; its interrupt flag is not
/// read, interrupt is), or kReplaceCannotStore (CannotStoreReason says why).
int ReplaceInContent(EncodedTextFile& file, const QString& searchText, const QString& replaceText, int flags,
                     const std::atomic<bool>* interrupt, QByteArray& content, MatchLimits* limits = nullptr);
/// Why file cannot hold a replacement (kReplaceCannotStore), for the result lists.
QString CannotStoreReason(const EncodedTextFile& file);

class ReplaceBatch;
struct PlacedFolder;
struct ReplaceTarget;

/// The backup folder of a file that is going to change, opened when it is first asked for
/// (ReplaceBatch.h: OpenBackupFolder); none when it cannot be (errorText says why).
using BackupFolderFn = std::function<bool(PlacedFolder& folder, QString& errorText)>;
/// Told when a staged file's batch is committed: the number of replacements when the file holds
/// its new content; else 0 when the commit was stopped, or kReplaceBackupFailed or
/// kReplaceWriteFailed with why.
using ReplaceDoneFn = std::function<void(int result, const QString& errorText)>;

/// The replace of ReplaceInFile in a file read already (file; target: where it lies and its
/// status as read), its new content staged in batch (ReplaceBatch.h), its backup (when
/// backupFolder is given) in the folder that backupFolder gives. Returns the number of
/// replacements when staged: done is told when the batch is committed. Otherwise nothing was
/// staged, done is not told, and the result is 0 or a ReplaceFailure as ReplaceInFile gives it
/// (options: the interrupt and the limits; its disk and backup paths are the caller's).
int StageReplace(EncodedTextFile& file, ReplaceTarget target, const QString& searchText, const QString& replaceText,
                 int flags, ReplaceBatch& batch, const ReplaceOptions& options, const BackupFolderFn& backupFolder,
                 ReplaceDoneFn done, QString* errorText = nullptr);

/// The replace of ReplaceInFile staged in batch, which many files share (StageReplace says what
/// comes back and when done is told); the caller Finishes the batch. Its disk is options.disk
/// (the local disk when null).
int StageReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                       ReplaceBatch& batch, const ReplaceOptions& options, ReplaceDoneFn done,
                       QString* errorText = nullptr);

/// Replaces every non-overlapping occurrence of searchText (flags as in ContentMatch.h; the
/// replacement is inserted literally) and returns their number, 0 when nothing was replaced (the
/// file is then untouched), or a ReplaceFailure; errorText (when given) then says what failed.
/// A binary file (EncodedTextFile.h: one holding a zero byte anywhere, unless it is UTF-16) is
/// never written: 0.
int ReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                  const ReplaceOptions& options = {}, QString* errorText = nullptr);

} // namespace pellusk
