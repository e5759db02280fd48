/*
 * Offers Windows-style registry handles, value records and helper functions on top of
 * plat::Registry. A RegKeyHandle is a plain value of hive, path and access rights, so opening
 * checks that the key exists and closing merely resets the handle. Values travel as RegValueData
 * records, and recordFromStore and storeFromRecord translate between these and the store's own
 * RegValue. The RegLoad and RegSave functions find the key through keyFor and then translate,
 * while RegKey queries its own handle and falls back to defaults. Enumerating values uses one
 * cursor shared by the whole process.
 */
#include "Common/registry/RegKeyClasses.h"

#include "Common/text/TagReader.h"   // BytesToWideText / WideTextToBytes
#include "platform/CodePage.h"

#include <QtCore/QSysInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Registry = plat::Registry;
using plat::RegRoot;
using plat::RegType;
using plat::RegValue;

namespace {

constexpr long kInvalidHandle = 6;   // ERROR_INVALID_HANDLE
constexpr long kKeyDeleted = 1018;   // ERROR_KEY_DELETED

// Registry strings are UTF-16LE with a two-byte zero unit at the end, and the block stored in a
// record includes it.
QByteArray terminated(const QString& text)
{
    return WideTextToBytes(text, plat::kCpUtf16LE) + QByteArray(2, '\0');
}

// The strings of a block as the registry keeps them: units up to each terminator, the list
// ending at an empty string or at the end of the block.
QStringList splitMultiString(const QByteArray& block)
{
    // For the units a b 0 c 0 0 the loop takes "ab" from 0 to 2 and "c" from 3 to 4, then finds a
    // terminator at 5 where a string would start, and stops.
    const QString all = BytesToWideText(block, plat::kCpUtf16LE);
    QStringList strings;
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype end = all.indexOf(QChar(u'\0'), from);
        // A last string without a terminator is still taken, up to the end of the block.
        if (end < 0)
            end = all.size();
        if (end == from)
            break;
        strings << all.mid(from, end - from);
        from = end + 1;
    }
    return strings;
}

// The types whose block is read as UTF-16 text. REG_MULTI_SZ is among them, so the single-string
// readers accept a list too.
bool isStringType(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK || type == REG_MULTI_SZ;
}

// A store value as a record; false for the types a record cannot hold (REG_QWORD).
bool recordFromStore(const RegValue& v, RegValueData& out)
{
    // Built aside and copied only on success, so out keeps its content when the type is refused.
    RegValueData r;
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        // This cast, and the reverse one in storeFromRecord, need RegType to use the same numbers
        // as the REG_ constants.
        r.type = std::uint32_t(v.type);
        r.block = terminated(v.text);
        break;
    case RegType::MultiString:
        RegValueSetStringArray(r, v.strings);
        break;
    case RegType::Binary:
        r.type = REG_BINARY;
        r.block = v.bytes;
        break;
    case RegType::DWord:
        r.type = REG_DWORD;
        r.dword = std::uint32_t(v.number);
        break;
    default:
        return false;
    }
    out = r;
    return true;
}

// The reverse of recordFromStore. Types not listed, such as REG_NONE and REG_LINK, give false and
// leave out alone, so a freed record cannot be saved.
bool storeFromRecord(const RegValueData& r, RegValue& out)
{
    switch (r.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QString text;
        // The text ends at the first terminator, so anything behind it in the block is not stored.
        // The result needs no check, because both case labels are string types.
        RegValueToString(r, text);
        out = RegValue::fromString(text, RegType(r.type));
        return true;
    }
    case REG_MULTI_SZ:
        out = RegValue::fromMultiString(splitMultiString(r.block));
        return true;
    case REG_BINARY:
        out = RegValue::fromBinary(r.block);
        return true;
    case REG_DWORD:
        out = RegValue::fromDWord(r.dword);
        return true;
    default:
        return false;
    }
}

// The key a free function works on: the root itself, or its sub-key opened for the call.
bool keyFor(const RegKeyHandle& root, const QString& subKey, std::uint32_t access, bool create, RegKeyHandle& key)
{
    if (root.isNull())
        return false;
    if (subKey.isEmpty()) {
        // The handle is taken over with its own rights; the access asked for matters only when a
        // sub-key is opened.
        key = root;
        return true;
    }
    return (create ? root.create(subKey, access, key) : root.open(subKey, access, key)) == plat::RegOk;
}

// Each step runs only if the one before it succeeded, so value is written only when the key, the
// value and its type are all in order.
bool loadRecord(const RegKeyHandle& root, const QString& subKey, const QString& name, RegValueData& value)
{
    RegKeyHandle key;
    RegValue stored;
    return keyFor(root, subKey, KEY_READ, false, key) && key.query(name, stored) == plat::RegOk
        && recordFromStore(stored, value);
}

// The place of a running enumeration: the number of values found at its start and the index to
// deliver next. There is one for the process, so starting a second enumeration gives up the first.
struct ValueEnumeration {
    RegKeyHandle key;
    int count = 0;
    int next = 0;
};
ValueEnumeration g_valueEnum;

// Reads the list of names anew at each step. A value deleted between two steps can therefore shift
// the later ones, so that one is passed over, and an index beyond the shortened list ends the
// enumeration.
bool enumerateAt(const RegKeyHandle& key, int index, QString& name, RegValueData& value)
{
    QStringList names;
    if (key.values(names) != plat::RegOk || index >= names.size())
        return false;
    name = names.at(index);
    // Freed first because RegLoadValue leaves the record alone on failure. A value of a type no
    // record can hold is thus reported by name with type REG_NONE, not with the data of the value
    // before it.
    RegValueFree(value);
    RegLoadValue(key, {}, name, value);
    return true;
}

} // namespace

// --- Key handles ---------------------------------------------------------------------------

const RegKeyHandle HKEY_CLASSES_ROOT{RegHive::ClassesRoot, {}, KEY_ALL_ACCESS};
const RegKeyHandle HKEY_CURRENT_USER{RegHive::CurrentUser, {}, KEY_ALL_ACCESS};
const RegKeyHandle HKEY_LOCAL_MACHINE{RegHive::LocalMachine, {}, KEY_ALL_ACCESS};
// storeRoot has no counterpart for this hive or for HKEY_CURRENT_CONFIG, so operations through
// these handles return kInvalidHandle.
const RegKeyHandle HKEY_USERS{RegHive::Users, {}, KEY_ALL_ACCESS};
const RegKeyHandle HKEY_CURRENT_CONFIG{RegHive::CurrentConfig, {}, KEY_ALL_ACCESS};

// Maps the hive to a root of the store. Callers turn false into kInvalidHandle before touching the
// store.
bool RegKeyHandle::storeRoot(RegRoot& root) const
{
    switch (hive) {
    case RegHive::ClassesRoot:
        root = RegRoot::ClassesRoot;
        return true;
    case RegHive::CurrentUser:
        root = RegRoot::CurrentUser;
        return true;
    case RegHive::LocalMachine:
        root = RegRoot::LocalMachine;
        return true;
    default:
        return false;
    }
}

// Joins without a leading or doubled backslash: "A" and "B" give "A\B", and if either is empty the
// other stands alone.
QString RegKeyHandle::subPath(const QString& subKey) const
{
    if (subKey.isEmpty())
        return path;
    if (path.isEmpty())
        return subKey;
    return path + u'\\' + subKey;
}

// Existence is checked at this moment only, since the handle holds nothing open. The wanted rights
// are recorded in the handle and tested later by the calls that use it; out stays as it was on
// failure.
long RegKeyHandle::open(const QString& subKey, std::uint32_t wanted, RegKeyHandle& out) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    const QString full = subPath(subKey);
    if (!Registry::keyExists(root, full))
        return plat::RegNotFound;
    out = RegKeyHandle{hive, full, wanted};
    return plat::RegOk;
}

long RegKeyHandle::create(const QString& subKey, std::uint32_t wanted, RegKeyHandle& out) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    const QString full = subPath(subKey);
    // A key that is already there is simply opened, and the result does not tell the two cases
    // apart.
    if (!Registry::keyExists(root, full)) {
        const long rc = Registry::createKey(root, full);
        if (rc != plat::RegOk)
            return rc;
    }
    out = RegKeyHandle{hive, full, wanted};
    return plat::RegOk;
}

long RegKeyHandle::query(const QString& name, RegValue& value) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    // The store itself is given no access rights, so the handle's recorded rights are enforced
    // here.
    if (!(access & KEY_QUERY_VALUE))
        return plat::RegAccessDenied;
    return Registry::queryValue(root, path, name, value);
}

long RegKeyHandle::set(const QString& name, const RegValue& value) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    if (!(access & KEY_SET_VALUE))
        return plat::RegAccessDenied;
    // The key may have been deleted since the handle was made. The caller then gets the code for a
    // deleted key, and nothing is written.
    if (!Registry::keyExists(root, path))
        return kKeyDeleted;
    return Registry::setValue(root, path, name, value);
}

long RegKeyHandle::removeValue(const QString& name) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    if (!(access & KEY_SET_VALUE))
        return plat::RegAccessDenied;
    return Registry::deleteValue(root, path, name);
}

long RegKeyHandle::subKeys(QStringList& names) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    if (!(access & KEY_ENUMERATE_SUB_KEYS))
        return plat::RegAccessDenied;
    // Without this check, a deleted key could not be told from one without sub-keys, as enumKeys
    // returns only a list.
    if (!Registry::keyExists(root, path))
        return kKeyDeleted;
    names = Registry::enumKeys(root, path);
    return plat::RegOk;
}

long RegKeyHandle::values(QStringList& names) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    if (!(access & KEY_QUERY_VALUE))
        return plat::RegAccessDenied;
    if (!Registry::keyExists(root, path))
        return kKeyDeleted;
    names = Registry::enumValues(root, path);
    return plat::RegOk;
}

long RegKeyHandle::deleteTree(const QString& subKey) const
{
    RegRoot root;
    if (!storeRoot(root))
        return kInvalidHandle;
    // An empty name would make subPath return the handle's own path, and the call would delete the
    // key itself with everything below it.
    if (subKey.isEmpty())
        return plat::RegInvalidParameter;
    return Registry::deleteTree(root, subPath(subKey));
}

long RegKeyHandle::copyTree(const QString& subKey, const RegKeyHandle& target) const
{
    RegRoot from, to;
    if (!storeRoot(from) || !target.storeRoot(to))
        return kInvalidHandle;
    // The copy goes to the target's own key, not to a sub-key named after the source. With an
    // empty subKey the source is this handle's own key.
    return Registry::copyTree(from, subPath(subKey), to, target.path);
}

// --- The value record ----------------------------------------------------------------------

std::uint32_t RegValueFree(RegValueData& value)
{
    // Returns the type the record had, so a caller can tell whether it held anything.
    const std::uint32_t former = value.type;
    value.block.clear();
    value.dword = 0;
    value.type = REG_NONE;
    return former;
}

bool RegValueGetDword(const RegValueData& value, std::uint32_t& number)
{
    if (value.type != REG_DWORD)
        return false;
    number = value.dword;
    return true;
}

bool RegValueGetBinary(const RegValueData& value, void* buffer, std::uint32_t capacity)
{
    // A buffer that is too small gets nothing at all, not a first part. The size copied is not
    // reported.
    if (value.type != REG_BINARY || !buffer || capacity < std::uint32_t(value.block.size()))
        return false;
    std::memcpy(buffer, value.block.constData(), size_t(value.block.size()));
    return true;
}

bool RegValueGetNewBinary(const RegValueData& value, QByteArray& data)
{
    if (value.type != REG_BINARY)
        return false;
    data = value.block;
    return true;
}

bool RegValueGetNewString(const RegValueData& value, QByteArray& data)
{
    if (!isStringType(value.type))
        return false;
    data = value.block;
    // Drops a stray odd byte before looking for the terminator. The bytes 41 00 00 become 41 00
    // and then gain 00 00; uncut, their last two zeros would pass for a terminator although they
    // straddle two units.
    data.truncate(data.size() & ~qsizetype(1));
    if (!data.endsWith(QByteArray(2, '\0')) || data.size() < 2)
        data += QByteArray(2, '\0');
    return true;
}

// The capacity is in bytes, not characters, and must include the terminator: "abc" needs 8.
bool RegValueGetString(const RegValueData& value, char16_t* buffer, std::uint32_t capacityBytes)
{
    QByteArray data;
    if (!buffer || !RegValueGetNewString(value, data) || capacityBytes < std::uint32_t(data.size()))
        return false;
    std::memcpy(buffer, data.constData(), size_t(data.size()));
    return true;
}

bool RegValueToString(const RegValueData& value, QString& text)
{
    if (!isStringType(value.type))
        return false;
    const QString all = BytesToWideText(value.block, plat::kCpUtf16LE);
    // Cuts at the first terminator, so a REG_MULTI_SZ record yields only its first string.
    const qsizetype end = all.indexOf(QChar(u'\0'));
    text = end < 0 ? all : all.left(end);
    return true;
}

bool RegValueToStringArray(const RegValueData& value, QStringList& strings)
{
    if (value.type != REG_MULTI_SZ)
        return false;
    strings = splitMultiString(value.block);
    return true;
}

bool RegValueGetNewStringArray(const RegValueData& value, QStringList& strings)
{
    return RegValueToStringArray(value, strings);
}

bool RegValueGetStringArray(const RegValueData& value, QString* array, int capacity, int* count)
{
    QStringList strings;
    if (!RegValueToStringArray(value, strings))
        return false;
    // Set before the capacity test, so a caller can pass a null array to learn the count and then
    // call again; that first call returns false.
    if (count)
        *count = int(strings.size());
    if (!array || capacity < strings.size())
        return false;
    std::copy(strings.cbegin(), strings.cend(), array);
    return true;
}

void RegValueSetDword(RegValueData& value, std::uint32_t number)
{
    RegValueFree(value);
    value.type = REG_DWORD;
    value.dword = number;
}

bool RegValueSetBinary(RegValueData& value, const void* data, std::uint32_t size)
{
    // The old content goes first, so the record ends up empty even when the input is refused. For
    // the same reason data must not point into this record's own block.
    RegValueFree(value);
    // No data with size 0 is allowed and makes an empty binary value.
    if (!data && size != 0)
        return false;
    value.type = REG_BINARY;
    value.block = QByteArray(static_cast<const char*>(data), qsizetype(size));
    return true;
}

void RegValueSetString(RegValueData& value, const QString& text)
{
    RegValueFree(value);
    value.type = REG_SZ;
    value.block = terminated(text);
}

void RegValueSetStringArray(RegValueData& value, const QString* strings, int count)
{
    RegValueFree(value);
    value.type = REG_MULTI_SZ;
    // A null array counts as an empty list. An empty string in the middle is written, but ends the
    // list when it is read back, since it looks like the closing terminator.
    for (int i = 0; strings && i < count; ++i)
        value.block += terminated(strings[i]);
    value.block += QByteArray(2, '\0');
    // An empty list still gets two terminators, 4 bytes in all. A list of just "ab" takes 6 bytes
    // for the string and 2 for the closing unit.
    if (value.block.size() == 2)
        value.block += QByteArray(2, '\0');
}

void RegValueSetStringArray(RegValueData& value, const QStringList& strings)
{
    RegValueSetStringArray(value, strings.constData(), int(strings.size()));
}

// The member forms only pass on to the free functions above, so a change of behaviour belongs
// there.
std::uint32_t RegValueData::Free() { return RegValueFree(*this); }
bool RegValueData::GetDword(std::uint32_t& v) const { return RegValueGetDword(*this, v); }
bool RegValueData::GetBinary(void* b, std::uint32_t c) const { return RegValueGetBinary(*this, b, c); }
bool RegValueData::GetNewBinary(QByteArray& d) const { return RegValueGetNewBinary(*this, d); }
bool RegValueData::GetString(char16_t* b, std::uint32_t c) const { return RegValueGetString(*this, b, c); }
bool RegValueData::GetNewString(QByteArray& d) const { return RegValueGetNewString(*this, d); }
bool RegValueData::ToString(QString& t) const { return RegValueToString(*this, t); }
bool RegValueData::GetStringArray(QString* a, int c, int* n) const { return RegValueGetStringArray(*this, a, c, n); }
bool RegValueData::GetNewStringArray(QStringList& l) const { return RegValueGetNewStringArray(*this, l); }
bool RegValueData::ToStringArray(QStringList& l) const { return RegValueToStringArray(*this, l); }
void RegValueData::SetDword(std::uint32_t v) { RegValueSetDword(*this, v); }
bool RegValueData::SetBinary(const void* d, std::uint32_t s) { return RegValueSetBinary(*this, d, s); }
void RegValueData::SetString(const QString& t) { RegValueSetString(*this, t); }
void RegValueData::SetStringArray(const QString* s, int n) { RegValueSetStringArray(*this, s, n); }
void RegValueData::SetStringArray(const QStringList& l) { RegValueSetStringArray(*this, l); }

// --- Free functions ------------------------------------------------------------------------

RegKeyHandle RegConnect(const RegKeyHandle& root, const QString& computer)
{
    QString name = computer;
    // Accepts the "\\name" form of a computer name by removing the leading backslashes.
    while (name.startsWith(u'\\'))
        name.remove(0, 1);
    const bool local = name.isEmpty() || name.compare(u"localhost", Qt::CaseInsensitive) == 0
        || name.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
    // Only this machine can be connected, and only at the root of a hive; any other computer, or a
    // handle with a path, gives a null handle.
    return local && root.path.isEmpty() ? root : RegKeyHandle{};
}

RegKeyHandle RegOpen(const RegKeyHandle& key, const QString& subKey, std::uint32_t access)
{
    // Every failure comes back as a null handle, so the error code is lost; RegKey::Open keeps it.
    RegKeyHandle out;
    if (key.isNull() || key.open(subKey, access, out) != plat::RegOk)
        return {};
    return out;
}

RegKeyHandle RegCreate(const RegKeyHandle& key, const QString& subKey, std::uint32_t access)
{
    RegKeyHandle out;
    if (key.isNull() || key.create(subKey, access, out) != plat::RegOk)
        return {};
    return out;
}

void RegClose(RegKeyHandle& key)
{
    // There is no system object to release. Copies of the handle made earlier keep working.
    key = RegKeyHandle{};
}

bool RegLoadValue(const RegKeyHandle& root, const QString& subKey, const QString& name, RegValueData& value)
{
    // The caller's record keeps its content on failure, so old data must not be taken for a loaded
    // value: check the result.
    RegValueData loaded;
    if (!loadRecord(root, subKey, name, loaded))
        return false;
    value = loaded;
    return true;
}

bool RegLoadDword(const RegKeyHandle& root, const QString& subKey, const QString& name, std::uint32_t& number)
{
    RegValueData v;
    // A value of another type gives false just like a missing one, and number keeps what it held.
    return RegLoadValue(root, subKey, name, v) && RegValueGetDword(v, number);
}

bool RegLoadBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, void* buffer,
                   std::uint32_t capacity)
{
    RegValueData v;
    return RegLoadValue(root, subKey, name, v) && RegValueGetBinary(v, buffer, capacity);
}

bool RegLoadNewBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, QByteArray& data)
{
    RegValueData v;
    return RegLoadValue(root, subKey, name, v) && RegValueGetNewBinary(v, data);
}

bool RegLoadString(const RegKeyHandle& root, const QString& subKey, const QString& name, char16_t* buffer,
                   std::uint32_t capacityBytes)
{
    RegValueData v;
    return RegLoadValue(root, subKey, name, v) && RegValueGetString(v, buffer, capacityBytes);
}

bool RegLoadNewString(const RegKeyHandle& root, const QString& subKey, const QString& name, QByteArray& data,
                      std::uint32_t* size)
{
    RegValueData v;
    if (!RegLoadValue(root, subKey, name, v) || !RegValueGetNewString(v, data))
        return false;
    if (size)
        *size = std::uint32_t(data.size());
    return true;
}

bool RegLoadStringText(const RegKeyHandle& root, const QString& subKey, const QString& name, QString& text)
{
    RegValueData v;
    return RegLoadValue(root, subKey, name, v) && RegValueToString(v, text);
}

bool RegLoadStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name, QString* array,
                        int capacity, int* count)
{
    RegValueData v;
    // If the array is too small the result is false, but count already holds the number of
    // strings.
    return RegLoadValue(root, subKey, name, v) && RegValueGetStringArray(v, array, capacity, count);
}

bool RegLoadStringList(const RegKeyHandle& root, const QString& subKey, const QString& name, QStringList& strings)
{
    RegValueData v;
    return RegLoadValue(root, subKey, name, v) && RegValueToStringArray(v, strings);
}

bool RegLoadNewStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name,
                           QStringList& strings)
{
    return RegLoadStringList(root, subKey, name, strings);
}

bool RegSaveValue(const RegKeyHandle& root, const QString& subKey, const QString& name, const RegValueData& value)
{
    RegValue stored;
    RegKeyHandle key;
    // Translation comes first, so a record that cannot be stored fails before keyFor creates the
    // sub-key.
    return storeFromRecord(value, stored) && keyFor(root, subKey, KEY_WRITE, true, key)
        && key.set(name, stored) == plat::RegOk;
}

bool RegSaveDword(const RegKeyHandle& root, const QString& subKey, const QString& name, std::uint32_t number)
{
    RegValueData v;
    v.SetDword(number);
    return RegSaveValue(root, subKey, name, v);
}

bool RegSaveBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, const void* data,
                   std::uint32_t size)
{
    RegValueData v;
    // Data refused by SetBinary never reaches the store, so no sub-key is created for it.
    return v.SetBinary(data, size) && RegSaveValue(root, subKey, name, v);
}

bool RegSaveString(const RegKeyHandle& root, const QString& subKey, const QString& name, const QString& text)
{
    RegValueData v;
    v.SetString(text);
    return RegSaveValue(root, subKey, name, v);
}

bool RegSaveStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name, const QString* strings,
                        int count)
{
    RegValueData v;
    v.SetStringArray(strings, count);
    return RegSaveValue(root, subKey, name, v);
}

bool RegSaveStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name,
                        const QStringList& strings)
{
    return RegSaveStringArray(root, subKey, name, strings.constData(), int(strings.size()));
}

// Removes everything below key, but neither key itself nor its values. It works depth first,
// emptying each child before deleting it. The first failure stops it, and what was deleted by then
// stays deleted. The handle needs the right to enumerate sub-keys.
bool RegDeleteSubkeys(const RegKeyHandle& key)
{
    QStringList names;
    if (key.isNull() || key.subKeys(names) != plat::RegOk)
        return false;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        RegKeyHandle child;
        if (key.open(names.at(i), KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, child) != plat::RegOk
            || !RegDeleteSubkeys(child))
            return false;
        RegRoot root;
        if (!key.storeRoot(root) || Registry::deleteKey(root, child.path) != plat::RegOk)
            return false;
    }
    return true;
}

bool RegDeleteEntry(const RegKeyHandle& root, const QString& subKey, const QString& name)
{
    RegKeyHandle key;
    if (!keyFor(root, subKey, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, false, key))
        return false;
    // A null name and an empty one mean different things here: an empty, non-null name is passed
    // on as a value name, while a null name deletes the whole key with its sub-keys. Callers must
    // not let a null text slip in where a value is meant.
    if (!name.isNull())
        return key.removeValue(name) == plat::RegOk;
    if (!RegDeleteSubkeys(key))
        return false;
    // Without a sub-key the root handle's own key is kept together with its values; only the keys
    // below it are gone.
    if (subKey.isEmpty())
        return true;
    RegRoot store;
    return root.storeRoot(store) && Registry::deleteKey(store, key.path) == plat::RegOk;
}

bool RegQueryCounts(const RegKeyHandle& root, const QString& subKey, int& subKeyCount, int& valueCount)
{
    // Both counts are cleared first and filled only at the end, so a failed call leaves zeros and
    // never one count alone.
    subKeyCount = valueCount = 0;
    RegKeyHandle key;
    QStringList keys, values;
    if (!keyFor(root, subKey, KEY_READ, false, key) || key.subKeys(keys) != plat::RegOk
        || key.values(values) != plat::RegOk)
        return false;
    subKeyCount = int(keys.size());
    valueCount = int(values.size());
    return true;
}

bool RegFirstValue(const RegKeyHandle& key, QString& name, RegValueData& value)
{
    QStringList names;
    // Reset before any check, so that RegNextValue returns false after a start that failed.
    g_valueEnum = {};
    if (key.isNull() || key.values(names) != plat::RegOk || names.isEmpty())
        return false;
    // The position starts at 1 because index 0 is delivered by this call. With three values,
    // RegNextValue then delivers 1 and 2 and returns false on its third call.
    g_valueEnum = {key, int(names.size()), 1};
    return enumerateAt(key, 0, name, value);
}

// The key must be the one given to RegFirstValue, because the count and position were taken from
// it. The position moves on even if the step fails.
bool RegNextValue(const RegKeyHandle& key, QString& name, RegValueData& value)
{
    if (g_valueEnum.next >= g_valueEnum.count)
        return false;
    return enumerateAt(key, g_valueEnum.next++, name, value);
}

void RegEndValueEnum()
{
    g_valueEnum = {};
}

// --- CEditorRegKey -------------------------------------------------------------------------

bool CEditorRegKey::Open(const RegKeyHandle& root, const QString& subKey, std::uint32_t access)
{
    // Opened before the old key is closed, as root may refer to the key held by this very object.
    // The old key is given up even when opening fails.
    const RegKeyHandle key = RegOpen(root, subKey, access);
    Close();
    m_key = key;
    return IsOpen();
}

bool CEditorRegKey::Create(const RegKeyHandle& root, const QString& subKey, std::uint32_t access)
{
    const RegKeyHandle key = RegCreate(root, subKey, access);
    Close();
    m_key = key;
    return IsOpen();
}

bool CEditorRegKey::Connect(const RegKeyHandle& root, const QString& computer)
{
    const RegKeyHandle key = RegConnect(root, computer);
    Close();
    m_key = key;
    return IsOpen();
}

// --- RegKey --------------------------------------------------------------------------------

long RegKey::Open(const RegKeyHandle& root, const QString& path, std::uint32_t access)
{
    // Closing comes first, so root must not be this object's own m_hKey, which would already be
    // null below. The path is recorded even when opening fails.
    Close();
    m_path = path;
    if (root.isNull())
        return kInvalidHandle;
    return root.open(path, access, m_hKey);
}

long RegKey::Create(const RegKeyHandle& root, const QString& path, std::uint32_t access)
{
    Close();
    m_path = path;
    if (root.isNull())
        return kInvalidHandle;
    return root.create(path, access, m_hKey);
}

bool RegKey::OpenLocalMachine(const QString& path)
{
    // The handle carries only the right to query, so the Read methods work on it while the Write
    // methods fail.
    return Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE) == plat::RegOk;
}

bool RegKey::OpenCurrentUser(const QString& path)
{
    return Open(HKEY_CURRENT_USER, path, KEY_QUERY_VALUE) == plat::RegOk;
}

long RegKey::CreateAllAccess(const RegKeyHandle& root, const QString& path)
{
    return Create(root, path, KEY_ALL_ACCESS);
}

void RegKey::Close()
{
    m_hKey = RegKeyHandle{};
}

// The common precondition of the readers and writers: an open key and a name that is not null,
// though it may be empty. Builds with assertions stop here; others get false, and the readers then
// return their default.
bool RegKey::usable(const QString& name) const
{
    Q_ASSERT_X(!m_hKey.isNull() && !name.isNull(), "Common\\RegKey", "m_hKey && pszKey");
    return !m_hKey.isNull() && !name.isNull();
}

bool RegKey::WriteDword(const QString& name, std::uint32_t value)
{
    return usable(name) && m_hKey.set(name, RegValue::fromDWord(value)) == plat::RegOk;
}

bool RegKey::WriteInt(const QString& name, int value)
{
    // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF and comes back from ReadDword
    // as that unsigned number, to be cast by the caller.
    return WriteDword(name, std::uint32_t(value));
}

bool RegKey::WriteFloat(const QString& name, double value)
{
    // "%f" in the C locale, whatever locale the program runs in; never cut (a cut text would
    // be another number).
    return WriteString(name, QString::number(value, 'f', 6));
}

bool RegKey::WriteString(const QString& name, const QString& text)
{
    Q_ASSERT_X(!text.isNull(), "Common\\RegKey", "pszData");
    // An empty text is written as such; only a null one is refused.
    return usable(name) && !text.isNull() && m_hKey.set(name, RegValue::fromString(text)) == plat::RegOk;
}

bool RegKey::readDword(const QString& name, std::uint32_t& number) const
{
    RegValue v;
    if (!usable(name) || m_hKey.query(name, v) != plat::RegOk)
        return false;
    // The number of a DWORD, or four raw bytes; text is not a number.
    if (v.type == RegType::DWord) {
        number = std::uint32_t(v.number);
        return true;
    }
    if (v.type == RegType::Binary && v.bytes.size() == 4) {
        // The lowest byte comes first on any machine: 01 02 00 00 reads as 513. Binary data of any
        // other length is refused.
        number = qFromLittleEndian<std::uint32_t>(v.bytes.constData());
        return true;
    }
    return false;
}

std::uint32_t RegKey::ReadDword(const QString& name, std::uint32_t defaultValue) const
{
    std::uint32_t number = 0;
    return readDword(name, number) ? number : defaultValue;
}

bool RegKey::readString(const QString& name, std::uint32_t maxBytes, QString& text) const
{
    RegValue v;
    if (!usable(name) || m_hKey.query(name, v) != plat::RegOk)
        return false;
    RegValueData record;
    // Converted to a record so that its stored size can be compared with the limit. Text over the
    // limit is refused whole, not cut.
    if (!recordFromStore(v, record) || !isStringType(record.type) || record.size() > maxBytes)
        return false;
    return RegValueToString(record, text);
}

double RegKey::ReadFloat(const QString& name, double defaultValue) const
{
    QString text;
    if (!readString(name, 100, text))
        return defaultValue;
    const QByteArray latin = text.trimmed().toLatin1();
    double value = 0;
    const char* first = latin.constData();
    // from_chars takes no leading plus sign, so it is stepped over here.
    if (latin.startsWith('+'))
        ++first;
    // Reads with a decimal point in any locale, matching WriteFloat, and stops at the first
    // character that does not fit: "2.5x" gives 2.5. Text without a number, or with one too large
    // for a double, leaves 0 and not the default, which is for a missing, non-text or overlong
    // value.
    std::from_chars(first, latin.constData() + latin.size(), value);
    return value;
}

bool RegKey::ReadBool(const QString& name, bool defaultValue) const
{
    std::uint32_t number = 0;
    return readDword(name, number) ? number != 0 : defaultValue;
}

QString RegKey::ReadString(const QString& name, const QString& defaultValue) const
{
    QString text;
    // Text beyond the 400-byte limit yields the default just as a missing value does.
    return readString(name, 400, text) ? text : defaultValue;
}

int RegKey::ReadStringBuf(const QString& name, char16_t* buffer, int size, const QString& defaultValue) const
{
    // With no room for even a terminator, the buffer is left untouched.
    if (!buffer || size <= 0)
        return 0;
    QString text;
    // The second test keeps one unit free for the terminator written below.
    if (readString(name, std::uint32_t(size) * 2, text) && text.size() < size) {
        std::copy(text.utf16(), text.utf16() + text.size(), buffer);
        buffer[text.size()] = u'\0';
        // A value that was read gives 0, not its length; only the default's copied length is
        // returned, so 0 can also mean an empty default.
        return 0;
    }
    // The default, unlike a stored value, is cut to fit: "localhost" in a buffer of 8 becomes
    // "localho" and the result is 7.
    const int length = int(qMin<qsizetype>(defaultValue.size(), size - 1));
    std::copy(defaultValue.utf16(), defaultValue.utf16() + length, buffer);
    buffer[length] = u'\0';
    return length;
}
