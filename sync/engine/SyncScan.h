#pragma once
// The walk of one synchronised folder: the relative paths of its files ("/" between names), in
// name order folder by folder, each entry judged by its own status so that no symbolic link is
// ever followed. The suite's own temporary files (a copy under way, or one a killed run left:
// FileSystemPrimitives::IsOwnTemporaryFile) are no files of the user's and are left out; a
// user's file of such a name is listed like any other. The engine's scan and the backup store's restore share it.
#include <QtCore/QString>
#include <QtCore/QStringList>

class FileSystem;
class ProgressSink;

struct SyncScan {
    QStringList files;     ///< regular files (and whatever else is no folder and no link)
    QStringList skipped;   ///< symbolic links, and folders that could not be listed
};

/// Appends the files below root to scan. skipDotFolders leaves out folders whose names begin
/// with "." (and what is below them). progress (may be null) gets one step per file, with
/// "Processing \n<name>..."; false when its Cancel stopped the walk.
bool ScanSyncTree(FileSystem& fs, const QString& root, bool skipDotFolders, SyncScan& scan,
                  ProgressSink* progress = nullptr);
