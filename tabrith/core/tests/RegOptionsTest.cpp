/*
 * Checks typed option values, single options, the splitting of option names and the store that
 * keeps options in the registry. Registering an option defines it with a default, then either
 * loads the stored value or writes the default. The registry tests work on a temporary registry
 * and look at it from both ends: through the store, and by direct queries that bypass it. That
 * shows where memory and registry may differ, for example after a failed write or an outside
 * change.
 */
#include "tabrith/core/options/TabrithOptions.h"
#include "platform/Registry.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;
using varprop::OptionValue;
namespace Registry = plat::Registry;

namespace {

const QString kSettings = QStringLiteral("Software\\Varrick\\Tabrith\\Settings");

class RegOptionsTest : public ::testing::Test {
protected:
    // Declared before the options, so it is set up first and torn down last; the options never
    // outlive the registry they write to.
    testsupport::TempRegistry registry;
    CRegOptions options;

    // Reads past the store to see what was really written. The status of the query is dropped, so
    // use it for values that are expected to exist.
    RegValue stored(const QString& name)
    {
        RegValue value;
        Registry::queryValue(RegRoot::CurrentUser, kSettings, name, value);
        return value;
    }
};

TEST(OptionValueTest, SettersClearTheOtherFields)
{
    OptionValue value;
    value.SetString(QStringLiteral("x"));
    // A value has one type at a time: setting the number must empty the string, and setting the
    // flag must bring the number back to 0.
    value.SetInt(7);
    EXPECT_EQ(value.GetType(), OptionValue::Int);
    EXPECT_TRUE(value.GetString().isEmpty());
    value.SetBool(true);
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_TRUE(value.GetBool());
    value.Clear();
    EXPECT_EQ(value.GetType(), OptionValue::None);
    EXPECT_FALSE(value.GetBool());
    EXPECT_EQ(value.GetTime().status, OptionValue::TimeNull);
}

TEST(OptionTest, DefineAndSetCheckTypes)
{
    COption option;
    OptionValue none;
    // A value without a type cannot define an option, yet the name is taken over, so the same
    // object can be defined properly afterwards.
    EXPECT_EQ(option.Define(QStringLiteral("a/b"), none), OPT_UNKNOWN_TYPE);
    EXPECT_EQ(option.GetName(), QStringLiteral("a/b"));
    OptionValue i;
    i.SetInt(3);
    ASSERT_EQ(option.Define(QStringLiteral("a/b"), i), OPT_OK);
    OptionValue b;
    b.SetBool(true);
    // The type fixed by the definition wins: the refused flag leaves the 3 in place.
    EXPECT_EQ(option.SetValue(b), OPT_WRONGTYPE);
    EXPECT_EQ(option.GetValue().GetInt(), 3);
    OptionValue i2;
    i2.SetInt(9);
    EXPECT_EQ(option.SetValue(i2), OPT_OK);
    EXPECT_EQ(option.GetValue().GetInt(), 9);
    // Setting 9 changed the current value but not the default, so the reset returns to the 3 given
    // at definition.
    option.ResetToDefault();
    EXPECT_EQ(option.GetValue().GetInt(), 3);
}

TEST(SplitOptionNameTest, Table)
{
    struct Case {
        const char* name;
        const char* key;
        const char* value;
    } cases[] = {
        {"Settings/TabSize", "Settings", "TabSize"},
        {"A/B/C", "A/B", "C"},        // only the last slash splits
        {"Plain", "", "Plain"},       // no slash: the root key itself
        {"/Lead", "", "Lead"},        // the only slash first
    };
    for (const Case& c : cases) {
        QString key, value;
        CRegOptions::SplitOptionName(QString::fromLatin1(c.name), key, value);
        EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.name;
        EXPECT_EQ(value, QString::fromLatin1(c.value)) << c.name;
    }
}

TEST_F(RegOptionsTest, FirstStartWritesTheNineDefaultsAsDWords)
{
    RegisterTabrithOptions(options);
    EXPECT_EQ(options.GetRegistryRoot(), QStringLiteral("Software\\Varrick\\Tabrith\\"));
    const QStringList names = Registry::enumValues(RegRoot::CurrentUser, kSettings);
    // Compares lists, so the order of the values counts as well as their names; a new option or a
    // changed order of registration needs a change here.
    EXPECT_EQ(names, (QStringList{"IgnoreSpace", "IgnoreBlankLines", "IgnoreCase", "AutoSaveWhenExit",
                                  "CreateBackupWhenSave", "EnableSyntaxColor", "DiffColorScheme",
                                  "AllowMixedEOL", "TabSize"}));
    struct Case {
        const QString& option;
        quint32 expected;
    } cases[] = {{OPT::IGNORE_SPACE, 0}, {OPT::SYNTAX_COLOR, 1}, {OPT::DIFF_COLOR_SCHEME, 3}, {OPT::TAB_SIZE, 4},
                 {OPT::ALLOW_MIXED_EOL, 0}};
    for (const Case& c : cases) {
        // Takes the part behind the first slash: Settings/TabSize is looked up as TabSize.
        const RegValue value = stored(c.option.section(u'/', 1));
        EXPECT_EQ(value.type, RegType::DWord) << c.option.toStdString();
        EXPECT_EQ(value.number, c.expected) << c.option.toStdString();
    }
}

TEST_F(RegOptionsTest, StoredValuesAreLoadedAsTheyAre)
{
    // Stored before registration, so these values meet the loading step. A 5 reads as true, and
    // 0xFFFFFFFF becomes -1 because the 32 bits are taken as a signed number.
    Registry::setValue(RegRoot::CurrentUser, kSettings, "EnableSyntaxColor", RegValue::fromDWord(5));
    Registry::setValue(RegRoot::CurrentUser, kSettings, "TabSize", RegValue::fromDWord(0));
    Registry::setValue(RegRoot::CurrentUser, kSettings, "IgnoreSpace", RegValue::fromDWord(0xFFFFFFFF));
    RegisterTabrithOptions(options);
    EXPECT_TRUE(options.GetBoolValue(OPT::SYNTAX_COLOR));
    EXPECT_EQ(options.GetIntValue(OPT::TAB_SIZE), 0); // no range check
    EXPECT_EQ(options.GetIntValue(OPT::IGNORE_SPACE), -1); // signed
    EXPECT_EQ(stored("EnableSyntaxColor").number, 5u); // loading does not rewrite
}

TEST_F(RegOptionsTest, WrongStoredKindKeepsTheDefaultAndIsNotOverwritten)
{
    // The text 8 is not converted to a number: the option keeps its default of 4, and the stored
    // string survives registration.
    Registry::setValue(RegRoot::CurrentUser, kSettings, "TabSize", RegValue::fromString("8"));
    RegisterTabrithOptions(options);
    EXPECT_EQ(options.GetIntValue(OPT::TAB_SIZE), 4);
    EXPECT_EQ(stored("TabSize").type, RegType::String);
}

TEST_F(RegOptionsTest, StoreChecksTypeAndWritesAtOnce)
{
    RegisterTabrithOptions(options);
    // The type is checked before anything changes, which the unchanged 4 below confirms for the
    // tab size.
    EXPECT_EQ(options.StoreBool(OPT::TAB_SIZE, true), OPT_WRONGTYPE);
    EXPECT_EQ(options.StoreInt(OPT::IGNORE_CASE, 1), OPT_WRONGTYPE);
    EXPECT_EQ(options.GetIntValue(OPT::TAB_SIZE), 4);
    // Storing does not define an option; a name must have been registered first.
    EXPECT_EQ(options.StoreInt(QStringLiteral("Settings/Nope"), 1), OPT_NOTFOUND);

    EXPECT_EQ(options.StoreInt(OPT::TAB_SIZE, 8), OPT_OK);
    EXPECT_EQ(stored("TabSize").number, 8u);
    EXPECT_EQ(options.StoreUnsigned(OPT::DIFF_COLOR_SCHEME, std::uint32_t{1}), OPT_OK);
    EXPECT_EQ(stored("DiffColorScheme").number, 1u);

    // A fresh store reads what was written.
    CRegOptions again;
    // Registers the same default of 4, but the stored 8 takes its place.
    RegisterTabrithOptions(again);
    EXPECT_EQ(again.GetIntValue(OPT::TAB_SIZE), 8);
}

TEST_F(RegOptionsTest, FailedWriteKeepsTheNewValueInMemory)
{
    RegisterTabrithOptions(options);
    // Removes the key behind the back of the store, so the next write has no place to go. The
    // error reports the write alone; the new value still counts in memory.
    Registry::deleteTree(RegRoot::CurrentUser, kSettings);
    EXPECT_EQ(options.StoreBool(OPT::IGNORE_CASE, true), OPT_ERR); // key is not re-created
    EXPECT_TRUE(options.GetBoolValue(OPT::IGNORE_CASE));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kSettings));
}

TEST_F(RegOptionsTest, UntypedReadsAndUnknownNames)
{
    RegisterTabrithOptions(options);
    options.StoreBool(OPT::IGNORE_CASE, true);
    // Untyped reads do not convert: the option holds true in its flag, while its number was never
    // set.
    EXPECT_EQ(options.GetIntValue(OPT::IGNORE_CASE), 0); // int field of a bool option
    EXPECT_FALSE(options.GetBoolValue(QStringLiteral("Settings/Missing")));
    EXPECT_EQ(options.GetValue(QStringLiteral("settings/ignorecase")).GetType(), OptionValue::None); // exact names
    int i = 0;
    EXPECT_EQ(options.QueryInt(OPT::IGNORE_CASE, i), OPT_WRONGTYPE);
    EXPECT_EQ(options.QueryInt(QStringLiteral("x"), i), OPT_NOTFOUND);
    bool b = false;
    EXPECT_EQ(options.QueryBool(OPT::IGNORE_CASE, b), OPT_OK);
    EXPECT_TRUE(b);
}

TEST_F(RegOptionsTest, StringsFloatsAndRootValues)
{
    // The root is given without the leading Software, which the store adds itself; the query below
    // finds the value under the full path.
    ASSERT_EQ(options.SetRegistryRoot(QStringLiteral("Varrick\\Tabrith\\")), OPT_OK);
    EXPECT_EQ(options.AddString(QStringLiteral("Plain"), QStringLiteral("abc")), OPT_OK);
    RegValue value;
    ASSERT_EQ(Registry::queryValue(RegRoot::CurrentUser, "Software\\Varrick\\Tabrith", "Plain", value), plat::RegOk);
    EXPECT_EQ(value.text, QStringLiteral("abc"));

    // The stored text has five characters with a NUL in the middle. Reading it stops there and
    // yields two, and the stored value beats the empty default.
    Registry::setValue(RegRoot::CurrentUser, "Software\\Varrick\\Tabrith\\S", "T",
                       RegValue::fromString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")));
    EXPECT_EQ(options.AddString(QStringLiteral("S/T"), QString()), OPT_OK);
    EXPECT_EQ(options.GetStringValue(QStringLiteral("S/T")), QStringLiteral("ab")); // up to the NUL

    OptionValue f;
    f.SetFloat(1.5);
    // Defining comes before writing, so a type the registry cannot take gives an error but still
    // leaves a usable option in memory.
    EXPECT_EQ(options.RegisterOption(QStringLiteral("S/F"), f), OPT_UNKNOWN_TYPE); // cannot be written
    EXPECT_EQ(options.GetValue(QStringLiteral("S/F")).GetFloat(), 1.5);           // but is defined
    // An untyped value leaves no option behind, and the result is OPT_NOTFOUND, not the
    // OPT_UNKNOWN_TYPE that COption::Define returns for it.
    EXPECT_EQ(options.RegisterOption(QStringLiteral("S/N"), OptionValue()), OPT_NOTFOUND);
}

TEST_F(RegOptionsTest, RegisteringTwiceReloadsTheStoredValue)
{
    RegisterTabrithOptions(options);
    options.StoreInt(OPT::TAB_SIZE, 2);
    Registry::setValue(RegRoot::CurrentUser, kSettings, "TabSize", RegValue::fromDWord(8));
    EXPECT_EQ(options.GetIntValue(OPT::TAB_SIZE), 2); // memory is not refreshed by itself
    // Three values compete here: 2 in memory, 8 in the registry and 4 as the given default.
    // Registering again reads the registry, so 8 wins.
    EXPECT_EQ(options.AddInt(OPT::TAB_SIZE, 4), OPT_OK);
    EXPECT_EQ(options.GetIntValue(OPT::TAB_SIZE), 8);
}

} // namespace
