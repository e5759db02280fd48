/*
 * Takes path text apart, asks the system about files and folders, and turns times, sizes and
 * numbers into text. Two separate splitters serve the paths: one scans backwards once and yields
 * folder, name and extension together, while the other rests on two index functions from which the
 * remaining part getters are cut. File queries read the status anew on each call, so no answer is
 * remembered between calls. Descriptors and child processes that are handed out belong to the
 * caller.
 */
#include "Common/files/CoreFileTools.h"
#include "Common/files/DirEntries.h"

#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr QChar kSep = u'/';

/// Calendar fields of a moment in local time.
SYSTEMTIME localFields(const QDateTime& utc)
{
    const QDateTime local = utc.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    SYSTEMTIME st;
    st.wYear = std::uint16_t(d.year());
    st.wMonth = std::uint16_t(d.month());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME wants Sunday as 0; the remainder maps
    // 7 to 0 and leaves 1 to 6 alone.
    st.wDayOfWeek = std::uint16_t(d.dayOfWeek() % 7);
    st.wDay = std::uint16_t(d.day());
    st.wHour = std::uint16_t(t.hour());
    st.wMinute = std::uint16_t(t.minute());
    st.wSecond = std::uint16_t(t.second());
    st.wMilliseconds = std::uint16_t(t.msec());
    return st;
}

} // namespace

// --- Paths and file names ------------------------------------------------------------------

bool IsPathPartDelimiter(QChar c)
{
    return c == kSep;
}

// For "/usr/a.tar.gz" the scan meets the "." at 10 and the "/" at 4, giving folder "/usr",
// extension "gz" and name "a.tar", or name "a.tar.gz" when no extension is asked for.
void SplitPathParts(const QString& path, QString* folder, QString* name, QString* extension)
{
    qsizetype dot = -1;
    qsizetype delimiter = -1;
    // Only the first "." met from the end is kept, and the scan stops at a "/", so a "." in a
    // folder name is not taken for an extension. Index 0 is not looked at, so ".profile" has no
    // extension here, unlike in FindExtensionPos.
    for (qsizetype i = path.size() - 1; i >= 1; --i) {
        const QChar c = path.at(i);
        if (c == u'.' && dot < 0)
            dot = i;
        if (IsPathPartDelimiter(c)) {
            delimiter = i;
            break;
        }
    }
    // A leading "/" is the root: the folder of a name right below it.
    if (delimiter < 0 && path.startsWith(kSep))
        delimiter = 0;

    if (folder && delimiter >= 0)
        *folder = delimiter == 0 ? QString(kSep) : path.left(delimiter);
    // Without a delimiter this is -1 + 1 = 0, the whole path. A "." that was found lies at or
    // after start, so the length dot - start below is not negative.
    const qsizetype start = delimiter + 1;
    if (name) {
        if (extension && dot >= 0)
            *name = path.mid(start, dot - start);
        else
            *name = path.mid(start);
    }
    if (extension && dot >= 0)
        *extension = path.mid(dot + 1);
}

QString GetFolderOfPath(const QString& path)
{
    // SplitPathParts leaves an output alone when its part is absent, so this empty text is the
    // answer for a path without a folder.
    QString folder;
    if (!path.isEmpty())
        SplitPathParts(path, &folder, nullptr, nullptr);
    return folder;
}

QString GetModuleFileFolder()
{
    const QString program = plat::linkTarget(QStringLiteral("/proc/self/exe"));
    return GetFolderOfPath(program);
}

bool AppendExtension(QString& path, const QString& extension)
{
    // The last "." may stand in a folder name, but the text after it then holds a "/" and does not
    // equal a plain extension, so the extension is still appended.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot >= 0 && path.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0)
        return false;
    path += u'.';
    path += extension;
    return true;
}

bool EndsWithNoCase(const QString& text, const QString& suffix)
{
    // Qt says that every text ends with the empty text, hence the separate test for an empty
    // suffix.
    return !suffix.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive);
}

QString MakeValidFileName(const QString& text)
{
    static const QString kBad = QStringLiteral("\\'/:?\"<>|*\t\r\n");
    // Each bad character is replaced one for one, so the length stays the same: "a/b:c" becomes
    // "a_b_c". Different texts can therefore end up as the same name.
    QString out = text;
    for (QChar& c : out) {
        if (kBad.contains(c))
            c = u'_';
    }
    return out;
}

void ReplaceCharInPlace(QString& text, QChar from, QChar to)
{
    text.replace(from, to);
}

qsizetype CountCharsBetween(qsizetype first, qsizetype last)
{
    return last < first ? 0 : last - first + 1;
}

void SwapStrings(QString& a, QString& b)
{
    a.swap(b);
}

bool IsLocalPath(const QString& path)
{
    QString probe = path.isEmpty() ? plat::currentFolder() : plat::absolutePath(path);
    struct statfs fs;
    while (::statfs(plat::encodePath(probe).constData(), &fs) != 0) {
        // Only a missing part of the path is a reason to try the parent. Any other error, such as
        // a denied access, leaves the file system unknown and counts as not local.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        const QString parent = plat::parentPath(probe);
        // The walk ends where the parent no longer changes; without this test a failing root would
        // loop forever.
        if (parent.isEmpty() || parent == probe)
            return false;
        probe = parent;
    }
    // The type field is signed on some platforms; the cast lets the constants with the top bit set
    // match there too.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:        // NFS
    case 0x517BUL:        // SMB
    case 0xFF534D42UL:    // CIFS
    case 0xFE534D42UL:    // SMB2
    case 0x5346414FUL:    // AFS
    case 0x564CUL:        // NCP
    case 0x73757245UL:    // Coda
    case 0x00C36400UL:    // Ceph
    case 0x01021997UL:    // 9P
        return false;
    default:
        return true;
    }
}

bool CreateFolderPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString prefix = path.startsWith(kSep) ? QString(kSep) : QString();
    // Empty parts are skipped, so doubled or trailing separators add no step: "/a//b/" yields "a"
    // and "b".
    const QStringList parts = path.split(kSep, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        prefix = plat::joinPath(prefix, part);
        if (plat::isDirectory(prefix))
            continue;
        // One retry: a folder another process is making at the same moment is fine either way.
        if (::mkdir(plat::encodePath(prefix).constData(), 0777) != 0)
            ::mkdir(plat::encodePath(prefix).constData(), 0777);
    }
    // The results of mkdir are not looked at above; a folder that could not be made shows up here,
    // because the full path is then missing.
    return plat::pathExists(path);
}

// --- File names of the editor --------------------------------------------------------------

qsizetype FindNamePos(const QString& path)
{
    // lastIndexOf gives -1 without a "/", which makes this 0. A path that ends in "/" gives its
    // length, so its name is empty.
    return path.lastIndexOf(kSep) + 1;
}

qsizetype FindExtensionPos(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A "." before the name belongs to a folder: in "/a.b/c" it stands at 2 and the name starts at
    // 5, so the result is the length 6. A missing "." (-1) fails the same test.
    return dot >= FindNamePos(path) ? dot : path.size();
}

QString GetFileExtension(const QString& path)
{
    const qsizetype dot = FindExtensionPos(path);
    return dot < path.size() ? path.mid(dot + 1) : QString();
}

QString GetFolderPart(const QString& path, bool keepSeparator)
{
    if (path.isEmpty())
        return {};
    // For "a/b.txt" the name starts at 2, giving "a/" or "a". Position 1 means a name right below
    // the root, where dropping the separator would leave nothing.
    const qsizetype namePos = FindNamePos(path);
    if (namePos == 0)
        return keepSeparator ? QStringLiteral("./") : QStringLiteral(".");
    if (namePos == 1)
        return QString(kSep);
    return path.left(keepSeparator ? namePos : namePos - 1);
}

QString GetPathWithoutExtension(const QString& path)
{
    return path.left(FindExtensionPos(path));
}

QString GetTitlePart(const QString& path)
{
    const qsizetype namePos = FindNamePos(path);
    // For "/x/a.tar.gz" the name starts at 3 and the extension at 8, so five characters remain:
    // "a.tar".
    return path.mid(namePos, FindExtensionPos(path) - namePos);
}

QString GetNamePart(const QString& path)
{
    return path.mid(FindNamePos(path));
}

bool FileExists(const QString& path)
{
    plat::FileStat st;
    return !path.isEmpty() && plat::statPath(path, st);
}

// --- Files, drives and times ---------------------------------------------------------------

bool GetFileTimesLocal(const QString& path, SYSTEMTIME* lastWrite, SYSTEMTIME* creation, SYSTEMTIME* lastAccess)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st))
        return false;
    if (lastWrite)
        *lastWrite = localFields(plat::fileTimeToDateTime(st.modified));
    if (lastAccess)
        *lastAccess = localFields(plat::fileTimeToDateTime(st.accessed));
    if (creation) {
        // statx can succeed on a file system that keeps no birth time, so the returned mask must
        // be checked as well before stx_btime is used.
        struct statx sx {};
        const bool born = ::statx(AT_FDCWD, plat::encodePath(path).constData(), 0, STATX_BTIME, &sx) == 0
            && (sx.stx_mask & STATX_BTIME);
        *creation = localFields(born ? QDateTime::fromSecsSinceEpoch(sx.stx_btime.tv_sec, Qt::UTC)
                                           .addMSecs(sx.stx_btime.tv_nsec / 1000000)
                                     : plat::fileTimeToDateTime(st.changed));
    }
    return true;
}

std::int64_t GetFileStatTime(const QString& path)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st))
        return 0;
    // Only whole seconds are returned; two writes within the same second give the same value.
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    plat::fromFileTime(st.modified, seconds, nanoseconds);
    return seconds;
}

std::int64_t GetFindFileSize(const QString& path)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st))
        return 0;
    return st.size;
}

bool FindFirstFileName(const QString& pattern, QString& name)
{
    if (pattern.isEmpty())
        return false;
    QString folder;
    QString wildcard;
    plat::splitPath(pattern, folder, wildcard);
    if (wildcard.isEmpty())
        return false;
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    // Entry names hold no "/", so the path-aware conversion matches them like plain names.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard));
    QStringList entries;
    // The folder itself may be a link. An unreadable folder gives an empty list and so ends as "no
    // match".
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), true))
        entries.append(plat::decodePath(entry.name));
    // The file system lists entries in no promised order; sorting makes the first match
    // repeatable. QString compares by character code, so "B.txt" comes before "a.txt".
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        // The converted wildcard is anchored at both ends and respects case: "*.txt" matches
        // neither "a.txt.bak" nor "A.TXT". name is written only on a match.
        if (re.match(entry).hasMatch()) {
            name = entry;
            return true;
        }
    }
    return false;
}

int CreateFileExclusive(const QString& path, std::uint32_t access, int disposition)
{
    // O_CLOEXEC keeps the descriptor, and the lock with it, from leaking into programs started
    // later; O_NOCTTY keeps a terminal at the path from becoming the controlling one.
    int flags = O_CLOEXEC | O_NOCTTY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return -1;
    }
    // POSIX leaves truncating through a read-only descriptor undefined, so CREATE_ALWAYS and
    // TRUNCATE_EXISTING need GENERIC_WRITE; this is refused before the file is touched.
    if ((flags & O_TRUNC) && (flags & O_ACCMODE) == O_RDONLY)
        return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(plat::encodePath(path).constData(), flags, 0666);
        if (fd < 0)
            continue;
        // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open
        // file, so it lasts until the caller closes the returned descriptor.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

qint64 WriteStringToHandle(const QString& text, int fd)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // The low byte goes first whatever the byte order of the machine: U+20AC is written as AC 20.
    // A character outside the basic plane is two QChars and takes four bytes.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    qint64 written = 0;
    // The error result is dropped and only the count is returned, so a complete write is
    // recognised by a count of twice text.size().
    plat::writeToDescriptor(fd, bytes.constData(), bytes.size(), &written);
    return written;
}

bool GetFreeDiskSpaceText(const QString& root, std::int64_t divisor, QString& text)
{
    struct statvfs vfs;
    if (root.isEmpty() || ::statvfs(plat::encodePath(root).constData(), &vfs) != 0)
        return false;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; both are widened
    // before multiplying to avoid a 32-bit overflow. 1000 blocks of 4096 bytes are 4096000 bytes,
    // shown as "4000.0K available" for divisor 1024.
    const std::uint64_t bytes = std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
    if (divisor == 1)
        text = FormatText("%llu bytes available", bytes);
    else if (divisor == 1024)
        text = FormatText("%1.1fK available", double(bytes) / 1024.0);
    else if (divisor > 0)
        text = FormatText("%1.1f MB available", double(bytes) / double(divisor));
    else
        return false;
    return true;
}

QString TimeToText(const std::int64_t* time)
{
    if (!time)
        return QStringLiteral("---");
    const QDateTime local = QDateTime::fromSecsSinceEpoch(*time).toLocalTime();
    const QLocale locale;
    // The long time format names the time zone; the date and time of a file want none.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // In Qt time formats "t" stands for the zone. It is cut with its spaces from the end here and
    // from the start below, as locales differ in where they put it: "h:mm:ss AP t" becomes
    // "h:mm:ss AP".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    timeFormat.remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), timeFormat);
}

bool GetAppDataFolder(QString& folder)
{
    folder = plat::specialFolder(plat::SpecialFolder::AppData);
    return !folder.isEmpty();
}

bool GetUserProfileFolder(QString& folder)
{
    folder = qEnvironmentVariable("HOME");
    return !folder.isEmpty();
}

// --- Processes -----------------------------------------------------------------------------

std::unique_ptr<plat::ChildProcess> StartProgram(const QString& program, const QStringList& arguments, bool minimised,
                                                 bool newConsole)
{
    Q_UNUSED(minimised);
    Q_UNUSED(newConsole);
    auto process = std::make_unique<plat::ChildProcess>();
    if (!process->start(program, arguments))
        return nullptr;
    return process;
}

bool GetProcessExitCode(plat::ChildProcess& process, int& code)
{
    // A process without a valid pid has no exit code to give and is answered like a running one.
    if (process.pid() <= 0 || process.isRunning())
        return false;
    code = process.exitCode();
    return true;
}

bool IsUserAdministrator()
{
    return ::geteuid() == 0;
}

// --- Numbers -------------------------------------------------------------------------------

int CompareToFourDecimals(float a, float b)
{
    // The cast cuts off rather than rounds: 1.00011 and 1.00019 both become 10001 and compare
    // equal. The scaled values must fit a long long, since the cast is undefined beyond it.
    const auto x = static_cast<long long>(a * 10000.0f);
    const auto y = static_cast<long long>(b * 10000.0f);
    return x < y ? -1 : (x > y ? 1 : 0);
}

float SnapToUnitStep(float length, float unit)
{
    double step = 0.0078125;
    // The units are compared exactly, so the caller must pass these very float values; a unit that
    // is slightly off gets the default step.
    if (unit == 25.4f)
        step = 0.03937;
    else if (unit == 6.0f || unit == 72.0f)
        step = 0.0139;
    // For length 0.1 and unit 25.4 the quotient is 2.54, which rounds to 3 steps, about 0.11811.
    // Halves round away from zero, so negative lengths mirror positive ones.
    return float(std::round(double(length) / step) * step);
}

QString FormatNumberForLocale(double value, int decimals, bool grouping, bool keepTrailingZeros, const QLocale& locale)
{
    if (decimals < 0)
        decimals = 2;
    QLocale loc = locale;
    // Only the grouping option is changed; the other number options of the given locale stay in
    // force.
    QLocale::NumberOptions options = loc.numberOptions();
    if (grouping)
        options &= ~QLocale::NumberOptions(QLocale::OmitGroupSeparator);
    else
        options |= QLocale::OmitGroupSeparator;
    loc.setNumberOptions(options);

    // The small bias lifts values such as 0.125 that binary fractions hold as 0.12499...; it is
    // applied to the magnitude so that negative values round the same way.
    const double magnitude = std::fabs(value) + 0.0000000001;
    QString text = loc.toString(magnitude, 'f', decimals);
    const QString point = loc.decimalPoint();
    const QString zero = loc.zeroDigit();
    // Zeros may be cut only behind a decimal separator, or 100 would shrink to 1. With two
    // decimals 12.5 goes from "12.50" to "12.5", and 12 from "12.00" through "12." to "12".
    if (!keepTrailingZeros && decimals > 0 && text.contains(point)) {
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // The text was made from the magnitude, so the sign is added last, and only when a nonzero
    // digit survived rounding: -0.001 with two decimals gives no "-0.00".
    bool allZero = true;
    for (const QChar c : text) {
        if (c.isDigit() && c.digitValue() > 0)
            allZero = false;
    }
    if (value < 0 && !allZero)
        text.prepend(loc.negativeSign());
    return text;
}
