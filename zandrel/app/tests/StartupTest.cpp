// The application's start-up in the test process: the switches, the hand-off of files to the
// sibling programs, two folders side by side and the stored display filter.
#include "ZandrelTestSupport.h"

#include "zandrel/app/ZandrelApp.h"

#include "Common/ui/DropCombo.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>

namespace zandreltest {
namespace {

// Prepares one text file on each side and one binary file on the left, so that a test can start
// the program with pairs of either kind.
class StartupTest : public ZandrelFixture {
protected:
    StartupTest() : programs(dir.file("programs"))
    {
        // Message boxes are answered with OK from the outset, so an unexpected one cannot hold up
        // a test; it is still recorded, and Messages brings it to light.
        answers.always(IDOK, "CMessageBoxDialog");
        // The length of 7 has to be given because the data starts with a zero byte; taken as a C
        // string it would be empty. The zero bytes also make the file count as binary.
        left.file("a.txt", "text a\n").file("bin", QByteArray("\x00\x01\x02\x03\x04\x00\x06", 7));
        right.file("b.txt", "text b\n");
    }
    // Picks the texts of message boxes out of all recorded dialogs, in the order they appeared, so
    // that other dialogs do not disturb the comparison.
    QStringList Messages() const
    {
        QStringList messages;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind == QLatin1String("CMessageBoxDialog"))
                messages << request.text;
        }
        return messages;
    }

    // Only a path below the test's folder at this point; a test that writes into it directly has
    // to create it first.
    QString programs;
};

TEST_F(StartupTest, NoArgumentsShowAnEmptyList)
{
    CZandrelApp app;
    EXPECT_TRUE(StartProgram(app, {}).Runs());
    ASSERT_TRUE(app.GetMainFrame());
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), QStringLiteral("Zandrel"));
    // The view exists without any folder open, and not even a ".." row may be listed.
    EXPECT_EQ(app.GetMainFrame()->GetActiveView()->ListModel()->RowCount(), 0);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StartupTest, PdfSwitchOpensTheRenditionDialogModallyAndEnds)
{
    // One file goes to the one-document dialog; a folder, or no path, to the binding dialog.
    struct Case {
        QStringList args;
        QString dialog;
    } cases[] = {
        {{"-PDF", left.path("a.txt")}, "cPDFFromSingleFile"},
        {{"-PDF", left.root()}, "cPDFBindDlg"},
        {{"-PDF"}, "cPDFBindDlg"},
    };
    for (const Case& c : cases) {
        // The answer is queued before the start because the dialog is modal and StartProgram
        // returns only after it has closed.
        answers.answer(IDCANCEL, c.dialog);
        CZandrelApp app;
        EXPECT_FALSE(StartProgram(app, c.args).Runs()) << qPrintable(c.args.join(' '));
        // No answer left over means that a dialog of exactly the expected kind was shown and took
        // it.
        EXPECT_EQ(answers.unusedAnswers(), 0) << qPrintable(c.args.join(' '));
        // Either no frame at all or a hidden one is accepted, since the program ends after the
        // dialog.
        EXPECT_FALSE(app.GetMainFrame() && app.GetMainFrame()->isVisible());
    }
}

TEST_F(StartupTest, TwoFoldersOpenSideBySide)
{
    CZandrelApp app;
    // The slash is added to the left folder only, so the checks cover a path that needs trimming
    // and one that must stay as it is.
    ASSERT_TRUE(StartProgram(app, {left.root() + "/", right.root()}).Runs());
    CMainFrame* frame = app.GetMainFrame();
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.root()) << "one trailing separator removed";
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(frame->GetRootFolders().m_nNextFile, 2);
    EXPECT_EQ(frame->PathCombo(0)->currentText(), left.root()) << "each in its side's history";
    EXPECT_EQ(frame->PathCombo(1)->currentText(), right.root());
    // The rows merge both sides in name order. Each file exists on one side only, so the other
    // half of its row stays empty.
    EXPECT_EQ(RowLines(*frame->GetActiveView()),
              QStringList({"..|.. s2", "  a.txt| s2", "  |b.txt s3", "  bin| s2"}));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StartupTest, RelativeFoldersAreKeptAsAbsolutePaths)
{
    // The current folder belongs to the whole process. It is put back straight after the start and
    // before the first assertion, which could otherwise leave the test with it still changed.
    const QString current = QDir::currentPath();
    QDir::setCurrent(dir.path());
    CZandrelApp app;
    const bool run = StartProgram(app, {"L", "./R/"}).Runs();
    QDir::setCurrent(current);
    ASSERT_TRUE(run);
    CMainFrame* frame = app.GetMainFrame();
    for (int side = 0; side < 2; ++side) {
        const QString root = frame->GetRootFolders().m_strFiles[side];
        EXPECT_TRUE(QDir::isAbsolutePath(root)) << qPrintable(root);
        const QString expected = side == 0 ? left.root() : right.root();
        // Canonical paths are compared because the current folder may be reported with symbolic
        // links resolved, so the plain texts could differ for the same folder.
        EXPECT_EQ(QFileInfo(root).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
        EXPECT_EQ(frame->PathCombo(side)->currentText(), root) << "the history holds what was opened";
    }
    plat::RegValue stored;
    plat::Registry::queryValue(plat::RegRoot::CurrentUser, frame->m_strHistoryKey, "MRU01", stored);
    // A relative path in the stored history would mean a different folder whenever the next start
    // had another current folder.
    EXPECT_TRUE(QDir::isAbsolutePath(stored.text)) << qPrintable(stored.text);
}

TEST_F(StartupTest, AFolderAndAFileOpenTheFolderOnly)
{
    CZandrelApp app;
    ASSERT_TRUE(StartProgram(app, {left.root(), right.path("b.txt")}).Runs());
    EXPECT_EQ(app.GetMainFrame()->GetRootFolders().m_strFiles[0], left.root());
    // The file is dropped without opening its parent folder, so the second side stays empty.
    EXPECT_EQ(app.GetMainFrame()->GetRootFolders().m_strFiles[1], QString());
}

TEST_F(StartupTest, AMissingPathStartsAnEmptyListQuietly)
{
    CZandrelApp app;
    EXPECT_TRUE(StartProgram(app, {dir.file("missing")}).Runs());
    EXPECT_EQ(app.GetMainFrame()->GetRootFolders().m_strFiles[0], QString());
    EXPECT_TRUE(Messages().isEmpty());
    CZandrelApp second;
    // Given alone, "-Reg" registers and ends the program. With a path beside it the start goes on
    // as an ordinary one, which is why Runs() is true here.
    EXPECT_TRUE(StartProgram(second, {"-Reg", dir.file("missing")}).Runs()) << "-Reg with a path is a path";
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StartupTest, ATextPairGoesToTheTextCompareProgram)
{
    StandInProgram tabrith(programs, "tabrith");
    tabrith.Register("Tabrith.exe");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {left.path("a.txt"), right.path("b.txt")}).Runs());
    // The "--" precedes the paths so that a file name starting with a dash is not read as a
    // switch.
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("a.txt"), right.path("b.txt")}));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StartupTest, AFileAndAFolderHandTheFileOver)
{
    StandInProgram tabrith(programs, "tabrith");
    tabrith.Register("Tabrith.exe");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {left.path("a.txt"), right.root()}).Runs());
    // Only the file is handed over; the folder is neither opened nor passed on.
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("a.txt")}));
}

TEST_F(StartupTest, ABinaryFileGoesToTheDocumentViewerTiled)
{
    StandInProgram tolvery(programs, "tolvery");
    tolvery.Register("Tolvery.exe");
    StandInProgram tabrith(programs, "tabrith");
    tabrith.Register("Tabrith.exe");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {left.path("bin"), right.path("b.txt")}).Runs());
    EXPECT_EQ(tolvery.Received(), QStringList({"-TILE_VERT", "--", left.path("bin")}))
        << "only the first file: the second is text";
    // The text program is registered too, so its silence shows that the kind of the first file
    // decides and that the second is not sent elsewhere.
    EXPECT_FALSE(tabrith.HasRun());
}

TEST_F(StartupTest, UnregisteredProgramsAreNamedInErrorBoxes)
{
    {
        // Each start has its own application object and fails for a different program, so the
        // order of the blocks gives the order of the messages below.
        CZandrelApp app;
        EXPECT_FALSE(StartProgram(app, {left.path("a.txt")}).Runs());
    }
    {
        CZandrelApp app;
        EXPECT_FALSE(StartProgram(app, {left.path("bin")}).Runs());
    }
    EXPECT_EQ(Messages(), QStringList({"Tabrith name is empty.", "Tolvery name is empty."}));
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind != QLatin1String("CMessageBoxDialog"))
            continue;
        // The mask 0xF0 picks the icon bits out of the message box style, so the buttons do not
        // affect the comparison.
        EXPECT_EQ(request.style & 0xF0, MB_ICONERROR);
        EXPECT_TRUE(request.id == 350 || request.id == 348) << request.id;
    }
}

TEST_F(StartupTest, AProgramThatCannotStartIsReported)
{
    // Registered and present, but not a program that can run.
    const QString notRunnable = programs + "/tabrith";
    QDir().mkpath(programs);
    QFile file(notRunnable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();
    // Without the execute permission the file can be found but not started, which leads to a
    // different message than a missing registration.
    QFile::setPermissions(notRunnable, QFile::ReadOwner | QFile::WriteOwner);
    plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey("Tabrith.exe"), QString(),
                             plat::RegValue::fromString(notRunnable));
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {left.path("a.txt")}).Runs());
    ASSERT_EQ(Messages().size(), 1);
    // Only the beginning and the path are compared, so any text that follows the path is left
    // open.
    EXPECT_TRUE(Messages().first().startsWith("Tabrith could not be started:\n" + notRunnable))
        << qPrintable(Messages().first());
}

TEST_F(StartupTest, TheFilterSwitchTurnsTheFilterOn)
{
    CZandrelApp app;
    // The switch carries the flags in decimal and then the extensions: 258 is 0x102, and "CPP, h"
    // becomes ";cpp;h;", in lower case, without the blank and with a semicolon around each entry.
    ASSERT_TRUE(StartProgram(app, {"-FILTER:258:CPP, h", left.root(), right.root()}).Runs());
    EXPECT_TRUE(app.m_bFilterOn);
    EXPECT_EQ(app.m_nFilterFlags, 258u);
    EXPECT_EQ(app.m_strFilterExt, QStringLiteral(";cpp;h;"));
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), QStringLiteral("Zandrel - Filtered View"));
}

TEST_F(StartupTest, ASwitchOnlyStartOpensTheNextFolder)
{
    // Nothing of the start-up is left over to swallow the user's first open.
    CZandrelApp app;
    // This switch has flags but no extensions and comes without a path, so the start runs through
    // with an empty list.
    ASSERT_TRUE(StartProgram(app, {"-FILTER:512"}).Runs());
    EXPECT_EQ(app.GetMainFrame()->GetActiveView()->ListModel()->RowCount(), 0);
    EXPECT_TRUE(app.GetMainFrame()->OpenDocument(left.root()));
    EXPECT_EQ(app.GetMainFrame()->GetRootFolders().m_strFiles[0], left.root());
    EXPECT_GT(app.GetMainFrame()->GetActiveView()->ListModel()->RowCount(), 0);
}

TEST_F(StartupTest, TheAboutCommandShowsTheAboutBox)
{
    // The command runs the box modally inside trigger(), so its answer has to be waiting
    // beforehand.
    answers.answer(IDOK, "CAboutDlg");
    CZandrelApp app;
    ASSERT_TRUE(StartProgram(app, {}).Runs());
    app.GetMainFrame()->m_actAppAbout->trigger();
    ASSERT_TRUE(SawKind(answers, "CAboutDlg"));
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(StartupTest, StoredFilterDefaults)
{
    const QString key = QStringLiteral("Software\\Varrick\\Zandrel\\Filter");
    // The key is deleted first, so list entries from one case cannot survive into the next, where
    // an empty list is expected.
    auto store = [&](quint32 flags, const QStringList& inclusion) {
        plat::Registry::deleteTree(plat::RegRoot::CurrentUser, key);
        plat::Registry::setValue(plat::RegRoot::CurrentUser, key, "Flags", plat::RegValue::fromDWord(flags));
        plat::Registry::setValue(plat::RegRoot::CurrentUser, key, "ExpandAll", plat::RegValue::fromDWord(1));
        for (int i = 0; i < inclusion.size(); ++i)
            plat::Registry::setValue(plat::RegRoot::CurrentUser, key + "\\MRU_ext_inclusion",
                                     QStringLiteral("MRU%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                     plat::RegValue::fromString(inclusion[i]));
    };
    // With 0x102 and no list the flags become 0x101: 0x100 stays, and 0x002 gives way to 0x001. In
    // the last case 0x100 is absent, so the filter is off and the stored "cpp" is ignored.
    struct Case {
        quint32 stored;
        // The entries are stored from MRU01 upwards, so the last one is the newest; "CPP, H" is
        // therefore used and "txt" is not.
        QStringList list;
        bool on;
        quint32 flags;
        QString ext;
        const char* why;
    } cases[] = {
        {0x102, {"txt", "CPP, H"}, true, 0x102, ";cpp;h;", "the newest list entry, normalised"},
        {0x102, {}, true, 0x101, "", "no list: all extensions"},
        {0x001, {"cpp"}, false, 0x001, "", "filter off: no list read"},
    };
    for (const Case& c : cases) {
        store(c.stored, c.list);
        CZandrelApp app;
        // The settings are loaded directly, without StartProgram, so no switch can influence the
        // result.
        app.LoadFilterSettings();
        EXPECT_EQ(app.m_bFilterOn, c.on) << c.why;
        EXPECT_EQ(app.m_nFilterFlags, c.flags) << c.why;
        EXPECT_EQ(app.m_strFilterExt, c.ext) << c.why;
        EXPECT_TRUE(app.m_bExpandAll) << c.why;
    }
}

} // namespace
} // namespace zandreltest
