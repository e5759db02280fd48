// The view on the frame stand-in: the compare message, the difference navigation with its
// commands' states, the modes and their settings, and saving: a failed save keeps the side's
// bytes, its path and its changes, whether it was asked for before a load, before the end or
// by Save As.
#include "BrisnalTestSupport.h"

#include "Common/registry/AppProfile.h"
#include "platform/PathEncoding.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/WithoutRootFileAccess.h"
#include "testsupport/ui/DialogDriver.h"

#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>

#include <sys/stat.h>

namespace brisnaltest {
namespace {

using zandreltest::DialogDriver;

class ViewTest : public ViewFixture {
protected:
    /// The selection as (low, high).
    std::pair<qint64, qint64> Sel()
    {
        // Both ends are inclusive: a run of one byte at 1 reads as (1, 1).
        qint64 low, high;
        Ctrl().GetSel(low, high);
        return {low, high};
    }
    bool Enabled(int id)
    {
        // The states of the actions are brought up to date first; without this the result could
        // date from before the last command.
        view->UpdateCommandUI();
        return view->Action(id)->isEnabled();
    }
    /// Types text over the left side's first bytes in overwrite mode.
    void EditLeft(const QString& text)
    {
        // The command is sent just when the mode is off, so that a view already in edit mode stays
        // in it.
        if (!view->m_bEditMode)
            view->RunCommand(ID_EDIT_MODE);
        // The character area takes "X" as a byte of text, where the hex area expects digits. Area
        // and caret are set before typing, so the text lands at offset 0.
        Ctrl().Editor().SetActiveArea(brisnal::kAreaLeftChars);
        Ctrl().Editor().MoveCaret(0);
        Type(text);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // the failure recorded.
        ASSERT_TRUE(view->Pair().IsModified(0));
    }
};

TEST_F(ViewTest, IdenticalFilesSayItAndLeaveNothingToNavigate)
{
    // The comparison runs inside Open, so its message needs an answer beforehand.
    answers.answer(IDOK, "CMessageBoxDialog", "These two files are identical. There is no difference.");
    Open(Write("a.bin", "same"), Write("b.bin", "same"));
    EXPECT_EQ(Messages(), QStringList({"These two files are identical. There is no difference."}));
    // With no runs there is nothing to step to and the four navigation commands are off, while
    // searching still works.
    for (int id : {ID_FIRST_DIFF, ID_NEXT_DIFF, ID_PREV_DIFF, ID_LAST_DIFF})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(ID_EDIT_FIND));
}

TEST_F(ViewTest, OneFileAloneIsNotCompared)
{
    Open(Write("a.bin", "alone"), QString());
    // An empty right side is not taken as an empty file: there is neither a message nor a run of
    // differences.
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(Enabled(ID_NEXT_DIFF));
    EXPECT_TRUE(Enabled(ID_EDIT_FIND));
}

TEST_F(ViewTest, TheNavigationCommandsSelectTheRuns)
{
    // Runs at 1, at 4..5, and from 8 (the end of the shorter file) to 9.
    Open(Write("a.bin", "aXcdYYgh"), Write("b.bin", "abcdefghij"));
    // Files that differ get no message. One here would also mean that the runs below are not what
    // the test assumes.
    ASSERT_TRUE(Messages().isEmpty());
    using Range = std::pair<qint64, qint64>;
    struct Step {
        int command;
        Range want;
    };
    // The first "next" starts with no run selected and takes the run at 1. The steps then go to
    // the end and back, and jump to both ends. They finish on the first run because the checks
    // after the loop need it selected.
    const Step steps[] = {
        {ID_NEXT_DIFF, {1, 1}}, {ID_NEXT_DIFF, {4, 5}}, {ID_NEXT_DIFF, {8, 9}}, {ID_PREV_DIFF, {4, 5}},
        {ID_PREV_DIFF, {1, 1}}, {ID_LAST_DIFF, {8, 9}}, {ID_FIRST_DIFF, {1, 1}},
    };
    for (const Step& step : steps) {
        view->RunCommand(step.command);
        EXPECT_EQ(Sel(), step.want) << step.command;
    }
    EXPECT_EQ(Ctrl().Editor().Caret(), 1) << "the caret on the run's first byte";
    EXPECT_FALSE(Enabled(ID_FIRST_DIFF)) << "the first run is selected";
    EXPECT_FALSE(Enabled(ID_PREV_DIFF));
    EXPECT_TRUE(Enabled(ID_NEXT_DIFF));
    // The states must turn round at the other end: the commands that lead forward go off once the
    // last run is selected.
    view->RunCommand(ID_LAST_DIFF);
    EXPECT_FALSE(Enabled(ID_NEXT_DIFF)) << "the last run is selected";
    EXPECT_FALSE(Enabled(ID_LAST_DIFF));
}

TEST_F(ViewTest, EditsRecompareAndEnableSave)
{
    answers.answer(IDOK, "CMessageBoxDialog", "identical");
    Open(Write("a.bin", "abcd"), Write("b.bin", "abcd"));
    EXPECT_FALSE(Enabled(ID_FILE_SAVE));
    EditLeft(QStringLiteral("X"));
    // The files were equal, so typing "X" over "a" makes one run at offset 0. The count shows that
    // the edit was compared again without a command.
    EXPECT_EQ(view->Pair().Summary().count, 1);
    EXPECT_TRUE(Enabled(ID_FILE_SAVE));
    EXPECT_TRUE(Enabled(ID_SAVE_LEFT));
    // Saving is offered by side: the right one has no changes, so its command stays off while the
    // general one is on.
    EXPECT_FALSE(Enabled(ID_SAVE_RIGHT));
    // Saving writes the left side to its own file and clears its modified state, which in turn
    // switches the command off again.
    view->RunCommand(ID_FILE_SAVE);
    EXPECT_EQ(Read(dir.file("a.bin")), "Xbcd");
    EXPECT_FALSE(view->Pair().IsModified(0));
    EXPECT_FALSE(Enabled(ID_FILE_SAVE));
}

TEST_F(ViewTest, TheModesAreKeptForTheNextRun)
{
    // The frame's mode text is empty until edit mode is on; after that it tells overwriting from
    // inserting.
    EXPECT_EQ(frame.editMode, QString());
    view->RunCommand(ID_EDIT_MODE);
    EXPECT_EQ(frame.editMode, QStringLiteral("OVR"));
    view->ToggleInsertMode();
    EXPECT_EQ(frame.editMode, QStringLiteral("INS"));
    // The default of 0 is the opposite of what is expected, so the ones must have been stored.
    EXPECT_EQ(GetProfileInt("Settings", "StartEditMode", 0), 1);
    EXPECT_EQ(GetProfileInt("Settings", "StartInsertMode", 0), 1);
    // A second view on the same frame plays the next run. It gets its modes from the stored
    // settings in OnInitialUpdate, so that call has to come before the checks. The editor holds
    // the reverse flag: insert mode on means m_bOverwrite is false.
    CBrisnalView next(frame);
    next.OnInitialUpdate();
    EXPECT_TRUE(next.m_bEditMode);
    EXPECT_TRUE(next.m_bInsertMode);
    EXPECT_FALSE(next.HexCtrl()->Editor().m_bOverwrite);

    view->RunCommand(ID_DATA_8);
    EXPECT_EQ(frame.dataPerLine, 8);
    EXPECT_EQ(Ctrl().m_nDataPerLine, 8);
    EXPECT_EQ(GetProfileInt("Settings", "DataPerLine", 0), 8);
    EXPECT_TRUE(view->Action(ID_DATA_8)->isChecked());
    view->RunCommand(ID_SINGLE_VIEW);
    EXPECT_EQ(frame.mode, 1);
    // The command for the mode already in use is off, and the one that leads back is on.
    EXPECT_FALSE(Enabled(ID_SINGLE_VIEW));
    EXPECT_TRUE(Enabled(ID_BOTH_VIEW));
    EXPECT_EQ(frame.placements, 2) << "each change sizes the window anew";
}

TEST_F(ViewTest, ALoadOverUnsavedChangesThatCannotBeSavedKeepsThem)
{
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString folder = dir.file("locked");
    // The folder starts out writable because the file still has to be created in it. The write
    // permission goes after the file is loaded and edited.
    ASSERT_EQ(::mkdir(plat::encodePath(folder).constData(), 0755), 0);
    const QString left = folder + QStringLiteral("/a.bin");
    Write("locked/a.bin", "abcd");
    Open(left, Write("b.bin", "abcd"));
    EditLeft(QStringLiteral("X"));
    // With mode 0555 the file can still be reached and read, but nothing can be created, renamed
    // or removed in the folder. That is what makes the save fail.
    ASSERT_EQ(::chmod(plat::encodePath(folder).constData(), 0555), 0);
    // Two boxes follow each other: the question whether to save, answered with Yes, and then the
    // report that it failed.
    answers.answer(IDYES, "CMessageBoxDialog", "File is modified:\n" + left + "\nDo you want to save?");
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be saved");
    const QString other = Write("other.bin", "other");
    {
        // Root is not held back by permission bits, so the load runs without that right. The block
        // ends before the folder's mode is restored and the results are read.
        testsupport::WithoutRootFileAccess asUser;
        view->LoadFile(0, other);
    }
    ::chmod(plat::encodePath(folder).constData(), 0755);
    EXPECT_EQ(answers.unusedAnswers(), 0);
    // The failed save must stop the load: the side holds the edited bytes and not "other", still
    // counts as modified and keeps its path, and the file on disk has its old content.
    EXPECT_EQ(Bytes(0), "Xbcd") << "the changes are still there";
    EXPECT_TRUE(view->Pair().IsModified(0));
    EXPECT_EQ(view->m_strPath[0], left);
    EXPECT_EQ(Read(left), "abcd");
}

TEST_F(ViewTest, TheProgramStaysWhenAChangeCouldNotBeSavedAtTheEnd)
{
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString folder = dir.file("locked");
    ASSERT_EQ(::mkdir(plat::encodePath(folder).constData(), 0755), 0);
    Write("locked/a.bin", "abcd");
    Open(folder + QStringLiteral("/a.bin"), Write("b.bin", "abcd"));
    EditLeft(QStringLiteral("X"));
    ASSERT_EQ(::chmod(plat::encodePath(folder).constData(), 0555), 0);
    answers.answer(IDYES, "CMessageBoxDialog", "Do you want to save?");
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be saved");
    // Declared outside the block so that the result can be checked once the file rights are back.
    bool canClose;
    {
        testsupport::WithoutRootFileAccess asUser;
        // Yes leads to a save that fails, and the view must then refuse to close, or the edit
        // would be lost with the program.
        canClose = view->CanClose();
    }
    ::chmod(plat::encodePath(folder).constData(), 0755);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(view->Pair().IsModified(0));
    // The same edit is still pending, so the question comes again. No allows the end without a
    // save.
    answers.answer(IDNO, "CMessageBoxDialog", "Do you want to save?");
    EXPECT_TRUE(view->CanClose()) << "No lets the changes go";
}

TEST_F(ViewTest, AFailedSaveAsKeepsThePathAndTheChanges)
{
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString left = Write("a.bin", "abcd");
    Open(left, Write("b.bin", "abcd"));
    EditLeft(QStringLiteral("X"));
    const QString folder = dir.file("locked");
    // The folder can be read-only from the start, since the file being edited lies elsewhere and
    // just the new name points into it.
    ASSERT_EQ(::mkdir(plat::encodePath(folder).constData(), 0555), 0);
    DialogDriver<QFileDialog> driver("CFileDialog", [&](QFileDialog& dialog) {
        // No file of this name exists, so no question about overwriting comes before the failure.
        dialog.selectFile(folder + QStringLiteral("/new.bin"));
        return int(QDialog::Accepted);
    });
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be saved");
    bool saved;
    {
        testsupport::WithoutRootFileAccess asUser;
        saved = view->SaveFileAs(0);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(driver.runs(), 1);
    // The new path may be taken over only after a successful save. Both the view's path and the
    // one the control shows must still be the old one.
    EXPECT_EQ(view->m_strPath[0], left);
    EXPECT_EQ(Ctrl().DisplayedPath(0), left);
    EXPECT_TRUE(view->Pair().IsModified(0)) << "nothing was saved, so the changes stay to be saved";
}

TEST_F(ViewTest, SaveAsOverAnotherFileAsksFirst)
{
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString left = Write("a.bin", "abcd");
    const QString other = Write("other.bin", "keep");
    Open(left, Write("b.bin", "abcd"));
    EditLeft(QStringLiteral("X"));
    // One driver serves both calls and picks the same existing file each time; just the answer to
    // the question differs.
    DialogDriver<QFileDialog> driver("CFileDialog", [&](QFileDialog& dialog) {
        dialog.selectFile(other);
        return int(QDialog::Accepted);
    });
    // No ends the command with false and without writing, so the other file still reads "keep".
    answers.answer(IDNO, "CMessageBoxDialog", "already exists");
    EXPECT_FALSE(view->SaveFileAs(0));
    EXPECT_EQ(Read(other), "keep");
    answers.answer(IDYES, "CMessageBoxDialog", "already exists");
    EXPECT_TRUE(view->SaveFileAs(0));
    // After Yes the edit is in the chosen file and the first file keeps its old bytes. The side
    // now belongs to the new path and has no changes left to save.
    EXPECT_EQ(Read(other), "Xbcd");
    EXPECT_EQ(Read(left), "abcd");
    EXPECT_EQ(view->m_strPath[0], other);
    EXPECT_FALSE(view->Pair().IsModified(0));
}

TEST_F(ViewTest, SavingOntoAFullFileSystemLeavesTheFileAsItWas)
{
    const QString folder = dir.file("small");
    ASSERT_EQ(::mkdir(plat::encodePath(folder).constData(), 0755), 0);
    // Mounted before the file is written, since a mount hides what the folder held before. The
    // right file stays outside and takes up no room here.
    testsupport::SmallFileSystem small(folder, 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "no right to mount a file system";
    // The 40 KB file fits into the 64 KB, but a second full copy beside it would need 80 KB. The
    // save therefore runs out of space, and the old content must survive that.
    const QByteArray original(40 * 1024, 'o');
    Write("small/a.bin", original);
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    Open(folder + QStringLiteral("/a.bin"), Write("b.bin", original));
    EditLeft(QStringLiteral("X"));
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be saved");
    EXPECT_FALSE(view->SaveFile(0));
    EXPECT_EQ(Read(folder + QStringLiteral("/a.bin")), original);
    EXPECT_TRUE(view->Pair().IsModified(0));
    // The edit is still in memory too: "X" at the front, followed by the untouched "o".
    EXPECT_EQ(Bytes(0).left(2), "Xo");
}


TEST_F(ViewTest, SaveAsksBeforeReplacingAFileThatIsNotTheOneLoaded)
{
    // The loaded file is moved away and a link to another file is planted at its name.
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString left = Write("s.bin", "abcd");
    Open(left, Write("b.bin", "abcd"));
    EditLeft(QStringLiteral("X"));
    const QString secret = Write("secret.txt", "keep");
    // The loaded file lives on as "x", so three files can be told apart afterwards: the one
    // loaded, the link at its old name and the link's target.
    ASSERT_EQ(::rename(plat::encodePath(left).constData(), plat::encodePath(dir.file("x")).constData()), 0);
    ASSERT_EQ(::symlink(plat::encodePath(secret).constData(), plat::encodePath(left).constData()), 0);

    // The question names both the path and the place it now leads to. After No nothing is written,
    // neither to the target nor to the file that was moved away.
    answers.answer(IDNO, "CMessageBoxDialog", left + " has become a link to\n" + secret + ".\n");
    EXPECT_FALSE(view->SaveFile(0));
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(Read(secret), "keep");
    EXPECT_EQ(Read(dir.file("x")), "abcd");
    EXPECT_TRUE(view->Pair().IsModified(0));

    // Yes to the same question lets the save go through the link: the target gets the edited
    // bytes, and the side no longer counts as modified.
    answers.answer(IDYES, "CMessageBoxDialog", "Do you want to save anyway?");
    EXPECT_TRUE(view->SaveFile(0));
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(Read(secret), "Xbcd");
    EXPECT_FALSE(view->Pair().IsModified(0));
}

TEST_F(ViewTest, AFileCutOnDiskBeforeTheSaveSaysWhatHappenedAndWhatCanBeDone)
{
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    const QString left = Write("s.bin", "abcdefgh");
    Open(left, Write("b.bin", "abcdefgh"));
    EditLeft(QStringLiteral("X"));
    // The file shrinks from 8 to 2 bytes behind the view's back, while the side still stands for
    // the 8 it loaded.
    ASSERT_EQ(::truncate(plat::encodePath(left).constData(), 2), 0);
    answers.always(IDOK, "CMessageBoxDialog", "was changed on disk after it was loaded");
    EXPECT_FALSE(view->SaveFile(0));
    ASSERT_FALSE(Messages().isEmpty());
    const QString message = Messages().last();
    // The message has to give both lengths and the way out, opening the file again. The advice
    // "Please try to use" must not appear in this case.
    EXPECT_TRUE(message.contains("it was 8 bytes long and is now 2 bytes long")) << qPrintable(message);
    EXPECT_TRUE(message.contains("Open the file again")) << qPrintable(message);
    EXPECT_FALSE(message.contains("Please try to use")) << qPrintable(message);
    // The save was refused before it wrote anything: the file has just its two remaining bytes,
    // and the side keeps its modified state.
    EXPECT_EQ(Read(left), "ab");
    EXPECT_TRUE(view->Pair().IsModified(0));
}

} // namespace
} // namespace brisnaltest
