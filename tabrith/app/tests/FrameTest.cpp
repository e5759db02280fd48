// The main frame over a pair: the difference counter in the status bar, moving between the
// differences, copy across and save, the questions when the window closes, the caret texts and
// the recent files.
#include "TabrithTestSupport.h"

#include "tabrith/app/MainFrame.h"
#include "tabrith/app/TabrithApp.h"

#include "tabrith/dialogs/CustomColor.h"
#include "tabrith/ui/DiffColors.h"
#include "tabrith/ui/PaneCommands.h"
#include "tabrith/ui/TabrithClientArea.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "Common/ui/StatusWaitCursor.h"
#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/ScopedAnsiCodePage.h"
#include "testsupport/TreeBuilder.h"

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QToolBar>
#include <QtTest/QTest>

namespace tabrithtest {
namespace {

class FrameTest : public TabrithFixture {
protected:
    // Opens the fixture's pair and gives the frame, which app owns. It uses EXPECT because gtest's
    // ASSERT macros work only in functions that return void.
    CMainFrame& Start()
    {
        EXPECT_EQ(StartProgram(app, {left, right}), StartResult::Run());
        return *app.GetMainFrame();
    }
    CTabrithApp app;
};

TEST_F(FrameTest, TheTitleShowsANameByteThatIsNotUtf8AsItsEscape)
{
    // The byte FE cannot occur in UTF-8. decodePath turns it into a QString that still names the
    // file on disk, so the name can pass through the program's QString paths.
    const QString odd = dir.file(plat::decodePath("l\xFE.txt"));
    testsupport::writeFile(odd, "one\n");
    ASSERT_EQ(StartProgram(app, {odd, right}), StartResult::Run());
    // The doubled backslash makes the expected title hold the four characters \xFE, not the byte.
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), "l\\xFE.txt - right.txt");
}

TEST_F(FrameTest, TheStatusBarCountsAndFollowsTheDifferences)
{
    CMainFrame& frame = Start();
    // Until a difference is made current the counter shows the total; the first step below then
    // goes to difference 1.
    EXPECT_EQ(frame.DiffCounterText(), "2 Differences Found");
    EXPECT_EQ(frame.windowTitle(), "left.txt - right.txt");
    // The steps build on one another: each starts at the difference the step before it left
    // current, so moving a row changes what the later rows must expect.
    const struct {
        int command;
        QString counter;
    } steps[] = {
        {ID_NEXTDIFF, "Difference 1 of 2"},
        {ID_NEXTDIFF, "Difference 2 of 2"},
        {ID_NEXTDIFF, "Difference 2 of 2"}, // the last stays current
        {ID_PREVDIFF, "Difference 1 of 2"},
        {ID_PREVDIFF, "Difference 1 of 2"}, // the first stays current
        {ID_LASTDIFF, "Difference 2 of 2"},
        {ID_FIRSTDIFF, "Difference 1 of 2"},
    };
    for (const auto& step : steps) {
        frame.Action(step.command)->trigger();
        EXPECT_EQ(frame.DiffCounterText(), step.counter) << step.command;
    }
}

TEST_F(FrameTest, TheToolBarInItsOrder)
{
    CMainFrame& frame = Start();
    // The bar is looked up by its object name, so renaming the object breaks this test even when
    // the buttons stay the same.
    const QToolBar* bar = frame.findChild<QToolBar*>("toolBar");
    ASSERT_TRUE(bar);
    QList<int> ids; // 0 for a separator
    for (const QAction* action : bar->actions())
        ids << (action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(ids, QList<int>({57603, 0, 57643, 57644, 0, 32833, 32832, 0, 32834, 32836, 0, 32837, 32838, 0, 57636,
                               33122, 33121, 0, 21228, 21229, 0, 32787, 33116, 0, 33187, 33189, 33190, 33191}));
    // The layout buttons follow the wide layouts.
    EXPECT_FALSE(frame.Action(33187)->isEnabled());
    // 33189 widens the left side, which disables its own button and enables 33187. 33190 then goes
    // straight to the wide right side, so one wide layout replaces the other. 33191 leaves it
    // again.
    frame.Action(33189)->trigger();
    EXPECT_TRUE(frame.IsWideLeft());
    EXPECT_TRUE(frame.Action(33187)->isEnabled());
    EXPECT_FALSE(frame.Action(33189)->isEnabled());
    frame.Action(33190)->trigger();
    EXPECT_TRUE(frame.IsWideRight());
    EXPECT_FALSE(frame.IsWideLeft());
    frame.Action(33191)->trigger();
    EXPECT_FALSE(frame.IsWideRight());
}

TEST_F(FrameTest, TheOptionAndSaveDialogsOpenFromTheirCommands)
{
    CMainFrame& frame = Start();
    const struct {
        int command;
        QString kind;
    } cases[] = {
        {33159, "CFilesAssociation"},
        {33160, "CFilesAssociation"},
        {33169, "SimilarFileFormat"},
        {ID_FILE_SAVE_LEFT_ENCODING, "CFileDialogEx"},
        {ID_FILE_SAVE_RIGHT_AS, "QFileDialog"},
    };
    for (const auto& c : cases) {
        // The answer is queued before the command runs, because trigger returns only after the
        // dialog has closed. It is tied to the dialog's kind, so an answer left over means that
        // the expected dialog did not open.
        answers.answer(IDCANCEL, c.kind);
        frame.Action(c.command)->trigger();
        EXPECT_EQ(answers.unusedAnswers(), 0) << c.command;
    }
    EXPECT_EQ(Read(left), "a\nb\nc\nd\ne\n") << "a cancelled Save As writes nothing";
    EXPECT_EQ(Read(right), "a\nB\nc\nD\ne\n");
}

TEST_F(FrameTest, TheCustomColourSchemeEditsThePanesColoursInTheColourDialog)
{
    CMainFrame& frame = Start();
    // The colour dialog picks 0x123456 for the selected lines' background and saves.
    QStringList asked;
    // The hook is entered a second time from within itself: OnPickColor opens the colour dialog
    // while the request for CustomColor is still being answered. That is why it must tell the two
    // kinds apart.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook(
        [&](const plat::DialogRequest& request) -> std::optional<int> {
            // Recorded before any return, so the list shows every request in the order it came,
            // including those left unanswered.
            asked << request.kind;
            CustomColor* dialog = nullptr;
            // The hook is given only a request, not the dialog, so the open CustomColor is
            // searched for among all widgets of the application.
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* found = dynamic_cast<CustomColor*>(widget))
                    dialog = found;
            if (!dialog)
                return std::nullopt;
            if (request.kind == QStringLiteral("CustomColor")) {
                EXPECT_TRUE(dialog->OnPickColor(LineBgSelected));
                return IDOK;
            }
            if (request.kind == QStringLiteral("QColorDialog")) {
                // The colour dialog is found as a child of CustomColor. The colour is set before
                // the dialog is accepted, so that accepting it hands over this colour.
                dialog->findChild<QColorDialog*>()->setCurrentColor(ColorOf(0x123456));
                return int(QDialog::Accepted);
            }
            return std::nullopt;
        });
    frame.Action(ID_SCHEME_CUSTOM)->trigger();
    // The hook refers to the local list above and must not outlive this test.
    plat::setDialogAnswerHook(previous);

    EXPECT_EQ(asked, QStringList({"CustomColor", "QColorDialog"}));
    // The default of -1 is no colour, so a value that was never stored fails the comparison.
    EXPECT_EQ(RegReadInt(plat::RegRoot::CurrentUser, AppProfileKeyPath() + QStringLiteral("\\Colors"),
                         QStringLiteral("LineBgSelected"), -1),
              0x123456)
        << "the saved colour is stored under the scheme's name";
    EXPECT_EQ(LoadDiffColors(3).lineBgSelected, 0x123456u);
}

TEST_F(FrameTest, CopyAcrossAndSaveWriteTheFile)
{
    CMainFrame& frame = Start();
    EXPECT_FALSE(frame.Action(ID_L2R)->isEnabled()) << "no current difference yet";
    frame.Action(ID_LASTDIFF)->trigger();
    ASSERT_TRUE(frame.Action(ID_R2L)->isEnabled());
    frame.Action(ID_R2L)->trigger();
    EXPECT_EQ(frame.DiffCounterText(), "1 Difference Found");
    EXPECT_TRUE(frame.Action(ID_FILE_SAVE)->isEnabled());
    // The leading "* " marks a side with unsaved changes.
    EXPECT_TRUE(frame.PathBarText(0).startsWith("* ")) << qPrintable(frame.PathBarText(0));
    frame.Action(ID_FILE_SAVE)->trigger();
    // Only the side that was changed is written: the left file now has "D" but keeps its own "b",
    // and the right file is as before.
    EXPECT_EQ(Read(left), "a\nb\nc\nD\ne\n");
    EXPECT_EQ(Read(right), "a\nB\nc\nD\ne\n");
    EXPECT_FALSE(frame.Action(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(FrameTest, ClosingWithAnUnsavedSideAsksFirst)
{
    // Each row gives the answer to the save question, whether the window then closes, and what the
    // right file holds afterwards. Only IDYES writes the copied "b" to it.
    const struct {
        int answer;
        bool closes;
        QByteArray right;
    } cases[] = {
        {IDCANCEL, false, "a\nB\nc\nD\ne\n"},
        {IDNO, true, "a\nB\nc\nD\ne\n"},
        {IDYES, true, "a\nb\nc\nD\ne\n"},
    };
    for (const auto& c : cases) {
        // Written anew in each round, so that a save in one round cannot change what another one
        // starts from.
        Write("right.txt", "a\nB\nc\nD\ne\n");
        CTabrithApp run;
        ASSERT_EQ(StartProgram(run, {left, right}), StartResult::Run());
        CMainFrame& frame = *run.GetMainFrame();
        // Copying the first difference to the right leaves that side with an unsaved edit, which
        // is what makes closing ask.
        frame.OnCommand(ID_FIRSTDIFF);
        frame.OnCommand(ID_L2R);
        answers.answer(c.answer, "CMessageBoxDialog");
        // Cancelling refuses the close and the window stays visible; both other answers let it go.
        EXPECT_EQ(frame.close(), c.closes) << c.answer;
        EXPECT_EQ(frame.isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(Read(right), c.right) << c.answer;
        EXPECT_EQ(answers.unusedAnswers(), 0);
    }
    ASSERT_FALSE(Messages().isEmpty());
    // The question names the full path of the unsaved file, so the user can tell which side is
    // meant.
    EXPECT_TRUE(Messages().first().contains(right)) << qPrintable(Messages().first());
}

TEST_F(FrameTest, ClosingWithoutEditsAsksNothingAndKeepsThePlacement)
{
    CMainFrame& frame = Start();
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(Messages().isEmpty());
    plat::RegValue value;
    ASSERT_EQ(plat::Registry::queryValue(plat::RegRoot::CurrentUser, AppProfileKeyPath() + "\\Settings", "WindowPos",
                                         value),
              plat::RegOk);
    // The placement is stored as one text of ten fields with commas between them; only their
    // number is checked here.
    EXPECT_EQ(value.text.split(',').size(), 10) << qPrintable(value.text);
}

TEST_F(FrameTest, CaretTexts)
{
    CMainFrame& frame = Start();
    // The reports are handed straight to the frame, so line ends can be tried that the opened
    // files do not have. An empty line end reads "None", an unknown one "?", and "hidden" drops
    // the EOL part. The -1 as last number switches to the short form "Line: 7-8".
    const struct {
        int side;
        CaretReport report;
        QString text;
    } cases[] = {
        {0, {"12", 4, 41, 4, 41, "\r\n"}, "Ln: 12  Col: 4/41  Ch: 4/41  EOL: CRLF"},
        {1, {"3", 1, 1, 1, 1, "\n"}, "Ln: 3  Col: 1/1  Ch: 1/1  EOL: LF"},
        {0, {"9", 2, 5, 2, 5, ""}, "Ln: 9  Col: 2/5  Ch: 2/5  EOL: None"},
        {0, {"9", 2, 5, 2, 5, "\x1e"}, "Ln: 9  Col: 2/5  Ch: 2/5  EOL: ?"},
        {1, {"9", 2, 5, 2, 5, "hidden"}, "Ln: 9  Col: 2/5  Ch: 2/5"},
        {1, {"7-8", 1, 1, 1, -1, "\n"}, "Line: 7-8"},
    };
    for (const auto& c : cases) {
        frame.SetLineInfo(c.side, c.report);
        // Pane 0 of the status bar belongs to the left side and pane 3 to the right.
        EXPECT_EQ(frame.StatusPaneText(c.side == 0 ? 0 : 3), c.text);
    }
}

TEST_F(FrameTest, ACommandKeyWorksRightAfterTheEditThatEnabledIt)
{
    // Each row types an "x" and then presses the key. Save must write "xa" to the file; Undo must
    // bring back "a" and leave the file alone.
    const struct {
        const char* why;
        QKeySequence key;
        QString firstLine;    // of the left pane afterwards
        QByteArray leftFile;
    } cases[] = {
        {"Save", QKeySequence(Qt::CTRL | Qt::Key_S), "xa", "xa\nb\nc\nd\ne\n"},
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "a", "a\nb\nc\nd\ne\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The Save round changes this file, so each round starts by writing it again.
        Write("left.txt", "a\nb\nc\nd\ne\n");
        CTabrithApp run;
        ASSERT_EQ(StartProgram(run, {left, right}), StartResult::Run());
        CMainFrame& frame = *run.GetMainFrame();
        // Qt matches a window's shortcuts only while that window is active, so the key presses
        // have to wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        CTabrithEditView* pane = frame.GetClientArea()->GetPane(true);
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_X);
        // UpdateCommandStates is deliberately not called between the two keys: the command has to
        // be usable from the edit alone.
        QTest::keySequence(pane, c.key);
        EXPECT_EQ(QString::fromUtf16(pane->GetLineChars(0), pane->GetLineLength(0)), c.firstLine);
        EXPECT_EQ(Read(left), c.leftFile);
    }
}

// The entry of a menu path as the menu bar shows it ("&Edit", "Ad&vanced", "Make &Uppercase").
QAction* MenuEntry(CMainFrame& frame, const QStringList& path)
{
    QList<QAction*> entries = frame.menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& title : path) {
        // Cleared at each level, so that a missing title gives null and not the entry of the level
        // above.
        found = nullptr;
        for (QAction* entry : entries)
            if (entry->text() == title)
                found = entry;
        if (!found)
            return nullptr;
        // An entry without a submenu leaves nothing to search, so a path that goes on below it
        // ends in null.
        entries = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

TEST_F(FrameTest, EditAdvancedChangesTheCaseOfTheSelectionInOneUndoStep)
{
    // The line starts as "hello WORLD", in mixed case, so that each command has something to
    // change; capitalizing must also lower the "ORLD".
    const struct {
        const char* entry;
        QString line;
    } cases[] = {
        {"Make &Lowercase", "hello world"},
        {"Make &Uppercase", "HELLO WORLD"},
        {"Make &Capitalize", "Hello World"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString leftFile = Write("left.txt", "a\nhello WORLD\nc\n");
        CTabrithApp run;
        ASSERT_EQ(StartProgram(run, {leftFile, right}), StartResult::Run());
        CMainFrame& frame = *run.GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        CTabrithEditView* pane = frame.GetClientArea()->GetPane(true);
        // Reads the line anew at each call, as the test compares it both after the change and
        // after the undo.
        const auto line = [&] { return QString::fromUtf16(pane->GetLineChars(1), pane->GetLineLength(1)); };
        QAction* command = MenuEntry(frame, {"&Edit", "Ad&vanced", QString::fromLatin1(c.entry)});
        ASSERT_TRUE(command);
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_Down);
        frame.UpdateCommandStates();
        EXPECT_FALSE(command->isEnabled()) << "nothing selected";
        // Selects from the start of the second line to its end: "hello WORLD" has 11 characters,
        // hence the end at column 11 below.
        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        frame.UpdateCommandStates();
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        EXPECT_EQ(line(), c.line);
        TextPosition from, to;
        pane->GetSelection(from, to);
        EXPECT_EQ(QPoint(from.x, from.y), QPoint(0, 1));
        EXPECT_EQ(QPoint(to.x, to.y), QPoint(11, 1)) << "the changed text stays selected";
        // One undo must restore the whole line. If each word or letter were a step of its own, the
        // text would still differ or Undo would still be enabled afterwards.
        QTest::keySequence(pane, QKeySequence(Qt::CTRL | Qt::Key_Z));
        EXPECT_EQ(line(), "hello WORLD");
        frame.UpdateCommandStates();
        EXPECT_FALSE(frame.Action(ID_EDIT_UNDO)->isEnabled()) << "the case change was one step";
        // Neither the change nor its undo touches the file, since nothing was saved.
        EXPECT_EQ(Read(leftFile), "a\nhello WORLD\nc\n");
    }
}

TEST_F(FrameTest, ACaseChangeOnAReadOnlySideChangesNothing)
{
    CMainFrame& frame = Start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The same command toggles: triggered here it makes the left side read-only, and triggered
    // again below it makes the side writable.
    frame.Action(ID_READONLY_LEFT)->trigger();
    CTabrithEditView* pane = frame.GetClientArea()->GetPane(true);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Down);
    QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
    QAction* command = MenuEntry(frame, {"&Edit", "Ad&vanced", "Make &Uppercase"});
    ASSERT_TRUE(command);
    command->trigger();
    EXPECT_EQ(QString::fromUtf16(pane->GetLineChars(1), pane->GetLineLength(1)), "b");
    EXPECT_EQ(frame.DiffCounterText(), "2 Differences Found");
    frame.Action(ID_READONLY_LEFT)->trigger();
    // The selection made earlier is still in place, so the command now acts on the same "b". It
    // becomes "B" as on the right, which removes one of the two differences.
    command->trigger();
    EXPECT_EQ(QString::fromUtf16(pane->GetLineChars(1), pane->GetLineLength(1)), "B") << "writable again";
    EXPECT_EQ(frame.DiffCounterText(), "1 Difference Found") << "compared again at once";
}

TEST_F(FrameTest, TheStatusBarsFollowEachPairOpened)
{
    CMainFrame& frame = Start();
    // The second number is one more than the line's length, as the caret can also stand behind the
    // last character: "a" gives 1/2, and below "first" gives 1/6 and "second" 1/7.
    EXPECT_EQ(frame.StatusPaneText(0), "Ln: 1  Col: 1/2  Ch: 1/2") << "both carets at the start of the pair";
    EXPECT_EQ(frame.StatusPaneText(3), "Ln: 1  Col: 1/2  Ch: 1/2");
    frame.OnCommand(ID_LASTDIFF);
    ASSERT_EQ(frame.StatusPaneText(0), "Ln: 4  Col: 1/2  Ch: 1/2");
    // Leaves a search message standing after Escape, which opening the next pair then has to
    // clear.
    frame.OnCommand(ID_INCREMENTAL_FORWARD);
    CTabrithEditView* pane = frame.GetClientArea()->GetPane(true);
    QTest::keyClick(pane, Qt::Key_Q);
    QTest::keyClick(pane, Qt::Key_Escape);
    ASSERT_TRUE(frame.MessageText().startsWith("Incremental Forward Search: q")) << qPrintable(frame.MessageText());

    // Calls the receiving method directly, so no second process or socket is needed. It replaces
    // the open pair in the same window.
    app.OnHandOverCommandLine({Write("one.txt", "first\n"), Write("two.txt", "second\n")});
    // Makes sure that the new pair was really opened before its status texts are judged.
    ASSERT_EQ(frame.GetDocument().GetPaths().GetRight(), dir.file("two.txt"));
    EXPECT_EQ(frame.StatusPaneText(0), "Ln: 1  Col: 1/6  Ch: 1/6") << "the handed-over pair's carets";
    EXPECT_EQ(frame.StatusPaneText(3), "Ln: 1  Col: 1/7  Ch: 1/7");
    EXPECT_EQ(frame.MessageText(), "") << "the search was in the text before";
}

TEST_F(FrameTest, ALegacyFileAgainstAUtf8FileOpensEditableAndIsSavedInItsOwnBytes)
{
    // Set before the program starts and in force until the test ends: with UTF-8 as the ANSI code
    // page, the legacy file's bytes are not valid text in that page.
    const testsupport::ScopedAnsiCodePage ansi(plat::kCpUtf8);
    QByteArray everyByte;   // in code page 1252; NUL would make the pair binary
    // CR and LF are left out because they would break the line; the other 253 values from 1 to 255
    // stay together on it.
    for (int value = 1; value < 256; ++value)
        if (value != '\r' && value != '\n')
            everyByte += char(value);
    // The same text in both files but for the last line; equal lines between keep the blocks apart.
    const QString legacy = Write("legacy.txt", everyByte + "\n=\ncaf\xE9\n=\n\x80 old\n");
    // The same characters, read as code page 1252 and written as UTF-8: E9 becomes C3 A9, and 80,
    // the euro sign, becomes E2 82 AC.
    const QString unicode = Write("unicode.txt", plat::fromUtf16(plat::toUtf16(everyByte, 1252), plat::kCpUtf8)
                                                     + "\n=\ncaf\xC3\xA9\n=\n\xE2\x82\xAC new\n");
    CTabrithApp run;
    ASSERT_EQ(StartProgram(run, {legacy, unicode}), StartResult::Run());
    CMainFrame& frame = *run.GetMainFrame();
    EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join(u'|'));
    EXPECT_EQ(frame.StatusPaneText(1), "") << "not read-only";
    EXPECT_EQ(frame.DiffCounterText(), "1 Difference Found") << "only the last line differs";

    CTabrithEditView* pane = frame.GetClientArea()->GetPane(true);
    // Column 0 of the third line, just before "café".
    pane->SetCursorPos({0, 2});
    pane->setFocus();
    // The character is sent as the text of a key event, since Qt has no need of a matching key
    // code for it.
    QTest::sendKeyEvent(QTest::Click, pane, Qt::Key_unknown, QStringLiteral(u"\u00fc"), Qt::NoModifier);
    EXPECT_EQ(QString::fromUtf16(pane->GetLineChars(2), pane->GetLineLength(2)), QStringLiteral(u"\u00fccaf\u00e9"));
    frame.OnCommand(ID_FILE_SAVE);
    // The typed letter is saved as the single byte FC, not as UTF-8. The literal is split after
    // \xFC because a hex escape would otherwise take in the letters "caf", which are hex digits
    // too.
    EXPECT_EQ(Read(legacy), everyByte + "\n=\n\xFC" "caf\xE9\n=\n\x80 old\n") << "unedited lines byte for byte";
}

TEST_F(FrameTest, DroppedFiles)
{
    const QString dropped = Write("dropped.txt", "z\n");
    enum Kind { OneFile, Untitled };
    // Each row gives the start, the side dropped on, the answer to the question and the resulting
    // paths. With one file open, a drop on the empty right side completes the pair without asking.
    // A drop on the left asks: yes compares the two files, no replaces the open one. An untitled
    // start is replaced without a question.
    const struct {
        Kind start;
        bool onLeft;
        int answer; // 0: no question expected
        QString left, right;
    } cases[] = {
        {OneFile, false, 0, left, dropped},
        {OneFile, true, IDYES, left, dropped},
        {OneFile, true, IDNO, dropped, ""},
        {Untitled, true, 0, dropped, ""},
    };
    for (const auto& c : cases) {
        CTabrithApp run;
        ASSERT_EQ(StartProgram(run, c.start == OneFile ? QStringList{left} : QStringList{}), StartResult::Run());
        CMainFrame& frame = *run.GetMainFrame();
        // The count taken before the drop limits the check below to questions that the drop itself
        // raised, leaving out earlier rounds.
        const int before = int(answers.seen().size());
        if (c.answer)
            answers.answer(c.answer, "CMessageBoxDialog", "Do you want to compare this against the file");
        frame.OnDropFile(dropped, c.onLeft);
        EXPECT_EQ(frame.GetDocument().GetPaths().GetLeft(), c.left);
        EXPECT_EQ(frame.GetDocument().GetPaths().GetRight(), c.right);
        EXPECT_EQ(int(answers.seen().size()) - before, c.answer ? 1 : 0);
    }

    // Something that is no file is named and opens nothing.
    answers.always(IDOK, "CMessageBoxDialog", "is not a file");
    CMainFrame& frame = Start();
    // A folder is dropped, so the pair opened by Start must stay as it is.
    frame.OnDropFile(dir.path(), true);
    EXPECT_EQ(frame.GetDocument().GetPaths().GetLeft(), left);
    EXPECT_EQ(frame.GetDocument().GetPaths().GetRight(), right);
    EXPECT_EQ(Messages().last(), "\"" + dir.path() + "\" is not a file.");
}

TEST_F(FrameTest, WaitCursorTextsShowInTheMessagePane)
{
    CMainFrame& frame = Start();
    frame.SetText("Ready");
    {
        // Shows its text while it lives and puts the earlier one back when destroyed, so the inner
        // block decides when "Ready" returns.
        CStatusWaitCursor wait(QStringLiteral("Copying Left to Right"));
        EXPECT_EQ(frame.MessageText(), "Copying Left to Right");
    }
    EXPECT_EQ(frame.MessageText(), "Ready");
}

TEST_F(FrameTest, RecentFilesKeepTheNewestFirstUpToTheLimit)
{
    const QString key = AppProfileKeyPath() + "\\Files\\Left";
    // Adds /f0 to /f3 with room for three, which leaves /f3, /f2, /f1. Adding /f3 once more pushes
    // /f1 out and gives /f3, /f3, /f2.
    for (int i = 0; i < 4; ++i)
        CMainFrame::AddRecentFile(QStringLiteral("/f%1").arg(i), "Files\\Left", 3);
    CMainFrame::AddRecentFile("/f3", "Files\\Left", 3);
    // Reads a number or a text alike as a string. The result of the query is not looked at: a
    // missing entry leaves the value's text empty, which the check of "Item_3" relies on.
    auto item = [&](const QString& name) {
        plat::RegValue value;
        plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, name, value);
        return value.type == plat::RegType::DWord ? QString::number(value.number) : value.text;
    };
    EXPECT_EQ(item("Count"), "3");
    EXPECT_EQ(item("Item_0"), "/f3");
    EXPECT_EQ(item("Item_1"), "/f3") << "the same file twice is listed twice";
    EXPECT_EQ(item("Item_2"), "/f2");
    EXPECT_EQ(item("Item_3"), "") << "the oldest dropped";
}

} // namespace
} // namespace tabrithtest
