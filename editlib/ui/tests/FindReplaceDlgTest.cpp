// The find, replace and go-to dialogs and the history combo box (offscreen, temporary
// registry, dialogs answered through the dialog answer hook): control states, the searches
// and replacements they drive in the view, scope Selection across line breaks, Replace All as
// one undo step and as one bounded search, and the histories kept under their profile
// sections.
#include "editlib/tests/BufferTestUtil.h"
#include "editlib/ui/EditReplaceDlg.h"
#include "editlib/ui/FindTextDlg.h"
#include "editlib/ui/GotoDlg.h"
#include "editlib/ui/HistoryComboBox.h"
#include "editlib/ui/SlateEditView.h"

#include "Common/registry/RegKeyClasses.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempRegistry.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

using edittest::describe;
using edittest::fill;

namespace {

using slatetest::Text;

// Ends in a backslash so that a section name can be appended directly.
const QString kProfile = QStringLiteral("Software\\Varrick\\Tabrith\\");

// Shows a real view over a small buffer. The tests reach a dialog either by building it on the
// view or by pressing the view's shortcut and answering the dialog through the hook.
class DialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
    }
    // Positions are column first, then line: {2, 1} is column 2 of the second line. The cursor
    // goes to the end of the selection, and leaving out both positions gives an empty selection at
    // the start of the text.
    void Start(std::initializer_list<const char*> lines, TextPosition from = {0, 0}, TextPosition to = {0, 0})
    {
        fill(buffer, lines, 1);
        view.AttachAndRecalcBars(&buffer);
        view.SetAnchor(from);
        view.SetSelection(from, to);
        view.SetCursorPos(to);
    }
    std::string Selection()
    {
        TextPosition from, to;
        view.GetSelection(from, to);
        return Text(from) + "-" + Text(to);
    }
    // Lines are joined by "|" and a line break is spelled out as a backslash and n, so two lines
    // read as "a\n|b" in the expectations.
    std::string Lines() { return describe(buffer).toStdString(); }

    /// Runs the Replace dialog of the view; inside it, act works on the open dialog. Message
    /// boxes are answered with OK and their texts kept.
    void RunReplaceDialog(const std::function<void(CEditReplaceDlg&)>& act)
    {
        // The hook is global to the process, so the earlier one is kept and put back below;
        // otherwise later tests would call into a fixture that no longer exists.
        const plat::DialogAnswerHook previous =
            plat::setDialogAnswerHook([this, act](const plat::DialogRequest& request) -> std::optional<int> {
                if (request.kind == u"CEditReplaceDlg") {
                    CEditReplaceDlg* dialog = view.findChild<CEditReplaceDlg*>();
                    if (!dialog)
                        return std::nullopt;
                    // The dialog is alive only during this call, so act must make its checks on
                    // the dialog here. The view, buffer and messages can be checked after
                    // RunReplaceDialog returns.
                    act(*dialog);
                    return 2;
                }
                messages << request.text;
                return 1;
            });
        // The key press returns only after the dialog has been answered, so messages is complete
        // by then.
        QTest::keyClick(&view, Qt::Key_H, Qt::ControlModifier);
        plat::setDialogAnswerHook(previous);
    }

    // Members are built in this order and destroyed in reverse: the temporary registry is in place
    // before the view exists, and the view goes away before the buffer attached to it.
    testsupport::TempRegistry registry;
    CGhostTextBuffer buffer;
    QStringList messages;
    CSlateEditView view;
};

// ---- find dialog ----

TEST_F(DialogTest, FindDialogControls)
{
    // The text decides whether Find Next is enabled, and choosing regular expressions both clears
    // and disables Whole Word. click() is used for that box because it emits clicked as a user's
    // press does, which setChecked does not.
    Start({"ab"});
    CFindTextDlg dialog(&view);
    EXPECT_EQ(dialog.m_direction, 1);
    dialog.OnInitDialog();
    EXPECT_FALSE(dialog.FindNextButton()->isEnabled());
    dialog.FindCombo()->setEditText(QStringLiteral("x"));
    EXPECT_TRUE(dialog.FindNextButton()->isEnabled());

    dialog.WholeWordBox()->setChecked(true);
    dialog.RegExpBox()->click();
    EXPECT_FALSE(dialog.WholeWordBox()->isChecked());
    EXPECT_FALSE(dialog.WholeWordBox()->isEnabled());
    dialog.RegExpBox()->click();
    EXPECT_TRUE(dialog.WholeWordBox()->isEnabled());
}

TEST_F(DialogTest, FindNextUpwardsPassesTheSelectedHit)
{
    // The hits begin at columns 0, 3 and 6, and the one at 3 is selected with the cursor at its
    // end. Searching up from column 5 could find that same hit again; the expected result is the
    // one at 0, with the cursor at its start.
    Start({"ab ab ab"}, {3, 0}, {5, 0});
    CFindTextDlg dialog(&view);
    dialog.SetOptionsFromFlags(CSlateTextView::kFindUp);
    dialog.m_lastSearch.text = QStringLiteral("ab");
    dialog.m_currentPos = {5, 0};
    EXPECT_EQ(Text(dialog.FindNext()), "(0,0)");
    EXPECT_EQ(Selection(), "(0,0)-(2,0)");
    EXPECT_EQ(Text(view.GetCursorPos()), "(0,0)");
}

TEST_F(DialogTest, FindHistoryIsStoredAndRestoredUnderItsSection)
{
    // "beta" starts at column 6 and is four characters long, hence the selection up to 10. The
    // inner block destroys the first dialog, so the second can get the entry only from the
    // registry.
    Start({"alpha beta"});
    {
        CFindTextDlg dialog(&view);
        dialog.OnInitDialog();
        dialog.FindCombo()->setEditText(QStringLiteral("beta"));
        dialog.OnOK();
        EXPECT_EQ(Selection(), "(6,0)-(10,0)");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    QString item;
    std::uint32_t count = 0;
    EXPECT_TRUE(RegLoadStringText(HKEY_CURRENT_USER, kProfile + QStringLiteral("Files\\FindInFile"), QStringLiteral("Item_0"), item));
    EXPECT_TRUE(RegLoadDword(HKEY_CURRENT_USER, kProfile + QStringLiteral("Files\\FindInFile"), QStringLiteral("Count"), count));
    EXPECT_EQ(item, QStringLiteral("beta"));
    EXPECT_EQ(count, 1u);

    CFindTextDlg again(&view);
    again.OnInitDialog();
    EXPECT_EQ(again.FindCombo()->itemText(0), QStringLiteral("beta"));
}

TEST_F(DialogTest, FindCommandKeepsTheDialogsTextAndOptions)
{
    // Nothing is selected and the cursor stands before "two", so the word at the cursor becomes
    // the search text. The dialog is answered with 2 instead of the 1 of OK, and the text and
    // options are kept all the same.
    Start({"one two"}, {4, 0}, {4, 0});
    testsupport::DialogAnswers answers;
    answers.answer(2, QStringLiteral("CFindTextDlg"));
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(view.GetLastSearchText(), QStringLiteral("two"));
    // Starts at a value other than the expected 0, so a load that leaves the variable alone cannot
    // pass as a stored 0.
    std::uint32_t flags = 1234;
    EXPECT_TRUE(RegLoadDword(HKEY_CURRENT_USER, kProfile + QStringLiteral("Editor"), QStringLiteral("FindFlags"), flags));
    EXPECT_EQ(flags, 0u);
}

// ---- replace dialog ----

TEST_F(DialogTest, ReplaceAllOnTheWholeFileReportsTheCount)
{
    // Without a selection the Selection scope is disabled and m_scope is 1, the whole file. The
    // text holds three hits, two on the first line and one on the second, and a single Undo brings
    // them all back.
    Start({"a b a\n", "c a"});
    RunReplaceDialog([](CEditReplaceDlg& dialog) {
        EXPECT_FALSE(dialog.SelectionScopeButton()->isEnabled());
        EXPECT_EQ(dialog.m_scope, 1);
        dialog.FindCombo()->setEditText(QStringLiteral("a"));
        // Holding the find text itself must not make the loop endless.
        dialog.ReplaceCombo()->setEditText(QStringLiteral("aa"));
        dialog.OnReplaceAll();
    });
    EXPECT_EQ(Lines(), "aa b aa\\n|c aa");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Replaced 3 string(s).")});
    view.Undo();
    EXPECT_EQ(Lines(), "a b a\\n|c a");
}

TEST_F(DialogTest, ScopeSelectionFollowsLineBreaksInTheReplacement)
{
    Start({"a1 a2\n", "a3 a4\n", "a5"}, {0, 0}, {2, 1});
    RunReplaceDialog([](CEditReplaceDlg& dialog) {
        EXPECT_TRUE(dialog.SelectionScopeButton()->isEnabled());
        EXPECT_TRUE(dialog.SelectionScopeButton()->isChecked());
        dialog.FindCombo()->setEditText(QStringLiteral("a"));
        // The replacement holds a backslash and n as two characters; with regular expressions on,
        // they are expanded to a line break.
        dialog.ReplaceCombo()->setEditText(QStringLiteral("X\\nY"));
        dialog.RegExpBox()->setChecked(true);
        dialog.OnReplaceAll();
    });
    EXPECT_EQ(Lines(), "X\\n|Y1 X\\n|Y2\\n|X\\n|Y3 a4\\n|a5");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Replaced 3 string(s).")});
    // The selection comes back over the same text.
    EXPECT_EQ(Selection(), "(0,0)-(2,4)");
}

TEST_F(DialogTest, ScopeSelectionLongerReplacementOnTheEndLine)
{
    // The block covers columns 1 to 6, so the "a" at column 7 is outside. Each replacement adds
    // two columns, and the block end has to move along: with the end left at 6, the third hit, by
    // then at column 9, would be missed and only two replaced.
    Start({"xa a a a"}, {1, 0}, {6, 0});
    testsupport::DialogAnswers answers;
    answers.answer(1, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Replaced 3 string(s)."));
    CEditReplaceDlg dialog(&view);
    // Scope 0 is the selection. The dialog is built here without the view's command, so the test
    // supplies the block itself, before OnInitDialog.
    dialog.m_scope = 0;
    dialog.m_blockBegin = dialog.m_searchStart = {1, 0};
    dialog.m_blockEnd = {6, 0};
    dialog.OnInitDialog();
    dialog.FindCombo()->setEditText(QStringLiteral("a"));
    dialog.ReplaceCombo()->setEditText(QStringLiteral("bbb"));
    dialog.OnReplaceAll();
    EXPECT_EQ(Lines(), "xbbb bbb bbb a");
    // No answer left over means that the message box did appear with the expected text.
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(DialogTest, EnterSearchesFirstThenReplaces)
{
    // The first Return only selects the hit and makes Replace the default button; the second
    // Return replaces that hit and moves on to the next, at column 3. Nothing may be changed
    // before the user has seen what is selected.
    Start({"x1 x2"});
    CEditReplaceDlg dialog(&view);
    dialog.m_scope = 1;
    dialog.m_selectionAvailable = false;
    dialog.OnInitDialog();
    dialog.FindCombo()->setEditText(QStringLiteral("x"));
    dialog.ReplaceCombo()->setEditText(QStringLiteral("y"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(Lines(), "x1 x2");
    EXPECT_EQ(Selection(), "(0,0)-(1,0)");
    EXPECT_EQ(dialog.DefaultButton()->text(), QStringLiteral("&Replace"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(Lines(), "y1 x2");
    EXPECT_EQ(Selection(), "(3,0)-(4,0)");
}

TEST_F(DialogTest, NotFoundShowsTheMessage)
{
    // The expected answer carries the exact wording, including the missing space before the quoted
    // text, so a change to the message has to be made here as well.
    Start({"abc"});
    testsupport::DialogAnswers answers;
    answers.answer(1, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Cannot find string\"zz\""));
    CEditReplaceDlg dialog(&view);
    dialog.m_scope = 1;
    dialog.OnInitDialog();
    dialog.FindCombo()->setEditText(QStringLiteral("zz"));
    dialog.OnFindNext();
    EXPECT_FALSE(dialog.m_found);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

// One row of the table: after is in the notation of Lines(), count is the return value of
// ReplaceAllText, and why labels a failure.
struct RegexReplaceCase {
    const char* why;
    const char* find;
    const char* replace;
    const char* after;
    int count;
};

TEST_F(DialogTest, RegularExpressionReplacements)
{
    const RegexReplaceCase cases[] = {
        {"groups swap", "(\\w+)=(\\w+)", "\\2=\\1", "b=a d=c", 2},
        {"a template that cannot be expanded changes nothing", "(\\w+)=", "\\2", "a=b c=d", 0},
    };
    // Start refills the buffer for each row, so a row does not see the replacements of the one
    // before.
    for (const RegexReplaceCase& c : cases) {
        SCOPED_TRACE(c.why);
        Start({"a=b c=d"});
        // In the second row "\2" refers to a group the pattern does not have. The expansion fails
        // on the first hit, which leaves the text as it was and the count at 0.
        EXPECT_EQ(view.ReplaceAllText(QString::fromUtf8(c.find), QString::fromUtf8(c.replace),
                                      CSlateEditView::kFlagRegExp),
                  c.count);
        EXPECT_EQ(Lines(), c.after);
    }
}

TEST_F(DialogTest, FailedExpansionInReplaceKeepsTheHit)
{
    Start({"k=v"});
    TextPosition found;
    // This search has to come first: SelectMatch only selects two characters, while the group that
    // "\1" refers to below comes from the search.
    ASSERT_TRUE(view.SearchWholeText(QStringLiteral("(k)="), {0, 0}, CSlateTextView::kFindRegExp, true, found));
    view.SelectMatch({0, 0}, 2, false, false);
    // The pattern has one group, so "\3" cannot be expanded. The failure must neither delete the
    // selected "k=" nor lose the match, because the next replacement works on the same hit and
    // turns it into "<k>".
    EXPECT_FALSE(view.ReplaceSelection(QStringLiteral("\\3"), CSlateEditView::kFlagRegExp));
    EXPECT_EQ(Lines(), "k=v");
    EXPECT_EQ(Selection(), "(0,0)-(2,0)");
    EXPECT_TRUE(view.ReplaceSelection(QStringLiteral("<\\1>"), CSlateEditView::kFlagRegExp));
    EXPECT_EQ(Lines(), "<k>v");
}

TEST_F(DialogTest, ReplaceAllOverALargeTextIsOneUndoStep)
{
    constexpr int kLines = 100'000;
    buffer.FreeAll();
    for (int i = 0; i < kLines; ++i) {
        // Only the odd lines contain "foo", which makes 50,000 hits in 100,000 lines. The last
        // line is added without a line break.
        const QString line = i % 2 ? QStringLiteral("line %1 foo end").arg(i) : QStringLiteral("line %1 bar").arg(i);
        buffer.AppendLoadedLine(line, i + 1 < kLines ? QStringView(u"\r\n") : QStringView());
    }
    buffer.FinishLoad(0);
    view.AttachAndRecalcBars(&buffer);
    const QString before = edittest::realText(buffer);

    EXPECT_EQ(view.ReplaceAllText(QStringLiteral("foo"), QStringLiteral("quux"), CSlateEditView::kFlagMatchCase),
              kLines / 2);
    EXPECT_EQ(buffer.GetLineText(1), QStringLiteral("line 1 quux end"));
    ASSERT_TRUE(view.Undo());
    // Nothing is left to undo after one Undo, so all the replacements were recorded as a single
    // step.
    EXPECT_FALSE(buffer.CanUndo());
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 100,000 lines, as
    // EXPECT_EQ would.
    EXPECT_TRUE(edittest::realText(buffer) == before);
}

TEST_F(DialogTest, ReadOnlyViewReplacesNothing)
{
    // The call itself must refuse a read-only buffer and report 0, since no dialog stands in
    // between to disable the command.
    Start({"a a"});
    buffer.SetReadOnly(true);
    EXPECT_EQ(view.ReplaceAllText(QStringLiteral("a"), QStringLiteral("b"), 0), 0);
    EXPECT_EQ(Lines(), "a a");
}

// ---- bounded searches ----

const QString kThirtyAs(30, u'a');

TEST_F(DialogTest, AReplaceAllWhoseSearchGivesUpOnALineSaysSoAndLeavesTheRest)
{
    // "(a*)*b" runs out of steps on a line of a's: what lies below it was never searched.
    Start({"ab\n", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "ab"});
    RunReplaceDialog([](CEditReplaceDlg& dialog) {
        dialog.FindCombo()->setEditText(QStringLiteral("(a*)*b"));
        dialog.ReplaceCombo()->setEditText(QStringLiteral("X"));
        dialog.RegExpBox()->setChecked(true);
        dialog.OnReplaceAll();
        EXPECT_TRUE(dialog.m_stoppedEarly);
    });
    EXPECT_EQ(messages, QStringList{QStringLiteral("Replaced 1 string(s). The search was stopped before it was done.")});
    EXPECT_EQ(Lines(), "X\\n|" + kThirtyAs.toStdString() + "\\n|ab");
}

TEST_F(DialogTest, FindNextWhoseSearchGivesUpSaysSoInsteadOfNotFound)
{
    Start({"x\n", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"});
    testsupport::DialogAnswers answers;
    answers.answer(1, QStringLiteral("CMessageBoxDialog"),
                   QStringLiteral("The search for string \"(a*)*b\" was stopped before it was done."));
    CEditReplaceDlg dialog(&view);
    dialog.m_scope = 1;
    dialog.OnInitDialog();
    dialog.FindCombo()->setEditText(QStringLiteral("(a*)*b"));
    dialog.RegExpBox()->setChecked(true);
    dialog.OnFindNext();
    EXPECT_FALSE(dialog.m_found);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(DialogTest, AStoppedReplaceAllKeepsWhatItReplacedAsOneUndoStep)
{
    buffer.FreeAll();
    for (int i = 0; i < 400; ++i)
        buffer.AppendLoadedLine(QString(300, u'a') + u'x', QStringView(u"\n"));
    buffer.FinishLoad(1);
    view.AttachAndRecalcBars(&buffer);
    const QString before = edittest::realText(buffer);
    int asked = 0;
    // Answers true on the third call. The check has to be counted across the searches of all
    // lines, and it must not be asked again once it has said stop.
    view.SetSearchStopCheck([&asked] { return ++asked == 3; });
    const int replaced = view.ReplaceAllText(QStringLiteral("a*x"), QStringLiteral("y"), CSlateEditView::kFlagRegExp);
    EXPECT_EQ(asked, 3) << "one bound over all the searches of the Replace All";
    EXPECT_TRUE(view.SearchStoppedEarly());
    EXPECT_GT(replaced, 0);
    // The stop must fall in the middle of the work: the first line is already replaced and the
    // last is still untouched. What was replaced is kept, and one Undo takes it back.
    EXPECT_LT(replaced, 400);
    EXPECT_EQ(buffer.GetLineText(0), QStringLiteral("y"));
    EXPECT_EQ(buffer.GetLineText(399), QString(300, u'a') + u'x');
    ASSERT_TRUE(view.Undo());
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_TRUE(edittest::realText(buffer) == before);
}

// No stop check is set here, so it is the view's own handling of Esc that ends the run.
TEST_F(DialogTest, EscStopsAReplaceAllAndTheUsersOtherInputIsHeldOff)
{
    buffer.FreeAll();
    for (int i = 0; i < 400; ++i)
        buffer.AppendLoadedLine(QString(300, u'a') + u'x', QStringView(u"\n"));
    buffer.FinishLoad(1);
    view.AttachAndRecalcBars(&buffer);
    view.setFocus();
    // Typed while the replacing runs: both wait in the queue for the search's first check.
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")));
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    const int replaced = view.ReplaceAllText(QStringLiteral("a*x"), QStringLiteral("y"), CSlateEditView::kFlagRegExp);
    EXPECT_TRUE(view.SearchStoppedEarly());
    EXPECT_LT(replaced, 400);
    // Delivers whatever is still queued. A "z" that had only been postponed would now be typed
    // into the text and fail the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(edittest::realText(buffer).contains(u'z'));
}

// The three ways in must each report the pattern as having no hit, in their own terms: false from
// FindAndSelect, a column of -1 from FindNext and a count of 0 from ReplaceAllText.
TEST_F(DialogTest, PatternsNestedTooDeepFindNothingFromEveryEntry)
{
    // The text of a line switch, the Find dialog and a replace switch.
    const QString deep = QString(100000, u'{') + u'a';
    Start({"a"});
    EXPECT_FALSE(view.FindAndSelect(deep, {0, 0}, CSlateTextView::kFindRegExp));
    CFindTextDlg find(&view);
    find.SetOptionsFromFlags(CSlateTextView::kFindRegExp);
    find.m_lastSearch.text = deep;
    EXPECT_EQ(find.FindNext().x, -1);
    EXPECT_EQ(view.ReplaceAllText(deep, QStringLiteral("b"), CSlateEditView::kFlagRegExp), 0);
    EXPECT_EQ(Lines(), "a");
}

// ---- history combo box ----

class HistoryTest : public ::testing::Test {
public:
    // The count is passed separately from the items so that a test can store the two in
    // disagreement, as the case with a stale second item does.
    void Store(const QString& section, int count, const QStringList& items)
    {
        RegSaveDword(HKEY_CURRENT_USER, kProfile + section, QStringLiteral("Count"), std::uint32_t(count));
        for (int i = 0; i < items.size(); ++i)
            RegSaveString(HKEY_CURRENT_USER, kProfile + section, QStringLiteral("Item_%1").arg(i), items[i]);
    }
    QStringList Entries(const CSuperComboBox& box)
    {
        QStringList entries;
        for (int i = 0; i < box.count(); ++i)
            entries << box.itemText(i);
        return entries;
    }
    testsupport::TempRegistry registry;
};

TEST_F(HistoryTest, LoadState)
{
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QStringLiteral("e%1").arg(i);
    // A list longer than the limit is cut to its first 20 entries. Of entries that differ only in
    // case the first spelling stays, so "aBC" is dropped and two remain. The stored count bounds
    // the reading even when more items exist, and the first entry becomes the current text.
    const struct {
        const char* why;
        int count;
        QStringList items;
        int expectedEntries;
        QString expectedText;
    } cases[] = {
        {"count 5 of at most 20", 5, thirty.mid(0, 5), 5, QStringLiteral("e0")},
        {"count 30 of at most 20", 30, thirty, 20, QStringLiteral("e0")},
        {"entries differing in case only", 3, {QStringLiteral("Abc"), QStringLiteral("x"), QStringLiteral("aBC")}, 2,
         QStringLiteral("Abc")},
        {"values past the count are not read", 1, {QStringLiteral("only"), QStringLiteral("stale")}, 1,
         QStringLiteral("only")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RegDeleteEntry(HKEY_CURRENT_USER, kProfile + QStringLiteral("Test"), QString());
        Store(QStringLiteral("Test"), c.count, c.items);
        CSuperComboBox box;
        box.LoadState(QStringLiteral("Test"), 20);
        EXPECT_EQ(box.count(), c.expectedEntries);
        EXPECT_EQ(box.currentText(), c.expectedText);
    }
}

TEST_F(HistoryTest, SaveStatePutsTheTextFirstOnce)
{
    // The typed text goes to the front and its old place in the list is dropped, so one, two,
    // three is stored as two, one, three without a second "two".
    CSuperComboBox box;
    box.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    box.setEditText(QStringLiteral("two"));
    box.SaveState(QStringLiteral("Save"), 20);
    CSuperComboBox loaded;
    loaded.LoadState(QStringLiteral("Save"), 20);
    EXPECT_EQ(loaded.currentText(), QStringLiteral("two"));
    EXPECT_EQ(Entries(loaded), (QStringList{QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("three")}));

    // An empty box stores the list from Item_0 on; the older Item_2 stays but is not read.
    box.removeItem(2);
    box.setEditText(QString());
    box.SaveState(QStringLiteral("Save"), 20);
    QString stale;
    EXPECT_TRUE(RegLoadStringText(HKEY_CURRENT_USER, kProfile + QStringLiteral("Save"), QStringLiteral("Item_2"), stale));
    CSuperComboBox again;
    again.LoadState(QStringLiteral("Save"), 20);
    // The order one, two also shows that the first SaveState did not rearrange the box itself; had
    // it moved "two" to the front there, this would read two, one.
    EXPECT_EQ(Entries(again), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(HistoryTest, ShiftDeleteRemovesOnlyFromTheOpenList)
{
    CSuperComboBox box;
    box.addItems({QStringLiteral("one"), QStringLiteral("two")});
    box.show();
    // The list is closed at this point, so the key must leave both entries alone.
    QTest::keyClick(box.view(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(box.count(), 2);
    box.showPopup();
    // The key removes the highlighted row of the open list, so the test highlights the second one
    // itself.
    box.view()->setCurrentIndex(box.model()->index(1, 0));
    QTest::keyClick(box.view(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), QStringLiteral("one"));
}

// ---- go-to dialog ----

TEST(GotoDialogTest, ExchangesTheLineTextAndTheSide)
{
    // OnOK copies the controls into the members, and UpdateData(false) goes the other way. The
    // line text is kept as typed, "12x" included, without being turned into a number. m_side is -1
    // while neither button is chosen, 0 for left and 1 for right.
    CWMGotoDlg dialog;
    testsupport::DialogAnswers answers;
    answers.answer(1, QStringLiteral("CWMGotoDlg"));
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_FALSE(dialog.LeftButton()->isChecked());
    EXPECT_FALSE(dialog.RightButton()->isChecked());
    dialog.LineEdit()->setText(QStringLiteral("12x"));
    dialog.OnOK();
    EXPECT_EQ(dialog.m_lineText, QStringLiteral("12x"));
    EXPECT_EQ(dialog.m_side, -1);

    dialog.RightButton()->click();
    dialog.OnOK();
    EXPECT_EQ(dialog.m_side, 1);
    // Set to the side that is not checked, so the buttons can only be right afterwards if
    // UpdateData(false) really changes them.
    dialog.m_side = 0;
    dialog.UpdateData(false);
    EXPECT_TRUE(dialog.LeftButton()->isChecked());
    EXPECT_FALSE(dialog.RightButton()->isChecked());
}

} // namespace
