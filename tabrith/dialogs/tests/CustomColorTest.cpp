/*
 * Checks the custom colour dialog for difference colours against a six-slot pane, together with
 * the loading, storing and applying of those colours. Scripted answers stand in for the user: the
 * step for the dialog runs while it is open and opens the colour pickers, whose own steps then
 * answer in the order they were added. The dialog works on its own set, which reaches the pane
 * when it ends with IDOK. Previews are judged by reading the character formats out of their
 * documents and comparing them with that working set.
 */
#include "tabrith/dialogs/CustomColor.h"

#include "DialogTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "editlib/syntax/SyntaxColors.h"
#include "editlib/syntax/TextColorBlock.h"
#include "platform/Registry.h"
#include "testsupport/TempRegistry.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

using tabrithdialogs::ScriptedDialogs;

namespace {

// Comparable and printable, so that one EXPECT_EQ covers both colours of a character and a
// mismatch shows them in hex.
struct Cell {
    COLORREF background;
    COLORREF text;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& cell)
{
    return out << std::hex << "bg 0x" << cell.background << " fg 0x" << cell.text;
}

// The colours of the character at column of line (both counted from 0) of a preview.
Cell CellAt(QTextEdit* edit, int line, int column)
{
    QTextCursor cursor(edit->document()->findBlockByNumber(line));
    // QTextCursor::charFormat gives the format of the character before the cursor, hence the extra
    // 1: for column 0 the cursor must stand at position 1 of the block, and for column 16 at 17.
    cursor.setPosition(cursor.position() + column + 1);
    const QTextCharFormat format = cursor.charFormat();
    return {ColorRefOf(format.background().color()), ColorRefOf(format.foreground().color())};
}

class CustomColorTest : public ::testing::Test {
protected:
    // Picks colour for the open picker of the dialog.
    static ScriptedDialogs::Step Pick(CustomColor& dialog, COLORREF color)
    {
        // The step keeps a reference to the dialog, which must therefore outlive the script. The
        // picker is looked up among the dialog's children when the step runs, because it does not
        // exist when the step is made. EXPECT is used with an if, since ASSERT cannot return from
        // a lambda that yields an int.
        return [&dialog, color](const plat::DialogRequest&) {
            auto* picker = dialog.findChild<QColorDialog*>();
            EXPECT_TRUE(picker);
            if (picker)
                picker->setCurrentColor(ColorOf(color));
            return int(QDialog::Accepted);
        };
    }

    testsupport::TempRegistry registry;
    // Six different values, so that a slot written to or read from the wrong place shows up in a
    // comparison.
    DiffCustomColors pane{0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606};
};

TEST_F(CustomColorTest, SaveTakesThePickedColoursIntoThePane)
{
    CustomColor dialog(pane);
    ScriptedDialogs dialogs;
    // The three picks inside this step use up the three QColorDialog steps below in turn: 0x123456
    // goes to slot 1, the second picker is rejected and changes nothing, and 0xABCDEF goes to slot
    // 2.
    dialogs.on("CustomColor", [&](const plat::DialogRequest& request) {
        EXPECT_EQ(request.title, "Difference Custom-Color Dialog");
        EXPECT_TRUE(dialog.OnPickColor(LineBgSelected));
        EXPECT_FALSE(dialog.OnPickColor(TextFgSelectedChanged)) << "a cancelled pick";
        EXPECT_TRUE(dialog.OnPickColor(TextFgUnselectedUnchanged));
        return IDOK;
    });
    dialogs.on("QColorDialog", Pick(dialog, 0x123456));
    dialogs.on("QColorDialog", [](const plat::DialogRequest&) { return int(QDialog::Rejected); });
    dialogs.on("QColorDialog", Pick(dialog, 0xABCDEF));

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialogs.allUsed());
    const DiffCustomColors expected{0x010101, 0x123456, 0xABCDEF, 0x040404, 0x050505, 0x060606};
    EXPECT_EQ(pane, expected);
    for (int i = 0; i < CustomColorCount; ++i) {
        EXPECT_EQ(dialog.BeforeButton(i)->GetColor(), (DiffCustomColors{0x010101, 0x020202, 0x030303, 0x040404,
                                                                         0x050505, 0x060606})[i])
            << "the before buttons keep the pane's colours, " << i;
        EXPECT_EQ(dialog.AfterButton(i)->GetColor(), expected[i]) << i;
    }
}

TEST_F(CustomColorTest, CancelLeavesThePaneAsItWas)
{
    const DiffCustomColors before = pane;
    CustomColor dialog(pane);
    ScriptedDialogs dialogs;
    dialogs.on("CustomColor", [&](const plat::DialogRequest&) {
        // The pick is accepted and only the outer dialog is cancelled, so the new colour must stay
        // in the working set, as the last check shows, without reaching the pane.
        dialog.OnPickColor(LineBgUnselected);
        return IDCANCEL;
    });
    dialogs.on("QColorDialog", Pick(dialog, 0x00FF00));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(pane, before);
    EXPECT_EQ(dialog.After()[LineBgUnselected], 0x00FF00u);
}

TEST_F(CustomColorTest, PreviewsShowTheWorkingColoursAndKeepTheFixedOnes)
{
    CustomColor dialog(pane);
    // Called directly because DoModal, and with it the answer hook, is not used in this test.
    dialog.OnInitDialog();
    // Ten line breaks make eleven lines, so the line numbers 0 to 9 in the table below exist on
    // both sides.
    EXPECT_EQ(CustomColor::PreviewText(true).count(u'\n'), 10);
    EXPECT_EQ(CustomColor::PreviewText(true).size(), CustomColor::PreviewText(false).size());

    // Colours as indexes into the working set; -1 white on black, -2 a grey ghost line.
    auto cell = [&](int background, int text) {
        // The working set is read at each call, so the same table yields the new expected colours
        // after a pick.
        if (background == -1)
            return Cell{0xFFFFFF, 0x000000};
        if (background == -2)
            return Cell{0xC0C0C0, 0xC0C0C0};
        return Cell{dialog.After()[background], dialog.After()[text]};
    };
    // Each row gives a position and the expected colours on both sides. For {3, 0, 1, 3, -2, -2}
    // and the initial pane, the left character has background 0x020202 and text 0x040404, while
    // the right one is 0xC0C0C0 on 0xC0C0C0.
    const struct {
        int line;
        int column;
        int leftBg, leftFg, rightBg, rightFg;
    } cells[] = {
        {0, 0, -1, -1, -1, -1},  // "Same line"
        {1, 0, 1, 3, 1, 3},      // "Different line "
        {1, 16, 1, 5, 1, 5},     // "(Selected)" / "[SELECTED]"
        {2, 19, 1, 5, 1, 5},
        {3, 0, 1, 3, -2, -2},    // a line missing on the right
        {4, 0, -2, -2, 1, 3},
        {5, 0, -1, -1, -1, -1},
        {8, 0, 0, 2, 0, 2},
        {8, 16, 0, 4, 0, 4},
        {9, 0, -2, -2, 0, 2},
    };
    auto check = [&] {
        for (const auto& c : cells) {
            EXPECT_EQ(CellAt(dialog.Preview(true), c.line, c.column), cell(c.leftBg, c.leftFg))
                << "left " << c.line << ':' << c.column;
            EXPECT_EQ(CellAt(dialog.Preview(false), c.line, c.column), cell(c.rightBg, c.rightFg))
                << "right " << c.line << ':' << c.column;
        }
    };
    check();

    // A pick colours both previews again; the fixed colours stay, even for a white or grey pick.
    ScriptedDialogs dialogs;
    // The picked values equal the fixed ghost grey and the fixed white. Recolouring that
    // recognised the fixed parts by their current colour would mix them up from here on.
    dialogs.on("QColorDialog", Pick(dialog, 0xC0C0C0));
    dialogs.on("QColorDialog", Pick(dialog, 0xFFFFFF));
    ASSERT_TRUE(dialog.OnPickColor(LineBgSelected));
    ASSERT_TRUE(dialog.OnPickColor(TextFgUnselectedChanged));
    check();
    // Compared with a literal, because check() takes its expectations from the working set and
    // would also pass if the pick had never arrived there.
    EXPECT_EQ(CellAt(dialog.Preview(true), 1, 0).background, 0xC0C0C0u);
}

TEST_F(CustomColorTest, StoredUnderTheColourNamesAndAppliedToTheColourTable)
{
    // Nothing has been stored in this test yet, so loading must yield the defaults.
    const DiffCustomColors defaults = LoadCustomColors();
    EXPECT_EQ(defaults, (DiffCustomColors{0xDBF5FC, 0x800000, 0x808080, 0xFF8888, 0x0000FF, 0xFFFFFF}));
    const QString key = AppProfileKeyPath() + "\\Colors";
    plat::RegValue value;
    ASSERT_EQ(plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, "TextFgSelectedUnchanged", value), plat::RegOk)
        << "loading writes the values back";
    EXPECT_EQ(value, plat::RegValue::fromDWord(0xFF8888));

    // The round trip alone would not notice a wrong value name, so one value is also read directly
    // from the registry.
    StoreCustomColors(pane);
    EXPECT_EQ(LoadCustomColors(), pane);
    ASSERT_EQ(plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, "LineBgUnselected", value), plat::RegOk);
    EXPECT_EQ(value, plat::RegValue::fromDWord(0x010101));

    SyntaxColors table;
    ApplyCustomColors(table, pane);
    EXPECT_EQ(table.GetColor(ColorDiffUnchanged), pane[TextFgUnselectedUnchanged]);
    EXPECT_EQ(table.GetColor(ColorSelectedDiffUnchanged), pane[TextFgSelectedUnchanged]);
    EXPECT_EQ(table.GetColor(ColorDiffChanged), pane[TextFgUnselectedChanged]);
    EXPECT_EQ(table.GetColor(ColorSelectedDiffChanged), pane[TextFgSelectedChanged]);
}

} // namespace
