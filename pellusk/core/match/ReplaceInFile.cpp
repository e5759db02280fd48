/*
 * Replaces text in a file by building the new content in memory and handing it to a ReplaceBatch,
 * which does the writing. ReplaceInFile makes a batch for a single file, StageReplaceInFile opens
 * the file and prepares the backup folder, StageReplace turns the outcome into a result and stages
 * it, and ReplaceInContent does the matching. Counts are returned as they are, and failures as
 * kReplace codes, mostly with a text in errorText.
 */
#include "pellusk/core/match/ReplaceInFile.h"

#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/LineScan.h"
#include "pellusk/core/replace/ReplaceBatch.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace pellusk {

namespace {

void setError(QString* errorText, const QString& path, const QString& reason)
{
    if (errorText)
        *errorText = plat::displayPath(path) + QStringLiteral(": ") + reason;
}

// The backup folder of ReplaceInFile: backupPath's folder, opened from backupFolder down (made
// where missing) without passing a link; backupFolder itself may be reached through one only
// above its own name. 0, or the errno (errorText says it).
int openBackupFolder(ReplaceDisk& disk, const QString& backupFolder, const QString& backupPath, PlacedFolder& out,
                     QString* errorText)
{
    const QString root = plat::removeTrailingSeparator(backupFolder);
    const QString folder = plat::parentPath(backupPath);
    // The separator in the prefix test matters: with the root /b the folder /b/x passes, while
    // /bak does not.
    if (root.isEmpty() || root == QStringLiteral("/") || !(folder == root || folder.startsWith(root + QLatin1Char('/')))) {
        setError(errorText, backupPath, qt_error_string(EINVAL));
        return EINVAL;
    }
    int error = 0;
    const plat::HeldFolder above = plat::HeldFolder::openRoot(plat::parentPath(root), error);
    if (error != 0) {
        setError(errorText, plat::parentPath(root), qt_error_string(error));
        return error;
    }
    // The path handed on is relative to the folder above the root. For the root /home/u/bak and
    // the folder /home/u/bak/a it is "bak" + "/a".
    return OpenBackupFolder(disk, above, plat::fileName(root) + folder.mid(root.size()), out, errorText);
}

} // namespace

// Builds the new content in one pass, copying the untouched bytes between matches straight from
// the file. It scans from the file's read position, so the file should be freshly opened. When
// nothing is replaced, content is the file's own bytes.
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
    QByteArray replacement;
    // The file is counted all the same: a file that holds the text is one the user must hear of.
    const bool storable = file.EncodeLosslessly(replaceText, replacement);
    // A lowered copy of each line is made only for a plain search that ignores case; with either
    // flag set the term gets an empty string instead.
    const bool lowerLines = !(flags & (kSearchMatchCase | kSearchRegex));
    LineScan scan(file, &term);
    // The end of the file bytes already accounted for in content; what lies between it and the
    // next match is copied unchanged.
    qsizetype copied = 0;
    int count = 0;
    TextLineBytes place;
    std::vector<qsizetype> offsets;
    while (term.Error() == kRegExpOk && scan.Next(place)) {
        if (interrupt && interrupt->load(std::memory_order_relaxed)) {
            count = 0;
            break;
        }
        // Only the text part is decoded, so a match cannot reach into the line end, and the line
        // end is copied as raw bytes.
        const QString line = file.Decode(place.start, place.textEnd, &offsets);
        if (offsets.empty())
            continue;   // no byte place for its characters: the line stays as it is
        const QString lowered = lowerLines ? LowerAscii(line) : QString();
        // Matches have to come in ascending order without overlap, or the copied length would be
        // negative. Replacing "two" by "2" in "one two\n" has position 4 and length 3: "one " and
        // "2" are appended, copied becomes 7, and the final copy adds the "\n".
        count += term.CountIn(line, lowered, [&](qsizetype position, qsizetype length) {
            content.append(bytes.constData() + copied, offsets[position] - copied);
            content.append(replacement);
            copied = offsets[position + length];
        });
        if (work.Reason() != GiveUp::None) {
            // MatchWork does not know line numbers, so the line is filled in here. The count is
            // dropped because a partly searched file must not be written.
            used.line = scan.LineNumber();
            count = 0;
            break;
        }
    }
    // No match comes before an unstorable replacement: a file without the text returns 0 and
    // reports no error.
    if (count == 0 || !storable) {
        content = bytes;
        return count == 0 ? 0 : kReplaceCannotStore;
    }
    content.append(bytes.constData() + copied, bytes.size() - copied);
    return count;
}

QString CannotStoreReason(const EncodedTextFile& file)
{
    if (file.Encoding() == TE_ANSI)
        return QStringLiteral("the replacement holds characters that the file's code page (%1) cannot store")
            .arg(file.CodePage());
    return QStringLiteral("the replacement holds characters that the file's encoding cannot store");
}

int StageReplace(EncodedTextFile& file, ReplaceTarget target, const QString& searchText, const QString& replaceText,
                 int flags, ReplaceBatch& batch, const ReplaceOptions& options, const BackupFolderFn& backupFolder,
                 ReplaceDoneFn done, QString* errorText)
{
    // Taken now, because target is moved into the batch further down.
    const QString path = target.folder.pathOf(target.name);
    QByteArray content;
    MatchLimits ownLimits;
    MatchLimits& limits = options.limits ? *options.limits : ownLimits;
    const int count = ReplaceInContent(file, searchText, replaceText, flags, options.interrupt, content, &limits);
    // Checked before the count, which is 0 for a file given up and would otherwise pass for a file
    // without matches.
    if (limits.gaveUp != GiveUp::None) {
        setError(errorText, path, GiveUpReason(limits.gaveUp, limits.line));
        return kReplaceGaveUp;
    }
    if (count == kReplaceCannotStore) {
        setError(errorText, path, CannotStoreReason(file));
        return kReplaceCannotStore;
    }
    // The flag is read again because a stop during the last line ends the scan without another
    // look at the top of the loop, and the count may then be incomplete.
    if (count <= 0 || (options.interrupt && options.interrupt->load()))
        return 0;
    if (backupFolder) {
        // Opened only for a file that changes: a search that changes nothing leaves no folders.
        QString backupError;
        if (!backupFolder(target.backup, backupError)) {
            if (errorText)
                *errorText = backupError;
            return kReplaceBackupFailed;
        }
    }
    const int staged = batch.Stage(std::move(target), file.Bytes(), content,
                                   [count, done = std::move(done)](int result, const QString& text) {
                                       // The batch reports 0 for success, which becomes the number
                                       // of replacements here; a stop becomes 0, and any other
                                       // result is passed on.
                                       done(result == 0 ? count : result == kReplaceStopped ? 0 : result, text);
                                   },
                                   errorText, options.interrupt);
    // A positive result says only that the change is staged; the outcome of the commit arrives
    // through done.
    return staged == 0 ? count : staged;
}

int StageReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                       ReplaceBatch& batch, const ReplaceOptions& options, ReplaceDoneFn done, QString* errorText)
{
    if (searchText.isEmpty())
        return 0;
    ReplaceDisk& disk = options.disk ? *options.disk : ReplaceDisk::Local();
    // The path is the user's: its folder is taken as given, the file itself never through a link.
    ReplaceTarget target;
    int error = 0;
    const QString parent = plat::parentPath(path);
    // A bare file name has no parent path, so the current folder is opened for it.
    target.folder = plat::HeldFolder::openRoot(parent.isEmpty() ? QStringLiteral(".") : parent, error);
    target.name = plat::encodePath(plat::fileName(path));
    EncodedTextFile file;
    // The file is opened by name inside the held folder, and target.original takes the status from
    // the descriptor that was read, so it describes the very file whose bytes are replaced.
    if (error == 0)
        error = target.name.isEmpty() ? ENOENT : file.OpenAt(target.folder.fd(), target.name.constData(), false, &target.original);
    if (error != 0) {
        setError(errorText, path, plat::contentErrorText(error));
        return kReplaceCannotOpen;
    }
    BackupFolderFn backupFolder;
    if (!options.backupPath.isEmpty()) {
        // Captures locals by reference, which holds because StageReplace calls it before
        // returning; it must not be kept longer.
        backupFolder = [&](PlacedFolder& folder, QString& backupError) {
            if (plat::fileName(options.backupPath) != plat::fileName(path)) {
                setError(&backupError, options.backupPath, qt_error_string(EINVAL));
                return false;
            }
            return openBackupFolder(disk, options.backupFolder, options.backupPath, folder, &backupError) == 0;
        };
    }
    disk.RemoveStaleParts(target.folder);
    return StageReplace(file, std::move(target), searchText, replaceText, flags, batch, options, backupFolder,
                        std::move(done), errorText);
}

int ReplaceInFile(const QString& path, const QString& searchText, const QString& replaceText, int flags,
                  const ReplaceOptions& options, QString* errorText)
{
    ReplaceBatch batch(options.disk ? *options.disk : ReplaceDisk::Local(), 1);
    int committed = 0;
    QString commitText;
    const int count = StageReplaceInFile(path, searchText, replaceText, flags, batch, options,
                                         [&](int result, const QString& text) {
                                             committed = result;
                                             commitText = text;
                                         },
                                         errorText);
    // The callback above writes to locals of this function, so the batch is finished before
    // committed and commitText are read.
    batch.Finish(options.interrupt);
    // Nothing was staged in this case, and errorText already holds the reason if there is one.
    if (count <= 0)
        return count;
    if (committed < 0 && errorText)
        *errorText = commitText;
    return committed;
}

} // namespace pellusk
