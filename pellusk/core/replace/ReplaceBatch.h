#pragma once
// The replaced files of a run, put in place together so that their safety is paid for once per
// batch rather than twice per file.
//
// Staging a file writes its new content into a part file beside it (platform/PartFile.h: made
// exclusively, held while it waits) and, when asked for, a copy of the original into a part file
// in its backup folder. Nothing is synced then.
// The commit then makes the batch safe in this order:
//   1. one sync of each file system the batch lies on (syncfs): every new content and every
//      copy is on the disk, and so is every rename of the batches before;
//   2. the copies of originals take their names (never over a file: an earlier run's backup
//      there is the original and stays), and one more sync puts the names on the disk;
//   3. each file still as it was read (device, inode, size and modification time: another
//      program's change meanwhile is never written over) gets its new content by a rename of its
//      part file, which leaves the name either old or new. The old file's blocks are freed on a
//      closing thread.
// Finish puts the last renames on the disk with one more sync. So after a crash or a power loss
// at any moment each file holds its old content or its new one, never a part of either, and
// whenever it holds the new one its backup holds the old; once Finish has returned, every new
// content is on the disk. A part file that a killed run leaves is removed by the next write into
// its folder (PartFile.h).
//
// Every call is made through a ReplaceDisk on folders held open (ReplaceDisk.h). Stage may be
// called from several threads at once; the staged files are committed by whichever call fills
// the batch, or by Commit.
#include "pellusk/core/replace/ReplaceDisk.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pellusk {

/// A folder held open with the file system it lies on (whose sync a batch makes).
struct PlacedFolder {
    plat::HeldFolder folder;
    dev_t device = 0;
    bool isValid() const { return folder.isValid(); }
};

/// Opens (making what is missing) the backup folder at relative below root, never through a
/// link, and readies it for part files (its stale ones removed): 0, or the errno, with
/// errorText naming the folder that failed.
int OpenBackupFolder(ReplaceDisk& disk, const plat::HeldFolder& root, const QString& relative, PlacedFolder& out,
                     QString* errorText);

/// One file to replace, read already.
struct ReplaceTarget {
    plat::HeldFolder folder;           ///< readied for part files (ReplaceDisk::RemoveStaleParts)
    QByteArray name;                   ///< the file's name in folder
    struct stat original {};           ///< the file as read
    /// Open on the file as read (may be none): once the new content has taken its name, the old
    /// file's blocks are freed by its close on a closing thread (platform/base/LateClose.h),
    /// not inside the rename.
    plat::UniqueFd held;
    PlacedFolder backup;               ///< where its backup goes; none: no backup
};

class ReplaceBatch {
public:
    /// Told once per staged file after its commit: 0 when the file holds its new content;
    /// otherwise it stayed as it was: kReplaceStopped, or kReplaceBackupFailed or
    /// kReplaceWriteFailed (ReplaceInFile.h) with the text that says why.
    using Done = std::function<void(int result, const QString& errorText)>;

    /// disk outlives the batch. maxFiles: the staged files that make a full batch (0: as many as
    /// the descriptors the process may hold allow, up to kMaxBatchFiles).
    explicit ReplaceBatch(ReplaceDisk& disk, int maxFiles = 0);
    /// Abandons what is staged: its part files go.
    ~ReplaceBatch();
    ReplaceBatch(const ReplaceBatch&) = delete;
    ReplaceBatch& operator=(const ReplaceBatch&) = delete;

    static constexpr int kMaxBatchFiles = 256;
    /// The first batch commits at this many files, each next one at twice as many up to the
    /// most: the first rows of a run come at once, the later ones in big batches.
    static constexpr int kFirstBatchFiles = 8;

    /// Stages target with its new content (original: the bytes read, for its backup). Returns
    /// 0 when staged: done is called by the commit, and this call commits
    /// the batch when it made it full (interrupt as for Commit). Otherwise nothing was staged
    /// nor written over, done is not called, errorText says why, and the result is
    /// kReplaceBackupFailed or kReplaceWriteFailed (ReplaceInFile.h).
    int Stage(ReplaceTarget target, const QByteArray& original, const QByteArray& content, Done done,
              QString* errorText, const std::atomic<bool>* interrupt = nullptr);
    /// Puts every staged file in place (the steps above). When interrupt is set, nothing is put
    /// in place: each staged file is told kReplaceStopped.
    void Commit(const std::atomic<bool>* interrupt = nullptr);
    /// Commit, then every file put in place reaches the disk (the end of a run).
    void Finish(const std::atomic<bool>* interrupt = nullptr);
    /// How many files wait for a commit.
    int Staged() const;
    /// The staged files that make a full batch.
    int MaxFiles() const { return m_maxFiles; }

private:
    struct Entry;
    void CommitEntries(std::vector<Entry>& entries, const std::atomic<bool>* interrupt);
    void Abandon(Entry& entry, int result, const QString& errorText);

    ReplaceDisk& m_disk;
    const int m_maxFiles;
    int m_commitAt;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<PlacedFolder> m_unsynced;   // one a file system renamed into since its sync
};

} // namespace pellusk
