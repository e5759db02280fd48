#include "mosquel/ftp/FtpCacheBuilder.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <QtCore/QSet>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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
    const qsizetype slash = localPath.lastIndexOf(u'/');
    QByteArray pattern = plat::encodePath(localPath.left(slash + 1) + kPlaceholderPrefix + QStringLiteral("tmpXXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return -1;
    plat::UniqueFd file(fd);
    bool writeFailed = false;
    const int result = connection->download(
        remotePath, transferType == 1,
        [&](const char* data, size_t size) {
            size_t done = 0;
            while (done < size) {
                const ssize_t n = ::write(file.get(), data + done, size - done);
                if (n <= 0) {
                    writeFailed = true;
                    return false;
                }
                done += size_t(n);
            }
            return true;
        },
        expectedSize);
    const bool closed = ::close(file.release()) == 0;
    if (result == 1 && !writeFailed && closed && ::rename(pattern.constData(), plat::encodePath(localPath).constData()) == 0)
        return 1;
    ::unlink(pattern.constData());
    return writeFailed ? -1 : result == 1 ? -1 : result;
}

int CFtpCacheBuilder::GetFtpListing(FtpConnectionPtr& connection, const QString& remoteFolder, QByteArray* listing)
{
    listing->clear();
    if (!connection) {
        m_session.Trace(TraceError, QStringLiteral("Tried to send ftp command to get the file list, but the FTP connection was lost."));
        return 0;
    }
    if (!m_session.CheckFtpConnection(connection) || remoteFolder.isEmpty())
        return 0;
    const QString folder = normalisedFolder(remoteFolder);
    const QString error = m_session.ListRemote(connection, folder, listing);
    if (!error.isEmpty()) {
        m_session.Trace(TraceError, QStringLiteral("%1 during listing of \"%2\".").arg(error.trimmed(), plat::displayPath(folder)));
        listing->clear();
        return 0;
    }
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
    return build(connection, progress, remoteFolder, listing, runningCount, sizeLimit, checkPlaceholders, force, 0);
}

int CFtpCacheBuilder::build(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                            const QByteArray& listing, int* runningCount, qint64 sizeLimit, bool checkPlaceholders,
                            bool force, int depth)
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
    DeleteFileForce(localFolder + u'/' + kDummyFile1);
    DeleteFileForce(localFolder + u'/' + kDummyFile2);

    QSet<QString> listed;
    int result = 1;
    bool stopped = false;
    for (const QString& line : SplitListingLines(listing)) {
        ListEntry entry;
        QString refusal;
        const ListLineResult parsed = ParseListLine(line, &entry, &refusal);
        if (parsed == ListLineResult::Refused) {
            m_session.Trace(TraceError, QStringLiteral("Refused the listed entry \"%1\" of \"%2\": %3.")
                                            .arg(plat::displayPath(entry.name), plat::displayPath(folder), refusal));
            continue;
        }
        if (parsed != ListLineResult::Entry)
            continue;
        const QString remotePath = folder + entry.name;
        if (entry.isFolderLike()) {
            MakeCacheFolder(cacheFolder, remotePath, true);
            listed.insert(entry.name + u'/');
            if (entry.kind == ListEntryKind::Folder && checkPlaceholders) {
                if (depth + 1 > kMaxDepth) {
                    m_session.Trace(TraceError, QStringLiteral("\"%1\" lies too deep; not listed.").arg(plat::displayPath(remotePath)));
                    continue;
                }
                const int sub = listInto(connection, progress, remotePath + u'/', runningCount, sizeLimit, checkPlaceholders,
                                         false, depth + 1);
                if (sub == 0 || cancelled(progress)) {
                    stopped = true;
                    break;
                }
                result = sub == -99 ? result : sub;
            }
            continue;
        }

        const QString localPath = FtpPathToLocalPath(cacheFolder, remotePath);
        DeletePlaceholders(localPath);
        if (IsDirectory(localPath) && !plat::isSymlink(localPath))
            DeleteDirectory(localPath); // a remote folder became a file
        int entryResult = 1;
        const qint64 listedTime = ParseListDate(entry.month, entry.day, entry.yearOrTime);
        plat::FileTime written = 0;
        bool current = false;
        if (!force && GetPathType(localPath) == 1 && GetFileLastWriteTime(localPath, written)) {
            std::int64_t seconds = 0, nanoseconds = 0;
            plat::fromFileTime(written, seconds, nanoseconds);
            current = std::llabs(seconds - listedTime) <= 2;
        }
        bool tooLarge = false;
        if (current) {
            if (progress)
                progress->StepIt(plat::displayPath(remotePath), entry.size);
        } else {
            tooLarge = sizeLimit != -1 && entry.size > sizeLimit;
            if (!tooLarge) {
                entryResult = m_download(connection, remotePath, localPath, entry.size,
                                         GetFtpTransferType(entry.name, m_extensions, m_transferMode));
                if (entryResult == 1) {
                    plat::setFileTimes(localPath, plat::toFileTime(listedTime), plat::toFileTime(listedTime));
                    if (runningCount)
                        ++*runningCount;
                }
                result = entryResult;
            }
            if (tooLarge || entryResult != 1) {
                if (tooLarge && progress)
                    progress->StepIt(plat::displayPath(remotePath), entry.size);
                CreateEmptyFile(localPath);
                CreateEmptyFile(GetPlaceholderPrefix(localPath) + entry.sizeText + u';'
                                + FormatListDate(entry.month, entry.day, entry.yearOrTime));
            }
        }
        if (cancelled(progress) || entryResult == 0) {
            stopped = true;
            break;
        }
        listed.insert(entry.name);
    }
    if (stopped)
        return 0;
    if (listed.isEmpty())
        return -99;

    for (const DirEntry& dirEntry : ReadDirEntries(plat::encodePath(localFolder), false)) {
        const QString name = plat::decodePath(dirEntry.name);
        if (name.startsWith(kPlaceholderPrefix))
            continue;
        const QString path = localFolder + u'/' + name;
        if (dirEntry.isFolder()) {
            if (!name.startsWith(u'.') && !listed.contains(name + u'/'))
                DeleteDirectory(path);
        } else if (!listed.contains(name)) {
            DeleteFileForce(path);
        }
    }
    return result;
}

int CFtpCacheBuilder::ListFolderIntoCache(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                                          int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force)
{
    return listInto(connection, progress, remoteFolder, runningCount, sizeLimit, checkPlaceholders, force, 0);
}

int CFtpCacheBuilder::listInto(FtpConnectionPtr& connection, ProgressSink* progress, const QString& remoteFolder,
                               int* runningCount, qint64 sizeLimit, bool checkPlaceholders, bool force, int depth)
{
    const QString folder = normalisedFolder(remoteFolder);
    QByteArray listing;
    if (!GetFtpListing(connection, folder, &listing)) {
        if (!connection)
            return -1;
        // An empty folder lists nothing: its cache folder is complete as it is.
        const QString local = MakeCacheFolder(m_session.m_strCacheFolder, folder, false);
        if (local.isEmpty())
            return -1;
        return -99;
    }
    const int result = build(connection, progress, folder, listing, runningCount, sizeLimit, checkPlaceholders, force, depth);
    if (result == 1 || result == -99)
        CreateUpdatedFile(FtpPathToLocalPath(m_session.m_strCacheFolder, folder));
    return result;
}
