#pragma once

#include <ctime>
// File facts the programs ask for: existence, kind, size, times and attributes.
//
// Times are Windows file times (100-ns ticks since 1601-01-01 UTC) so that the callers keep the
// arithmetic they were written with; fromFileTime/toFileTime convert from and to Unix time.
// Attributes map as: read-only = no user write bit; hidden = name begins with "."; directory;
// symbolic link (reparse point). Archive and system are never set.
#include <QtCore/QString>
#include <QtCore/QDateTime>
#include <cstdint>
#include <sys/stat.h>

namespace plat {

using FileTime = std::int64_t;

inline constexpr quint32 kAttrReadOnly = 0x1;
inline constexpr quint32 kAttrHidden = 0x2;
inline constexpr quint32 kAttrDirectory = 0x10;
inline constexpr quint32 kAttrNormal = 0x80;
inline constexpr quint32 kAttrReparsePoint = 0x400;
inline constexpr quint32 kInvalidAttributes = 0xFFFFFFFF;

/// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr FileTime kUnixEpochAsFileTime = 116444736000000000LL;

FileTime toFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds = 0);
/// Unix seconds and nanoseconds of a file time.
void fromFileTime(FileTime ft, std::int64_t& unixSeconds, std::int64_t& nanoseconds);
/// Nanoseconds since 1970 as the kernel's time of a file (its nanosecond part 0 or more, also
/// before 1970), for futimens and utimensat.
struct timespec timespecOfUnixNanoseconds(std::int64_t nanoseconds);
QDateTime fileTimeToDateTime(FileTime ft);   // UTC
FileTime dateTimeToFileTime(const QDateTime& dt);

struct FileStat {
    bool exists = false;
    bool isDir = false;
    bool isSymlink = false;   // the entry itself is a link (with followLinks = false)
    std::int64_t size = 0;
    FileTime modified = 0;
    FileTime accessed = 0;
    FileTime changed = 0;
    quint32 mode = 0;         // st_mode permission bits
    quint32 attributes = kInvalidAttributes;
};

/// A file's state on disk as exactly as the system keeps it: which file it is (device and
/// inode), its size, and its modification and status-change times to the nanosecond. Two
/// stamps of one path differ when the file was rewritten (even within one second and to the
/// same size), replaced by another file, or had its times set back.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of what path leads to; exists false (and all else 0) when it cannot be read.
FileStamp fileStamp(const QString& path);
/// The stamp of path itself (a symbolic link not followed) and its type (st_mode & S_IFMT): 0,
/// or the errno with the stamp all 0.
int itemStamp(const QString& path, FileStamp& stamp, quint32& type);

/// The FileStat of an entry named name (its last name decides "hidden") with the status st;
/// isLink: the entry itself is a symbolic link (st then describes what it leads to, or the link).
FileStat fileStatOf(const QString& name, const struct stat& st, bool isLink);
/// The FileStamp of a status.
FileStamp fileStampOf(const struct stat& st);

/// Stats a path. followLinks = false describes a symlink itself. False when it is missing.
bool statPath(const QString& path, FileStat& out, bool followLinks = true);
/// Attribute word of a path, kInvalidAttributes when it does not exist.
quint32 fileAttributes(const QString& path);
/// Sets or clears read-only (the write bits of a file). False on failure.
bool setReadOnly(const QString& path, bool readOnly);
/// Sets modification (and access, when given) time of a path without following a link.
bool setFileTimes(const QString& path, FileTime modified, FileTime accessed = -1);
bool pathExists(const QString& path);       // without following a final symlink
bool isDirectory(const QString& path);      // follows links
bool isSymlink(const QString& path);

} // namespace plat
