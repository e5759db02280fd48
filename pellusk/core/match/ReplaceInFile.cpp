#include "pellusk/core/match/ReplaceInFile.h"

#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/LineScan.h"

#include "Common/files/LocalFileSystem.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace pellusk {

namespace {

void setError(QString* errorText, const QString& path, const QString& reason)
{
    if (errorText)
        *errorText = plat::displayPath(path) + QStringLiteral(": ") + reason;
}

void setError(QString* errorText, const QString& path, int error)
{
    setError(errorText, path, qt_error_string(error));
}

// True when now is the file that was opened as original, as it was then.
bool sameFile(const plat::FileStamp& now, const struct stat& original)
{
    return now.device == std::uint64_t(original.st_dev) && now.inode == std::uint64_t(original.st_ino)
           && now.size == std::int64_t(original.st_size)
           && now.modifiedNs == std::int64_t(original.st_mtim.tv_sec) * 1000000000 + original.st_mtim.tv_nsec;
}

// Writes bytes to a new file beside target, then renames it over target. check (may be null)
// is asked just before the rename; a non-zero errno from it ends the write there.
template <typename Check>
int writeBeside(FileSystemPrimitives& disk, const QString& target, const QByteArray& bytes, mode_t mode,
                const std::int64_t* timesNs, Check&& check, QString* errorText)
{
    const QString folder = plat::parentPath(target);
    int error = 0;
    const std::unique_ptr<TemporaryFile> temp = disk.CreateTemporaryFile(folder, error);
    if (error == 0)
        error = temp->Write(bytes);
    if (error == 0)
        error = temp->Finish(mode, timesNs);
    if (error != 0) {
        setError(errorText, temp ? temp->Path() : folder, error);
        return error;
    }
    if ((error = check()) != 0) {
        setError(errorText, target, error == ESTALE ? QStringLiteral("changed by another program meanwhile")
                                                    : qt_error_string(error));
        return error;
    }
    if ((error = disk.RenameOver(temp->Path(), target)) != 0) {
        setError(errorText, target, error);
        return error;
    }
    temp->Keep();
    return 0;
}

// Makes the folders from backupFolder down to the folder of backupPath, refusing anything on
// the way that is not a folder of its own (a symbolic link would lead the backup elsewhere).
int makeBackupFolders(FileSystemPrimitives& disk, const QString& backupFolder, const QString& backupPath, QString* errorText)
{
    const QString root = plat::removeTrailingSeparator(backupFolder);
    const QString folder = plat::parentPath(backupPath);
    if (root.isEmpty() || !(folder == root || folder.startsWith(root + QLatin1Char('/')))) {
        setError(errorText, backupPath, EINVAL);
        return EINVAL;
    }
    const QStringList below = folder.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = root;
    for (qsizetype i = -1; i < below.size(); ++i) {
        if (i >= 0)
            path += QLatin1Char('/') + below[i];
        plat::FileStamp stamp;
        quint32 type = 0;
        int error = disk.ItemStamp(path, stamp, type);
        if (error == ENOENT) {
            error = disk.MakeFolder(path);
            if (error == EEXIST)
                error = disk.ItemStamp(path, stamp, type) == 0 && S_ISDIR(type) ? 0 : ENOTDIR;
        } else if (error == 0 && !S_ISDIR(type)) {
            error = ENOTDIR;
        }
        if (error != 0) {
            setError(errorText, path, error);
            return error;
        }
    }
    return 0;
}

} // namespace

int ReplaceInContent(EncodedTextFile& file, const QString& searchText, const QString& replaceText, int flags,
                     const std::atomic<bool>* interrupt, QByteArray& content, MatchLimits* limits)
{
    const QByteArray& bytes = file.Bytes();
    content.clear();
    MatchLimits ownLimits;
    MatchLimits& used = limits ? *limits : ownLimits;
    used.interrupt = interrupt;
    MatchWork work(used, bytes.size());
    SearchTerm term(searchText, flags);
    term.SetWork(&work);
    const QByteArray replacement = file.Encode(replaceText);
    const bool lowerLines = !(flags & (kSearchMatchCase | kSearchRegex));
    LineScan scan(file, &term);
    qsizetype copied = 0;
    int count = 0;
    TextLineBytes place;
    std::vector<qsizetype> offsets;
    while (term.Error() == kRegExpOk && scan.Next(place)) {
        if (interrupt && interrupt->load(std::memory_order_relaxed)) {
            count = 0;
            break;
        }
        const QString line = file.Decode(place.start, place.textEnd, &offsets);
        if (offsets.empty())
            continue;   // no byte place for its characters: the line stays as it is
        const QString lowered = lowerLines ? LowerAscii(line) : QString();
        count += term.CountIn(line, lowered, [&](qsizetype position, qsizetype length) {
            content.append(bytes.constData() + copied, offsets[position] - copied);
            content.append(replacement);
            copied = offsets[position + length];
        });
        if (work.Reason() != GiveUp::None) {
            used.line = scan.LineNumber();
            count = 0;
            break;
        }
    }
    if (count == 0) {
        content = bytes;
        return 0;
    }
    content.append(bytes.constData() + copied, bytes.size() - copied);
    return count;
}

int ReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                  const ReplaceOptions& options, QString* errorText)
{
    if (searchText.isEmpty())
        return 0;
    EncodedTextFile file;
    struct stat original;
    if (const int error = file.Open(path, false, &original)) {
        setError(errorText, path, plat::contentErrorText(error));
        return kReplaceCannotOpen;
    }
    QByteArray content;
    MatchLimits ownLimits;
    MatchLimits& limits = options.limits ? *options.limits : ownLimits;
    const int count = ReplaceInContent(file, searchText, replaceText, flags, options.interrupt, content, &limits);
    if (limits.gaveUp != GiveUp::None) {
        setError(errorText, path, GiveUpReason(limits.gaveUp, limits.line));
        return kReplaceGaveUp;
    }
    if (count == 0 || (options.interrupt && options.interrupt->load()))
        return 0;

    FileSystemPrimitives& disk = options.disk ? *options.disk : LocalFileSystem::Instance();
    const mode_t mode = original.st_mode & 07777;
    const auto unchanged = [&] {
        plat::FileStamp now;
        quint32 type = 0;
        const int error = disk.ItemStamp(path, now, type);
        return error != 0 ? error : (sameFile(now, original) ? 0 : ESTALE);
    };
    if (!options.backupPath.isEmpty()) {
        // A copy keeps the original's permission bits and times, as every copy of the suite does.
        // A file already at the backup's place is the copy an earlier run made of the original
        // (its backup folder kept): it stays, since this file holds that run's changes.
        const std::int64_t times[2] = {std::int64_t(original.st_atim.tv_sec) * 1000000000 + original.st_atim.tv_nsec,
                                       std::int64_t(original.st_mtim.tv_sec) * 1000000000 + original.st_mtim.tv_nsec};
        plat::FileStamp earlier;
        quint32 type = 0;
        if (makeBackupFolders(disk, options.backupFolder, options.backupPath, errorText) != 0)
            return kReplaceBackupFailed;
        if (disk.ItemStamp(options.backupPath, earlier, type) != 0 || !S_ISREG(type)) {
            if (writeBeside(disk, options.backupPath, file.Bytes(), mode, times, [] { return 0; }, errorText) != 0)
                return kReplaceBackupFailed;
        }
    }
    if (writeBeside(disk, path, content, mode, nullptr, unchanged, errorText) != 0)
        return kReplaceWriteFailed;
    return count;
}

} // namespace pellusk
