/*
 * Checks the registry layer that offers Windows-style calls over the plat::Registry store. The
 * fixture writes a set of typed values under one key straight into the store, and the tests then
 * read them back through the free load functions, CEditorRegKey, raw handles and RegKey. Writes go
 * the other way: they are made through the layer under test and read back by it or by
 * plat::Registry. Failure matters as much as success here, so many cases put a known value in the
 * output first and check what a refused call leaves there.
 */
#include "Common/registry/RegKeyClasses.h"

#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

// SetUp writes the shared values here. Tests that change the tree or need a missing key use other
// paths, so the values below stay as SetUp left them.
const QString kKey = QStringLiteral("Software\\Varrick\\Tabrith\\Editor");

} // namespace

class RegKeyClassesTest : public ::testing::Test {
protected:
    // The order of these writes is part of the fixture: ValueEnumeration expects the names back in
    // just this order, so a value that is added, dropped or moved here changes its expected list
    // too.
    void SetUp() override
    {
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Flags"), RegValue::fromDWord(0x1234));
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Name"), RegValue::fromString(QStringLiteral("abc")));
        // The text is 8 characters long as written, so with its terminator it takes 9 * 2 = 18
        // bytes. The size of 18 expected later therefore also shows that the load hands out the
        // text with %HOME% still in it.
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Path"),
                           RegValue::fromString(QStringLiteral("%HOME%/x"), plat::RegType::ExpandString));
        // No byte of this literal is zero, so it converts to a QByteArray without an explicit
        // length. Blobs with a zero byte in them are built with their size given.
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Blob"), RegValue::fromBinary("\x01\x02\x03"));
        // Stored as one, terminator, two, terminator and a closing terminator: 3 + 1 + 3 + 1 + 1 =
        // 9 UTF-16 units, which is 18 bytes.
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("List"),
                           RegValue::fromMultiString({QStringLiteral("one"), QStringLiteral("two")}));
        // A 64-bit value, there for the refusals: RegValueData has no form for it, and
        // RegKey::ReadDword falls back to its default on it.
        Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Big"), RegValue::fromQWord(1ull << 40));
    }

    // As a member it is constructed before SetUp runs, so it is in place for the first write.
    // GoogleTest builds a new fixture object for each test, which also runs SetUp afresh.
    testsupport::TempRegistry m_registry;
};

TEST_F(RegKeyClassesTest, LoadValueReadsEachTypeAsTheRegistryKeepsIt)
{
    // One stored value and the record expected from loading it. For rows with ok false the type
    // and size are not compared; the old content of the record is checked instead.
    struct Case {
        const char* name;
        bool ok;
        std::uint32_t type;
        std::uint32_t size;
        const char* why;
    };
    const QList<Case> cases = {
        {"Flags", true, REG_DWORD, 4, "a number"},
        {"Name", true, REG_SZ, 8, "abc and its terminator in UTF-16"},
        {"Path", true, REG_EXPAND_SZ, 18, "an expandable string"},
        {"Blob", true, REG_BINARY, 3, "bytes"},
        {"List", true, REG_MULTI_SZ, 18, "one, two, each terminated, and one more"},
        {"Big", false, REG_NONE, 0, "a QWORD is no type of the record"},
        {"Missing", false, REG_NONE, 0, "no such value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegValueData value;
        // A recognisable content from before the load. A successful load has to replace it, type
        // included, and a failed one has to leave both the type and the 99 in place.
        value.SetDword(99);
        EXPECT_EQ(RegLoadValue(HKEY_CURRENT_USER, kKey, QString::fromUtf8(c.name), value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value.type, c.type);
            EXPECT_EQ(value.size(), c.size);
        } else {
            EXPECT_EQ(value.type, REG_DWORD) << "left as it was";
            EXPECT_EQ(value.dword, 99u);
        }
    }
}

TEST_F(RegKeyClassesTest, TypedLoadsAcceptOnlyTheirType)
{
    std::uint32_t number = 7;
    EXPECT_TRUE(RegLoadDword(HKEY_CURRENT_USER, kKey, QStringLiteral("Flags"), number));
    EXPECT_EQ(number, 0x1234u);
    // Set back to 7 so that the two failing loads below start from a value that is not the stored
    // one. The single check after them then covers both: neither the wrong type nor the missing
    // key may touch the output.
    number = 7;
    EXPECT_FALSE(RegLoadDword(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), number)) << "REG_SZ";
    EXPECT_FALSE(RegLoadDword(HKEY_CURRENT_USER, kKey + QStringLiteral("\\Nope"), QStringLiteral("Flags"), number));
    EXPECT_EQ(number, 7u);

    QString text = QStringLiteral("unchanged");
    EXPECT_TRUE(RegLoadStringText(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), text));
    EXPECT_EQ(text, QStringLiteral("abc"));
    // The text load takes a multi-string as well as a plain string, but refuses binary data, as
    // the Blob case below shows.
    EXPECT_TRUE(RegLoadStringText(HKEY_CURRENT_USER, kKey, QStringLiteral("List"), text));
    EXPECT_EQ(text, QStringLiteral("one")) << "the text up to its first terminator";
    text = QStringLiteral("unchanged");
    EXPECT_FALSE(RegLoadStringText(HKEY_CURRENT_USER, kKey, QStringLiteral("Blob"), text));
    EXPECT_EQ(text, QStringLiteral("unchanged"));

    // The last argument is the room in bytes. Three bytes for a three-byte blob is an exact fit
    // and succeeds; with room for two the load fails rather than handing out a part.
    char blob[3] = {};
    EXPECT_TRUE(RegLoadBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("Blob"), blob, 3));
    EXPECT_EQ(QByteArray(blob, 3), QByteArray("\x01\x02\x03"));
    EXPECT_FALSE(RegLoadBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("Blob"), blob, 2)) << "does not fit";
    EXPECT_FALSE(RegLoadBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), blob, 3)) << "not binary";

    char16_t buffer[4] = {};
    // The size is in bytes, not characters: abc and its terminator need 4 * 2 = 8, which is the
    // whole buffer. With 6 bytes the three letters would fit but the terminator would not, and the
    // load is refused.
    EXPECT_TRUE(RegLoadString(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), buffer, 8));
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("abc"));
    EXPECT_FALSE(RegLoadString(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), buffer, 6)) << "no room for the terminator";

    QStringList list;
    EXPECT_TRUE(RegLoadStringList(HKEY_CURRENT_USER, kKey, QStringLiteral("List"), list));
    EXPECT_EQ(list, QStringList({"one", "two"}));
    QString array[1];
    int count = 0;
    // The count is the number of strings stored, not the number copied, and it is set although the
    // call fails. A caller can learn from it how large the array has to be.
    EXPECT_FALSE(RegLoadStringArray(HKEY_CURRENT_USER, kKey, QStringLiteral("List"), array, 1, &count));
    EXPECT_EQ(count, 2) << "the array is too small for both strings";
}

TEST_F(RegKeyClassesTest, SavesCreateTheSubKeyAndRoundTrip)
{
    // Neither New nor Deep exists yet, so the first save has to create two levels before it can
    // write its value.
    const QString sub = QStringLiteral("Software\\Varrick\\Tabrith\\New\\Deep");
    EXPECT_TRUE(RegSaveString(HKEY_CURRENT_USER, sub, QStringLiteral("S"), QStringLiteral("abc")));
    RegValueData value;
    ASSERT_TRUE(RegLoadValue(HKEY_CURRENT_USER, sub, QStringLiteral("S"), value));
    EXPECT_EQ(value.size(), 8u) << "(length + 1) * 2 bytes";
    QString text;
    EXPECT_TRUE(RegLoadStringText(HKEY_CURRENT_USER, sub, QStringLiteral("S"), text));
    EXPECT_EQ(text.size(), 3);

    // The largest DWORD, with each bit set, shows that the full unsigned range survives the round
    // trip and that this number is not taken for an error mark.
    EXPECT_TRUE(RegSaveDword(HKEY_CURRENT_USER, sub, QStringLiteral("D"), 0xFFFFFFFFu));
    std::uint32_t number = 0;
    EXPECT_TRUE(RegLoadDword(HKEY_CURRENT_USER, sub, QStringLiteral("D"), number));
    EXPECT_EQ(number, 0xFFFFFFFFu);

    // The length is passed separately because the data begins with a zero byte; measured as a C
    // string it would be empty.
    EXPECT_TRUE(RegSaveBinary(HKEY_CURRENT_USER, sub, QStringLiteral("B"), "\0\xFF", 2));
    QByteArray bytes;
    EXPECT_TRUE(RegLoadNewBinary(HKEY_CURRENT_USER, sub, QStringLiteral("B"), bytes));
    EXPECT_EQ(bytes, QByteArray("\0\xFF", 2));

    EXPECT_TRUE(RegSaveStringArray(HKEY_CURRENT_USER, sub, QStringLiteral("M"), QStringList{}));
    ASSERT_TRUE(RegLoadValue(HKEY_CURRENT_USER, sub, QStringLiteral("M"), value));
    EXPECT_EQ(value.size(), 4u) << "an empty list is two terminators";
    // Saved under the same name as the empty list above, so this also shows that a save replaces
    // the earlier value. The blank inside the second string must not split it.
    const QStringList strings = {QStringLiteral("a"), QStringLiteral("b c")};
    EXPECT_TRUE(RegSaveStringArray(HKEY_CURRENT_USER, sub, QStringLiteral("M"), strings));
    QStringList back;
    EXPECT_TRUE(RegLoadNewStringArray(HKEY_CURRENT_USER, sub, QStringLiteral("M"), back));
    EXPECT_EQ(back, strings);

    // The record is filled by hand, with a type the store cannot keep. The save has to report this
    // by returning false.
    RegValueData link;
    link.type = REG_LINK;
    link.block = QByteArray("x\0\0\0", 4);
    EXPECT_FALSE(RegSaveValue(HKEY_CURRENT_USER, sub, QStringLiteral("L"), link)) << "the store has no links";
    EXPECT_FALSE(RegSaveDword(HKEY_USERS, sub, QStringLiteral("D"), 1)) << "a root the store lacks";
}

TEST_F(RegKeyClassesTest, ValueEnumeration)
{
    CEditorRegKey key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKey, KEY_READ));
    QString name;
    RegValueData value;
    QStringList names;
    // FirstValue starts the walk and NextValue carries it on; both return false when there is
    // nothing more to hand out. The type is added to the name as a number so that one list
    // comparison covers names, order and types.
    for (bool more = key.FirstValue(name, value); more; more = key.NextValue(name, value))
        names << name + u':' + QString::number(value.type);
    key.EndEnum();
    EXPECT_EQ(names, QStringList({"Flags:4", "Name:1", "Path:2", "Blob:3", "List:7", "Big:0"}))
        << "a value the record cannot hold is handed out with type 0";

    // The same walk with the free functions, which take the handle on each First and Next call.
    // Two values are enough to see a start, a step and the end.
    const QString twoValues = QStringLiteral("Software\\Two");
    RegSaveDword(HKEY_CURRENT_USER, twoValues, QStringLiteral("a"), 1);
    RegSaveDword(HKEY_CURRENT_USER, twoValues, QStringLiteral("b"), 2);
    const RegKeyHandle two = RegOpen(HKEY_CURRENT_USER, twoValues, KEY_READ);
    ASSERT_TRUE(RegFirstValue(two, name, value));
    EXPECT_EQ(name, QStringLiteral("a"));
    ASSERT_TRUE(RegNextValue(two, name, value));
    EXPECT_EQ(name, QStringLiteral("b"));
    EXPECT_EQ(value.dword, 2u);
    EXPECT_FALSE(RegNextValue(two, name, value));
    RegEndValueEnum();

    // The key exists but holds no values, so the very first call returns false. This differs from
    // a missing key, for which there would be no handle to walk.
    Registry::createKey(RegRoot::CurrentUser, QStringLiteral("Software\\Empty"));
    EXPECT_FALSE(RegFirstValue(RegOpen(HKEY_CURRENT_USER, QStringLiteral("Software\\Empty"), KEY_READ), name, value));
}

TEST_F(RegKeyClassesTest, DeletesCountsAndEditorKey)
{
    const QString tree = QStringLiteral("Software\\Tree");
    // Setting a value at the end of a path also creates the keys leading to it. The tree gets
    // three direct sub-keys, A, B and C, with A1, A2 and C1 further down.
    for (const char* path : {"A\\A1\\A2", "B", "C\\C1"})
        Registry::setValue(RegRoot::CurrentUser, tree + u'\\' + QString::fromUtf8(path), QStringLiteral("v"),
                           RegValue::fromDWord(1));
    Registry::setValue(RegRoot::CurrentUser, tree, QStringLiteral("top"), RegValue::fromDWord(1));

    int keys = -1, values = -1;
    // Only direct children count: A, B and C make 3 keys, without A1, A2 and C1. The one value is
    // top, since each v belongs to a key below.
    EXPECT_TRUE(RegQueryCounts(HKEY_CURRENT_USER, tree, keys, values));
    EXPECT_EQ(keys, 3);
    EXPECT_EQ(values, 1);
    // On failure both counts are set to 0, which shows here because they still hold 3 and 1 from
    // the call before. The typed loads behave otherwise and leave their output alone.
    EXPECT_FALSE(RegQueryCounts(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), keys, values));
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(values, 0);

    // With a value name the value is deleted and its key stays, now without values. With a null
    // name, as in the call for A, the key itself goes together with the levels below it.
    EXPECT_TRUE(RegDeleteEntry(HKEY_CURRENT_USER, tree + QStringLiteral("\\B"), QStringLiteral("v")));
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, tree + QStringLiteral("\\B")));
    EXPECT_TRUE(RegDeleteEntry(HKEY_CURRENT_USER, tree + QStringLiteral("\\A"), QString()));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, tree + QStringLiteral("\\A")));

    CEditorRegKey key;
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope")));
    // Create on a key that already exists opens it and keeps its content: the value top, written
    // before, is still there at the end. The object can be used again after the failed Open.
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, tree));
    // This C1 is a new key directly under the tree, not the C1 inside C, and the save creates it.
    // DeleteSubkeys then has B, C with its child, and C1 to remove.
    EXPECT_TRUE(key.SaveDword(QStringLiteral("C1"), QStringLiteral("n"), 5)) << "with a sub-key";
    std::uint32_t n = 0;
    EXPECT_TRUE(key.LoadDword(QStringLiteral("C1"), QStringLiteral("n"), n));
    EXPECT_EQ(n, 5u);
    EXPECT_TRUE(key.DeleteSubkeys());
    EXPECT_EQ(Registry::enumKeys(RegRoot::CurrentUser, tree), QStringList());
    EXPECT_EQ(Registry::enumValues(RegRoot::CurrentUser, tree), QStringList({"top"})) << "values stay";
    // The value top is still stored, so the failing load after this comes from the closed key and
    // not from a missing value.
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.LoadDword(QStringLiteral("top"), n)) << "no key";
}

TEST_F(RegKeyClassesTest, HandlesKeepTheirAccessAndTheirKey)
{
    const RegKeyHandle readOnly = RegOpen(HKEY_CURRENT_USER, kKey, KEY_READ);
    ASSERT_FALSE(readOnly.isNull());
    // The handle keeps the access it was opened with, and a write through it returns the access
    // error code. Unlike the RegSave functions, set returns a code and not a bool.
    EXPECT_EQ(readOnly.set(QStringLiteral("x"), RegValue::fromDWord(1)), long(plat::RegAccessDenied));

    // The key is deleted behind the back of an open handle. The write must then fail, because
    // recreating the key would undo the deletion without anyone asking for it.
    const RegKeyHandle writable = RegCreate(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone"), KEY_ALL_ACCESS);
    Registry::deleteTree(RegRoot::CurrentUser, QStringLiteral("Software\\Gone"));
    EXPECT_NE(writable.set(QStringLiteral("x"), RegValue::fromDWord(1)), long(plat::RegOk));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Gone")))
        << "a write does not bring a deleted key back";

    EXPECT_TRUE(RegOpen(HKEY_USERS, QStringLiteral("S-1-5-18"), KEY_READ).isNull()) << "a root the store lacks";

    // A null machine name and localhost both give the local registry. Another machine name gives a
    // null handle, so callers have to check the result before using it.
    EXPECT_FALSE(RegConnect(HKEY_LOCAL_MACHINE, QString()).isNull());
    EXPECT_FALSE(RegConnect(HKEY_LOCAL_MACHINE, QStringLiteral("\\\\localhost")).isNull());
    EXPECT_TRUE(RegConnect(HKEY_LOCAL_MACHINE, QStringLiteral("\\\\elsewhere.example")).isNull());

    // The null value name addresses the default value of the key. It is written below
    // Software\\Classes in the machine root and then read through HKEY_CLASSES_ROOT, where the
    // path starts at the extension itself.
    Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Classes\\.txt"), QString(),
                       RegValue::fromString(QStringLiteral("txtfile")));
    QString text;
    EXPECT_TRUE(RegLoadStringText(HKEY_CLASSES_ROOT, QStringLiteral(".txt"), QString(), text));
    EXPECT_EQ(text, QStringLiteral("txtfile")) << "HKCR reads the machine's classes";
}

TEST_F(RegKeyClassesTest, RegKeyReadsWithDefaults)
{
    // These join the values from SetUp; Flags, Name and Big are used below as well.
    Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Two"), RegValue::fromDWord(2));
    // Little-endian bytes 04 00 00 00 are the number 4. The length is given because the literal
    // holds zero bytes.
    Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Four"), RegValue::fromBinary(QByteArray("\x04\0\0\0", 4)));
    Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Twelve"), RegValue::fromString(QStringLiteral("12")));
    Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Float"), RegValue::fromString(QStringLiteral(" 1.5x")));
    // 250 characters and a terminator take 251 * 2 = 502 bytes, well past the 400 that ReadString
    // allows.
    Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Long"), RegValue::fromString(QString(250, u'x')));

    RegKey key;
    ASSERT_TRUE(key.OpenCurrentUser(kKey));
    EXPECT_EQ(key.m_path, kKey);
    struct DwordCase {
        const char* name;
        std::uint32_t expected;
        const char* why;
    };
    // The default of 77 is none of the stored numbers, so a result of 77 can only mean that the
    // value was refused or missing.
    const QList<DwordCase> dwords = {
        {"Two", 2, "a DWORD"},
        {"Four", 4, "four raw bytes"},
        {"Twelve", 77, "text is not a number: the default"},
        {"Big", 77, "a QWORD is not 4 bytes: the default"},
        {"Missing", 77, "missing: the default"},
    };
    for (const DwordCase& c : dwords)
        EXPECT_EQ(key.ReadDword(QString::fromUtf8(c.name), 77), c.expected) << c.why;
    EXPECT_TRUE(key.ReadBool(QStringLiteral("Two"), false)) << "2 is TRUE";
    EXPECT_TRUE(key.ReadBool(QStringLiteral("Missing"), true));
    EXPECT_FALSE(key.ReadBool(QStringLiteral("Missing"), false));
    EXPECT_DOUBLE_EQ(key.ReadFloat(QStringLiteral("Float"), 9), 1.5) << "the number at the start of the text";
    EXPECT_DOUBLE_EQ(key.ReadFloat(QStringLiteral("Flags"), 9), 9) << "no text";
    EXPECT_EQ(key.ReadString(QStringLiteral("Name"), QStringLiteral("d")), QStringLiteral("abc"));
    EXPECT_EQ(key.ReadString(QStringLiteral("Long"), QStringLiteral("d")), QStringLiteral("d")) << "beyond 400 bytes";
    EXPECT_FALSE(key.WriteDword(QStringLiteral("W"), 1)) << "opened with query access only";

    // The size here is in characters, unlike the byte size of RegLoadString. The return value is 0
    // when the stored text was read; otherwise it is the number of characters of the default that
    // were copied. For a size of 5, default is cut to defa, 4 characters and a terminator.
    char16_t buffer[5];
    EXPECT_EQ(key.ReadStringBuf(QStringLiteral("Name"), buffer, 5, QStringLiteral("default")), 0);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("abc"));
    EXPECT_EQ(key.ReadStringBuf(QStringLiteral("Missing"), buffer, 5, QStringLiteral("default")), 4);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("defa")) << "size - 1 characters, terminated";
    EXPECT_EQ(key.ReadStringBuf(QStringLiteral("Long"), buffer, 5, QStringLiteral("dd")), 2) << "too long for the buffer";

    RegKey writer;
    // CreateAllAccess and Open return an error code, with 0 for success, while OpenCurrentUser
    // returns a bool. Swapping one for the other in a condition turns its meaning round.
    ASSERT_EQ(writer.CreateAllAccess(HKEY_CURRENT_USER, QStringLiteral("Software\\Varrick\\RegKey")), 0);
    // A negative int is stored as the DWORD with the same bits, here 0xFFFFFFFE, and the cast to
    // int on reading brings -2 back.
    EXPECT_TRUE(writer.WriteInt(QStringLiteral("I"), -2));
    EXPECT_TRUE(writer.WriteFloat(QStringLiteral("F"), 2.25));
    EXPECT_TRUE(writer.WriteString(QStringLiteral("S"), QStringLiteral("text")));
    EXPECT_EQ(int(writer.ReadDword(QStringLiteral("I"), 0)), -2);
    // Floats are stored as text in the %f form, with six digits after the point, so what is finer
    // than that is lost in storage.
    EXPECT_EQ(writer.ReadString(QStringLiteral("F"), {}), QStringLiteral("2.250000"));
    EXPECT_DOUBLE_EQ(writer.ReadFloat(QStringLiteral("F"), 0), 2.25);
    // A number whose "%f" text is long is stored whole, never cut into another number; too long
    // for the float read, it reads as the default.
    EXPECT_TRUE(writer.WriteFloat(QStringLiteral("Huge"), 1e120));
    // The text has 121 digits, a point and 6 decimals, 128 characters in all, or 258 bytes with
    // the terminator. That is within the limit of ReadString but too long for ReadFloat, which
    // gives its default of 7.
    EXPECT_EQ(writer.ReadString(QStringLiteral("Huge"), {}), QString::asprintf("%f", 1e120));
    EXPECT_DOUBLE_EQ(writer.ReadFloat(QStringLiteral("Huge"), 7), 7);
    EXPECT_EQ(writer.ReadString(QStringLiteral("S"), {}), QStringLiteral("text"));
    writer.Close();
    EXPECT_NE(writer.Open(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), KEY_READ), 0);
}
