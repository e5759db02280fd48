// The hex edit control in a view on the frame stand-in: keys moving the caret and the
// selection, typing in the hex and the character columns, Backspace, paste, the areas, hits of
// the mouse, what is drawn red, scrolling, a right file loaded alone, and offsets above 32 bits.
#include "BrisnalTestSupport.h"

#include "Common/ui/Clipboard.h"
#include "platform/PathEncoding.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <fcntl.h>
#include <unistd.h>

namespace brisnaltest {
namespace {

// Each byte is the low eight bits of its offset, so the values repeat every 256 bytes: offset 258
// holds 2.
QByteArray Counting(int size)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i & 0xFF);
    return bytes;
}

class HexEditCtrlTest : public ViewFixture {
protected:
    /// Both sides hold the same bytes: no run, so no message box.
    void OpenSame(const QByteArray& bytes)
    {
        // Answers only the boxes whose text contains "identical"; other boxes need an answer of
        // their own.
        answers.always(IDOK, "CMessageBoxDialog", "identical");
        Open(Write("left.bin", bytes), Write("right.bin", bytes));
    }
    // Expects a view outside edit mode and not inserting. A test that calls it again on the same
    // view clears both flags first.
    void EditMode(bool insert)
    {
        view->RunCommand(ID_EDIT_MODE);
        if (insert)
            Key(Qt::Key_Insert);
        // A fatal failure leaves only this helper; the calling test goes on.
        ASSERT_TRUE(view->m_bEditMode);
        ASSERT_EQ(view->m_bInsertMode, insert);
    }
};

TEST_F(HexEditCtrlTest, KeysMoveTheCaretAndExtendTheSelection)
{
    OpenSame(Counting(4096));
    // Asked from the control, because the number of lines on a page depends on the font.
    const qint64 page = Ctrl().PageBytes();
    // A page above 32 bytes makes Page Up from 37 reach above the first line. With 48 bytes, 37 -
    // 48 is below 0, and the caret must land in its column of the first line, 37 % 16 = 5.
    ASSERT_GT(page, 32);
    // The caret is the end that moves and the anchor the one that stays; after a move without
    // Shift they are equal.
    struct Case {
        qint64 caret, anchor;
        int key;
        Qt::KeyboardModifiers modifiers;
        qint64 wantCaret, wantAnchor;
        const char* why;
    };
    // A line holds 16 bytes, so Down from 5 gives 21, and the line of 21 runs from 16 to 31.
    const Case cases[] = {
        {0, 0, Qt::Key_Right, Qt::NoModifier, 1, 1, "move one right"},
        {0, 0, Qt::Key_Right, Qt::ShiftModifier, 1, 0, "extend one right"},
        {5, 5, Qt::Key_Left, Qt::ControlModifier, 4, 4, "Ctrl moves too"},
        {0, 0, Qt::Key_Left, Qt::NoModifier, 0, 0, "nothing before offset 0"},
        {5, 5, Qt::Key_Down, Qt::NoModifier, 21, 21, "one line down"},
        {5, 5, Qt::Key_Down, Qt::ShiftModifier, 21, 5, "extend one line"},
        {5, 5, Qt::Key_Up, Qt::NoModifier, 5, 5, "no line above the first"},
        {5, 5, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 5, 5, "Ctrl+Shift+Down does nothing"},
        {21, 21, Qt::Key_Home, Qt::NoModifier, 16, 16, "line start"},
        {21, 21, Qt::Key_End, Qt::NoModifier, 31, 31, "line end"},
        {21, 21, Qt::Key_End, Qt::ShiftModifier, 31, 21, "extend to the line end"},
        {21, 21, Qt::Key_Home, Qt::ControlModifier, 0, 0, "offset 0"},
        {21, 21, Qt::Key_End, Qt::ControlModifier, 4095, 4095, "the last byte"},
        {21, 21, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 4095, 21, "extend to the last byte"},
        {4095, 4095, Qt::Key_Right, Qt::NoModifier, 4095, 4095, "nothing after the last byte"},
        {5, 5, Qt::Key_PageDown, Qt::NoModifier, 5 + page, 5 + page, "one page down"},
        {5, 5, Qt::Key_PageUp, Qt::NoModifier, 5, 5, "page up in the first page: the caret's column"},
        {37, 37, Qt::Key_PageUp, Qt::NoModifier, 5, 5, "page up above the first page: column of the first line"},
        {5, 5, Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier, 5 + page, 5, "extend one page"},
    };
    for (const Case& c : cases) {
        // MoveCaret sets both ends, then ExtendSelection moves the caret alone. The other way
        // round, the anchor would be lost.
        Ctrl().Editor().MoveCaret(c.anchor);
        Ctrl().Editor().ExtendSelection(c.caret);
        Key(c.key, c.modifiers);
        EXPECT_EQ(Ctrl().Editor().Caret(), c.wantCaret) << c.why;
        EXPECT_EQ(Ctrl().Editor().Anchor(), c.wantAnchor) << c.why;
    }
}

TEST_F(HexEditCtrlTest, CtrlUpAndDownScrollAndLeaveTheCaret)
{
    OpenSame(Counting(4096));
    Key(Qt::Key_Down, Qt::ControlModifier);
    // One line of 16 bytes; the caret stays at 0 although its line has left the top.
    EXPECT_EQ(Ctrl().m_nTopOffset, 16);
    EXPECT_EQ(Ctrl().Editor().Caret(), 0);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Ctrl().m_nTopOffset, 16 + Ctrl().PageBytes());
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Ctrl().m_nTopOffset, Ctrl().PageBytes());
    // The bar counts lines where the top offset counts bytes, hence the division by 16.
    EXPECT_EQ(Ctrl().ScrollBar()->value(), Ctrl().PageBytes() / 16);
}

TEST_F(HexEditCtrlTest, TypingInTheHexAndTheCharacterColumns)
{
    struct Case {
        bool insert;
        int area;
        const char* typed;
        QByteArray want;
        qint64 wantCaret;
        const char* why;
    };
    // The left side starts as FF 01 02 and the right one as FF 01 03. The FF makes a kept half
    // visible: typing 4 over it gives 4F, while an inserted byte starts from zero and gives 40.
    // The different last bytes show which side was typed into.
    const Case cases[] = {
        {false, brisnal::kAreaLeftHex, "4", QByteArray("\x4F\x01\x02", 3), 0, "the high half typed, the low one kept"},
        {false, brisnal::kAreaLeftHex, "41", QByteArray("\x41\x01\x02", 3), 1, "both halves: the caret moves on"},
        {false, brisnal::kAreaLeftHex, "4g1", QByteArray("\x41\x01\x02", 3), 1, "no hex digit: ignored"},
        {true, brisnal::kAreaLeftHex, "4", QByteArray("\x40\xFF\x01\x02", 4), 0, "a new byte holds the typed half only"},
        {true, brisnal::kAreaLeftHex, "4a", QByteArray("\x4A\xFF\x01\x02", 4), 1, "the second digit completes it"},
        {false, brisnal::kAreaLeftChars, "AB", QByteArray("AB\x02", 3), 2, "characters overwrite"},
        {true, brisnal::kAreaLeftChars, "A", QByteArray("A\xFF\x01\x02", 4), 1, "a character is inserted"},
        {false, brisnal::kAreaRightHex, "00", QByteArray("\x00\x01\x03", 3), 1, "the right side is typed into, not the left"},
    };
    // Each case loads the pair afresh; the changes of the one before are let go.
    answers.always(IDNO, "CMessageBoxDialog", "File is modified");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Open(Write("left.bin", QByteArray("\xFF\x01\x02", 3)), Write("right.bin", QByteArray("\xFF\x01\x03", 3)));
        // The view lives on through all the cases, so the modes of the case before are cleared for
        // EditMode to start from a known state.
        view->m_bEditMode = false;
        view->m_bInsertMode = false;
        EditMode(c.insert);
        // Set after the files are open, since opening can choose the active area itself, as it
        // does for a right file alone.
        Ctrl().Editor().SetActiveArea(c.area);
        Type(QString::fromLatin1(c.typed));
        const int side = brisnal::SideOfArea(c.area);
        EXPECT_EQ(Bytes(side), c.want);
        EXPECT_EQ(Ctrl().Editor().Caret(), c.wantCaret);
        EXPECT_TRUE(view->Pair().IsModified(side));
        // 1 - side is the other side: 0 becomes 1 and 1 becomes 0.
        EXPECT_FALSE(view->Pair().IsModified(1 - side));
    }
}

TEST_F(HexEditCtrlTest, OutsideEditModeTypingChangesNothing)
{
    OpenSame(QByteArray("abc"));
    ASSERT_FALSE(view->m_bEditMode);
    Type(QStringLiteral("41"));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Bytes(0), "abc");
    EXPECT_FALSE(view->Pair().IsModified(0));
}

TEST_F(HexEditCtrlTest, BackspaceAtTheFirstByteRemovesNothing)
{
    OpenSame(QByteArray("abc"));
    // Overwrite mode is enough: Backspace takes the byte out there too and does not blank it.
    EditMode(false);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Bytes(0), "abc") << "no byte lies before the caret";
    Key(Qt::Key_Right);
    // The caret is at 1, so the a at offset 0 goes, the rest moves up and the caret follows to 0.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Bytes(0), "bc");
    EXPECT_EQ(Ctrl().Editor().Caret(), 0);
}

TEST_F(HexEditCtrlTest, PasteOverASelectionReplacesAllOfIt)
{
    struct Case {
        bool insert;
        int area;
        QString clipboard;
        QByteArray want;
    };
    answers.always(IDNO, "CMessageBoxDialog", "File is modified");
    // The selection covers b, c and d. XY replaces all three in either mode, so the data gets one
    // byte shorter. In the hex area 585 gives 58, which is X, and the single last digit becomes
    // the high half of 50. The literal is split because e and f would otherwise be read as part of
    // the escape.
    const Case cases[] = {
        {false, brisnal::kAreaLeftChars, QStringLiteral("XY"), QByteArray("aXYef")},
        {true, brisnal::kAreaLeftChars, QStringLiteral("XY"), QByteArray("aXYef")},
        {false, brisnal::kAreaLeftHex, QStringLiteral("585"), QByteArray("aX\x50" "ef")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard.toStdString());
        OpenSame(QByteArray("abcdef"));
        view->m_bEditMode = false;
        view->m_bInsertMode = false;
        EditMode(c.insert);
        Ctrl().Editor().SetActiveArea(c.area);
        // Selected anew for each case, because the files have just been loaded again.
        Ctrl().SetSelRange(1, 3);
        ASSERT_TRUE(CopyTextToClipboard(c.clipboard));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Bytes(0), c.want);
    }
}

TEST_F(HexEditCtrlTest, PastingTextThatIsNoHexIntoAHexAreaAsksFirst)
{
    OpenSame(QByteArray("abcdef"));
    EditMode(true);
    // A and B are hex digits, but the blank between them makes this text no hex.
    ASSERT_TRUE(CopyTextToClipboard(QStringLiteral("A B")));
    // Scripted for one box at a time, so the first paste gets No and the second Yes.
    answers.answer(IDNO, "CMessageBoxDialog", "non-Hex value");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Bytes(0), "abcdef");
    answers.answer(IDYES, "CMessageBoxDialog", "non-Hex value");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Bytes(0), "A Babcdef") << "Yes inserts the text as characters before the caret";
}

TEST_F(HexEditCtrlTest, CopyTakesTheSelectionInTheFormOfItsArea)
{
    OpenSame(QByteArray("a\x01z"));
    // Both ends count, so this selects three bytes.
    Ctrl().SetSelRange(0, 2);
    Ctrl().CopySelection(brisnal::kAreaLeftHex);
    QString text;
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, QStringLiteral("61017A"));
    Ctrl().CopySelection(brisnal::kAreaRightChars);
    ASSERT_TRUE(GetClipboardText(text));
    // The character form keeps the control byte 01 as it is and puts no other sign in its place.
    EXPECT_EQ(text, QString::fromLatin1("a\x01z", 3));
}

TEST_F(HexEditCtrlTest, TheContextMenuCutsWhatIsSelected)
{
    OpenSame(QByteArray("abcdef"));
    Ctrl().SetSelRange(1, 2);
    const QPoint onSelection = Ctrl().CellRect(brisnal::kAreaLeftHex, 2).center();
    // Cut is scripted as the choice, yet the menu must return 0 and leave the bytes alone while
    // the view is not in edit mode.
    answers.answer(CHexEditCtrl::ID_EDIT_CUT, "CHexEditCtrlMenu");
    EXPECT_EQ(Ctrl().OnContextMenu(onSelection), 0) << "no cut outside edit mode";
    EXPECT_EQ(Bytes(0), "abcdef");
    EditMode(false);
    answers.answer(CHexEditCtrl::ID_EDIT_CUT, "CHexEditCtrlMenu");
    EXPECT_EQ(Ctrl().OnContextMenu(onSelection), int(CHexEditCtrl::ID_EDIT_CUT));
    // Cut takes the bytes out in overwrite mode as well, and the data shrinks from six bytes to
    // four.
    EXPECT_EQ(Bytes(0), "adef");
    QString text;
    ASSERT_TRUE(GetClipboardText(text));
    // The click was in the hex area, so b and c arrive on the clipboard as hex digits.
    EXPECT_EQ(text, QStringLiteral("6263"));
    // Offset 3 is the last of the four remaining bytes: a valid place to click, but not on a
    // selection.
    answers.answer(CHexEditCtrl::ID_EDIT_COPY, "CHexEditCtrlMenu");
    EXPECT_EQ(Ctrl().OnContextMenu(Ctrl().CellRect(brisnal::kAreaLeftHex, 3).center()), 0)
        << "Copy needs the click on the selection";
}

TEST_F(HexEditCtrlTest, ARightFileLoadedAloneIsNavigatedAndEdited)
{
    Open(QString(), Write("right.bin", QByteArray("0123456789")));
    EXPECT_EQ(Ctrl().Editor().ActiveArea(), brisnal::kAreaRightHex) << "the side with a file is the active one";
    // Right moves both ends to 1; with Shift the second press takes only the caret on to 2.
    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Ctrl().Editor().Caret(), 2);
    EXPECT_EQ(Ctrl().Editor().Anchor(), 1);
    EditMode(false);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Ctrl().Editor().ActiveArea(), brisnal::kAreaRightChars);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Ctrl().Editor().ActiveArea(), brisnal::kAreaRightHex) << "the empty left side is no stop of Tab";
    // Back in the characters, the x overwrites the byte at the caret, offset 2, and not the whole
    // selection from 1 to 2.
    Key(Qt::Key_Tab);
    Type(QStringLiteral("x"));
    EXPECT_EQ(Bytes(1), "01x3456789");
}

TEST_F(HexEditCtrlTest, TabGoesThroughTheAreasOfBothSides)
{
    OpenSame(QByteArray("abc"));
    // Tab starts from the left hex area, goes through the left side and then the right one, and
    // ends where it began.
    const int forward[] = {brisnal::kAreaLeftChars, brisnal::kAreaRightHex, brisnal::kAreaRightChars, brisnal::kAreaLeftHex};
    for (int area : forward) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(Ctrl().Editor().ActiveArea(), area);
    }
    // Qt reports Shift+Tab as Backtab with Shift held. From the left hex area it goes round to the
    // last area.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Ctrl().Editor().ActiveArea(), brisnal::kAreaRightChars);
}

TEST_F(HexEditCtrlTest, CenteringAndScrollingShowTheOffsetOnSmallPages)
{
    OpenSame(Counting(8192));
    struct Case {
        int height;
        int perLine;
    };
    // Pages of one to a few lines, at every number of bytes per line.
    const Case cases[] = {{70, 8}, {70, 12}, {70, 16}, {90, 16}, {120, 12}, {300, 8}};
    for (const Case& c : cases) {
        view->resize(1000, c.height);
        // The bytes per line and the height both decide the page size, so the layout is calculated
        // after both are set.
        view->SetDataPerLine(c.perLine);
        Ctrl().CalcLayout();
        // Even the lowest window must show a whole line, or no offset could be visible.
        ASSERT_GT(Ctrl().PageBytes(), 0) << c.height;
        // The first and last byte, one within the first line, and two in the middle of the data.
        for (qint64 offset : {qint64(0), qint64(7), qint64(1000), qint64(4099), qint64(8191)}) {
            Ctrl().CenterOn(offset);
            EXPECT_TRUE(Ctrl().IsVisible(offset)) << "centred " << offset << " page " << Ctrl().PageBytes();
            // Back to the top, so that ScrollTo has to do the scrolling itself and does not profit
            // from CenterOn.
            Ctrl().SetTopOffset(0, false);
            Ctrl().ScrollTo(offset);
            EXPECT_TRUE(Ctrl().IsVisible(offset)) << "scrolled to " << offset << " page " << Ctrl().PageBytes();
            // The top must be the start of a line: at 12 bytes per line, offset 1000 lies in the
            // line that starts at 996.
            EXPECT_EQ(Ctrl().m_nTopOffset % c.perLine, 0);
        }
    }
}

TEST_F(HexEditCtrlTest, AClickHitsTheByteUnderIt)
{
    OpenSame(Counting(100));
    for (int area = 1; area <= 4; ++area) {
        // The first byte, the last one of the first line, one inside the second line, and the last
        // byte of all, in a line only four bytes long.
        for (qint64 offset : {qint64(0), qint64(15), qint64(17), qint64(99)}) {
            const QRect cell = Ctrl().CellRect(area, offset);
            // HitTest must undo CellRect: the middle of a byte's cell leads back to the same area
            // and offset.
            const CHexEditCtrl::Hit hit = Ctrl().HitTest(cell.center());
            EXPECT_EQ(hit.area, area) << offset;
            EXPECT_EQ(hit.offset, offset) << area;
        }
    }
    QTest::mouseClick(&Ctrl(), Qt::LeftButton, {}, Ctrl().CellRect(brisnal::kAreaRightChars, 33).center());
    EXPECT_EQ(Ctrl().Editor().ActiveArea(), brisnal::kAreaRightChars);
    EXPECT_EQ(Ctrl().Editor().Caret(), 33);
    // The header belongs to no area.
    EXPECT_EQ(Ctrl().HitTest(Ctrl().HeaderRect().center()).area, -1);
    // Offset 100 is the cell right behind the last byte; it has a place on the screen but no byte.
    EXPECT_EQ(Ctrl().HitTest(Ctrl().CellRect(brisnal::kAreaLeftHex, 100).center()).offset, -1) << "beyond the data";
}

TEST_F(HexEditCtrlTest, DifferingBytesAreDrawnRed)
{
    answers.always(IDOK, "CMessageBoxDialog");
    // The sides differ at offset 2, c against X, agree at 0, 1 and 3, and only the right one has a
    // byte at 4.
    Open(Write("left.bin", QByteArray("abcd")), Write("right.bin", QByteArray("abXde")));
    const QImage image = Ctrl().grab().toImage();
    // Red text, smoothed at its edges: some pixel of the cell is clearly red.
    const auto hasRed = [&](int area, qint64 offset) {
        const QRect cell = Ctrl().CellRect(area, offset);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // The limits leave room for smoothing, yet black or grey text cannot pass, as its
                // red is no stronger than its green and blue.
                if (colour.red() > 180 && colour.green() < 90 && colour.blue() < 90)
                    return true;
            }
        }
        return false;
    };
    for (int area = 1; area <= 4; ++area) {
        EXPECT_FALSE(hasRed(area, 1)) << "equal byte, area " << area;
        EXPECT_TRUE(hasRed(area, 2)) << "differing byte, area " << area;
    }
    EXPECT_TRUE(hasRed(brisnal::kAreaRightHex, 4)) << "a byte beyond the shorter side differs";
}

TEST_F(HexEditCtrlTest, OffsetsAboveThirtyTwoBitsKeepAllTheirDigits)
{
    // One file alone: shown without a compare, so nothing reads its four gigabytes.
    const qint64 size = (qint64(1) << 32) + 1;
    const QString path = dir.file(QStringLiteral("big.bin"));
    // Write would need all the content in memory. ftruncate only sets the length, and the file
    // reads as zeros.
    const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    Open(path, QString());
    Key(Qt::Key_End, Qt::ControlModifier);
    // The last offset is exactly 2^32, the first one that does not fit into 32 bits.
    EXPECT_EQ(Ctrl().Editor().Caret(), size - 1);
    EXPECT_TRUE(Ctrl().IsVisible(size - 1));
    EXPECT_EQ(Ctrl().OffsetText(size - 1), QStringLiteral("100000000"));
    // Small offsets are padded to the nine digits the last one needs, so that the column stays
    // even.
    EXPECT_EQ(Ctrl().OffsetText(0x10), QStringLiteral("000000010"));
    // Draws the control once with the top of the page this far down.
    Ctrl().grab();
    // The bar's value is an int. Counted in lines, 2^32 / 16 = 268435456 fits, while the byte
    // offset would not.
    EXPECT_EQ(qint64(Ctrl().ScrollBar()->value()) * 16, Ctrl().m_nTopOffset) << "the bar's positions reach the end";
    // With the last byte in view, the top line is the furthest the bar can go.
    EXPECT_EQ(Ctrl().ScrollBar()->maximum(), Ctrl().m_nTopOffset / 16);
}

TEST_F(HexEditCtrlTest, TheHeaderShowsTheEndOfALongPath)
{
    // With its ending the name has 154 characters, long for the header but within the 255 bytes
    // that common file systems allow.
    const QString name = QString(150, u'n') + QStringLiteral(".bin");
    answers.always(IDOK, "CMessageBoxDialog", "identical");
    Open(Write(name, "abc"), Write("short.bin", "abc"));
    const QString left = Ctrl().HeaderText(0);
    // The path is shortened at its front, so the end of the file name stays readable.
    EXPECT_TRUE(left.startsWith(QStringLiteral(" ..."))) << left.toStdString();
    EXPECT_TRUE(left.endsWith(QStringLiteral("n.bin")));
    EXPECT_TRUE(Ctrl().HeaderText(1).endsWith(QStringLiteral("/short.bin")));
}

} // namespace
} // namespace brisnaltest
