// The compare panes on a real document (offscreen): ghost lines where the other side has lines,
// navigation between blocks, copy across, difference colours, the caret report, undo in the
// pane that made the change, the double Escape and the rescan after edits.
#include "PaneTestUtil.h"

#include <QtWidgets/QVBoxLayout>

#include "tabrith/ui/DiffColors.h"

#include "editlib/buffer/LineFlags.h"
#include "editlib/syntax/TextTypes.h"
#include "platform/Registry.h"
#include "Common/registry/RegistryHelpers.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>

namespace {

using CompareAreaTest = AreaFixture;

/// Sixty numbered lines; the right side changes lines 2, 20 and 40.
QByteArray numbered(bool right)
{
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += (right && (i == 2 || i == 20 || i == 40) ? "x" : "n") + QByteArray::number(i) + '\n';
    return text;
}

// In the expected lists "~" is a ghost line and the closing empty entry is the line after the last
// line end. The added x and f put ghost lines on the left, the missing c puts one on the right, so
// both lists have eight entries.
TEST_F(CompareAreaTest, PanesShowBothSidesWithGhostLinesFacingTheOtherSidesLines)
{
    open("a\nb\nc\nd\ne\n", "a\nx\nb\nd\ne\nf\n");
    EXPECT_EQ(paneLines(pane(true)), QStringList({"a", "~", "b", "c", "d", "e", "~", ""}));
    EXPECT_EQ(paneLines(pane(false)), QStringList({"a", "x", "b", "~", "d", "e", "f", ""}));
    EXPECT_EQ(area->GetPathBar()->Field(0)->GetFullPath(), dir.file("l.txt"));
    EXPECT_EQ(area->GetPathBar()->Field(1)->GetFullPath(), dir.file("r.txt"));
    EXPECT_TRUE(area->GetLocationBar()->isVisible());
}

TEST_F(CompareAreaTest, ThePathFieldsStandOverTheirPanesAtEverySize)
{
    // As in a main window: the area is laid out by its parent, shown once with its final size.
    makeArea();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area.get());
    ASSERT_EQ(area->OpenDocuments(write("l.txt", "a\nb\n"), write("r.txt", "a\nc\n")), 0);
    window.resize(700, 300);
    window.show();
    QApplication::processEvents();
    // First the initial width, then a wider and a narrower one, so that growing and shrinking are
    // both covered. The events are processed before measuring so that the layout has followed the
    // resize.
    for (const int width : {700, 1000, 400}) {
        window.resize(width, 300);
        QApplication::processEvents();
        for (const bool left : {true, false}) {
            const QWidget* field = area->GetPathBar()->Field(left ? 0 : 1);
            const QWidget* view = pane(left);
            const int fieldLeft = field->mapTo(&window, QPoint(0, 0)).x();
            const int paneLeft = view->mapTo(&window, QPoint(0, 0)).x();
            EXPECT_GT(field->height(), 0) << width;
            EXPECT_NEAR(field->width(), view->width(), 12) << width << (left ? " left" : " right");
            EXPECT_NEAR(fieldLeft, paneLeft, 12) << width << (left ? " left" : " right");
        }
    }
    // Without this the window, destroyed at the end of the test, would delete area as its child
    // and the fixture would delete it a second time.
    layout->removeWidget(area.get());
    area->setParent(nullptr);
}

TEST_F(CompareAreaTest, EachPaneTakesTheTextTypeOfItsFile)
{
    makeArea();
    ASSERT_EQ(area->OpenDocuments(write("a.cpp", "int a;\n"), write("b.py", "a = 1\n")), 0);
    ASSERT_TRUE(pane(true)->CurrentTextType() && pane(false)->CurrentTextType());
    EXPECT_EQ(pane(true)->CurrentTextType()->type, FindTextTypeByExtension(QStringLiteral("cpp"))->type);
    EXPECT_EQ(pane(false)->CurrentTextType()->type, FindTextTypeByExtension(QStringLiteral("py"))->type);
}

TEST_F(CompareAreaTest, NavigationFollowsLinksOrTheCaretAndScrollsBothPanes)
{
    open(numbered(false), numbered(true));
    ASSERT_EQ(blocks().CountSignificant(), 3);
    enum Action { Command, ScrollTo, CaretTo };
    // Steps build on each other: a row starts with the current block, caret and top line the row
    // before left, so rows cannot be moved or dropped alone. Navigation puts the block five lines
    // below the top: 20 gives top 15 and 40 gives 35, while 2 would give -3 and is held at 0.
    struct Step {
        const char* why;
        Action action;
        int value;          // command id, top line or caret line
        int current;        // expected current block
        int caretLine;
        int top;
    } steps[] = {
        {"no current block: the first one at or after the caret", Command, ID_NEXTDIFF, 0, 2, 0},
        {"a visible current block: its link", Command, ID_NEXTDIFF, 1, 20, 15},
        {"next again", Command, ID_NEXTDIFF, 2, 40, 35},
        {"next at the last block keeps it", Command, ID_NEXTDIFF, 2, 40, 35},
        {"previous follows the link back", Command, ID_PREVDIFF, 1, 20, 15},
        {"first: top would be below 0, both panes go to 0", Command, ID_FIRSTDIFF, 0, 2, 0},
        {"last", Command, ID_LASTDIFF, 2, 40, 35},
        {"current block 1 again", Command, ID_PREVDIFF, 1, 20, 15},
        {"scrolled away from it", ScrollTo, 0, 1, 20, 0},
        {"caret moved above it", CaretTo, 5, 1, 5, 0},
        {"not visible: next looks from the line below the caret", Command, ID_NEXTDIFF, 1, 20, 15},
        {"first", Command, ID_FIRSTDIFF, 0, 2, 0},
        {"scrolled far below", ScrollTo, 45, 0, 2, 45},
        {"not visible: previous looks from the pane's bottom line", Command, ID_PREVDIFF, 2, 40, 35},
        {"current diff shows the current block again", ScrollTo, 0, 2, 40, 0},
        {"current", Command, ID_CURDIFF, 2, 40, 35},
    };
    place(pane(true), {0, 0});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        switch (step.action) {
        case Command: area->RunCommand(step.value); break;
        case ScrollTo: pane(true)->ScrollToLine(step.value); break;
        case CaretTo: pane(true)->SetCursorPos({0, step.value}); break;
        }
        EXPECT_EQ(doc->GetCurrentDiff(), step.current);
        EXPECT_EQ(pane(true)->GetCursorPos().y, step.caretLine);
        EXPECT_EQ(pane(true)->GetTopLine(), step.top);
        EXPECT_EQ(pane(false)->GetTopLine(), step.top) << "the right pane follows";
    }
}

TEST_F(CompareAreaTest, WithoutCurrentBlockTheCaretLineChoosesTheBlock)
{
    open(numbered(false), numbered(true));
    struct Case {
        int caretLine;
        int command;
        int expected;   // -1: nothing happens
    } cases[] = {
        {20, ID_NEXTDIFF, 1},   // a block starting on the caret line counts
        {21, ID_NEXTDIFF, 2},
        {41, ID_NEXTDIFF, -1},
        {20, ID_PREVDIFF, 1},   // a block ending on the caret line counts
        {19, ID_PREVDIFF, 0},
        {1, ID_PREVDIFF, -1},
        {20, ID_CURDIFF, 1},    // the block at the caret
        {21, ID_CURDIFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caretLine);
        // Rows are independent here: the block left by the row before is cleared first, otherwise
        // navigation could follow its links instead of the caret.
        doc->SelectCurrentBlock(-1);
        place(pane(true), {0, c.caretLine});
        area->RunCommand(c.command);
        EXPECT_EQ(doc->GetCurrentDiff(), c.expected);
    }
}

TEST_F(CompareAreaTest, CopyAcrossTakesTheCurrentBlockOrTheBlocksInsideTheSelection)
{
    const QByteArray left = "a\nB\nc\nD\ne\nF\ng\n";
    const QByteArray right = "a\nb\nc\nd\ne\nf\ng\n";
    struct Case {
        const char* why;
        int current;
        TextPosition selFrom, selTo;
        bool rightReadOnly;
        const char* expectedRight;
    } cases[] = {
        {"the current block alone", 1, {0, 0}, {0, 0}, false, "a\nb\nc\nD\ne\nf\ng\n"},
        {"every block inside the selection", -1, {0, 0}, {0, 7}, false, "a\nB\nc\nD\ne\nF\ng\n"},
        {"one whole line is no range, and no current block", -1, {0, 1}, {0, 2}, false, "a\nb\nc\nd\ne\nf\ng\n"},
        {"one whole line: the current block", 2, {0, 1}, {0, 2}, false, "a\nb\nc\nd\ne\nF\ng\n"},
        {"a range while a block is current: that block only", 1, {0, 0}, {0, 7}, false, "a\nb\nc\nD\ne\nf\ng\n"},
        {"a read-only target changes nothing", 1, {0, 0}, {0, 0}, true, "a\nb\nc\nd\ne\nf\ng\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        open(left, right);
        ASSERT_EQ(blocks().CountSignificant(), 3);
        doc->GetBuffer(false).SetReadOnly(c.rightReadOnly);
        doc->SelectCurrentBlock(c.current);
        pane(true)->SetAnchor(c.selFrom);
        pane(true)->SetCursorPos(c.selTo);
        pane(true)->SetSelection(c.selFrom, c.selTo);
        EXPECT_EQ(pane(true)->GetCommandState(ID_L2R).enabled, !c.rightReadOnly && (c.current >= 0 || c.selTo.y == 7));
        area->RunCommand(ID_L2R);
        EXPECT_EQ(realText(false), QString::fromLatin1(c.expectedRight));
        EXPECT_EQ(realText(true), QString::fromLatin1(left)) << "the source side stays";
    }
}

TEST_F(CompareAreaTest, CopyRightAndAdvanceCopiesAndMovesToTheNextBlock)
{
    open("a\nB\nc\nD\ne\n", "a\nb\nc\nd\ne\n");
    place(pane(true), {0, 0});
    area->RunCommand(ID_NEXTDIFF);
    ASSERT_EQ(doc->GetCurrentDiff(), 0);
    area->RunCommand(ID_COPY_L2R_ADVANCE);
    EXPECT_EQ(realText(false), QStringLiteral("a\nB\nc\nd\ne\n"));
    // The copied block disappears from the list and the block of D moves up from index 1 to 0. The
    // index alone would look unchanged, so the line, 3, shows that this is the other block.
    ASSERT_EQ(doc->GetCurrentDiff(), 0) << "one block is left";
    EXPECT_EQ(blocks().GetAt(0)->leftPaneFirst, 3);
}

TEST_F(CompareAreaTest, DifferenceColoursFollowTheLineFlagsAndTheCurrentBlock)
{
    // The static outlives a test, so it is set here together with the options, before open, and
    // not taken from whatever ran earlier.
    CTabrithEditView::s_syntaxColoring = true;
    theOptions.StoreBool(OPT::SYNTAX_COLOR, true);
    theOptions.StoreInt(OPT::DIFF_COLOR_SCHEME, 0);
    open("a\nb\nc\n", "a\nB\nx\nc\n");   // line 1 changed, line 2 a ghost line on the left
    CTabrithEditView* left = pane(true);
    const DiffColors& colors = left->GetDiffColors();
    ASSERT_EQ(colors.lineBgUnselected, 0xFFF5EBu);
    struct Case {
        int line;
        int current;
        COLORREF background;
    } cases[] = {
        {0, -1, kNoColor},          // plain line: the view's own rule
        {1, -1, 0xFFF5EB},
        {1, 0, 0xE8E8FF},
        {2, -1, 0xC0C0C0},
        {2, 0, 0xC0C0C0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line * 10 + c.current);
        doc->SelectCurrentBlock(c.current);
        // The colours start at a value that no row expects, so one that is not filled in fails the
        // check.
        COLORREF background = 1, text = 1;
        bool whitespace = false;
        left->GetLineColors(c.line, background, text, whitespace);
        EXPECT_EQ(background, c.background);
        EXPECT_EQ(whitespace, c.line != 0);
    }
    // The changed characters of a difference line take the changed colour of the block's state.
    for (const int current : {-1, 0}) {
        doc->SelectCurrentBlock(current);
        std::vector<TextColorBlock> colored;
        left->ColorLine(0, 1, colored);
        const int changed = current == 0 ? ColorSelectedDiffChanged : ColorDiffChanged;
        EXPECT_TRUE(std::any_of(colored.begin(), colored.end(),
                                [&](const TextColorBlock& block) { return block.colorIndex == changed; }))
            << current;
    }
    // Colour indexes 14 to 17 answer the pane's compare colours, the top bit ignored.
    EXPECT_EQ(left->GetColor(int(0x80000000u | 16)), colors.compareBgUnselected);
    EXPECT_EQ(left->GetColor(15), colors.compareFgSelectedChanged);
}

TEST_F(CompareAreaTest, OneSidedCompareDrawsBlackOnWhiteWithoutSyntaxColouring)
{
    theOptions.StoreBool(OPT::SYNTAX_COLOR, false);
    makeArea();
    area->resize(600, 200);
    area->show();
    ASSERT_EQ(area->OpenDocuments(write("l.txt", QByteArray("line\n").repeated(60)), QString()), 0);
    EXPECT_FALSE(area->GetLocationBar()->isVisibleTo(area.get()));
    CTabrithEditView* right = pane(false);
    // Equal counts although the right side has no file: ghost lines stand in for the missing text.
    // The loop below looks at these lines only.
    ASSERT_EQ(right->GetLineCount(), pane(true)->GetLineCount()) << "ghost lines face the left file";
    for (const int index : {14, 16})
        EXPECT_EQ(right->GetColor(index | int(0x80000000u)), 0xFFFFFFu);
    for (const int index : {15, 17})
        EXPECT_EQ(right->GetColor(index), 0x000000u);
    for (int line = 0; line < right->GetLineCount(); ++line) {
        if (!(right->GetLineFlags(line) & LineFlagGhost))
            continue;
        // Start values that differ from the expected ones: a call that left them alone would fail.
        COLORREF background = 1, text = 1;
        bool whitespace = true;
        right->GetLineColors(line, background, text, whitespace);
        EXPECT_EQ(background, 0xFFFFFFu);
        EXPECT_EQ(text, 0x000000u);
        EXPECT_FALSE(whitespace);
    }
    // The panes scroll independently.
    pane(true)->ScrollToLine(20);
    EXPECT_EQ(pane(true)->GetTopLine(), 20);
    EXPECT_EQ(pane(false)->GetTopLine(), 0);
}

TEST_F(CompareAreaTest, SchemesGiveTheirColoursAndTheCustomSchemeKeepsItsValues)
{
    // Number 7 is no known scheme and gives the same values as the custom scheme 3.
    struct Case {
        int scheme;
        COLORREF lineBgSelected;
        COLORREF compareFgUnselectedChanged;
    } cases[] = {{0, 0xE8E8FF, 0xD00000}, {1, 0xE8FFFF, 0x0000FF}, {2, 0xC56A31, 0x0000FF}, {3, 0x800000, 0x0000FF},
                 {7, 0x800000, 0x0000FF}};
    for (const Case& c : cases) {
        const DiffColors colors = LoadDiffColors(c.scheme);
        EXPECT_EQ(colors.lineBgSelected, c.lineBgSelected) << c.scheme;
        EXPECT_EQ(colors.compareFgUnselectedChanged, c.compareFgUnselectedChanged) << c.scheme;
        EXPECT_EQ(colors.compareBgSelected, colors.lineBgSelected);
        EXPECT_EQ(colors.ghostBg, 0xC0C0C0u);
    }
    // The custom scheme wrote its six defaults; a stored value is read back.
    const QString key = AppProfileKeyPath() + QStringLiteral("\\Colors");
    plat::RegValue value;
    ASSERT_EQ(plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, QStringLiteral("TextFgSelectedChanged"), value),
              0);
    // Written straight to the registry, so the next two checks show that loading reads the stored
    // value again rather than keeping an earlier one, and that the compare background follows the
    // line background.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, key, QStringLiteral("LineBgSelected"),
                             plat::RegValue::fromDWord(0x123456));
    EXPECT_EQ(LoadDiffColors(3).lineBgSelected, 0x123456u);
    EXPECT_EQ(LoadDiffColors(3).compareBgSelected, 0x123456u);
}

// Keeps only the last report, joined into one string as line, column/column count,
// character/character count and line end, so a row of expected values is a single comparison.
class RecordingStatus : public ITabrithEditStatus {
public:
    void SetLineInfo(const QString& line, int column, int columnCount, int character, int characterCount,
                     const QString& lineEnd) override
    {
        last = QStringLiteral("%1 %2/%3 %4/%5 %6")
                   .arg(line)
                   .arg(column)
                   .arg(columnCount)
                   .arg(character)
                   .arg(characterCount)
                   .arg(lineEnd);
    }
    QString last;
};

TEST_F(CompareAreaTest, CaretReportGivesRealLinesAndColumns)
{
    open("a\n\tbc\nz\n", "a\nnew\n\tbc\nz\n");   // left line 1 is a ghost line
    RecordingStatus status;
    pane(true)->SetStatusSink(&status);
    pane(true)->SetTabSize(4);
    // With tab size 4 the tab before "bc" fills columns 1 to 4, so the caret behind it is in
    // column 5 and the end of the line in column 7. In characters it is place 2 of 4, as three
    // characters have four caret places. A ghost line has no position of its own and reports -1.
    struct Case {
        TextPosition caret;
        const char* expected;
    } cases[] = {
        {{0, 1}, "1-2 -1/-1 -1/-1 hidden"},   // ghost line between real lines 1 and 2
        {{1, 2}, "2 5/7 2/4 hidden"},         // after the tab: column 5 of 7
        {{0, 0}, "1 1/2 1/2 hidden"},
    };
    for (const Case& c : cases) {
        pane(true)->SetCursorPos(c.caret);
        EXPECT_EQ(status.last, QString::fromLatin1(c.expected));
    }
    // The sink is a local object and the pane lives longer, so the pointer is taken back before it
    // goes out of scope.
    pane(true)->SetStatusSink(nullptr);
}

TEST_F(CompareAreaTest, UndoIsCarriedOutByThePaneThatMadeTheChange)
{
    open("a\nb\n", "a\nc\n");
    QGuiApplication::clipboard()->setText(QStringLiteral("new "));
    place(pane(true), {0, 0});
    area->RunCommand(ID_EDIT_PASTE);
    ASSERT_EQ(realText(true), QStringLiteral("new a\nb\n"));
    // The change was made on the left, and the right pane still offers undo, because the state
    // looks at the document's list of changes. The commands it gets are handed to the left pane.
    EXPECT_TRUE(pane(false)->GetCommandState(ID_EDIT_UNDO).enabled);
    pane(false)->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(realText(true), QStringLiteral("a\nb\n"));
    pane(false)->OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(realText(true), QStringLiteral("new a\nb\n"));

    // Undoing a copy across makes the restored block current again.
    place(pane(true), {0, 0});
    area->RunCommand(ID_NEXTDIFF);
    // Both lines differ now, "new a" against "a" and "b" against "c", and form one block, so one
    // copy makes the sides equal.
    ASSERT_EQ(doc->GetCurrentDiff(), 0);
    area->RunCommand(ID_L2R);
    ASSERT_EQ(realText(false), QStringLiteral("new a\nb\n"));
    // Given to the left pane although the copy changed the right text; the right pane carries it
    // out and then makes the block current.
    pane(true)->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(realText(false), QStringLiteral("a\nc\n"));
    EXPECT_EQ(doc->GetCurrentDiff(), 0);
}

TEST_F(CompareAreaTest, ReadOnlySidesRefuseCutAndPasteButCopy)
{
    open("abc\n", "abd\r\n");
    theOptions.StoreBool(OPT::ALLOW_MIXED_EOL, false);
    EXPECT_EQ(pane(true)->GetStatusPaneText(ID_STATUS_LEFT_EOL), QStringLiteral("UNIX"));
    EXPECT_EQ(pane(true)->GetStatusPaneText(ID_STATUS_RIGHT_EOL), QStringLiteral("DOS"));
    theOptions.StoreBool(OPT::ALLOW_MIXED_EOL, true);
    EXPECT_EQ(pane(true)->GetStatusPaneText(ID_STATUS_LEFT_EOL), QString());
    area->RunCommand(ID_READONLY_LEFT);
    ASSERT_TRUE(doc->GetBuffer(true).GetReadOnly());
    EXPECT_EQ(pane(true)->GetStatusPaneText(ID_STATUS_LEFT_RO), QStringLiteral("RO"));
    EXPECT_EQ(pane(true)->GetStatusPaneText(ID_STATUS_RIGHT_RO), QString());
    pane(true)->SetAnchor({0, 0});
    pane(true)->SetCursorPos({2, 0});
    pane(true)->SetSelection({0, 0}, {2, 0});
    QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
    // The commands are sent even though their state is disabled: the handlers must refuse by
    // themselves. Had a paste gone through, "zz" would show up in the text.
    for (const int id : {ID_EDIT_CUT, ID_EDIT_PASTE, ID_CONTEXT_CUT, ID_CONTEXT_PASTE}) {
        EXPECT_FALSE(pane(true)->GetCommandState(id).enabled) << id;
        pane(true)->OnCommand(id);
    }
    EXPECT_EQ(realText(true), QStringLiteral("abc\n"));
    pane(true)->OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    // The context menu: Cut is disabled here, Copy works.
    QGuiApplication::clipboard()->clear();
    // Two answers for two menus. The first names the disabled Cut and must change nothing, the
    // second names Copy. No unused answers afterwards shows that both menus asked.
    answers.answer(ID_CONTEXT_CUT, QStringLiteral("CTabrithEditViewMenu"));
    answers.answer(ID_CONTEXT_COPY, QStringLiteral("CTabrithEditViewMenu"));
    for (int i = 0; i < 2; ++i) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), pane(true)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(pane(true)->viewport(), &menuEvent);
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(realText(true), QStringLiteral("abc\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    // Both views with only the left read-only: each side flips.
    area->RunCommand(ID_READONLY_BOTH);
    EXPECT_FALSE(doc->GetBuffer(true).GetReadOnly());
    EXPECT_TRUE(doc->GetBuffer(false).GetReadOnly());
}

TEST_F(CompareAreaTest, SecondEscapeInARowExits)
{
    open("a\n", "b\n");
    std::vector<int> commands;
    area->SetFrameCommandHandler([&](int id) { commands.push_back(id); });
    CTabrithEditView* left = pane(true);
    // The first press arms the exit, the click disarms it, the second press arms it again, and
    // only the third, directly after the second, sends the command.
    QTest::keyClick(left, Qt::Key_Escape);
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_TRUE(commands.empty()) << "a click between the two";
    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_EQ(commands, std::vector<int>{ID_APP_EXIT_TABRITH});
}

TEST_F(CompareAreaTest, TypingWaitsForAPauseAndOtherEditsRescanAtOnce)
{
    open("a\nb\nc\nd\n", "a\nB\nc\nD\n");
    ASSERT_EQ(blocks().GetSize(), 2);
    // A copy across rescans at once.
    doc->SelectCurrentBlock(0);
    // Copies b over B, which leaves the D block as the only difference. The edit lands on the
    // right side, so that pane's timer is the one to check.
    pane(true)->OnCommand(ID_L2R);
    EXPECT_EQ(blocks().GetSize(), 1);
    EXPECT_FALSE(pane(false)->IsRescanTimerActive());
    // A paste is of the typing kinds: the rescan waits.
    QGuiApplication::clipboard()->setText(QStringLiteral("d"));
    place(pane(false), {0, 3});
    pane(false)->OnCommand(ID_EDIT_PASTE);
    EXPECT_TRUE(pane(false)->IsRescanTimerActive());
    EXPECT_EQ(blocks().GetSize(), 1) << "not rescanned yet";
    // A colour scheme change does not stop later edits from rescanning.
    area->RunCommand(ID_SCHEME_LIGHTTONE);
    EXPECT_EQ(theOptions.GetIntValue(OPT::DIFF_COLOR_SCHEME), 1);
    EXPECT_EQ(pane(true)->GetRescanAfterEdit(), 1);
    EXPECT_EQ(pane(false)->GetRescanAfterEdit(), 1);
}

TEST_F(CompareAreaTest, GoToLineTakesARealLineOfTheChosenSide)
{
    open("a\nb\nc\nd\n", "a\nx\ny\nb\nc\nd\n");   // two ghost lines on the left after a
    // The left pane shows a, two ghost lines, b, c, d and the empty last line on 0 to 6. Its
    // second real line is therefore on 3, while the right side's second line, x, is on 1, and 999
    // is cut to the last real line, on 6.
    struct Case {
        const char* typed;
        bool left;
        int apparentLine;
    } cases[] = {
        {"2", true, 3},      // real line 2 of the left side (b) faces b on the right
        {"2", false, 1},
        {"0", true, 0},      // 0 or below: the first line
        {"-4", false, 0},
        {"abc", true, 0},    // not a number reads as 0
        {"999", true, 6},    // beyond the end: the last real line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Takes the place of the dialog: it checks the side it is offered, fills in number and
        // side, and returns true for accepted.
        pane(true)->SetGotoPrompt([&](QString& number, bool& left) {
            EXPECT_EQ(left, true) << "the prompt starts on the pane's side";
            number = QString::fromLatin1(c.typed);
            left = c.left;
            return true;
        });
        place(pane(true), {0, 0});
        pane(true)->OnCommand(ID_GOTO_LINE);
        EXPECT_EQ(pane(true)->GetCursorPos(), (TextPosition{0, c.apparentLine}));
        EXPECT_EQ(pane(false)->GetCursorPos(), (TextPosition{0, c.apparentLine}));
    }
}

TEST_F(CompareAreaTest, NextPaneKeepsTheLineAndCloseKeepsTheEdits)
{
    open("a\nb\nc\n", "a\nb\n");
    // Column 1 on the last line; the column is dropped on the way over and the line is kept, as a
    // ghost line for c makes both panes four lines long.
    place(pane(true), {1, 3});
    area->RunCommand(ID_NEXT_PANE);
    EXPECT_EQ(pane(false)->GetCursorPos(), (TextPosition{0, std::min(3, pane(false)->GetLineCount() - 1)}));

    QGuiApplication::clipboard()->setText(QStringLiteral("z"));
    place(pane(false), {0, 0});
    pane(false)->OnCommand(ID_EDIT_PASTE);
    ASSERT_TRUE(doc->GetBuffer(false).IsModified());
    pane(false)->OnCommand(ID_CLOSE_PANE);
    // The close request is queued, so it is only delivered here; without this the checks would run
    // before it.
    QApplication::processEvents();
    EXPECT_TRUE(doc->GetBuffer(false).IsModified()) << "closing asks the frame; it never drops edits itself";
    EXPECT_EQ(pane(false)->GetLocationView(), nullptr);
}

// The document empties its buffers when it closes, while the frame may still ask the panes which
// commands apply: no pane may keep a caret, selection or top line on a line that is gone.
TEST_F(CompareAreaTest, PanesOfAClosedDocumentKeepNoPlaceInTheGoneText)
{
    open(numbered(false), numbered(true));
    for (bool left : {true, false}) {
        // Caret, selection and top line are all put far down, and the assertion makes sure the
        // pane really scrolled; otherwise a top line of 0 later would prove nothing.
        pane(left)->SetCursorPos({2, 50});
        pane(left)->SetAnchor({0, 45});
        pane(left)->SetSelection({0, 45}, {2, 50});
        pane(left)->EnsureVisible({2, 50});
        ASSERT_GT(pane(left)->GetTopLine(), 0);
    }
    doc->DeleteContents();
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        EXPECT_EQ(pane(left)->GetLineCount(), 0);
        EXPECT_EQ(pane(left)->GetCursorPos(), (TextPosition{0, 0}));
        EXPECT_EQ(pane(left)->GetTopLine(), 0);
        EXPECT_FALSE(pane(left)->IsSelection());
        EXPECT_FALSE(pane(left)->CanGoToMatchingBracket());
        EXPECT_FALSE(pane(left)->CanStartIncrementalSearch(true));
        // Repaints at once rather than through the event loop, so painting a pane with no lines
        // happens within the test.
        pane(left)->viewport()->repaint();
    }
}

TEST_F(CompareAreaTest, CaretStaysOnItsRealLineAcrossARescan)
{
    open("a\nb\nc\nd\n", "a\nb\nc\nd\n");
    place(pane(true), {1, 2});   // on "c"
    // Two lines added on the right above it: ghost lines come in on the left.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\n"));
    place(pane(false), {0, 1});
    pane(false)->OnCommand(ID_EDIT_PASTE);
    // Pasting only starts the typing timer, so the rescan is asked for directly.
    ASSERT_EQ(doc->RescanAndRefresh(true), 0);
    ASSERT_EQ(paneLines(pane(true)).mid(0, 5), QStringList({"a", "~", "~", "b", "c"}));
    EXPECT_EQ(pane(true)->GetCursorPos(), (TextPosition{1, 4}));
}

TEST_F(CompareAreaTest, ClickOutsideTheCurrentBlockClearsItAndDoubleClickSetsIt)
{
    open(numbered(false), numbered(true));
    CTabrithEditView* left = pane(true);
    const int lineHeight = left->GetLineHeight();
    // The middle of a line, right of the margin. Holds only while the pane is not scrolled, since
    // the top line is not taken into account.
    auto pointOfLine = [&](int line) { return QPoint(left->GetMarginWidth() + 20, line * lineHeight + lineHeight / 2); };
    QTest::mouseDClick(left->viewport(), Qt::LeftButton, {}, pointOfLine(2));
    EXPECT_EQ(left->GetCursorPos().y, 2);
    QTest::mouseDClick(left->viewport(), Qt::LeftButton, {}, pointOfLine(2));
    EXPECT_EQ(doc->GetCurrentDiff(), 0) << "double click on a block line";
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, pointOfLine(2));
    EXPECT_EQ(doc->GetCurrentDiff(), 0) << "a click inside keeps it";
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, pointOfLine(5));
    EXPECT_EQ(left->GetCursorPos().y, 5);
    EXPECT_EQ(doc->GetCurrentDiff(), -1);
}

} // namespace
