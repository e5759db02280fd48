#include "pellusk/core/replace/ReplaceBatch.h"

#include "pellusk/core/match/ReplaceInFile.h"

#include "platform/PathEncoding.h"
#include "platform/base/LateClose.h"

#include <QtCore/QString>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

namespace pellusk {

namespace {

QString errorAt(const QString& path, int error)
{
    return plat::displayPath(path) + QStringLiteral(": ") + qt_error_string(error);
}

// Why a part file could not be made in folder: the part file's own words where it has them.
QString partError(const plat::PartFile& part, const plat::HeldFolder& folder, int error)
{
    return part.errorText().isEmpty() ? errorAt(folder.path(), error)
                                      : plat::displayPath(folder.path()) + QStringLiteral(": ") + part.errorText();
}

std::int64_t nanoseconds(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool sameFile(const struct stat& now, const struct stat& original)
{
    return now.st_dev == original.st_dev && now.st_ino == original.st_ino && now.st_size == original.st_size
           && nanoseconds(now.st_mtim) == nanoseconds(original.st_mtim);
}

// Each staged file holds up to three descriptors until its commit (its new content, its copy,
// the file as read): a batch takes at most an eighth of what the process may open.
int defaultBatchFiles()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ReplaceBatch::kMaxBatchFiles;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 8, 1, ReplaceBatch::kMaxBatchFiles));
}

// Adds folder to devices unless one of its file system is there already.
void addDevice(std::vector<PlacedFolder>& devices, const PlacedFolder& folder)
{
    if (folder.isValid() && std::none_of(devices.begin(), devices.end(), [&](const PlacedFolder& seen) {
            return seen.device == folder.device;
        }))
        devices.push_back(folder);
}

} // namespace

int OpenBackupFolder(ReplaceDisk& disk, const plat::HeldFolder& root, const QString& relative, PlacedFolder& out,
                     QString* errorText)
{
    struct stat st {};
    int error = disk.MakeFolders(root, relative, out.folder);
    if (error == 0)
        error = out.folder.ownStatus(st);
    if (error != 0) {
        if (errorText)
            *errorText = plat::displayPath(root.pathOf(relative)) + QStringLiteral(": ")
                + (error == ELOOP ? QStringLiteral("a symbolic link, not a folder") : qt_error_string(error));
        out = {};
        return error;
    }
    out.device = st.st_dev;
    disk.RemoveStaleParts(out.folder);
    return 0;
}

struct ReplaceBatch::Entry {
    plat::HeldFolder folder;
    QByteArray name;
    struct stat original {};
    plat::UniqueFd held;
    std::unique_ptr<plat::PartFile> part;           // the new content
    PlacedFolder backup;
    std::unique_ptr<plat::PartFile> backupPart;     // the copy of the original, until it has its name
    Done done;
    int result = 0;   // a ReplaceFailure once the file is to stay as it was
    QString errorText;
    PlacedFolder placed() const { return {folder, original.st_dev}; }
};

ReplaceBatch::ReplaceBatch(ReplaceDisk& disk, int maxFiles)
    : m_disk(disk), m_maxFiles(maxFiles > 0 ? maxFiles : defaultBatchFiles()),
      m_commitAt(std::min(kFirstBatchFiles, m_maxFiles))
{
}

ReplaceBatch::~ReplaceBatch()
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    for (Entry& entry : entries)
        Abandon(entry, kReplaceStopped, entry.folder.pathOf(entry.name) + QStringLiteral(": not replaced"));
}

int ReplaceBatch::Staged() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

int ReplaceBatch::Stage(ReplaceTarget target, const QByteArray& original, const QByteArray& content, Done done,
                        QString* errorText, const std::atomic<bool>* interrupt)
{
    Entry entry;
    entry.folder = std::move(target.folder);
    entry.name = std::move(target.name);
    entry.original = target.original;
    entry.held = std::move(target.held);
    entry.backup = std::move(target.backup);
    entry.done = std::move(done);
    const plat::HeldFolder& folder = entry.folder;
    const QString path = folder.pathOf(entry.name);
    const auto fail = [&](int result, const QString& text) {
        if (errorText)
            *errorText = text;
        entry.done = {};
        Abandon(entry, 0, {});
        return result;
    };

    if (entry.backup.isValid()) {
        // A copy that keeps the original's bits and times, waiting beside its place.
        const plat::HeldFolder& backups = entry.backup.folder;
        entry.backupPart = std::make_unique<plat::PartFile>();
        const std::int64_t times[2] = {nanoseconds(entry.original.st_atim), nanoseconds(entry.original.st_mtim)};
        int error = m_disk.CreatePart(backups, *entry.backupPart);
        if (error != 0)
            return fail(kReplaceBackupFailed, partError(*entry.backupPart, backups, error));
        if ((error = m_disk.WritePart(*entry.backupPart, original)) == 0)
            error = m_disk.FinishPart(*entry.backupPart, entry.original.st_mode & 07777, times);
        if (error != 0)
            return fail(kReplaceBackupFailed, errorAt(backups.pathOf(entry.name), error));
    }

    entry.part = std::make_unique<plat::PartFile>();
    int error = m_disk.CreatePart(folder, *entry.part);
    if (error != 0)
        return fail(kReplaceWriteFailed, partError(*entry.part, folder, error));
    if ((error = m_disk.WritePart(*entry.part, content)) == 0)
        error = m_disk.FinishPart(*entry.part, entry.original.st_mode & 07777, nullptr);
    if (error != 0)
        return fail(kReplaceWriteFailed, errorAt(path, error));

    std::vector<Entry> full;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        if (int(m_entries.size()) >= m_commitAt) {
            full.swap(m_entries);
            m_commitAt = std::min(2 * m_commitAt, m_maxFiles);
        }
    }
    if (!full.empty())
        CommitEntries(full, interrupt);
    return 0;
}

void ReplaceBatch::Finish(const std::atomic<bool>* interrupt)
{
    Commit(interrupt);
    std::vector<PlacedFolder> devices;
    {
        std::lock_guard lock(m_mutex);
        devices.swap(m_unsynced);
    }
    for (const PlacedFolder& device : devices)
        m_disk.SyncFileSystem(device.folder);
}

void ReplaceBatch::Commit(const std::atomic<bool>* interrupt)
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    if (!entries.empty())
        CommitEntries(entries, interrupt);
}

void ReplaceBatch::Abandon(Entry& entry, int result, const QString& errorText)
{
    if (entry.part)
        entry.part->remove();
    if (entry.backupPart)
        entry.backupPart->remove();
    if (entry.done)
        entry.done(result, errorText);
    entry.done = {};
}

void ReplaceBatch::CommitEntries(std::vector<Entry>& entries, const std::atomic<bool>* interrupt)
{
    const auto fail = [&](Entry& entry, int result, const QString& text) {
        entry.result = result;
        entry.errorText = text;
    };
    if (interrupt && interrupt->load()) {
        for (Entry& entry : entries)
            fail(entry, kReplaceStopped, entry.folder.pathOf(entry.name) + QStringLiteral(": not replaced (stopped)"));
    } else {
        // 1. One sync of each file system the batch lies on, and of each one renamed into by
        // an earlier batch since its last sync.
        std::vector<PlacedFolder> devices;
        {
            std::lock_guard lock(m_mutex);
            devices.swap(m_unsynced);
        }
        for (const Entry& entry : entries) {
            addDevice(devices, entry.placed());
            addDevice(devices, entry.backup);
        }
        for (const PlacedFolder& device : devices) {
            if (const int error = m_disk.SyncFileSystem(device.folder)) {
                for (Entry& entry : entries) {
                    if (entry.original.st_dev == device.device || (entry.backup.isValid() && entry.backup.device == device.device))
                        fail(entry, kReplaceWriteFailed, errorAt(device.folder.path(), error));
                }
            }
        }
        // 2. The copies of the originals take their names, never over anything: a file there is
        // an earlier run's copy of the original (its backup folder kept) and stays, since this
        // file holds that run's changes; anything but a file there stops the replace. Their
        // names reach the disk before any file gets its new content.
        std::vector<PlacedFolder> backupDevices;
        for (Entry& entry : entries) {
            if (entry.result != 0 || !entry.backupPart)
                continue;
            const plat::HeldFolder& backups = entry.backup.folder;
            int error = m_disk.Rename(backups, entry.backupPart->name(), entry.name, true);
            if (error == 0) {
                entry.backupPart->releaseRenamed();
                addDevice(backupDevices, entry.backup);
            } else if (error == EEXIST) {
                struct stat there {};
                error = m_disk.Stamp(backups, entry.name, there);
                if (error == 0 && !S_ISREG(there.st_mode))
                    error = EEXIST;
            }
            if (error != 0)
                fail(entry, kReplaceBackupFailed, errorAt(backups.pathOf(entry.name), error));
            entry.backupPart.reset();
        }
        for (const PlacedFolder& device : backupDevices) {
            if (const int error = m_disk.SyncFileSystem(device.folder)) {
                for (Entry& entry : entries) {
                    if (entry.result == 0 && entry.backup.isValid() && entry.backup.device == device.device)
                        fail(entry, kReplaceBackupFailed, errorAt(device.folder.path(), error));
                }
            }
        }
        // 3. Each file still as it was read gets its new content. The renames reach the disk
        // with the next batch's sync, or Finish's.
        std::vector<PlacedFolder> renamedInto;
        for (Entry& entry : entries) {
            if (entry.result != 0)
                continue;
            const plat::HeldFolder& folder = entry.folder;
            struct stat now {};
            int error = m_disk.Stamp(folder, entry.name, now);
            if (error == 0 && !sameFile(now, entry.original)) {
                fail(entry, kReplaceWriteFailed,
                     plat::displayPath(folder.pathOf(entry.name)) + QStringLiteral(": changed by another program meanwhile"));
                continue;
            }
            if (error == 0)
                error = m_disk.Rename(folder, entry.part->name(), entry.name, false);
            if (error != 0) {
                fail(entry, kReplaceWriteFailed, errorAt(folder.pathOf(entry.name), error));
                continue;
            }
            entry.part->releaseRenamed();
            entry.part.reset();
            plat::closeLate(entry.held.release());
            addDevice(renamedInto, entry.placed());
        }
        std::lock_guard lock(m_mutex);
        for (const PlacedFolder& device : renamedInto)
            addDevice(m_unsynced, device);
    }
    for (Entry& entry : entries) {
        if (entry.result != 0) {
            Abandon(entry, entry.result, entry.errorText);
        } else if (entry.done) {
            entry.done(0, {});
            entry.done = {};
        }
    }
    entries.clear();
}

} // namespace pellusk
