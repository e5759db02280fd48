/*
 * Holds the process-wide log state and turns each logged text into one line of the log file,
 * keeping no file open between lines. CreateLogFileName names the file, sets the run's stamp,
 * thins out older logs and reads the stamp setting; the log switch is read separately, and
 * WriteLogLine needs both a file name and the switch. Text goes through LogText or LogErrorText to
 * WriteLogLine, which composes the line, converts it and passes the bytes to AppendLogBytes. A
 * failed write drops the line, yet the caller still gets its text back. The time is always taken
 * through localNow, so one replaceable clock governs names, stamps and lines.
 */
#include "Common/log/ProgramLog.h"

#include "Common/files/DirEntries.h"
#include "Common/text/FileTextFormat.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/ProcessHook.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

QString g_szLogFile;
QString g_szLogStamp;
bool g_bLogEnabled = false;
bool g_bLogTimestamp = true;
qint32 g_nLogMaxSize = 0;

namespace {

// Empty until the folder has been had once; a failed attempt is not cached, so the next call tries
// again.
QString s_logFolder;
// The state SwitchLogFile puts back. There is one slot, not a stack.
QString s_rememberedLogFile;
bool s_rememberedLogEnabled = false;
bool s_hasRemembered = false;

// A function-local static is built on first use, so the hook is ready even for code that runs
// during static initialisation.
plat::ProcessHook<std::function<std::time_t()>>& clockHook()
{
    static plat::ProcessHook<std::function<std::time_t()>> clock;
    return clock;
}

std::time_t now()
{
    const auto clock = clockHook().get();
    return clock ? clock() : std::time(nullptr);
}

// False when the time has no local calendar form; callers then leave out the stamp or return an
// empty text.
bool localNow(std::tm& out)
{
    const std::time_t t = now();
    return ::localtime_r(&t, &out) != nullptr;
}

QString settingsKey(const QString& programKey)
{
    return QStringLiteral("Software\\Varrick\\") + programKey + QStringLiteral("\\Settings");
}

// Leaves out alone and returns false when the value is missing or is not a number, so a setting
// stored as the text "1" does not count.
bool readSettingsNumber(const QString& programKey, const QString& name, quint64& out)
{
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, settingsKey(programKey), name, value) != plat::RegOk)
        return false;
    if (value.type != plat::RegType::DWord && value.type != plat::RegType::QWord)
        return false;
    out = value.type == plat::RegType::DWord ? (value.number & 0xffffffffu) : value.number;
    return true;
}

// "MMDD_HHMMSS" of a local time.
QString stampOf(const std::tm& tm)
{
    return FormatText("%.2d%.2d_%.2d%.2d%.2d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The C library's date-and-time text without its line end: "Sun Dec 13 15:04:05 2026".
QString ascTimeText(const std::tm& tm)
{
    // The double modulo keeps the index inside the table even for negative fields: -1 % 7 is -1,
    // plus 7 is 6, giving "Sat". The %3d pads the day, so weekday, month and day always fill ten
    // characters, which GetCurrentTimeText relies on when it cuts.
    return FormatText("%.3s %.3s%3d %.2d:%.2d:%.2d %d", kWeekdays[(tm.tm_wday % 7 + 7) % 7],
                      kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      tm.tm_year + 1900);
}

} // namespace

void SetProgramLogClock(std::function<std::time_t()> clock)
{
    clockHook().set(std::move(clock));
}

QString GetLogFolder()
{
    if (s_logFolder.isEmpty())
        s_logFolder = plat::privateTempSubFolder(QStringLiteral("zandrel_log"));
    return s_logFolder;
}

QString CreateLogFileName(const QString& prefix, const QString& extension, bool skipTimestampSetting)
{
    if (prefix.isEmpty() || extension.isEmpty())
        return {};
    // Without the private folder there is nowhere safe to log: no log rather than a log in
    // the current or the root folder.
    const QString folder = GetLogFolder();
    if (folder.isEmpty())
        return {};
    // One reading of the clock serves both the file name and g_szLogStamp, so the two always
    // agree.
    std::tm tm{};
    if (!localNow(tm))
        return {};
    g_szLogFile = FormatText("%s/%s-%.2d%.2d_%.2d%.2d%.2d.%s", folder, prefix, tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec, extension);
    g_szLogStamp = stampOf(tm);
    // The new log comes into being only with its first line, so this pass normally counts earlier
    // runs alone and three of them stay beside the new one.
    CleanupOldLogFiles(prefix, extension);
    // The prefix doubles as the program key under which the setting is looked up.
    if (!skipTimestampSetting)
        ReadLogTimestampSetting(prefix);
    return g_szLogFile;
}

std::vector<DirEntry> LogFileEntries(const QString& folder, const QString& prefix, const QString& extension)
{
    const QString head = prefix + u'-';
    const QString tail = u'.' + extension;
    std::vector<DirEntry> logs;
    for (DirEntry& entry : ReadDirEntries(plat::encodePath(folder), true)) {
        const QString name = plat::decodePath(entry.name);
        // The length test keeps head and tail from sharing characters: with prefix "a.b" and
        // extension "b-", the bare name "a.b-" would otherwise match both ends.
        if (!entry.isFolder() && name.size() >= head.size() + tail.size() && name.startsWith(head) && name.endsWith(tail))
            logs.push_back(std::move(entry));
    }
    return logs;
}

void CleanupOldLogFiles(const QString& prefix, const QString& extension)
{
    if (prefix.isEmpty() || extension.isEmpty())
        return;
    const QString folder = GetLogFolder();
    if (folder.isEmpty())
        return;
    std::vector<DirEntry> logs = LogFileEntries(folder, prefix, extension);
    // Anything that is not a regular file neither takes one of the kept places nor gets deleted.
    std::erase_if(logs, [](const DirEntry& entry) { return !S_ISREG(entry.st.st_mode); });

    // Names carry no year, so name order breaks at the new year; the modification time
    // (the time of a log's last line) orders runs across it. The name breaks ties.
    constexpr size_t kKeep = 3;
    if (logs.size() <= kKeep)
        return;
    // Seconds and nanoseconds side by side: as one count of nanoseconds a time past 2262 or
    // before 1677 would not fit in 64 bits.
    const auto mtime = [](const DirEntry& entry) {
        return std::pair<std::int64_t, long>(entry.st.st_mtim.tv_sec, entry.st.st_mtim.tv_nsec);
    };
    // Newest first, so everything from index kKeep on is surplus: of five logs, those at 3 and 4
    // go.
    std::sort(logs.begin(), logs.end(), [&](const DirEntry& a, const DirEntry& b) {
        if (mtime(a) != mtime(b))
            return mtime(a) > mtime(b);
        return plat::decodePath(a.name) > plat::decodePath(b.name);
    });
    const QByteArray base = plat::encodePath(folder);
    for (size_t i = kKeep; i < logs.size(); ++i)
        ::unlink(ChildPath(base, logs[i].name).constData());
}

// A stamp needs both the argument and the global switch. If the local time cannot be had, the text
// goes out plain rather than being lost.
QString ComposeLogLine(const QString& text, bool withTimestamp)
{
    if (!withTimestamp || !g_bLogTimestamp)
        return text;
    std::tm tm{};
    if (!localNow(tm))
        return text;
    // tm_year counts from 1900, so 2026 is 126 and is written as 26.
    const QString stamp = FormatText("[%.2d/%.2d/%.2d %.2d:%.2d:%.2d]", tm.tm_mon + 1, tm.tm_mday,
                                     tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text.isEmpty() ? stamp : stamp + u' ' + text;
}

void AppendLogBytes(const QByteArray& bytes, bool startAfresh)
{
    // O_NOFOLLOW refuses a link only as the last part of the path. O_CLOEXEC keeps the descriptor
    // from programs started meanwhile. The mode 0600 applies only when the file is created.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (startAfresh ? O_TRUNC : O_APPEND);
    // Logs may name the user's paths: readable by the user alone.
    const int fd = ::open(plat::encodePath(g_szLogFile).constData(), flags, 0600);
    if (fd < 0)
        return;
    plat::writeToDescriptor(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

void WriteLogLine(const QString& text, bool withTimestamp)
{
    if (!g_bLogEnabled || g_szLogFile.isEmpty())
        return;
    bool startAfresh = false;
    // The size is checked before writing, so a file can pass the limit by its last line: with a
    // limit of 1000, a 50-byte line is still added at 999 bytes, and the next line starts afresh.
    // If stat fails, the line is appended and the file created if needed.
    if (g_nLogMaxSize != 0) {
        struct stat st;
        startAfresh = ::stat(plat::encodePath(g_szLogFile).constData(), &st) == 0 && st.st_size >= g_nLogMaxSize;
    }
    QByteArray bytes = UnicodeToAnsi(ComposeLogLine(text, withTimestamp));
    // Added after the conversion, so a text that cannot be converted still leaves an empty line.
    bytes += '\n';
    AppendLogBytes(bytes, startAfresh);
}

QString LogText(const QString& text)
{
    WriteLogLine(text, true);
    return text;
}

QString LogErrorText(long code, const QString& text)
{
    QString line;
    if (code != 0) {
        QString message = GetSystemErrorText(code);
        // Removes one "\n" or "\r\n", so that the message stays on the same log line; a lone "\r"
        // is kept.
        if (message.endsWith(u'\n')) {
            message.chop(1);
            if (message.endsWith(u'\r'))
                message.chop(1);
        }
        line = FormatText("%s\tErrorCode: [%ld]=%s", text, code, message);
    } else {
        line = FormatText("%s: OK", text);
    }
    WriteLogLine(line, true);
    return line;
}

QString SwitchLogFile(bool restore, const QString& suffix, const QString& extension)
{
    // The remembered state is not used up: restoring twice gives the same result, and restoring
    // before any switch changes nothing.
    if (restore) {
        if (s_hasRemembered) {
            g_szLogFile = s_rememberedLogFile;
            g_bLogEnabled = s_rememberedLogEnabled;
        }
        return {};
    }
    // A second redirect without a restore in between remembers the side file, and the original log
    // name is then lost.
    s_rememberedLogFile = g_szLogFile;
    s_rememberedLogEnabled = g_bLogEnabled;
    s_hasRemembered = true;
    g_bLogEnabled = true;
    if (g_szLogFile.isEmpty())
        return {};   // no log set up: nothing to put a side file beside
    QString base = g_szLogFile;
    const qsizetype dot = base.lastIndexOf(u'.');
    // A dot counts as the start of an extension only after the last slash, so "/tmp/a.b/log" keeps
    // its folder name. "run.log" with suffix "net" and extension "txt" becomes "run_net.txt".
    if (dot > base.lastIndexOf(u'/'))
        base.truncate(dot);
    g_szLogFile = FormatText("%s_%s.%s", base, suffix, extension);
    return g_szLogFile;
}

void ReadLogTimestampSetting(const QString& programKey)
{
    quint64 value = 0;
    // A missing value turns stamps off, although they are on at start; only exactly 1 keeps them.
    g_bLogTimestamp = readSettingsNumber(programKey, QStringLiteral("LogTimestamp"), value) && value == 1;
}

bool ReadLogEnabledSetting(const QString& programKey)
{
    quint64 value = 0;
    // Any number but 0 switches logging on, unlike the stamp setting, which wants exactly 1.
    g_bLogEnabled = readSettingsNumber(programKey, QStringLiteral("LogEnabled"), value) && value != 0;
    return g_bLogEnabled;
}

QString GetLogTimeStamp(bool digitsOnly)
{
    if (g_szLogStamp.isEmpty()) {
        std::tm tm{};
        if (!localNow(tm))
            return {};
        return FormatText("%.2d%.2d%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    if (!digitsOnly)
        return g_szLogStamp;
    // "1213_111304" becomes "1213111304".
    QString digits;
    for (const QChar c : g_szLogStamp)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The log switch stays as it is, but with the name empty WriteLogLine drops lines until a new name
// is set.
void DeleteLogFile()
{
    if (!g_szLogFile.isEmpty())
        ::unlink(plat::encodePath(g_szLogFile).constData());
    g_szLogFile.clear();
}

QString GetLogFileName()
{
    return g_szLogFile.isEmpty() ? QString() : g_szLogFile;
}

QString GetCurrentLogFileName()
{
    return GetLogFileName();
}

void CopyLogFileName(const QString& path)
{
    if (!path.isEmpty())
        g_szLogFile = path;
}

void SetLogFileName(const QString& path)
{
    CopyLogFileName(path);
}

QString MakeTimeStamp(bool date, bool fourDigitYear, bool time, bool seconds, bool yearFirst)
{
    // Date and time come from one reading, so a stamp made at midnight cannot mix two days.
    std::tm tm{};
    if (!localNow(tm))
        return {};
    const int year = tm.tm_year + 1900;
    QString stamp;
    if (date) {
        if (!fourDigitYear)
            stamp = FormatText("%.2d%.2d", tm.tm_mon + 1, tm.tm_mday);
        else if (yearFirst)
            stamp = FormatText("%.4d%.2d%.2d", year, tm.tm_mon + 1, tm.tm_mday);
        else
            stamp = FormatText("%.2d%.2d%.4d", tm.tm_mon + 1, tm.tm_mday, year);
    }
    if (time) {
        if (date)
            stamp += u'_';
        stamp += seconds ? FormatText("%.2d%.2d%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec)
                         : FormatText("%.2d%.2d", tm.tm_hour, tm.tm_min);
    }
    return stamp;
}

QString GetCurrentTimeText(int style)
{
    if (style < 0 || style > 2)
        return {};
    std::tm tm{};
    if (!localNow(tm)) {
        // This line goes through the same clock, so if that fails again it is written without a
        // stamp.
        LogPrintf("Invalid argument to _localtime64_s.");
        return {};
    }
    switch (style) {
    case 0: {
        // Hour 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 3 PM.
        int hour12 = tm.tm_hour % 12;
        if (hour12 == 0)
            hour12 = 12;
        return FormatText("%.10s, %.4d %.2d:%.2d:%.2d %s", ascTimeText(tm), tm.tm_year + 1900, hour12, tm.tm_min,
                          tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    }
    case 1:
        // With a four-digit year the text is exactly 24 characters long, so the limit cuts
        // nothing.
        return FormatText("%.24s", ascTimeText(tm));
    default:
        return FormatText("%.2d/%.2d/%.4d %.2d:%.2d:%.2d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
}

QByteArray UnicodeToAnsi(const QString& text)
{
    return plat::fromUtf16(text, plat::kCpAcp);
}
