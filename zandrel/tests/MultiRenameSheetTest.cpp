// The multiple rename sheet: started by -SARename on a folder's files, its preview per page,
// the page's refusals, the stored settings and the run it starts, and the view's command
// with Edit > Undo afterwards.
#include "ZandrelTestSupport.h"

#include "zandrel/MultiRenameSheet.h"
#include "zandrel/AppProfile.h"
#include "zandrel/ZandrelApp.h"
#include "zandrel/MainFrame.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

namespace zandreltest {
namespace {

class MultiRenameSheetTest : public ZandrelFixture {
protected:
    QList<plat::DialogRequest> Seen(const char* kind) const
    {
        QList<plat::DialogRequest> out;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind == QLatin1String(kind))
                out << request;
        }
        return out;
    }
    QList<MultiRenameSource> Items(const QStringList& names) const
    {
        QList<MultiRenameSource> items;
        for (const QString& name : names)
            items.append({left.root(), name, -1, 1});
        return items;
    }
};

TEST_F(MultiRenameSheetTest, SwitchOpensTheSheetOnTheFolderFiles)
{
    left.file("b.txt", "B").file("A.txt", "A").folder("sub").file("sub/deeper.txt", "D").file("$diffundoT0001$x", "X");
    answers.answer(IDCANCEL, "CMultiRenameSheet");
    CZandrelApp app;
    EXPECT_FALSE(app.InitInstance({"-SARename", left.root()}));
    const QList<plat::DialogRequest> sheets = Seen("CMultiRenameSheet");
    ASSERT_EQ(sheets.size(), 1);
    // Page 1 with an empty prefix: every file of the folder, sorted without regard to case,
    // keeps its name; the sub-folder and the undo backup are not items.
    EXPECT_EQ(sheets.first().text, QStringLiteral("\"A.txt\"\t--->\"A.txt\"\n\"b.txt\"\t--->\"b.txt\"\n"));
    EXPECT_FALSE(app.GetMainFrame() && app.GetMainFrame()->isVisible());
    EXPECT_EQ(left.read("b.txt"), QByteArray("B"));
}

TEST_F(MultiRenameSheetTest, SwitchRunsTheStoredRuleOnOk)
{
    left.file("a.txt", "A").file("b.txt", "B").file("new_b.txt", "OLD");
    WriteProfileInt("MultiRenamePP", "LastPP", 0);
    WriteProfileString("MultiRenamePP", "PP1LastOpt1Prefix", "new_");
    answers.answer(IDOK, "CMultiRenameSheet");
    answers.answer(IDYES, "CMessageBoxDialog", "About to rename");   // skip existing targets
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be renamed");
    CZandrelApp app;
    EXPECT_FALSE(app.InitInstance({"-SARename", left.path("a.txt"), left.path("b.txt")}));
    EXPECT_EQ(left.read("new_a.txt"), QByteArray("A"));
    EXPECT_EQ(left.read("b.txt"), QByteArray("B"));
    EXPECT_EQ(left.read("new_b.txt"), QByteArray("OLD"));
    const QList<plat::DialogRequest> boxes = Seen("CMessageBoxDialog");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).text,
              QStringLiteral("The following file(s) couldn't be renamed:\n\nb.txt (skipped to overwrite)\n"));
    EXPECT_EQ(GetProfileInt("MultiRenamePP", "LastPP", -1), 0);
}

TEST_F(MultiRenameSheetTest, PagesShowTheirPreviewAndRefuseWhatCannotRun)
{
    answers.always(IDOK, "CMessageBoxDialog");
    CMultiRenameSheet sheet(Items({"x-1.txt", "y-2.txt"}), true, nullptr, SIDE_LEFT);
    const auto edit = [&](QLineEdit* line, const QString& text) {
        line->selectAll();
        QTest::keyClicks(line, text);
    };
    const auto ruleEdit = [&] {
        for (QLineEdit* line : sheet.findChildren<QLineEdit*>()) {
            if (line->isVisibleTo(&sheet) && line->parentWidget()->isVisibleTo(&sheet) && line->maxLength() > 1
                && line->isEnabled() && line != sheet.findChildren<QLineEdit*>().first())
                return line;
        }
        return static_cast<QLineEdit*>(nullptr);
    };
    (void)ruleEdit;
    // Page 4, every occurrence of "-" by "_" (the page's texts are the second-last edits).
    sheet.SetActivePage(4);
    QList<QLineEdit*> lines;
    for (QLineEdit* line : sheet.findChildren<QLineEdit*>()) {
        if (line->parentWidget() == sheet.findChildren<QRadioButton*>().at(4)->parentWidget())
            lines << line;
    }
    ASSERT_EQ(lines.size(), 4);   // three OLD texts, then the NEW text
    sheet.findChildren<QRadioButton*>().at(6)->click();
    edit(lines.at(2), "-");
    edit(lines.at(3), "_?");      // the "?" is removed with the characters' warning
    EXPECT_EQ(sheet.PreviewText(), QStringLiteral("\"x-1.txt\"\t--->\"x_1.txt\"\n\"y-2.txt\"\t--->\"y_2.txt\"\n"));
    EXPECT_EQ(answers.seen().size(), 1);

    // Page 5 with two asterisks: one error line, and OK is refused with the sheet left open.
    sheet.SetActivePage(5);
    QLineEdit* existing = nullptr;
    for (QLineEdit* line : sheet.findChildren<QLineEdit*>()) {
        if (line->parentWidget() == sheet.findChildren<QRadioButton*>().at(10)->parentWidget() && !existing)
            existing = line;
    }
    ASSERT_TRUE(existing);
    edit(existing, "a**");
    EXPECT_EQ(sheet.PreviewText(), QStringLiteral("ERROR!!! \"Existing pattern\" cannot include more than 1 '*'."));
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(answers.seen().last().text,
              QStringLiteral("\"Existing pattern\" cannot include more than 1 '*'.\nCan't be performed."));
    EXPECT_EQ(GetProfileInt("MultiRenamePP", "LastPP", -1), -1);   // nothing stored
}

}   // namespace
}   // namespace zandreltest
