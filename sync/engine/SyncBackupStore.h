#pragma once
// The backup store of the synchronisation: one run per synchronisation with backups on, a
// folder <base>/<stamp> holding the overwritten files of folder 1 under "Dir1" and of folder 2
// under "Dir2" (each under its relative path), and a key of the same name below HKCU
// "Software\Varrick\Sync\SyncMerge\Backups" with the REG_SZ values "Dir1" and "Dir2" (the two
// folders of the run). The base is the user's data folder + "/Zandrel/SyncMerge".
//
// - Stamps are unique: a run started in the same second as another gets "_2", "_3"... after
//   YYYYMMDD_HHMMSS, so it never shares (and never removes) another run's folder or key.
// - Restore copies the run's files back one by one into the folders they came from (folders
//   missing there are made); it never removes or replaces a folder of the user's, and never
//   writes through a symbolic link. The run is removed only when every file went back.
// - Removing a run deletes its folder first and its key only when the folder is gone, so a run
//   whose folder could not be deleted stays listed.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class FileSystem;

/// HKCU key of the backup runs.
inline constexpr char16_t kSyncBackupsKey[] = u"Software\\Varrick\\Sync\\SyncMerge\\Backups";

/// "YYYYMMDD_HHMMSS" of a local time.
QString SyncDateTimeStamp(const QDateTime& local);
/// The user's backup base: the data folder + "/Zandrel/SyncMerge".
QString DefaultSyncBackupBase();

/// One run as the backup list shows it.
struct SyncBackupRun {
    QString stamp;    ///< the key's name
    QString folder;   ///< base + "/" + stamp
    QString dir1;     ///< value "Dir1"
    QString dir2;     ///< value "Dir2"
    qint64 files = 0; ///< files below the folder (folders not counted)
    /// More than 7 days older than the time given to Runs (a name that is no stamp is not old).
    bool old = false;
};

class SyncBackupStore {
public:
    /// fs reaches the run folders and the users' folders.
    explicit SyncBackupStore(FileSystem& fs, QString base = DefaultSyncBackupBase());

    const QString& Base() const { return m_base; }
    QString RunFolder(const QString& stamp) const { return m_base + u'/' + stamp; }

    /// Starts a run at the local time now: makes its folder (the base too) and its key with
    /// "Dir1" and "Dir2". Returns the stamp, or "" with error set (an errno, or the registry's
    /// error) when neither could be made.
    QString BeginRun(const QDateTime& now, const QString& folder1, const QString& folder2, int& error);
    /// Keeps the file at relative below sourceRoot in the run's "Dir1" (side 1) or "Dir2"
    /// (side 2), complete before it takes its name: a second name of the file where the store
    /// lies on its file system (the overwrite then replaces the original's name, never its
    /// bytes), else a copy. 0 or the errno of the failure.
    int BackUp(const QString& stamp, int side, const QString& sourceRoot, const QString& relative);
    /// Removes a run that holds no file: its folder and its key.
    void DiscardEmptyRun(const QString& stamp);

    /// The runs in key order (ascending stamp, so oldest first); a key that cannot be read is
    /// left out. now decides SyncBackupRun::old.
    std::vector<SyncBackupRun> Runs(const QDateTime& now) const;
    /// Copies the files of the run back into its Dir1 and Dir2, file by file, then removes the
    /// run when every file went back. failures receives "path: error" for each file that did
    /// not (the run then stays). 0, or the errno of the first failure.
    int Restore(const QString& stamp, QStringList& failures);
    /// Deletes the run's folder and, once it is gone, its key. 0, or the errno of the folder's
    /// removal (the key then stays).
    int Remove(const QString& stamp);

    /// Removes the runs that Runs(now) marks old, each as Remove does. Returns the stamps of the
    /// old runs that stay because their folders could not be deleted (their keys stay too).
    QStringList RemoveOldRuns(const QDateTime& now);

private:
    FileSystem& m_fs;
    QString m_base;
};

/// "Restoring the previous backup to\n%s\n\nwas done." with "\n" + dir1 and "\n" + dir2 (each
/// when not empty).
QString SyncRestoreDoneText(const QString& dir1, const QString& dir2);
/// The message of a run folder that could not be removed (strings 1019 and 1020).
QString SyncRemoveFailedText(const QString& folder);
/// The question offering to remove count old runs (strings 1013 and 1014).
QString SyncOldBackupsQuestion(int count);
