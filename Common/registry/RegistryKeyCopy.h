#pragma once
// Copy, rename and delete of registry keys and values, and look-ups by partial names (a
// sub-key found by part of its name, the uninstall entry and the cached installer package of
// a product found by part of its display name). Each step is written to the program log under
// the function's name; failures are results (false, an error code, an empty text), nothing is
// shown. No key handle leaves a function.
//
// Both registry views are one store here; the functions still name the view they would open
// (the path-dependent one of RegViewForPath, or the caller's choice), which only documents it.
#include "Common/registry/RegKeyClasses.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// KEY_WOW64_32KEY for a path whose lower-cased text holds "\wow6432node", else KEY_WOW64_64KEY.
std::uint32_t RegViewForPath(const QString& path);

/// Copies the key source of root (HKCR, HKCU or HKLM only) with its values and sub-keys into
/// target, after deleting target with all it holds when deleteTargetFirst. Refuses a target
/// equal to the source (case ignored), and with deleteTargetFirst a target that holds the
/// source.
bool RegCopyKey(const RegKeyHandle& root, const QString& source, const QString& target, bool deleteTargetFirst);
/// Creates target and copies the values and sub-keys of source into it.
bool RegCopyKeyEx2(const RegKeyHandle& root, const QString& source, const QString& target);
/// RegCopyKey without deleting, then deletes source with all it holds. A target inside the
/// source is refused (the delete would take the copy with it).
bool RegRenameKeyEx(const RegKeyHandle& root, const QString& source, const QString& target);
/// The same through RegCopyKeyEx2.
bool RegRenameKeyEx2(const RegKeyHandle& root, const QString& source, const QString& target);
/// Deletes the key with all it holds; 0 or the error of the open or the delete.
long RegDeleteKeyTree(const RegKeyHandle& root, const QString& path);
/// Copies the values and sub-keys of one root's key into another root's key (created).
bool RegCopyKeyTree64(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath);
/// Deletes the key of HKEY_CURRENT_USER with all it holds; 0 or the error.
long RegDeleteKeyHKCU(const QString& path);

/// Gives a value of the key a new name, keeping its type and data. The value is never lost: it
/// is deleted only after it was written under the new name.
bool RegRenameValueName(const RegKeyHandle& root, const QString& path, const QString& oldName,
                        const QString& newName, bool b64Bit);
/// Copies one value of REG_SZ, REG_MULTI_SZ, REG_BINARY or REG_DWORD between two open keys.
/// keepExisting: a value the target has is left, and the result is true. A value of another
/// type is not copied and the result is false.
bool RegCopyValue(const RegKeyHandle& source, const RegKeyHandle& target, const QString& name, bool keepExisting);
/// Copies every value of the source key into the target key (created); true only when there
/// was a value and every one was copied.
bool RegCopyAllValues(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath, bool keepExisting);
/// list: "subkey;value1;value2..." (an empty entry ends it). Copies the named values of
/// sourcePath\subkey into targetPath\subkey (created); true when every one was copied (also
/// when the list names the sub-key alone).
bool RegCopyValueList(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath, const QString& list, bool keepExisting);
/// list: "subkey;value1;value2...": deletes the named values of path\subkey.
void RegDeleteValueList(const RegKeyHandle& root, const QString& path, const QString& list);
/// Deletes every value of an open key (names holding ";" included).
void RegDeleteAllValues(const RegKeyHandle& key);
void RegDeleteAllValuesOfKey(const RegKeyHandle& root, const QString& path);
/// The data of every value of HKCU keyPath as text, in order (a value whose name is longer than
/// 10 characters or whose data is no text of at most 259 characters gives an empty entry).
/// The open's error with the array left alone, else 0.
long RegReadValuesToArray(const QString& keyPath, QStringList& array);
/// Deletes the values of HKCU keyPath whose data begins with prefix (case ignored), and those
/// with empty data unless keepEmpty; returns the data of the last value kept.
QString RegRemoveMRUEntriesByPrefix(const QString& keyPath, const QString& prefix, bool keepEmpty);

/// The first sub-key of path whose name holds partialName (case ignored), lower-cased; "".
QString xu_RegEnumKey(const RegKeyHandle& root, const QString& path, const QString& partialName, bool b64Bit);
/// The text value valueName of the sub-key found by xu_RegEnumKey; "".
QString xu_RegQueryStringValueEnumKey(const RegKeyHandle& root, const QString& path, const QString& partialSubkey,
                                      const QString& valueName, bool b64Bit);
/// The text value valueName of path; "".
QString xu_RegQueryStringValue(const RegKeyHandle& root, const QString& path, const QString& valueName, bool b64Bit);
/// The value valueName of the first uninstall entry of HKLM whose "DisplayName" holds
/// partialDisplayName (case ignored); subkey receives the entry's name. An empty valueName
/// only finds the entry.
QString xu_RegFindUninstall_StringValue_HKLMKey(const QString& partialDisplayName, const QString& valueName,
                                                QString& subkey);
QString xu_RegFindUninstallString(const QString& partialDisplayName);
/// The "LocalPackage" of the first installed product whose "DisplayName" holds
/// partialDisplayName (case ignored); "".
QString xu_RegFindCachedMSI(const QString& partialDisplayName);
