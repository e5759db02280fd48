// The search dialog driven as a user would, offscreen, on real trees: a search whose rows and
// lines arrive in the lists, a search stopped midway that delivers nothing more, replace with
// backups and replace in the selected results, delete, sorting, and opening a result in the
// text compare program at its line (a stand-in that records its arguments, and the real
// program's test variant, which shows the line).
#include "pellusk/app/FilesReplace.h"
#include "pellusk/app/PelluskApp.h"
#include "pellusk/app/PelluskDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/ui/DropCombo.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PerforceStandIn.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace pellusk {
namespace {

// A test writes a small tree, opens a dialog with Dialog(), starts a search through Find() or the
// controls, and then reads the two lists, the status text and the files on disk. Answers to
// message boxes are queued before the call that opens them, and programs to be started are
// registered before a result is opened. Searches run beside the event loop, so a test waits with
// WaitForSearch() or WaitFor() before it looks at results. The registry, the answers and the
// directory belong to the fixture and are new for each test.
class PelluskDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Pellusk"));
        // The temporary registry already exists here, as members are built before SetUp. Emptying
        // the cache makes the dialog read its settings from there instead of using values left by
        // an earlier test.
        plat::Registry::resetCache();
        // Every information box of a search (backups made, binary files) is answered OK.
        answers.always(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("The backup file(s) in "));
    }
    void TearDown() override { plat::Registry::resetCache(); }

    // A dialog started as the program starts it.
    std::unique_ptr<CPelluskDlg> Dialog()
    {
        auto dlg = std::make_unique<CPelluskDlg>();
        // OnInitDialog() reads strStartFolder, so a test that needs a start folder must build the
        // dialog itself and set that field before this call.
        dlg->OnInitDialog();
        return dlg;
    }
    // Types the request and presses Find all; waits until the search has ended.
    bool Find(CPelluskDlg& dlg, const QString& folder, const QString& text, const QString& names = QStringLiteral("*.txt"))
    {
        // Three boxes are overwritten on every call, so text a test put there earlier is lost;
        // check boxes and the replacement text stay as the test left them.
        dlg.m_pFolder->setEditText(folder);
        dlg.m_pSearch->setEditText(text);
        dlg.m_pFileSpec->setEditText(names);
        // False means the request was refused and no search is running, so there is nothing to
        // wait for.
        if (!dlg.OnOK())
            return false;
        dlg.WaitForSearch();
        return true;
    }
    // Gives "name|count" for each row in the order shown. Tests sort by a column first where the
    // order in which files arrive could matter.
    static QStringList Rows(const CPelluskDlg& dlg)
    {
        QStringList rows;
        for (int i = 0; i < dlg.m_pFileList->topLevelItemCount(); ++i)
            rows << dlg.m_pFileList->Text(i, 0) + u'|' + dlg.m_pFileList->Text(i, 1);
        return rows;
    }
    static QStringList Lines(const CPelluskDlg& dlg)
    {
        QStringList lines;
        for (int i = 0; i < dlg.m_pLinesList->topLevelItemCount(); ++i)
            lines << dlg.m_pLinesList->topLevelItem(i)->text(0) + u':' + dlg.m_pLinesList->topLevelItem(i)->text(1);
        return lines;
    }
    // The numbers are positions in the current order, so sort before selecting. The old selection
    // is cleared first and doesn't add to the new one.
    static void Select(CPelluskDlg& dlg, const QList<int>& rows)
    {
        dlg.m_pFileList->clearSelection();
        for (int row : rows)
            dlg.m_pFileList->topLevelItem(row)->setSelected(true);
    }
    // Keeps the event loop turning while it waits, since a plain sleep would hold back the very
    // events that change the dialog. The condition is tested before the clock, and running out of
    // time returns false, so the caller's ASSERT_TRUE fails instead of hanging.
    static bool WaitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Result lines open in the program this entry names, so a test must call it before it opens a
    // result; the path may lead to a script or to the real program.
    void RegisterTabrith(const QString& program)
    {
        plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tabrith.exe")), QString(),
                                 plat::RegValue::fromString(program));
    }
    QString File(const QString& relative) const { return dir.file(relative); }
    QByteArray Read(const QString& relative) const { return testsupport::readFile(dir.file(relative)); }

    // A test's dialog is a local variable, so it is gone before TearDown runs and before these
    // members are destroyed.
    testsupport::TempRegistry registry;
    testsupport::DialogAnswers answers;
    testsupport::TempDir dir;
};

TEST_F(PelluskDlgTest, FindListsTheMatchingFilesAndTheFirstFilesLines)
{
    // a.txt counts 2, one "foo" and one "FOO", as case is ignored by default. The single line
    // "foofoo" also counts 2. c.txt has no match, and d.log has one but doesn't fit the default
    // pattern "*.txt".
    testsupport::TreeBuilder(dir.file("t"))
        .file("a.txt", "foo\nbar FOO\nnone\n")
        .file("sub/b.txt", "nothing\nfoofoo\n")
        .file("c.txt", "no match\n")
        .file("d.log", "foo\n");
    auto dlg = Dialog();
    ASSERT_TRUE(Find(*dlg, File("t"), QStringLiteral("foo")));
    EXPECT_EQ(Rows(*dlg), QStringList({"a.txt|2", "b.txt|2"}));
    EXPECT_EQ(dlg->m_pFileList->Text(1, 2), File("t/sub"));
    EXPECT_EQ(Lines(*dlg), QStringList({"1:foo", "2:bar FOO"})) << "the first row is selected and its lines shown";
    // isVisibleTo() tells whether the button would show if the dialog did, so the check doesn't
    // depend on the window being on screen.
    EXPECT_TRUE(dlg->m_pFind->isVisibleTo(dlg.get()) && !dlg->m_pStop->isVisibleTo(dlg.get()));

    // Making a row current refills the lines list. It has one entry per line, not per match, hence
    // a single entry for two matches.
    dlg->m_pFileList->setCurrentItem(dlg->m_pFileList->topLevelItem(1));
    EXPECT_EQ(Lines(*dlg), QStringList({"2:foofoo"}));
    EXPECT_EQ(dlg->strStatus, "Search Result for b.txt (2 matches)");
    EXPECT_EQ(dlg->m_pFolder->itemText(0), File("t")) << "the folder went to the history";
}

// Runs one after the other in one window, each typed and ticked as a user does it: every run
// searches (and replaces) exactly what the window shows when its button is pressed, and the
// window still shows it afterwards.
TEST_F(PelluskDlgTest, EachRunUsesTheTextsAndOptionsShownWhenItsButtonIsPressed)
{
    // "foo" occurs twice in a.txt and three times in b.txt, which gives the 5 matches in 2 files
    // that several runs expect.
    testsupport::TreeBuilder(dir.file("u"))
        .file("a.txt", "foo foo\nUpstream-Name: zandrel\nbar\n")
        .file("b.txt", "foo\nfoo foo\nUpstream-Name: other\n");
    struct Run {
        const char* why;
        const char* type;      // typed over the search box; null: left as it is
        bool regex, replace;
        const char* replacement;
        QStringList rows;
        QString status;
        QByteArray a, b;       // the files afterwards
    };
    const QByteArray a0 = "foo foo\nUpstream-Name: zandrel\nbar\n", b0 = "foo\nfoo foo\nUpstream-Name: other\n";
    // The order matters, as each run starts from the files and controls the one before left
    // behind. The fourth run turns "bar" into "BAZ", so the fifth must still find "BAZ" in a.txt
    // after replacing "foo".
    const Run runs[] = {
        {"a plain search", "foo", false, false, nullptr, {"a.txt|2", "b.txt|3"},
         "Searching complete (5 matches in 2 files found)", a0, b0},
        {"the same button again, nothing touched", nullptr, false, false, nullptr, {"a.txt|2", "b.txt|3"},
         "Searching complete (5 matches in 2 files found)", a0, b0},
        {"a regular expression", "Upstream-Name: \\w+", true, false, nullptr, {"a.txt|1", "b.txt|1"},
         "Searching complete (2 matches in 2 files found)", a0, b0},
        {"another text replaced, the expression off", "bar", false, true, "BAZ", {"a.txt|1"},
         "\"Replace all\" complete (1 matches in 1 files)", "foo foo\nUpstream-Name: zandrel\nBAZ\n", b0},
        {"the replace again on the text chosen from the history", "foo", false, true, "x", {"a.txt|2", "b.txt|3"},
         "\"Replace all\" complete (5 matches in 2 files)", "x x\nUpstream-Name: zandrel\nBAZ\n",
         "x\nx x\nUpstream-Name: other\n"},
    };
    auto dlg = Dialog();
    dlg->m_pFolder->setEditText(File("u"));
    dlg->m_pFileSpec->setEditText(QStringLiteral("*.txt"));
    dlg->m_pBackup->setChecked(false);
    // click() sends the clicked signal as a user's press does, which setChecked() would not. It
    // also flips the box, so it is used just when the state differs from the one wanted.
    const auto tick = [](QCheckBox* box, bool on) {
        if (box->isChecked() != on)
            box->click();
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.why);
        if (run.type) {
            QLineEdit* edit = dlg->m_pSearch->lineEdit();
            // Selecting everything makes the first key replace the old text; without it the new
            // text would be added to the old.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(run.type));
        }
        tick(dlg->m_pRegex, run.regex);
        tick(dlg->m_pReplace, run.replace);
        if (run.replacement)
            dlg->m_pReplaceText->setEditText(QString::fromUtf8(run.replacement));
        // Taken before the press, because a run may rearrange the combo box while it updates the
        // history.
        const QString shown = dlg->m_pSearch->currentText();
        // click() does nothing on a disabled button, and the checks below would then read the
        // results of the run before.
        ASSERT_TRUE(dlg->m_pFind->isEnabled());
        dlg->m_pFind->click();
        dlg->WaitForSearch();
        dlg->m_pFileList->SortColumn(0, true);
        EXPECT_EQ(Rows(*dlg), run.rows);
        EXPECT_EQ(dlg->strStatus, run.status);
        EXPECT_EQ(dlg->m_pStatus->text(), run.status);
        // The files are read after plain searches as well, which shows that a search leaves them
        // unchanged.
        EXPECT_EQ(Read("u/a.txt"), run.a);
        EXPECT_EQ(Read("u/b.txt"), run.b);
        EXPECT_EQ(dlg->m_pSearch->currentText(), shown) << "the search box keeps its text";
        EXPECT_EQ(dlg->m_pReplace->isChecked(), run.replace);
        EXPECT_EQ(dlg->m_pRegex->isChecked(), run.regex);
    }
}

TEST_F(PelluskDlgTest, ARefusedFileNameEmptiesTheListsAndStartsNothing)
{
    testsupport::TreeBuilder(dir.file("t")).file("a.txt", "foo\n");
    auto dlg = Dialog();
    // This search fills the list first; on an empty list the later check for no rows would prove
    // nothing.
    ASSERT_TRUE(Find(*dlg, File("t"), QStringLiteral("foo")));
    ASSERT_EQ(dlg->m_pFileList->topLevelItemCount(), 1);
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Invalid character in File name."));
    EXPECT_FALSE(Find(*dlg, File("t"), QStringLiteral("foo"), QStringLiteral("a*.txt/")));
    EXPECT_EQ(dlg->m_pFileList->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg->IsSearching());
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Empty Folder name."));
    EXPECT_FALSE(Find(*dlg, QString(), QStringLiteral("foo")));
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(PelluskDlgTest, AStoppedSearchDeliversNoRowAfterStop)
{
    testsupport::TreeBuilder tree(dir.file("big"));
    const int files = 3000;
    // The match stands behind 200 other lines, so each file must be read to its end. Over 3000
    // files that keeps the search busy long enough to be stopped midway.
    const QByteArray content = QByteArray("some text line\n").repeated(200) + "needle\n";
    for (int i = 0; i < files; ++i)
        tree.file(QStringLiteral("d%1/f%2.txt").arg(i % 30).arg(i), content);
    auto dlg = Dialog();
    dlg->m_pFolder->setEditText(File("big"));
    dlg->m_pSearch->setEditText(QStringLiteral("needle"));
    dlg->m_pFileSpec->setEditText(QStringLiteral("*.txt"));
    // OnOK() is called directly because Find() would wait for the end and leave nothing to stop.
    ASSERT_TRUE(dlg->OnOK());
    EXPECT_TRUE(dlg->IsSearching());
    // Waiting for a first row makes sure the stop comes after results began to arrive, not before
    // the search got going.
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pFileList->topLevelItemCount() > 0; }));
    dlg->OnStop();
    const int atStop = dlg->m_pFileList->topLevelItemCount();
    EXPECT_LT(atStop, files) << "stopped midway";
    EXPECT_FALSE(dlg->IsSearching());
    EXPECT_EQ(dlg->strStatus, "Search interrupted...");
    // Once the worker has ended, processEvents() delivers whatever it had queued. A row sent
    // before the stop but not yet shown would turn up here and raise the count.
    dlg->WaitForSearch();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->m_pFileList->topLevelItemCount(), atStop) << "no late rows";

    // The worker is fresh: the next search runs to its end.
    ASSERT_TRUE(Find(*dlg, File("big/d0"), QStringLiteral("needle")));
    // File i goes to folder i % 30, so d0 holds 0, 30 and so on up to 2970: 3000 / 30 = 100 files.
    EXPECT_EQ(dlg->m_pFileList->topLevelItemCount(), files / 30);
}

TEST_F(PelluskDlgTest, ReplaceModeChangesTheFilesAndKeepsBackups)
{
    testsupport::TreeBuilder(dir.file("r")).file("a.txt", "old one\nold two\n").file("s/b.txt", "x old\n").file("c.txt", "none\n");
    auto dlg = Dialog();
    dlg->m_pSearch->setEditText(QStringLiteral("old"));
    dlg->m_pReplace->setChecked(true);
    dlg->m_pReplaceText->setEditText(QStringLiteral("new"));
    dlg->m_pBackup->setChecked(true);
    ASSERT_TRUE(Find(*dlg, File("r"), QStringLiteral("old")));
    EXPECT_EQ(Read("r/a.txt"), "new one\nnew two\n");
    EXPECT_EQ(Read("r/s/b.txt"), "x new\n");
    EXPECT_EQ(Read("r/c.txt"), "none\n");
    EXPECT_EQ(Read("r/_$pelluskbackup/a.txt"), "old one\nold two\n");
    EXPECT_EQ(Read("r/_$pelluskbackup/s/b.txt"), "x old\n");
    EXPECT_FALSE(QFile::exists(File("r/_$pelluskbackup/c.txt"))) << "an unchanged file gets no backup";
    EXPECT_EQ(Lines(*dlg), QStringList({"1:new one", "2:new two"})) << "the lines show the replacement";
}

// The closing status and the rows count the replacements made, not the replacement text found
// in the files afterwards (which also counts what was there before).
TEST_F(PelluskDlgTest, AfterReplaceAllTheStatusAndRowsCountTheReplacementsMade)
{
    // The files hold 2, 1 and 0 times "x", so 3 replacements in 2 files are due. Counting "y"
    // afterwards would give 4, 3 and 1 instead, and would wrongly list c.txt.
    testsupport::TreeBuilder(dir.file("n")).file("a.txt", "x y y\nx\n").file("b.txt", "y x y\n").file("c.txt", "y\n");
    auto dlg = Dialog();
    dlg->m_pReplace->setChecked(true);
    dlg->m_pReplaceText->setEditText(QStringLiteral("y"));
    dlg->m_pBackup->setChecked(false);
    ASSERT_TRUE(Find(*dlg, File("n"), QStringLiteral("x")));
    dlg->m_pFileList->SortColumn(0, true);
    EXPECT_EQ(Rows(*dlg), QStringList({"a.txt|2", "b.txt|1"}));
    EXPECT_EQ(dlg->strStatus, "\"Replace all\" complete (3 matches in 2 files)");
    EXPECT_EQ(dlg->m_pStatus->text(), dlg->strStatus) << "the closing status stays after the lines are shown";
    EXPECT_EQ(Read("n/a.txt"), "y y y\ny\n");
}

TEST_F(PelluskDlgTest, AFileTheExpressionGivesUpOnIsListedWithWhy)
{
    // Each line of "a"s before "bc" takes the expression's whole budget for a line.
    const QByteArray hostile = "aac\n" + (QByteArray(40, 'a') + "bc\n").repeated(3) + "aac\n";
    testsupport::TreeBuilder(dir.file("g")).file("hostile.txt", hostile).file("fine.txt", "aac aac\n");
    auto dlg = Dialog();
    dlg->m_pRegex->setChecked(true);
    ASSERT_TRUE(Find(*dlg, File("g"), QStringLiteral("{a}(\\0|a)+c")));
    dlg->m_pFileList->SortColumn(0, true);
    EXPECT_EQ(Rows(*dlg), QStringList({"fine.txt|2", "hostile.txt|given up"}));
    EXPECT_EQ(dlg->strStatus, "Searching complete (2 matches in 1 files found), 1 file(s) given up: the regular "
                              "expression needs too much work");
    Select(*dlg, {1});
    EXPECT_EQ(dlg->strStatus, "Gave up on hostile.txt: the regular expression needs more work than allowed on line 2.");
    EXPECT_TRUE(Lines(*dlg).isEmpty());

    // Replace all leaves it as it was.
    dlg->m_pReplace->setChecked(true);
    dlg->m_pReplaceText->setEditText(QStringLiteral("x"));
    dlg->m_pBackup->setChecked(false);
    ASSERT_TRUE(Find(*dlg, File("g"), QStringLiteral("{a}(\\0|a)+c")));
    EXPECT_EQ(Read("g/hostile.txt"), hostile);
    EXPECT_EQ(Read("g/fine.txt"), "x x\n");
}

TEST_F(PelluskDlgTest, ReplaceInTheSelectedResultsOnly)
{
    testsupport::TreeBuilder(dir.file("s")).file("a.txt", "cat\n").file("b.txt", "cat cat\n").file("c.txt", "cat\n");
    auto dlg = Dialog();
    ASSERT_TRUE(Find(*dlg, File("s"), QStringLiteral("cat")));
    ASSERT_EQ(dlg->m_pFileList->topLevelItemCount(), 3);
    dlg->m_pFileList->SortColumn(0, true);
    // a.txt and b.txt hold 1 + 2 = 3 matches, the number the closing box must show. c.txt matches
    // too and stays out because it isn't selected.
    Select(*dlg, {0, 1});
    CFilesReplace replace(dlg.get());
    replace.m_pFind->setEditText(QStringLiteral("cat"));
    replace.m_pReplace->setEditText(QStringLiteral("dog"));
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("\"Replace all\" complete (3 matches in 2 files)"));
    EXPECT_TRUE(replace.OnOK());
    EXPECT_EQ(Read("s/a.txt"), "dog\n");
    EXPECT_EQ(Read("s/b.txt"), "dog dog\n");
    EXPECT_EQ(Read("s/c.txt"), "cat\n");
    EXPECT_FALSE(QFile::exists(File("s/_$pelluskbackup"))) << "this replace makes no backups";
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(PelluskDlgTest, DeleteAsksOnceForFilesAndAgainForAFullFolder)
{
    testsupport::TreeBuilder(dir.file("d")).file("a.txt", "k\n").file("b.txt", "k\n").file("keep/c.txt", "k\n");
    auto dlg = Dialog();
    // With folder names included, "keep" becomes a row of its own. The search has no text, so the
    // count column stays blank.
    dlg->m_pIncludeDirnames->setChecked(true);
    ASSERT_TRUE(Find(*dlg, File("d"), QString(), QStringLiteral("*")));
    dlg->m_pFileList->SortColumn(0, true);
    ASSERT_EQ(Rows(*dlg), QStringList({"a.txt|", "b.txt|", "c.txt|", "keep|"}));
    Select(*dlg, {0, 1, 3});
    // The first answer covers the whole selection, the second the folder that isn't empty.
    // Refusing the second spares the folder but not the two files, which are deleted all the same.
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("deleted for good"));
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("The selected dir contains"));
    dlg->DeleteSelectedItems();
    EXPECT_EQ(Rows(*dlg), QStringList({"c.txt|", "keep|"}));
    EXPECT_FALSE(QFile::exists(File("d/a.txt")));
    EXPECT_TRUE(QFile::exists(File("d/keep/c.txt")));

    // Row 0 is now c.txt, since the rows of the deleted files have gone.
    Select(*dlg, {0});
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("deleted for good"));
    dlg->DeleteSelectedItems();
    EXPECT_TRUE(QFile::exists(File("d/keep/c.txt"))) << "declined: nothing deleted";
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(PelluskDlgTest, HeaderClicksSortByTheColumnsKind)
{
    testsupport::TreeBuilder tree(dir.file("o"));
    tree.file("a.txt", QByteArray("x\n").repeated(1200)).file("b.txt", QByteArray("x\n").repeated(9)).file("c.txt", "one x\n");
    auto dlg = Dialog();
    ASSERT_TRUE(Find(*dlg, File("o"), QStringLiteral("x")));
    // The count column must sort by number: as text, "1,200" would come before "9".
    dlg->m_pFileList->SortColumn(1, true);
    EXPECT_EQ(Rows(*dlg), QStringList({"c.txt|1", "b.txt|9", "a.txt|1,200"}));
    dlg->m_pFileList->SortColumn(1, false);
    EXPECT_EQ(Rows(*dlg).front(), "a.txt|1,200");
}

TEST_F(PelluskDlgTest, ALineOpensInTheTextCompareProgramWithExactlyItsArguments)
{
    testsupport::TreeBuilder(dir.file("l")).file("a.txt", "one\ntwo Foo\nthree\n");
    // The stand-in records its arguments, then edits the file as a user would.
    testsupport::TreeBuilder(dir.file("bin"))
        .file("tabrith", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                         "printf 'foo again\\n' >> \"$3\"\n")
        .mode("tabrith", 0755);
    // The script writes its arguments to tabrith.args beside itself, one per line, and appends a
    // line to its third argument, which is the path of a.txt. The edit gives the dialog something
    // to notice.
    RegisterTabrith(File("bin/tabrith"));
    testsupport::StartedPrograms started;
    auto dlg = Dialog();
    ASSERT_TRUE(Find(*dlg, File("l"), QStringLiteral("Foo")));
    ASSERT_EQ(Lines(*dlg), QStringList({"2:two Foo"}));
    dlg->m_pLinesList->setCurrentItem(dlg->m_pLinesList->topLevelItem(0));
    dlg->OnResultDoubleClick();
    const auto start = started.take(File("bin/tabrith"));
    ASSERT_TRUE(start);
    // The first argument carries the line number and the search key, in lower case because match
    // case is off. The "--" ends the options, so a path that begins with a dash can't be taken for
    // one.
    const QStringList expected{"-LINE:2\"foo\"0000", "--", File("l/a.txt")};
    EXPECT_EQ(start->arguments, expected);
    // The refresh follows the program's end, so after this wait both the recorded arguments and
    // the new line in a.txt can be read.
    ASSERT_TRUE(WaitFor([&] { return dlg->RefreshCount() == 1; }));
    EXPECT_EQ(QString::fromUtf8(Read("bin/tabrith.args")).split(u'\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(Rows(*dlg), QStringList({"a.txt|2"})) << "the edited file's row shows its new count";
    EXPECT_EQ(Lines(*dlg), QStringList({"2:two Foo", "4:foo again"}));
}

#ifdef TABRITH_TESTRUN_EXE
// Built when TABRITH_TESTRUN_EXE is defined, which also supplies the program's path. Both
// environment variables are set before the program starts, because it inherits them at that
// moment.
TEST_F(PelluskDlgTest, TheRealTextCompareProgramShowsTheLine)
{
    testsupport::TreeBuilder(dir.file("l")).file("a.txt", "one\ntwo\nthree needle\nfour\n");
    RegisterTabrith(QStringLiteral(TABRITH_TESTRUN_EXE));
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(File("dump")));
    testsupport::ScopedEnv testing("ZANDREL_TESTING", "1");
    auto dlg = Dialog();
    ASSERT_TRUE(Find(*dlg, File("l"), QStringLiteral("needle")));
    dlg->m_pLinesList->setCurrentItem(dlg->m_pLinesList->topLevelItem(0));
    dlg->OnResultDoubleClick();
    ASSERT_TRUE(WaitFor([&] { return dlg->RefreshCount() == 1; }, 60000));
    const QStringList dumped = QString::fromUtf8(Read("dump")).split(u'\n', Qt::SkipEmptyParts);
    // ASSERT stops the test here, as the checks below would read past the end of a shorter list.
    ASSERT_GE(dumped.size(), 2) << Read("dump").toStdString();
    EXPECT_EQ(dumped[0], "result: 0");
    EXPECT_TRUE(dumped[1].startsWith(QStringLiteral("start: shown")) && dumped[1].contains(QStringLiteral("Ln: 3")))
        << dumped[1].toStdString();
}
#endif

TEST_F(PelluskDlgTest, AFoundBinaryIsShownInTheHexViewerNeverRun)
{
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // The literal is split after \x7f, or the E would be read as another hex digit. Mode 0755
    // makes the file executable, so running it by mistake would be possible.
    testsupport::TreeBuilder(dir.file("b")).file("tool", QByteArray("\x7f" "ELF\0\0needle\0", 12)).mode("tool", 0755);
    testsupport::TreeBuilder(dir.file("bin")).file("brisnal", "#!/bin/sh\nexit 0\n").mode("brisnal", 0755);
    plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Brisnal.exe")), QString(),
                             plat::RegValue::fromString(File("bin/brisnal")));
    testsupport::StartedPrograms started;
    auto dlg = Dialog();
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("is a binary file"));
    dlg->ViewThisFile(File("b/tool"), QString());
    const auto start = started.take(File("bin/brisnal"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->arguments, QStringList({"--", File("b/tool")}));
    // Looks through every program started, since the viewer's correct start doesn't rule out a
    // second one.
    for (const plat::StartedProcess& process : started.all())
        EXPECT_NE(process.program, File("b/tool")) << "the found program never runs";
}

TEST_F(PelluskDlgTest, PerforceRunsP4OncePerSelectedFileWithArgumentLists)
{
    // The blank and the "$(x)" would be split or expanded by a shell; each name must reach p4 as
    // one unchanged argument.
    testsupport::TreeBuilder(dir.file("p")).file("a b.txt", "one k line\n").file("$(x).txt", "one k line\n");
    reporttest::PerforceStandIn p4;
    testsupport::ScopedEnv client("P4CLIENT", "ws");
    testsupport::ScopedEnv user("P4USER", "me");
    testsupport::ScopedEnv password("P4PASSWD", "secret");
    testsupport::StartedPrograms started;
    auto dlg = Dialog();
    dlg->bEnablePerforceMenu = true;
    ASSERT_TRUE(Find(*dlg, File("p"), QStringLiteral("k")));
    dlg->m_pFileList->SortColumn(0, true);
    Select(*dlg, {0, 1});
    answers.answer(IDOK, QStringLiteral("Perforce"));
    dlg->OnResultListMenu(QPoint(), CPelluskDlg::ID_PERFORCE_CHECKOUT);
    ASSERT_TRUE(WaitFor([&] { return p4.calls().size() == 2; }));
    const auto calls = p4.calls();
    // "$" sorts before "a", so "$(x).txt" is the first row and the first call.
    EXPECT_EQ(calls[0].arguments, QList<QByteArray>({"edit", plat::encodePath(File("p/$(x).txt"))}));
    EXPECT_EQ(calls[1].arguments, QList<QByteArray>({"edit", plat::encodePath(File("p/a b.txt"))}));
    EXPECT_TRUE(calls[0].environment.contains("P4PASSWD=secret")) << "the password reaches p4 only";
}

TEST(PelluskAppTest, TheStartFolderIsTheOneArgumentWithoutATrailingQuote)
{
    // Two arguments give no folder at all, not the first of them.
    const struct {
        QStringList args;
        QString folder;
    } cases[] = {
        {{"/work\""}, "/work"},
        {{"/work"}, "/work"},
        {{""}, ""},
        {{}, ""},
        {{"/a", "/b"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPelluskApp::StartFolderOf(c.args), c.folder) << c.args.join(u' ').toStdString();
}

TEST_F(PelluskDlgTest, AFileOnTheCommandLineFillsTheFolderAndTheNameBox)
{
    testsupport::TreeBuilder(dir.file("c")).file("notes.md", "x\n");
    CPelluskDlg dlg;
    // Set before OnInitDialog(), which splits the path: the parent goes to the folder box and the
    // name to the pattern box.
    dlg.strStartFolder = File("c/notes.md");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_pFolder->currentText(), File("c"));
    EXPECT_EQ(dlg.m_pFileSpec->currentText(), "notes.md");
    EXPECT_TRUE(dlg.m_pSearch->currentText().isEmpty());
    // The test stores no settings, so these are the values the dialog starts with.
    EXPECT_TRUE(dlg.m_pRecursive->isChecked() && dlg.m_pSkipBinaries->isChecked() && dlg.m_pBackup->isChecked());
}

} // namespace
} // namespace pellusk
