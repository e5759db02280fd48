/*
 * Reads folders through plat::FolderReader and turns their records into FolderEntry values, a
 * count or a yes/no answer; two small caches supply the time and size texts for display. The
 * listing functions differ in how the folder is opened and filtered, and share one template loop.
 * Counting and the quick item test work from the listing records and make no stat call here.
 */
#include "Common/files/FolderEntries.h"

#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A sub-folder counts itself before it is opened, so one that cannot be opened still adds 1.
// Folders count whatever their name; the marker test is for files. A folder with one file and a
// sub-folder of two files gives 4 with recursive, 2 without.
qint64 countEntries(plat::FolderReader& dir, bool recursive, const std::atomic<bool>* stop)
{
    qint64 count = 0;
    while (const dirent* entry = dir.next()) {
        // Tested at each depth: an inner call returns its partial count, and the caller adds it
        // and stops at its own next entry.
        if (stop && stop->load(std::memory_order_relaxed))
            return count;
        const int folder = dir.isFolder(entry);
        if (folder < 0)
            continue;
        if (folder) {
            ++count;
            if (recursive) {
                plat::FolderReader sub(dir.fd(), entry->d_name, false);
                if (sub.isOpen())
                    count += countEntries(sub, true, stop);
            }
        } else if (!IsMarkerFileName(plat::FolderReader::nameOf(entry))) {
            ++count;
        }
    }
    return count;
}

} // namespace

namespace {

// The one listing loop: each entry take accepts goes from the listing record straight into its
// FolderEntry. A big compare lists every folder of two trees, and a list of full status records
// in between cost it a tenth of its time in the allocator.
template <typename Take>
int listEntries(plat::FolderReader& dir, std::vector<FolderEntry>& entries, bool* sawDotDot, Take&& take)
{
    if (sawDotDot)
        *sawDotDot = false;
    if (!dir.isOpen())
        return dir.openError();
    const int fd = dir.fd();
    // The caller's vector may already hold entries, so a failed read drops just this call's share:
    // with 10 before and 4 read, the resize below goes back to 10.
    const size_t before = entries.size();
    while (const dirent* d = dir.next()) {
        QString name = plat::decodePath(plat::FolderReader::nameOf(d));
        if (!take(name, d, fd))
            continue;
        struct stat st;
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // gone since it was listed
        FolderEntry entry;
        entry.name = std::move(name);
        // Must come before st is replaced by the target's status, or a link to a regular file
        // would pass for a regular file itself.
        entry.isRegular = S_ISREG(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            entry.isLink = true;
            struct stat target;
            // If the target cannot be reached, st keeps the link's own status, size and time.
            if (::fstatat(fd, d->d_name, &target, 0) == 0)
                st = target;
        }
        entry.isFolder = S_ISDIR(st.st_mode);
        entry.size = entry.isFolder ? 0 : st.st_size;
        entry.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
    }
    if (sawDotDot)
        *sawDotDot = dir.sawDotDot();
    if (const int err = dir.readError()) {
        entries.resize(before);
        return err;
    }
    return 0;
}

} // namespace

int ListFolderEntries(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot)
{
    plat::FolderReader dir(plat::encodePath(folder), followLink);
    return listEntries(dir, entries, sawDotDot, [](const QString&, const dirent*, int) { return true; });
}

int ListFolderEntriesAt(int folderFd, std::vector<FolderEntry>& entries, bool* sawDotDot,
                        const std::function<bool(const QString& name, const dirent* record, int folderFd)>& take)
{
    plat::FolderReader dir = plat::FolderReader::ofDescriptor(folderFd);
    // Calling an empty std::function throws, so a missing filter becomes one that accepts
    // everything. ListFolderEntriesIf has no such step and needs a filter that is set.
    if (!take)
        return listEntries(dir, entries, sawDotDot, [](const QString&, const dirent*, int) { return true; });
    return listEntries(dir, entries, sawDotDot, take);
}

int ListFolderEntriesIf(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot,
                        const std::function<bool(const QString& name, const dirent* record, int folderFd)>& take)
{
    plat::FolderReader dir(plat::encodePath(folder), followLink);
    return listEntries(dir, entries, sawDotDot, take);
}

bool IsListedItem(const FolderEntry& entry)
{
    // A link is no folder of the listing's own (FolderHasItems looks without following it).
    const QByteArray name = plat::encodePath(entry.name);
    // The folder test looks for the marker anywhere in the name, the file test at its start: a
    // real folder "x$diffundo" is no item, a link of that name is one.
    return entry.isFolder && !entry.isLink ? !IsMarkerFolderName(name) : !IsMarkerFileName(name);
}

bool ListingHasItems(const std::vector<FolderEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), IsListedItem);
}

bool FolderHasItemsQuick(const QString& path, int* error)
{
    if (error)
        *error = 0;
    if (path.endsWith(u':'))
        return true;
    if (path.isEmpty())
        return false;
    plat::FolderReader dir(plat::encodePath(path), true);
    if (!dir.isOpen()) {
        if (error)
            *error = dir.openError();
        return false;
    }
    while (const dirent* entry = dir.next()) {
        const int folder = dir.isFolder(entry);
        if (folder < 0)
            continue;
        const QByteArray name = plat::FolderReader::nameOf(entry);
        if (folder ? !IsMarkerFolderName(name) : !IsMarkerFileName(name))
            return true;
    }
    return false;
}

qint64 CountFolderEntries(const QString& path, bool recursive, const std::atomic<bool>* stop)
{
    if (path.isEmpty())
        return 0;
    plat::FolderReader dir(plat::encodePath(path), true);
    return dir.isOpen() ? countEntries(dir, recursive, stop) : 0;
}

QString FileTimeTexts::Text(plat::FileTime modified)
{
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(modified, seconds, nanoseconds);
    // m_hasLast is needed because m_lastSeconds starts at 0: without it, a time in second 0 would
    // match at once and get an empty text.
    if (m_hasLast && seconds == m_lastSeconds)
        return m_lastText;
    const auto found = m_texts.constFind(seconds);
    QString text;
    if (found != m_texts.cend()) {
        text = *found;
    } else {
        text = FileTimeToLocalText(modified, false, false);
        m_texts.insert(seconds, text);
    }
    m_lastSeconds = seconds;
    m_lastText = text;
    m_hasLast = true;
    return text;
}

QString FileSizeTexts::Text(qint64 size)
{
    const auto found = m_texts.constFind(size);
    if (found != m_texts.cend())
        return *found;
    // Checked only when a new size is about to be added, so the 65537th distinct size empties the
    // table and becomes its first text.
    if (m_texts.size() >= kMaxTexts)
        m_texts.clear();
    const QString text = GroupedCountText(size);
    m_texts.insert(size, text);
    return text;
}
