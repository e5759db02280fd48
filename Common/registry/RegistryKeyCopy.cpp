/*
 * Copies, renames and deletes registry keys and values, prunes recent lists, and searches the
 * uninstall and installer keys. A key rename is a copy followed by a delete, so a failed copy
 * leaves the source in place. Text reads go through readText, which enforces a buffer-sized limit,
 * and the searches by partial name take their candidates from subkeysOf. Depending on the
 * function, the registry view comes from the path, from a b64Bit flag, or is fixed at 64-bit.
 * Results are returned as Win32 codes, bools or possibly empty strings, while the details go to
 * the program log.
 */
#include "Common/registry/RegistryKeyCopy.h"

#include "Common/log/ProgramLog.h"

namespace Registry = plat::Registry;
using plat::RegRoot;
using plat::RegType;
using plat::RegValue;

namespace {

constexpr long kInvalidData = 13;   // ERROR_INVALID_DATA: the value holds no text
constexpr long kMoreData = 234;     // ERROR_MORE_DATA: the text does not fit the buffer
constexpr int kTextBufferChars = 260;   // 520 bytes: 259 characters and the terminator
constexpr int kSubkeyNameChars = 260;
// A value with a longer name is not taken as a list entry: RegReadValuesToArray gives an empty
// text for it, and RegRemoveMRUEntriesByPrefix leaves it alone.
constexpr int kListNameChars = 10;
// Enough to read, write and remove values, but not to delete the key itself. It holds no view bit,
// so callers that need a certain view add one.
constexpr std::uint32_t kReadWriteValues = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;   // 0x2001F

const QString kUninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
// S-1-5-18 is the LocalSystem account, under which Windows Installer records products installed
// for the whole machine.
const QString kInstallerProductsKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products");

std::uint32_t viewOf(bool b64Bit)
{
    return b64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

const char* viewText(bool b64Bit)
{
    return b64Bit ? "64bit" : "32bit";
}

// "A\B\C" splits into "A\B" and "C"; a path without a backslash gives an empty parent and the
// whole path as name.
void splitKeyPath(const QString& path, QString& parent, QString& name)
{
    const qsizetype slash = path.lastIndexOf(u'\\');
    parent = slash < 0 ? QString() : path.left(slash);
    name = path.mid(slash + 1);
}

// True when inner is a key below outer (case ignored).
bool isBelow(const QString& inner, const QString& outer)
{
    // The size test demands at least one character after the separator and keeps at() in range.
    // The separator test tells a sub-key from a longer sibling: "A\BC" starts with "A\B" but is
    // not below it.
    return inner.size() > outer.size() + 1 && inner.startsWith(outer, Qt::CaseInsensitive)
        && inner.at(outer.size()) == u'\\';
}

// Accepts one of three hives itself, not a key opened below it, so paths given along with the root
// are complete paths within the hive.
bool isServedRoot(const RegKeyHandle& root)
{
    return root.path.isEmpty()
        && (root.hive == RegHive::ClassesRoot || root.hive == RegHive::CurrentUser
            || root.hive == RegHive::LocalMachine);
}

// The key of the handle with everything below it (a root is never deleted).
long deleteOwnTree(const RegKeyHandle& key)
{
    RegRoot root;
    if (!key.storeRoot(root))
        return 6;   // ERROR_INVALID_HANDLE
    if (key.path.isEmpty())
        return plat::RegInvalidParameter;
    return Registry::deleteTree(root, key.path);
}

// A text value read as into a buffer of maxChars characters: the text up to its terminator.
long readText(const RegKeyHandle& key, const QString& name, int maxChars, QString& text)
{
    // The plain query comes first for its error code, so that a missing value is reported as such
    // and not as kInvalidData. On each failure text keeps what the caller had in it.
    RegValue stored;
    const long rc = key.query(name, stored);
    if (rc != plat::RegOk)
        return rc;
    RegValueData value;
    if (!RegLoadValue(key, {}, name, value) || (value.type != REG_SZ && value.type != REG_EXPAND_SZ
                                                && value.type != REG_MULTI_SZ))
        return kInvalidData;
    // The size is in bytes, two for each UTF-16 character. With maxChars 260 the limit is 520: 259
    // characters and a terminator just fit, one more character makes 522 and gives kMoreData.
    if (value.size() > std::uint32_t(maxChars) * 2)
        return kMoreData;
    RegValueToString(value, text);
    return plat::RegOk;
}

// Used for log lines only. The switch has no default, so a compiler can warn when RegType gains a
// member; a type without a case reads as REG_NONE.
const char* typeText(RegType type)
{
    switch (type) {
    case RegType::String:
        return "REG_SZ";
    case RegType::ExpandString:
        return "REG_EXPAND_SZ";
    case RegType::MultiString:
        return "REG_MULTI_SZ";
    case RegType::Binary:
        return "REG_BINARY";
    case RegType::DWord:
        return "REG_DWORD";
    case RegType::QWord:
        return "REG_QWORD";
    case RegType::None:
        break;
    }
    return "REG_NONE";
}

using RenameCopy = bool (*)(const RegKeyHandle&, const QString&, const QString&);

// Gives RegCopyKey the three-parameter form that RenameCopy needs. The target is not deleted
// first, so a rename onto an existing key copies into it.
bool copyWithoutDelete(const RegKeyHandle& root, const QString& source, const QString& target)
{
    return RegCopyKey(root, source, target, false);
}

// Copy, then delete the source; the log lines carry the caller's names.
bool renameKey(const char* function, const char* copyName, RenameCopy copy, const RegKeyHandle& root,
               const QString& source, const QString& target)
{
    // Renaming "A\B" to "A\B\C" would put the copy inside the source, and the delete that follows
    // would remove both.
    if (isBelow(target, source)) {
        LogPrintf("%s: Key target %s lies inside Key source %s.", function, target, source);
        return false;
    }
    // Must succeed before anything is deleted; after a failure the source is untouched, though the
    // target may hold part of the copy.
    if (!copy(root, source, target)) {
        LogPrintf("%s: %s( \"%s\" to \"%s\" failed.", function, copyName, source, target);
        return false;
    }
    RegKeyHandle key;
    if (root.open(source, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key) != plat::RegOk)
        return false;
    // If the delete fails, the copy is not undone: the target stays beside what is left of the
    // source, and the caller gets false.
    const long rc = deleteOwnTree(key);
    if (rc != plat::RegOk) {
        LogError(rc, "%s: SHDeleteKey( \"%s\" ) failed.", function, source);
        return false;
    }
    return true;
}

// "%s\%s" of two key paths, without an empty part.
QString joinKey(const QString& path, const QString& name)
{
    return path.isEmpty() ? name : path + u'\\' + name;
}

// The entries of a ";" list up to the first empty one.
QStringList splitListEntries(const QString& list)
{
    // "Sub;A;B;;C" gives Sub, A and B. A list that is empty or starts with ";" gives no entries,
    // which the callers treat as nothing to do. They take the first entry as a sub-key and the
    // rest as value names.
    QStringList entries;
    for (const QString& entry : list.split(u';')) {
        if (entry.isEmpty())
            break;
        entries << entry;
    }
    return entries;
}

bool subkeysOf(const RegKeyHandle& key, QStringList& names)
{
    if (key.subKeys(names) != plat::RegOk)
        return false;
    // Drops names that would not fit a name buffer of this length, so the searches skip those
    // keys.
    names.removeIf([](const QString& n) { return n.isEmpty() || n.size() > kSubkeyNameChars; });
    return true;
}

} // namespace

// "SOFTWARE\Wow6432Node\X" selects the 32-bit view and "SOFTWARE\X" the 64-bit view. The backslash
// is part of the match, and case is ignored.
std::uint32_t RegViewForPath(const QString& path)
{
    return path.toLower().contains(u"\\wow6432node") ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

// --- Keys ----------------------------------------------------------------------------------

bool RegCopyKey(const RegKeyHandle& root, const QString& source, const QString& target, bool deleteTargetFirst)
{
    // Key names ignore case in the registry, so two spellings of one path are the same key and
    // there is nothing to copy.
    if (source.compare(target, Qt::CaseInsensitive) == 0) {
        LogPrintf("RegCopyKey: Key source %s is same as Key target %s. They can't be same.", source, target);
        return false;
    }
    if (!isServedRoot(root) || source.isEmpty() || target.isEmpty())
        return false;
    // With source "A\B" and target "A", deleting the target first would take the source with it
    // before the copy.
    if (deleteTargetFirst && isBelow(source, target)) {
        LogPrintf("RegCopyKey: Key source %s lies inside Key target %s, which would be deleted first.", source,
                  target);
        return false;
    }
    // The copy and the optional delete both work from a parent key and a last name, so both paths
    // are split.
    QString sourceParent, sourceName, targetParent, targetName;
    splitKeyPath(source, sourceParent, sourceName);
    splitKeyPath(target, targetParent, targetName);

    // The view follows the parent, not the full source path: for "SOFTWARE\Wow6432Node" the parent
    // is "SOFTWARE", which selects the 64-bit view.
    const std::uint32_t readAccess = KEY_READ | RegViewForPath(sourceParent);
    RegKeyHandle probe, parent;
    // The probe handle is not used again. Opening it shows that the source exists before the
    // target is deleted or created, so a mistyped source costs the caller nothing.
    long rc = root.open(source, readAccess, probe);
    if (rc != plat::RegOk) {
        LogError(rc, "RegCopyKey: Key source %s doesn't exist.", source);
        return false;
    }
    if (root.open(sourceParent, readAccess, parent) != plat::RegOk)
        return false;

    const std::uint32_t writeAccess = KEY_ALL_ACCESS | RegViewForPath(target);
    // A failure to open the parent or delete the target does not end the call: rc is replaced by
    // the create below, and the copy then goes into whatever the target still holds.
    if (deleteTargetFirst) {
        RegKeyHandle targetParentKey;
        rc = root.open(targetParent, writeAccess, targetParentKey);
        if (rc == plat::RegOk)
            rc = targetParentKey.deleteTree(targetName);
        LogError(rc, "Can't Delete %s.", target);
    }
    RegKeyHandle targetKey;
    rc = root.create(target, writeAccess, targetKey);
    if (rc != plat::RegOk) {
        LogError(rc, "RegCopyKey: Can't create %s.", target);
        return false;
    }
    rc = parent.copyTree(sourceName, targetKey);
    if (rc != plat::RegOk) {
        LogError(rc, "RegCopyKey: Copying from %s to %s failed.", source, target);
        return false;
    }
    return true;
}

// Unlike RegCopyKey, this works straight from the given root, which may be any open key, and asks
// for no registry view. The target is created before the source is looked at, so a missing source
// can leave a new, empty target key.
bool RegCopyKeyEx2(const RegKeyHandle& root, const QString& source, const QString& target)
{
    if (source.compare(target, Qt::CaseInsensitive) == 0) {
        LogPrintf("RegCopyKeyEx2: Key source %s is same as Key target %s. They can't be same.", source, target);
        return false;
    }
    RegKeyHandle targetKey;
    // A null root gives 6, the invalid handle code, without calling create, so it takes the same
    // logged failure path as a failed create.
    long rc = root.isNull() ? 6 : root.create(target, KEY_ALL_ACCESS, targetKey);
    if (rc != plat::RegOk) {
        LogError(rc, "RegCopyKeyEx2: Can't create %s.", target);
        return false;
    }
    rc = root.copyTree(source, targetKey);
    if (rc != plat::RegOk) {
        LogError(rc, "RegCopyKeyEx2: Copying from %s to %s failed.", source, target);
        return false;
    }
    return true;
}

// The copying is done by RegCopyKey, so root has to be one of the hives isServedRoot accepts; with
// another root the rename fails before anything is deleted.
bool RegRenameKeyEx(const RegKeyHandle& root, const QString& source, const QString& target)
{
    return renameKey("RegRenameKeyEx", "RegCopyKey", copyWithoutDelete, root, source, target);
}

bool RegRenameKeyEx2(const RegKeyHandle& root, const QString& source, const QString& target)
{
    return renameKey("RegRenameKeyEx2", "RegCopyKeyEx2", RegCopyKeyEx2, root, source, target);
}

long RegDeleteKeyTree(const RegKeyHandle& root, const QString& path)
{
    RegKeyHandle key;
    // The view follows the path, as in RegCopyKey. An open error, such as for a missing key, is
    // returned without a log line; only a failed delete is logged.
    long rc = root.isNull() ? 6 : root.open(path, KEY_ALL_ACCESS | RegViewForPath(path), key);
    if (rc != plat::RegOk)
        return rc;
    rc = deleteOwnTree(key);
    if (rc != plat::RegOk)
        LogError(rc, "Failed to delete regkey %s...", path);
    return rc;
}

// Source and target may lie under different roots, and both are opened in the 64-bit view whatever
// the paths say.
bool RegCopyKeyTree64(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath)
{
    if (sourceRoot.isNull() || targetRoot.isNull())
        return false;
    QString parentPath, name;
    splitKeyPath(sourcePath, parentPath, name);
    RegKeyHandle parent, target;
    // The order of the chain matters: the source's parent is opened first, so when that fails no
    // target key is created.
    return sourceRoot.open(parentPath, KEY_READ | KEY_WOW64_64KEY, parent) == plat::RegOk
        && targetRoot.create(targetPath, KEY_WRITE | KEY_WOW64_64KEY, target) == plat::RegOk
        && parent.copyTree(name, target) == plat::RegOk;
}

long RegDeleteKeyHKCU(const QString& path)
{
    return HKEY_CURRENT_USER.deleteTree(path);
}

// --- Values --------------------------------------------------------------------------------

bool RegRenameValueName(const RegKeyHandle& root, const QString& path, const QString& oldName,
                        const QString& newName, bool b64Bit)
{
    LogPrintf("RegRenameValueName: (\"%s\", \"%s\", \"%s\", %s)", path, oldName, newName, viewText(b64Bit));
    if (root.isNull()) {
        LogPrintf("RegRenameValueName: null root. Cannot proceed");
        return false;
    }
    RegKeyHandle key;
    long rc = root.open(path, kReadWriteValues | viewOf(b64Bit), key);
    LogError(rc, "RegRenameValueName: RegCopyKeyEx(%s) for %s", path, viewText(b64Bit));
    if (rc != plat::RegOk)
        return false;
    RegValue value;
    // The value is read with its type before anything is written, since the rename is made from
    // this copy alone.
    rc = key.query(oldName, value);
    LogError(rc, "RegRenameValueName: RegQueryValueEx(%s) 1st", oldName);
    if (rc != plat::RegOk)
        return false;
    // Every type the store holds is carried over as it is, so no value is lost to a rename.
    LogError(0, "RegRenameValueName: RegQueryValueEx(%s %s) 2nd", oldName, typeText(value.type));

    // Equal names succeed once the value is known to exist; nothing is written or removed, so the
    // value is at no risk.
    if (oldName == newName) {
        rc = plat::RegOk;
    } else if (oldName.compare(newName, Qt::CaseInsensitive) == 0) {
        // Names differ in case only: the store keeps a name's first spelling, so the value is
        // taken out and written again, and put back when that fails.
        rc = key.removeValue(oldName);
        LogError(rc, "RegRenameValueName: RegDeleteValue(%s)", oldName);
        if (rc == plat::RegOk) {
            rc = key.set(newName, value);
            LogError(rc, "RegRenameValueName: RegSetValueEx(%s)", newName);
            if (rc != plat::RegOk)
                key.set(oldName, value);
        }
    } else {
        // The new name is written before the old one is removed, so a failed write loses nothing.
        // If only the removal fails, the value exists under both names and the result is false. A
        // value already stored under newName is replaced.
        rc = key.set(newName, value);
        LogError(rc, "RegRenameValueName: RegSetValueEx(%s)", newName);
        if (rc == plat::RegOk) {
            rc = key.removeValue(oldName);
            LogError(rc, "RegRenameValueName: RegDeleteValue(%s)", oldName);
        }
    }
    LogError(rc, "RegRenameValueName: returning...");
    return rc == plat::RegOk;
}

bool RegCopyValue(const RegKeyHandle& source, const RegKeyHandle& target, const QString& name, bool keepExisting)
{
    if (source.isNull() || target.isNull())
        return false;
    RegValue value;
    if (source.query(name, value) != plat::RegOk)
        return false;
    RegValue existing;
    // An existing target value counts as success whatever its type or data. The source was read
    // first, so a value missing there gives false even when the target has one.
    if (keepExisting && target.query(name, existing) == plat::RegOk)
        return true;
    // Expandable strings, QWORDs and untyped values fall to the default and are reported as not
    // copied.
    switch (value.type) {
    case RegType::String:
    case RegType::MultiString:
    case RegType::Binary:
    case RegType::DWord:
        return target.set(name, value) == plat::RegOk;
    default:
        // Not copied: whatever the target holds under the name is not this value.
        return false;
    }
}

// Copies values only, not sub-keys. The source is opened before the target is created, so a
// missing source leaves no new key; a source without values gives false, with the target key
// already there.
bool RegCopyAllValues(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath, bool keepExisting)
{
    const std::uint32_t access = kReadWriteValues | KEY_WOW64_64KEY;
    RegKeyHandle source, target;
    QStringList names;
    if (sourceRoot.isNull() || targetRoot.isNull() || sourceRoot.open(sourcePath, access, source) != plat::RegOk
        || targetRoot.create(targetPath, access, target) != plat::RegOk || source.values(names) != plat::RegOk
        || names.isEmpty())
        return false;
    bool all = true;
    // The call stands left of && so that it still runs after an earlier failure: one value that
    // cannot be copied makes the result false but does not hold back the others.
    for (const QString& name : names)
        all = RegCopyValue(source, target, name, keepExisting) && all;
    return all;
}

// The list names a sub-key and then its values: "Sub;A;B" copies A and B from sourcePath\Sub to
// targetPath\Sub. A list with the sub-key alone creates the target key and returns true.
bool RegCopyValueList(const RegKeyHandle& sourceRoot, const RegKeyHandle& targetRoot, const QString& sourcePath,
                      const QString& targetPath, const QString& list, bool keepExisting)
{
    const QStringList entries = splitListEntries(list);
    const std::uint32_t access = kReadWriteValues | KEY_WOW64_64KEY;
    RegKeyHandle source, target;
    if (entries.isEmpty() || sourceRoot.isNull() || targetRoot.isNull()
        || sourceRoot.open(joinKey(sourcePath, entries.first()), access, source) != plat::RegOk
        || targetRoot.create(joinKey(targetPath, entries.first()), access, target) != plat::RegOk)
        return false;
    bool all = true;
    for (qsizetype i = 1; i < entries.size(); ++i)
        all = RegCopyValue(source, target, entries.at(i), keepExisting) && all;
    return all;
}

// Takes the same list form as RegCopyValueList. A missing key or value is passed over without a
// report, and the key itself stays even when it ends up empty.
void RegDeleteValueList(const RegKeyHandle& root, const QString& path, const QString& list)
{
    const QStringList entries = splitListEntries(list);
    RegKeyHandle key;
    if (entries.isEmpty() || root.isNull()
        || root.open(joinKey(path, entries.first()), kReadWriteValues | KEY_WOW64_64KEY, key) != plat::RegOk)
        return;
    for (qsizetype i = 1; i < entries.size(); ++i)
        key.removeValue(entries.at(i));
}

void RegDeleteAllValues(const RegKeyHandle& key)
{
    // The names are gathered before the first removal, because removing values while enumerating
    // would shift the ones still to come. Sub-keys are left in place.
    QStringList names;
    if (key.isNull() || key.values(names) != plat::RegOk)
        return;
    for (const QString& name : names)
        key.removeValue(name);
}

void RegDeleteAllValuesOfKey(const RegKeyHandle& root, const QString& path)
{
    RegKeyHandle key;
    if (!root.isNull() && root.open(path, kReadWriteValues | KEY_WOW64_64KEY, key) == plat::RegOk)
        RegDeleteAllValues(key);
}

long RegReadValuesToArray(const QString& keyPath, QStringList& array)
{
    RegKeyHandle key;
    QStringList names;
    long rc = HKEY_CURRENT_USER.open(keyPath, kReadWriteValues, key);
    if (rc == plat::RegOk)
        rc = key.values(names);
    if (rc != plat::RegOk)
        return rc;
    // Cleared only after the names have been read, so on an error code the caller's array is as it
    // was.
    array.clear();
    for (const QString& name : names) {
        QString text;
        // A value that is not text, is too long or has too long a name becomes an empty entry, so
        // the array keeps one entry for each value, in enumeration order.
        if (name.size() > kListNameChars || readText(key, name, kTextBufferChars, text) != plat::RegOk)
            text.clear();
        array << text;
    }
    return plat::RegOk;
}

// Removes the entries that start with prefix and returns the text of the last one kept, which is
// the newest in a list stored oldest first. With "C:\a\1", "D:\x", "C:\a\2" and prefix "c:\a", the
// first and third go and "D:\x" is returned.
QString RegRemoveMRUEntriesByPrefix(const QString& keyPath, const QString& prefix, bool keepEmpty)
{
    RegKeyHandle key;
    QStringList names;
    if (HKEY_CURRENT_USER.open(keyPath, kReadWriteValues, key) != plat::RegOk || key.values(names) != plat::RegOk)
        return {};
    QStringList doomed;
    QString kept;
    for (const QString& name : names) {
        QString data;
        // Values that do not fit the list's buffers are not the list's: left alone.
        if (name.size() > kListNameChars || readText(key, name, kTextBufferChars, data) != plat::RegOk)
            continue;
        if (!data.isEmpty()) {
            // The test for an empty prefix is needed because every text starts with an empty one,
            // and the whole list would be removed.
            if (!prefix.isEmpty() && data.startsWith(prefix, Qt::CaseInsensitive))
                doomed << name;
            else
                kept = data;
        } else if (keepEmpty) {
            // An empty entry that stays also counts as the last one kept, so "D:\x" followed by an
            // empty value returns an empty text.
            kept.clear();
        } else {
            doomed << name;
        }
    }
    for (const QString& name : doomed)
        key.removeValue(name);
    return kept;
}

// --- Look-ups ------------------------------------------------------------------------------

QString xu_RegEnumKey(const RegKeyHandle& root, const QString& path, const QString& partialName, bool b64Bit)
{
    RegKeyHandle key;
    const long rc = root.isNull() ? 6 : root.open(path, KEY_READ | viewOf(b64Bit), key);
    if (rc != plat::RegOk) {
        LogError(rc, "RegOpenKeyEx() for %s", path);
        return {};
    }
    QStringList names;
    subkeysOf(key, names);
    const QString wanted = partialName.toLower();
    // The first match in enumeration order wins, and an empty partialName matches the first
    // sub-key. The name comes back in lower case, which still opens the key because key names
    // ignore case.
    for (const QString& name : names)
        if (name.toLower().contains(wanted))
            return name.toLower();
    LogPrintf("Cannot find the partially matching \"%s\" service in SYSTEM\\CurrentControlSet\\Service", partialName);
    return {};
}

// Only the first matching sub-key is tried: if it lacks the value, the result is empty even when a
// later match has it.
QString xu_RegQueryStringValueEnumKey(const RegKeyHandle& root, const QString& path, const QString& partialSubkey,
                                      const QString& valueName, bool b64Bit)
{
    const QString subkey = xu_RegEnumKey(root, path, partialSubkey, b64Bit);
    if (subkey.isEmpty()) {
        LogPrintf("xu_RegQueryStringValueEnumKey:: xu_RegEnumKey() for %s returned nothing.",
                  path + u'\\' + partialSubkey);
        return {};
    }
    const QString full = path + u'\\' + subkey;
    RegKeyHandle key;
    // root needs no null test here, because xu_RegEnumKey returns an empty name for a null root.
    long rc = root.open(full, KEY_READ | viewOf(b64Bit), key);
    if (rc != plat::RegOk) {
        LogError(rc, "xu_RegQueryStringValueEnumKey:: RegOpenKeyEx() for %s", full);
        return {};
    }
    QString data;
    rc = readText(key, valueName, kTextBufferChars, data);
    LogError(rc, "xu_RegQueryStringValueEnumKey:: RegQueryValueEx( \"%s\" %s=\"%s\" )", full, valueName, data);
    return rc == plat::RegOk ? data : QString();
}

QString xu_RegQueryStringValue(const RegKeyHandle& root, const QString& path, const QString& valueName, bool b64Bit)
{
    RegKeyHandle key;
    long rc = root.isNull() ? 6 : root.open(path, KEY_READ | viewOf(b64Bit), key);
    if (rc != plat::RegOk) {
        LogError(rc, "xu_RegQueryStringValue:: RegOpenKeyEx() for %s", path);
        return {};
    }
    QString data;
    rc = readText(key, valueName, kTextBufferChars, data);
    LogError(rc, "xu_RegQueryStringValue:: RegQueryValueEx( \"%s\" %s=\"%s\" )", path, valueName, data);
    // A missing value, one too long for the buffer and a stored empty text look alike to the
    // caller; the log line carries the code that tells them apart.
    return rc == plat::RegOk ? data : QString();
}

// Matches on part of DisplayName, ignoring case, so an empty partialDisplayName takes the first
// entry that has a readable one. subkey receives the matching key's name, relative to the
// Uninstall key, and is empty when nothing matched.
QString xu_RegFindUninstall_StringValue_HKLMKey(const QString& partialDisplayName, const QString& valueName,
                                                QString& subkey)
{
    subkey.clear();
    QString result;
    RegKeyHandle uninstall;
    QStringList names;
    if (HKEY_LOCAL_MACHINE.open(kUninstallKey, KEY_READ | KEY_WOW64_64KEY, uninstall) == plat::RegOk)
        subkeysOf(uninstall, names);
    for (const QString& name : names) {
        RegKeyHandle entry;
        const long rc = uninstall.open(name, KEY_READ | KEY_WOW64_64KEY, entry);
        if (rc != plat::RegOk) {
            LogError(rc, "xu_RegFindUninstall_StringValue_HKLMKey:: RegOpenKeyEx( \"%s\" )", name);
            continue;
        }
        QString displayName;
        if (readText(entry, QStringLiteral("DisplayName"), kTextBufferChars, displayName) != plat::RegOk
            || !displayName.contains(partialDisplayName, Qt::CaseInsensitive))
            continue;
        // Set before the value is read, so subkey can name a match while the result is empty. If
        // several entries match and none has a readable value, it ends as the last of them.
        subkey = name;
        // Without a value name the caller wants only subkey, so the first match ends the search.
        if (valueName.isEmpty())
            break;
        QString data;
        const long readRc = readText(entry, valueName, kTextBufferChars, data);
        LogError(readRc, "xu_RegFindUninstall_StringValue_HKLMKey:: RegQueryValueEx( \"%s\" UninstallString=\"%s\" )",
                 name, data);
        // A match without a readable value does not end the search: if the first of two matching
        // entries lacks it, the second one's is returned. A stored empty text does end it.
        if (readRc == plat::RegOk) {
            result = data;
            break;
        }
    }
    if (result.isEmpty())
        LogPrintf("xu_RegFindUninstall_StringValue_HKLMKey:: Cannot find the partially matching \"%s\" DisplayName in "
                  "HKLM\\SW\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                  partialDisplayName);
    return result;
}

QString xu_RegFindUninstallString(const QString& partialDisplayName)
{
    QString subkey;
    return xu_RegFindUninstall_StringValue_HKLMKey(partialDisplayName, QStringLiteral("UninstallString"), subkey);
}

// Finds the local copy of an installed product's package. Each product key keeps its data in an
// InstallProperties sub-key; DisplayName is matched there as in the uninstall search, and
// LocalPackage gives the path.
QString xu_RegFindCachedMSI(const QString& partialDisplayName)
{
    QString result;
    RegKeyHandle products;
    QStringList names;
    if (HKEY_LOCAL_MACHINE.open(kInstallerProductsKey, KEY_READ | KEY_WOW64_64KEY, products) == plat::RegOk)
        subkeysOf(products, names);
    for (const QString& name : names) {
        RegKeyHandle properties;
        // Products without this sub-key are passed over without a log line, since they have no
        // name to match.
        if (products.open(name + QStringLiteral("\\InstallProperties"), KEY_READ | KEY_WOW64_64KEY, properties)
            != plat::RegOk)
            continue;
        LogError(0, "xu_RegFindCachedMSI:: RegOpenKeyEx( \"%s\\InstallProperties\" )", name);
        QString displayName;
        if (readText(properties, QStringLiteral("DisplayName"), kTextBufferChars, displayName) != plat::RegOk
            || !displayName.contains(partialDisplayName, Qt::CaseInsensitive))
            continue;
        QString data;
        const long rc = readText(properties, QStringLiteral("LocalPackage"), kTextBufferChars, data);
        LogError(rc, "xu_RegFindCachedMSI:: RegQueryValueEx( \"%s\" LocalPackage=\"%s\" )", name, data);
        // As in the uninstall search, a match whose value cannot be read lets the loop go on to
        // later products.
        if (rc == plat::RegOk) {
            result = data;
            break;
        }
    }
    if (result.isEmpty())
        LogPrintf("xu_RegFindCachedMSI:: Cannot find the partially matching \"%s\" DisplayName in "
                  "HKLM\\SW\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products",
                  partialDisplayName);
    return result;
}
