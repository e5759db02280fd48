#include "sync/engine/SyncScan.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileSystem.h"

#include <algorithm>
#include <vector>

namespace {

bool scanFolder(FileSystem& fs, const QString& root, const QString& prefix, bool skipDotFolders, SyncScan& scan,
                ProgressSink* progress)
{
    std::vector<FolderEntry> entries;
    const QString folder = prefix.isEmpty() ? root : root + u'/' + prefix;
    // The root may be a link the user named; below it a folder that is a link is never opened.
    if (fs.ListFolder(folder, prefix.isEmpty(), entries, nullptr) != 0) {
        if (!prefix.isEmpty())
            scan.skipped.append(prefix + u'/');
        return true;
    }
    // The suite's own copies under way, or left by one that was killed before it took its name,
    // are no files of the user's (a user's file of such a name is).
    LeaveOutOwnTemporaryFiles(fs, folder, entries);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
        const QString relative = prefix.isEmpty() ? entry.name : prefix + u'/' + entry.name;
        if (entry.isLink) {
            scan.skipped.append(relative);
        } else if (entry.isFolder) {
            if (skipDotFolders && entry.name.startsWith(u'.'))
                continue;
            if (!scanFolder(fs, root, relative, skipDotFolders, scan, progress))
                return false;
        } else {
            if (progress && progress->StepItFormatted(QStringLiteral("Processing \n%s..."), entry.name))
                return false;
            scan.files.append(relative);
        }
    }
    return true;
}

} // namespace

bool ScanSyncTree(FileSystem& fs, const QString& root, bool skipDotFolders, SyncScan& scan, ProgressSink* progress)
{
    QString start = root;
    while (start.size() > 1 && start.endsWith(u'/'))
        start.chop(1);
    return scanFolder(fs, start, QString(), skipDotFolders, scan, progress);
}
