// Handing files to the sibling programs and outside tools: the file-pair decision, the argument
// lists the programs receive (stand-ins registered in the test's App Paths), the question before
// anything executable is opened, the Link Folders/Files pick, SendTo and the context menu.
#include "FolderViewFixture.h"
#include "StandInProgram.h"

#include "zandrel/view/Launcher.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <memory>

namespace zandreltest {
namespace {

// ---- The decision without files ---------------------------------------------------------------

TEST(FilePairDecisionTest, RoutesEachKindOfPair)
{
    // Hand-made probe results stand for the files here, so none of these paths has to exist on
    // disk.
    const ProbedFile ansi{"/l/a.txt", TP_NO_EVIDENCE, TE_ANSI};
    const ProbedFile ansiR{"/r/a.txt", TP_NO_EVIDENCE, TE_ANSI};
    const ProbedFile utf8R{"/r/a.txt", TP_ESTABLISHED, TE_UTF8};
    const ProbedFile utf16{"/l/a.txt", TP_ESTABLISHED, TE_UTF16LE};
    const ProbedFile binL{"/l/a.bin", TP_NO_EVIDENCE, TE_BINARY};
    const ProbedFile binR{"/r/a.bin", TP_NO_EVIDENCE, TE_BINARY};
    // An empty file has no encoding to report, but neither did its probe fail. The two failed
    // probes below share its undetermined encoding, so only the second field tells them apart from
    // it.
    const ProbedFile emptyL{"/l/e", TP_NO_EVIDENCE, TE_UNDETERMINED};
    const ProbedFile missingL{"/l/gone", TP_MISSING, TE_UNDETERMINED};
    const ProbedFile lockedR{"/r/locked", TP_LOCKED, TE_UNDETERMINED};
    struct Case {
        const char* name;
        ProbedFile left, right;
        PairRoute route;
        // The whole text is compared, including line breaks and the order of the paths. It is
        // empty for the routes that have nothing to tell the user.
        QString message;
    } cases[] = {
        {"same encoding", ansi, ansiR, PairRoute::TextCompare, ""},
        {"different encodings", ansi, utf8R, PairRoute::TextCompare,
         "They are using the different encoding:\n/l/a.txt (ASCII)\n/r/a.txt (UTF8)."},
        {"unicode names", utf16, ansiR, PairRoute::TextCompare,
         "They are using the different encoding:\n/l/a.txt (Unicode)\n/r/a.txt (ASCII)."},
        {"binary right: binary named first", ansi, binR, PairRoute::AskBinary,
         "/r/a.bin seems binary and\n/l/a.txt isn't.\nDo you want to open them with Tabrith?\n\nIf not, the default "
         "application for non-text file will open them."},
        {"both binary", binL, binR, PairRoute::NonText, ""},
        {"empty against text: no question", emptyL, ansiR, PairRoute::NonText, ""},
        {"left missing", missingL, ansiR, PairRoute::OpenFailed,
         "Failed to open the following file:\n/l/gone\n\nFile doesn't exist."},
        {"both failed", missingL, lockedR, PairRoute::OpenFailed,
         "Failed to open the following files:\n/l/gone\n/r/locked\n\nFile doesn't exist\nand\nFile Access denied "
         "error."},
    };
    // EXPECT rather than ASSERT lets the remaining pairs run after a mismatch, and the case name
    // in the output tells which one failed.
    for (const Case& c : cases) {
        const PairDecision decision = DecideFilePair(c.left, c.right);
        EXPECT_EQ(decision.route, c.route) << c.name;
        EXPECT_EQ(decision.message, c.message) << c.name;
    }
}

TEST(FilePairDecisionTest, ChecksumVerdicts)
{
    // All three verdicts begin with this text; only what follows depends on the checksums.
    const QString head = "Attempted to view Binary or non-text file(s).\nThe binary/non-text file(s) not allowed to view.";
    // Checksums are padded to eight hex digits, so 0xab must appear as 0x000000ab.
    EXPECT_EQ(ChecksumVerdictText(true, 0xab, true, 0xab),
              head + "\n\nHowever, Checksum [0x000000ab] indicates they are identical.");
    EXPECT_EQ(ChecksumVerdictText(true, 0x1, true, 0xdeadbeef),
              head + "\n\nHowever, Checksum indicates they are different:\n0x00000001 vs. 0xdeadbeef");
    // One failed side is enough to give up the comparison. The 0 passed with the failed flag must
    // not show up as if it were a checksum.
    EXPECT_EQ(ChecksumVerdictText(false, 0, true, 1),
              head + "\nUnfortunately, Checksum comparison failed due to unexpected error during CRC32 operation.");
}

TEST(ExecutableToOpenTest, FindsWhatCouldRunCode)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Most entries have one telling trait. script.txt, prog and win.dat have harmless names but
    // telling first bytes; setup.EXE, pkg.msi and run.Bat contain only "x", so the suffix must
    // decide, whatever its case; tool has nothing but its mode bit. The literal for prog is split
    // because E is a hex digit and would otherwise be read as part of the \x7f escape.
    tree.file("notes.pdf", "%PDF-1.4\n")
        .file("photo.jpg", "\xff\xd8\xff")
        .file("script.txt", "#!/bin/sh\necho\n")
        .file("prog", QByteArray("\x7f" "ELF\x02\x01", 6))
        .file("win.dat", "MZ\x90\x00")
        .file("launcher.desktop", "[Desktop Entry]\n")
        .file("setup.EXE", "x")
        .file("pkg.msi", "x")
        .file("run.Bat", "x")
        .file("tool", "plain")
        .mode("tool", 0755)
        .folder("dir.exe");
    struct Case {
        const char* name;
        bool executable;
    } cases[] = {{"notes.pdf", false}, {"photo.jpg", false}, {"script.txt", true}, {"prog", true},
                 {"win.dat", true},    {"launcher.desktop", true}, {"setup.EXE", true}, {"pkg.msi", true},
                 {"run.Bat", true},    {"tool", true},      {"dir.exe", false}, {"missing", false}};
    // The folder dir.exe must not count in spite of its suffix, and the name "missing" was never
    // created, so a path that leads nowhere has to give false as well.
    for (const Case& c : cases)
        EXPECT_EQ(IsExecutableToOpen(tree.path(c.name)), c.executable) << c.name;
}

// ---- Starts from the view ---------------------------------------------------------------------

class LaunchTest : public FolderViewFixture {
protected:
    // The base class is built first, so the temporary folder and registry are ready before any
    // program is placed or registered. The opener gets a folder of its own: that folder goes on
    // PATH, and the sibling programs in "bin" must not become reachable that way.
    LaunchTest()
        : tabrith(dir.file("bin"), "tabrith"), tolvery(dir.file("bin"), "tolvery"), brisnal(dir.file("bin"), "brisnal"),
          opener(dir.file("opener"), "xdg-open")
    {
        tabrith.Register("Tabrith.exe");
        tolvery.Register("Tolvery.exe");
        brisnal.Register("Brisnal.exe");
    }

    StandInProgram tabrith;
    StandInProgram tolvery;
    StandInProgram brisnal;
    // The desktop's opener, found first in PATH.
    StandInProgram opener;
    // Members are built in the order of declaration, so PATH changes only after the opener has
    // been set up, and this member is the first to be destroyed.
    testsupport::ScopedEnv path{"PATH", plat::encodePath(dir.file("opener")) + ":" + qgetenv("PATH")};
};

// The length is given because the data contains zero bytes; without it QByteArray would stop at
// the first one and keep a single byte.
const QByteArray kBinary("\x01\x00\x02\x00\xff\xfe\x00\x00", 8);
// The leading byte order mark identifies the text as UTF-8, which makes it differ in encoding from
// a plain ASCII file.
const QByteArray kUtf8Bom("\xef\xbb\xbfhello\n");

// Runs the complete path from two files on disk to the started program, one table row per
// situation: which program, which arguments in which order, and which box on the way. The folders
// are not opened in the view, since CompareTwoFiles is given full paths.
TEST_F(LaunchTest, FilePairsGoToTheRightProgramWithTheRightArguments)
{
    struct Case {
        const char* name;
        QByteArray left, right;
        // In this table 0 leads to tolvery with its tiling switch and 1 to brisnal without
        // switches. It matters only for pairs that are not compared as text.
        int viewNonTextWith;
        bool viewerRegistered;
        int answer;             // to the binary question, 0 when none is asked
        const char* program;    // "" when none starts
        QStringList switches;
        // The text compare program gets the left file first, while the viewers in these rows get
        // the right one first.
        bool rightFirst;
        QString box;            // the box shown, "" when none
    } cases[] = {
        {"text pair", "left text\n", "right text\n", 0, true, 0, "tabrith", {}, false, ""},
        {"different encodings warn first", "plain\n", kUtf8Bom, 0, true, 0, "tabrith", {}, false, "different encoding"},
        {"binary, No: viewer, right first", kBinary, "text\n", 0, true, IDNO, "tolvery", {"-TILE_VERT"}, true,
         "seems binary"},
        {"binary, Yes: text compare", "text\n", kBinary, 0, true, IDYES, "tabrith", {}, false, "seems binary"},
        {"empty against text: viewer without question", "", "text\n", 0, true, 0, "tolvery", {"-TILE_VERT"}, true, ""},
        {"hex program chosen", kBinary, kBinary + "x", 1, true, 0, "brisnal", {}, true, ""},
        {"nothing registered: identical checksum", kBinary, kBinary, 0, false, 0, "", {}, false,
         "However, Checksum [0x"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case keeps the files of one case out of the next. The blank followed
        // by a dash would break a call that split the name or took its tail for a switch.
        const QString name = QStringLiteral("pair %1 -x.dat").arg(++n);
        left.file(name, c.left);
        right.file(name, c.right);
        // A separate object per case, so that the list of seen boxes starts empty and can be
        // checked for exactly this pair.
        testsupport::DialogAnswers caseAnswers;
        caseAnswers.always(IDOK, "CMessageBoxDialog", "different encoding");
        caseAnswers.always(IDOK, "CMessageBoxDialog", "Checksum");
        // The question gets an answer only where the table expects one. In the other rows the
        // check of the seen boxes below reports it if it comes up.
        if (c.answer)
            caseAnswers.answer(c.answer, "CMessageBoxDialog", "seems binary");
        auto frame = MakeFrame();
        CZandrelView& view = View(*frame);
        view.m_nViewNonTextWith = c.viewNonTextWith;
        // Both viewer paths have to be emptied so that neither program can take the pair. What
        // remains is the checksum report, with no program started.
        if (!c.viewerRegistered) {
            view.Model().m_strTolveryPath.clear();
            view.m_strBrisnalPath.clear();
        }
        const QString l = left.path(name);
        const QString r = right.path(name);
        const ProgramStart started = view.CompareTwoFiles(l, r);

        const QString program = QString::fromLatin1(c.program);
        const QString expectedProgram = program.isEmpty() ? QString() : dir.file("bin/" + program);
        EXPECT_EQ(started.program, expectedProgram);
        if (!program.isEmpty()) {
            // The "--" separates the switches from the paths, so a path is not read as a switch.
            // For the "binary, No" row the full list is -TILE_VERT, --, right path, left path.
            EXPECT_EQ(started.arguments, c.switches + QStringList{"--"} + (c.rightFirst ? QStringList{r, l} : QStringList{l, r}));
        }
        const QStringList seen = Seen(caseAnswers);
        if (QString(c.box).isEmpty()) {
            EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
        } else {
            // This must stop the test on failure, because front() on an empty list is not allowed.
            ASSERT_EQ(seen.size(), 1);
            EXPECT_TRUE(seen.front().contains(c.box)) << seen.front().toStdString();
        }
    }
}

// Checks the arguments as the started process received them, not just as the view reports them.
// Blanks, a dash after a blank and double quotes in the names would show any splitting or lost
// quoting.
TEST_F(LaunchTest, TheStartedProgramReceivesEachPathAsOneArgument)
{
    left.file("my file -z.txt", "left\n");
    right.file("my file -z.txt", "right\n");
    left.file("only \"here\".txt", "only\n");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.ENTERkeyOnThisItemID(RowOf(view, "my file -z.txt"));
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("my file -z.txt"), right.path("my file -z.txt")}));

    // A one-sided text file opens in the text compare program too.
    QFile::remove(dir.file("bin/tabrith.args"));
    // The record of the first start was deleted just above, so the old argument list cannot pass
    // for the new one.
    view.ENTERkeyOnThisItemID(RowOf(view, "only \"here\".txt"));
    // The absent side is left out altogether; no empty argument takes its place.
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("only \"here\".txt")}));
}

TEST_F(LaunchTest, DifferentChecksumsAndUnreadableFilesAreReported)
{
    left.file("gone.txt", "a\n");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    // Brisnal keeps its registration. The checks at the end expect that it does not step in when
    // the Tolvery path is empty.
    view.Model().m_strTolveryPath.clear();
    left.file("a.bin", kBinary);
    // The extra bytes make the contents differ, which leads to the "different" verdict instead of
    // the identical one.
    right.file("a.bin", kBinary + "more");
    answers.always(IDOK, "CMessageBoxDialog");
    EXPECT_TRUE(view.CompareTwoFiles(left.path("a.bin"), right.path("a.bin")).IsEmpty());
    // The file exists only on the left, so the report must use the singular wording and name the
    // right path alone.
    EXPECT_TRUE(view.CompareTwoFiles(left.path("gone.txt"), right.path("gone.txt")).IsEmpty());
    const QStringList seen = Seen(answers);
    ASSERT_EQ(seen.size(), 2);
    // The pattern fixes the form, two numbers of eight hex digits at the very end, without tying
    // the test to particular checksum values.
    EXPECT_TRUE(seen[0].contains(QRegularExpression("different:\n0x[0-9a-f]{8} vs\\. 0x[0-9a-f]{8}$"))) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].endsWith("Failed to open the following file:\n" + right.path("gone.txt") + "\n\nFile doesn't exist."))
        << seen[1].toStdString();
    EXPECT_FALSE(tolvery.HasRun());
    EXPECT_FALSE(brisnal.HasRun());
}

TEST_F(LaunchTest, AnythingExecutableIsOpenedOnlyAfterAYes)
{
    // setup.exe and report.pdf have the same content, so only the name separates them. install.sh
    // has no execute bit and must be recognised even so, while tool has no suffix and depends on
    // its mode.
    left.file("setup.exe", kBinary)
        .file("report.pdf", kBinary)
        .file("install.sh", "#!/bin/sh\nrm -rf x\n")
        .mode("install.sh", 0644)
        .file("tool", kBinary)
        .mode("tool", 0755);
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    const QString question = "is an application program.";

    // A one-sided program asks (with the remembered-answer box); No opens nothing.
    answers.answer(IDNO, "CMessageBoxDialog", question);
    EXPECT_TRUE(view.OpenSingleFile(left.path("setup.exe")).IsEmpty());
    // A document opens at once with the desktop's opener.
    EXPECT_EQ(view.OpenSingleFile(left.path("report.pdf")), (ProgramStart{"xdg-open", {left.path("report.pdf")}}));
    // The opener gets the bare path, without the "--" that the sibling programs receive.
    EXPECT_EQ(opener.Received(), QStringList{left.path("report.pdf")});

    // "Open with Native App" asks for scripts and executables too.
    answers.answer(IDNO, "CMessageBoxDialog", question).answer(IDYES, "CMessageBoxDialog", question);
    // The two queued answers are used in order: No for the script, which starts nothing, then Yes
    // for the tool, which reaches the opener.
    EXPECT_TRUE(view.LaunchNativeApp(left.path("install.sh")).IsEmpty());
    EXPECT_EQ(view.LaunchNativeApp(left.path("tool")), (ProgramStart{"xdg-open", {left.path("tool")}}));
    // The list has one question for each of the three programs and none for report.pdf, which
    // proves that the document was opened without asking.
    EXPECT_EQ(Seen(answers), QStringList({"CMessageBoxDialog: " + left.path("setup.exe") + "\n" + question +
                                              "\n\nWould you like to launch it?",
                                          "CMessageBoxDialog: " + left.path("install.sh") + "\n" + question +
                                              "\n\nWould you like to launch it?",
                                          "CMessageBoxDialog: " + left.path("tool") + "\n" + question +
                                              "\n\nWould you like to launch it?"}));
    // Guards the index below, which needs at least one recorded request.
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_TRUE(answers.seen()[0].style & MBF_REMEMBER_QUESTION);
}

TEST_F(LaunchTest, ViewWithCommandsAndTheFileManager)
{
    left.file("a.txt", "1\n").folder("sub");
    right.file("a.txt", "2\n");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // The view commands and OpenExplorer take no path; they work on the selected row, so the
    // selection has to be set before each group of calls.
    view.SelectOnlyRow(RowOf(view, "a.txt"));
    const QString l = left.path("a.txt");
    const QString r = right.path("a.txt");
    // The index is not the value of m_nViewNonTextWith: here 1 gives the tiling switch, which 0
    // gives there. The left file also comes first, unlike in the viewer rows of the pair table.
    EXPECT_EQ(view.ViewSelectedWith(1).arguments, QStringList({"-TILE_VERT", "--", l, r}));
    EXPECT_EQ(view.ViewSelectedWith(2).arguments, QStringList({"--", l, r}));
    // The file manager opens the folder that holds a file.
    EXPECT_EQ(view.OpenExplorer(1), (ProgramStart{"xdg-open", {right.root()}}));
    view.SelectOnlyRow(RowOf(view, "sub"));
    EXPECT_FALSE(view.CanViewSelectedWith(0)) << "a folder row is no file pair";
    // On a folder row the folder itself is opened, not the one that holds it. Side 0 is asked
    // because "sub" exists only on the left.
    EXPECT_EQ(view.OpenExplorer(0), (ProgramStart{"xdg-open", {left.path("sub")}}));
}

// ---- SendTo, context menu ----------------------------------------------------------

QPoint cellPoint(const CZandrelView& view, int row, int side)
{
    // The columns of the right side follow those of the left, so side 1 starts at column
    // m_nColumnsPerSide. With four columns per side that is column 4. The row must be scrolled
    // into view for the point to fall on it.
    return view.visualRect(view.ListModel()->index(row, side * view.m_nColumnsPerSide)).center();
}

TEST_F(LaunchTest, SendToListsResolvableShortcutsAndPassesThePathFirst)
{
    StandInProgram packer(dir.file("bin"), "packer");
    const QString sendTo = GetSendToFolder();
    ASSERT_FALSE(sendTo.isEmpty());
    // Of the three shortcuts only this one may reach the menu. The next points to a program that
    // was never created, and the third has a working target but is still expected to be left out.
    ASSERT_EQ(CreateShortcut(packer.Path(), {"--level", "9"}, "Packer", sendTo + "/Packer.desktop", true),
              ShortcutOk);
    ASSERT_EQ(CreateShortcut(dir.file("bin/nothing"), {}, "Gone", sendTo + "/Gone.desktop", true), ShortcutOk);
    ASSERT_EQ(CreateShortcut(packer.Path(), {}, "MR", sendTo + "/ZandrelMultiRename.desktop", true), ShortcutOk);
    testsupport::TreeBuilder folder(sendTo);
    // Neither a hidden file nor a .mydocs entry may appear in the menu, although both lie in the
    // SendTo folder.
    folder.file(".hidden", "x").file("Docs.mydocs", "x");

    left.file("a b.txt", "x\n");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    QWidget parent;
    QMenu* menu = view.BuildSendToMenu(&parent);
    QStringList names;
    for (QAction* action : menu->actions())
        names << action->text();
    EXPECT_EQ(names, QStringList{"Packer"});
    EXPECT_TRUE(QFile::exists(sendTo + "/Gone.desktop")) << "a dead shortcut stays in the folder";

    // The index counts the entries the menu lists, not the files in the folder, so 0 is Packer.
    // The menu is built before this call.
    ASSERT_TRUE(view.StartSendTo(0, left.path("a b.txt")));
    // The chosen path goes in front of the arguments stored in the shortcut.
    EXPECT_EQ(packer.Received(), QStringList({left.path("a b.txt"), "--level", "9"}));
}

// Turns a menu into lines for comparison. Separators are dropped, the text is cut at the tab that
// precedes a key hint, and the & of the access key stays. A disabled "&Paste\tCtrl+V" becomes
// "&Paste (grey)".
QStringList menuLines(const QMenu& menu)
{
    QStringList lines;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        lines << action->text().section('\t', 0, 0) + (action->isEnabled() ? "" : " (grey)");
    }
    return lines;
}

TEST_F(LaunchTest, ContextMenuOfAFileAndOfTheDotDotRow)
{
    left.folder("sub").file("sub/a.txt", "x\n");
    right.folder("sub").file("sub/a.txt", "y\n");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Entering the folder replaces the rows, so the row of a.txt can only be looked up afterwards.
    view.ENTERkeyOnThisItemID(RowOf(view, "sub"));
    const int file = RowOf(view, "a.txt");
    ASSERT_GE(file, 0);
    view.SelectOnlyRow(file);
    // The clipboard is shared by the whole process, so each half of the test sets its own content.
    // Plain text offers no files, which must leave Paste grey.
    QApplication::clipboard()->setText("no files here");
    QMenu fileMenu;
    ASSERT_TRUE(view.BuildContextMenu(fileMenu, cellPoint(view, file, 0)));
    EXPECT_EQ(menuLines(fileMenu),
              QStringList({"Copy to Right", "&Delete this", "&Rename this", "Render to PDF...", "Open with &Native App",
                           "Open with &Favorite App", "&Copy to Clipboard", "&Paste (grey)", "Search...", "&Advanced Resource file options...",
                           "Properties"}));

    // Inside "sub" the first row is the one that leads back up. It stands for no file of its own,
    // so copy, delete and rename are expected to be grey.
    view.SelectOnlyRow(0);
    // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here
    // or live on the stack.
    auto* files = new QMimeData;
    // A URI list is how files are offered on the clipboard; it is what turns Paste from grey to
    // enabled in the second menu.
    files->setData("text/uri-list", "file:///tmp\r\n");
    QApplication::clipboard()->setMimeData(files);
    QMenu upMenu;
    // The point lies on the right side this time, so the copy entry reads "Copy to Left" where the
    // file's menu on the left had "Copy to Right".
    ASSERT_TRUE(view.BuildContextMenu(upMenu, cellPoint(view, 0, 1)));
    EXPECT_EQ(menuLines(upMenu), QStringList({"Set as a &Root", "Windows Explorer", "Copy to Left (grey)",
                                              "&Delete this (grey)", "&Rename this (grey)", "Render to PDF... (grey)",
                                              "&Copy to Clipboard",
                                              "&Paste", "Search...", "Properties"}));
}

} // namespace
} // namespace zandreltest
