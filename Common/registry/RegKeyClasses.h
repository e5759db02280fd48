#pragma once
// Registry keys as the common library passes them around, and three thin layers over them:
// RegKey (typed reads with defaults), the free functions RegLoad.../RegSave... over a root and
// an optional sub-key with the value record RegValueData, and CEditorRegKey, whose every
// operation is one of the free functions on its own key. Results are bool, a registry error
// code (plat::RegError, 0 success) or a key (null on failure); nothing is logged or shown.
//
// A key handle is a root of the suite's registry store and a path below it, with the access it
// was opened with. It holds no system resource, so closing it only forgets it; a value write
// through a handle whose key was deleted meanwhile fails instead of bringing the key back.
// Both registry views are one store here: the view bits of an access mask are accepted and
// have no effect.
#include "platform/Registry.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

// Access rights, as the registry numbers them.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
inline constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Value types, as the registry numbers them (REG_LINK has no place in the store).
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

/// The roots a key function may be given. HKEY_USERS and HKEY_CURRENT_CONFIG exist on other
/// systems only: every call on them fails.
enum class RegHive { None, ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

/// An open registry key (see above). Default-constructed: no key.
struct RegKeyHandle {
    RegHive hive = RegHive::None;
    QString path;                          ///< below the root, parts joined by "\"; "" for the root
    std::uint32_t access = KEY_ALL_ACCESS;

    bool isNull() const { return hive == RegHive::None; }
    explicit operator bool() const { return !isNull(); }
    /// The store's root; false for no key and for the roots the store lacks.
    bool storeRoot(plat::RegRoot& root) const;
    /// path + "\" + subKey (either may be empty).
    QString subPath(const QString& subKey) const;

    /// Opens an existing key below this one (RegNotFound when missing).
    long open(const QString& subKey, std::uint32_t access, RegKeyHandle& out) const;
    /// Opens a key below this one, creating it and its missing parents.
    long create(const QString& subKey, std::uint32_t access, RegKeyHandle& out) const;
    /// Needs KEY_QUERY_VALUE.
    long query(const QString& name, plat::RegValue& value) const;
    /// Needs KEY_SET_VALUE.
    long set(const QString& name, const plat::RegValue& value) const;
    long removeValue(const QString& name) const;
    /// Sub-key names in the store's order; needs KEY_ENUMERATE_SUB_KEYS.
    long subKeys(QStringList& names) const;
    /// Value names in the store's order; needs KEY_QUERY_VALUE.
    long values(QStringList& names) const;
    /// Removes the sub-key with everything below it (subKey "" is refused).
    long deleteTree(const QString& subKey) const;
    /// Copies the values and sub-keys of subKey of this key ("" for this key) into target.
    long copyTree(const QString& subKey, const RegKeyHandle& target) const;
};

extern const RegKeyHandle HKEY_CLASSES_ROOT;
extern const RegKeyHandle HKEY_CURRENT_USER;
extern const RegKeyHandle HKEY_LOCAL_MACHINE;
extern const RegKeyHandle HKEY_USERS;
extern const RegKeyHandle HKEY_CURRENT_CONFIG;

// --- The value record ----------------------------------------------------------------------

/// One registry value of a string, binary or number type, as the registry keeps it: strings as
/// UTF-16 (little-endian) with their terminators, multi-strings with one more at the end.
struct RegValueData {
    std::uint32_t type = REG_NONE;
    std::uint32_t dword = 0;   ///< the number of a REG_DWORD
    QByteArray block;          ///< the data of types 1, 2, 3, 6 and 7

    /// Bytes of the data (4 for a REG_DWORD).
    std::uint32_t size() const { return type == REG_DWORD ? 4 : std::uint32_t(block.size()); }

    std::uint32_t Free();
    bool GetDword(std::uint32_t& value) const;
    bool GetBinary(void* buffer, std::uint32_t capacity) const;
    bool GetNewBinary(QByteArray& data) const;
    bool GetString(char16_t* buffer, std::uint32_t capacityBytes) const;
    bool GetNewString(QByteArray& data) const;
    bool ToString(QString& text) const;
    bool GetStringArray(QString* array, int capacity, int* count = nullptr) const;
    bool GetNewStringArray(QStringList& strings) const;
    bool ToStringArray(QStringList& strings) const;
    void SetDword(std::uint32_t value);
    bool SetBinary(const void* data, std::uint32_t size);
    void SetString(const QString& text);
    void SetStringArray(const QString* strings, int count);
    void SetStringArray(const QStringList& strings);
};

/// Frees the data, sets type 0 and returns the former type.
std::uint32_t RegValueFree(RegValueData& value);
/// True and the number for a REG_DWORD.
bool RegValueGetDword(const RegValueData& value, std::uint32_t& number);
/// For a REG_BINARY that fits: its bytes into buffer.
bool RegValueGetBinary(const RegValueData& value, void* buffer, std::uint32_t capacity);
/// For a REG_BINARY: a copy of its bytes.
bool RegValueGetNewBinary(const RegValueData& value, QByteArray& data);
/// For a string type (1, 2, 6, 7) that fits with its terminator: the data as stored.
bool RegValueGetString(const RegValueData& value, char16_t* buffer, std::uint32_t capacityBytes);
/// For a string type: a copy of the data as stored, terminated.
bool RegValueGetNewString(const RegValueData& value, QByteArray& data);
/// For a string type: the text up to its first terminator (text unchanged otherwise).
bool RegValueToString(const RegValueData& value, QString& text);
/// For a REG_MULTI_SZ: its strings into array; false when capacity is smaller than their
/// number (count tells it).
bool RegValueGetStringArray(const RegValueData& value, QString* array, int capacity, int* count = nullptr);
bool RegValueGetNewStringArray(const RegValueData& value, QStringList& strings);
/// For a REG_MULTI_SZ: strings emptied and filled in order.
bool RegValueToStringArray(const RegValueData& value, QStringList& strings);
void RegValueSetDword(RegValueData& value, std::uint32_t number);
bool RegValueSetBinary(RegValueData& value, const void* data, std::uint32_t size);
/// REG_SZ of (length + 1) * 2 bytes.
void RegValueSetString(RegValueData& value, const QString& text);
/// REG_MULTI_SZ: each string with its terminator and one more (an empty list: two).
void RegValueSetStringArray(RegValueData& value, const QString* strings, int count);
void RegValueSetStringArray(RegValueData& value, const QStringList& strings);

// --- Free functions over a root and an optional sub-key ------------------------------------
// subKey empty: the root itself. A sub-key they open is forgotten again before they return.

/// The root of another computer's registry: only this computer's (an empty name, "localhost"
/// or its host name) exists here; null otherwise.
RegKeyHandle RegConnect(const RegKeyHandle& root, const QString& computer);
RegKeyHandle RegOpen(const RegKeyHandle& key, const QString& subKey, std::uint32_t access);
RegKeyHandle RegCreate(const RegKeyHandle& key, const QString& subKey, std::uint32_t access);
void RegClose(RegKeyHandle& key);

/// Types 1, 2, 3, 4, 6 and 7 into the record (its former data dropped); false for another
/// type or a failure, the record then unchanged.
bool RegLoadValue(const RegKeyHandle& root, const QString& subKey, const QString& name, RegValueData& value);
/// True only for a REG_DWORD; number unchanged otherwise.
bool RegLoadDword(const RegKeyHandle& root, const QString& subKey, const QString& name, std::uint32_t& number);
bool RegLoadBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, void* buffer,
                   std::uint32_t capacity);
bool RegLoadNewBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, QByteArray& data);
bool RegLoadString(const RegKeyHandle& root, const QString& subKey, const QString& name, char16_t* buffer,
                   std::uint32_t capacityBytes);
bool RegLoadNewString(const RegKeyHandle& root, const QString& subKey, const QString& name, QByteArray& data,
                      std::uint32_t* size = nullptr);
bool RegLoadStringText(const RegKeyHandle& root, const QString& subKey, const QString& name, QString& text);
bool RegLoadStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name, QString* array,
                        int capacity, int* count = nullptr);
bool RegLoadNewStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name,
                           QStringList& strings);
bool RegLoadStringList(const RegKeyHandle& root, const QString& subKey, const QString& name, QStringList& strings);

/// Writes the record (types 1, 2, 3, 4, 7), creating the sub-key.
bool RegSaveValue(const RegKeyHandle& root, const QString& subKey, const QString& name, const RegValueData& value);
bool RegSaveDword(const RegKeyHandle& root, const QString& subKey, const QString& name, std::uint32_t number);
bool RegSaveBinary(const RegKeyHandle& root, const QString& subKey, const QString& name, const void* data,
                   std::uint32_t size);
bool RegSaveString(const RegKeyHandle& root, const QString& subKey, const QString& name, const QString& text);
bool RegSaveStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name, const QString* strings,
                        int count);
bool RegSaveStringArray(const RegKeyHandle& root, const QString& subKey, const QString& name,
                        const QStringList& strings);

/// Deletes every sub-key of key, deepest first; false at the first failure.
bool RegDeleteSubkeys(const RegKeyHandle& key);
/// With a value name ("" is the default value): deletes that value of the sub-key. With a null
/// name: deletes the sub-key with all its sub-keys (only the sub-keys when no sub-key is named:
/// a root is never deleted).
bool RegDeleteEntry(const RegKeyHandle& root, const QString& subKey, const QString& name);
/// Both counts, or both 0 and false.
bool RegQueryCounts(const RegKeyHandle& root, const QString& subKey, int& subKeyCount, int& valueCount);

/// Starts the process-wide value enumeration of key: its first value's name and data. False
/// when it has none. Only one enumeration runs at a time; the user-interface thread uses it.
bool RegFirstValue(const RegKeyHandle& key, QString& name, RegValueData& value);
/// The next value; false after the last. A value of a type the record cannot hold leaves it
/// with type 0.
bool RegNextValue(const RegKeyHandle& key, QString& name, RegValueData& value);
void RegEndValueEnum();

// --- CEditorRegKey -------------------------------------------------------------------------

/// One key and the free functions above on it, each without and with a sub-key.
class CEditorRegKey {
public:
    CEditorRegKey() = default;
    ~CEditorRegKey() { Close(); }
    CEditorRegKey(const CEditorRegKey&) = delete;
    CEditorRegKey& operator=(const CEditorRegKey&) = delete;

    /// Keeps the key that RegOpen, RegCreate or RegConnect gives (null on failure); true when
    /// there is one.
    bool Open(const RegKeyHandle& root, const QString& subKey, std::uint32_t access = KEY_READ);
    bool Create(const RegKeyHandle& root, const QString& subKey, std::uint32_t access = KEY_ALL_ACCESS);
    bool Connect(const RegKeyHandle& root, const QString& computer);
    void Close() { RegClose(m_key); }
    bool IsOpen() const { return !m_key.isNull(); }
    const RegKeyHandle& Key() const { return m_key; }

    bool LoadValue(const QString& name, RegValueData& v) const { return RegLoadValue(m_key, {}, name, v); }
    bool LoadValue(const QString& sub, const QString& name, RegValueData& v) const { return RegLoadValue(m_key, sub, name, v); }
    bool LoadDword(const QString& name, std::uint32_t& n) const { return RegLoadDword(m_key, {}, name, n); }
    bool LoadDword(const QString& sub, const QString& name, std::uint32_t& n) const { return RegLoadDword(m_key, sub, name, n); }
    bool LoadBinary(const QString& name, void* buf, std::uint32_t cap) const { return RegLoadBinary(m_key, {}, name, buf, cap); }
    bool LoadBinary(const QString& sub, const QString& name, void* buf, std::uint32_t cap) const { return RegLoadBinary(m_key, sub, name, buf, cap); }
    bool LoadNewBinary(const QString& name, QByteArray& d) const { return RegLoadNewBinary(m_key, {}, name, d); }
    bool LoadNewBinary(const QString& sub, const QString& name, QByteArray& d) const { return RegLoadNewBinary(m_key, sub, name, d); }
    bool LoadString(const QString& name, char16_t* buf, std::uint32_t capBytes) const { return RegLoadString(m_key, {}, name, buf, capBytes); }
    bool LoadString(const QString& sub, const QString& name, char16_t* buf, std::uint32_t capBytes) const { return RegLoadString(m_key, sub, name, buf, capBytes); }
    bool LoadNewString(const QString& name, QByteArray& d, std::uint32_t* size = nullptr) const { return RegLoadNewString(m_key, {}, name, d, size); }
    bool LoadNewString(const QString& sub, const QString& name, QByteArray& d, std::uint32_t* size) const { return RegLoadNewString(m_key, sub, name, d, size); }
    bool LoadStringText(const QString& name, QString& t) const { return RegLoadStringText(m_key, {}, name, t); }
    bool LoadStringText(const QString& sub, const QString& name, QString& t) const { return RegLoadStringText(m_key, sub, name, t); }
    bool LoadStringArray(const QString& name, QString* a, int cap, int* count = nullptr) const { return RegLoadStringArray(m_key, {}, name, a, cap, count); }
    bool LoadStringArray(const QString& sub, const QString& name, QString* a, int cap, int* count) const { return RegLoadStringArray(m_key, sub, name, a, cap, count); }
    bool LoadNewStringArray(const QString& name, QStringList& l) const { return RegLoadNewStringArray(m_key, {}, name, l); }
    bool LoadNewStringArray(const QString& sub, const QString& name, QStringList& l) const { return RegLoadNewStringArray(m_key, sub, name, l); }
    bool LoadStringList(const QString& name, QStringList& l) const { return RegLoadStringList(m_key, {}, name, l); }
    bool LoadStringList(const QString& sub, const QString& name, QStringList& l) const { return RegLoadStringList(m_key, sub, name, l); }

    bool SaveValue(const QString& name, const RegValueData& v) const { return RegSaveValue(m_key, {}, name, v); }
    bool SaveValue(const QString& sub, const QString& name, const RegValueData& v) const { return RegSaveValue(m_key, sub, name, v); }
    bool SaveDword(const QString& name, std::uint32_t n) const { return RegSaveDword(m_key, {}, name, n); }
    bool SaveDword(const QString& sub, const QString& name, std::uint32_t n) const { return RegSaveDword(m_key, sub, name, n); }
    bool SaveBinary(const QString& name, const void* d, std::uint32_t size) const { return RegSaveBinary(m_key, {}, name, d, size); }
    bool SaveBinary(const QString& sub, const QString& name, const void* d, std::uint32_t size) const { return RegSaveBinary(m_key, sub, name, d, size); }
    bool SaveString(const QString& name, const QString& t) const { return RegSaveString(m_key, {}, name, t); }
    bool SaveString(const QString& sub, const QString& name, const QString& t) const { return RegSaveString(m_key, sub, name, t); }
    bool SaveStringArray(const QString& name, const QStringList& l) const { return RegSaveStringArray(m_key, {}, name, l); }
    bool SaveStringArray(const QString& sub, const QString& name, const QStringList& l) const { return RegSaveStringArray(m_key, sub, name, l); }
    bool SaveStringArray(const QString& name, const QString* s, int count) const { return RegSaveStringArray(m_key, {}, name, s, count); }
    bool SaveStringArray(const QString& sub, const QString& name, const QString* s, int count) const { return RegSaveStringArray(m_key, sub, name, s, count); }

    bool DeleteEntry(const QString& name) const { return RegDeleteEntry(m_key, {}, name); }
    bool DeleteEntry(const QString& sub, const QString& name) const { return RegDeleteEntry(m_key, sub, name); }
    /// Empties the object's own key of sub-keys.
    bool DeleteSubkeys() const { return RegDeleteSubkeys(m_key); }
    bool QueryCounts(int& keys, int& values) const { return RegQueryCounts(m_key, {}, keys, values); }
    bool QueryCounts(const QString& sub, int& keys, int& values) const { return RegQueryCounts(m_key, sub, keys, values); }
    bool FirstValue(QString& name, RegValueData& v) const { return RegFirstValue(m_key, name, v); }
    bool NextValue(QString& name, RegValueData& v) const { return RegNextValue(m_key, name, v); }
    void EndEnum() const { RegEndValueEnum(); }

private:
    RegKeyHandle m_key;
};

// --- RegKey --------------------------------------------------------------------------------

/// A key with typed reads that fall back to a default. Reads and writes need an open key and
/// a value name (checked by an assertion; they then fail).
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    /// Closes any open key, remembers the path and opens it; the registry's result (0 success).
    long Open(const RegKeyHandle& root, const QString& path, std::uint32_t access);
    /// The same, creating the key when missing.
    long Create(const RegKeyHandle& root, const QString& path, std::uint32_t access);
    /// Open below HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER with KEY_QUERY_VALUE only.
    bool OpenLocalMachine(const QString& path);
    bool OpenCurrentUser(const QString& path);
    long CreateAllAccess(const RegKeyHandle& root, const QString& path);
    void Close();

    bool WriteDword(const QString& name, std::uint32_t value);
    bool WriteInt(const QString& name, int value);
    /// The number as "%f" text (REG_SZ), however long.
    bool WriteFloat(const QString& name, double value);
    bool WriteString(const QString& name, const QString& text);

    /// A REG_DWORD, or a REG_BINARY of exactly 4 bytes, as a number; the default for anything
    /// else. Serves the signed, 16-bit and 8-bit reads too, with their default widened.
    std::uint32_t ReadDword(const QString& name, std::uint32_t defaultValue) const;
    /// A string value of at most 100 bytes read as a number (leading blanks skipped, the number
    /// at its start, 0 when it has none); the default when it cannot be read.
    double ReadFloat(const QString& name, double defaultValue) const;
    /// ReadDword not 0.
    bool ReadBool(const QString& name, bool defaultValue) const;
    /// A string value of at most 400 bytes with its terminator; the default otherwise.
    QString ReadString(const QString& name, const QString& defaultValue) const;
    /// The value into buffer (size in characters, terminator included) and 0; when it cannot
    /// be read, the default cut to size - 1 characters, terminated, and its length.
    int ReadStringBuf(const QString& name, char16_t* buffer, int size, const QString& defaultValue) const;

    RegKeyHandle m_hKey;
    QString m_path;

private:
    bool usable(const QString& name) const;
    bool readDword(const QString& name, std::uint32_t& number) const;
    bool readString(const QString& name, std::uint32_t maxBytes, QString& text) const;
};
