#include "Common/files/FolderCopy.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/PathEncoding.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kExclusionFileName[] = "Zandrel.exc";
// The list holds "$Zandrelundo" and "$diffundo": undo backups are named "$diffundo...".
const char kExclusionText[] = "$Zandrelundo\n$diffundo\n";
const QLatin1String kUndoBackupText("$diffundo");

QByteArray trimmed(const QString& path)
{
    QString p = path;
    RemoveTrailingBackslash(p);
    return plat::encodePath(p);
}

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when inner is outer or lies below it on disk: its nearest existing folder is outer or
// has outer among the folders above it (through "..", so links lead nowhere else).
bool liesInside(const QString& inner, const QString& outer)
{
    struct stat top;
    if (::stat(plat::encodePath(outer).constData(), &top) != 0)
        return false;
    QString existing = plat::absolutePath(inner);
    struct stat st;
    while (::stat(plat::encodePath(existing).constData(), &st) != 0 && existing != QStringLiteral("/"))
        existing = plat::parentPath(existing);
    QByteArray path = plat::encodePath(existing);
    for (;;) {
        if (::stat(path.constData(), &st) != 0)
            return false;
        if (sameEntry(st, top))
            return true;
        path += "/..";
        struct stat parent;
        if (::stat(path.constData(), &parent) != 0 || sameEntry(parent, st))
            return false;   // the root: nothing above it
    }
}

// Takes read-only off everything below folder (files and folders; links are left alone).
void clearReadOnlyBelow(const QByteArray& folder, bool isRoot)
{
    for (const DirEntry& entry : ReadDirEntries(folder, isRoot)) {
        const QByteArray path = ChildPath(folder, entry.name);
        if (S_ISLNK(entry.st.st_mode))
            continue;
        if (!(entry.st.st_mode & S_IWUSR))
            ::chmod(path.constData(), (entry.st.st_mode & 07777) | S_IWUSR);
        if (S_ISDIR(entry.st.st_mode))
            clearReadOnlyBelow(path, false);
    }
}

struct CopyRun {
    QStringList exclusions;
    int failed = 0;

    bool excluded(const QString& relative) const
    {
        for (const QString& text : exclusions) {
            if (relative.contains(text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    void fail(int err, const QByteArray& path)
    {
        ++failed;
        LogError(err, "XCopyDirectory: copying %s", plat::decodePath(path));
    }
};

void copyTree(CopyRun& run, const QByteArray& source, const QByteArray& target, const QString& relative, bool isRoot)
{
    for (const DirEntry& entry : ReadDirEntries(source, isRoot)) {
        const QString name = plat::decodePath(entry.name);
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        if (run.excluded(path))
            continue;
        const QByteArray from = ChildPath(source, entry.name), to = ChildPath(target, entry.name);
        if (!S_ISDIR(entry.st.st_mode)) {
            if (const int err = CopyEntryReplacing(from, to))
                run.fail(err, from);
            continue;
        }
        struct stat existing;
        const bool present = ::lstat(to.constData(), &existing) == 0;
        if (present && !S_ISDIR(existing.st_mode)) {
            run.fail(EEXIST, to);
            continue;
        }
        // A new folder stays private while it fills and takes the source's bits and times after.
        if (!present && ::mkdir(to.constData(), 0700) != 0) {
            run.fail(errno, to);
            continue;
        }
        copyTree(run, from, to, path, false);
        if (!present) {
            ::chmod(to.constData(), entry.st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
            const struct timespec times[2] = {entry.st.st_atim, entry.st.st_mtim};
            ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
}

} // namespace

QString GetXCopyExclusionFile()
{
    const QString folder = GetTempFolder(false);
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + QLatin1String(kExclusionFileName);
    const QByteArray file = plat::encodePath(path);
    struct stat st;
    if (::lstat(file.constData(), &st) == 0)
        return S_ISREG(st.st_mode) ? path : QString();
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    // A write error leaves a file that lists less; the built-in list is not the file's business.
    const ssize_t written = ::write(fd, kExclusionText, sizeof kExclusionText - 1);
    Q_UNUSED(written);
    ::close(fd);
    return path;
}

QStringList GetXCopyExclusions()
{
    QStringList texts;
    const QString path = GetXCopyExclusionFile();
    QByteArray content;
    if (!path.isEmpty() && plat::readWholeFile(path, content)) {
        for (const QByteArray& line : content.split('\n')) {
            const QString text = plat::decodePath(line).remove(u'\r');
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    if (texts.isEmpty())
        texts = QString::fromLatin1(kExclusionText).split(u'\n', Qt::SkipEmptyParts);
    return texts;
}

bool XCopyDirectory(const QString& source, const QString& target, bool useExclusions)
{
    if (source.isEmpty() || target.isEmpty()) {
        LogPrintf("Can't proceed XCopyDirectory() due to empty filename in either Src(%s) or Dst(%s)...", source,
                  target);
        return false;
    }
    if (!IsDirectory(source)) {
        LogError(ENOTDIR, "XCopyDirectory: %s", source);
        return false;
    }
    if (liesInside(target, source)) {
        LogError(EINVAL, "XCopyDirectory: (%s) lies inside (%s)", target, source);
        return false;
    }
    CopyRun run;
    if (useExclusions) {
        run.exclusions = GetXCopyExclusions();
        // A list from an earlier run, or one its user edited, may lack the backups' name.
        if (!run.exclusions.contains(kUndoBackupText, Qt::CaseInsensitive))
            run.exclusions.append(kUndoBackupText);
    }
    const QByteArray from = trimmed(source), to = trimmed(target);
    if (PathExists(target))
        clearReadOnlyBelow(to, true);
    if (!IsDirectory(target) && !plat::makeFolderPath(target)) {
        LogError(errno != 0 ? errno : EACCES, "XCopyDirectory: creating %s", target);
        return false;
    }
    copyTree(run, from, to, QString(), true);
    return run.failed == 0;
}
