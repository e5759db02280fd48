// The Preferences dialog of the FTP compare program and its web text-file extension list.
#include "mosquel/ftp/FtpOptions.h"
#include "mosquel/ftp/ui/COptionsChange.h"
#include "mosquel/ftp/ui/CWebTextFileExt.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/ui/DialogDriver.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>

#include <array>

namespace {

using mosquel::COptionsChange;
using mosquel::CWebTextFileExt;
using mosquel::IOptionsView;
using zandreltest::DialogDriver;

// Stands in for the compare view: it offers starting values to the dialogs and keeps what they
// hand back, so a test can tell a value that was set from one left alone.
class FakeView : public IOptionsView {
public:
    QWidget* OptionsParent() override { return &window; }
    quint32 StatusColor(int which) const override { return colors[size_t(which)]; }
    void SetStatusColor(int which, quint32 color) override { colors[size_t(which)] = color; }
    QFont ListFont() const override { return font; }
    void SetListFont(const QFont& f) override { font = f; }
    mosquel::ColumnOptions Columns() const override { return columns; }
    void SetColumns(const mosquel::ColumnOptions& c) override { columns = c; }
    bool CleanRowOption() const override { return clean; }
    void SetCleanRowOption(bool c) override { clean = c; }
    void SetCacheDownloadLimit(qint64 bytes) override { limit = bytes; }

    // A member of the view, so it outlives a dialog that a test declares after the view.
    QWidget window;
    // The lowest byte is red, so 0x0000FF is red and 0xFF0000 is blue. The last entry begins
    // without a chosen colour.
    std::array<quint32, 5> colors{0x0000FF, 0x00FF00, 0xFF0000, 0x808080, IOptionsView::kNoColor};
    QFont font;
    // The defaults show time and size but no version, which is why the first case below counts as
    // unchanged.
    mosquel::ColumnOptions columns;
    bool clean = true;
    // Means that no limit was set. The dialog hands over multiples of 1024, so no typed size can
    // produce -1.
    qint64 limit = -1;
};

TEST(OptionsDialogTest, OkHandsTheValuesToTheViewAndTheProfile)
{
    struct Case {
        bool version, time, size, minutes;
        bool clean;
        const char* kilobytes;
        // The name column plus one for each of version, time and size that is ticked: 3, 4, 1 and
        // 3 in the cases below. The minutes option adds no column.
        int perSide;
        bool changed;
        const char* why;
    } cases[] = {
        {false, true, true, false, true, "10", 3, false, "as they were"},
        {true, true, true, false, false, "250", 4, true, "the version column added"},
        {false, false, false, true, true, " 7 ", 1, true, "only the names, with minutes"},
        {false, true, true, false, true, "-5", 3, false, "the size is taken as typed"},
    };
    for (const Case& c : cases) {
        testsupport::DialogAnswers answers;
        FakeView view;
        // Written again for each case, because the dialog stores its size in the profile and the
        // second case would leave 250 behind.
        ASSERT_TRUE(WriteProfileInt("Settings", "CacheDownloadSizeKB", 10));
        COptionsChange dialog(&view);
        // Must exist before DoModal, which does not return until the dialog is closed. The lambda
        // works on the open dialog, and the value it returns becomes DoModal's result.
        DialogDriver<COptionsChange> driver("COptionsChange", [&](COptionsChange& d) {
            EXPECT_EQ(d.m_editCacheDownloadSizeKB->text(), QStringLiteral("10"));
            EXPECT_TRUE(d.m_chkDeleteRowOfGoodXfer->isChecked());
            d.m_chkVersion->setChecked(c.version);
            d.m_chkTimestamp->setChecked(c.time);
            d.m_chkSize->setChecked(c.size);
            d.m_chkMinutes->setChecked(c.minutes);
            d.m_chkDeleteRowOfGoodXfer->setChecked(c.clean);
            d.m_editCacheDownloadSizeKB->setText(QString::fromLatin1(c.kilobytes));
            return IDOK;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK) << c.why;
        EXPECT_EQ(view.columns.nColumnsPerSide, c.perSide) << c.why;
        EXPECT_EQ(view.columns.nColumns, 2 * c.perSide) << c.why;
        EXPECT_EQ(view.columns.bColumnsChanged, c.changed) << c.why;
        EXPECT_EQ(view.columns.bShowMinutes, c.minutes) << c.why;
        EXPECT_EQ(view.clean, c.clean) << c.why;
        // " 7 " is read as 7 and "-5" as -5, so the limits expected below are 7168 and -5120
        // bytes.
        const int kilobytes = QString::fromLatin1(c.kilobytes).trimmed().toInt();
        EXPECT_EQ(ftpoptions::CacheDownloadSizeKB(), kilobytes) << c.why;
        EXPECT_EQ(view.limit, qint64(kilobytes) * 1024) << c.why;
    }
}

TEST(OptionsDialogTest, TogglingAColumnOffAndOnChangesNothing)
{
    testsupport::DialogAnswers answers;
    FakeView view;
    COptionsChange dialog(&view);
    DialogDriver<COptionsChange> driver("COptionsChange", [](COptionsChange& d) {
        d.m_chkSize->setChecked(false);
        d.m_chkSize->setChecked(true);
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The flag compares the columns at the end with those at the start; it does not record that a
    // box was clicked.
    EXPECT_FALSE(view.columns.bColumnsChanged);
}

TEST(OptionsDialogTest, ASizeThatIsNoNumberKeepsTheDialog)
{
    testsupport::DialogAnswers answers;
    // Queued before OnOK, because the message box opens inside that call and needs its answer
    // there.
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Please enter an integer."));
    FakeView view;
    ASSERT_TRUE(WriteProfileInt("Settings", "CacheDownloadSizeKB", 10));
    COptionsChange dialog(&view);
    // Called directly, without a modal loop, so that the result of OnOK can be checked on its own.
    dialog.OnInitDialog();
    dialog.m_editCacheDownloadSizeKB->setText(QStringLiteral("ten"));
    // A valid change beside the bad size: it would show up in the view if OnOK handed anything
    // over before checking the number.
    dialog.m_chkVersion->setChecked(true);
    // False keeps the dialog open.
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(answers.unusedAnswers(), 0) << "the message was shown";
    EXPECT_FALSE(view.columns.bShowVersion) << "nothing reached the view";
    EXPECT_EQ(view.limit, -1);
    EXPECT_EQ(ftpoptions::CacheDownloadSizeKB(), 10);
}

TEST(OptionsDialogTest, SamplesInTheViewsColoursAndAColourTakenAtOnce)
{
    testsupport::DialogAnswers answers;
    FakeView view;
    COptionsChange dialog(&view);
    dialog.OnInitDialog();
    dialog.m_chkVersion->setChecked(true);
    // The view's colour 0 is 0x0000FF, with red in the low byte.
    EXPECT_EQ(dialog.Sample(0)->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(dialog.Sample(0)->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(dialog.Sample(4)->palette(), dialog.Sample(4)->style()->standardPalette())
        << "no colour chosen: the standard colours";

    DialogDriver<QColorDialog> picker("CColorDialog", [](QColorDialog& d) {
        d.setCurrentColor(QColor(0x12, 0x34, 0x56));
        return int(QDialog::Accepted);
    });
    dialog.ChooseColor(4);
    // Red 0x12 goes into the low byte and blue 0x56 into the high one, giving 0x563412. The view
    // has the colour although OnOK was not called.
    EXPECT_EQ(view.colors[4], 0x563412u);
    EXPECT_EQ(dialog.Sample(4)->palette().color(QPalette::Text), QColor(0x12, 0x34, 0x56));
    // Showing the new colour must not load the tick boxes again from the view, where the version
    // column is still off.
    EXPECT_TRUE(dialog.m_chkVersion->isChecked()) << "a tick of this visit stays";
}

TEST(OptionsDialogTest, ExtensionListAddRemoveAndApply)
{
    testsupport::DialogAnswers answers;
    QWidget parent;
    {
        CWebTextFileExt dialog(&parent);
        dialog.OnInitDialog();
        EXPECT_TRUE(dialog.Extensions().isEmpty()) << "no setting: an empty list";
        EXPECT_EQ(dialog.m_defaults->text(),
                  QStringLiteral("The default file extensions downloaded always are:\nasp, vbs, css, html, htm, shtml, "
                                 "ihtml, ssi, stm, stml, jsp, java, jav, js, php, php3, php4, php5, phtml"));
        // Adds in turn a padded name, a second name, the first one again in lower case, and
        // blanks. The surrounding spaces are trimmed and the case is kept, while the comparison
        // with the list ignores case. Blanks add nothing.
        DialogDriver<CWebTextFileExt> driver("CWebTextFileExt", [](CWebTextFileExt& d) {
            d.m_edit->setText(QStringLiteral(" XML "));
            d.OnAdd();
            EXPECT_TRUE(d.m_edit->text().isEmpty());
            d.m_edit->setText(QStringLiteral("txt"));
            d.OnAdd();
            d.m_edit->setText(QStringLiteral("xml"));
            d.OnAdd();
            d.m_edit->setText(QStringLiteral("   "));
            d.OnAdd();
            return IDOK;
        });
        // The one answer is for the repeated "xml". As it is used up and no other was queued, the
        // blank entry brings no message.
        answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("\"xml\" already exists in the list. Ignored..."));
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        EXPECT_EQ(ftpoptions::WebTextExtsAdditional(), QStringLiteral(";txt;XML;")) << "each new one first";
    }
    {
        CWebTextFileExt dialog(&parent);
        DialogDriver<CWebTextFileExt> driver("CWebTextFileExt", [](CWebTextFileExt& d) {
            EXPECT_EQ(d.Extensions(), (QStringList{"txt", "XML"}));
            // New entries go to the front, so item 0 is txt and XML remains.
            d.m_list->topLevelItem(0)->setSelected(true);
            d.OnRemove();
            EXPECT_EQ(d.Extensions(), QStringList{"XML"});
            // The removal changed just the dialog's own list; the setting is written when the
            // dialog ends with OK.
            return IDCANCEL; // Close
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(ftpoptions::WebTextExtsAdditional(), QStringLiteral(";txt;XML;")) << "Close keeps the setting";
    }
    {
        CWebTextFileExt dialog(&parent);
        DialogDriver<CWebTextFileExt> driver("CWebTextFileExt", [](CWebTextFileExt& d) {
            // Both extensions are in the list again here, since the removal in the dialog before
            // was dropped.
            d.OnRemoveAll();
            return IDOK;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(ftpoptions::WebTextExtsAdditional(), QStringLiteral(";")) << "an empty list is stored as \";\"";
    }
}

TEST(OptionsDialogTest, StoredExtensionForms)
{
    EXPECT_EQ(ftpoptions::JoinExtensions({}), QStringLiteral(";"));
    // Each extension ends up with a semicolon on both sides, including the first and the last.
    EXPECT_EQ(ftpoptions::JoinExtensions({"a", "bb"}), QStringLiteral(";a;bb;"));
    // The empty piece between the two semicolons is dropped, so splitting and joining again would
    // give ";a;bb;".
    EXPECT_EQ(ftpoptions::SplitExtensions(QStringLiteral(";a;;bb;")), (QStringList{"a", "bb"}));
    EXPECT_EQ(ftpoptions::SplitExtensions(QStringLiteral(";")), QStringList());
    EXPECT_TRUE(ftpoptions::DeleteRowOfGoodXfer()) << "a completed row leaves the queue by default";
}

} // namespace
