/*
 * Turns registry calls into work on hive trees, one tree per file. Reads go through layers, which
 * collects the existing keys for a path, while writes pass a closure to modifyKey, which hands it
 * the tree's top inside reg::modifyHive. HKCR has no file of its own: its writes translate the
 * path to Software\Classes, pick HKCU or HKLM and call the same function again with that root, and
 * its reads look at both hives, the user's first. The closures answer with an error code, or with
 * reg::kUnchanged when the tree already is as asked. RegistryBatch brackets such writes with
 * reg::beginBatch and reg::endBatch.
 */
#include "Registry.h"

#include "RegistryHive.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <algorithm>
#include <optional>

namespace plat {

// The factories set the type and one content field and leave the others at their defaults.
// Equality compares every field, so two values built from the same content are equal only because
// of this.
RegValue RegValue::fromString(const QString& s, RegType t)
{
    RegValue v;
    v.type = t;
    v.text = s;
    return v;
}

RegValue RegValue::fromDWord(quint32 n)
{
    RegValue v;
    v.type = RegType::DWord;
    v.number = n;
    return v;
}

RegValue RegValue::fromQWord(quint64 n)
{
    RegValue v;
    v.type = RegType::QWord;
    v.number = n;
    return v;
}

RegValue RegValue::fromBinary(const QByteArray& b)
{
    RegValue v;
    v.type = RegType::Binary;
    v.bytes = b;
    return v;
}

RegValue RegValue::fromMultiString(const QStringList& l)
{
    RegValue v;
    v.type = RegType::MultiString;
    v.strings = l;
    return v;
}

namespace Registry {

namespace {

using reg::Key;

const QString kClasses = QStringLiteral("Software\\Classes");

// Only the field of the value's type, as the file keeps it; type None for unknown types.
RegValue normalized(const RegValue& v)
{
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        return RegValue::fromString(v.text, v.type);
    case RegType::DWord:
        // Drops the bits a DWord cannot hold, so 0x100000005 becomes 5. The file keeps eight hex
        // digits, and the value in memory has to equal what is read back from them.
        return RegValue::fromDWord(quint32(v.number));
    case RegType::QWord:
        return RegValue::fromQWord(v.number);
    case RegType::Binary:
        return RegValue::fromBinary(v.bytes);
    case RegType::MultiString:
        return RegValue::fromMultiString(v.strings);
    case RegType::None:
        break;
    }
    // Type numbers outside the enumerators end here too; setValue answers type None with
    // RegInvalidParameter.
    return {};
}

/// Splits a key path at "\"; false when a part is empty or the path is too deep. The empty
/// path is the hive's top.
bool splitKeyPath(const QString& path, QStringList& parts)
{
    // Splitting an empty string would give one empty part, which the check below rejects, so the
    // empty path gets its own case. "A\\B\\" splits into A, B and an empty part and is refused.
    parts = path.isEmpty() ? QStringList() : path.split(u'\\');
    return !parts.contains(QString()) && parts.size() <= reg::kMaxKeyDepth;
}

/// How many levels of keys a key has below it (0 for none).
int height(const Key& key)
{
    // A key whose deepest descendant is a grandchild gives 2: the child returns 1 and the key adds
    // one for itself.
    int below = 0;
    for (const Key& c : key.children)
        below = std::max(below, height(c) + 1);
    return below;
}

// The empty HKCR path means Software\Classes itself. Adding the separator there would leave an
// empty last part, which splitKeyPath refuses.
QString classesPath(const QString& path)
{
    return path.isEmpty() ? kClasses : kClasses + u'\\' + path;
}

// Expects CurrentUser or LocalMachine, since hiveFile has no file for ClassesRoot; layers and the
// write functions replace that root before they get here.
reg::HiveFile hive(RegRoot root)
{
    return {hiveFile(root), root == RegRoot::CurrentUser};
}

// The existing keys that make up a key of a root: one, or for HKCR the user's and then the
// machine's; each holds on to its hive's tree.
struct Layer {
    // Owns the nodes that key points into, so it has to live as long as key is used.
    std::shared_ptr<const Key> tree;
    const Key* key;
};

// A malformed path and a missing key both give an empty result. Callers that must tell them apart,
// as queryValue does, check the path themselves first.
std::vector<Layer> layers(RegRoot root, const QString& path)
{
    std::vector<Layer> out;
    QStringList parts;
    if (!splitKeyPath(path, parts))
        return out;
    auto add = [&](RegRoot r, const QStringList& p) {
        auto tree = reg::readHive(hive(r));
        if (const Key* k = tree->find(p))
            out.push_back({tree, k});
    };
    if (root != RegRoot::ClassesRoot) {
        add(root, parts);
    } else {
        const QStringList classes = kClasses.split(u'\\') + parts;
        // The order decides which hive wins: queryValue stops at the first hit, firstSeen keeps
        // the first spelling, and copyTree merges later layers without overwriting.
        add(RegRoot::CurrentUser, classes);
        add(RegRoot::LocalMachine, classes);
    }
    return out;
}

// Where a write to an HKCR key goes: the user's classes when the key is there, else the
// machine's when it is there, else the user's.
RegRoot classesWriteRoot(const QString& path)
{
    const QString p = classesPath(path);
    return !keyExists(RegRoot::CurrentUser, p) && keyExists(RegRoot::LocalMachine, p) ? RegRoot::LocalMachine
                                                                                       : RegRoot::CurrentUser;
}

// Runs change on the key at path in a locked, re-read hive (CurrentUser or LocalMachine). A
// batch runs it again at its end, so changes hold what they use by value.
using KeyChange = std::function<long(Key& top, const QStringList& parts)>;
// The path is split before the hive is asked for, so a malformed one fails without a lock or a
// re-read.
long modifyKey(RegRoot root, const QString& path, const KeyChange& change)
{
    QStringList parts;
    if (!splitKeyPath(path, parts))
        return RegInvalidParameter;
    return reg::modifyHive(hive(root), [change, parts](Key& top) { return change(top, parts); });
}

// A key's parent and last name, for the changes that remove or rename it.
long withParent(RegRoot root, const QString& path, const std::function<long(Key& parent, const QString& name)>& change)
{
    // The hive's top has no parent and no last name, so it can be neither removed nor renamed.
    if (path.isEmpty())
        return RegInvalidParameter;
    return modifyKey(root, path, [change](Key& top, const QStringList& parts) {
        // For "A\\B\\C" this finds A\B and the name is C. For a single name the list is empty and
        // find returns the top itself.
        Key* parent = top.find(parts.mid(0, parts.size() - 1));
        // The changes rely on this check: deleteKey dereferences the child, and renameChild does
        // not test whether it exists.
        if (!parent || !parent->child(parts.back()))
            return long(RegNotFound);
        return change(*parent, parts.back());
    });
}

// HKCR removes from the user's classes first, from the machine's when the user has none.
long removeFromClasses(const std::function<long(RegRoot, const QString&)>& remove, const QString& path)
{
    // Only RegNotFound moves on to the machine's hive. Any other result is final, so a user's key
    // refused with RegKeyHasChildren leaves the machine's key alone.
    const long rc = remove(RegRoot::CurrentUser, classesPath(path));
    return rc == RegNotFound ? remove(RegRoot::LocalMachine, classesPath(path)) : rc;
}

// For the union of HKCR's two layers.
bool firstSeen(QSet<QString>& seen, const QString& name)
{
    // Inserting a folded name that is already present does not grow the set. With "Open" in the
    // user's hive and "open" in the machine's, the second one is left out of the listing.
    const qsizetype before = seen.size();
    seen.insert(name.toCaseFolded());
    return seen.size() != before;
}

QString configHome()
{
    // An unset, empty or relative value falls back to .config in the home folder.
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return env.startsWith(u'/') ? env : QDir::homePath() + QStringLiteral("/.config");
}

QString firstConfigDir()
{
    // Entries that are not absolute are skipped, so "etc:/opt/cfg" gives /opt/cfg.
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':'))
        if (dir.startsWith(u'/'))
            return dir;
    return QStringLiteral("/etc/xdg");
}

} // namespace

QString hiveFile(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser:
        // Cleaning the path removes the doubled slash that a variable ending in "/" would cause,
        // so one file has one spelling.
        return QDir::cleanPath(configHome() + QStringLiteral("/Varrick/HKCU.reg"));
    case RegRoot::LocalMachine:
        return QDir::cleanPath(firstConfigDir() + QStringLiteral("/Varrick/HKLM.reg"));
    case RegRoot::ClassesRoot:
        break;
    }
    return {};
}

void resetCache()
{
    reg::dropHiveCache();
}

long createKey(RegRoot root, const QString& path)
{
    // The nested call goes one level deep at most, because classesWriteRoot returns CurrentUser or
    // LocalMachine and never ClassesRoot.
    if (root == RegRoot::ClassesRoot)
        return createKey(classesWriteRoot(path), classesPath(path));
    return modifyKey(root, path, [](Key& top, const QStringList& parts) {
        bool created = false;
        top.makePath(parts, &created);
        // created is true when at least one part of the path was missing, even if only the last
        // one.
        return created ? long(RegOk) : reg::kUnchanged;
    });
}

bool keyExists(RegRoot root, const QString& path)
{
    return !layers(root, path).empty();
}

long setValue(RegRoot root, const QString& path, const QString& name, const RegValue& value)
{
    if (root == RegRoot::ClassesRoot)
        return setValue(classesWriteRoot(path), classesPath(path), name, value);
    // Normalized before the comparison below: a caller may have filled fields that do not belong
    // to the type, and these would make an equal value look changed.
    const RegValue v = normalized(value);
    if (v.type == RegType::None)
        return RegInvalidParameter;
    return modifyKey(root, path, [name, v](Key& top, const QStringList& parts) {
        Key& key = top.makePath(parts);
        const RegValue* old = key.value(name);
        // A key that makePath has just created holds no values, so old is null and the new key is
        // never reported as unchanged.
        if (old && *old == v)
            return reg::kUnchanged;
        key.setValue(name, v);
        return long(RegOk);
    });
}

long queryValue(RegRoot root, const QString& path, const QString& name, RegValue& out)
{
    QStringList parts;
    if (!splitKeyPath(path, parts))
        return RegInvalidParameter;
    // When the user's key exists but lacks the value, the loop goes on to the machine's key. out
    // is written only on success.
    for (const Layer& layer : layers(root, path)) {
        if (const RegValue* v = layer.key->value(name)) {
            out = *v;
            return RegOk;
        }
    }
    return RegNotFound;
}

long deleteValue(RegRoot root, const QString& path, const QString& name)
{
    if (root == RegRoot::ClassesRoot)
        return removeFromClasses([&](RegRoot r, const QString& p) { return deleteValue(r, p, name); }, path);
    return modifyKey(root, path, [name](Key& top, const QStringList& parts) {
        // A missing key and a missing value give the same result. Removing the last value leaves
        // the key in place, empty.
        Key* key = top.find(parts);
        return key && key->removeValue(name) ? RegOk : RegNotFound;
    });
}

long deleteKey(RegRoot root, const QString& path)
{
    // Tested before the translation, because an empty path would become Software\Classes, which
    // has a parent and would pass withParent's own check.
    if (root == RegRoot::ClassesRoot)
        return path.isEmpty() ? RegInvalidParameter : removeFromClasses(deleteKey, path);
    return withParent(root, path, [](Key& parent, const QString& name) {
        // Only sub-keys stand in the way; the key's values go with it.
        if (!parent.child(name)->children.empty())
            return long(RegKeyHasChildren);
        parent.removeChild(name);
        return long(RegOk);
    });
}

long deleteTree(RegRoot root, const QString& path)
{
    if (root == RegRoot::ClassesRoot)
        return path.isEmpty() ? RegInvalidParameter : removeFromClasses(deleteTree, path);
    return withParent(root, path, [](Key& parent, const QString& name) {
        parent.removeChild(name);
        return long(RegOk);
    });
}

QStringList enumKeys(RegRoot root, const QString& path)
{
    QStringList names;
    QSet<QString> seen;
    for (const Layer& layer : layers(root, path))
        for (const Key& c : layer.key->children)
            if (firstSeen(seen, c.name))
                names << c.name;
    // Each layer is sorted by itself, but the machine's extra names were appended behind the
    // user's, so the union has to be sorted again.
    std::sort(names.begin(), names.end(), reg::nameLess);
    return names;
}

// Keeps the order in which each key stores its values: the user's first, then those that only the
// machine's key has.
QStringList enumValues(RegRoot root, const QString& path)
{
    QStringList names;
    QSet<QString> seen;
    for (const Layer& layer : layers(root, path))
        for (const reg::NamedValue& v : layer.key->values())
            if (firstSeen(seen, v.name))
                names << v.name;
    return names;
}

long copyTree(RegRoot fromRoot, const QString& fromPath, RegRoot toRoot, const QString& toPath)
{
    if (toRoot == RegRoot::ClassesRoot)
        return copyTree(fromRoot, fromPath, classesWriteRoot(toPath), classesPath(toPath));
    QStringList fromParts;
    if (!splitKeyPath(fromPath, fromParts))
        return RegInvalidParameter;
    // From the hive being written, the source is read from the re-read tree under its lock.
    std::shared_ptr<const Key> snapshot;
    // toRoot is a real hive here, so a ClassesRoot source always takes this branch and is
    // flattened into one tree. Within one hive, snapshot stays null, which tells the closure to
    // look the source up itself.
    if (fromRoot != toRoot) {
        const std::vector<Layer> from = layers(fromRoot, fromPath);
        if (from.empty())
            return RegNotFound;
        auto merged = std::make_shared<Key>(*from[0].key);
        // Without overwriting, the user's values stay in front of the machine's, as in queryValue.
        for (size_t i = 1; i < from.size(); ++i)
            reg::mergeKey(*merged, *from[i].key, false);
        snapshot = std::move(merged);
    }
    return modifyKey(toRoot, toPath, [snapshot, fromParts](Key& top, const QStringList& parts) {
        std::optional<Key> own;
        const Key* source = snapshot.get();
        if (!source) {
            const Key* inTop = top.find(fromParts);
            if (!inTop)
                return long(RegNotFound);
            // The copy also makes copying a key below itself finite: for A into A\B it is taken
            // before B is created or filled.
            source = &own.emplace(*inTop); // a copy: creating the target may move the source
        }
        // Checked before makePath, so a refused copy leaves no half-made target. With a limit of
        // 512, a target of 510 names and a source of height 3 would reach 513 and is refused.
        if (parts.size() + height(*source) > reg::kMaxKeyDepth)
            return long(RegInvalidParameter);
        reg::mergeKey(top.makePath(parts), *source, true);
        return long(RegOk);
    });
}

long renameKey(RegRoot root, const QString& path, const QString& newName)
{
    if (newName.isEmpty() || newName.contains(u'\\'))
        return RegInvalidParameter;
    if (root == RegRoot::ClassesRoot)
        return path.isEmpty() ? RegInvalidParameter : renameKey(classesWriteRoot(path), classesPath(path), newName);
    return withParent(root, path, [newName](Key& parent, const QString& name) {
        const Key* existing = parent.child(newName);
        // Names compare without case, so renaming "foo" to "Foo" finds the key itself. That is
        // allowed; only a different key with the new name blocks the change.
        if (existing && existing != parent.child(name))
            return long(RegAccessDenied);
        parent.renameChild(name, newName);
        return long(RegOk);
    });
}

} // namespace Registry

RegistryBatch::RegistryBatch()
{
    reg::beginBatch();
}

RegistryBatch::~RegistryBatch()
{
    commit();
}

long RegistryBatch::commit()
{
    // The flag is cleared before the batch ends, so each beginBatch is matched by one endBatch,
    // however often commit runs and whether or not the destructor follows.
    if (!std::exchange(m_open, false))
        return RegOk;
    return reg::endBatch();
}

} // namespace plat
