/*
 * Answers questions about single paths, changes single files, and turns sizes, times and versions
 * into text. Status is read in two ways, through a symbolic link or from the link itself, and the
 * two are combined so that a dangling link still exists and counts as a file. Copying or creating
 * a file makes the missing parent folders first. Copies and moves get an error code back from the
 * call that does the work and pass it on in errno beside a bool result. One number, used for the
 * .ps temporary names, lives on between calls.
 */
#include "Common/files/FileHelpers.h"

#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "Common/files/FileCopy.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/TextFormat.h"
#include "platform/FileVersion.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/TempFolder.h"


#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool lstatPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::lstat(plat::encodePath(path).constData(), &st) == 0;
}

bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(plat::encodePath(path).constData(), &st) == 0;
}

// An empty folder counts as present, so a target whose parent part is empty passes without a
// system call.
bool makeFolderChain(const QString& folder)
{
    if (folder.isEmpty() || IsDirectory(folder))
        return true;
    if (plat::makeFolderPath(folder))
        return true;
    // Callers report the failure through errno, where 0 would read as success, so EACCES takes its
    // place.
    if (errno == 0)
        errno = EACCES;
    return false;
}

// Last-write time: the link target's, or the link's own when it leads nowhere.
bool lastWriteTime(const QString& path, plat::FileTime& time)
{
    plat::FileStat st;
    if (!plat::statPath(path, st, true) && !plat::statPath(path, st, false))
        return false;
    time = st.modified;
    return true;
}

} // namespace

// ---- Existence and kind ------------------------------------------------------------------

bool PathExists(const QString& path)
{
    struct stat st;
    return lstatPath(path, st);
}

int GetPathType(const QString& path)
{
    struct stat st;
    // The followed status decides first. For a dangling link it fails, the link's own status
    // succeeds, and the result is 1.
    if (statPath(path, st))
        return S_ISDIR(st.st_mode) ? 0 : 1;
    return lstatPath(path, st) ? 1 : -1;
}

bool IsDirectory(const QString& path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool CanOpenFile(const QString& path)
{
    // Judged by kind alone. Nothing is opened, so permissions play no part and a dangling link
    // passes.
    return PathExists(path) && !IsDirectory(path);
}

bool GetFileSizeIfExists(const QString& path, qint64& size)
{
    // Set before the first return, so a missing path, a folder and a dangling link all leave 0;
    // the last two still return true.
    size = 0;
    if (!PathExists(path))
        return false;
    struct stat st;
    if (statPath(path, st) && !S_ISDIR(st.st_mode))
        size = st.st_size;
    return true;
}

bool GetActualPathName(const QString& path, QString& actual)
{
    if (!PathExists(path))
        return false;
    if (CanOpenFile(path)) {
        const QString full = plat::absolutePath(path);
        // A path that differs from its absolute form in letter case alone keeps the caller's
        // spelling.
        actual = full.compare(path, Qt::CaseInsensitive) == 0 ? path : full;
    }
    return true;
}

bool IsReadOnlyFile(const QString& path)
{
    const quint32 attributes = plat::fileAttributes(path);
    // The invalid value is ruled out before the bit test, so a failed read never counts as
    // read-only.
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttrReadOnly);
}

// ---- Single files --------------------------------------------------------------------------

bool CopyFileEx2(const QString& source, const QString& target)
{
    if (!makeFolderChain(plat::parentPath(target)))
        return false;
    const int err = CopyEntryReplacing(source, target);
    errno = err;
    return err == 0;
}

bool DeleteFileForce(const QString& givenPath)
{
    // "." and ".." go by the text: "lnk/../x" is x beside lnk, not beside where lnk leads.
    const QString path = givenPath.isEmpty() ? givenPath : plat::absolutePath(givenPath);
    if (!PathExists(path))
        return true;
    const QByteArray name = plat::encodePath(path);
    int err = ::unlink(name.constData()) == 0 ? 0 : errno;
    if (err == EACCES || err == EPERM) {
        ClearFileAttributes(path);
        err = ::unlink(name.constData()) == 0 ? 0 : errno;
    }
    // The name being gone decides the result, not unlink's answer, so a file that something else
    // removed meanwhile counts as deleted.
    if (!PathExists(path))
        return true;
    // The calls since the failed unlink can change errno, so the saved code is put back.
    errno = err;
    return false;
}

bool ClearFileAttributes(const QString& path)
{
    struct stat st;
    if (!lstatPath(path, st))
        return false;
    // chmod follows links, so going on would change the mode of the link's target.
    if (S_ISLNK(st.st_mode))
        return true;   // a link has no permission bits of its own
    // The mask drops the file type bits and keeps the rest, so 0444 becomes 0644.
    return ::chmod(plat::encodePath(path).constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// No parent folders are made here, unlike in CopyFileEx2.
bool MoveFileReplace(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const int err = MoveEntryReplacing(plat::encodePath(source), plat::encodePath(target));
    errno = err;
    return err == 0;
}

bool CreateEmptyFile(const QString& path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (!makeFolderChain(plat::parentPath(path)))
        return false;
    // The mode is narrowed by the umask and applies to a new file only; an existing one is emptied
    // and keeps its own.
    const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TruncateFileIfTooBig(const QString& path, quint32 limit)
{
    struct stat st;
    // The limit itself is already too big: with 1000, a file of 1000 bytes is emptied and one of
    // 999 is left. The status is followed through a link, as the open in CreateEmptyFile is, so
    // both concern the same file.
    if (!statPath(path, st) || S_ISDIR(st.st_mode) || st.st_size < static_cast<qint64>(limit))
        return false;
    return CreateEmptyFile(path);
}

// ---- Sizes, times, versions, disk space -----------------------------------------------------

qint64 GetFileSize64(const QString& path)
{
    struct stat st;
    if (!statPath(path, st) || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

QString GetFileSizeText(const QString& path, qint64& size)
{
    size = GetFileSize64(path);
    return FormatFileSizeText(size);
}

QString GetSizeText(const QString& path, std::int64_t size)
{
    // -1 asks for a lookup. For a missing file or a folder the lookup gives -1 again, and that
    // goes to the formatter as it is.
    if (size == -1)
        size = GetFileSize64(path);
    return FormatFileSizeText(size);
}

bool GetFileLastWriteTime(const QString& path, plat::FileTime& time)
{
    return PathExists(path) && lastWriteTime(path, time);
}

QString GetFileTimeText(const QString& path, bool withSeconds, bool yearFirst)
{
    plat::FileTime time = 0;
    if (!GetFileLastWriteTime(path, time))
        return {};
    return FileTimeToLocalText(time, withSeconds, yearFirst);
}

QString FileTimeToLocalText(plat::FileTime time, bool withSeconds, bool yearFirst)
{
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(time, seconds, nanoseconds);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return {};
    // tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    const int year = tm.tm_year + 1900, month = tm.tm_mon + 1;
    if (yearFirst)
        return withSeconds ? FormatText("%04d/%02d/%02d %02d:%02d:%02d", year, month, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec)
                           : FormatText("%04d/%02d/%02d %02d:%02d", year, month, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return withSeconds ? FormatText("%02d/%02d/%04d %02d:%02d:%02d", month, tm.tm_mday, year, tm.tm_hour, tm.tm_min, tm.tm_sec)
                       : FormatText("%02d/%02d/%04d %02d:%02d", month, tm.tm_mday, year, tm.tm_hour, tm.tm_min);
}

int CompareFileTimes(const QString& path1, const QString& path2, bool tolerance)
{
    plat::FileTime time1 = 0, time2 = 0;
    // An unreadable time gives the same 0 as equal times, so callers can't tell the two apart.
    if (!GetFileLastWriteTime(path1, time1) || !GetFileLastWriteTime(path2, time2))
        return 0;
    // Whole seconds of each time, as the time texts show them.
    const qint64 difference = FileTimeToSeconds(time1) - FileTimeToSeconds(time2);
    // Both ends are included: 5 seconds apart is equal, 6 is not. With tolerance the result can't
    // serve as a sort order, as 0 equals 5 and 5 equals 10, but 10 is later than 0.
    if (tolerance && difference >= -5 && difference <= 5)
        return 0;
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

QString GetFileVersionText(const QString& path, bool productVersion)
{
    // A missing file cannot be opened: no look at its status first.
    quint32 ms = 0, ls = 0;
    const bool found = productVersion ? plat::readProductVersion(path, ms, ls) : plat::readFileVersion(path, ms, ls);
    if (!found)
        return {};
    return FormatText("%u.%u.%u.%u", ms >> 16, ms & 0xffff, ls >> 16, ls & 0xffff);
}

qint64 GetDiskFreeSpace64(const QString& path)
{
    const QString where = path.isEmpty() ? GetTempFolder(false) : path;
    struct statvfs fs;
    if (where.isEmpty() || ::statvfs(plat::encodePath(where).constData(), &fs) != 0) {
        LogError(where.isEmpty() ? ENOENT : errno, "GetDiskFreeSpaceEx( \"%s\" )", where);
        return 0;
    }
    // Blocks are counted in units of f_frsize. Both are widened before the multiplication, so the
    // product isn't cut off where the fields are narrower.
    return static_cast<qint64>(fs.f_bfree) * static_cast<qint64>(fs.f_frsize);
}

// ---- Paths and names ------------------------------------------------------------------------

QString GetLongFullPathName(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString expanded = path.contains(u'%') ? plat::expandEnvironment(path) : path;
    QString full = plat::absolutePath(expanded);
    // Puts back a final "/" that the absolute form lost, so a path written as a folder stays one;
    // the second test keeps "/" from doubling.
    if (expanded.endsWith(u'/') && !full.endsWith(u'/'))
        full += u'/';
    return full;
}

QString GetTempFolder(bool raw)
{
    const QString folder = plat::privateTempFolder();
    if (raw || folder.isEmpty())
        return folder;
    return GetLongFullPathName(folder);
}

QString MakeTempFileNameWithPrefix(const QString& prefix, const QString& extension)
{
    QString suffix;
    // "txt" and ".txt" both give the suffix ".txt"; an empty extension gives none.
    if (!extension.isEmpty())
        suffix = extension.startsWith(u'.') ? extension : u'.' + extension;
    return plat::createTempFile(prefix, suffix);
}

QString MakeTempFileName(const QString& extension)
{
    return MakeTempFileNameWithPrefix(QString(), extension);
}

QString MakeTempPSFileName(const QString& sourceName)
{
    // Goes up with each name tried, taken ones included, so the numbers of the files made can have
    // gaps.
    static long counter = 0;
    const QString folder = GetTempFolder(false);
    if (folder.isEmpty())
        return {};
    // Only a dot of the name itself starts an extension, not one of a folder above it.
    const QString name = GetFileNameFromPath(sourceName);
    // "report.txt" gives "_txt" and "a.tar.gz" gives "_gz"; a name without a dot adds nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extensionPart = dot >= 0 ? u'_' + name.mid(dot + 1) : QString();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = FormatText("%s/%s_%.8ld%s.ps", folder, g_szLogStamp, ++counter, extensionPart);
        // O_EXCL makes the test for a free name and its creation one step, so two processes can't
        // both get the same file.
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth the next number. Other errors, such as a folder that can't be
        // written, would most likely return on each attempt.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QString GetFileNameFromPath(const QString& path)
{
    return GetNamePart(path);
}

void RemoveTrailingBackslash(QString& path)
{
    // Just one "/" goes: "/a//" becomes "/a/".
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
}

void StripQuotes(QString& text)
{
    // A lone quote both begins and ends its text; the size test leaves it alone. One pair is
    // removed per call.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
}

int ChangePathLevel(QString& path, const QString& name)
{
    if (path.isEmpty() || name.isEmpty())
        return 0;
    if (name == QStringLiteral("..")) {
        // A trailing "/" is dropped first, or ".." would remove only that and not the last level.
        const QString trimmed = plat::removeTrailingSeparator(path);
        const qsizetype slash = trimmed.lastIndexOf(u'/');
        if (slash < 0 || trimmed == QStringLiteral("/"))
            return -1;
        // "/a/b" becomes "/a". For "/a" the slash is at 0 and the part before it is empty, so the
        // root is named outright. A bare "a" has no slash and has already returned -1.
        path = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
        return 0;
    }
    path = plat::joinPath(path, name);
    return 0;
}

QString RemoveIllegalFileNameChars(const QString& name, bool warn)
{
    // Characters are dropped, not replaced: "a:b?.txt" becomes "ab.txt". Different names can
    // therefore end up the same, and a name made only of these becomes empty.
    static const QString illegal = QStringLiteral("\\/:*?\"<>|");
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name)
        if (!illegal.contains(c))
            clean += c;
    if (warn && clean.size() != name.size())
        AppMessageBox(QStringLiteral("A file name can't contain any of the following characters:\n\t") + illegal,
                      MB_OK | MB_ICONSTOP);
    return clean;
}
