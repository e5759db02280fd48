/*
 * Keeps the search dialog's settings in the registry profile and turns the date and size choices
 * into limits for the search. Options are read with defaults and written straight back, so after
 * loading the profile holds a value for the entries read. Histories are stored oldest first, one
 * key per kind, and reversed for display. CheckCriteria() tests the same choice that
 * ToFileCriteria() converts and FormatCriteriaSummary() describes; the conversion makes no checks
 * of its own, so the test belongs before it.
 */
#include "pellusk/app/PelluskSettings.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryKeyCopy.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FileInfo.h"
#include "platform/Registry.h"

#include <QtCore/QTimeZone>

namespace pellusk {

namespace {

constexpr int kHistoryMax = 20;

QString HistoryPath(History history)
{
    return ProfileSectionPath(kOptionsSection) + u'\\' + HistoryName(history);
}

// The stored number is written back unchanged, so a missing entry appears with its default. Any
// nonzero number reads as true.
bool ReadWriteBool(const QString& entry, bool defaultValue)
{
    const int value = GetProfileInt(kOptionsSection, entry, defaultValue ? 1 : 0);
    WriteProfileInt(kOptionsSection, entry, value);
    return value != 0;
}

// The unit is the number of factors of 1024: 3 with unit 2 (MB) gives 3 * 1024 * 1024 = 3145728.
// Zero and negative values pass through, so a negative "no limit" keeps its meaning.
qint64 Scaled(qint64 value, int unit)
{
    if (value <= 0)
        return value;
    for (int i = 0; i < unit; ++i)
        value *= 1024;
    return value;
}

// The date and time are labelled UTC, so no time zone shift is applied and the chosen clock time
// goes into the file time as it stands.
plat::FileTime LocalFileTime(const QDate& date, const QTime& time)
{
    return plat::dateTimeToFileTime(QDateTime(date, time, Qt::UTC));
}

} // namespace

// These names are part of the registry paths; changing one would cut the user off from the history
// saved under it.
QString HistoryName(History history)
{
    switch (history) {
    case History::Folder: return QStringLiteral("MRU_folder");
    case History::Search: return QStringLiteral("MRU_search");
    case History::Replace: return QStringLiteral("MRU_replace");
    case History::FileSpec: return QStringLiteral("MRU_filespec");
    case History::FolderException: return QStringLiteral("MRU_folderException");
    }
    return {};
}

QStringList LoadHistory(History history)
{
    QStringList stored;
    RegLoadMRUList(HistoryPath(history), stored);
    QStringList newestFirst;
    for (const QString& entry : stored) {
        // Prepending reverses the stored order: a, b, c becomes c, b, a, with the latest entry on
        // top. Empty entries are dropped.
        if (!entry.isEmpty())
            newestFirst.prepend(entry);
    }
    return newestFirst;
}

void SaveHistory(History history, const QString& entry)
{
    RegSaveMRUEntry(HistoryPath(history), entry, kHistoryMax);
}

SearchOptions SearchOptions::LoadAndWriteBack()
{
    SearchOptions options;
    QString level = GetProfileString(kOptionsSection, QStringLiteral("RecursionLevel"), options.strRecursionLevel);
    // Both spellings mean no limit; only "all" is kept from here on, in the options and in the
    // profile.
    if (level == u"*")
        level = QStringLiteral("all");
    WriteProfileString(kOptionsSection, QStringLiteral("RecursionLevel"), level);
    options.strRecursionLevel = level;
    options.bRecursive = ReadWriteBool(QStringLiteral("Recursive"), options.bRecursive);
    options.bMatchWholeWords = ReadWriteBool(QStringLiteral("MatchWholeWords"), options.bMatchWholeWords);
    options.bMatchCase = ReadWriteBool(QStringLiteral("MatchCase"), options.bMatchCase);
    options.bRegularExpression = ReadWriteBool(QStringLiteral("RegularExpression"), options.bRegularExpression);
    options.bBackupBeforeReplace = ReadWriteBool(QStringLiteral("BackupBeforeReplace"), options.bBackupBeforeReplace);
    options.bSkipBinaryFiles = ReadWriteBool(QStringLiteral("SkipBinaryFiles"), options.bSkipBinaryFiles);
    options.bIncludeDirnames = ReadWriteBool(QStringLiteral("IncludeDirnames"), options.bIncludeDirnames);
    options.strSkipFileExtensions =
        GetProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions"), options.strSkipFileExtensions);
    WriteProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions"), options.strSkipFileExtensions);
    options.bExclImmedOnly = ReadWriteBool(QStringLiteral("ExclImmedOnly"), options.bExclImmedOnly);

    int perforce = GetProfileInt(QStringLiteral("Settings"), QStringLiteral("EnablePerforceMenu"), 1);
    // Without this machine-wide key the menu is switched off whatever the profile says. The 0 is
    // stored as well, so it stays in force until the entry is changed.
    if (!RegKeyExists(plat::RegRoot::LocalMachine, QStringLiteral("Software\\Perforce"), true))
        perforce = 0;
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("EnablePerforceMenu"), perforce);
    options.bEnablePerforceMenu = perforce != 0;
    return options;
}

// The entry names must match those in LoadAndWriteBack(), or a saved choice would not be found
// again. The Perforce setting is not written here.
void SearchOptions::Save() const
{
    WriteProfileString(kOptionsSection, QStringLiteral("RecursionLevel"), strRecursionLevel);
    WriteProfileInt(kOptionsSection, QStringLiteral("Recursive"), bRecursive);
    WriteProfileInt(kOptionsSection, QStringLiteral("MatchWholeWords"), bMatchWholeWords);
    WriteProfileInt(kOptionsSection, QStringLiteral("MatchCase"), bMatchCase);
    WriteProfileInt(kOptionsSection, QStringLiteral("RegularExpression"), bRegularExpression);
    WriteProfileInt(kOptionsSection, QStringLiteral("BackupBeforeReplace"), bBackupBeforeReplace);
    WriteProfileInt(kOptionsSection, QStringLiteral("SkipBinaryFiles"), bSkipBinaryFiles);
    WriteProfileInt(kOptionsSection, QStringLiteral("IncludeDirnames"), bIncludeDirnames);
    WriteProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions"), strSkipFileExtensions);
    WriteProfileInt(kOptionsSection, QStringLiteral("ExclImmedOnly"), bExclImmedOnly);
}

int RecursionLevelNumber(const QString& level)
{
    bool ok = false;
    const int number = level.toInt(&ok);
    // "3" gives 3, while "all", an empty text, 0 and 8 all give 999, which serves as unlimited
    // depth.
    return ok && number >= 1 && number <= 7 ? number : 999;
}

QString GetLatestExclusionEntry()
{
    QStringList stored;
    RegLoadMRUList(HistoryPath(History::FolderException), stored);
    // New entries are at the end of the stored list, so the last one is the latest.
    return stored.isEmpty() ? QString() : stored.back();
}

// Blanks around names and empty pieces are dropped: "obj; bin ;;" gives obj and bin.
QStringList SplitExclusionEntry(const QString& entry)
{
    QStringList names;
    for (const QString& piece : entry.split(u';')) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool MigrateLegacySettings()
{
    const QString legacy = QStringLiteral("SOFTWARE\\Varrick\\Search");
    // After a successful rename the old key is gone, so later calls end here. False therefore
    // means either nothing to move or a failed rename.
    if (!RegKeyExists(plat::RegRoot::CurrentUser, legacy, true))
        return false;
    return RegRenameKeyEx(HKEY_CURRENT_USER, legacy, QStringLiteral("SOFTWARE\\Varrick\\Pellusk"));
}

void ForgetBackupFolderAnswer()
{
    // The value's name is the decimal code sum of the question's key string, so this string must
    // equal the one used when asking.
    plat::Registry::deleteValue(plat::RegRoot::CurrentUser, ProfileSectionPath(QStringLiteral("MessageBoxes")),
                      QString::number(GetStringCodeSum(QStringLiteral("Ask_keep_backupdir"))));
}

bool LoggingEnabled()
{
    return GetProfileInt(QStringLiteral("Settings"), QStringLiteral("LogEnabled"), 0) != 0;
}

// Date modes 1 and 3 set only a start, 4 only an end, and 2 both. Limits that the modes do not use
// keep the defaults of FileCriteria.
FileCriteria CriteriaChoice::ToFileCriteria() const
{
    FileCriteria criteria;
    criteria.nDateMode = nDateMode;
    criteria.nSizeMode = nSizeMode;
    criteria.nAttributeMode = nAttributeMode;
    if (nDateMode == 1 || nDateMode == 2 || nDateMode == 3)
        criteria.ftFrom = LocalFileTime(stFrom, QTime(0, 0, 0, 0));
    // The end is the last millisecond of the day, so files changed during the final day are still
    // included.
    if (nDateMode == 2 || nDateMode == 4)
        criteria.ftTo = LocalFileTime(stTo, QTime(23, 59, 59, 999));
    if (nSizeMode == 1) {
        criteria.nMinSizeBytes = Scaled(nMinSize, nMinSizeUnit);
        // A negative maximum means no upper limit and is passed on as exactly -1. A range of 10 KB
        // to 2 MB becomes 10240 to 2097152 bytes.
        criteria.nMaxSizeBytes = nMaxSize < 0 ? -1 : Scaled(nMaxSize, nMaxSizeUnit);
    }
    return criteria;
}

QString FormatCriteriaSummary(const CriteriaChoice& c)
{
    QString date = QStringLiteral("Any");
    if (c.nDateMode == 1) {
        date = QString::asprintf("'Today' %d/%d/%04d", c.stFrom.month(), c.stFrom.day(), c.stFrom.year());
    } else if (c.nDateMode >= 2) {
        const QDate from = c.nDateMode == 4 ? c.stTo : c.stFrom;
        const QDate to = c.nDateMode == 3 ? c.stFrom : c.stTo;
        // The year is given once if both dates share it, as in 3/1 - 4/15/2024, and twice
        // otherwise, as in 12/30/2023 - 1/2/2024.
        date = from.year() == to.year()
                   ? QString::asprintf("%d/%d - %d/%d/%04d", from.month(), from.day(), to.month(), to.day(), to.year())
                   : QString::asprintf("%d/%d/%04d - %d/%d/%04d", from.month(), from.day(), from.year(), to.month(),
                                       to.day(), to.year());
    }
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    const auto unit = [](int index) { return units[index >= 0 && index < 4 ? index : 0]; };
    QString size = QStringLiteral("Any");
    if (c.nSizeMode == 1) {
        // The open-ended ranges are tested first, giving "> 10 KB" or "< 2 MB". Closed ranges name
        // a shared unit once, as in "10 - 20 KB", and differing units both times.
        if (c.nMaxSize < 0)
            size = QString::asprintf("> %lld %s", qlonglong(c.nMinSize), unit(c.nMinSizeUnit));
        else if (c.nMinSize <= 0)
            size = QString::asprintf("< %lld %s", qlonglong(c.nMaxSize), unit(c.nMaxSizeUnit));
        else if (c.nMinSizeUnit == c.nMaxSizeUnit)
            size = QString::asprintf("%lld - %lld %s", qlonglong(c.nMinSize), qlonglong(c.nMaxSize), unit(c.nMaxSizeUnit));
        else
            size = QString::asprintf("%lld %s - %lld %s", qlonglong(c.nMinSize), unit(c.nMinSizeUnit),
                                     qlonglong(c.nMaxSize), unit(c.nMaxSizeUnit));
    }
    if (c.nAttributeMode == 1 || c.nAttributeMode == 2)
        return QStringLiteral("(Date: %1, Size: %2, Attrib: %3)")
            .arg(date, size, c.nAttributeMode == 1 ? QStringLiteral("Readonly") : QStringLiteral("Non-Readonly"));
    return QStringLiteral("(Date: %1, Size: %2)").arg(date, size);
}

// Reports the first problem found. A size range without a lower or upper bound is refused because
// it would filter nothing.
CriteriaCheck CheckCriteria(const CriteriaChoice& c)
{
    if (c.nSizeMode == 1 && c.nMaxSize == 0)
        return CriteriaCheck::MaxSizeZero;
    if (c.nSizeMode == 1 && c.nMinSize <= 0 && c.nMaxSize < 0)
        return CriteriaCheck::RangeIsAnySize;
    // Only mode 2 uses both dates, so their order matters only there. Equal dates pass and cover
    // that single day.
    if (c.nDateMode == 2 && c.stFrom > c.stTo)
        return CriteriaCheck::DatesReversed;
    return CriteriaCheck::Ok;
}

} // namespace pellusk
