// The integer setting reader over every stored form a setting can take.
#include "Common/registry/RegistryInt.h"

#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>
#include <limits>

using plat::RegRoot;
using plat::RegValue;

namespace {

// Each test builds its own TempRegistry before it uses this key.
const QString kSettingsKey = QStringLiteral("Software\\Varrick\\Zandrel\\Settings");
// None of the rows stores 42, so reading it back can only mean that the stored form was refused.
constexpr int kDefault = 42;

TEST(RegReadInt, StoredFormsTable)
{
    testsupport::TempRegistry registry;
    struct Case {
        const char* why;
        RegValue stored;
        int expected;
    };
    // A DWORD is taken bit for bit, so 0x80000000 reads as the smallest int. A QWORD is checked as
    // a 64-bit number instead: the same 0x80000000 is 2^31, one above the largest int, and gives
    // the default. Cut to its low 32 bits, 0x100000005 would read as 5, a plausible but wrong
    // setting. Text must be a whole decimal number within int, apart from blanks around it.
    const Case cases[] = {
        {"a DWORD", RegValue::fromDWord(5), 5},
        {"a DWORD of 0", RegValue::fromDWord(0), 0},
        {"a negative number written as a DWORD", RegValue::fromDWord(static_cast<quint32>(-11)), -11},
        {"the smallest int as a DWORD", RegValue::fromDWord(0x80000000u), std::numeric_limits<int>::min()},
        {"the largest DWORD that is a positive int", RegValue::fromDWord(0x7fffffffu), std::numeric_limits<int>::max()},
        {"a QWORD that fits", RegValue::fromQWord(7), 7},
        {"a negative QWORD that fits", RegValue::fromQWord(static_cast<quint64>(-11)), -11},
        {"a QWORD above int: not cut to its low bits", RegValue::fromQWord(0x100000005ull), kDefault},
        {"a QWORD of 2^31: above int", RegValue::fromQWord(0x80000000ull), kDefault},
        {"a string holding a number", RegValue::fromString(QStringLiteral("12")), 12},
        {"blanks around the number", RegValue::fromString(QStringLiteral("  12\t")), 12},
        {"a signed number in an expandable string", RegValue::fromString(QStringLiteral("-3"), plat::RegType::ExpandString), -3},
        {"hexadecimal text is no number", RegValue::fromString(QStringLiteral("0x10")), kDefault},
        {"trailing text", RegValue::fromString(QStringLiteral("12abc")), kDefault},
        {"a number above int in text", RegValue::fromString(QStringLiteral("4294967295")), kDefault},
        {"an empty string", RegValue::fromString(QString()), kDefault},
        {"a multi-string", RegValue::fromMultiString({QStringLiteral("5")}), kDefault},
        {"four raw bytes", RegValue::fromBinary(QByteArray("\x05\x00\x00\x00", 4)), kDefault},
    };
    for (const Case& c : cases) {
        // Each row overwrites the same value. The test stops if a write fails, since the read
        // after it would otherwise see the form stored by the row before.
        ASSERT_EQ(plat::Registry::setValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Value"), c.stored), plat::RegOk)
            << c.why;
        EXPECT_EQ(RegReadInt(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Value"), kDefault), c.expected) << c.why;
    }
}

TEST(RegReadInt, MissingValueOrKeyReadsTheDefault)
{
    testsupport::TempRegistry registry;
    // At first not even the key exists. The write below creates it with another value, so the next
    // read finds the key but not the name. Its default of -1 shows that a negative default is
    // passed through unchanged.
    EXPECT_EQ(RegReadInt(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Value"), kDefault), kDefault);
    plat::Registry::setValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Other"), RegValue::fromDWord(1));
    EXPECT_EQ(RegReadInt(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Value"), -1), -1);
    EXPECT_EQ(RegReadInt(RegRoot::LocalMachine, kSettingsKey, QStringLiteral("Other"), kDefault), kDefault)
        << "another root is another store";
}

} // namespace
