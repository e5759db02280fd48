/*
 * Opens, describes and closes the program log, and makes or removes log files by name. A set-up
 * names the log file first and then writes the banner through the shared writers, because lines
 * are dropped while no file is named. Closing works the other way round: the end mark goes out,
 * then the name is cleared. A banner fact that cannot be had has its line left out or a substitute
 * text put in.
 */
#include "Common/log/LogSetup.h"

#include "Common/files/CoreFileTools.h"
#include "Common/files/DirEntries.h"
#include "Common/log/LogVariants.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<std::uint32_t> s_logNameCounter{0};

constexpr int kVersionTextRoom = 100;

void logBannerRule()
{
    LogPrintfNoStamp("%s", QString(80, u'='));
}

// The banner of the set-ups that open a log.
void logBanner()
{
    logBannerRule();
    LogSystemInfo();
    LogPrintf("BEGIN...");
    LogEmptyLine();
}

QString userName()
{
    // getpwuid_r puts the strings of pw into this buffer, so the name is converted to a QString
    // before the buffer goes. An entry too big for it gives an error, and the environment is tried
    // instead.
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // A user without an entry still gives 0, with found left null, so the return value alone does
    // not prove a name.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* name : {"USER", "LOGNAME"}) {
        if (const char* value = std::getenv(name); value && *value)
            return QString::fromLocal8Bit(value);
    }
    return {};
}

// PRETTY_NAME of the os-release file, its quotes removed; "" when there is none.
QString distributionName()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            QByteArray line = file.readLine(4096).trimmed();
            if (!line.startsWith("PRETTY_NAME="))
                continue;
            // Cuts the 12 characters of the key: PRETTY_NAME="Debian 12" leaves "Debian 12" in its
            // quotes, which the next step removes as a matching pair. The size test keeps a lone
            // quote from counting as both ends.
            line = line.mid(12);
            if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
                line = line.mid(1, line.size() - 2);
            line.replace("\\\"", "\"").replace("\\\\", "\\");
            // The first such line ends the search even when its value is empty; the second path is
            // read only if the first cannot be opened or has no such line.
            return QString::fromUtf8(line);
        }
    }
    return {};
}

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64", either part alone, or "".
QString operatingSystemText()
{
    QString text = distributionName();
    struct utsname names;
    if (::uname(&names) == 0) {
        const QString kernel = QStringLiteral("%1 %2 %3")
                                   .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                                        QString::fromLocal8Bit(names.machine));
        text = text.isEmpty() ? kernel : text + QStringLiteral(", ") + kernel;
    }
    return text;
}

QString computerName()
{
    struct utsname names;
    if (::uname(&names) != 0)
        return {};
    return QString::fromLocal8Bit(names.nodename);
}

} // namespace

namespace {

// The log folder and the stamp MMDD_HHMMSS of now; false when either cannot be had.
bool folderAndStamp(const QString& prefix, const QString& extension, QString& folder, QString& stamp)
{
    if (prefix.isEmpty() || extension.isEmpty())
        return false;
    folder = GetLogFolder();
    stamp = MakeTimeStamp(true, false, true, true, false);
    return !folder.isEmpty() && !stamp.isEmpty();
}

} // namespace

QString MakeLogFileName(const QString& prefix, const QString& extension)
{
    QString folder, stamp;
    if (!folderAndStamp(prefix, extension, folder, stamp))
        return {};
    g_szLogStamp = stamp;
    return FormatText("%s/%s-%s.%s", folder, prefix, stamp, extension);
}

QString MakeNumberedLogFileName(const QString& prefix, const QString& extension)
{
    QString folder, stamp;
    if (!folderAndStamp(prefix, extension, folder, stamp))
        return {};
    // Raised only after folder and stamp are there. fetch_add returns the value before the
    // increment, so the first name gets 000 and concurrent callers get different numbers; 7 gives
    // 007, while 1000 keeps its four digits.
    const std::uint32_t number = s_logNameCounter.fetch_add(1);
    return FormatText("%s/%s-%s_%.3u.%s", folder, prefix, stamp, number, extension);
}

void LogSystemInfo()
{
    if (const QString name = computerName(); !name.isEmpty())
        LogPrintfNoStamp("\tCOMPUTERNAME:\t%s", name);
    if (const QString name = userName(); !name.isEmpty())
        LogPrintfNoStamp("\tUSERNAME:\t%s", name);
    // There is no Windows folder and no system folder here: those two lines are never written.
    const QString os = operatingSystemText();
    if (os.isEmpty())
        LogPrintfNoStamp("\tOS:\t\tVersion Information Unavailable");
    else
        LogPrintfNoStamp("\tOS:\t\t%s", os);
    if (const QString folder = GetModuleFileFolder(); !folder.isEmpty())
        LogPrintfNoStamp("\tMODULEDIR:\t%s", folder.endsWith(u'/') ? folder : folder + u'/');
    // A program carries its version as the application's version, set at start-up.
    const QString version = QCoreApplication::applicationVersion().left(kVersionTextRoom);
    LogPrintfNoStamp("\tMODULEVERSION:\t%s", version.isEmpty() ? QStringLiteral("N/A") : version);
    logBannerRule();
}

void LogEmptyLine()
{
    LogText(QString());
}

void LogEmptyLineIfEnabled()
{
    LogPrintfIfEnabled("");
}

int CloseLog()
{
    // Tests the name and not the logging switch: with logging off the end mark is dropped, but the
    // name is still cleared. A second call ends here.
    if (g_szLogFile.isEmpty())
        return 0;
    LogEmptyLine();
    LogPrintf("END...");
    logBannerRule();
    g_szLogFile.clear();
    return 0;
}

void DeleteAllLogFiles(const QString& prefix, const QString& extension)
{
    if (prefix.isEmpty() || extension.isEmpty())
        return;
    const QString folder = GetLogFolder();
    if (folder.isEmpty())
        return;
    // The path is joined in the file system's bytes, so a name that does not decode still reaches
    // its file. The result of unlink is not looked at: one file that stays does not keep the rest
    // from being deleted.
    const QByteArray base = plat::encodePath(folder);
    for (const DirEntry& entry : LogFileEntries(folder, prefix, extension))
        ::unlink(ChildPath(base, entry.name).constData());
}

QString StartFixedLog(const QString& prefix)
{
    const QString folder = GetLogFolder();
    if (prefix.isEmpty() || folder.isEmpty())
        return {};
    SetLogFileName(FormatText("%s/%s.log", folder, prefix));
    // The banner is written before the program's time-stamp setting is read, so it follows the
    // state in force until then; StartLog has the setting read first.
    logBanner();
    ReadLogTimestampSetting(prefix);
    return g_szLogFile;
}

QString RestartFixedLog(const QString& prefix)
{
    const QString folder = GetLogFolder();
    if (prefix.isEmpty() || folder.isEmpty())
        return {};
    const QString path = FormatText("%s/%s.log", folder, prefix);
    SetLogFileName(path);
    DeleteLogFile();
    SetLogFileName(path);
    logBanner();
    ReadLogTimestampSetting(prefix);
    return g_szLogFile;
}

void CleanupOldLogs(const QString& prefix)
{
    CleanupOldLogFiles(prefix, QStringLiteral("log"));
}

QString StartLog(const QString& prefix)
{
    CreateLogFileName(prefix, QStringLiteral("log"));
    logBanner();
    return g_szLogFile;
}
