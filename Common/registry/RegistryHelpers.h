#pragma once
// Small registry and shell helpers shared by the programs: most-recently-used lists kept as
// registry keys (the two layouts the programs store: "MRU01"... and "Item_0"... with "Count"), key tests, the user-account-control and 64-bit tests, Explorer verbs and the
// program's profile key. None keeps state; registry failures are never reported, a list or
// verb that cannot be written simply stays as it was.
#include "platform/Registry.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// Longest entry the suite writes to a most-recently-used list.
inline constexpr int kMruEntryMaxChars = 259;

/// Rewrites the list kept in HKCU keyPath with entry as the newest value. An entry equal to it
/// without regard to case moves to the newest place; a list of maxCount entries or more loses
/// its oldest. Values are named "MRU01", "MRU02", ... oldest first.
void RegSaveMRUEntry(const QString& keyPath, const QString& entry, int maxCount);
/// Appends the data of every value of HKCU keyPath to list, oldest first for a list written by
/// RegSaveMRUEntry. Leaves list as it was when the key is missing.
void RegLoadMRUList(const QString& keyPath, QStringList& list);

/// The other layout of a recent list: values "Item_0" (the newest) to "Item_<n-1>" of HKCU
/// keyPath, with n in the DWORD "Count". RegLoadItemList gives the first min(Count, maxEntries)
/// entries, an empty text for an item that is missing or holds no text; nothing without a Count.
QStringList RegLoadItemList(const QString& keyPath, int maxEntries);
/// Writes entries as Item_0... and their number as Count (items past it are left as they are).
void RegSaveItemList(const QString& keyPath, const QStringList& entries);
/// Puts entry in front as Item_0: the items move one place down (each value as it is stored),
/// Count grows by one up to limit, and the item past it is no longer counted.
void RegPushItemListEntry(const QString& keyPath, const QString& entry, int limit);

/// True when the key exists. Both registry views are one store here, so b32BitView only
/// documents which view the caller meant.
bool RegKeyExists(plat::RegRoot root, const QString& keyPath, bool b32BitView);

/// True when HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System" holds the DWORD
/// "EnableLUA" equal to 1.
bool IsUACEnabled();
/// True when the environment defines ProgramW6432 (possibly empty).
bool Is64BitWindows();

/// bCreate false: removes the verb key with its sub-keys (true, also when it was missing).
/// bCreate true: false for an empty verb key path or command line; else writes the label (when
/// not empty) as the verb key's default value and commandLine as the default value of its
/// "command" sub-key, and returns true.
bool RegWriteShellVerb(plat::RegRoot root, const QString& verbKeyPath, const QString& label,
                       const QString& commandLine, bool bCreate);

/// HKCU key of the running program's profile: "Software\" + registry key + "\" + profile name,
/// from the application's organization name ("Varrick" when unset) and application name. The
/// program's sections ("Settings", "MessageBoxes", ...) are sub-keys of it.
QString AppProfileKeyPath();
