#include "perforce/ui/Perforce.h"

#include "testsupport/PerforceStandIn.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SealedSecret.h"
#include "platform/FileRead.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

using reporttest::PerforceStandIn;

const QString kSettings = QStringLiteral("Settings");

class PerforceDlgTest : public ::testing::Test {
protected:
    /// The dialog on the files of one side of a list where a.c is on both sides and b.c on the
    /// left only.
    std::unique_ptr<Perforce> Dialog(int side, bool checkOut)
    {
        const QStringList files[2] = {{QStringLiteral("/l/a.c"), QStringLiteral("/l/b.c")}, {QStringLiteral("/r/a.c")}};
        // The callback runs in the finished handler, so viewed gets its path only when WaitForRun
        // delivers that event.
        auto dialog = std::make_unique<Perforce>(files[side], checkOut, [this](const QString& path) { viewed << path; });
        dialog->OnInitDialog();
        return dialog;
    }
    template <typename T>
    static T* Control(Perforce& dialog, const char* name)
    {
        T* control = dialog.findChild<T*>(QLatin1String(name));
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value. A
        // wrong name is reported here and null goes back to the caller.
        EXPECT_TRUE(control) << name;
        return control;
    }
    // The blanks around ws1 show that OnOK trims, and the empty port that it may be missing. The
    // submit fields are left as OnInitDialog set them.
    static void Fill(Perforce& dialog)
    {
        Control<QComboBox>(dialog, "workspace")->setCurrentText(QStringLiteral(" ws1 "));
        Control<QLineEdit>(dialog, "port")->setText(QString());
        Control<QLineEdit>(dialog, "user")->setText(QStringLiteral("jo"));
        Control<QLineEdit>(dialog, "password")->setText(QStringLiteral("pa55word"));
    }
    /// Waits for the calls OK started and lets their end reach this thread.
    static void WaitForRun(Perforce& dialog)
    {
        // Run() is null when OnOK refused the values, and then there is nothing to wait for.
        if (QThread* run = dialog.Run())
            run->wait();
        // The finished handler is queued to this thread, which runs no event loop here; without
        // this call the output would never be shown.
        QCoreApplication::sendPostedEvents();
    }

    testsupport::TempRegistry registry;
    testsupport::DialogAnswers answers;
    testsupport::ScopedEnv noClient{"P4CLIENT", ""};
    PerforceStandIn p4;
    QStringList viewed;
};

TEST_F(PerforceDlgTest, ACheckOutRunsP4OncePerFileAndShowsItsOutput)
{
    auto dialog = Dialog(1, true);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Perforce Check-out"));
    EXPECT_TRUE(Control<QLineEdit>(*dialog, "submitOptions")->isHidden());
    EXPECT_TRUE(Control<QLineEdit>(*dialog, "submitDescription")->isHidden());
    Fill(*dialog);
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), IDOK);
    WaitForRun(*dialog);

    const QList<PerforceStandIn::Call> calls = p4.calls();
    ASSERT_EQ(calls.size(), 1) << "b.c is not on the right";
    EXPECT_EQ(calls[0].arguments, (QList<QByteArray>{"edit", "/r/a.c"}));
    EXPECT_EQ(calls[0].environment,
              (QList<QByteArray>{"P4CLIENT=ws1", "P4PORT=<unset>", "P4USER=jo", "P4PASSWD=pa55word"}));
    ASSERT_EQ(viewed.size(), 1);
    QByteArray output;
    ASSERT_TRUE(plat::readWholeFile(viewed[0], output));
    EXPECT_EQ(output, "p4 stand-in: edit done\n");

    // The stored list ends each name with a semicolon, so a single workspace is "ws1;".
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4CLIENT")), QStringLiteral("ws1;"));
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4USER")), QStringLiteral("jo"));
    const QString stored = GetProfileString(kSettings, QStringLiteral("P4PASSWD"));
    EXPECT_TRUE(IsSealedSecret(stored));
    EXPECT_EQ(OpenSealedSecret(stored), QStringLiteral("pa55word"));
    // A check-out must not write the submit values: the default coming back shows that the key
    // doesn't exist.
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("p4 submit options"), QStringLiteral("<absent>")),
              QStringLiteral("<absent>"));
}

TEST_F(PerforceDlgTest, ACheckInNeedsOptionsAndDescription)
{
    auto dialog = Dialog(0, false);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Perforce Check-in"));
    EXPECT_FALSE(Control<QLineEdit>(*dialog, "submitDescription")->isHidden());
    // Nothing is stored yet, so this is the default that the loaded settings supply. It also means
    // that only the description is missing below.
    EXPECT_EQ(Control<QLineEdit>(*dialog, "submitOptions")->text(), QStringLiteral("-f revertunchanged"));
    Fill(*dialog);
    Control<QLineEdit>(*dialog, "submitDescription")->setText(QStringLiteral("   "));
    // Has to be set up before OnOK, which raises the message box from inside the call. No answer
    // left over afterwards shows that the box did appear.
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("At least one of the strings is empty. Cannot contiue!"));
    dialog->OnOK();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(dialog->result(), 0) << "still open";
    EXPECT_EQ(dialog->Run(), nullptr);
    // The refusal comes before the save, so not even the valid user name is stored.
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4USER"), QStringLiteral("<absent>")), QStringLiteral("<absent>"));

    // The same dialog goes on with its other values intact. The quotes in the text show that it
    // reaches p4 unchanged.
    Control<QLineEdit>(*dialog, "submitDescription")->setText(QStringLiteral("fix \"it\""));
    dialog->OnOK();
    WaitForRun(*dialog);
    const QList<PerforceStandIn::Call> calls = p4.calls();
    ASSERT_EQ(calls.size(), 2);
    // The options are split at the blank into two arguments, while the description stays one
    // argument despite its blank. Each file gets a call of its own, in list order.
    EXPECT_EQ(calls[0].arguments, (QList<QByteArray>{"submit", "-f", "revertunchanged", "-d", "fix \"it\"", "/l/a.c"}));
    EXPECT_EQ(calls[1].arguments, (QList<QByteArray>{"submit", "-f", "revertunchanged", "-d", "fix \"it\"", "/l/b.c"}));
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("p4 submit description")), QStringLiteral("fix \"it\""));
}

TEST_F(PerforceDlgTest, TheWorkspaceOfTheEnvironmentOnlyWhenNoneIsStored)
{
    testsupport::ScopedEnv client("P4CLIENT", "from-env");
    auto dialog = Dialog(0, true);
    QComboBox* combo = Control<QComboBox>(*dialog, "workspace");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("from-env"));

    // The blank entry between the semicolons is dropped, which leaves two names. P4CLIENT is still
    // set here, but a stored list keeps it out.
    WriteProfileString(kSettings, QStringLiteral("P4CLIENT"), QStringLiteral("a; ;b;"));
    dialog = Dialog(0, true);
    // Looked up again because the assignment destroyed the first dialog together with its combo
    // box.
    combo = Control<QComboBox>(*dialog, "workspace");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("b"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("a"));
}

TEST_F(PerforceDlgTest, AChosenWorkspaceIsSavedFirstAtOnce)
{
    WriteProfileString(kSettings, QStringLiteral("P4CLIENT"), QStringLiteral("a;b;c;"));
    auto dialog = Dialog(0, true);
    QComboBox* combo = Control<QComboBox>(*dialog, "workspace");
    combo->setCurrentIndex(2);
    // Emitted by hand, since setCurrentIndex doesn't send activated and OnWorkspaceSelected would
    // not run.
    emit combo->activated(2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("c"));
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4CLIENT")), QStringLiteral("c;a;b;"));
    // Cancelling doesn't undo the new order, which was saved when the workspace was chosen.
    dialog->reject();
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4CLIENT")), QStringLiteral("c;a;b;"));
}

TEST_F(PerforceDlgTest, RemoveMenusSwitchesTheMenuOff)
{
    auto dialog = Dialog(0, true);
    dialog->OnRemovePerforceMenus();
    // The default of -1 tells a written 0 from a value that was never stored.
    EXPECT_EQ(GetProfileInt(kSettings, QStringLiteral("EnablePerforceMenu"), -1), 0);
    EXPECT_EQ(dialog->result(), 0);
}

} // namespace
