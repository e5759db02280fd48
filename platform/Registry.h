#pragma once
// The suite's registry: typed values under keys of three roots, kept in one text file per hive.
//
// Key paths use "\" between key names ("Software\\Varrick\\Zandrel"); a key name cannot hold
// "\" but may hold "/". Value names may hold both. Key and value names compare without regard
// to case and keep the case they were created with. The empty value name is the key's
// default value.
//
// HKCU lives in $XDG_CONFIG_HOME/Varrick/HKCU.reg, HKLM in <first of $XDG_CONFIG_DIRS>/Varrick/
// HKLM.reg. HKCR reads HKCU\Software\Classes over HKLM\Software\Classes: a value is taken from
// the user's key when it has it, else from the machine's; listings are the union of both. A
// write to an HKCR key goes to the user's classes when the key is there, else to the machine's
// when it is there, else to the user's; a delete removes the user's copy when there is one,
// else the machine's. Every write re-reads the file under an advisory lock, changes the one
// thing it was asked to and replaces the file atomically, so programs running at once keep
// each other's values; a RegistryBatch (below) makes several writes one such rewrite.
//
// Results are Win32-style error codes (RegError below).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

/// Value types, numbered as the Windows registry numbers them.
enum class RegType : int {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    DWord = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
    QWord = 11,        // REG_QWORD
};

/// Results of registry calls.
enum RegError : long {
    RegOk = 0,                // ERROR_SUCCESS
    RegNotFound = 2,          // ERROR_FILE_NOT_FOUND: key or value missing
    RegAccessDenied = 5,      // ERROR_ACCESS_DENIED: the file system refused the write
    RegInvalidParameter = 87, // ERROR_INVALID_PARAMETER: bad key name (an empty part between "\", or keys
                              // nested more than 512 deep, also by a copy)
    RegKeyHasChildren = 1020, // ERROR_KEY_HAS_CHILDREN: RegDeleteKey on a key with sub-keys
};

struct RegValue {
    RegType type = RegType::None;
    QString text;          // String, ExpandString
    QStringList strings;   // MultiString
    quint64 number = 0;    // DWord (low 32 bits), QWord
    QByteArray bytes;      // Binary

    static RegValue fromString(const QString& s, RegType t = RegType::String);
    static RegValue fromDWord(quint32 v);
    static RegValue fromQWord(quint64 v);
    static RegValue fromBinary(const QByteArray& b);
    static RegValue fromMultiString(const QStringList& l);
    bool operator==(const RegValue&) const = default;
};

namespace Registry {

/// Creates the key and its missing parents. Returns RegOk or an error.
long createKey(RegRoot root, const QString& path);
/// True when the key exists.
bool keyExists(RegRoot root, const QString& path);

/// Sets a value, creating the key when missing.
long setValue(RegRoot root, const QString& path, const QString& name, const RegValue& value);
/// Reads a value. Returns RegNotFound when the key or the value is missing.
long queryValue(RegRoot root, const QString& path, const QString& name, RegValue& out);
/// Removes one value. RegNotFound when it was not there.
long deleteValue(RegRoot root, const QString& path, const QString& name);

/// Removes a key that has no sub-keys (RegKeyHasChildren otherwise).
long deleteKey(RegRoot root, const QString& path);
/// Removes a key with everything below it.
long deleteTree(RegRoot root, const QString& path);

/// Names of the direct sub-keys, sorted without regard to case (stable).
QStringList enumKeys(RegRoot root, const QString& path);
/// Names of the values, in the order they were first created.
QStringList enumValues(RegRoot root, const QString& path);

/// Copies the values and sub-keys of a key into another key (created when missing), as
/// RegCopyTree does; values already at the target are overwritten, others stay.
long copyTree(RegRoot fromRoot, const QString& fromPath, RegRoot toRoot, const QString& toPath);
/// Gives the key at path the new last name (same parent). RegAccessDenied if that name exists.
long renameKey(RegRoot root, const QString& path, const QString& newName);

/// The file of a hive (CurrentUser or LocalMachine), from the environment at the time of call.
QString hiveFile(RegRoot root);

/// Forgets every cached hive, so that the next call re-reads the files. Tests that change
/// XDG_CONFIG_HOME or XDG_CONFIG_DIRS call it.
void resetCache();

} // namespace Registry

/// Writes that belong together (a list, a window's settings) in one rewrite of each hive they
/// touch, instead of one locked rewrite and fsync per value:
///
///     {
///         plat::RegistryBatch batch;
///         Registry::setValue(...);   // checked and applied to this thread's view, file untouched
///         Registry::setValue(...);
///     }                              // one lock, one re-read, one temp file, one fsync, one rename
///
/// While a batch lives, every write of this thread returns what it would return alone, judged on
/// the hive as this thread's batch sees it (reads of this thread see the batch's writes; other
/// threads and programs see none of them until the end). The first write to a hive checks the
/// file as a write alone would (its folder, its lock, its kind), so a hive that cannot be
/// written fails that write at once. When the batch ends, each hive it changed is locked and
/// re-read once, the writes are applied again in their order to what the file holds then, so
/// values that other programs wrote meanwhile stay, and the file is replaced once (not at all
/// when the writes leave it as it was). A write that no longer applies then (a key another
/// program removed meanwhile) is skipped.
///
/// A batch made while another lives on the same thread joins it: only the outermost one writes.
/// The final rewrite can still fail (the disk full, the folder made read-only meanwhile): the
/// writes of the batch are then lost although each returned RegOk. commit() ends the batch at
/// once and returns that result (RegOk or RegAccessDenied, which is also logged); callers that
/// must know call it. A batch that ends without commit() commits in its destructor, where a
/// failure is only logged. commit() of a joined batch, and a second commit(), return RegOk.
/// Keep batches short: their writes reach the file only at the end.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    /// Ends the batch now; see above.
    long commit();

private:
    bool m_open = true;
};

} // namespace plat
