/*
 * Checks both sides of CStartScript: Answer, called directly with dialog requests, and the steps
 * that StartSteps runs later from timers. Steps only move on while events are handled, so the
 * tests call RunEventsUntil, either for a fixed pause to show that nothing happened or until a
 * counter changes. Many tests then read the record file, whose tab-separated lines end with a time
 * that is cut off before comparing. The step tests need real widgets, and so a QApplication
 * already in place.
 */
#include "Common/ui/StartScript.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The buttons stay empty here, which is why the records expected below have nothing between the
// text and the result.
plat::DialogRequest Box(const QString& text, unsigned style, const QString& title = QStringLiteral("Zandrel"))
{
    return {.kind = QStringLiteral("CMessageBoxDialog"), .title = title, .text = text, .style = style};
}

/// One line of the record without its time.
QString WithoutTime(const QString& line)
{
    // Only the last field goes: "step\taction\tGo\t120" becomes "step\taction\tGo". A line without
    // a tab comes back whole, since left() takes a negative length as the entire string.
    return line.left(line.lastIndexOf(u'\t'));
}

/// The time a line of the record ends with; -1 when it has none.
qint64 TimeOf(const QString& line)
{
    bool ok = false;
    // Without a tab the index is -1 + 1 = 0, so the whole line is tried as a number and normally
    // fails.
    const qint64 ms = line.mid(line.lastIndexOf(u'\t') + 1).toLongLong(&ok);
    return ok ? ms : -1;
}

/// The record's lines without their times, each of which must be there and none earlier than
/// the one before.
QStringList RecordLines(const QString& file)
{
    QStringList lines;
    qint64 last = 0;
    for (const QString& line : QString::fromUtf8(testsupport::readFile(file)).split(u'\n', Qt::SkipEmptyParts)) {
        const qint64 ms = TimeOf(line);
        // As last starts at 0, the -1 for a missing time fails the same comparison as a time that
        // runs backwards. It is an EXPECT because the ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_GE(ms, last) << "every line ends with its time, in order: " << qPrintable(line);
        last = ms;
        lines << WithoutTime(line);
    }
    return lines;
}

/// Handles the events until done says so or limitMs went by; done's last answer.
bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // done is asked before any event is handled and once more at the end, so it must bear repeated
    // calls. A done that always says false turns this into a pause of limitMs during which timers
    // still fire.
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from using a whole processor while it waits for the script's timers.
        QThread::msleep(5);
    }
    return done();
}

/// A top-level window with one action "Go" that counts its triggers, for the steps to act on.
struct GoWindow {
    // The lambda holds this, so a GoWindow must stay where it was made and not be copied. The
    // action belongs to the window and goes with it, which also ends the connection.
    GoWindow()
    {
        QAction* go = new QAction(QStringLiteral("&Go"), &window);
        QObject::connect(go, &QAction::triggered, [this] { ++triggered; });
        window.addAction(go);
        window.show();
    }
    QWidget window;
    int triggered = 0;
};

} // namespace

// With no script line to use, the result comes from the button set alone: OK where that is the
// sole button, otherwise Cancel, No or Abort. A new button set needs a row here, so that an
// unattended run cannot agree to something by default.
TEST(StartScript, AQuestionNoLineAnswersIsNeverAnsweredYes)
{
    const struct {
        unsigned style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNO | MBF_YES_ALL | MBF_NO_ALL, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {MBF_CONTINUE_ABORT, IDABORT},
        {MBF_SKIP_SKIPALL_CANCEL, IDCANCEL},
        {MBF_IGNORE_IGNOREALL_CANCEL, IDCANCEL},
    };
    for (const auto& c : cases) {
        // A new script for each case, with neither lines nor a record. The icon bits are added to
        // the style to show that they do not disturb the choice by button set.
        CStartScript script{QString(), QString()};
        EXPECT_EQ(script.Answer(Box(QStringLiteral("Sure?"), c.style | MB_ICONQUESTION)), c.answer) << c.style;
    }
}

TEST(StartScript, LinesAnswerInOrderEachOnceByKindAndFragment)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    CStartScript script(QStringLiteral("answer\tYes\t\tdelete\n"
                                       "answer\tNo\t\tdelete\n"
                                       "answer\t1\tCConnectDlg\t\n"
                                       "answer\t7\t\t\n"),
                        record);
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete a?"), MB_YESNO)), IDYES) << "first matching line";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CConnectDlg"), .title = QStringLiteral("Site Manager")}), 1)
        << "a dialog's kind; the line for any box comes later";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete b?"), MB_YESNO)), IDNO) << "the first line was used";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Copy?"), MB_YESNO)), IDNO) << "the line for any box";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete c?"), MB_YESNOCANCEL)), IDCANCEL) << "all lines used";
    // Only message boxes get a default. For another dialog an empty result means that no answer
    // was given, and the record says "shown".
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CConnectDlg")}), std::nullopt) << "an unanswered dialog shows";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CProgressWnd"), .text = QStringLiteral("Copying")}), std::nullopt);

    // The fields are kind, title, text, buttons and result. A bare number came from a script line,
    // while "default 2" marks the fallback, here Cancel for a Yes/No/Cancel box.
    EXPECT_EQ(RecordLines(record),
              QStringList({"box\tCMessageBoxDialog\tZandrel\tReally delete a?\t\t6",
                           "box\tCConnectDlg\tSite Manager\t\t\t1",
                           "box\tCMessageBoxDialog\tZandrel\tReally delete b?\t\t7",
                           "box\tCMessageBoxDialog\tZandrel\tCopy?\t\t7",
                           "box\tCMessageBoxDialog\tZandrel\tReally delete c?\t\tdefault 2",
                           "box\tCConnectDlg\t\t\t\tshown"}))
        << "progress polls are not boxes";
}

// Line feeds, tabs and backslashes are escaped, so a box always takes one line and its tabs only
// separate fields. Escaping the backslash too keeps a real line feed distinct from a typed \n. The
// button labels are joined with | and keep their ampersands.
TEST(StartScript, TheRecordKeepsEveryFieldWhole)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    CStartScript script{QString(), record};
    plat::DialogRequest request = Box(QStringLiteral("Line one\nTab\there \\ back"), MB_YESNO);
    request.buttons = QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")};
    script.Answer(request);
    EXPECT_EQ(RecordLines(record), QStringList({"box\tCMessageBoxDialog\tZandrel\tLine one\\nTab\\there \\\\ back\t&Yes|&No\tdefault 7"}));
}

TEST(StartScript, ResultsByNameOrNumberAndBadLinesRecorded)
{
    // Names match in either case, as "no" shows, and a number is taken as it is. "0" must give a
    // result of 0, which differs from the empty optional for text that is no result.
    const struct {
        const char* text;
        std::optional<int> result;
    } cases[] = {{"Yes", IDYES}, {"no", IDNO}, {"OK", IDOK}, {"Cancel", IDCANCEL}, {"Continue", IDCONTINUE},
                 {"32771", 32771}, {"0", 0}, {"Maybe", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(CStartScript::ParseResult(QString::fromLatin1(c.text)), c.result) << c.text;

    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    // The bad lines are recorded by the constructor, before any step is started. Each is written
    // whole as one escaped field, the comment leaves no trace, and the valid key line still counts
    // as a step.
    CStartScript script(QStringLiteral("answer\tMaybe\t\t\njump\there\n# a comment\nkey\tDelete\n"), record);
    EXPECT_TRUE(script.HasSteps());
    EXPECT_EQ(RecordLines(record), QStringList({"script-error\tanswer\\tMaybe\\t\\t", "script-error\tjump\\there"}));
}

TEST(StartScript, TheEnvironmentsScriptIsNotPassedOnToStartedPrograms)
{
    testsupport::TempDir dir;
    const QString scriptFile = dir.file(QStringLiteral("script"));
    const QString record = dir.file(QStringLiteral("record"));
    testsupport::writeFile(scriptFile, "key\tReturn\n");
    testsupport::ScopedEnv scriptVariable("ZANDREL_START_SCRIPT", scriptFile.toUtf8());
    testsupport::ScopedEnv recordVariable("ZANDREL_BOX_RECORD", record.toUtf8());

    // Reads both variables and then removes them, so everything needed must be taken over in this
    // one call; the second call below finds nothing and returns null.
    const std::unique_ptr<CStartScript> script = CStartScript::FromEnvironment();
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->HasSteps());
    // Shows that the record's path was kept although its variable is gone by now.
    script->Answer(Box(QStringLiteral("Recorded"), MB_OK));
    EXPECT_EQ(RecordLines(record).size(), 1);
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZANDREL_START_SCRIPT")) << "a started program would run the same steps";
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZANDREL_BOX_RECORD"));
    EXPECT_FALSE(CStartScript::FromEnvironment());
}

TEST(StartScript, AStepOnAWindowWaitsWhileAModalProgressWindowIsUp)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    GoWindow main;
    QWidget progress;
    // A plain widget with this name and application modality plays the progress window. It asks
    // nothing by itself, so the test calls Answer in its place.
    progress.setObjectName(QStringLiteral("CProgressWnd"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    // Two things hold back the action in turn: waitfor until a box with "Working" was asked, then
    // the modal window until it is hidden.
    CStartScript script(QStringLiteral("answer\tCancel\tCProgressWnd\tWorking\nwaitfor\tWorking\naction\tGo\n"), record);
    script.StartSteps([] { return true; });

    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(main.triggered, 0) << "nothing to act on before the progress window was answered";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CProgressWnd"), .title = QStringLiteral("Zandrel"),
                             .text = QStringLiteral("Working..."), .buttons = {QStringLiteral("Cancel")}}),
              IDCANCEL);
    // The waitfor is met now, so only the modal window can still be holding the action back.
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(main.triggered, 0) << "the step waits while the progress window is up";

    progress.hide();
    EXPECT_TRUE(RunEventsUntil([&] { return main.triggered == 1; })) << "and acts once it is gone";
    // Read again in raw form, because RecordLines drops the times compared below.
    const QStringList lines = QString::fromUtf8(testsupport::readFile(record)).split(u'\n', Qt::SkipEmptyParts);
    // Must be an ASSERT: it guarantees the two lines that are indexed next.
    ASSERT_EQ(RecordLines(record), QStringList({"box\tCProgressWnd\tZandrel\tWorking...\tCancel\t2", "step\taction\tGo"}));
    // The box was recorded before the 300 ms pause and the step after it; 250 leaves some room for
    // coarse timing.
    EXPECT_GE(TimeOf(lines[1]) - TimeOf(lines[0]), 250) << "the step came after the progress window went";
}

TEST(StartScript, WaitStepsGoOnWhenTheirBoxOrFileCameOrTheirTimeIsUp)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    const QString flag = dir.file(QStringLiteral("swapped"));
    GoWindow main;
    // Both waits are followed by the same action, so triggered tells how far the script has come:
    // 0 at waitfile, 1 at waitfor, 2 at the end.
    CStartScript script(QStringLiteral("waitfile\t") + flag + QStringLiteral("\naction\tGo\nwaitfor\tSure?\naction\tGo\n"),
                        record);
    script.StartSteps([] { return true; });

    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(main.triggered, 0) << "the file is not there yet";
    testsupport::writeFile(flag, "1");
    EXPECT_TRUE(RunEventsUntil([&] { return main.triggered == 1; }));
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(main.triggered, 1) << "no box was asked yet";
    // No answer line exists, so the box gets its default of 7 (No). Being asked is enough to meet
    // the waitfor.
    script.Answer(Box(QStringLiteral("Sure?"), MB_YESNO));
    EXPECT_TRUE(RunEventsUntil([&] { return main.triggered == 2; }));
    // The waits themselves leave no line in the record, only the actions do.
    EXPECT_EQ(RecordLines(record), QStringList({"step\taction\tGo", "box\tCMessageBoxDialog\tZandrel\tSure?\t\tdefault 7",
                                                "step\taction\tGo"}));
}

TEST(StartScript, AClickWaitsForItsButtonToBeThereAndEnabled)
{
    GoWindow main;
    auto* again = new QPushButton(QStringLiteral("&Again"), &main.window);
    int clicked = 0;
    QObject::connect(again, &QPushButton::clicked, [&] { ++clicked; });
    again->hide();
    // The action after the click serves as a marker: once it has fired, the click step is over and
    // clicked can be checked for exactly one press.
    CStartScript script(QStringLiteral("click\tAgain\naction\tGo\n"), QString());
    script.StartSteps([] { return true; });

    RunEventsUntil([] { return false; }, 300);
    again->show();
    // No events are handled between show and this call, so no step can find the button both
    // visible and enabled.
    again->setEnabled(false);
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(clicked, 0) << "hidden, then disabled: as a run that is still going on shows it";
    again->setEnabled(true);
    EXPECT_TRUE(RunEventsUntil([&] { return main.triggered == 1; }));
    EXPECT_EQ(clicked, 1);
}

TEST(StartScript, KeysReachTheMenuBarsLettersAndTheOpenMenus)
{
    QMainWindow window;
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    QMenu* advanced = edit->addMenu(QStringLiteral("Ad&vanced"));
    int lowered = 0;
    QObject::connect(advanced->addAction(QStringLiteral("Make &Lowercase")), &QAction::triggered, [&] { ++lowered; });
    window.show();
    window.activateWindow();
    // Keyboard shortcuts only work in the active window, so Alt+E would be lost if the steps
    // started earlier.
    ASSERT_TRUE(RunEventsUntil([&] { return QApplication::activeWindow() == &window; })) << "the window is active";
    // Alt+E opens the menu as the window system's key would; V and L are the open menus' letters.
    CStartScript script(QStringLiteral("key\tAlt+E\nkey\tV\nkey\tL\n"), QString());
    // Alt+E opens Edit, V opens its submenu Advanced, and L triggers the entry there. A key sent
    // to the main window instead of the open menu would leave lowered at 0.
    script.StartSteps([] { return true; });
    EXPECT_TRUE(RunEventsUntil([&] { return lowered == 1; }));
}

TEST(StartScript, AWaitForAButtonGoesOnOnceItIsThereAndPressesNothing)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    GoWindow main;
    auto* find = new QPushButton(QStringLiteral("&Find all"), &main.window);
    int clicked = 0;
    QObject::connect(find, &QPushButton::clicked, [&] { ++clicked; });
    find->hide();
    // The same course as with a click step, but the counter must stay at 0 and the wait is not
    // recorded.
    CStartScript script(QStringLiteral("waitbutton\tFind all\naction\tGo\n"), record);
    script.StartSteps([] { return true; });

    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(main.triggered, 0) << "the button is not there yet: a run is still going on";
    find->show();
    EXPECT_TRUE(RunEventsUntil([&] { return main.triggered == 1; }));
    EXPECT_EQ(clicked, 0) << "waiting for a button does not press it";
    EXPECT_EQ(RecordLines(record), QStringList({"step\taction\tGo"}));
}

TEST(StartScript, AScriptGoneBeforeItsNextStepLeavesNothingDue)
{
    // A script's steps are paced by timers; one ended with steps still due must take them
    // along, or they would run on a script that is gone.
    testsupport::TempDir dir;
    GoWindow main;
    // Declared outside the block, so that a timer outliving the script would count here and not
    // write to a dead variable.
    int ready = 0;
    {
        // The block ends before any event is handled, so the script is destroyed with all three
        // steps still due.
        CStartScript script(QStringLiteral("wait\t100\naction\tGo\naction\tGo\n"), dir.file(QStringLiteral("record")));
        script.StartSteps([&] {
            ++ready;
            return true;
        });
    }
    // Well past the 100 ms wait, so that a timer left behind would have fired by now.
    RunEventsUntil([] { return false; }, 400);
    EXPECT_EQ(ready, 0) << "a step of a script gone ran";
    EXPECT_EQ(main.triggered, 0);
}
