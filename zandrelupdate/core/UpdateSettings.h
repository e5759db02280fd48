#pragma once
// The updater's settings (CZandrelUpdateApp's fields) and where they live: HKCU
// "Software\Varrick\ZandrelUpdate" when user account control is on, else HKLM
// "Software\Zandrel\ZandrelUpdate". This system has no account control of its own: the flag is
// read from HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System" "EnableLUA" as
// the stored settings say it, and is off when nothing set it.
#include "platform/Registry.h"

#include <QtCore/QString>

struct UpdateSettings {
    int updatesFlag = 0;                      ///< 0 check at intervals, 1 check at start only, 2 disabled
    quint32 updatesIntervalMs = 30 * 60000;   ///< milliseconds after loading
    quint32 notifyIntervalMs = 30 * 60000;
    bool logEnabled = false;
    bool logAlways = false;
    bool overrideInterval = false;
    qint32 maxLogfileSize = 0;
    QString downloadUrl;                      ///< ends in "/" once loaded
    QString publicKeyText;                    ///< "PublicKey": hex; empty for the built-in key
};

struct UpdateSettingsKey {
    plat::RegRoot root = plat::RegRoot::LocalMachine;
    QString path;
};

/// The download address used when the settings name none.
extern const QString kDefaultDownloadUrl;

bool IsUacOn();
UpdateSettingsKey SettingsKeyFor(bool uacOn);

/// LoadUpdateSettings: with isAdmin, deletes HKCU "Software\Varrick" "Stat", reads the values
/// of key into settings (defaults written where missing, intervals clamped to 5..360 minutes
/// unless "OverrideInterval", "LogEnabled" written back as read, "LogAlways" kept as read) and
/// logs them; without it every field keeps its default and the address stays empty.
void LoadUpdateSettings(UpdateSettings& settings, const UpdateSettingsKey& key, bool isAdmin);

/// CConfig::SaveSettings: writes "UpdatesFlag", both intervals (minutes) and "LogAlways" (1, or
/// the value deleted). False when the key can be neither opened nor created.
bool SaveConfigSettings(const UpdateSettings& settings, const UpdateSettingsKey& key);

/// Stores the result of an "OnlyCheckAndReturn" run as HKCU "Software\Varrick" DWORD "Stat".
void StoreCheckStat(int result);
