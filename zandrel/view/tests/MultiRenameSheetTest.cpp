// The multiple rename sheet: its preview per page, the page's refusals, the stored settings and
// the run it starts, and the view's command with Undo afterwards.
#include "FolderViewFixture.h"
#include "MultiRenameSheetFixture.h"

#include "zandrel/view/MultiRenameSheet.h"
#include "Common/registry/AppProfile.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/TreeContents.h"
#include "zandrel/undo/UndoEngine.h"

#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>

namespace zandreltest {
namespace {

class MultiRenameSheetTest : public MultiRenameSheetFixture<FolderViewFixture> {};

TEST_F(MultiRenameSheetTest, PagesShowTheirPreviewAndRefuseWhatCannotRun)
{
    answers.always(IDOK, "CMessageBoxDialog");
    CMultiRenameSheet sheet(Items({"x-1.txt", "y-2.txt"}), true, nullptr, SIDE_LEFT);
    // The named control of the page shown.
    const auto control = [&](const char* name) {
        return sheet.findChild<QStackedWidget*>()->currentWidget()->findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    const auto radio = [&](int index) {
        return sheet.findChild<QStackedWidget*>()->currentWidget()->findChildren<QRadioButton*>().at(index);
    };
    const auto type = [](QLineEdit* line, const QString& text) {
        line->selectAll();
        QTest::keyClicks(line, text);
    };

    // Page 4, every occurrence of "-" by "_"; a "?" typed is removed with the characters' warning.
    sheet.SetActivePage(4);
    radio(2)->click();
    type(control("oldText2"), "-");
    type(control("ruleText"), "_?");
    EXPECT_EQ(control("ruleText")->text(), QStringLiteral("_"));
    EXPECT_EQ(sheet.PreviewText(), QStringLiteral("\"x-1.txt\"\t--->\"x_1.txt\"\n\"y-2.txt\"\t--->\"y_2.txt\"\n"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().first().text.startsWith(QStringLiteral("A file name can't contain")));
    // Each choice keeps its own NEW text.
    radio(0)->click();
    EXPECT_EQ(control("ruleText")->text(), QString());
    radio(2)->click();
    EXPECT_EQ(control("ruleText")->text(), QStringLiteral("_"));

    // Page 3 with N 2 on names with one "-": each item shows the count found.
    sheet.SetActivePage(3);
    type(control("delimText0"), "-");
    sheet.findChild<QStackedWidget*>()->currentWidget()->findChildren<QSpinBox*>().at(0)->setValue(2);
    EXPECT_EQ(sheet.PreviewText(), QStringLiteral("\"x-1.txt\" --->\tERROR!!! 1 out of 2 delimiter(s) '-' found.\n"
                                                  "\"y-2.txt\" --->\tERROR!!! 1 out of 2 delimiter(s) '-' found.\n"));

    // Page 5 with two asterisks: one error line, and OK is refused with the sheet left open.
    sheet.SetActivePage(5);
    type(control("existingPattern"), "a**");
    EXPECT_EQ(sheet.PreviewText(), QStringLiteral("ERROR!!! \"Existing pattern\" cannot include more than 1 '*'."));
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(answers.seen().last().text,
              QStringLiteral("\"Existing pattern\" cannot include more than 1 '*'.\nCan't be performed."));
    EXPECT_EQ(GetProfileInt("MultiRenamePP", "LastPP", -1), -1);   // nothing stored
}

TEST_F(MultiRenameSheetTest, AStartTooLargeIsRefusedWithTheLimitOfItsWidth)
{
    const struct {
        const char* start;
        const char* limitText;
    } cases[] = {
        {"999", "it should be still in 3 digits."},
        {"9999", "it should be still in as many digits as the start."},
    };
    for (const auto& c : cases) {
        testsupport::DialogAnswers local;
        local.always(IDOK, "CMessageBoxDialog");
        CMultiRenameSheet sheet(Items({"a.txt", "b.txt"}), true, nullptr, SIDE_LEFT);
        sheet.SetActivePage(2);
        QWidget* page = sheet.findChild<QStackedWidget*>()->currentWidget();
        page->findChildren<QRadioButton*>().at(0)->click();
        page->findChild<QLineEdit*>(QStringLiteral("startText"))->setText(QString::fromLatin1(c.start));
        sheet.accept();
        EXPECT_NE(sheet.result(), QDialog::Accepted) << c.start;
        ASSERT_FALSE(local.seen().isEmpty()) << c.start;
        EXPECT_EQ(local.seen().last().text,
                  QStringLiteral("\"Starting from:\" is too large.\n\nWhen added to # of the selected items,\n") +
                      QString::fromLatin1(c.limitText))
            << c.start;
    }
}

}   // namespace
}   // namespace zandreltest

namespace zandreltest {
namespace {

TEST_F(MultiRenameSheetTest, ViewRenamesSelectedRowsAndUndoPutsThemBack)
{
    left.file("a.txt", "A").file("b.txt", "B").file("c.txt", "C");
    WriteProfileInt("MultiRenamePP", "LastPP", 1);   // page 2: numbered names
    WriteProfileString("MultiRenamePP", "PP2LastOpt0Prefix", "n");
    WriteProfileString("MultiRenamePP", "PP2LastNumericSuffix", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    view.m_bEnableUndo = true;
    for (int row = 0; row < view.ListModel()->RowCount(); ++row) {
        const QString name = view.GetTreeItem(row)->strName;
        if (name == QLatin1String("a.txt") || name == QLatin1String("b.txt"))
            view.selectionModel()->select(view.ListModel()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    answers.answer(IDOK, "CMultiRenameSheet");
    ASSERT_TRUE(RenameSelectedItems(view, SIDE_LEFT));
    EXPECT_EQ(left.read("n1.txt"), QByteArray("A"));
    EXPECT_EQ(left.read("n2.txt"), QByteArray("B"));
    EXPECT_EQ(left.read("c.txt"), QByteArray("C"));
    // The refreshed list shows the new names, selected.
    QStringList selected;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        selected << view.GetTreeItem(index.row())->strName;
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"n1.txt", "n2.txt"}));

    ASSERT_TRUE(view.m_pUndoList);
    view.OnEditUndo();
    EXPECT_EQ(left.read("a.txt"), QByteArray("A"));
    EXPECT_EQ(left.read("b.txt"), QByteArray("B"));
    EXPECT_FALSE(QFileInfo::exists(left.path("n1.txt")));
}

}   // namespace
}   // namespace zandreltest

namespace zandreltest {
namespace {

TEST_F(MultiRenameSheetTest, NewExtensionRefusesOnlyNamesThatMeetInOneFolder)
{
    const struct {
        const char* second;   // folder of a.doc, beside left's a.txt
        bool refused;
    } cases[] = {{"", true}, {"other", false}};
    for (const auto& c : cases) {
        testsupport::TempDir place;
        testsupport::TreeBuilder tree(place.path());
        tree.file("a.txt", "T").file(QString::fromLatin1(c.second) + (*c.second ? "/" : "") + "a.doc", "D");
        const QString docFolder = *c.second ? tree.path(QString::fromLatin1(c.second)) : tree.root();
        WriteProfileInt("MultiRenamePP", "LastPP", 1);
        WriteProfileInt("MultiRenamePP", "PP2MultiRenameOptions", 1);
        WriteProfileString("MultiRenamePP", "PP2LastOpt7NewExt", "new");
        testsupport::DialogAnswers local;
        local.always(IDOK, "CMessageBoxDialog", "will fail to rename");
        local.always(IDYES, "CMessageBoxDialog", "more than 1 file-extension");
        CMultiRenameSheet sheet({{tree.root(), "a.txt", -1, 1}, {docFolder, "a.doc", -1, 1}}, true, nullptr, SIDE_LEFT);
        sheet.accept();
        EXPECT_EQ(QFileInfo::exists(tree.path("a.txt")), c.refused) << c.second;
        EXPECT_EQ(QFileInfo::exists(tree.path("a.new")), !c.refused) << c.second;
        EXPECT_EQ(QFileInfo::exists(docFolder + "/a.new"), !c.refused) << c.second;
        ASSERT_FALSE(local.seen().isEmpty());
        EXPECT_EQ(local.seen().first().text.contains(QStringLiteral("will fail to rename\n")), c.refused);
    }
}

}   // namespace
}   // namespace zandreltest

namespace zandreltest {
namespace {

TEST_F(MultiRenameSheetTest, DelimiterStaysOneCharacterAndALongerOneIsAskedAbout)
{
    left.file("a-b_c.txt", "A");
    WriteProfileInt("MultiRenamePP", "PP3LastOpt3LastDelim", 12);
    answers.always(IDOK, "CMessageBoxDialog", "This should be 1 character long.");
    CMultiRenameSheet sheet(Items({"a-b_c.txt"}), true, nullptr, SIDE_LEFT);
    sheet.SetActivePage(3);
    QWidget* page = sheet.findChild<QStackedWidget*>()->currentWidget();
    QLineEdit* delimiter = page->findChild<QLineEdit*>("delimText0");
    QSpinBox* count = page->findChildren<QSpinBox*>().at(0);
    EXPECT_EQ(count->value(), 9) << "the count goes from 1 to 9";
    count->setValue(0);
    EXPECT_EQ(count->value(), 1);

    // A second character typed puts the first back, with the message.
    delimiter->end(false);
    QTest::keyClicks(delimiter, "x");
    EXPECT_EQ(delimiter->text(), "_");
    ASSERT_FALSE(answers.seen().isEmpty());
    EXPECT_EQ(answers.seen().last().text, "This should be 1 character long.\nSetting it back the previous character...");
    EXPECT_EQ(sheet.PreviewText(), "\"a-b_c.txt\"\t--->\"c.txt\"\n");

    // A longer text in the box is asked about on OK: Cancel closes the sheet without a rename.
    const QString question = "The delimiter should a single character.\nHowever, the current delimiter is \"-_\",\n"
                             "which is 2 characters long.\nTherefore, the 1st character \"-\" will be used."
                             "If this is not what you want, click \"Cancel\", correct it and try again.";
    delimiter->setText("-_");
    answers.answer(IDCANCEL, "CMessageBoxDialog", "The delimiter should a single character.");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(answers.seen().last().text, question);
    EXPECT_EQ(left.read("a-b_c.txt"), QByteArray("A"));
    EXPECT_EQ(GetProfileInt("MultiRenamePP", "LastPP", -1), -1) << "nothing stored";

    // OK uses the first character.
    CMultiRenameSheet again(Items({"a-b_c.txt"}), true, nullptr, SIDE_LEFT);
    again.SetActivePage(3);
    QWidget* againPage = again.findChild<QStackedWidget*>()->currentWidget();
    againPage->findChildren<QSpinBox*>().at(0)->setValue(1);
    againPage->findChild<QLineEdit*>("delimText0")->setText("-_");
    answers.answer(IDOK, "CMessageBoxDialog", "The delimiter should a single character.");
    again.accept();
    EXPECT_EQ(left.read("b_c.txt"), QByteArray("A"));
    EXPECT_EQ(GetProfileString("MultiRenamePP", "PP3LastLastWordDelim", ""), "-");
}

TEST_F(MultiRenameSheetTest, PagesShowTheirExamples)
{
    CMultiRenameSheet sheet(Items({"a.txt", "b.txt"}), true, nullptr, SIDE_LEFT);
    const struct {
        int page;
        const char* fragment;
    } cases[] = {
        {1, "\"OriginalName.ext\" ->\t\"Prefix_OriginalName.ext\" (if prefix includes a trailing '_')"},
        {1, "\"OriginalName.ext\" ->\t\"OriginalName_Suffix.ext\" (if suffix includes a leading '_')"},
        {2, "\"OriginalName.ext\" ->\t\"Prefix0001.ext\" ... (Suffix: 0001)"},
        {2, "For a different # of digit, enter the suffix in that digit, e.g. 01"},
        {2, "\"OriginalName.OLD\" ->\t\"OriginalName.NEW\""},
        {3, "NOTE: All selected files should have the same # of delimiter(s)."},
        {3, "\"OLD.Last.Word.ext\" ->\t\"NEWLast.Word.ext\" (Delim: 3rd last '.')"},
        {3, "\"First.Word.OLD.ext\" ->\t\"First.WordNEW.ext\" (Delim: 2nd '.')"},
        {4, "\"abc-def-ghi-jkl.ext\" ->\t\"abc_def_ghi_jkl.ext\""},
        {4, "\"Blah blahOLD.ext\" ->\t\"Blah blah_ABC.ext\""},
        {5, "NOTE: The file extension will remain unchanged even if it inludes the existing pattern."},
        {5, "\"existing_any.ext\" ->\t\"AB_any.ext\" (if Old is '*_' and New is 'AB_')"},
    };
    for (const auto& c : cases) {
        sheet.SetActivePage(c.page);
        QString texts;
        for (const QLabel* label : sheet.findChild<QStackedWidget*>()->currentWidget()->findChildren<QLabel*>())
            texts += label->text() + '\n';
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.fragment))) << c.page << " " << c.fragment;
    }
}

TEST_F(MultiRenameSheetTest, TheRuleTextsLabelNamesWhatThePageAndVariantTake)
{
    CMultiRenameSheet sheet(Items({"a.txt", "b.txt"}), true, nullptr, SIDE_LEFT);
    const struct {
        int page;
        int variant;
        const char* label;
    } cases[] = {
        {1, 0, "Prefix:"},
        {1, 1, "Suffix:"},
        {2, 0, "Prefix:"},
        {2, 1, "Extension:"},
        {3, 0, "NEW Word(s): Leave blank to delete OLD."},
        {3, 1, "NEW Word(s): Leave blank to delete OLD."},
        {4, 0, "NEW Word(s): Leave blank to delete OLD."},
        {4, 1, "NEW Word(s): Leave blank to delete OLD."},
        {4, 2, "By: Leave blank to delete OLD."},
        {5, 0, "New Pattern:"},
        {5, 2, "New Pattern:"},
    };
    for (const auto& c : cases) {
        sheet.findChild<QListWidget*>()->setCurrentRow(c.page - 1);
        QWidget* page = sheet.findChild<QStackedWidget*>()->currentWidget();
        page->findChildren<QRadioButton*>().at(c.variant)->click();
        EXPECT_EQ(page->findChild<QLabel*>("ruleLabel")->text(), QString::fromLatin1(c.label))
            << c.page << " " << c.variant;
    }
}

TEST_F(MultiRenameSheetTest, FoldersKeepAStoredNewExtensionChoice)
{
    left.folder("Data.2020").folder("Logs.2020");
    WriteProfileInt("MultiRenamePP", "LastPP", 1);
    WriteProfileInt("MultiRenamePP", "PP2MultiRenameOptions", 1);
    WriteProfileString("MultiRenamePP", "PP2LastOpt7NewExt", "x");
    const QList<MultiRenameSource> folders = {{left.root(), "Data.2020", -1, 0}, {left.root(), "Logs.2020", -1, 0}};
    CMultiRenameSheet sheet(folders, false, nullptr, SIDE_LEFT);
    const QList<QRadioButton*> radios = sheet.findChild<QStackedWidget*>()->currentWidget()->findChildren<QRadioButton*>();
    EXPECT_TRUE(radios.at(1)->isChecked());
    EXPECT_FALSE(radios.at(1)->isEnabled()) << "it cannot be chosen anew";
    EXPECT_EQ(sheet.PreviewText(), "\"Data.2020\"\t--->\"Data.x\"\n\"Logs.2020\"\t--->\"Logs.x\"\n");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(left.path("Data.x")).isDir());
    EXPECT_TRUE(QFileInfo(left.path("Logs.x")).isDir());

    CMultiRenameSheet numbered({{left.root(), "Data.x", -1, 0}}, false, nullptr, SIDE_LEFT);
    numbered.findChild<QStackedWidget*>()->currentWidget()->findChildren<QRadioButton*>().at(0)->click();
    EXPECT_EQ(numbered.PreviewText(), "\"Data.x\"\t--->\"001.x\"\n") << "the numbered names stay open to folders";
}

}   // namespace
}   // namespace zandreltest

namespace zandreltest {
namespace {

TEST_F(MultiRenameSheetTest, NewExtensionNeverAsksNorOverwritesAnExistingTarget)
{
    // Stand-alone and in the view alike, a target that exists is reported and kept: the file
    // it would have replaced, and the file that already bears the extension.
    const struct {
        const char* why;
        QStringList items;
        QString existing;   // a file outside the run
        QMap<QString, QByteArray> after;
        QString reported;   // the one name whose path the report gives
    } cases[] = {
        {"a file outside the run", {"a.OLD", "b.OLD"}, "a.NEW", {{"/a.OLD", "a"}, {"/a.NEW", "outside"}, {"/b.NEW", "b"}}, "a.NEW"},
        {"the item itself", {"b.OLD", "c.NEW"}, QString(), {{"/b.NEW", "b"}, {"/c.NEW", "c"}}, "c.NEW"},
    };
    for (const bool inView : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (inView ? " in the view" : " stand-alone"));
            testsupport::TempDir place;
            testsupport::TreeBuilder tree(place.path());
            QList<MultiRenameSource> items;
            for (const QString& name : c.items) {
                tree.file(name, name.left(1).toUtf8());
                items.append({tree.root(), name, -1, 1});
            }
            if (!c.existing.isEmpty())
                tree.file(c.existing, "outside");
            WriteProfileInt("MultiRenamePP", "LastPP", 1);
            WriteProfileInt("MultiRenamePP", "PP2MultiRenameOptions", 1);
            WriteProfileString("MultiRenamePP", "PP2LastOpt7NewExt", "NEW");
            testsupport::DialogAnswers local;
            local.always(IDNO, "CMessageBoxDialog", "About to rename");   // No would overwrite
            local.always(IDYES, "CMessageBoxDialog", "more than 1 file-extension");
            local.always(IDOK, "CMessageBoxDialog", "couldn't be renamed");
            CUndoEngine engine;
            engine.m_bEnableUndo = true;
            CMultiRenameSheet sheet(items, true, inView ? &engine : nullptr, SIDE_LEFT);
            sheet.accept();
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_EQ(testsupport::treeContents(tree.root()), c.after);
            QStringList texts;
            for (const plat::DialogRequest& request : local.seen())
                texts << request.text;
            EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("About to rename"))) << texts.join(u'\n').toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("The following file(s) couldn't be renamed:\n\n") + tree.path(c.reported)
                                       + QStringLiteral(" already exists. Cannot be renamed.\n")))
                << texts.join(u'\n').toStdString();
        }
    }
}

}   // namespace
}   // namespace zandreltest
