// The find dialog driving the find of the view: hex and text patterns, both directions, the
// start at the selection, a search without a hit, Find Next and Find Previous round to the
// first hit, and the remembered texts and settings.
#include "BrisnalTestSupport.h"

#include "brisnal/app/FindDlg.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "testsupport/ui/DialogDriver.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QRadioButton>

namespace brisnaltest {
namespace {

using zandreltest::DialogDriver;

// Drives the real dialog through the view's command, so each search passes through both the dialog
// and the view.
class FindDlgTest : public ViewFixture {
protected:
    // The defaults make a request with only a text a hex search, forwards from the beginning.
    struct Request {
        QString text;
        bool ascii = false;
        bool fromSelection = false;
        bool backward = false;
        bool matchCase = true;
    };
    /// Opens the find dialog on the view, fills it and presses OK; true when it closed on a hit.
    /// A dialog that stays open is then cancelled.
    bool Find(const Request& request)
    {
        bool closed = false;
        // The driver must be in place before the command runs, because the callback fills the
        // dialog while RunCommand is still waiting for it.
        DialogDriver<CFindDlg> driver("CFindDlg", [&](CFindDlg& dialog) {
            dialog.m_pSearch->setEditText(request.text);
            (request.ascii ? dialog.m_pAscii : dialog.m_pHex)->click();
            (request.fromSelection ? dialog.m_pCurrent : dialog.m_pBeginning)->click();
            (request.backward ? dialog.m_pBackward : dialog.m_pForward)->click();
            // The box is disabled for a hex search, and a user could not change it then either.
            if (dialog.m_pMatchCase->isEnabled())
                dialog.m_pMatchCase->setChecked(request.matchCase);
            dialog.OnOK();
            closed = dialog.result() == QDialog::Accepted;
            return closed ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        view->RunCommand(ID_EDIT_FIND);
        // Without this check, a dialog that never opened would look like a search without a hit.
        EXPECT_EQ(driver.runs(), 1);
        return closed;
    }
    // Both ends are part of the selection: two bytes found at offset 5 give {5, 6}.
    std::pair<qint64, qint64> Sel()
    {
        qint64 low, high;
        Ctrl().GetSel(low, high);
        return {low, high};
    }
    void OpenLeft(const QByteArray& bytes) { Open(Write("a.bin", bytes), QString()); }
};

TEST_F(FindDlgTest, TheDialogFindsAndSelects)
{
    using Range = std::pair<qint64, qint64>;
    struct Case {
        Request request;
        qint64 caret;
        Range want;
        const char* why;
    };
    // AbC lies at 2, abc at 9, and the bytes 11 22 at 5 and at 12. The two spellings tell the case
    // rows apart, and the two byte pairs show the direction and the way round the end.
    const QByteArray data("xxAbC\x11\x22zzabc\x11\x22", 14);
    const Case cases[] = {
        {{"11 22"}, 0, {5, 6}, "hex digits with a blank"},
        {{"1122", false, true}, 5, {12, 13}, "from the selection: after the match under the caret"},
        {{"abc", true}, 0, {9, 11}, "text matching case"},
        {{"abc", true, false, false, false}, 0, {2, 4}, "text without regard to case"},
        {{"1122", false, true, true}, 9, {5, 6}, "backwards from the selection"},
        {{"1122", false, true, true}, 3, {12, 13}, "backwards with nothing before: the last one after"},
        {{"1122", false, true}, 13, {5, 6}, "forwards with nothing after: round to the first"},
    };
    OpenLeft(data);
    for (const Case& c : cases) {
        // Set anew for each case, since the hit before has moved the selection. A caret at 5
        // stands on a match itself, so the search from there must go on to 12.
        Ctrl().Editor().MoveCaret(c.caret);
        EXPECT_TRUE(Find(c.request)) << c.why;
        EXPECT_EQ(Sel(), c.want) << c.why;
        EXPECT_EQ(view->m_nFindStartPos, c.want.first) << c.why;
        EXPECT_TRUE(frame.message.startsWith(QStringLiteral("Find ("))) << frame.message.toStdString();
    }
}

TEST_F(FindDlgTest, ASearchWithoutAHitLeavesTheDialogOpenAndSaysSo)
{
    OpenLeft("abcdef");
    // A selection away from the start, so that one left alone differs from one reset to offset 0.
    Ctrl().SetSelRange(1, 2);
    EXPECT_FALSE(Find({QStringLiteral("99")}));
    EXPECT_EQ(Sel(), std::make_pair(qint64(1), qint64(2)));
    // The blanks at the end are part of the message, and the comparison is exact.
    EXPECT_EQ(frame.message, QStringLiteral("The following specified Hex string was not found: 99") + QString(22, u' '));
    EXPECT_EQ(frame.messageBackground, QColor(0x99, 0x66, 0x33));
}

TEST_F(FindDlgTest, BlanksOnlyDoNothing)
{
    OpenLeft("abcdef");
    // Blanks alone count as no pattern: the dialog stays open, and the find text, the message and
    // the remembered texts stay as they were.
    EXPECT_FALSE(Find({QStringLiteral("   ")}));
    EXPECT_TRUE(view->m_strFindText.isEmpty());
    EXPECT_TRUE(frame.message.isEmpty());
    QStringList texts;
    RegLoadMRUList(CFindDlg::MruKey(), texts);
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(FindDlgTest, FindNextAndPreviousComeRoundToTheFirstHit)
{
    // The hits are at 0, 3 and 6, so the third Find Next comes back to 0, the hit the dialog
    // found.
    OpenLeft("ab.ab.ab");
    // Fatal on a miss, because every later step starts from this first hit.
    ASSERT_TRUE(Find({QStringLiteral("ab"), true}));
    EXPECT_EQ(Sel().first, 0);
    view->RunCommand(ID_FIND_NEXT);
    EXPECT_EQ(Sel().first, 3);
    view->RunCommand(ID_FIND_NEXT);
    EXPECT_EQ(Sel().first, 6);
    EXPECT_TRUE(frame.message.startsWith(QStringLiteral("Find (ASCII string) \"ab\", Match case")));
    view->RunCommand(ID_FIND_NEXT);
    EXPECT_EQ(Sel().first, 0);
    EXPECT_EQ(frame.message, QStringLiteral("Find reached the starting point of the search.") + QString(33, u' '));
    EXPECT_EQ(frame.messageBackground, QColor(0x39, 0x3B, 0xAD));
    // Going backwards from 0 there is nothing before, so the search comes round to the last hit at
    // 6.
    view->RunCommand(ID_FIND_PREVIOUS);
    EXPECT_EQ(Sel().first, 6);
    EXPECT_TRUE(frame.message.endsWith(QStringLiteral(", Backwards") + QString(22, u' ')));
}

TEST_F(FindDlgTest, TheRightSideIsSearchedWhenItsAreaIsActive)
{
    // The two files differ, so any message box that opening them brings up gets its OK here.
    answers.always(IDOK, "CMessageBoxDialog");
    Open(Write("a.bin", "aaaa"), Write("b.bin", "aaXa"));
    Ctrl().Editor().SetActiveArea(brisnal::kAreaRightChars);
    DialogDriver<CFindDlg> title("CFindDlg", [&](CFindDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find for Right file"));
        // 58 is the code of X, which only the right file holds, at offset 2. A search of the left
        // side could not find it.
        dialog.m_pSearch->setEditText(QStringLiteral("58"));
        dialog.m_pHex->click();
        dialog.OnOK();
        return dialog.result();
    });
    view->RunCommand(ID_EDIT_FIND);
    EXPECT_EQ(Sel(), std::make_pair(qint64(2), qint64(2)));
}

TEST_F(FindDlgTest, TheTextsAreRememberedNewestOnTop)
{
    OpenLeft("abcdef");
    // t1 to t20 fill the list to its limit of 20; saving abc after them pushes out t1, the oldest.
    for (int i = 1; i <= 20; ++i)
        RegSaveMRUEntry(CFindDlg::MruKey(), QStringLiteral("t%1").arg(i), 20);
    RegSaveMRUEntry(CFindDlg::MruKey(), QStringLiteral("abc"), 20);
    QStringList shown;
    DialogDriver<CFindDlg> driver("CFindDlg", [&](CFindDlg& dialog) {
        // Read before OnOK, which changes the list.
        for (int i = 0; i < dialog.m_pSearch->count(); ++i)
            shown << dialog.m_pSearch->itemText(i);
        EXPECT_TRUE(dialog.m_pSearch->currentText().isEmpty());
        // With case ignored, ABC finds the abc at the start of the file, so the dialog closes on a
        // hit. The text takes the place of its older spelling, which keeps the list at 20.
        dialog.m_pSearch->setEditText(QStringLiteral("ABC"));
        dialog.m_pAscii->click();
        dialog.m_pMatchCase->setChecked(false);
        dialog.OnOK();
        EXPECT_EQ(dialog.m_pSearch->itemText(0), QStringLiteral("ABC"));
        EXPECT_EQ(dialog.m_pSearch->findText(QStringLiteral("abc")), -1) << "the older spelling is gone";
        return dialog.result();
    });
    view->RunCommand(ID_EDIT_FIND);
    // Fatal, since first() and last() need a list that is not empty.
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.first(), QStringLiteral("abc"));
    EXPECT_EQ(shown.last(), QStringLiteral("t2")) << "t1 was dropped for the twenty-first";
    QStringList stored;
    RegLoadMRUList(CFindDlg::MruKey(), stored);
    EXPECT_EQ(stored.size(), 20);
    // The stored list runs from oldest to newest, the reverse of the dialog's list, so the newest
    // text is the last one here.
    EXPECT_EQ(stored.last(), QStringLiteral("ABC"));
    EXPECT_FALSE(stored.contains(QStringLiteral("abc")));
}

TEST_F(FindDlgTest, TheChoicesAreKeptEvenWhenTheDialogIsCancelled)
{
    OpenLeft("abcdef");
    DialogDriver<CFindDlg> driver("CFindDlg", [&](CFindDlg& dialog) {
        // The registry is fresh for each test, so these are the choices without any stored
        // settings.
        EXPECT_TRUE(dialog.m_pHex->isChecked()) << "hex by default";
        EXPECT_TRUE(dialog.m_pForward->isChecked());
        EXPECT_FALSE(dialog.m_pMatchCase->isEnabled()) << "case counts for text only";
        dialog.m_pAscii->click();
        dialog.m_pBackward->click();
        dialog.m_pCurrent->click();
        EXPECT_TRUE(dialog.m_pMatchCase->isEnabled());
        return int(QDialog::Rejected);
    });
    view->RunCommand(ID_EDIT_FIND);
    // The default of -1 is none of the expected values, so a setting that was not written cannot
    // pass. After the clicks, 1 stands for text, 0 for backwards and 1 for the start at the
    // selection; the case box was not touched and is stored as checked.
    EXPECT_EQ(GetProfileInt("Find", "String Type", -1), 1);
    EXPECT_EQ(GetProfileInt("Find", "Direction", -1), 0);
    EXPECT_EQ(GetProfileInt("Find", "OffsetFlag", -1), 1);
    EXPECT_EQ(GetProfileInt("Find", "CaseSensitive", -1), 1);
}

} // namespace
} // namespace brisnaltest
