#pragma once
// The in-memory tree of one hive and its text form. No file access here (see RegistryHive.h).
//
// The text form, one UTF-8 file per hive:
//
//     Varrick registry, format 1
//
//     [Software\Varrick\Zandrel]
//     @=sz:"the default value"
//     "Count"=dword:0000002a
//     "Big"=qword:0000000100000000
//     "Blob"=hex:00,ff,10
//     "Names"=multi:"one","","three"
//     "Path"=expand:"%HOME%/bin"
//
// A section line names a key by its path from the hive's top ("[]" is the top itself); each
// key that has values or no sub-keys has one, so empty keys survive. Inside a key name "%" is
// written "%%" and a code unit that cannot stand for itself (a control character, half of a
// broken surrogate pair) "%uXXXX". Quoted texts use \\ \" \n \r \t and \uXXXX the same way, so
// any name and any text comes back exactly. Blank lines and lines starting with ";" are
// ignored.
#include "platform/Registry.h"

#include <QtCore/QHash>
#include <vector>

namespace plat::reg {

/// Keys nest at most this deep below a hive's top, as in the Windows registry. Deeper paths
/// are refused (and a file holding one is malformed), so that no walk of a tree can run out
/// of stack.
constexpr int kMaxKeyDepth = 512;

/// Work done by sub-key searches, inserts, sorts and merges on this thread so far: a step per
/// name comparison and per sub-key moved. Tests bound it to show that reading a hive or merging
/// trees of n keys takes in the order of n log n steps, however the keys come.
quint64 treeSteps();

namespace detail {
/// Counts the moves of the Key it is a member of as tree steps.
struct MoveCounter {
    MoveCounter() = default;
    MoveCounter(const MoveCounter&) = default;
    MoveCounter(MoveCounter&&) noexcept;
    MoveCounter& operator=(const MoveCounter&) = default;
    MoveCounter& operator=(MoveCounter&&) noexcept;
};
} // namespace detail

/// Names of keys and values compare without regard to case.
bool sameName(const QString& a, const QString& b);
/// Sub-key order: without regard to case, ties broken by code units.
bool nameLess(const QString& a, const QString& b);

struct NamedValue {
    QString name;
    RegValue value;
};

/// A key of a hive: values in first-creation order, sub-keys kept sorted by nameLess.
class Key {
public:
    QString name;
    std::vector<Key> children; // sorted; add through makeChild, rename through renameChild

    const std::vector<NamedValue>& values() const { return m_values; }
    const RegValue* value(const QString& valueName) const;
    /// A new name goes last; an existing one keeps its place and its spelling.
    void setValue(const QString& valueName, const RegValue& v);
    /// False when there was no such value.
    bool removeValue(const QString& valueName);

    const Key* child(const QString& childName) const;
    Key* child(const QString& childName);
    /// The sub-key of that name, created in its sorted place when missing.
    Key& makeChild(const QString& childName, bool* created = nullptr);
    bool removeChild(const QString& childName);
    /// Gives a sub-key a new name and moves it to its new sorted place.
    void renameChild(const QString& childName, const QString& newName);

    /// The key at the path below this one (nullptr when missing); an empty path is this key.
    const Key* find(const QStringList& path) const;
    Key* find(const QStringList& path);
    /// The key at the path, creating missing keys; created tells whether any was missing.
    Key& makePath(const QStringList& path, bool* created = nullptr);

private:
    std::vector<NamedValue> m_values;
    QHash<QString, qsizetype> m_index; // case-folded name -> position in m_values
    [[no_unique_address]] detail::MoveCounter m_moves;
};

/// Adds the values and sub-keys of from into to, recursively, in one pass over both lists of
/// sub-keys. With overwrite, values of from replace those already in to; without, to keeps its
/// own. from must not lie inside to.
void mergeKey(Key& to, const Key& from, bool overwrite);

/// The whole file text of a hive.
QByteArray formatHive(const Key& top);

struct ParseResult {
    Key top;
    int errorLine = 0; // 1-based line of the first error
    QString error;     // empty when the text was well formed
};
/// Reads the file text of a hive, in n log n steps for n keys in any order of key lines. An
/// empty text is an empty hive.
ParseResult parseHive(const QByteArray& text);

/// A key name as a key line writes it ("%" doubled, a code unit that cannot stand for itself
/// as %uXXXX).
QString formatKeyName(const QString& name);
/// The text right of "name=" for a value, e.g. dword:0000002a.
QString formatValue(const RegValue& v);
/// A value's line in the file: "name"=... or @=... for the default value.
QString formatValueLine(const QString& name, const RegValue& v);
/// Reads such a text; false when it is malformed.
bool parseValue(QStringView text, RegValue& out);

} // namespace plat::reg
