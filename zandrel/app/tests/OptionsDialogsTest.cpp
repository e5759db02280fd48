// The option dialogs: Preferences (what OK hands the view and which follow-ups it asks for, a
// colour that stays after Cancel), the shell-menu switches, and the auto-refresh interval.
#include "testsupport/ui/DialogDriver.h"
#include "ZandrelTestSupport.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/AutoRefreshIntervalDlg.h"
#include "zandrel/app/PreferencesSheet.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/Shortcuts.h"
#include "platform/Registry.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

namespace zandreltest {
namespace {

using OptionsDialogsTest = ZandrelFixture;

// Each case flips one check box, closes the dialog with OK and reads from the view what that
// change asked for. The two flags are independent: showing versions sets both, while comparing
// time stamps needs a rescan but leaves the columns alone.
TEST_F(OptionsDialogsTest, PreferencesSetTheFollowUpsTheirChangesNeed)
{
    left.file("a.txt", "a");
    right.file("a.txt", "b");
    struct Case {
        const char* box;
        bool rescan, columns;
        // The default is 3 a side. Showing versions makes it 4, so the list has 2 * 4 = 8 columns;
        // hiding the time stamps makes it 2, so 4 columns.
        int columnsPerSide;
        const char* why;
    } cases[] = {
        {"detailTimestamp", false, true, 3, "hh:mm only changes the columns"},
        {"version", true, true, 4, "a version column needs versions read"},
        {"compareTimestamp", true, false, 3, "comparing time stamps needs new statuses"},
        {"productVersion", true, false, 3, "product versions are read afresh"},
        {"timestamp", false, true, 2, "hiding the time stamps"},
    };
    for (const Case& c : cases) {
        // Every case starts from the default settings.
        plat::Registry::deleteTree(plat::RegRoot::CurrentUser, ProfileSectionPath("Settings"));
        // Made only after the stored settings are gone, and anew for each case, so no option or
        // flag of the case before is carried over.
        auto frame = MakeFrame();
        ASSERT_TRUE(Open(*frame));
        CZandrelView& view = View(*frame);
        DialogDriver<COptionsChange> driver("COptionsChange", [&c](COptionsChange& dialog) {
            QCheckBox* box = dialog.findChild<QCheckBox*>(c.box);
            // Flipped rather than set to a fixed value, so that OK brings a change whatever the
            // default of the box is.
            box->setChecked(!box->isChecked());
            return IDOK;
        });
        frame->PreferencesAction()->trigger();
        // Without this check, a dialog that never opened would only show up as wrong flags further
        // down.
        ASSERT_EQ(driver.runs(), 1);
        EXPECT_EQ(view.m_bCompareOptionsChanged, c.rescan) << c.why;
        EXPECT_EQ(view.m_bColumnsChanged, c.columns) << c.why;
        EXPECT_EQ(view.m_nColumnsPerSide, c.columnsPerSide) << c.why;
        EXPECT_EQ(view.ListModel()->columnCount(), 2 * c.columnsPerSide) << c.why << ": the columns were rebuilt";
        EXPECT_NE(RowOf(view, "a.txt"), -1) << c.why << ": the rows were filled again";
    }
}

// Opens the dialog three times on one frame: to change the skip size, to switch the checksum off,
// and to see what is still stored after that.
TEST_F(OptionsDialogsTest, ChecksumSettingsRoundTrip)
{
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    {
        // The enclosing block ends this driver's life before the next one is made for the same
        // dialog.
        DialogDriver<COptionsChange> driver("COptionsChange", [](COptionsChange& dialog) {
            EXPECT_TRUE(dialog.m_chkChecksum->isChecked()) << "simplified CRC-32 by default";
            dialog.m_spinSkipMegabytes->setValue(5000);
            return IDOK;
        });
        frame->PreferencesAction()->trigger();
    }
    // The profile keeps megabytes and the model bytes: 5000 << 20 is 5242880000, more than 32 bits
    // hold, so the value is widened before the shift.
    EXPECT_EQ(view.Model().m_nCrcSkipSize, quint64(5000) << 20);
    EXPECT_EQ(GetProfileInt("Settings", "CRC32SizeToSkipMBytes", 0), 5000);
    {
        DialogDriver<COptionsChange> driver("COptionsChange", [](COptionsChange& dialog) {
            EXPECT_EQ(dialog.m_spinSkipMegabytes->value(), 5000);
            dialog.m_chkChecksum->setChecked(false);
            // The dependent controls follow the check box at once, while the dialog is still open.
            EXPECT_FALSE(dialog.m_chkSimplifiedCrc->isEnabled());
            EXPECT_FALSE(dialog.m_chkSkipIfBig->isEnabled());
            EXPECT_FALSE(dialog.m_spinSkipMegabytes->isEnabled());
            return IDOK;
        });
        frame->PreferencesAction()->trigger();
    }
    EXPECT_EQ(view.Model().m_nCrcMode, 0);
    // The default of -1 tells a stored 0 from a value that was never written.
    EXPECT_EQ(GetProfileInt("Settings", "CRC32", -1), 0);
    DialogDriver<COptionsChange> driver("COptionsChange", [](COptionsChange& dialog) {
        EXPECT_TRUE(dialog.m_chkSkipIfBig->isChecked()) << "the skip settings stay";
        EXPECT_EQ(dialog.m_spinSkipMegabytes->value(), 5000);
        return IDCANCEL;
    });
    frame->PreferencesAction()->trigger();
}

TEST_F(OptionsDialogsTest, AColourStaysAfterCancelAndTheGridLinesKeepTheirSwitch)
{
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    // Set on the view directly, so that the last check can show that the dialog leaves the grid
    // lines alone.
    view.m_bGridLines = false;
    view.ApplyGridLines();
    DialogDriver<COptionsChange> driver("COptionsChange", [](COptionsChange& dialog) {
        dialog.SetViewColor(1, 0x00FF00);
        dialog.m_chkSize->setChecked(false);
        return IDCANCEL;
    });
    frame->PreferencesAction()->trigger();
    // The colour reaches both the view and the profile when it is set in the dialog, so Cancel
    // does not take it back.
    EXPECT_EQ(view.m_crDiff, 0x00FF00u);
    EXPECT_EQ(GetProfileInt("Settings", "ColorDiff", -1), 0x00FF00);
    EXPECT_EQ(view.Model().m_nShowSize, 1) << "a check box counts only with OK";
    EXPECT_FALSE(view.showGrid());
}

// The boxes are ticked from what is found in the registry and the SendTo folder, not from the
// stored switches. OK then stores the switches and applies them.
TEST_F(OptionsDialogsTest, ShellMenuBoxesShowWhatIsThereAndOkStoresTheSwitches)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "SOFTWARE\\Classes\\Directory\\shell\\Zandrel\\command", "",
                             plat::RegValue::fromString("\"/usr/bin/Zandrel\" \"%1\""));
    // The key exists but its command is empty, which is not enough to tick a box.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "SOFTWARE\\Classes\\Directory\\shell\\Mosquel\\command", "",
                             plat::RegValue::fromString(""));
    // A stored switch without its file in the SendTo folder, so it must not show as ticked.
    WriteProfileInt("ShellMenu", "PelluskSendTo", 1);
    // An empty file will do, since only its being there counts.
    QFile link(GetSendToFolder() + "/Tabrith.desktop");
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.close();

    auto frame = MakeFrame();
    QStringList storedWhenApplied;
    // The switches are read at the moment they are applied, which proves that they were stored
    // before. A switch not yet written would show as -1.
    frame->onShellMenusApplied = [&] {
        for (const char16_t* name : ShellMenu::SwitchNames())
            storedWhenApplied << QString::number(GetProfileInt("ShellMenu", QString::fromUtf16(name), -1));
    };
    DialogDriver<ShellMenu> driver("ShellMenu", [](ShellMenu& dialog) {
        QStringList ticked;
        for (QCheckBox* box : dialog.m_checks) {
            if (box->isChecked())
                ticked << box->objectName();
        }
        EXPECT_EQ(ticked, QStringList({"ZandrelOnDir", "TabrithSendTo"}))
            << "a verb needs a command; a SendTo entry its file, whatever was stored";
        dialog.findChild<QCheckBox*>("SyncOnDir")->setChecked(true);
        dialog.findChild<QCheckBox*>("TabrithSendTo")->setChecked(false);
        return IDOK;
    });
    frame->OnShellMenus();
    // The two ones are ZandrelOnDir, left ticked, and SyncOnDir, ticked in the dialog;
    // TabrithSendTo was unticked and is stored as 0.
    EXPECT_EQ(storedWhenApplied, QStringList({"1", "0", "0", "1", "0", "0", "0", "0", "0", "0"}));

    // Cancel stores nothing and applies nothing.
    storedWhenApplied.clear();
    DialogDriver<ShellMenu> cancel("ShellMenu", [](ShellMenu&) { return IDCANCEL; });
    frame->OnShellMenus();
    EXPECT_TRUE(storedWhenApplied.isEmpty());
}

TEST_F(OptionsDialogsTest, TheConfigSwitchShowsTheShellMenuDialogAndEnds)
{
    // Queued before the start, because the dialog is shown and closed inside StartProgram.
    answers.answer(IDCANCEL, "ShellMenu");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {"-Config"}).Runs());
    EXPECT_TRUE(SawKind(answers, "ShellMenu"));
    // The main frame is created for this switch as well, but it is not shown.
    EXPECT_FALSE(app.GetMainFrame()->isVisible());
}

TEST_F(OptionsDialogsTest, TheRefreshIntervalIsAtLeastTwoMinutes)
{
    auto frame = MakeFrame();
    struct Case {
        QString typed;
        // Values below 120 are raised to it, so "30" and "-5" both give 120, as does text that is
        // no number; "600" is kept.
        int used;
    } cases[] = {{"30", 120}, {"600", 600}, {"-5", 120}, {"abc", 120}, {"120", 120}};
    for (const Case& c : cases) {
        DialogDriver<TimerInterval> driver("TimerInterval", [&c](TimerInterval& dialog) {
            dialog.m_wndInterval->setText(c.typed);
            return IDOK;
        });
        frame->OnAutoRefreshInterval();
        EXPECT_EQ(GetProfileInt("Misc.", "TimerIntervalInSecond", -1), c.used) << qPrintable(c.typed);
        // The running frame takes the corrected value too, not only the profile.
        EXPECT_EQ(frame->m_nRefreshInterval, unsigned(c.used)) << qPrintable(c.typed);
    }
}

} // namespace
} // namespace zandreltest
