/*
 * Keeps recent lists and a few shell settings in the registry, with no state of its own between
 * calls. One list layout is rebuilt on each save: the surviving texts are read into memory, the
 * key is deleted, and the values are written again with the newest last. The other layout keeps
 * the newest at index 0 and relies on a stored count, so its writers set the items first and the
 * count last, inside one batch. The remaining functions test the system, write or remove an
 * Explorer verb, and build the profile key path.
 */
#include "Common/registry/RegistryHelpers.h"

#include "Common/registry/RegistryInt.h"

#include "platform/Paths.h"

#include <QtCore/QCoreApplication>

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

QString mruValueName(int number)
{
    // The precision pads to at least two digits: 1 gives MRU01, 12 gives MRU12 and 100 gives
    // MRU100.
    return QString::asprintf("MRU%.2d", number);
}

bool isTextValue(const RegValue& value)
{
    return value.type == RegType::String || value.type == RegType::ExpandString;
}

} // namespace

void RegSaveMRUEntry(const QString& keyPath, const QString& entry, int maxCount)
{
    plat::RegistryBatch batch; // the list is rebuilt: other programs see it whole or not at all
    if (Registry::createKey(RegRoot::CurrentUser, keyPath) != plat::RegOk)
        return;

    // Whatever should survive must be in memory before the key is deleted below; values that are
    // not text or cannot be read are dropped by the rebuild.
    QStringList kept;
    for (const QString& name : Registry::enumValues(RegRoot::CurrentUser, keyPath)) {
        RegValue value;
        if (Registry::queryValue(RegRoot::CurrentUser, keyPath, name, value) != plat::RegOk
            || !isTextValue(value))
            continue;
        if (value.text.compare(entry, Qt::CaseInsensitive) != 0)
            kept.append(value.text);
    }

    // The key is rebuilt so that the names run MRU01.. without gaps and enumerate oldest first.
    Registry::deleteTree(RegRoot::CurrentUser, keyPath);
    if (Registry::createKey(RegRoot::CurrentUser, keyPath) != plat::RegOk)
        return;

    // With maxCount 3 and A, B, C stored, saving D drops A here; the loop then writes MRU01=B and
    // MRU02=C, which leaves MRU03 for D.
    if (!kept.isEmpty() && kept.size() >= maxCount)
        kept.removeFirst();
    // One place is reserved for the new entry, which is written even when maxCount is 0, then as
    // MRU01.
    const int room = qMax(0, maxCount - 1);
    int number = 1;
    for (const QString& text : kept) {
        if (number > room)
            break;
        Registry::setValue(RegRoot::CurrentUser, keyPath, mruValueName(number), RegValue::fromString(text));
        ++number;
    }
    Registry::setValue(RegRoot::CurrentUser, keyPath, mruValueName(number), RegValue::fromString(entry));
}

void RegLoadMRUList(const QString& keyPath, QStringList& list)
{
    if (!Registry::keyExists(RegRoot::CurrentUser, keyPath))
        return;
    for (const QString& name : Registry::enumValues(RegRoot::CurrentUser, keyPath)) {
        RegValue value;
        if (Registry::queryValue(RegRoot::CurrentUser, keyPath, name, value) == plat::RegOk && isTextValue(value))
            list.append(value.text);
    }
}

namespace {

QString itemValueName(int index)
{
    return QStringLiteral("Item_%1").arg(index);
}

const QString kItemCount = QStringLiteral("Count");

} // namespace

QStringList RegLoadItemList(const QString& keyPath, int maxEntries)
{
    QStringList entries;
    const int count = RegReadInt(RegRoot::CurrentUser, keyPath, kItemCount, 0);
    // Count 5 with maxEntries 3 reads Item_0 to Item_2; a zero or negative Count reads nothing.
    for (int i = 0; i < maxEntries && i < count; ++i) {
        RegValue value;
        const bool text = Registry::queryValue(RegRoot::CurrentUser, keyPath, itemValueName(i), value) == plat::RegOk
                          && isTextValue(value);
        // An unreadable item still takes its place, so index i of the result stays Item_i.
        entries.append(text ? value.text : QString());
    }
    return entries;
}

void RegSaveItemList(const QString& keyPath, const QStringList& entries)
{
    plat::RegistryBatch batch;
    for (qsizetype i = 0; i < entries.size(); ++i)
        Registry::setValue(RegRoot::CurrentUser, keyPath, itemValueName(int(i)), RegValue::fromString(entries[i]));
    Registry::setValue(RegRoot::CurrentUser, keyPath, kItemCount, RegValue::fromDWord(quint32(entries.size())));
}

void RegPushItemListEntry(const QString& keyPath, const QString& entry, int limit)
{
    plat::RegistryBatch batch;
    const int count = qMin(RegReadInt(RegRoot::CurrentUser, keyPath, kItemCount, 0) + 1, limit);
    // Moves from the high end down, because going up would overwrite Item_1 before it had been
    // moved. With Count 3 and limit 3, Item_1 goes to Item_2, then Item_0 to Item_1, and the old
    // Item_2 is gone.
    for (int k = count - 2; k >= 0; --k) {
        RegValue value;
        if (Registry::queryValue(RegRoot::CurrentUser, keyPath, itemValueName(k), value) == plat::RegOk)
            Registry::setValue(RegRoot::CurrentUser, keyPath, itemValueName(k + 1), value);
    }
    Registry::setValue(RegRoot::CurrentUser, keyPath, itemValueName(0), RegValue::fromString(entry));
    Registry::setValue(RegRoot::CurrentUser, keyPath, kItemCount, RegValue::fromDWord(quint32(count)));
}

bool RegKeyExists(RegRoot root, const QString& keyPath, bool /*b32BitView*/)
{
    return Registry::keyExists(root, keyPath);
}

bool IsUACEnabled()
{
    RegValue value;
    if (Registry::queryValue(RegRoot::LocalMachine,
                             QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                             QStringLiteral("EnableLUA"), value)
        != plat::RegOk)
        return false;
    return value.type == RegType::DWord && value.number == 1;
}

bool Is64BitWindows()
{
    const QString variable = QStringLiteral("%ProgramW6432%");
    const QString expanded = plat::expandEnvironment(variable);
    // Expansion leaves an undefined %NAME% as it stands, so text that comes back unchanged means
    // the variable is not set.
    return expanded.isEmpty() || expanded != variable;
}

bool RegWriteShellVerb(RegRoot root, const QString& verbKeyPath, const QString& label,
                       const QString& commandLine, bool bCreate)
{
    plat::RegistryBatch batch;
    // Removal comes before the argument checks, so it needs neither a label nor a command line.
    if (!bCreate) {
        Registry::deleteTree(root, verbKeyPath);
        return true;
    }
    if (verbKeyPath.isEmpty() || commandLine.isEmpty())
        return false;
    if (Registry::createKey(root, verbKeyPath) != plat::RegOk)
        return true; // a verb that cannot be written is simply missing
    if (!label.isEmpty())
        Registry::setValue(root, verbKeyPath, QString(), RegValue::fromString(label));
    Registry::setValue(root, verbKeyPath + QStringLiteral("\\command"), QString(), RegValue::fromString(commandLine));
    return true;
}

QString AppProfileKeyPath()
{
    QString company = QCoreApplication::organizationName();
    if (company.isEmpty())
        company = QStringLiteral("Varrick");
    return QStringLiteral("Software\\") + company + u'\\' + QCoreApplication::applicationName();
}
