#include "mosquel/ftp/FtpCacheBuilder.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/system/SaveTarget.h"
#include "platform/FileInfo.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString normalisedFolder(QString folder)
{
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    if (!folder.startsWith(u'/'))
        folder.prepend(u'/');
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

/// Creates name empty in the folder dirFd (AT_FDCWD: name is a whole path); an existing file is
/// emptied, never through a link. True on success.
bool createEmptyFileAt(int dirFd, const char* name)
{
    // One call for a new file; an existing one is opened and emptied.
    if (::mknodat(dirFd, name, S_IFREG | 0666, 0) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    const int fd = ::openat(dirFd, name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

/// One empty file that stays unnamed and lends its inode to the placeholders: a placeholder is
/// only ever read by its name, so the placeholders of a listing can all be links to one empty
/// file, which costs the file system no new inode each. The stand-ins of the remote files are
/// files of their own (they are downloaded into, touched and compared). Where the file system
/// has no unnamed files or links, or the inode has as many links as it can take, a placeholder
/// is made as a file of its own.
class SharedEmptyFile {
public:
    SharedEmptyFile() = default;
    SharedEmptyFile(const SharedEmptyFile&) = delete;
    SharedEmptyFile& operator=(const SharedEmptyFile&) = delete;
    ~SharedEmptyFile() { reset(); }

    /// Makes name in dirFd a link to the shared file (made in that folder's file system when
    /// there is none yet). True on success; false when a file of its own must be made.
    bool linkAt(int dirFd, const char* name)
    {
        if (m_failed)
            return false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0) {
                m_fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
                if (m_fd < 0) {
                    m_failed = true;
                    return false;
                }
                m_procPath = "/proc/self/fd/" + QByteArray::number(m_fd);
            }
            if (::linkat(AT_FDCWD, m_procPath.constData(), dirFd, name, AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno == EMLINK) {
                reset(); // a fresh unnamed file for the next links
                continue;
            }
            if (errno != EEXIST && errno != ENOSPC && errno != EDQUOT)
                m_failed = true; // no links here (another file system, no /proc): files of their own
            return false;
        }
        return false;
    }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    QByteArray m_procPath;
    bool m_failed = false;
};

/// The empty files of one folder: their names in the folder held open (or whole paths when the
/// folder could not be opened), made in their order; placeholders are marked (links to a shared
/// empty file will do for them).
struct CacheFileBatch {
    std::shared_ptr<plat::UniqueFd> folder;
    std::vector<QByteArray> names;
    std::vector<bool> placeholder;

    void add(QByteArray name, bool isPlaceholder)
    {
        names.push_back(std::move(name));
        placeholder.push_back(isPlaceholder);
    }
    int dirFd() const { return folder && folder->get() >= 0 ? folder->get() : AT_FDCWD; }
    void makeAll(SharedEmptyFile& shared) const
    {
        const int fd = dirFd();
        for (size_t i = 0; i < names.size(); ++i) {
            if (placeholder[i] && fd != AT_FDCWD && shared.linkAt(fd, names[i].constData()))
                continue;
            createEmptyFileAt(fd, names[i].constData());
        }
    }
};

/// Creates empty files on a thread of its own while the listing goes on, a folder's files (a
/// batch) in their order, folder after folder; the destructor waits for the last. A folder's
/// "updated" marker ends its batch, so the marker still means the listing is in the cache.
/// One thread, not several, and one that gives way: measured against a loopback server, two or
/// three makers at once made the whole listing slower (each listing round trip took longer while
/// they ran), and one at the normal priority still slowed it by about a tenth. The maker only has
/// to keep up with the listing, which waits on the server most of the time.
class CacheFileMaker {
public:
    CacheFileMaker()
        : m_thread([this] { run(); })
    {
    }
    ~CacheFileMaker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void make(CacheFileBatch&& batch)
    {
        if (batch.names.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batches.push_back(std::move(batch));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        constexpr int kNiceness = 10; // of this thread alone; an increase needs no privilege
        ::setpriority(PRIO_PROCESS, ::gettid(), kNiceness);
        SharedEmptyFile shared;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_done || !m_batches.empty(); });
            if (m_batches.empty())
                return;
            const CacheFileBatch batch = std::move(m_batches.front());
            m_batches.pop_front();
            lock.unlock();
            batch.makeAll(shared);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CacheFileBatch> m_batches;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the members above are there
};

namespace {

bool cancelled(ProgressSink* progress)
{
    return progress && progress->IsCancelled();
}

} // namespace

CFtpCacheBuilder::CFtpCacheBuilder(CFtpSession& session)
    : m_session(session)
    , m_download(&CFtpCacheBuilder::DownloadIntoFile)
    , m_extensions(kTextFileExtensions)
{
}

int CFtpCacheBuilder::DownloadIntoFile(FtpConnectionPtr& connection, const QString& remotePath, const QString& localPath,
                                       qint64 expectedSize, int transferType)
{
    if (!connection)
        return -1;
    // The suite's temporary file of a write under way, in the target's folder held open: one
    // left by a killed run is removed by the next write into the folder, and the cache's view
    // never lists it; it takes the name only from that folder, never through a link.
    SaveTarget target;
    plat::PartFile part;
    if (target.Open(localPath, false) != 0 || target.CreatePart(part) != 0)
        return -1;
    bool writeFailed = false;
    const int result = connection->download(
        remotePath, transferType == 1,
        [&](const char* data, size_t size) {
            if (part.write(QByteArray::fromRawData(data, qsizetype(size))) != 0) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        expectedSize);
    if (result == 1 && !writeFailed) {
        struct stat looked {};
        bool exists = false;
        target.Look(looked, exists);
        ::fchmod(part.fd(), ModeForReplacing(exists ? &looked : nullptr, 0600)); // a replaced copy keeps its mode
        if (target.PutInPlace(part, {}) == 0)
            return 1;
    }
    part.remove();
    return writeFailed ? -1 : result == 1 ? -1 : result;
}

int CFtpCacheBuilder::GetFtpListing(FtpConnectionPtr& connection, const QString& remoteFolder, QByteArray* listing)
{
    listing->clear();
    m_listingFailed = true;
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to send ftp command to get the file list, but the FTP connection was lost."));
        return 0;
    }
    if (!m_session.CheckFtpConnection(connection) || remoteFolder.isEmpty())
        return 0;
    const QString folder = normalisedFolder(remoteFolder);
    QStringList longNames;
    const QString error = m_session.ListRemote(connection, folder, listing, &longNames);
    // Entries whose lines were too long to take cannot be in the cache: the user is told.
    for (const QString& name : longNames)
        m_refused << plat::displayPath(folder) + name;
    if (!error.isEmpty()) {
        m_session.Trace(TraceError, QStringLiteral("%1 during listing of \"%2\".").arg(error.trimmed(), plat::displayPath(folder)));
        // A listing past its limits is told to the user; other failures are in the trace.
        if (!m_session.ListingLimitError().isEmpty())
            m_lastListingError = m_session.ListingLimitError();
        listing->clear();
        return 0;
    }
    m_listingFailed = false;
    if (listing->isEmpty())
        return 0;
    m_session.Trace(TraceInfo, QStringLiteral("listing of \"%1\".").arg(plat::displayPath(folder)));
    return 1;
}

int CFtpCacheBuilder::GetFtpSubDirListing(FtpConnectionPtr& connection, const QString& remoteFolder)
{
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to send ftp command to get the sub-directory list, but the FTP connection was lost."));
        return -1;
    }
    QByteArray listing;
    if (!m_session.ListRemote(connection, normalisedFolder(remoteFolder), &listing).isEmpty() || listing.isEmpty())
        return -1;
    // libcurl hands a text-mode listing over with LF line ends.
    return int(listing.count('\n'));
}

bool CFtpCacheBuilder::GetFtpFileTimestamp(FtpConnectionPtr& connection, const QString& remoteFile, qint64* time)
{
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to send ftp command to the file timestamp, but the FTP connection was lost."));
        return false;
    }
    QByteArray listing;
    if (!m_session.ListRemote(connection, remoteFile, &listing).isEmpty() || listing.isEmpty())
        return false;
    for (const QString& line : SplitListingLines(listing)) {
        ListEntry entry;
        if (ParseListLine(line, &entry) == ListLineResult::Entry) {
            *time = ParseListDate(entry.month, entry.day, entry.yearOrTime);
            return true;
        }
    }
    return false;
}

bool CFtpCacheBuilder::GetFtpDirSize(FtpConnectionPtr& connection, const QString& remoteFolder, qint64* total, bool recursive)
{
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to get the directory size, but the FTP connection was lost."));
        return false;
    }
    return dirSize(connection, normalisedFolder(remoteFolder), total, recursive, 0);
}

bool CFtpCacheBuilder::dirSize(FtpConnectionPtr& connection, const QString& folder, qint64* total, bool recursive, int depth)
{
    const QString label = plat::displayPath(folder);
    m_session.Trace(TraceStatus, QStringLiteral("Receiving listing of \"%1\"...").arg(label));
    QByteArray listing;
    if (!m_session.ListRemote(connection, folder, &listing).isEmpty()) {
        m_session.Trace(TraceError, QStringLiteral("Failed to receive listing of \"%1\".").arg(label));
        return false;
    }
    if (listing.isEmpty()) {
        m_session.Trace(TraceInfo, QStringLiteral("\"%1\" is empty.").arg(label));
        return true;
    }
    QStringList subFolders;
    for (const QString& line : SplitListingLines(listing)) {
        ListEntry entry;
        if (ParseListLine(line, &entry) != ListLineResult::Entry)
            continue;
        if (entry.kind == ListEntryKind::Folder && recursive)
            subFolders << entry.name;
        else if (entry.kind == ListEntryKind::File)
            *total += entry.size;
    }
    for (const QString& name : subFolders) {
        if (depth + 1 > kMaxDepth || !dirSize(connection, folder + name + u'/', total, recursive, depth + 1)) {
            m_session.Trace(TraceError, QStringLiteral("Failed to receive listing of \"%1\".").arg(label));
            return false;
        }
    }
    m_session.Trace(TraceInfo, QStringLiteral("Listing of \"%1\" successfully received.").arg(label));
    return true;
}

int CFtpCacheBuilder::BuildCacheFromListing(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                                            const QByteArray& listing, int* runningCount, qint64 sizeLimit,
                                            bool checkPlaceholders, bool force)
{
    return withFileMaker(checkPlaceholders, [&] {
        return build(connection, progress, remoteFolder, listing, runningCount, sizeLimit, checkPlaceholders, force, 0, false);
    });
}

int CFtpCacheBuilder::withFileMaker(bool descends, const std::function<int()>& run)
{
    // One folder's files are made on the calling thread: nothing else would run meanwhile. A
    // listing that descends makes each folder's files while the next folder is listed.
    if (m_maker || !descends)
        return run();
    CacheFileMaker maker;
    m_maker = &maker;
    const int result = run();
    m_maker = nullptr;
    return result; // the maker has made every file when it goes
}

void CFtpCacheBuilder::handOverFiles(CacheFileBatch&& files)
{
    if (m_maker) {
        m_maker->make(std::move(files));
    } else {
        SharedEmptyFile shared;
        files.makeAll(shared);
    }
}

int CFtpCacheBuilder::build(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                            const QByteArray& listing, int* runningCount, qint64 sizeLimit, bool checkPlaceholders,
                            bool force, int depth, bool markUpdated, CacheSubFolder sub, bool* reached)
{
    if (cancelled(progress))
        return 0;
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to parse the file list to prepare to download, but the FTP connection was lost."));
        return -1;
    }
    if (listing.isEmpty())
        return -1;
    const QString folder = normalisedFolder(remoteFolder);
    const QString cacheFolder = m_session.m_strCacheFolder;
    const QString localFolder = FtpPathToLocalPath(cacheFolder, folder);
    if (localFolder.isEmpty() || cacheFolder.isEmpty()) {
        m_session.Trace(TraceError, QStringLiteral("The remote folder \"%1\" has no place in the cache.").arg(plat::displayPath(folder)));
        return -1;
    }
    // The folder is held open while its files are made, so that no file costs a walk of the
    // whole cache path; it is read once: what it held before, and the placeholders by the name
    // they stand for, so that a file of the listing costs no further look at the folder.
    const QByteArray localBytes = plat::encodePath(localFolder);
    const QByteArray placeholderPrefix = plat::encodePath(kPlaceholderPrefix);
    CacheFileBatch emptyFiles; // stand-ins and placeholders, made on the maker's threads
    // Reading the folder need not record an access: that would be one more change for the file
    // system's journal per folder (only the owner may ask, and the cache is the user's own).
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int folderFd = ::open(localBytes.constData(), kFolderFlags | O_NOATIME);
    if (folderFd < 0 && errno == EPERM)
        folderFd = ::open(localBytes.constData(), kFolderFlags);
    emptyFiles.folder = std::make_shared<plat::UniqueFd>(folderFd);
    const int dirFd = emptyFiles.dirFd();
    // Without the folder open, names are whole paths.
    const QByteArray namePrefix = dirFd == AT_FDCWD ? localBytes + '/' : QByteArray();
    // A folder made just now for this listing, without dummies, holds nothing: nothing to read.
    std::vector<DirEntry> initial;
    const bool madeEmptyJustNow = sub.fresh && sub.dummiesOwed;
    if (!madeEmptyJustNow) {
        if (dirFd == AT_FDCWD)
            ReadDirEntries(localBytes, false, initial);
        else
            ReadDirEntriesAt(dirFd, initial);
    }
    if (reached)
        *reached = true;
    QHash<QByteArray, struct stat> before;
    QHash<QByteArray, QList<QByteArray>> placeholders;
    const QByteArray dummies[] = {plat::encodePath(kDummyFile1), plat::encodePath(kDummyFile2)};
    for (const DirEntry& e : initial) {
        if (!e.isFolder() && (e.name == dummies[0] || e.name == dummies[1])) {
            ::unlinkat(dirFd, (namePrefix + e.name).constData(), 0);
            continue;
        }
        before.insert(e.name, e.st);
        if (!e.isFolder() && e.name.startsWith(placeholderPrefix)) {
            const qsizetype last = e.name.lastIndexOf(';');
            const qsizetype size = last > 0 ? e.name.lastIndexOf(';', last - 1) : -1;
            if (size > placeholderPrefix.size())
                placeholders[e.name.mid(placeholderPrefix.size(), size - placeholderPrefix.size())].append(e.name);
        }
    }

    // One clock reading for the whole listing: each reading looks at the system's time zone.
    // The lines are read as views into the reply's bytes: a file that stays a placeholder costs
    // no copy of its fields and no decoding of its name.
    const ListDateReader dates;
    QSet<QByteArray> listed; // names as listed; folders with a "/" after them
    int result = 1;
    bool stopped = false;
    ForEachListingLine(listing, [&](QByteArrayView line) {
        if (stopped)
            return;
        ListLineBytes entry;
        const char* refusal = nullptr;
        const ListLineResult parsed = ParseListLineBytes(line, &entry, &refusal);
        if (parsed == ListLineResult::Refused) {
            m_session.Trace(TraceError, QStringLiteral("Refused the listed entry \"%1\" of \"%2\": %3.")
                                            .arg(plat::displayPath(plat::decodePath(entry.name.toByteArray())),
                                                 plat::displayPath(folder), QLatin1String(refusal)));
            return;
        }
        if (parsed != ListLineResult::Entry)
            return;
        const QByteArray nameBytes = entry.name.toByteArray();
        const auto refuse = [&](const char* why, bool tellUser) {
            const QString shown = plat::displayPath(plat::decodePath(nameBytes));
            m_session.Trace(TraceError, QStringLiteral("Refused the listed entry \"%1\" of \"%2\": %3.")
                                            .arg(shown, plat::displayPath(folder), QLatin1String(why)));
            if (tellUser)
                m_refused << plat::displayPath(folder) + shown;
        };
        // A name of the cache's own bookkeeping would plant a placeholder or a marker there.
        if (nameBytes.size() >= placeholderPrefix.size()
            && qstrnicmp(nameBytes.constData(), placeholderPrefix.constData(), size_t(placeholderPrefix.size())) == 0) {
            refuse("the name is one the cache keeps for its own files", false);
            return;
        }
        if (nameBytes.size() > kMaxCacheName) {
            refuse("the name is longer than the cache's file system allows", true);
            return;
        }
        if (entry.isFolderLike()) {
            const QString remotePath = folder + plat::decodePath(nameBytes);
            // A sub-folder listed right away gets its dummies only when its listing does not go in.
            const bool descends = entry.kind == ListEntryKind::Folder && checkPlaceholders && depth + 1 <= kMaxDepth;
            CacheSubFolder made;
            made.dummiesOwed = descends;
            MakeCacheFolder(cacheFolder, remotePath, !descends, &made.fresh);
            listed.insert(nameBytes + '/');
            if (entry.kind == ListEntryKind::Link)
                m_links << remotePath + u'/';
            if (entry.kind == ListEntryKind::Folder && checkPlaceholders) {
                if (!descends) {
                    m_session.Trace(TraceError, QStringLiteral("\"%1\" lies too deep; not listed.").arg(plat::displayPath(remotePath)));
                    return;
                }
                const int sub = listInto(connection, progress, remotePath + u'/', runningCount, sizeLimit, checkPlaceholders,
                                         false, depth + 1, made);
                if (sub == 0 || cancelled(progress)) {
                    stopped = true;
                    return;
                }
                result = sub == -99 ? result : sub;
            }
            return;
        }

        const auto found = before.constFind(nameBytes);
        const bool exists = found != before.constEnd();
        const auto remotePath = [&] { return folder + plat::decodePath(nameBytes); };
        if (exists && S_ISDIR(found->st_mode))
            DeleteDirectory(FtpPathToLocalPath(cacheFolder, remotePath())); // a remote folder became a file
        int entryResult = 1;
        char time12[12];
        qint64 listedTime = 0;
        const bool dated = dates.read(entry.month, entry.day, entry.yearOrTime, time12, &listedTime);
        // A downloaded copy carries the listed time and is kept while the listing shows that time.
        // An empty file never stands for a file the listing gives a size: it is a stand-in (or
        // what a failed download left), and its time is when it was made, which can fall within
        // the listed minute; taken for a copy, its placeholder would go and the remote file would
        // read as empty.
        const bool current = !force && exists && S_ISREG(found->st_mode) && (found->st_size != 0 || entry.size == 0)
                          && std::llabs(qint64(found->st_mtim.tv_sec) - listedTime) <= 2;
        const bool tooLarge = !current && sizeLimit != -1 && entry.size > sizeLimit;
        // A file that is not downloaded stands as its placeholder, whose name records the size and
        // time: a name too long for that cannot stand in the cache (it would read as empty).
        const bool placeholderFits = placeholderPrefix.size() + nameBytes.size() + entry.sizeText.size() + 14 <= kMaxCacheName;
        if (!current && tooLarge && !placeholderFits) {
            refuse("the name is too long for the placeholder of a file that is not downloaded", true);
            if (progress)
                progress->StepIt(plat::displayPath(remotePath()), entry.size);
            return;
        }
        QByteArray placeholder;
        if (!current) {
            placeholder.reserve(placeholderPrefix.size() + nameBytes.size() + entry.sizeText.size() + 14);
            placeholder.append(placeholderPrefix).append(nameBytes).append(';').append(entry.sizeText).append(';');
            if (dated)
                placeholder.append(time12, 12);
        }
        // A file that stays a placeholder whose empty stand-in and placeholder are there already
        // keeps both as they are.
        const QList<QByteArray> oldPlaceholders = placeholders.isEmpty() ? QList<QByteArray>() : placeholders.take(nameBytes);
        const bool unchanged = tooLarge && exists && S_ISREG(found->st_mode) && found->st_size == 0
                            && oldPlaceholders.contains(placeholder);
        // The old placeholders of this file go (the new one is made below when needed).
        for (const QByteArray& old : oldPlaceholders) {
            if (!unchanged || old != placeholder)
                ::unlinkat(dirFd, (namePrefix + old).constData(), 0);
        }
        if (current || unchanged) {
            if (progress)
                progress->StepIt(plat::displayPath(remotePath()), entry.size);
        } else {
            bool downloadFailed = false;
            if (!tooLarge) {
                const QString remote = remotePath();
                const QString localPath = FtpPathToLocalPath(cacheFolder, remote);
                entryResult = m_download(connection, remote, localPath, entry.size,
                                         GetFtpTransferType(plat::decodePath(nameBytes), m_extensions, m_transferMode));
                if (entryResult == 1) {
                    plat::setFileTimes(localPath, plat::toFileTime(listedTime), plat::toFileTime(listedTime));
                    if (runningCount)
                        ++*runningCount;
                }
                if (entryResult == -1 && connection) {
                    // One file that does not arrive as listed (longer or shorter than its size,
                    // say) stands as not downloaded; the rest of the folder lists.
                    const QString shown = plat::displayPath(remote);
                    m_session.Trace(TraceError, QStringLiteral("The file \"%1\" could not be downloaded into the cache; it is "
                                                               "shown as not downloaded.")
                                                    .arg(shown));
                    m_failedDownloads << shown;
                    downloadFailed = true;
                    entryResult = 1;
                } else {
                    result = entryResult;
                }
            }
            if ((downloadFailed || (!tooLarge && entryResult == -1)) && !placeholderFits) {
                refuse("the name is too long for the placeholder of a file whose download failed", true);
                return;
            }
            if (tooLarge || entryResult != 1 || downloadFailed) {
                if (tooLarge && progress)
                    progress->StepIt(plat::displayPath(remotePath()), entry.size);
                emptyFiles.add(namePrefix.isEmpty() ? nameBytes : namePrefix + nameBytes, false);
                emptyFiles.add(namePrefix.isEmpty() ? std::move(placeholder) : namePrefix + placeholder, true);
            }
        }
        if (cancelled(progress) || entryResult == 0) {
            stopped = true;
            return;
        }
        listed.insert(nameBytes);
    });
    if (!stopped && markUpdated)
        emptyFiles.add(namePrefix + plat::encodePath(kUpdatedMarker), false);
    handOverFiles(std::move(emptyFiles));
    if (stopped)
        return 0;
    if (listed.isEmpty())
        return -99;

    for (const DirEntry& dirEntry : initial) {
        if (dirEntry.name.startsWith(placeholderPrefix))
            continue;
        const bool folderEntry = dirEntry.isFolder();
        if (folderEntry ? dirEntry.name.startsWith('.') || listed.contains(dirEntry.name + '/') : listed.contains(dirEntry.name))
            continue;
        const QString path = localFolder + u'/' + plat::decodePath(dirEntry.name);
        if (folderEntry)
            DeleteDirectory(path);
        else
            DeleteFileForce(path);
    }
    return result;
}

int CFtpCacheBuilder::ListFolderIntoCache(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                                          int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force)
{
    return withFileMaker(checkPlaceholders, [&] {
        return listInto(connection, progress, remoteFolder, runningCount, sizeLimit, checkPlaceholders, force, 0);
    });
}

int CFtpCacheBuilder::listInto(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                               int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force, int depth, CacheSubFolder sub)
{
    const QString folder = normalisedFolder(remoteFolder);
    QByteArray listing;
    if (!GetFtpListing(connection, folder, &listing)) {
        if (!connection || m_listingFailed) {
            if (sub.dummiesOwed)
                MakeCacheFolder(m_session.m_strCacheFolder, folder, true);
            return -1;
        }
        // An empty folder lists nothing: its cache folder is complete as it is.
        const QString local = MakeCacheFolder(m_session.m_strCacheFolder, folder, sub.dummiesOwed);
        if (local.isEmpty())
            return -1;
        CreateUpdatedFile(local);
        return -99;
    }
    if (m_rangeFromListing && progress && depth == 0 && !checkPlaceholders)
        progress->SetRange(0, GetListingTotalSize(listing), 1);
    bool reached = false;
    const int result = build(connection, progress, folder, listing, runningCount, sizeLimit, checkPlaceholders, force, depth,
                             true, sub, &reached);
    if (sub.dummiesOwed && !reached)
        MakeCacheFolder(m_session.m_strCacheFolder, folder, true); // stopped before the folder was read
    return result;
}
