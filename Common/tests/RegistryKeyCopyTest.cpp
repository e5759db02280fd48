/*
 * Runs the registry copy, rename, delete and lookup functions against a registry seeded by the
 * fixture and checks both the resulting keys and the log lines. Most key checks work by
 * comparison: dump() turns a key tree into sorted lines with names relative to its top, so a
 * source and its copy give equal lists wherever they sit. The log is read through takeLog(), which
 * empties it, so a test calls it once to drop earlier lines before the call whose lines it
 * compares. Within a test the steps build on each other, as a key renamed or filled in one step is
 * the input of the next.
 */
#include "Common/registry/RegistryKeyCopy.h"

#include "Common/log/ProgramLog.h"
#include "Common/tests/CommonTestUtil.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

// Lies two levels below Software, so that a test can name its parent key as a target and can
// rename it to a place under another parent.
const QString kSource = QStringLiteral("Software\\Varrick\\Source");

// Every key below path (relative names) with its values as "name=type:data", sorted.
QStringList dump(RegRoot root, const QString& path)
{
    // For the tree made by seedTree() this ends up with five lines: the default value and Count at
    // the top, Child/List, Child\Grand/Blob and Empty/(empty). A "/" parts the key from the value
    // name, while "\" parts keys, so a value and a sub-key of the same name stay apart.
    QStringList out;
    std::function<void(const QString&)> walk = [&](const QString& rel) {
        const QString full = rel.isEmpty() ? path : path + u'\\' + rel;
        for (const QString& name : Registry::enumValues(root, full)) {
            RegValue v;
            Registry::queryValue(root, full, name, v);
            // Picks the field of RegValue that belongs to the type. A binary value is written as
            // hex, so the bytes 1 and 2 become 0102, and the strings of a list are joined by "|",
            // so a and b become a|b.
            const QString data = v.type == RegType::MultiString ? v.strings.join(u'|')
                : v.type == RegType::Binary                     ? QString::fromLatin1(v.bytes.toHex())
                : v.type == RegType::DWord || v.type == RegType::QWord ? QString::number(v.number)
                                                                       : v.text;
            // The type number is part of the line, so a copy that kept the text but turned an
            // expandable string into a plain one would still differ.
            out << rel + u'/' + name + u'=' + QString::number(int(v.type)) + u':' + data;
        }
        for (const QString& key : Registry::enumKeys(root, full))
            walk(rel.isEmpty() ? key : rel + u'\\' + key);
        // A key without values and sub-keys would leave no trace in the list, so a copy that
        // forgot it would look complete. A key that has either is already shown by the lines of
        // its values or children.
        if (Registry::enumValues(root, full).isEmpty() && Registry::enumKeys(root, full).isEmpty())
            out << rel + QStringLiteral("/(empty)");
    };
    // A missing key gives an empty list, unlike an existing but empty key, which gives the single
    // line "/(empty)".
    if (Registry::keyExists(root, path))
        walk(QString());
    // Sorting last makes the result independent of the order in which the registry lists names,
    // which may differ between a source and its copy.
    out.sort();
    return out;
}

// Covers the shapes a tree copy has to handle: an unnamed default value, values of four types, a
// sub-key two levels down that holds data, and a sub-key that holds nothing. Tests rely on the
// five lines dump() makes of it.
void seedTree(RegRoot root, const QString& path)
{
    Registry::setValue(root, path, QString(), RegValue::fromString(QStringLiteral("default")));
    Registry::setValue(root, path, QStringLiteral("Count"), RegValue::fromDWord(3));
    Registry::setValue(root, path + QStringLiteral("\\Child"), QStringLiteral("List"),
                       RegValue::fromMultiString({QStringLiteral("a"), QStringLiteral("b")}));
    Registry::setValue(root, path + QStringLiteral("\\Child\\Grand"), QStringLiteral("Blob"),
                       RegValue::fromBinary("\x01\x02"));
    Registry::createKey(root, path + QStringLiteral("\\Empty"));
}

} // namespace

// Gives each test a freshly seeded source tree and a log file of its own. Members are constructed
// before SetUp() runs, so the seeding finds m_registry in place. They are destroyed in reverse
// order, so m_log goes before m_logDir, the folder that holds its file.
class RegistryKeyCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seedTree(RegRoot::CurrentUser, kSource);
    }
    // The log lines written since the last call.
    QStringList takeLog()
    {
        // Reads the whole file and then removes it, which is what makes the next call start from
        // nothing. This relies on later log lines going to a new file at the same path. When
        // nothing was logged since, the file is missing, the open fails and the list stays empty.
        QFile f(g_szLogFile);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        f.close();
        QFile::remove(g_szLogFile);
        return lines;
    }

    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_logDir;
    commontest::ScopedLog m_log{m_logDir.file("test.log"), false};
};

TEST_F(RegistryKeyCopyTest, CopiesAndRenamesAKeyTree)
{
    const QStringList tree = dump(RegRoot::CurrentUser, kSource);
    // Stops the test if seeding or dump() went wrong, since the comparisons below would also hold
    // between two empty lists.
    ASSERT_EQ(tree.size(), 5);

    EXPECT_TRUE(RegCopyKey(HKEY_CURRENT_USER, kSource, QStringLiteral("Software\\Varrick\\Copy"), false));
    EXPECT_EQ(dump(RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Copy")), tree);
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource), tree) << "the source stays";

    // The new parent, Software\Other, does not exist yet, so the rename has to create it.
    // Afterwards the tree must be found under the new name and no longer under the old one.
    EXPECT_TRUE(RegRenameKeyEx(HKEY_CURRENT_USER, kSource, QStringLiteral("Software\\Other\\Renamed")));
    EXPECT_EQ(dump(RegRoot::CurrentUser, QStringLiteral("Software\\Other\\Renamed")), tree);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kSource));

    // Moves the tree back with the second rename function, which also restores kSource for the
    // copies that follow.
    EXPECT_TRUE(RegRenameKeyEx2(HKEY_CURRENT_USER, QStringLiteral("Software\\Other\\Renamed"), kSource));
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource), tree);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Other\\Renamed")));

    EXPECT_TRUE(RegCopyKeyEx2(HKEY_CURRENT_USER, kSource, QStringLiteral("Software\\Ex2")));
    EXPECT_EQ(dump(RegRoot::CurrentUser, QStringLiteral("Software\\Ex2")), tree);

    // Takes a root for each side, so the same tree can go from the current user to the local
    // machine. An empty handle as the source root, tried below, makes the call fail.
    EXPECT_TRUE(RegCopyKeyTree64(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kSource, QStringLiteral("Software\\Zandrel")));
    EXPECT_EQ(dump(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel")), tree) << "across roots";
    EXPECT_FALSE(RegCopyKeyTree64(RegKeyHandle{}, HKEY_LOCAL_MACHINE, kSource, QStringLiteral("Software\\Z")));
}

TEST_F(RegistryKeyCopyTest, CopyKeyRefusalsAndDeleteFirst)
{
    const QStringList tree = dump(RegRoot::CurrentUser, kSource);
    // Drops what was logged up to here, so the lists compared below hold just the lines of the
    // call before them.
    takeLog();

    // Registry key names ignore case, so the upper-case path names the source itself. The log line
    // shows both paths as they were given.
    EXPECT_FALSE(RegCopyKey(HKEY_CURRENT_USER, kSource, kSource.toUpper(), false));
    EXPECT_EQ(takeLog(), QStringList({"RegCopyKey: Key source " + kSource + " is same as Key target "
                                      + kSource.toUpper() + ". They can't be same."}));

    EXPECT_FALSE(RegCopyKey(HKEY_USERS, kSource, QStringLiteral("Software\\X"), false));
    EXPECT_EQ(takeLog(), QStringList()) << "another root: no log line, nothing touched";
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\X")));

    // With a missing source the call must fail before it creates the target. The log line is
    // compared up to the error number 2, which Windows uses for "file not found"; the message text
    // after it is left open.
    EXPECT_FALSE(RegCopyKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Missing"), QStringLiteral("Software\\X"), false));
    const QStringList missing = takeLog();
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing[0].startsWith("RegCopyKey: Key source Software\\Missing doesn't exist.\tErrorCode: [2]="));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\X")));

    // Without delete-first the copy merges into what the target has; with it the target is new.
    const QString target = QStringLiteral("Software\\Target");
    // Gives the target a value the source does not have. The merge leaves five lines from the
    // source plus Old, six in total; the later copy with delete-first brings it back to the five
    // of the source.
    Registry::setValue(RegRoot::CurrentUser, target, QStringLiteral("Old"), RegValue::fromDWord(1));
    EXPECT_TRUE(RegCopyKey(HKEY_CURRENT_USER, kSource, target, false));
    EXPECT_EQ(dump(RegRoot::CurrentUser, target).size(), tree.size() + 1);
    takeLog();
    EXPECT_TRUE(RegCopyKey(HKEY_CURRENT_USER, kSource, target, true));
    EXPECT_EQ(dump(RegRoot::CurrentUser, target), tree);
    // The line about the delete is written when it succeeds too, and the part after the colon
    // carries the outcome. It is the one line logged, so a successful copy adds none of its own.
    EXPECT_EQ(takeLog(), QStringList({"Can't Delete Software\\Target.: OK"}));

    // The target is the parent of the source here. The dump afterwards shows that the refusal
    // comes before anything is deleted.
    EXPECT_FALSE(RegCopyKey(HKEY_CURRENT_USER, kSource, QStringLiteral("Software\\Varrick"), true))
        << "deleting the target first would delete the source";
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource), tree);

    // Inner is created inside the source before the source is listed, so the copy meets it as an
    // empty sub-key and copies it once, as Inner\Inner. If the walk listed keys again after
    // writing, it would find its own output and go on without end.
    EXPECT_TRUE(RegCopyKey(HKEY_CURRENT_USER, kSource, kSource + QStringLiteral("\\Inner"), false))
        << "a copy into its own sub-key ends";
    // The extra line can be appended without sorting, because "Inner" comes after "Empty", the
    // last name in the sorted tree.
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource + QStringLiteral("\\Inner")),
              QStringList(tree) << QStringLiteral("Inner/(empty)"))
        << "it holds the source as it was, with the empty target made just before";
}

TEST_F(RegistryKeyCopyTest, CopiesBelowWow6432Node)
{
    // The fixture seeds the current user's root, so this test seeds a tree of its own under the
    // local machine.
    const QString wow = QStringLiteral("Software\\Wow6432Node\\Varrick\\A");
    seedTree(RegRoot::LocalMachine, wow);
    // The registry view follows from the path: one that runs through Wow6432Node selects the
    // 32-bit view, another path the 64-bit view.
    EXPECT_EQ(RegViewForPath(wow), KEY_WOW64_32KEY);
    EXPECT_EQ(RegViewForPath(QStringLiteral("Software\\Varrick")), KEY_WOW64_64KEY);
    EXPECT_TRUE(RegCopyKey(HKEY_LOCAL_MACHINE, wow, QStringLiteral("Software\\Wow6432Node\\Varrick\\B"), false));
    EXPECT_EQ(dump(RegRoot::LocalMachine, QStringLiteral("Software\\Wow6432Node\\Varrick\\B")),
              dump(RegRoot::LocalMachine, wow));
}

TEST_F(RegistryKeyCopyTest, RenameThatCannotCopyKeepsTheSource)
{
    const QStringList tree = dump(RegRoot::CurrentUser, kSource);
    takeLog();
    // The lower-case path names the same key, so the copy step is refused. A rename is a copy
    // followed by deleting the source, and the delete must not run when the copy failed, or the
    // tree would be lost.
    EXPECT_FALSE(RegRenameKeyEx(HKEY_CURRENT_USER, kSource, kSource.toLower()));
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource), tree);
    // Looks for the line among others instead of comparing the whole log, since RegCopyKey()
    // writes its own line about the equal paths first.
    EXPECT_TRUE(takeLog().contains("RegRenameKeyEx: RegCopyKey( \"" + kSource + "\" to \"" + kSource.toLower()
                                   + "\" failed."));

    // RegCopyKey() accepts a target below the source, so the rename functions need a check of
    // their own. The unchanged dump shows that they refuse before copying, as not even an empty
    // Sub key is left.
    EXPECT_FALSE(RegRenameKeyEx(HKEY_CURRENT_USER, kSource, kSource + QStringLiteral("\\Sub")))
        << "a target inside the source would be deleted with it";
    EXPECT_FALSE(RegRenameKeyEx2(HKEY_CURRENT_USER, kSource, kSource + QStringLiteral("\\Sub")));
    EXPECT_EQ(dump(RegRoot::CurrentUser, kSource), tree);

    // Deleting reports an error code and not a bool. An empty path would stand for the root key
    // itself, so it is turned down as an invalid parameter.
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, QStringLiteral("Software\\Missing")), long(plat::RegNotFound));
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, QString()), long(plat::RegInvalidParameter)) << "never a root";
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, kSource), 0);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kSource));
    // Gone holds a sub-key, so this also shows that the function without a root argument removes a
    // whole tree.
    Registry::createKey(RegRoot::CurrentUser, QStringLiteral("Software\\Gone\\Deep"));
    EXPECT_EQ(RegDeleteKeyHKCU(QStringLiteral("Software\\Gone")), 0);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Gone")));
}

TEST_F(RegistryKeyCopyTest, RenameValueKeepsTypeAndData)
{
    // Each round stores a value as Old, renames it to New and expects the same type and data
    // there. The number tests after the loop need a key without other values, which the clean-up
    // at the end of each round provides.
    const QString key = QStringLiteral("Software\\Values");
    struct Case {
        RegValue value;
        const char* typeText;
    };
    // The binary value gets an explicit length because its first byte is zero, where a plain C
    // string would end. The 64-bit number is 2 to the power of 40, which a copy through 32 bits
    // would turn into 0.
    const QList<Case> cases = {
        {RegValue::fromString(QStringLiteral("text")), "REG_SZ"},
        {RegValue::fromString(QStringLiteral("%PATH%"), RegType::ExpandString), "REG_EXPAND_SZ"},
        {RegValue::fromMultiString({QStringLiteral("x"), QStringLiteral("y")}), "REG_MULTI_SZ"},
        {RegValue::fromBinary(QByteArray("\0\1", 2)), "REG_BINARY"},
        {RegValue::fromDWord(42), "REG_DWORD"},
        {RegValue::fromQWord(1ull << 40), "REG_QWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeText);
        Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("Old"), c.value);
        takeLog();
        EXPECT_TRUE(RegRenameValueName(HKEY_CURRENT_USER, key, QStringLiteral("Old"), QStringLiteral("New"), true));
        RegValue moved;
        EXPECT_EQ(Registry::queryValue(RegRoot::CurrentUser, key, QStringLiteral("New"), moved), 0);
        EXPECT_EQ(moved, c.value);
        // A rename must not leave the value under both names. Querying the old name now has to
        // report that it is not found.
        EXPECT_EQ(Registry::queryValue(RegRoot::CurrentUser, key, QStringLiteral("Old"), moved), long(plat::RegNotFound));
        const QStringList log = takeLog();
        // Log lines are checked by position: the call with its arguments first, the type found by
        // the second query fourth, the result last. value() gives an empty string for an index out
        // of range, so a short log fails the comparison and does not crash the test.
        EXPECT_EQ(log.value(0), "RegRenameValueName: (\"" + key + "\", \"Old\", \"New\", 64bit)");
        EXPECT_EQ(log.value(3), QStringLiteral("RegRenameValueName: RegQueryValueEx(Old %1) 2nd: OK").arg(c.typeText));
        EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("RegRenameValueName: returning...: OK"));
        // Without this, New would still exist in the next round, and a rename that did nothing
        // could pass on the data left there.
        Registry::deleteValue(RegRoot::CurrentUser, key, QStringLiteral("New"));
    }

    // Value names ignore case, so "name" and "NAME" are one value. Writing the new name and then
    // deleting the old one would delete what was just written; the single entry NAME shows that
    // the value survives and takes the new spelling.
    Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("name"), RegValue::fromDWord(1));
    EXPECT_TRUE(RegRenameValueName(HKEY_CURRENT_USER, key, QStringLiteral("name"), QStringLiteral("NAME"), false));
    EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, key), QStringList({"NAME"})) << "a change of case only";
    EXPECT_TRUE(RegRenameValueName(HKEY_CURRENT_USER, key, QStringLiteral("NAME"), QStringLiteral("NAME"), false));
    EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, key), QStringList({"NAME"})) << "the same name keeps it";

    EXPECT_FALSE(RegRenameValueName(HKEY_CURRENT_USER, key, QStringLiteral("Missing"), QStringLiteral("X"), true));
    // Drops the lines of the failed rename above, so that index 1 below is the second line of the
    // call with the empty root.
    takeLog();
    EXPECT_FALSE(RegRenameValueName(RegKeyHandle{}, key, QStringLiteral("NAME"), QStringLiteral("X"), true));
    EXPECT_EQ(takeLog().value(1), QStringLiteral("RegRenameValueName: null root. Cannot proceed"));
}

TEST_F(RegistryKeyCopyTest, CopyValueReportsOnlyWhatItCopied)
{
    // RegCopyValue() works on two open keys, not on a root and a path, so both are created here
    // and filled through their handles.
    const RegKeyHandle source = RegCreate(HKEY_CURRENT_USER, QStringLiteral("Software\\From"), KEY_ALL_ACCESS);
    const RegKeyHandle target = RegCreate(HKEY_CURRENT_USER, QStringLiteral("Software\\To"), KEY_ALL_ACCESS);
    source.set(QStringLiteral("sz"), RegValue::fromString(QStringLiteral("new")));
    source.set(QStringLiteral("expand"), RegValue::fromString(QStringLiteral("%X%"), RegType::ExpandString));
    target.set(QStringLiteral("sz"), RegValue::fromString(QStringLiteral("old")));
    target.set(QStringLiteral("expand"), RegValue::fromString(QStringLiteral("other")));

    struct Case {
        const char* name;
        bool keep;
        bool expected;
        QString targetAfter;
        const char* why;
    };
    // The cases share one target and run in order. For sz, the first leaves "old" in place and the
    // second overwrites it with "new". For expand, the target's "other" survives both: first
    // because existing values are kept, then because the type is not copied. Keeping an existing
    // value counts as success.
    const QList<Case> cases = {
        {"sz", true, true, "old", "keep-existing leaves the target's value"},
        {"sz", false, true, "new", "copied"},
        {"expand", true, true, "other", "keep-existing: the target has one"},
        {"expand", false, false, "other", "a REG_EXPAND_SZ is not copied, and that is no success"},
        {"missing", false, false, QString(), "nothing to copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RegCopyValue(source, target, QString::fromUtf8(c.name), c.keep), c.expected);
        // A fresh value for each case, so a query that finds nothing leaves the text empty, as the
        // "missing" case expects, and not the text of the case before.
        RegValue after;
        target.query(QString::fromUtf8(c.name), after);
        EXPECT_EQ(after.text, c.targetAfter);
    }
    EXPECT_FALSE(RegCopyValue(RegKeyHandle{}, target, QStringLiteral("sz"), false));
}

TEST_F(RegistryKeyCopyTest, CopyAllValuesAndValueLists)
{
    const QString from = QStringLiteral("Software\\From");
    Registry::setValue(RegRoot::CurrentUser, from, QStringLiteral("a"), RegValue::fromDWord(1));
    Registry::setValue(RegRoot::CurrentUser, from, QStringLiteral("b"), RegValue::fromBinary("b"));
    Registry::setValue(RegRoot::CurrentUser, from + QStringLiteral("\\Sub"), QStringLiteral("x"), RegValue::fromDWord(5));
    Registry::setValue(RegRoot::CurrentUser, from + QStringLiteral("\\Sub"), QStringLiteral("y"), RegValue::fromDWord(6));

    EXPECT_TRUE(RegCopyAllValues(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, from, QStringLiteral("Software\\To"), false));
    EXPECT_EQ(Registry::enumValues(RegRoot::LocalMachine, QStringLiteral("Software\\To")), QStringList({"a", "b"}));

    // The 64-bit number is a type the copy leaves out. With z listed after q, the target gets a, b
    // and z while the call returns false: one failure does not stop the loop, and a later success
    // does not hide it.
    Registry::setValue(RegRoot::CurrentUser, from, QStringLiteral("q"), RegValue::fromQWord(1));
    Registry::setValue(RegRoot::CurrentUser, from, QStringLiteral("z"), RegValue::fromDWord(9));
    EXPECT_FALSE(RegCopyAllValues(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, from, QStringLiteral("Software\\To2"), false))
        << "a value left behind is reported, even before a last value that was copied";
    EXPECT_EQ(Registry::enumValues(RegRoot::LocalMachine, QStringLiteral("Software\\To2")), QStringList({"a", "b", "z"}));
    EXPECT_FALSE(RegCopyAllValues(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, from + QStringLiteral("\\None"),
                                  QStringLiteral("Software\\To3"), false));

    struct Case {
        const char* list;
        bool expected;
        QStringList copied;
        const char* why;
    };
    // The first entry of a list names the sub-key and the rest name its values, parted by
    // semicolons. A failure is not undone: "Sub;x;nope" returns false, yet x has been copied. An
    // empty entry ends the list quietly, so y is not reached and the result is still true.
    const QList<Case> cases = {
        {"Sub;x", true, {"x"}, "one value of the sub-key"},
        {"Sub;x;;y", true, {"x"}, "an empty entry ends the list"},
        {"Sub", true, {}, "the sub-key alone"},
        {"Sub;x;nope", false, {"x"}, "a value that is not there"},
        {"Nope;x", false, {}, "a sub-key that is not there"},
        {"", false, {}, "nothing"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case writes to its own key, List0 to List5, so a value copied by an earlier case
        // cannot pass for the result of a later one.
        const QString target = QStringLiteral("Software\\List%1").arg(n++);
        EXPECT_EQ(RegCopyValueList(HKEY_CURRENT_USER, HKEY_CURRENT_USER, from, target, QString::fromUtf8(c.list), false),
                  c.expected);
        // Takes the part before the first semicolon, since the values land in a sub-key of the
        // target with the same name. For "Sub;x;nope" the check reads Software\List3\Sub.
        const QString sub = QString::fromUtf8(c.list).section(u';', 0, 0);
        EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, target + u'\\' + sub), c.copied);
    }

    RegDeleteValueList(HKEY_CURRENT_USER, from, QStringLiteral("Sub;x"));
    EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, from + QStringLiteral("\\Sub")), QStringList({"y"}));
    // A semicolon parts the entries of a value list, so this name would fall into two if the names
    // went through such a list. Deleting all values must take it whole, and must leave the
    // sub-keys in place.
    Registry::setValue(RegRoot::CurrentUser, from, QStringLiteral("semi;colon"), RegValue::fromDWord(1));
    RegDeleteAllValuesOfKey(HKEY_CURRENT_USER, from);
    EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, from), QStringList()) << "a name holding ; too";
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, from + QStringLiteral("\\Sub")));
}

TEST_F(RegistryKeyCopyTest, MostRecentlyUsedValues)
{
    const QString key = QStringLiteral("Software\\Varrick\\Tabrith\\Recent");
    // Holds an entry beforehand to show both outcomes: a missing key leaves the array as it was,
    // while a successful read replaces its content, so "kept" is gone afterwards.
    QStringList array = {"kept"};
    EXPECT_EQ(RegReadValuesToArray(key, array), long(plat::RegNotFound));
    EXPECT_EQ(array, QStringList({"kept"}));

    Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("MRU01"), RegValue::fromString(QStringLiteral("/a")));
    // This value has a longer name than the others, and the next has 300 characters of data. Both
    // come back as empty strings and are not dropped, so the positions of the other entries hold:
    // /a stays first and /d fourth.
    Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("LongerThan10"), RegValue::fromString(QStringLiteral("/b")));
    Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("MRU03"), RegValue::fromString(QString(300, u'c')));
    Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("MRU04"), RegValue::fromString(QStringLiteral("/d")));
    EXPECT_EQ(RegReadValuesToArray(key, array), 0);
    EXPECT_EQ(array, QStringList({"/a", "", "", "/d"}));

    struct Case {
        QStringList data;
        const char* prefix;
        bool keepEmpty;
        QStringList after;
        QString result;
        const char* why;
    };
    // The result is the last entry that stays. Removing "/home" from /tmp/a, /HOME/b and /tmp/c
    // leaves two entries and returns /tmp/c. An empty prefix matches nothing by itself; what it
    // drops are the empty entries, and those stay when keepEmpty is set. An empty result can
    // therefore mean that nothing is left or that the last entry is empty.
    const QList<Case> cases = {
        {{"/tmp/a", "/HOME/b", "/tmp/c"}, "/home", false, {"/tmp/a", "/tmp/c"}, "/tmp/c", "prefix without case"},
        {{"/x", "", "/y"}, "", false, {"/x", "/y"}, "/y", "empty data goes without keep-empty"},
        {{"/x", "", "/y", ""}, "", true, {"/x", "", "/y", ""}, "", "kept with it, and the last kept is empty"},
        {{"/p1", "/p2"}, "/p", false, {}, "", "all removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears the entries of the case before, which could outnumber those of this one and would
        // otherwise be read along with them.
        Registry::deleteTree(RegRoot::CurrentUser, key);
        for (int i = 0; i < c.data.size(); ++i)
            Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("MRU%1").arg(i + 1),
                               RegValue::fromString(c.data[i]));
        EXPECT_EQ(RegRemoveMRUEntriesByPrefix(key, QString::fromUtf8(c.prefix), c.keepEmpty), c.result);
        QStringList after;
        RegReadValuesToArray(key, after);
        EXPECT_EQ(after, c.after);
    }
    EXPECT_EQ(RegRemoveMRUEntriesByPrefix(QStringLiteral("Software\\Nope"), {}, false), QString());
}

TEST_F(RegistryKeyCopyTest, LookupsByPartialNames)
{
    const QString services = QStringLiteral("SYSTEM\\CurrentControlSet\\Services");
    Registry::setValue(RegRoot::LocalMachine, services + QStringLiteral("\\XAbCdef"), QStringLiteral("ImagePath"),
                       RegValue::fromString(QStringLiteral("/usr/bin/xabc")));
    Registry::createKey(RegRoot::LocalMachine, services + QStringLiteral("\\Other"));
    takeLog();
    // The part is searched without regard to case, and the name found comes back in lower case:
    // XAbCdef is returned as xabcdef. That still opens the key, since key names ignore case.
    EXPECT_EQ(xu_RegEnumKey(HKEY_LOCAL_MACHINE, services, QStringLiteral("abc"), true), QStringLiteral("xabcdef"));
    EXPECT_EQ(xu_RegEnumKey(HKEY_LOCAL_MACHINE, services, QStringLiteral("zzz"), false), QString());
    // One line for two lookups: the one that found its key logged nothing.
    EXPECT_EQ(takeLog(), QStringList({"Cannot find the partially matching \"zzz\" service in "
                                      "SYSTEM\\CurrentControlSet\\Service"}));
    // Joins both steps, finding the sub-key by a part of its name and reading a value from it. The
    // function below takes the full path and does not search.
    EXPECT_EQ(xu_RegQueryStringValueEnumKey(HKEY_LOCAL_MACHINE, services, QStringLiteral("ABC"),
                                            QStringLiteral("ImagePath"), true),
              QStringLiteral("/usr/bin/xabc"));
    EXPECT_TRUE(takeLog().contains("xu_RegQueryStringValueEnumKey:: RegQueryValueEx( \"" + services
                                   + "\\xabcdef\" ImagePath=\"/usr/bin/xabc\" ): OK"));
    EXPECT_EQ(xu_RegQueryStringValue(HKEY_LOCAL_MACHINE, services + QStringLiteral("\\XAbCdef"),
                                     QStringLiteral("ImagePath"), true),
              QStringLiteral("/usr/bin/xabc"));
    EXPECT_EQ(xu_RegQueryStringValue(HKEY_LOCAL_MACHINE, services + QStringLiteral("\\Other"),
                                     QStringLiteral("ImagePath"), true),
              QString());

    const QString uninstall = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    Registry::setValue(RegRoot::LocalMachine, uninstall + QStringLiteral("\\{A}"), QStringLiteral("DisplayName"),
                       RegValue::fromString(QStringLiteral("Gadget Pro")));
    Registry::setValue(RegRoot::LocalMachine, uninstall + QStringLiteral("\\{B}"), QStringLiteral("DisplayName"),
                       RegValue::fromString(QStringLiteral("Widget Suite 3")));
    Registry::setValue(RegRoot::LocalMachine, uninstall + QStringLiteral("\\{B}"), QStringLiteral("UninstallString"),
                       RegValue::fromString(QStringLiteral("/opt/widget/uninstall")));
    Registry::setValue(RegRoot::LocalMachine, uninstall + QStringLiteral("\\{C}"), QStringLiteral("DisplayName"),
                       RegValue::fromString(QStringLiteral("widget helper")));
    takeLog();
    // "WIDGET" fits the display names of both {B} and {C} when case is ignored; the string
    // expected is the one stored under {B}.
    EXPECT_EQ(xu_RegFindUninstallString(QStringLiteral("WIDGET")), QStringLiteral("/opt/widget/uninstall"));
    QString subkey;
    EXPECT_EQ(xu_RegFindUninstall_StringValue_HKLMKey(QStringLiteral("helper"), QString(), subkey), QString());
    EXPECT_EQ(subkey, QStringLiteral("{C}")) << "an empty value name only finds the entry";
    // An empty result does not tell whether the entry or just its value is missing, so a caller
    // has to look at subkey. The log does not tell them apart either: the line below is written
    // although {A} was found.
    EXPECT_EQ(xu_RegFindUninstall_StringValue_HKLMKey(QStringLiteral("gadget"), QStringLiteral("UninstallString"), subkey),
              QString());
    EXPECT_EQ(subkey, QStringLiteral("{A}")) << "the entry found keeps its name when its value is missing";
    EXPECT_TRUE(takeLog().contains("xu_RegFindUninstall_StringValue_HKLMKey:: Cannot find the partially matching "
                                   "\"gadget\" DisplayName in HKLM\\SW\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));

    const QString products =
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products");
    Registry::setValue(RegRoot::LocalMachine, products + QStringLiteral("\\P1\\InstallProperties"),
                       QStringLiteral("DisplayName"), RegValue::fromString(QStringLiteral("Widget Suite 3")));
    Registry::setValue(RegRoot::LocalMachine, products + QStringLiteral("\\P1\\InstallProperties"),
                       QStringLiteral("LocalPackage"), RegValue::fromString(QStringLiteral("/var/cache/1a2b.msi")));
    // This product has no InstallProperties sub-key. The search for "none" matches nothing and so
    // has to get past it, in whatever order the products are listed.
    Registry::createKey(RegRoot::LocalMachine, products + QStringLiteral("\\P0"));
    EXPECT_EQ(xu_RegFindCachedMSI(QStringLiteral("suite")), QStringLiteral("/var/cache/1a2b.msi"));
    EXPECT_EQ(xu_RegFindCachedMSI(QStringLiteral("none")), QString());
}
