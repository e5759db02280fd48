// The application's start in the test process: the untitled start, one or more paths, a bad
// path, the session numbers, a replace run that never shows a window, and a command line handed
// over while the program runs.
#include "TabrithTestSupport.h"

#include "tabrith/app/HandOver.h"
#include "tabrith/app/MainFrame.h"
#include "tabrith/app/TabrithApp.h"
#include "tabrith/ui/TabrithClientArea.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <sys/stat.h>
#include <unistd.h>

namespace tabrithtest {
namespace {

using plat::RegRoot;
using plat::RegValue;

// Counts the windows shown while it lives.
class ShowCounter : public QObject {
public:
    // A filter on the application object sees the events of the objects in its thread before they
    // do, so no window has to be known beforehand.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Child widgets get Show events too, so isWindow() keeps them out of the count. The
        // isWidgetType() test comes first because it is what makes the cast valid.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++shown;
        // False passes the event on to its receiver: the counter watches and changes nothing.
        return false;
    }
};

class StartupTest : public TabrithFixture {};

TEST_F(StartupTest, WithoutFilesTheLeftSideIsAnEmptyUntitledFile)
{
    QString untitled;
    {
        // The inner scope ends the application before the last check, which is about what its
        // destruction removes. The path is copied out for the same reason.
        CTabrithApp app;
        ASSERT_EQ(StartProgram(app, {}), StartResult::Run());
        untitled = app.m_strUntitledPath;
        EXPECT_EQ(untitled, plat::privateTempFolder() + "/Untitled");
        CTabrithDoc& doc = app.GetMainFrame()->GetDocument();
        EXPECT_EQ(doc.GetPaths().GetLeft(), untitled);
        EXPECT_EQ(doc.GetPaths().GetRight(), QString());
        struct stat status {};
        // lstat looks at the name itself. With stat a link to a regular file would pass the
        // S_ISREG check below.
        ASSERT_EQ(::lstat(plat::encodePath(untitled).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // 0600 lets the owner alone read and write the file, whatever the umask of the test
        // process is.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        EXPECT_TRUE(app.GetMainFrame()->IsWideLeft());
    }
    EXPECT_FALSE(QFileInfo::exists(untitled)) << "removed when the program ends";
}

TEST_F(StartupTest, ALinkPlantedAtTheUntitledNameIsNeverFollowed)
{
    const QString target = Write("victim.txt", "keep me\n");
    const QString untitled = plat::privateTempFolder() + "/Untitled";
    // The link stands before the application starts. A start that opened the name for writing
    // through it would empty or change victim.txt.
    ASSERT_EQ(::symlink(plat::encodePath(target).constData(), plat::encodePath(untitled).constData()), 0);
    CTabrithApp app;
    ASSERT_EQ(StartProgram(app, {}), StartResult::Run());
    EXPECT_EQ(Read(target), "keep me\n");
    struct stat status {};
    ASSERT_EQ(::lstat(plat::encodePath(untitled).constData(), &status), 0);
    // The name now holds a regular file, so the link was replaced and not merely left unused.
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(StartupTest, OnePathOrMoreThanTwo)
{
    const QString third = Write("third.txt", "x\n");
    struct Case {
        QStringList args;
        QString left, right;
        bool wideLeft;
    } cases[] = {
        {{left}, left, "", true},
        {{left, right, third}, left, right, false},
        {{"-LINE:2", "--", left, right}, left, right, false},
    };
    // One path fills the left side and gives it the wide layout; of three paths the third is
    // dropped. The last case has a switch before "--" and two paths after it, and the switch must
    // not be counted as a path.
    for (const Case& c : cases) {
        CTabrithApp app;
        ASSERT_EQ(StartProgram(app, c.args), StartResult::Run()) << qPrintable(c.args.join(' '));
        CMainFrame* frame = app.GetMainFrame();
        EXPECT_EQ(frame->GetDocument().GetPaths().GetLeft(), c.left);
        EXPECT_EQ(frame->GetDocument().GetPaths().GetRight(), c.right);
        EXPECT_EQ(frame->IsWideLeft(), c.wideLeft) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(frame->isVisible());
    }
    // Checked once after the cases: the surplus third path and the line switch given with two
    // files are passed over without a message box.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StartupTest, TheLineSwitchShowsALineOfTheOneFile)
{
    const struct {
        QString line;
        TextPosition from, to;
    } cases[] = {
        {"-LINE:4", {0, 3}, {1, 3}},         // the whole line "d"
        {"-LINE:2\"d\"0", {0, 3}, {1, 3}},    // the text found from line 2 on
        {"-line:1\"c\"", {0, 2}, {1, 2}},
        {"-LINE:3\"none\"", {0, 2}, {1, 2}}, // not found: the whole line
    };
    for (const auto& c : cases) {
        CTabrithApp app;
        ASSERT_EQ(StartProgram(app, {c.line, left}), StartResult::Run());
        TextPosition from, to;
        app.GetMainFrame()->GetClientArea()->GetPane(true)->GetSelection(from, to);
        EXPECT_EQ(from, c.from) << qPrintable(c.line);
        EXPECT_EQ(to, c.to) << qPrintable(c.line);
        EXPECT_EQ(app.TakeLineArgument(), QString()) << "taken by the open";
    }
}

TEST_F(StartupTest, ABadPathIsNamedAndTheStartFails)
{
    // The error box needs an answer in each case, or the start would stay waiting in it.
    answers.always(IDOK, "CMessageBoxDialog");
    const QString missing = dir.file("missing.txt");
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{missing}, "\"" + missing + "\" doesn't eixst."},
        {{left, dir.path()}, "\"" + dir.path() + "\" is not a file."},
    };
    for (const Case& c : cases) {
        // The fixture gathers messages over the whole test, so each case compares just those added
        // after this count.
        const int before = int(Messages().size());
        CTabrithApp app;
        EXPECT_EQ(StartProgram(app, c.args), StartResult::Done(1));
        EXPECT_EQ(Messages().mid(before), QStringList({c.message}));
        // The frame exists even after a failed start, but it must not have been shown.
        EXPECT_FALSE(app.GetMainFrame()->isVisible());
    }
}

TEST_F(StartupTest, EachRunHasItsSessionNumberWithItsAnswersCleared)
{
    // Numbers run from 00 to 99 as two digits. 99 goes on to "00", and so does 250: a stored value
    // out of range starts again at 0 and is not reduced modulo 100, which would give "51".
    struct Case {
        int stored;
        QString next;
    } cases[] = {{0, "01"}, {8, "09"}, {98, "99"}, {99, "00"}, {250, "00"}};
    // No CTabrithApp has been made yet to name the program, and the profile key path depends on
    // these names, so they are set by hand before the path is asked for.
    QCoreApplication::setOrganizationName("Varrick");
    QCoreApplication::setApplicationName("Tabrith");
    const QString key = AppProfileKeyPath();
    for (const Case& c : cases) {
        plat::Registry::setValue(RegRoot::CurrentUser, key + "\\Settings", "SessionID", RegValue::fromDWord(quint32(c.stored)));
        EXPECT_EQ(CTabrithApp::NextSessionId(), c.next) << c.stored;
        RegValue stored;
        plat::Registry::queryValue(RegRoot::CurrentUser, key + "\\Settings", "SessionID", stored);
        // NextSessionId both returns the number and stores it, so the next call goes on from
        // there: after 8 the value holds 9, which is padded to "09" for the comparison.
        EXPECT_EQ(QString::number(stored.number).rightJustified(2, u'0'), c.next);
    }

    // The run that takes number 05 forgets what was remembered under 05, and only that.
    plat::Registry::setValue(RegRoot::CurrentUser, key + "\\Settings", "SessionID", RegValue::fromDWord(4));
    // With 4 stored, the start below takes 05. The same answer is put under 05 and 06 to show that
    // one is cleared and its neighbour stays.
    plat::Registry::setValue(RegRoot::CurrentUser, key + "\\MessageBoxes\\05", "2113", RegValue::fromDWord(6));
    plat::Registry::setValue(RegRoot::CurrentUser, key + "\\MessageBoxes\\06", "2113", RegValue::fromDWord(6));
    {
        CTabrithApp app;
        ASSERT_EQ(StartProgram(app, {left, right}), StartResult::Run());
        EXPECT_EQ(app.m_strSessionId, "05");
        RegValue value;
        EXPECT_NE(plat::Registry::queryValue(RegRoot::CurrentUser, key + "\\MessageBoxes\\05", "2113", value), plat::RegOk);
        EXPECT_EQ(plat::Registry::queryValue(RegRoot::CurrentUser, key + "\\MessageBoxes\\06", "2113", value), plat::RegOk);
    }
    // The number is stored off the window thread, by the time the program is gone at the
    // latest, beside what the start's batch wrote; a start that fails keeps its number too.
    const auto storedSession = [&] {
        plat::Registry::resetCache(); // what the file holds
        RegValue stored;
        plat::Registry::queryValue(RegRoot::CurrentUser, key + "\\Settings", "SessionID", stored);
        return stored.number;
    };
    EXPECT_EQ(storedSession(), 5u);
    RegValue value;
    EXPECT_EQ(plat::Registry::queryValue(RegRoot::CurrentUser, key + "\\MessageBoxes\\06", "2113", value), plat::RegOk);
    answers.always(IDOK, "CMessageBoxDialog"); // "... is not a file."
    {
        CTabrithApp app;
        // The second path is a folder, so the start fails with exit code 1, yet it has already
        // used up number 06.
        EXPECT_EQ(StartProgram(app, {left, dir.path()}), StartResult::Done(1));
        EXPECT_EQ(app.m_strSessionId, "06");
    }
    EXPECT_EQ(storedSession(), 6u);
}

TEST_F(StartupTest, AReplaceRunSavesWithoutShowingAWindow)
{
    // A name that is not valid UTF-8 is saved under its own bytes, not under a look-alike.
    for (const QString& name : {QStringLiteral("replace.txt"), plat::decodePath("q\xFE.txt")}) {
        // A folder of its own for each name lets the whole tree be compared below. A part file
        // left behind, or a second file under a converted name, would show up as an extra entry.
        testsupport::TempDir sub;
        const QString file = sub.file(name);
        testsupport::writeFile(file, "one two\nONE one\n");
        // Built before the application, so that a window shown at any point of its life is
        // counted.
        ShowCounter counter;
        CTabrithApp app;
        // The 1 after the quoted text asks for matching case. In "one two\nONE one\n" the first
        // and the last word are hits, which makes 2, and ONE stays.
        EXPECT_EQ(StartProgram(app, {"-REPLACE:\"one\"1", "-REPLACEBY:\"1\"", file}),
                  StartResult::Done(0));
        EXPECT_EQ(testsupport::treeContents(sub.path()), (QMap<QString, QByteArray>{{u'/' + name, "1 two\nONE 1\n"}}));
        EXPECT_EQ(app.LastReplaceCount(), 2) << "match case: not ONE";
        EXPECT_EQ(counter.shown, 0);
        EXPECT_EQ(app.GetHandOverServer(), nullptr) << "a replace run takes no command lines";
        EXPECT_TRUE(Messages().isEmpty());
    }
}

TEST_F(StartupTest, AReplaceSwitchWithTwoFilesOrALineOpensNormally)
{
    // A replace run takes one file and no line switch. The first list breaks the one condition,
    // the second the other, and both must open a window and leave the "b" in the file on disk.
    for (const QStringList& args : {QStringList{"-REPLACE:\"b\"", "-REPLACEBY:\"x\"", left, right},
                                    QStringList{"-LINE:2", "-REPLACE:\"b\"", "-REPLACEBY:\"x\"", left}}) {
        CTabrithApp app;
        EXPECT_EQ(StartProgram(app, args), StartResult::Run()) << qPrintable(args.join(' '));
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        EXPECT_EQ(Read(left), "a\nb\nc\nd\ne\n");
    }
}

TEST_F(StartupTest, AHandedOverCommandLineOpensItsPairButNeverReplaces)
{
    const QString left2 = Write("left2.txt", "p\nq\n");
    const QString right2 = Write("right2.txt", "p\nr\n");
    CTabrithApp app;
    ASSERT_EQ(StartProgram(app, {left, right}), StartResult::Run());
    CTabrithDoc& doc = app.GetMainFrame()->GetDocument();
    const QStringList sent = {"-REPLACE:\"p\"", "-REPLACEBY:\"z\"", "--", left2, right2};
    // RunPeer handles this process's events while it waits, which lets the server here answer its
    // own child. Taken tells that the command line was accepted, not that the pair is open, hence
    // the wait that follows.
    ASSERT_EQ(RunPeer(HandOverSocketPath(), EncodeHandOver(sent)), PeerOutcome::Taken);
    ASSERT_TRUE(WaitFor([&] { return doc.GetPaths().GetLeft() == left2; }));
    EXPECT_EQ(doc.GetPaths().GetRight(), right2);
    // The sent replace switches are dropped on arrival. left2 holds a "p" that they would have
    // turned into "z", so the unchanged file below is real evidence.
    EXPECT_EQ(app.m_strReplace, QString());
    EXPECT_EQ(Read(left2), "p\nq\n");
    EXPECT_EQ(app.GetMainFrame()->DiffCounterText(), "1 Difference Found");

    // Unsaved edits are asked about first; Cancel keeps the pair that is open.
    app.GetMainFrame()->OnCommand(ID_NEXTDIFF);
    // The first command goes to the one difference, the second copies the left "q" over the right
    // "r". That makes the right buffer, GetBuffer(false), the modified one.
    app.GetMainFrame()->OnCommand(ID_L2R);
    ASSERT_TRUE(doc.GetBuffer(false).IsModified());
    // Queued before the peer runs, because the question comes up while events are being handled
    // inside the waits.
    answers.answer(IDCANCEL, "CMessageBoxDialog", "Do you want to save?");
    ASSERT_EQ(RunPeer(HandOverSocketPath(), EncodeHandOver({"--", left, right})), PeerOutcome::Taken);
    // Cancel changes nothing in the document that could be waited for, so the used-up answer is
    // the sign that the question was asked.
    ASSERT_TRUE(WaitFor([&] { return answers.unusedAnswers() == 0; }));
    EXPECT_EQ(doc.GetPaths().GetLeft(), left2);
    EXPECT_TRUE(doc.GetBuffer(false).IsModified());

    // Answered No, the edits go; the line switch comes along and is shown in a one-file open.
    answers.answer(IDNO, "CMessageBoxDialog", "Do you want to save?");
    ASSERT_EQ(RunPeer(HandOverSocketPath(), EncodeHandOver({"-LINE:4", "--", left})), PeerOutcome::Taken);
    ASSERT_TRUE(WaitFor([&] { return doc.GetPaths().GetLeft() == left; }));
    EXPECT_EQ(doc.GetPaths().GetRight(), QString());
    TextPosition from, to;
    app.GetMainFrame()->GetClientArea()->GetPane(true)->GetSelection(from, to);
    EXPECT_EQ(from, (TextPosition{0, 3}));
    EXPECT_EQ(to, (TextPosition{1, 3}));
    // The copied "q" was never saved: after No the file still has its "r".
    EXPECT_EQ(Read(right2), "p\nr\n");
}

} // namespace
} // namespace tabrithtest
