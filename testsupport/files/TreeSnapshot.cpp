/*
 * Turns a folder tree into maps that can be compared. TakeSnapshot walks the disk or the memory
 * file system by recursion; both walks fill a TreeSnapshot under the same rules, so a change to
 * one belongs in the other too. Inside an undo backup, files and links are recorded in
 * contentPlaces but not in entries, and SnapshotDifferences reads only entries, so a backup that
 * comes or goes is no difference.
 */
#include "testsupport/files/TreeSnapshot.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FolderTree.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/MemoryFileSystem.h"

#include <sys/stat.h>

namespace {

void walk(const QByteArray& folder, const QString& relative, bool inBackup, TreeSnapshot& out)
{
    for (const DirEntry& entry : ReadDirEntries(folder, false)) {
        const QString name = plat::decodePath(entry.name);
        const QString rel = relative.isEmpty() ? name : relative + u'/' + name;
        const QByteArray path = ChildPath(folder, entry.name);
        const bool backup = inBackup || IsUndoBackupFileName(name);
        // Only the topmost backup is listed: the flag is passed down, so what lies below it adds
        // nothing to backups.
        if (backup && !inBackup)
            out.backups.append(rel);
        SnapshotEntry item;
        // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
        item.mode = entry.st.st_mode & 07777;
        if (entry.isFolder()) {
            item.folder = true;
            if (!backup)
                out.entries.insert(rel, item);
            walk(path, rel, backup, out);
            continue;
        }
        if (S_ISLNK(entry.st.st_mode))
            item.link = plat::encodePath(plat::linkTarget(plat::decodePath(path)));
        else
            item.content = testsupport::readFile(plat::decodePath(path));
        // The cast comes first so that the product is computed in 64 bits; 5 s and 20 ns give
        // 5000000020.
        item.mtimeNs = std::int64_t(entry.st.st_mtim.tv_sec) * 1000000000 + entry.st.st_mtim.tv_nsec;
        // Equal contents share one key, so two files holding the same bytes put both paths in one
        // list.
        out.contentPlaces[SnapshotKey(item)].append(rel);
        if (!backup)
            out.entries.insert(rel, item);
    }
}

// The same walk through an in-memory file system: each entry by its own status, never through
// a link.
void walkMemory(testsupport::MemoryFileSystem& fs, const QString& folder, const QString& relative, bool inBackup,
                TreeSnapshot& out)
{
    std::vector<FolderEntry> entries;
    fs.ListFolder(folder, false, entries, nullptr);
    for (const FolderEntry& entry : entries) {
        const QString rel = relative.isEmpty() ? entry.name : relative + u'/' + entry.name;
        const QString path = plat::joinPath(folder, entry.name);
        const bool backup = inBackup || IsUndoBackupFileName(entry.name);
        if (backup && !inBackup)
            out.backups.append(rel);
        plat::FileStat st;
        fs.Status(path, st, false);
        SnapshotEntry item;
        item.mode = st.mode;
        if (st.isDir) {
            item.folder = true;
            if (!backup)
                out.entries.insert(rel, item);
            walkMemory(fs, path, rel, backup, out);
            continue;
        }
        if (st.isSymlink)
            item.link = fs.linkTarget(path);
        else
            item.content = fs.readFile(path);
        std::int64_t seconds = 0, nanoseconds = 0;
        plat::fromFileTime(st.modified, seconds, nanoseconds);
        item.mtimeNs = seconds * 1000000000 + nanoseconds;
        out.contentPlaces[SnapshotKey(item)].append(rel);
        if (!backup)
            out.entries.insert(rel, item);
    }
}

} // namespace

TreeSnapshot TakeSnapshot(const QString& root, testsupport::MemoryFileSystem* memory)
{
    TreeSnapshot out;
    if (memory)
        walkMemory(*memory, root, QString(), false, out);
    else
        walk(plat::encodePath(root), QString(), false, out);
    // The entries map is ordered by its keys, but backups were gathered in listing order; sorting
    // lets the lists of two snapshots be compared. The lists in contentPlaces stay in walk order.
    out.backups.sort();
    return out;
}

QByteArray SnapshotKey(const SnapshotEntry& entry)
{
    return entry.link.isEmpty() ? entry.content : QByteArray("-> ") + entry.link;
}

QStringList SnapshotDifferences(const TreeSnapshot& before, const TreeSnapshot& after, bool withTimes)
{
    QStringList lines;
    for (auto it = before.entries.cbegin(); it != before.entries.cend(); ++it) {
        const auto found = after.entries.constFind(it.key());
        // The first test that matches names the entry, so a file with new content and a new mode
        // gives just "changed". Folders from TakeSnapshot keep mtimeNs 0 and so do not differ by
        // time.
        if (found == after.entries.cend())
            lines.append(it.key() + QStringLiteral(": missing"));
        else if (found->folder != it->folder || found->content != it->content || found->link != it->link)
            lines.append(it.key() + QStringLiteral(": changed"));
        else if (found->mode != it->mode)
            lines.append(it.key() + QStringLiteral(": other mode"));
        else if (withTimes && found->mtimeNs != it->mtimeNs)
            lines.append(it.key() + QStringLiteral(": other time"));
    }
    for (auto it = after.entries.cbegin(); it != after.entries.cend(); ++it) {
        // Names found only in after follow the lines above, so a file renamed from a to b gives
        // "a: missing" and later "b: added".
        if (!before.entries.contains(it.key()))
            lines.append(it.key() + QStringLiteral(": added"));
    }
    return lines;
}
