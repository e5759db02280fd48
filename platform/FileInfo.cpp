#include "platform/FileInfo.h"
#include "PathEncoding.h"
#include "platform/Paths.h"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

namespace plat {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kNanosecondsPerTick = 100;
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// Division rounding towards minus infinity, so that times before 1970 split into a whole
// second and a non-negative remainder.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The remainder that goes with floorDiv: 0 <= result < b for b > 0.
std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

static_assert(kUnixEpochAsFileTime % kTicksPerSecond == 0, "the epoch is a whole number of seconds");

FileTime fileTimeOf(const struct timespec& ts)
{
    return toFileTime(ts.tv_sec, ts.tv_nsec);
}

struct timespec toTimespec(FileTime ft)
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    fromFileTime(ft, seconds, nanoseconds);
    struct timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(nanoseconds);
    return ts;
}

quint32 attributesOf(const QString& path, const struct stat& st, bool isLink)
{
    quint32 attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= kAttrDirectory;
    else if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        attributes |= kAttrReadOnly;
    if (isLink)
        attributes |= kAttrReparsePoint;
    const QString name = fileName(path);
    if (name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String(".."))
        attributes |= kAttrHidden;
    return attributes ? attributes : kAttrNormal;
}

} // namespace

FileTime toFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds)
{
    // Some file systems store seconds far beyond what 100-ns ticks can hold: saturate rather
    // than overflow. Seconds since 1601 and the ticks within the second are joined so that no
    // step leaves the range when the result is in it, so every file time comes back exactly
    // from what fromFileTime makes of it.
    const FileTime limit = unixSeconds < 0 ? std::numeric_limits<FileTime>::min()
                                           : std::numeric_limits<FileTime>::max();
    const std::int64_t withinSecond = floorMod(nanoseconds, kNanosecondsPerSecond) / kNanosecondsPerTick;
    std::int64_t seconds = 0;
    FileTime ticks = 0;
    if (__builtin_add_overflow(unixSeconds, kUnixEpochAsFileTime / kTicksPerSecond, &seconds)
        || __builtin_add_overflow(seconds, floorDiv(nanoseconds, kNanosecondsPerSecond), &seconds))
        return limit;
    // Below 1601 the whole seconds alone may lie below the range that the ticks bring back in.
    const bool negative = seconds < 0;
    if (__builtin_mul_overflow(negative ? seconds + 1 : seconds, kTicksPerSecond, &ticks)
        || __builtin_add_overflow(ticks, negative ? withinSecond - kTicksPerSecond : withinSecond, &ticks))
        return limit;
    return ticks;
}

void fromFileTime(FileTime ft, std::int64_t& unixSeconds, std::int64_t& nanoseconds)
{
    // The epoch is a whole number of seconds, so seconds and remainder split without ever
    // leaving the range of the tick count.
    unixSeconds = floorDiv(ft, kTicksPerSecond) - kUnixEpochAsFileTime / kTicksPerSecond;
    nanoseconds = floorMod(ft, kTicksPerSecond) * kNanosecondsPerTick;
}

QDateTime fileTimeToDateTime(FileTime ft)
{
    return QDateTime::fromMSecsSinceEpoch(
        floorDiv(ft, kTicksPerMillisecond) - kUnixEpochAsFileTime / kTicksPerMillisecond, Qt::UTC);
}

FileTime dateTimeToFileTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const std::int64_t ms = dt.toMSecsSinceEpoch();
    std::int64_t msSince1601 = 0;
    FileTime ticks = 0;
    if (__builtin_add_overflow(ms, kUnixEpochAsFileTime / kTicksPerMillisecond, &msSince1601) ||
        __builtin_mul_overflow(msSince1601, kTicksPerMillisecond, &ticks))
        return ms < 0 ? std::numeric_limits<FileTime>::min() : std::numeric_limits<FileTime>::max();
    return ticks;
}

namespace {

FileStamp stampOf(const struct stat& st)
{
    return {true,
            std::uint64_t(st.st_dev),
            std::uint64_t(st.st_ino),
            std::int64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec,
            std::int64_t(st.st_ctim.tv_sec) * kNanosecondsPerSecond + st.st_ctim.tv_nsec};
}

} // namespace

FileStamp fileStamp(const QString& path)
{
    struct stat st;
    if (::stat(encodePath(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

int itemStamp(const QString& path, FileStamp& stamp, quint32& type)
{
    stamp = {};
    type = 0;
    struct stat st;
    if (::lstat(encodePath(path).constData(), &st) != 0)
        return errno;
    stamp = stampOf(st);
    type = st.st_mode & S_IFMT;
    return 0;
}

FileStat fileStatOf(const QString& name, const struct stat& st, bool isLink)
{
    FileStat out;
    out.exists = true;
    out.isDir = S_ISDIR(st.st_mode);
    out.isSymlink = isLink;
    // Folders have no size of their own, as on the systems the callers were written for.
    out.size = out.isDir ? 0 : std::int64_t(st.st_size);
    out.modified = fileTimeOf(st.st_mtim);
    out.accessed = fileTimeOf(st.st_atim);
    out.changed = fileTimeOf(st.st_ctim);
    out.mode = quint32(st.st_mode & 07777);
    out.attributes = attributesOf(name, st, isLink);
    return out;
}

FileStamp fileStampOf(const struct stat& st)
{
    return stampOf(st);
}

bool statPath(const QString& path, FileStat& out, bool followLinks)
{
    out = FileStat();
    const QByteArray native = encodePath(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return false;
    const bool isLink = S_ISLNK(st.st_mode);
    // A link that is followed describes its target; a dangling one is a missing file then.
    if (isLink && followLinks && ::stat(native.constData(), &st) != 0)
        return false;
    out = fileStatOf(path, st, isLink);
    return true;
}

quint32 fileAttributes(const QString& path)
{
    FileStat st;
    // A dangling link still exists as an entry: describe the link itself.
    if (statPath(path, st, true) || statPath(path, st, false))
        return st.attributes;
    return kInvalidAttributes;
}

bool setReadOnly(const QString& path, bool readOnly)
{
    const QByteArray native = encodePath(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    const mode_t oldMode = st.st_mode & 07777;
    const mode_t newMode = readOnly ? (oldMode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (oldMode | S_IWUSR);
    if (newMode == oldMode)
        return true;
    return ::chmod(native.constData(), newMode) == 0;
}

bool setFileTimes(const QString& path, FileTime modified, FileTime accessed)
{
    struct timespec times[2];
    if (accessed < 0) {
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
    } else {
        times[0] = toTimespec(accessed);
    }
    if (modified < 0) {
        times[1].tv_sec = 0;
        times[1].tv_nsec = UTIME_OMIT;
    } else {
        times[1] = toTimespec(modified);
    }
    return ::utimensat(AT_FDCWD, encodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(encodePath(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st;
    return ::stat(encodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSymlink(const QString& path)
{
    struct stat st;
    return ::lstat(encodePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct timespec timespecOfUnixNanoseconds(std::int64_t nanoseconds)
{
    struct timespec time{};
    time.tv_sec = floorDiv(nanoseconds, kNanosecondsPerSecond);
    time.tv_nsec = floorMod(nanoseconds, kNanosecondsPerSecond);
    return time;
}

} // namespace plat
