#pragma once
// The synchronisation of two folder trees, without widgets: the scan of both sides, the plan
// (which file replaces which, which one-side file is copied), the two previews, the run that
// carries the plan out with a backup of every file it overwrites, and the texts the dialog
// shows afterwards. The backup store (SyncBackupStore.h) keeps, lists, restores and removes
// the runs' backups.
//
// The previews and the run are made from one plan (PlanSync), so a preview lists exactly the
// files the run then overwrites or copies.
//
// Rules the run keeps on the disk:
// - Symbolic links are never followed, neither into nor out of the two folders: the scan reads
//   each entry's own status (a link is listed in SyncPlan::skipped and left alone, and so is
//   the other side's file at its place; a pipe or a device is never opened: its copy fails with
//   a failure line), and each copy resolves its path below the folder without passing a link,
//   so a sub-folder that turns into a link during the run makes that file fail, never a write
//   elsewhere. Nothing outside the two folders and the run's backup folder is written.
// - A copy is written under a temporary name in the target's folder and takes the target's name
//   only when complete, with the source's mode and modification time, so every target holds
//   either its old or its new content, also after a crash or a Cancel.
// - A file is overwritten only once its backup copy is complete; a failed backup stops that
//   file's overwrite and is a failure line (no "backed up" count for it).
// - Names are compared exactly (case-sensitive, as the file system does); relative paths use
//   "/" and hold each name's bytes as platform/PathEncoding.h maps them.
//
// Nothing here shows a window. Progress goes to a ProgressSink (may be null); its StepIt
// returning true (Cancel) stops the run after the file under way. The dialog may run the engine
// on a worker thread with a sink that hands the texts to the window on the main thread.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class FileSystem;
class ProgressSink;
class SyncBackupStore;

/// Direction of a synchronisation, as the dialog's radio buttons number it.
enum SyncDirection : int {
    kSyncBothWays = 0,
    kSyncOneToTwo = 1,   ///< folder 1 to folder 2 only
    kSyncTwoToOne = 2,   ///< folder 2 to folder 1 only
};

/// The dialog's controls, as a synchronisation and its previews take them.
struct SyncOptions {
    QString folder1;   ///< as typed (a full path)
    QString folder2;
    bool backup = false;        ///< back up every file that is overwritten
    int direction = kSyncBothWays;
    bool oneSide = false;       ///< also copy files that exist in one folder only
    bool exclude = false;       ///< leave out the extensions of excludedExtensions
    /// Extensions separated by "," (blanks around a piece are dropped; compared lower-cased).
    QString excludedExtensions;
};

/// The extension text as Apply normalises it: trimmed, split at "," and " ", empty pieces
/// dropped, joined with "," (case kept; the applied list is its lower-cased form).
QString NormaliseExtensionText(const QString& text);
/// The default extension list of the "Reset to default extensions" button.
QString DefaultExcludedExtensions();

/// What the run does with one relative path.
enum class SyncAction {
    Overwrite2,   ///< folder 1's file is newer: it replaces folder 2's (backed up under "Dir2")
    Overwrite1,   ///< folder 2's file is newer: it replaces folder 1's (backed up under "Dir1")
    CopyTo2,      ///< a file of folder 1 only is copied into folder 2
    CopyTo1,      ///< a file of folder 2 only is copied into folder 1
};

struct SyncStep {
    QString relative;   ///< below both folders, "/" between names
    SyncAction action;
};

/// The outcome of the scan and the decisions, before anything is written.
struct SyncPlan {
    /// False when folder 1 or folder 2 is not an existing folder (nothing else is filled).
    bool foldersExist = false;
    /// True when the sink's Cancel stopped the scan (the plan is then incomplete).
    bool cancelled = false;
    /// What the run does, in the order it does it: folder 1's files in scan order, then the
    /// files of folder 2 only.
    std::vector<SyncStep> steps;
    /// Files (not excluded) present in folder 1 only and in folder 2 only, relative paths in
    /// scan order, whatever the one-side flag and the direction say.
    QStringList onlyIn1;
    QStringList onlyIn2;
    /// Failure lines found while planning ("sub/a.txt: fail to get timestamp").
    QStringList failures;
    /// Entries left alone because they are symbolic links, files at or below the place of a
    /// link of the other side, or folders that could not be listed ("sub/"): relative paths with
    /// the side, "1: sub/lnk".
    QStringList skipped;
};

/// Scans both folders and decides, file by file: present on both sides, the newer one (whole
/// seconds of modification time more than 5 seconds apart) replaces the older one where the
/// direction allows; present on one side, copied to the other when the one-side flag is set and
/// the direction allows. Excluded extensions and folders whose names begin with "." are left
/// out on both sides. progress (may be null) gets the progress window's texts: the phase
/// "Counting # of files to process..." with a step per file scanned ("Processing \n<name>..."),
/// then the phase "Analyzing files to sync..." with a step per file of folder 1 ("Processing\n"
/// and its relative path).
SyncPlan PlanSync(FileSystem& fs, const SyncOptions& options, ProgressSink* progress = nullptr);

/// A text the dialog shows after a preview or a run.
struct SyncReport {
    enum Kind {
        Information,   ///< a message box with the information icon
        Error,         ///< a message box with the error icon
        Long,          ///< the long-report window; the text has CR LF line ends
    };
    Kind kind = Information;
    QString text;
    int count = 0;   ///< files counted by a preview
};

/// "Show me what would be over&written Now!": the files the run would overwrite, numbered, at
/// most maximum of them listed.
SyncReport OverwritePreview(const SyncOptions& options, const SyncPlan& plan, int maximum = 200);
/// "Show me what they are &Now!": the files present in one folder only, on the sides the
/// direction copies from. An Error report when a folder does not exist. status (may be null)
/// gets a step per file reported: "Phase 3/4: Reporting " (folder 1's) or "Phase 4/4:
/// Reporting " (folder 2's) and the shortened path.
SyncReport OneSidePreview(const SyncOptions& options, const SyncPlan& plan, int maximum = 200,
                          ProgressSink* status = nullptr);

/// PlanSync and OverwritePreview, with the texts of the dialog's status line for status (may be
/// null): the phase "Phase 1/4: Scanning both folders..." while both folders are scanned, a
/// step "Phase 2/4: Processing " + the shortened path per file of folder 1 and "Phase 3/4:
/// Processing " per file of folder 2, the phase "Comparing the scanned result...", then a step
/// "Phase 4/4: Comparing " per path. Files of excluded extensions get no step.
SyncReport PreviewOverwrites(FileSystem& fs, const SyncOptions& options, ProgressSink* status = nullptr,
                             int maximum = 200);
/// PlanSync and OneSidePreview, with the status line's texts: "Phase 1/4: Scanning both
/// folders..." while scanning, a step "Phase 2/4: Processing " + the shortened path per file of
/// folder 1, then OneSidePreview's reporting steps.
SyncReport FindOneSideFiles(FileSystem& fs, const SyncOptions& options, ProgressSink* status = nullptr,
                            int maximum = 200);

/// Result of SyncFolders when a folder is missing (nothing done).
inline constexpr int kSyncFoldersMissing = -1;
/// Result of SyncFolders when at least one file could not be handled (or Cancel stopped it):
/// the host is told the run failed even though other files were synchronised.
inline constexpr int kSyncFailed = -3;

struct SyncResult {
    /// kSyncFoldersMissing, kSyncFailed, or the number of files backed up (0 or more).
    int result = kSyncFoldersMissing;
    /// The run's stamp and backup folder (set when backups are on, even if the folder was
    /// removed again because nothing was backed up).
    QString stamp;
    QString backupRoot;
    int backedUp = 0;
    int overwritten = 0;
    int copied = 0;       ///< one-side files copied
    bool cancelled = false;
    /// One line per file that was not handled (text ending in "\n" each).
    QStringList failures;
    QStringList skipped;  ///< as SyncPlan::skipped
};

/// Carries plan out (made by PlanSync with the same options). Backups, when on, go into a new
/// run of store. progress gets a phase text and a step per path; Cancel stops after the file
/// under way.
SyncResult ApplySyncPlan(FileSystem& fs, SyncBackupStore& store, const SyncOptions& options, const SyncPlan& plan,
                         ProgressSink* progress = nullptr);
/// PlanSync, then ApplySyncPlan.
SyncResult SyncFolders(FileSystem& fs, SyncBackupStore& store, const SyncOptions& options,
                       ProgressSink* progress = nullptr);

/// The message shown after a run: the summary (Information) or the list of files that were not
/// synchronised (Error).
SyncReport SyncSummary(const SyncOptions& options, const SyncResult& result);

/// A status-line text: up to 55 characters unchanged, a longer one as "..." and its last 55.
QString ShortenPathForStatus(const QString& text);
