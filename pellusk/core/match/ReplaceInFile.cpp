#include "pellusk/core/match/ReplaceInFile.h"

#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/LineScan.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <cerrno>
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

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Writes bytes to a new file beside target, then renames it over target. check (may be null)
// is asked just before the rename; a non-zero errno from it ends the write there.
template <typename Check>
int writeBeside(ReplaceDisk& disk, const QString& target, const QByteArray& bytes, mode_t mode,
                const struct timespec* times, Check&& check, QString* errorText)
{
    const QString folder = plat::parentPath(target);
    plat::PartFile temp;
    int error = disk.CreateTemp(folder, temp);
    if (error == 0)
        error = disk.Write(temp, bytes);
    if (error == 0)
        error = disk.Finish(temp, mode, times);
    if (error != 0) {
        setError(errorText, temp.isValid() ? temp.path() : folder, error);
        return error;
    }
    if ((error = check()) != 0) {
        setError(errorText, target, error == ESTALE ? QStringLiteral("changed by another program meanwhile")
                                                    : qt_error_string(error));
        return error;
    }
    if ((error = disk.Rename(temp.path(), target)) != 0) {
        setError(errorText, target, error);
        return error;
    }
    temp.release();
    return 0;
}

// Makes the folders from backupFolder down to the folder of backupPath, refusing anything on
// the way that is not a folder of its own (a symbolic link would lead the backup elsewhere).
int makeBackupFolders(ReplaceDisk& disk, const QString& backupFolder, const QString& backupPath, QString* errorText)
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
        struct stat st;
        int error = disk.Status(path, st);
        if (error == ENOENT) {
            error = disk.MakeFolder(path);
            if (error == EEXIST)
                error = disk.Status(path, st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        } else if (error == 0 && !S_ISDIR(st.st_mode)) {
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

    ReplaceDisk& disk = options.disk ? *options.disk : ReplaceDisk::Local();
    const mode_t mode = original.st_mode & 07777;
    const auto unchanged = [&] {
        struct stat now;
        const int error = disk.Status(path, now);
        return error != 0 ? error : (sameFile(now, original) ? 0 : ESTALE);
    };
    if (!options.backupPath.isEmpty()) {
        // A copy keeps the original's permission bits and times, as every copy of the suite does.
        // A file already at the backup's place is the copy an earlier run made of the original
        // (its backup folder kept): it stays, since this file holds that run's changes.
        const struct timespec times[2] = {original.st_atim, original.st_mtim};
        struct stat earlier;
        if (makeBackupFolders(disk, options.backupFolder, options.backupPath, errorText) != 0)
            return kReplaceBackupFailed;
        if (disk.Status(options.backupPath, earlier) != 0 || !S_ISREG(earlier.st_mode)) {
            if (writeBeside(disk, options.backupPath, file.Bytes(), mode, times, [] { return 0; }, errorText) != 0)
                return kReplaceBackupFailed;
        }
    }
    if (writeBeside(disk, path, content, mode, nullptr, unchanged, errorText) != 0)
        return kReplaceWriteFailed;
    return count;
}

} // namespace pellusk
