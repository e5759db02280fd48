/*
 * Checks the registry helpers for recent-entry lists, counted item lists, shell menu verbs and the
 * UAC switch. Most tests put a state into the store, call one helper and compare what is then
 * stored or read back. The two kinds of list run in opposite directions: MRU lists keep the newest
 * entry last under numbered names, while item lists put it first and depend on a stored Count. For
 * MRU lists the number of hive rewrites is compared too, so a change that stores the right list
 * with needless writes still fails.
 */
#include "Common/registry/RegistryHelpers.h"
#include "platform/RegistryHive.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

// Shared by the MRU tests. The table tests delete this key before each case, so no case sees the
// list of the one before.
const QString kListKey = QStringLiteral("Software\\Varrick\\Zandrel\\Recent Folders");

// Stores the entries oldest first as MRU01, MRU02 and so on; the number is padded to two digits.
// An empty list writes nothing and so does not create the key, which is how the missing-key case
// gets its start.
void writeList(const QStringList& entries)
{
    for (int i = 0; i < entries.size(); ++i)
        Registry::setValue(RegRoot::CurrentUser, kListKey, QString::asprintf("MRU%.2d", i + 1),
                           RegValue::fromString(entries.at(i)));
}

// The list as name=data pairs, in enumeration order.
QStringList readRaw()
{
    QStringList out;
    for (const QString& name : Registry::enumValues(RegRoot::CurrentUser, kListKey)) {
        RegValue value;
        Registry::queryValue(RegRoot::CurrentUser, kListKey, name, value);
        out << name + u'=' + value.text;
    }
    return out;
}

// Both ends are included: numbered(2, 20) has 19 entries, and with /new added it is a full list of
// 20.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("/data/folder%1").arg(i);
    return out;
}

// Gives the expected entries the form readRaw returns, numbered from 1 without a gap. Comparing in
// this form checks the value names as well as the texts and their order.
QStringList named(const QStringList& entries)
{
    QStringList out;
    for (int i = 0; i < entries.size(); ++i)
        out << QString::asprintf("MRU%.2d=", i + 1) + entries.at(i);
    return out;
}

} // namespace

class RegistryHelpersTest : public ::testing::Test {
protected:
    testsupport::TempRegistry m_registry;
};

TEST_F(RegistryHelpersTest, SaveMruEntryKeepsNewestLastWithoutDuplicates)
{
    // One call of RegSaveMRUEntry: the stored list before, the entry and limit passed, and the
    // list after. Rows that leave out the last field expect one rewrite.
    struct Case {
        const char* why;
        QStringList before;
        QString entry;
        int max;
        QStringList after;
        quint64 rewrites = 1;  // the list is rewritten as one, or not at all when it stays
    };
    // An example is FOLDER2 entered into folder1 to folder3 with a limit of 3. The old folder2 is
    // taken out first, which leaves two, and the new spelling goes to the end, so the list is at
    // its limit and folder1 stays. Adding before removing would make four and drop folder1
    // wrongly.
    const QList<Case> cases = {
        {"missing key: created with MRU01 only", {}, "/a", 20, {"/a"}},
        {"an equal entry without regard to case moves to the newest place, in its new spelling",
         {"c:\\a", "D:\\B"}, "C:\\A", 20, {"D:\\B", "C:\\A"}},
        {"a full list loses its oldest entry", numbered(1, 20), "/new", 20, numbered(2, 20) << "/new"},
        {"a duplicate in a full list is moved, nothing else is dropped", numbered(1, 3), "/DATA/FOLDER2", 3,
         {"/data/folder1", "/data/folder3", "/DATA/FOLDER2"}},
        {"a list of one", {"/x"}, "/y", 1, {"/y"}},
        {"the newest entry entered again leaves the list and the file alone", {"/a", "/b"}, "/b", 20, {"/a", "/b"}, 0},
        {"so does the newest of a full list", numbered(1, 20), "/data/folder20", 20, numbered(1, 20), 0},
        {"the newest entry in another spelling takes the new one", {"/a", "/b"}, "/B", 20, {"/a", "/B"}},
        {"the newest entry of a list longer than allowed: the oldest go", numbered(1, 3), "/data/folder3", 2,
         numbered(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Registry::deleteTree(RegRoot::CurrentUser, kListKey);
        writeList(c.before);
        // Taken after the list is set up, so that only the rewrites made by the helper are in the
        // difference.
        const quint64 rewrites = plat::reg::hiveRewrites();
        RegSaveMRUEntry(kListKey, c.entry, c.max);
        EXPECT_EQ(plat::reg::hiveRewrites() - rewrites, c.rewrites);
        EXPECT_EQ(readRaw(), named(c.after));
    }
}

TEST_F(RegistryHelpersTest, SaveMruEntryRebuildsAListStoredOtherwiseEvenWhenItsNewestEntryIsEntered)
{
    // A raw value name with a typed value, because writeList can produce neither gaps in the
    // numbering nor values other than plain strings.
    struct Stored {
        const char* name;
        RegValue value;
    };
    struct Case {
        const char* why;
        QList<Stored> before;
        QStringList after;
    };
    // Entered in each case, where it is already the newest entry. The shortcut that leaves an
    // unchanged list alone must not apply here: it has to look at the names and types of the
    // values, not just at the last text.
    const QString b = QStringLiteral("/b");
    const QList<Case> cases = {
        {"a gap in the names is closed", {{"MRU01", RegValue::fromString("/a")}, {"MRU03", RegValue::fromString(b)}},
         {"/a", "/b"}},
        {"an expandable string becomes a plain one",
         {{"MRU01", RegValue::fromString("/a")}, {"MRU02", RegValue::fromString(b, plat::RegType::ExpandString)}},
         {"/a", "/b"}},
        {"a value that is no text goes", {{"MRU01", RegValue::fromDWord(7)}, {"MRU02", RegValue::fromString(b)}}, {"/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Registry::deleteTree(RegRoot::CurrentUser, kListKey);
        for (const Stored& value : c.before)
            Registry::setValue(RegRoot::CurrentUser, kListKey, QString::fromLatin1(value.name), value.value);
        const quint64 rewrites = plat::reg::hiveRewrites();
        RegSaveMRUEntry(kListKey, b, 20);
        EXPECT_EQ(plat::reg::hiveRewrites() - rewrites, 1u);
        EXPECT_EQ(readRaw(), named(c.after));
        // readRaw compares only names and texts, so an expandable string that was left as it is
        // would pass there. The type of the newest value is checked here, under the name its place
        // gives: MRU02 for two entries, MRU01 for one.
        RegValue newest;
        Registry::queryValue(RegRoot::CurrentUser, kListKey, QString::asprintf("MRU%.2d", int(c.after.size())), newest);
        EXPECT_EQ(newest.type, plat::RegType::String);
    }
}

TEST_F(RegistryHelpersTest, LoadMruListAppendsOldestFirstAndLeavesListAloneWithoutKey)
{
    // An entry from before the load shows two things: a missing key leaves the list as it is, and
    // a load later adds to the list instead of replacing it.
    QStringList list{QStringLiteral("kept")};
    RegLoadMRUList(kListKey, list);
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")});

    // The third save moves /one behind /two instead of adding it again, so two entries are loaded,
    // oldest first.
    RegSaveMRUEntry(kListKey, QStringLiteral("/one"), 20);
    RegSaveMRUEntry(kListKey, QStringLiteral("/two"), 20);
    RegSaveMRUEntry(kListKey, QStringLiteral("/one"), 20);
    RegLoadMRUList(kListKey, list);
    EXPECT_EQ(list, (QStringList{"kept", "/two", "/one"}));
}

TEST_F(RegistryHelpersTest, ItemListsPushNewestFirstUpToTheirLimitAndReadBackWhatIsCounted)
{
    const QString key = QStringLiteral("Software\\Varrick\\T\\Files\\Left");
    EXPECT_TRUE(RegLoadItemList(key, 20).isEmpty()) << "no Count, no list";
    // With a limit of 3 the list grows to c, b, a; pushing d puts it in front and drops a.
    for (const char* path : {"a", "b", "c", "d"})
        RegPushItemListEntry(key, QString::fromLatin1(path), 3);
    EXPECT_EQ(RegLoadItemList(key, 20), QStringList({"d", "c", "b"})) << "the oldest falls out past the limit";
    // The limit of a read only shortens what is returned. The stored list keeps its three items,
    // which the push below starts from.
    EXPECT_EQ(RegLoadItemList(key, 2), QStringList({"d", "c"}));

    // A pushed entry that is already listed is listed twice: the list keeps each open in order.
    RegPushItemListEntry(key, QStringLiteral("c"), 3);
    EXPECT_EQ(RegLoadItemList(key, 20), QStringList({"c", "d", "c"}));

    // Items are numbered from 0, so Item_1 is the second place, the d in the list above. The Count
    // still says 3, and the gap is kept so that the later items do not move up.
    plat::Registry::deleteValue(plat::RegRoot::CurrentUser, key, QStringLiteral("Item_1"));
    EXPECT_EQ(RegLoadItemList(key, 20), QStringList({"c", "", "c"})) << "a missing item reads empty, in its place";

    RegSaveItemList(key, {QStringLiteral("x")});
    EXPECT_EQ(RegLoadItemList(key, 20), QStringList({"x"})) << "items past the Count are not read";
    RegSaveItemList(key, {});
    EXPECT_TRUE(RegLoadItemList(key, 20).isEmpty());
}

TEST_F(RegistryHelpersTest, ShellVerbIsWrittenAndRemoved)
{
    const QString verb = QStringLiteral("SOFTWARE\\Classes\\Directory\\shell\\Zandrel");
    RegValue value;

    // The last argument chooses between writing the verb and removing it. Removal of what is not
    // there succeeds and must not create the key on the way.
    EXPECT_TRUE(RegWriteShellVerb(RegRoot::CurrentUser, verb, QString(), QString(), false))
        << "removing a missing verb is no error";
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, verb));
    // A label is given but no command. The call has to refuse before it writes the label, or a
    // menu entry without a command would be left behind.
    EXPECT_FALSE(RegWriteShellVerb(RegRoot::CurrentUser, verb, QStringLiteral("Label"), QString(), true))
        << "an empty command line writes nothing";
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, verb));

    // The label becomes the default value of the verb key and the command line that of its command
    // sub-key. The quotes around %1, which the shell replaces with the chosen path, keep a path
    // with blanks in one argument.
    ASSERT_TRUE(RegWriteShellVerb(RegRoot::CurrentUser, verb, QStringLiteral("Compare with Zandrel"),
                                  QStringLiteral("\"/opt/Zandrel\" \"%1\""), true));
    ASSERT_EQ(Registry::queryValue(RegRoot::CurrentUser, verb, QString(), value), plat::RegOk);
    EXPECT_EQ(value.text, QStringLiteral("Compare with Zandrel"));
    ASSERT_EQ(Registry::queryValue(RegRoot::CurrentUser, verb + QStringLiteral("\\command"), QString(), value),
              plat::RegOk);
    EXPECT_EQ(value.text, QStringLiteral("\"/opt/Zandrel\" \"%1\""));

    // An empty label leaves the menu text as it was and only replaces the command.
    ASSERT_TRUE(RegWriteShellVerb(RegRoot::CurrentUser, verb, QString(), QStringLiteral("/opt/Other"), true));
    Registry::queryValue(RegRoot::CurrentUser, verb, QString(), value);
    EXPECT_EQ(value.text, QStringLiteral("Compare with Zandrel"));
    Registry::queryValue(RegRoot::CurrentUser, verb + QStringLiteral("\\command"), QString(), value);
    EXPECT_EQ(value.text, QStringLiteral("/opt/Other"));

    // The key still has its command sub-key at this point, so the removal has to take the whole
    // tree.
    EXPECT_TRUE(RegWriteShellVerb(RegRoot::CurrentUser, verb, QString(), QString(), false));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, verb));
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, verb, true));
}

TEST_F(RegistryHelpersTest, UacIsOnOnlyForDwordOne)
{
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
    const QString name = QStringLiteral("EnableLUA");
    EXPECT_FALSE(IsUACEnabled()) << "no value";
    Registry::setValue(RegRoot::LocalMachine, key, name, RegValue::fromDWord(1));
    EXPECT_TRUE(IsUACEnabled());
    EXPECT_TRUE(RegKeyExists(RegRoot::LocalMachine, key, true));
    // Any test for a number other than 0 would pass with 1 and fail here: the switch counts as on
    // for exactly 1.
    Registry::setValue(RegRoot::LocalMachine, key, name, RegValue::fromDWord(2));
    EXPECT_FALSE(IsUACEnabled());
    Registry::setValue(RegRoot::LocalMachine, key, name, RegValue::fromString(QStringLiteral("1")));
    EXPECT_FALSE(IsUACEnabled()) << "a text is not the DWORD 1";
}

