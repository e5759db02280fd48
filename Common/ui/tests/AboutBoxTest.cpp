/*
 * Checks how the about box lays out a program's own lines and what it tells the dialog answer
 * hook. The rows are read from the box's grid, and DoModal is answered by the hook instead of a
 * user.
 */
#include "Common/ui/AboutBox.h"

#include "Common/ui/StaticLink.h"
#include "testsupport/DialogAnswers.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace {

// The grid row a widget of the box sits in.
int RowOf(const CAboutBox& box, const QWidget* widget)
{
    const auto* grid = static_cast<const QGridLayout*>(box.layout());
    // getItemPosition leaves these values alone for an index outside the grid, so a widget that is
    // not in it gives row -1.
    int row = -1, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
    return row;
}

} // namespace

TEST(AboutBox, TheProgramsOwnLinesComeAboveTheButton)
{
    CAboutBox box(QStringLiteral("Zandrel"), QStringLiteral("/no/such/program"), 100);
    EXPECT_EQ(box.windowTitle(), "About Zandrel");
    EXPECT_EQ(box.m_pVersion->text(), "N/A") << "a file without a version";
    // A child of an unshown box is never visible, so isHidden is asked instead; it turns false
    // once the label itself is shown.
    EXPECT_TRUE(box.m_pContact->isHidden()) << "no contact line unless the program has one";
    EXPECT_EQ(box.m_pLink->m_link, "mailto:support@varrick.com");

    box.SetContactText(QStringLiteral("For Bug Report or technical support, contact "));
    EXPECT_FALSE(box.m_pContact->isHidden());
    auto* caption = new QLabel(QStringLiteral("GNU Version: "), &box);
    auto* value = new QLabel(QStringLiteral("10.0"), &box);
    box.AddRow(caption, value);
    const QDialogButtonBox* buttons = box.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_LT(RowOf(box, box.m_pContact), RowOf(box, box.m_pLink));
    EXPECT_EQ(RowOf(box, caption), RowOf(box, value));
    EXPECT_LT(RowOf(box, value), RowOf(box, buttons)) << "OK stays last";

    testsupport::DialogAnswers answers;
    answers.answer(1, QStringLiteral("CAboutDlg"));
    EXPECT_EQ(box.DoModal(), 1);
    ASSERT_EQ(answers.seen().size(), 1);
    // The request carries the id given to the constructor, and the version line as its text.
    EXPECT_EQ(answers.seen()[0].id, 100);
    EXPECT_EQ(answers.seen()[0].text, "N/A");
}
