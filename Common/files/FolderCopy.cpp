#include "Common/files/FolderCopy.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/TreeTransfer.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/FolderCursor.h"
#include "platform/Paths.h"
#include "platform/PathEncoding.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kExclusionFileName[] = "Zandrel.exc";
// The list holds "$Zandrelundo" and "$diffundo": undo backups are named "$diffundo...".
const char kExclusionText[] = "$Zandrelundo\n$diffundo\n";
const QLatin1String kUndoBackupText("$diffundo");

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

// Takes read-only off everything below the open folder (files and folders; links are left
// alone and never followed).
void clearReadOnlyBelow(int folderFd)
{
    plat::FolderCursor cursor;
    if (cursor.start(plat::UniqueFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0))) != 0)
        return;
    std::vector<std::vector<DirEntry>> pending(1);
    ReadDirEntriesAt(cursor.fd(), pending.back());
    for (;;) {
        if (pending.back().empty()) {
            if (cursor.depth() == 0 || cursor.leave() != 0)
                return;
            pending.pop_back();
            continue;
        }
        const DirEntry entry = std::move(pending.back().back());
        pending.back().pop_back();
        if (S_ISLNK(entry.st.st_mode))
            continue;
        if (!(entry.st.st_mode & S_IWUSR))
            ::fchmodat(cursor.fd(), entry.name.constData(), (entry.st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
        if (entry.isFolder() && cursor.enter(entry.name) == 0) {
            pending.emplace_back();
            ReadDirEntriesAt(cursor.fd(), pending.back());
        }
    }
}

class XCopyRun : public TreeTransfer {
public:
    XCopyRun(const QByteArray& source, const QByteArray& target, const QStringList& exclusions)
        : TreeTransfer(Mode::Copy, source, target), m_exclusions(exclusions)
    {
    }

protected:
    void fail(int err, const QByteArray& path) override
    {
        ++failed;
        LogError(err, "XCopyDirectory: copying %s", plat::decodePath(path));
    }
    // Left out with all below it: an entry whose path below the source holds an exclusion.
    bool wanted(const DirEntry& entry) const override
    {
        const QString relative = plat::decodePath(m_source.relativePath(entry.name));
        for (const QString& text : m_exclusions) {
            if (relative.contains(text, Qt::CaseInsensitive))
                return false;
        }
        return true;
    }

private:
    QStringList m_exclusions;
};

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
    QStringList exclusions;
    if (useExclusions) {
        exclusions = GetXCopyExclusions();
        // A list from an earlier run, or one its user edited, may lack the backups' name.
        if (!exclusions.contains(kUndoBackupText, Qt::CaseInsensitive))
            exclusions.append(kUndoBackupText);
    }
    // "." and ".." go by the text; the source may be given as a link to its folder, the
    // target may not (nothing is written through a link).
    const QByteArray from = plat::encodePath(plat::absolutePath(source)), to = plat::encodePath(plat::absolutePath(target));
    plat::UniqueFd sourceFd(::open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sourceFd.get() < 0) {
        LogError(errno, "XCopyDirectory: %s", source);
        return false;
    }
    bool created = false;
    int err = 0;
    plat::UniqueFd targetFd = OpenTargetFolder(to, created, err);
    if (targetFd.get() < 0) {
        LogError(err, "XCopyDirectory: creating %s", target);
        return false;
    }
    if (!created)
        clearReadOnlyBelow(targetFd.get());
    XCopyRun run(from, to, exclusions);
    run.run(std::move(sourceFd), std::move(targetFd));
    return run.failed == 0;
}
