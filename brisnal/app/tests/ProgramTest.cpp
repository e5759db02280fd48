// The program's start and its main frame: the command line, the checks of its files, the
// conversion tool alone with "-HexConvert", the title, the window width kept with the
// placement, File Open and Open Right File, dropped files and the double Esc.
#include "BrisnalTestSupport.h"

#include "brisnal/app/BrisnalApp.h"
#include "brisnal/app/BrisnalCommandLine.h"
#include "brisnal/app/MainFrame.h"
#include "brisnal/app/UnicodeHexConversionDlg.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/WindowPlacement.h"
#include "platform/PathEncoding.h"
#include "testsupport/ui/DialogDriver.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace brisnaltest {
namespace {

using zandreltest::DialogDriver;

// A table of argument lists and what the parser makes of each. The program's own name is not among
// the arguments, so the first entry is already a path or a switch.
TEST(BrisnalCommandLine, SwitchAndPaths)
{
    struct Case {
        QStringList args;
        QStringList paths;
        bool hexConvert;
    };
    // The switch counts in any mix of capitals and after either "-" or "/", while "/home/x.bin"
    // stays a path although it begins with a slash. An unknown "-Other" is dropped without
    // becoming a path. After "--" an argument is a file name even if it looks like the switch, and
    // being relative it comes back joined to the current folder, as "<current
    // folder>/-HexConvert".
    const Case cases[] = {
        {{"/d/a.bin", "/d/b.bin"}, {"/d/a.bin", "/d/b.bin"}, false},
        {{"-HexConvert"}, {}, true},
        {{"-hexCONVERT"}, {}, true},
        {{"/hexconvert"}, {}, true},
        {{"/d/a.bin", "-HexConvert"}, {"/d/a.bin"}, true},
        {{"--", "-HexConvert"}, {QDir::currentPath() + "/-HexConvert"}, false},
        {{"-Other", "/d/a.bin"}, {"/d/a.bin"}, false},
        {{"/home/x.bin"}, {"/home/x.bin"}, false},
    };
    for (const Case& c : cases) {
        const BrisnalCommandLine line = ParseBrisnalCommandLine(c.args);
        // The joined arguments go into the failure text, since the line number is the same for
        // each row.
        EXPECT_EQ(line.paths, c.paths) << c.args.join(u' ').toStdString();
        EXPECT_EQ(line.hexConvert, c.hexConvert) << c.args.join(u' ').toStdString();
    }
}

// Start must have returned Run before Frame() or View() is used: both dereference the main frame
// unchecked, and it is null after a start that ended early.
class ProgramTest : public BrisnalFixture {
protected:
    /// Closes the frame the way the user would, answering no question.
    ~ProgramTest() override
    {
        // app is null in a test that never calls Start, and the frame is null when the last start
        // ended before a window was made. After this body the member app is destroyed, and after
        // that the base fixture, so the program goes before the fixture it ran on.
        if (app && app->GetMainFrame())
            app->GetMainFrame()->hide();
    }
    StartResult Start(const QStringList& args)
    {
        // A second Start in the same test replaces the program of the first. The new object is
        // built before the assignment destroys the old one, so for a moment both exist.
        app = std::make_unique<CBrisnalApp>();
        return StartProgram(*app, args);
    }
    CMainFrame& Frame() { return *app->GetMainFrame(); }
    CBrisnalView& View() { return *Frame().GetView(); }

    std::unique_ptr<CBrisnalApp> app;
};

TEST_F(ProgramTest, TwoFilesAreTheLeftAndTheRight)
{
    const QString a = Write("a.bin", "left");
    const QString b = Write("b.bin", "rite");
    ASSERT_EQ(Start({a, b}), StartResult::Run());
    EXPECT_EQ(View().m_strPath[0], a);
    EXPECT_EQ(View().m_strPath[1], b);
    // The path alone would not prove a load, so the right side's bytes are read too.
    EXPECT_EQ(View().Pair().Buffer(1).Bytes(0, 4), "rite");
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("a.bin vs b.bin - Brisnal/Editor"));
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(ProgramTest, BadFilesEndTheProgramBeforeAnyWindow)
{
    const QString a = Write("a.bin", "x");
    // The folder has to exist before the table runs, because the first row must fail for being a
    // folder and not for being absent.
    ASSERT_EQ(::mkdir(plat::encodePath(dir.file("folder")).constData(), 0755), 0);
    struct Case {
        QStringList args;
        const char* message;
    };
    // The third row has two good files before the missing one, so a bad path counts even beyond
    // the two sides. The last row shows that the switch does not get round the check: the missing
    // file ends the program before the tool can open.
    const Case cases[] = {
        {{a, dir.file("folder")}, "You provided a folder instead of a file.\nTerminating..."},
        {{dir.file("missing.bin")}, "Invalid file..."},
        {{a, a, dir.file("missing.bin")}, "Invalid file..."},
        {{dir.file("missing.bin"), "-HexConvert"}, "Invalid file..."},
    };
    for (const Case& c : cases) {
        // The answer is queued before Start because the message box comes up inside it. Each row
        // uses up one answer, so a count of zero at the end means that each message was really
        // shown.
        answers.answer(IDOK, "CMessageBoxDialog", QString::fromUtf8(c.message));
        EXPECT_EQ(Start(c.args), StartResult::Done(1)) << c.message;
        EXPECT_EQ(app->GetMainFrame(), nullptr);
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
    for (const plat::DialogRequest& request : answers.seen())
        EXPECT_NE(request.kind, QStringLiteral("CUnicodeHexConversion")) << "the tool waits for good files";
}

// The third path is good here, so the start goes through; the sides take the first two in their
// order on the command line.
TEST_F(ProgramTest, AThirdFileIsCheckedButNotLoaded)
{
    const QString a = Write("a.bin", "a");
    const QString b = Write("b.bin", "b");
    const QString c = Write("c.bin", "c");
    ASSERT_EQ(Start({a, b, c}), StartResult::Run());
    EXPECT_EQ(View().m_strPath[0], a);
    EXPECT_EQ(View().m_strPath[1], b);
}

TEST_F(ProgramTest, TheSwitchRunsOnlyTheConversionTool)
{
    // The switch is tried alone and behind a good file. The file changes nothing: the tool still
    // runs and no window is made for the file.
    for (const QStringList& args : {QStringList{"-HEXCONVERT"}, QStringList{Write("a.bin", "x"), "/hexconvert"}}) {
        QString output;
        // The tool runs inside Start, so the driver must be in place before that call. It sets
        // direction, encoding and prefix itself, because the tool opens with the choices of the
        // round before. "A" is U+0041, which as four digits behind the prefix gives "0x0041".
        DialogDriver<CUnicodeHexConversion> driver("CUnicodeHexConversion", [&](CUnicodeHexConversion& tool) {
            tool.m_pTextToHex->click();
            tool.m_pUnicode->click();
            tool.m_pPrefix0x->click();
            tool.m_pInput->setPlainText(QStringLiteral("A"));
            tool.OnConvert();
            output = tool.m_pOutput->toPlainText();
            return int(QDialog::Rejected);
        });
        // The driver closes the tool with Rejected, and the program still ends with 0: leaving the
        // tool is the normal end of this kind of run.
        EXPECT_EQ(Start(args), StartResult::Done(0));
        EXPECT_EQ(driver.runs(), 1);
        EXPECT_EQ(output, QStringLiteral("0x0041"));
        EXPECT_EQ(app->GetMainFrame(), nullptr) << "no main window";
    }
}

TEST_F(ProgramTest, TheConversionToolConvertsBothWaysAndKeepsItsChoices)
{
    // One ASCII letter and one character beyond it, U+D55C, so that the option for non-English
    // text and the byte orders give results that differ.
    const QString text = QStringLiteral("A") + QChar(0xD55C);
    struct Case {
        int operation, unicodeType, prefix;
        bool codePage, onlyNonEnglish;
        QString input, output, hexLabel;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, text, "\\u0041\\uD55C", "Hex String (Unicode) - UTF16 / UCS2LE"},
        {0, 0, 0, false, true, text, "A\\uD55C", "Hex String (Unicode) - UTF16 / UCS2LE"},
        {0, 1, 0, false, false, text, "\\u041\\u0ED\\u095\\u09C", "Hex String (Unicode) - UTF8 (3 digits per unit)"},
        {0, 2, 0, false, false, text, "\\u4100\\u5CD5", "Hex String (Unicode) - Unicode big endian, aka UCS2BE"},
        {1, 0, 1, false, false, "0x0041", "A", "Hex String (Unicode) - UTF16 / UCS2LE"},
        {1, 0, 2, false, false, "0041004", QStringLiteral("A") + QChar(4), "Hex String (Unicode) - UTF16 / UCS2LE"},
        {1, 0, 2, true, false, "4142", "AB", "Hex String - Current Codepage"},
    };
    // A new tool starts with the choices kept from the last one, so each row sets its own before
    // converting.
    for (const Case& c : cases) {
        CUnicodeHexConversion tool;
        (c.operation ? tool.m_pHexToText : tool.m_pTextToHex)->click();
        (c.codePage ? tool.m_pCodePage : tool.m_pUnicode)->click();
        tool.m_pUnicodeType->setCurrentIndex(c.unicodeType);
        (c.prefix == 0 ? tool.m_pPrefixU : c.prefix == 1 ? tool.m_pPrefix0x : tool.m_pPrefixNone)->click();
        // Which characters to convert matters just for text to hex; in the other direction the
        // output options are expected to be disabled.
        if (!c.operation)
            (c.onlyNonEnglish ? tool.m_pOnlyNonEnglish : tool.m_pConvertAll)->click();
        tool.m_pInput->setPlainText(c.input);
        tool.OnConvert();
        EXPECT_EQ(tool.m_pOutput->toPlainText(), c.output) << c.input.toStdString();
        // The label that describes the hex string moves with the direction: it stands over the
        // input for hex to text and over the output for text to hex.
        EXPECT_EQ((c.operation ? tool.m_pInputLabel : tool.m_pOutputLabel)->text(), c.hexLabel);
        EXPECT_EQ((c.operation ? tool.m_pOutputLabel : tool.m_pInputLabel)->text(), QStringLiteral("Regular String"));
        EXPECT_EQ(tool.m_pUnicodeType->isEnabled(), !c.codePage);
        EXPECT_EQ(tool.m_pOutputOptions->isEnabled(), c.operation == 0);
    }
    // The last choices come back with the next tool.
    CUnicodeHexConversion next;
    // These values are those of the table's last row: hex to text, code page, prefix 2. A row
    // added after it must change them too.
    EXPECT_TRUE(next.m_pHexToText->isChecked());
    EXPECT_TRUE(next.m_pCodePage->isChecked());
    EXPECT_TRUE(next.m_pPrefixNone->isChecked());
    // The default of -1 is no valid choice, so a value that was never stored cannot pass.
    EXPECT_EQ(GetProfileInt("Hex Conversion", "Prefix", -1), 2);
    EXPECT_EQ(GetProfileInt("Hex Conversion", "EncodingType", -1), 1);
}

TEST_F(ProgramTest, TheTitleNamesTheFilesThatAreThere)
{
    ASSERT_EQ(Start({}), StartResult::Run());
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Untitled - Brisnal/Editor"));
    // With the right side alone loaded, the title has that one name and no "vs". It must follow a
    // load made after the start, not just the command line.
    View().LoadFile(1, Write("r.bin", "r"));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("r.bin - Brisnal/Editor"));
}

TEST_F(ProgramTest, ANameByteThatIsNotUtf8ShowsAsItsEscapeInTheTitleAndTheHeader)
{
    ASSERT_EQ(Start({}), StartResult::Run());
    // The byte 0xFE never occurs in UTF-8, so the name cannot be decoded as ordinary text. In the
    // C++ literal the escape ends at the dot, which is no hex digit. The title and the header are
    // expected to spell the byte as the four characters \xFE.
    const QString path = Write(plat::decodePath("r\xFE.bin"), "r");
    View().LoadFile(0, path);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("r\\xFE.bin - Brisnal/Editor"));
    EXPECT_TRUE(View().HexCtrl()->HeaderText(0).endsWith(QStringLiteral("r\\xFE.bin")))
        << qPrintable(View().HexCtrl()->HeaderText(0));
}

TEST_F(ProgramTest, TheFirstStartCentresTheWindowOnTheScreen)
{
    ASSERT_EQ(Start({}), StartResult::Run());
    // The available area leaves out panels and docks, and the frame geometry counts the title bar
    // and borders, which width() and height() do not.
    const QRect area = Frame().screen()->availableGeometry();
    const QRect frame = Frame().frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "the whole frame, title bar too, is on the screen: "
                                      << QString("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).toStdString()
                                      << " in " << QString("%1x%2").arg(area.width()).arg(area.height()).toStdString();
    // Centred but for the frame's own width.
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 8);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 8);
    EXPECT_LE(Frame().width(), Frame().WindowWidth()) << "as wide as its columns where the screen has room";
}

TEST_F(ProgramTest, TheStoredPlacementTakesTheWidthOfTheModeAndTheBytesPerLine)
{
    // The last four numbers are left 10, top 20, right 5000 and bottom 420. The text is written
    // before Start, since the frame takes its placement while starting. The stored right edge
    // gives way to the left edge plus the width that the columns need, and the other edges stay.
    WriteProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,20,5000,420");
    ASSERT_EQ(Start({}), StartResult::Run());
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(Frame().ReadPlacement(placement));
    const int both = Frame().WindowWidth();
    EXPECT_EQ(placement.rcNormalRight, 10 + both);
    EXPECT_EQ(placement.rcNormalTop, 20);
    EXPECT_EQ(placement.rcNormalBottom, 420);
    EXPECT_EQ(Frame().width(), both);

    // Each step compares with the width before it, so the test needs no pixel counts: one side is
    // narrower than two, and eight bytes per line are narrower still. The real window must follow
    // each time.
    View().RunCommand(ID_SINGLE_VIEW);
    const int single = Frame().WindowWidth();
    EXPECT_LT(single, both);
    EXPECT_EQ(Frame().width(), single);
    View().RunCommand(ID_DATA_8);
    EXPECT_LT(Frame().WindowWidth(), single);
    EXPECT_EQ(Frame().width(), Frame().WindowWidth());
    // Whole columns of the left side fit, and the right side's are cut off.
    EXPECT_LE(View().HexCtrl()->AreaRect(brisnal::kAreaLeftChars).right(), View().HexCtrl()->width());
    // In one-file mode the right side keeps its place in the layout; it merely lies beyond the
    // control's edge.
    EXPECT_GT(View().HexCtrl()->AreaRect(brisnal::kAreaRightHex).right(), View().HexCtrl()->width());
}

TEST_F(ProgramTest, FileOpenAsksForTheSidesThatAreShown)
{
    const QString a = Write("a.bin", "a");
    const QString b = Write("b.bin", "b");
    const QString c = Write("c.bin", "c");
    const QString d = Write("d.bin", "d");
    ASSERT_EQ(Start({a, b}), StartResult::Run());
    QStringList titles;
    // The names are handed out from the front, one for each dialog. Once the list is empty the
    // driver answers with Cancel, which the second part of the test relies on.
    QStringList chosen = {c, d};
    DialogDriver<QFileDialog> driver("CFileDialog", [&](QFileDialog& dialog) {
        titles << dialog.windowTitle();
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        dialog.selectFile(chosen.takeFirst());
        return int(QDialog::Accepted);
    });
    // Both sides are shown, so the command asks twice, left before right.
    Frame().RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(titles, QStringList({"Select Left File.", "Select Right File."}));
    EXPECT_EQ(View().m_strPath[0], c);
    EXPECT_EQ(View().m_strPath[1], d);

    titles.clear();
    // The list is empty now, so the left dialog is cancelled. The single title shows that the
    // right file is then not asked for.
    Frame().RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(titles, QStringList({"Select Left File."}));
    EXPECT_EQ(View().m_strPath[0], c) << "Cancel on the first dialog changes nothing";

    titles.clear();
    chosen = {a};
    // This command asks for the right side alone and must not go through the left dialog first.
    Frame().RunCommand(ID_OPEN_RIGHT_FILE);
    EXPECT_EQ(titles, QStringList({"Select Right File."}));
    EXPECT_EQ(View().m_strPath[1], a);
}

TEST_F(ProgramTest, FileOpenInOneFileModeWithTheLeftFileShowsNoDialog)
{
    ASSERT_EQ(Start({Write("a.bin", "a")}), StartResult::Run());
    View().RunCommand(ID_SINGLE_VIEW);
    // These two are the conditions of the case: one side is shown, and the next free slot is the
    // right one, which is not on view. If either were different, the absence of a dialog would
    // prove nothing.
    ASSERT_EQ(Frame().Mode(), 1);
    ASSERT_EQ(View().m_nNextSlot, 1);
    // Should a dialog come up after all, it is cancelled and then found among the requests seen.
    answers.always(IDCANCEL, "CFileDialog");
    Frame().RunCommand(ID_FILE_OPEN);
    for (const plat::DialogRequest& request : answers.seen())
        EXPECT_NE(request.kind, QStringLiteral("CFileDialog"));
}

TEST_F(ProgramTest, DroppedFilesGoToTheirSide)
{
    ASSERT_EQ(Start({}), StartResult::Run());
    CHexEditCtrl& control = *View().HexCtrl();
    control.CalcLayout();
    // DropFiles takes a point in the frame, while the area's rectangle is in the control's own
    // coordinates.
    const auto pointOver = [&](int area) {
        return control.mapTo(&Frame(), control.AreaRect(area).center());
    };
    const QString a = Write("a.bin", "a");
    const QString b = Write("b.bin", "b");
    Frame().DropFiles({b}, pointOver(brisnal::kAreaRightHex));
    EXPECT_EQ(View().m_strPath[0], b) << "no left file yet: the drop is the left file";
    // The same point as before now means the right side, because the left one is taken.
    Frame().DropFiles({a}, pointOver(brisnal::kAreaRightHex));
    EXPECT_EQ(View().m_strPath[1], a);
    EXPECT_EQ(View().m_strPath[0], b);

    // A refused drop shows its message inside DropFiles, so the answer is queued first. Both
    // refusals must leave the left file as it was, though the point lies over its side.
    answers.answer(IDOK, "CMessageBoxDialog", "Sorry,\nMultiple items not allowed to drop.\nDrop one item at a time.");
    Frame().DropFiles({a, b}, pointOver(brisnal::kAreaLeftHex));
    ASSERT_EQ(::mkdir(plat::encodePath(dir.file("folder")).constData(), 0755), 0);
    answers.answer(IDOK, "CMessageBoxDialog", "You can't drop a folder.\nOnly a file is allowed.");
    Frame().DropFiles({dir.file("folder")}, pointOver(brisnal::kAreaLeftHex));
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(View().m_strPath[0], b);
}

TEST_F(ProgramTest, ASecondEscEndsTheProgram)
{
    ASSERT_EQ(Start({}), StartResult::Run());
    // One Esc must not be enough, so the window is checked between the two. No other command comes
    // between them.
    Frame().RunCommand(ID_ESCAPE);
    EXPECT_TRUE(Frame().isVisible());
    Frame().RunCommand(ID_ESCAPE);
    EXPECT_FALSE(Frame().isVisible());
}

} // namespace
} // namespace brisnaltest
