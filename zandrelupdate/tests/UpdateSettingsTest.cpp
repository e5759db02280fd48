// Loading and saving the updater's settings, and its one command-line switch.
#include "zandrelupdate/core/UpdateSettings.h"
#include "zandrelupdate/core/UpdateSwitches.h"

#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

namespace {

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

// GoogleTest builds a new fixture object for each test, so every test below starts with its own
// TempRegistry and puts in the values it needs through Set before loading.
// MissingValuesGetTheirDefaultsWritten relies on that start: it sets nothing and expects the
// defaults.
class UpdateSettingsLoad : public ::testing::Test {
protected:
    void Set(const QString& name, const RegValue& value) { Registry::setValue(m_key.root, m_key.path, name, value); }
    // Gives nullopt for any result other than RegOk, which lets a test tell a missing value from a
    // stored 0. Only the number is returned, so for a text value such as DownloadURL just the
    // presence is meaningful.
    std::optional<quint64> Stored(const QString& name) const
    {
        RegValue value;
        if (Registry::queryValue(m_key.root, m_key.path, name, value) != plat::RegOk)
            return std::nullopt;
        return value.number;
    }

    testsupport::TempRegistry m_registry;
    // Members are initialised in the order they are declared, so the temporary registry is in
    // place before the key is chosen. False gives the key below LocalMachine.
    UpdateSettingsKey m_key = SettingsKeyFor(false);
};

TEST_F(UpdateSettingsLoad, IntervalsAreClampedUnlessOverriddenAndNotWrittenBack)
{
    // The intervals are in minutes. Without the override 2 is raised to 5 and 1000 is lowered to
    // 360; with it both are used as they stand. The last row holds the limits themselves, which
    // must pass unchanged.
    struct Case {
        quint32 updates;
        quint32 notify;
        bool override;
        quint32 usedUpdates;
        quint32 usedNotify;
    } const cases[] = {
        {2, 1000, false, 5, 360},
        {30, 45, false, 30, 45},
        {2, 1000, true, 2, 1000},
        {5, 360, false, 5, 360},
    };
    // The registry is shared by all passes, so each pass sets all three values again; otherwise an
    // override left by one row would decide the next.
    for (const Case& c : cases) {
        Set(QStringLiteral("UpdatesInterval"), RegValue::fromDWord(c.updates));
        Set(QStringLiteral("NotifyInterval"), RegValue::fromDWord(c.notify));
        Set(QStringLiteral("OverrideInterval"), RegValue::fromDWord(c.override ? 1 : 0));
        UpdateSettings settings;
        LoadUpdateSettings(settings, m_key, true);
        // Stored minutes become milliseconds: the first row's 2 is used as 5, giving 5 * 60000 =
        // 300000.
        EXPECT_EQ(settings.updatesIntervalMs, c.usedUpdates * 60000) << c.updates;
        EXPECT_EQ(settings.notifyIntervalMs, c.usedNotify * 60000) << c.notify;
        // Compared with the value put in, not the one used: after the first row the registry must
        // still hold 2 while the settings run with 5.
        EXPECT_EQ(Stored(QStringLiteral("UpdatesInterval")), c.updates) << "a clamped value is not written back";
    }
}

TEST_F(UpdateSettingsLoad, MissingValuesGetTheirDefaultsWritten)
{
    UpdateSettings settings;
    LoadUpdateSettings(settings, m_key, true);
    EXPECT_EQ(settings.downloadUrl, kDefaultDownloadUrl);
    EXPECT_EQ(settings.updatesFlag, 0);
    // An empty optional is not equal to 0u, so this fails if the value was merely defaulted in
    // memory and never written.
    EXPECT_EQ(Stored(QStringLiteral("UpdatesFlag")), 0u);
    EXPECT_EQ(Stored(QStringLiteral("UpdatesInterval")), 30u);
    EXPECT_EQ(Stored(QStringLiteral("NotifyInterval")), 30u);
    EXPECT_EQ(Stored(QStringLiteral("LogEnabled")), 0u);
    EXPECT_FALSE(Stored(QStringLiteral("LogAlways")).has_value()) << "a run never switches permanent logging on";
    EXPECT_FALSE(Stored(QStringLiteral("DownloadURL")).has_value()) << "the address is never written";
}

TEST_F(UpdateSettingsLoad, TheAddressGetsItsSlashAndTheStatIsCleared)
{
    // Stored without a slash at the end, so the slash expected below can only come from loading.
    Set(QStringLiteral("DownloadURL"), RegValue::fromString(QStringLiteral("https://example.test/updates")));
    Set(QStringLiteral("LogAlways"), RegValue::fromDWord(1));
    // A stat has to exist before the load, or the RegNotFound check at the end would hold without
    // anything being cleared.
    StoreCheckStat(-2);
    UpdateSettings settings;
    LoadUpdateSettings(settings, m_key, true);
    EXPECT_EQ(settings.downloadUrl, QStringLiteral("https://example.test/updates/"));
    EXPECT_TRUE(settings.logAlways);
    EXPECT_EQ(Stored(QStringLiteral("LogAlways")), 1u);
    // Stored looks only below m_key, which is in LocalMachine; the stat is kept below CurrentUser,
    // so it is queried directly.
    RegValue stat;
    EXPECT_EQ(Registry::queryValue(RegRoot::CurrentUser, QStringLiteral("Software\\Varrick"), QStringLiteral("Stat"), stat),
              plat::RegNotFound);
}

TEST_F(UpdateSettingsLoad, WithoutAdministratorRightsNothingIsRead)
{
    // 2 differs from the default 0, so a load that read the registry in spite of the missing
    // rights would show up in updatesFlag.
    Set(QStringLiteral("UpdatesFlag"), RegValue::fromDWord(2));
    UpdateSettings settings;
    LoadUpdateSettings(settings, m_key, false);
    EXPECT_EQ(settings.updatesFlag, 0);
    // Empty rather than kDefaultDownloadUrl: without the rights the default address is not filled
    // in either.
    EXPECT_TRUE(settings.downloadUrl.isEmpty());
}

TEST_F(UpdateSettingsLoad, SavingWritesMinutesAndDropsLogAlwaysWhenOff)
{
    // Put there first so that the save has something to remove; the last check expects the value
    // to be gone, not set to 0.
    Set(QStringLiteral("LogAlways"), RegValue::fromDWord(1));
    UpdateSettings settings;
    settings.updatesFlag = 1;
    // Settings hold milliseconds and the registry minutes, so 2700000 here must come back as 45.
    settings.updatesIntervalMs = 45 * 60000;
    settings.notifyIntervalMs = 15 * 60000;
    settings.logAlways = false;
    // Stops the test on a failed save, since the checks after it read what the save wrote.
    ASSERT_TRUE(SaveConfigSettings(settings, m_key));
    EXPECT_EQ(Stored(QStringLiteral("UpdatesFlag")), 1u);
    EXPECT_EQ(Stored(QStringLiteral("UpdatesInterval")), 45u);
    EXPECT_EQ(Stored(QStringLiteral("NotifyInterval")), 15u);
    EXPECT_FALSE(Stored(QStringLiteral("LogAlways")).has_value());
}

TEST(UpdateSettingsKeys, AccountControlPicksTheUsersKey)
{
    // A plain TEST has no fixture, so the temporary registry is a local that must come before the
    // first registry call.
    testsupport::TempRegistry registry;
    // Has to run before EnableLUA is set below, as it checks the answer for a missing value.
    EXPECT_FALSE(IsUacOn()) << "off when nothing set it";
    EXPECT_EQ(SettingsKeyFor(false).root, RegRoot::LocalMachine);
    Registry::setValue(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                       QStringLiteral("EnableLUA"), RegValue::fromDWord(1));
    EXPECT_TRUE(IsUacOn());
    EXPECT_EQ(SettingsKeyFor(true).root, RegRoot::CurrentUser);
    EXPECT_EQ(SettingsKeyFor(true).path, QStringLiteral("Software\\Varrick\\ZandrelUpdate"));
}

TEST(UpdateSwitches, OneArgumentWithDashOrSlashAnyCase)
{
    // Two arguments give None even if each is a valid switch, while a single unrecognised one
    // gives Unknown. Names ignore case, but cleanup is set only for the exact text -TRAY: both
    // /TRAY and -Tray select Tray without it.
    struct Case {
        QStringList args;
        UpdateSwitch which;
        bool cleanup;
    } const cases[] = {
        {{}, UpdateSwitch::None, false},
        {{QStringLiteral("-tray"), QStringLiteral("-config")}, UpdateSwitch::None, false},
        {{QStringLiteral("-TRAY")}, UpdateSwitch::Tray, true},
        {{QStringLiteral("/TRAY")}, UpdateSwitch::Tray, false},
        {{QStringLiteral("-Tray")}, UpdateSwitch::Tray, false},
        {{QStringLiteral("/config")}, UpdateSwitch::Config, false},
        {{QStringLiteral("-CallMe")}, UpdateSwitch::CallMe, false},
        {{QStringLiteral("-force2update")}, UpdateSwitch::Force2Update, false},
        {{QStringLiteral("/onlycheckandreturn")}, UpdateSwitch::OnlyCheckAndReturn, false},
        {{QStringLiteral("tray")}, UpdateSwitch::Unknown, false},
        {{QStringLiteral("-trayx")}, UpdateSwitch::Unknown, false},
    };
    for (const Case& c : cases) {
        const UpdateCommand command = ParseUpdateCommand(c.args);
        EXPECT_EQ(command.which, c.which) << qPrintable(c.args.join(QLatin1Char(' ')));
        EXPECT_EQ(command.setupCleanup, c.cleanup) << qPrintable(c.args.join(QLatin1Char(' ')));
    }
}

} // namespace
