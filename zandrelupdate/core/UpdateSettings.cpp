/*
 * Moves the updater's settings between the registry and UpdateSettings. SettingsKeyFor turns the
 * account control flag into the key that loading and saving work on; loading fills gaps with
 * defaults and writes several of them back, so later runs find them. Intervals are minutes in the
 * registry and milliseconds in memory. Loading also deletes the "Stat" value that StoreCheckStat
 * writes, so a result has to be stored after loading.
 */
#include "zandrelupdate/core/UpdateSettings.h"

#include "Common/log/ProgramLog.h"

#include <algorithm>
#include <optional>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

const QString kDefaultDownloadUrl = QStringLiteral("https://downloads.zandrel.example/zandrel/");

namespace {

const QString kVarrickKey = QStringLiteral("Software\\Varrick");
const QString kStatValue = QStringLiteral("Stat");
constexpr quint32 kMinutesMs = 60000;

// A value of another type counts as missing, so callers fall back to their default for it.
std::optional<quint32> ReadDWord(const UpdateSettingsKey& key, const QString& name)
{
    RegValue value;
    if (Registry::queryValue(key.root, key.path, name, value) != plat::RegOk || value.type != plat::RegType::DWord)
        return std::nullopt;
    return quint32(value.number);
}

void WriteDWord(const UpdateSettingsKey& key, const QString& name, quint32 value)
{
    Registry::setValue(key.root, key.path, name, RegValue::fromDWord(value));
}

// Only the value used is clamped, not the stored one: a stored 2 gives 5 and a stored 600 gives
// 360, while the registry keeps 2 and 600.
quint32 ReadInterval(const UpdateSettingsKey& key, const QString& name, bool overrideInterval)
{
    std::optional<quint32> minutes = ReadDWord(key, name);
    if (!minutes) {
        LogPrintf("\"%s\" entry not found. Defaulting to \"30\"...", name);
        WriteDWord(key, name, 30);
        minutes = 30;
    }
    if (!overrideInterval)
        minutes = std::clamp<quint32>(*minutes, 5, 360);
    LogPrintf("\t\"%s\"=\"%d\"", name, int(*minutes));
    return *minutes;
}

} // namespace

// A missing value, another type or a number other than 1 all count as off.
bool IsUacOn()
{
    RegValue value;
    return Registry::queryValue(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                                QStringLiteral("EnableLUA"), value)
               == plat::RegOk
           && value.type == plat::RegType::DWord && value.number == 1;
}

// The two paths differ as well as the roots, so values stored under one key are not seen when the
// flag changes and the other is read.
UpdateSettingsKey SettingsKeyFor(bool uacOn)
{
    if (uacOn)
        return {RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\ZandrelUpdate")};
    return {RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel\\ZandrelUpdate")};
}

void LoadUpdateSettings(UpdateSettings& settings, const UpdateSettingsKey& key, bool isAdmin)
{
    if (!isAdmin)
        return;
    Registry::deleteValue(RegRoot::CurrentUser, kVarrickKey, kStatValue);
    // The key has to exist before the defaults below are written into it.
    Registry::createKey(key.root, key.path);

    RegValue value;
    QString url = kDefaultDownloadUrl;
    // The text is cut to 1024 characters before the slash is added, so the address can reach 1025.
    if (Registry::queryValue(key.root, key.path, QStringLiteral("DownloadURL"), value) == plat::RegOk && !value.text.isEmpty())
        url = value.text.left(1024);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    settings.downloadUrl = url;

    // Only 1 switches logging on; a stored 2 reads as off and is written back as 0.
    settings.logEnabled = ReadDWord(key, QStringLiteral("LogEnabled")).value_or(0) == 1;
    WriteDWord(key, QStringLiteral("LogEnabled"), settings.logEnabled ? 1 : 0);

    if (const std::optional<quint32> size = ReadDWord(key, QStringLiteral("MaxLogfileSize"))) {
        // The unsigned number is taken as signed, so 0xFFFFFFFF becomes -1. A missing value leaves
        // the field as it was.
        settings.maxLogfileSize = qint32(*size);
        LogPrintf("\"MaxLogfileSize\"=\"%d\" (0 means no Max limit)", settings.maxLogfileSize);
    }
    // Has to be read before the two intervals, which are clamped or not according to it.
    settings.overrideInterval = ReadDWord(key, QStringLiteral("OverrideInterval")).value_or(0) == 1;
    if (settings.overrideInterval)
        LogPrintf("Undocumented!!! \"OverrideInterval\" is set.");

    // Only a stored 1 is written back: a run never switches permanent logging on by itself.
    settings.logAlways = ReadDWord(key, QStringLiteral("LogAlways")).value_or(0) == 1;
    LogPrintf("\"LogAlways\"=\"%d\"", settings.logAlways ? 1 : 0);
    if (settings.logAlways)
        WriteDWord(key, QStringLiteral("LogAlways"), 1);

    if (const std::optional<quint32> flag = ReadDWord(key, QStringLiteral("UpdatesFlag"))) {
        // The number is taken over without a range check.
        settings.updatesFlag = int(*flag);
    } else {
        LogPrintf("\"UpdatesFlag\" entry not found. Defaulting to \"0\" (Enabled)...");
        settings.updatesFlag = 0;
        WriteDWord(key, QStringLiteral("UpdatesFlag"), 0);
    }
    LogPrintf("\"UpdatesFlag\"=\"%d\" (0: Enabled, 1: Loggin Time only, 2: Disabled)", settings.updatesFlag);

    LogPrintf("The following two values must be between 5 and 360 in minutes :");
    // A stored 30 becomes 30 * 60000 = 1800000 milliseconds.
    settings.updatesIntervalMs = ReadInterval(key, QStringLiteral("UpdatesInterval"), settings.overrideInterval) * kMinutesMs;
    settings.notifyIntervalMs = ReadInterval(key, QStringLiteral("NotifyInterval"), settings.overrideInterval) * kMinutesMs;

    // The text is not checked here; UpdatePublicKeyFromSetting judges it.
    if (Registry::queryValue(key.root, key.path, QStringLiteral("PublicKey"), value) == plat::RegOk)
        settings.publicKeyText = value.text;
}

bool SaveConfigSettings(const UpdateSettings& settings, const UpdateSettingsKey& key)
{
    if (Registry::createKey(key.root, key.path) != plat::RegOk)
        return false;
    // Declared before the writes and committed after the last one. The results of the single
    // writes are dropped, so commit's is the only one the caller learns of.
    plat::RegistryBatch batch;
    WriteDWord(key, QStringLiteral("UpdatesFlag"), quint32(settings.updatesFlag));
    // The division drops a started minute: 90000 milliseconds are stored as 1.
    WriteDWord(key, QStringLiteral("UpdatesInterval"), settings.updatesIntervalMs / kMinutesMs);
    WriteDWord(key, QStringLiteral("NotifyInterval"), settings.notifyIntervalMs / kMinutesMs);
    // Loading reads a missing "LogAlways" as off, so deleting the value is enough to switch it
    // off.
    if (settings.logAlways)
        WriteDWord(key, QStringLiteral("LogAlways"), 1);
    else
        Registry::deleteValue(key.root, key.path, QStringLiteral("LogAlways"));
    return batch.commit() == plat::RegOk;
}

// A negative result is stored as its 32-bit pattern: -1 becomes 4294967295.
void StoreCheckStat(int result)
{
    Registry::setValue(RegRoot::CurrentUser, kVarrickKey, kStatValue, RegValue::fromDWord(quint32(result)));
}
