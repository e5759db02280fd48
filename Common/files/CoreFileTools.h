#pragma once
// Core file tools: path and file-name splitting, files, times, free space, processes and
// numbers in the user's format. Functions report failure by their result (false, 0, -1, an
// empty text, an invalid descriptor); none shows a message, logs or throws.
//
// Paths use "/" as their one separator.
#include "Common/text/PrintfFormat.h"
#include "Common/text/TextFormat.h"   // SYSTEMTIME

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

namespace plat {
class ChildProcess;
}

// --- Paths and file names ------------------------------------------------------------------

/// True for the path separator "/".
bool IsPathPartDelimiter(QChar c);
/// Splits path into folder, name and extension; each output may be null. The path is scanned
/// from its end back to its second character: the first "." met marks the extension, the first
/// "/" ends the scan and everything before it is the folder ("/" for a name in the root). The
/// name is the final part; only when the extension is asked for too is ".ext" cut off it. An
/// output whose part is absent (no folder, no ".") is left as it was.
void SplitPathParts(const QString& path, QString* folder, QString* name, QString* extension);
/// The folder part as SplitPathParts finds it; "" when there is none.
QString GetFolderOfPath(const QString& path);
/// The folder of the running program file.
QString GetModuleFileFolder();
/// Appends "." and extension (given without a dot) unless the path already ends in that
/// extension, case ignored. Returns true when it appended.
bool AppendExtension(QString& path, const QString& extension);
/// True when text ends with suffix, case ignored; false for an empty suffix.
bool EndsWithNoCase(const QString& text, const QString& suffix);
/// text with every "\", "'", "/", ":", "?", '"', "<", ">", "|", "*", tab, CR and LF made "_".
QString MakeValidFileName(const QString& text);
/// Replaces every from by to.
void ReplaceCharInPlace(QString& text, QChar from, QChar to);
/// Characters from first to last, both included; 0 when last lies before first.
qsizetype CountCharsBetween(qsizetype first, qsizetype last);
/// Exchanges the two texts.
void SwapStrings(QString& a, QString& b);
/// True unless the path lies on a network file system (NFS, SMB/CIFS, AFS, Ceph, 9P...). A
/// path that does not exist is judged by its nearest existing parent.
bool IsLocalPath(const QString& path);
/// Creates every missing folder along the path; true when the path exists afterwards.
bool CreateFolderPath(const QString& path);

// --- File names of the editor: the name starts after the last "/", its extension after the
// last "." of the name (a leading "." counts) ------------------------------------------------

/// Index of the extension's "."; the path's length when there is none; 0 for an empty path.
qsizetype FindExtensionPos(const QString& path);
/// Index where the name begins; 0 when the path has no "/".
qsizetype FindNamePos(const QString& path);
/// The extension without its "."; "" when none.
QString GetFileExtension(const QString& path);
/// The text before the name, without the "/" before the name unless keepSeparator (the root
/// "/" is always kept); "./" or "." for a path without "/"; "" for an empty path.
QString GetFolderPart(const QString& path, bool keepSeparator);
/// The path without the extension and its ".".
QString GetPathWithoutExtension(const QString& path);
/// The name without its extension.
QString GetTitlePart(const QString& path);
/// The name with its extension.
QString GetNamePart(const QString& path);
/// True when the status of the path can be read (files and folders).
bool FileExists(const QString& path);

// --- Files, drives and times ---------------------------------------------------------------

/// Modification, creation (birth time where the file system keeps one, else the last status
/// change) and access time of path in local time. False when the path does not exist.
bool GetFileTimesLocal(const QString& path, SYSTEMTIME* lastWrite, SYSTEMTIME* creation = nullptr,
                       SYSTEMTIME* lastAccess = nullptr);
/// Modification time in seconds since 1970; 0 for an empty or missing path.
std::int64_t GetFileStatTime(const QString& path);
/// Size of the file; 0 when it does not exist.
std::int64_t GetFindFileSize(const QString& path);
/// Name of the first entry (by name) matching pattern, a path whose last part may hold "*" and
/// "?". False when nothing matches.
bool FindFirstFileName(const QString& pattern, QString& name);

inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr int CREATE_NEW = 1;
inline constexpr int CREATE_ALWAYS = 2;
inline constexpr int OPEN_EXISTING = 3;
inline constexpr int OPEN_ALWAYS = 4;
inline constexpr int TRUNCATE_EXISTING = 5;
/// Opens path for access (GENERIC_READ / GENERIC_WRITE) by disposition (CREATE_NEW ...) and
/// holds an exclusive lock on it, so that no other cooperating opener shares it; tries once
/// more when the first attempt fails. Returns the descriptor (the caller closes it) or -1.
int CreateFileExclusive(const QString& path, std::uint32_t access, int disposition);
/// Writes the format filled with the arguments (printf-style) as UTF-16 code units, no
/// terminator. Returns the bytes written.
template <typename... Args>
qint64 WriteFormattedToHandle(int fd, const QString& format, const Args&... args);
/// Writes text as UTF-16 code units, no terminator. Returns the bytes written.
qint64 WriteStringToHandle(const QString& text, int fd);
/// Free space of the volume of root for the user: divisor 1 "%llu bytes available", 1024
/// "%1.1fK available", any other "%1.1f MB available" (bytes / divisor). False when the volume
/// cannot be queried.
bool GetFreeDiskSpaceText(const QString& root, std::int64_t divisor, QString& text);
/// "---" for no time; otherwise the local date and time (seconds since 1970) in the user's
/// format.
QString TimeToText(const std::int64_t* time);
/// The user's application data folder (configuration) and home folder; false and "" when not
/// known.
bool GetAppDataFolder(QString& folder);
bool GetUserProfileFolder(QString& folder);

// --- Processes -----------------------------------------------------------------------------

/// Starts program with the arguments, one list element each (never a joined command line), in
/// the caller's current folder. Null when it could not be started. The minimised and
/// new-console wishes have no meaning for a Linux process and are not acted on.
std::unique_ptr<plat::ChildProcess> StartProgram(const QString& program, const QStringList& arguments,
                                                 bool minimised = false, bool newConsole = false);
/// The exit code of an ended process; false (code untouched) while it runs.
bool GetProcessExitCode(plat::ChildProcess& process, int& code);
/// True when the process runs with the rights of the administrator (effective user id 0).
bool IsUserAdministrator();

// --- Numbers -------------------------------------------------------------------------------

/// Compares a and b to four decimals: -1, 0 or 1.
int CompareToFourDecimals(float a, float b);
/// length (inches) on the nearest multiple of the step of the unit: 0.03937 for millimetres
/// (25.4), 0.0139 for picas and points (6, 72), else 0.0078125. A length on a step stays.
float SnapToUnitStep(float length, float unit);
/// value with the given decimals (-1: 2) in the locale's format, grouped when asked, trailing
/// zeros (and then a trailing decimal separator) removed unless keepTrailingZeros.
QString FormatNumberForLocale(double value, int decimals, bool grouping, bool keepTrailingZeros,
                              const QLocale& locale = QLocale());

template <typename... Args>
qint64 WriteFormattedToHandle(int fd, const QString& format, const Args&... args)
{
    return WriteStringToHandle(FormatText(format, args...), fd);
}
