/*
 * Checks a message box with configurable button sets, remembered answers and a countdown. Most
 * tests call DoModal and let DialogAnswers reply in place of a user, then count how often a box
 * was really asked. Answers are stored in the registry under a key taken from an identifier or
 * from the text, and a later box uses one only if it fits that box. The remaining tests build the
 * box with OnInitDialog and drive keys, timer ticks and layout by hand, which avoids a modal loop
 * and waiting.
 */
#include "Common/ui/MessageBoxDialog.h"

#include "Common/registry/RegistryHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using plat::RegRoot;
namespace Registry = plat::Registry;

namespace {

// Reaches the building steps and the timer tick, which a program only drives through DoModal.
class TestBox : public CMessageBoxDialog {
public:
    using CMessageBoxDialog::CMessageBoxDialog;
    using CMessageBoxDialog::OnInitDialog;
    using CMessageBoxDialog::OnTimer;

    // Finds a button by its object name, which is made of the word button and the numeric
    // identifier. The result is null when the set lacks that button or OnInitDialog has not run
    // yet.
    QPushButton* button(int id) { return findChild<QPushButton*>(QStringLiteral("button%1").arg(id)); }
    void press(int key)
    {
        // Goes to the focused widget as a real key would, or to the box itself when nothing has
        // the focus. sendEvent delivers synchronously, so the effect can be checked on the next
        // line.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(focusWidget() ? focusWidget() : this, &event);
    }
};

QString messageBoxesKey()
{
    // Computed on each call from the application's profile path, so it follows the path that is
    // set at that moment.
    return AppProfileKeyPath() + QStringLiteral("\\MessageBoxes");
}

// A Yes/No question whose remember box is already ticked: the first flag of the last pair offers
// the tick box, the second ticks it. Both are needed for an answer to be stored.
const unsigned kRememberYesNo = MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION | MBF_CHECKED;

} // namespace

class MessageBoxDialogTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so each one starts with its own TempRegistry and
    // remembered answers do not carry over.
    testsupport::TempRegistry m_registry;
};

TEST_F(MessageBoxDialogTest, AnswerKeyIsTheIdentifierOrTheWeightedSumOfTheText)
{
    // U+FFFF at positions 0..69999 sums past 2^32: the sum wraps like signed 32-bit arithmetic.
    const QString wide(70000, QChar(0xFFFF));
    // Summed in 64 bits, where the total of about 1.6 x 10^14 fits. It is cut to 32 bits
    // afterwards in the expected value, which gives the same result as wrapping at each step.
    quint64 wideSum = 0;
    for (quint64 i = 0; i < 70000; ++i)
        wideSum += 0xFFFFull * i;
    struct Case {
        QString text;
        unsigned id;
        QString key;
        const char* why;
    };
    const QList<Case> cases = {
        {QStringLiteral("abc"), 0, QStringLiteral("296"), "98 x 1 + 99 x 2"},
        {QString(), 0, QStringLiteral("0"), "empty text"},
        {QStringLiteral("a"), 0, QStringLiteral("0"), "the first character counts nothing"},
        {QStringLiteral("abc"), 1234, QStringLiteral("1234"), "an identifier wins"},
        {QStringLiteral("abc"), 0xFFFFFFFFu, QStringLiteral("-1"), "the identifier as signed decimal"},
        {wide, 0, QString::number(static_cast<qint32>(static_cast<quint32>(wideSum))), "wraps around"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Identifier 0 means that the text supplies the key. The box does not have to be shown, as
        // the key follows from the constructor's arguments.
        CMessageBoxDialog box(nullptr, c.text, QString(), MB_OK, c.id);
        EXPECT_EQ(box.GetMessageKey(), c.key);
    }
}

TEST_F(MessageBoxDialogTest, ButtonSets)
{
    struct Case {
        unsigned style;
        QList<int> ids;
        QStringList captions;
        int defaultId;
        int cancelId;
        const char* why;
    };
    const QList<Case> cases = {
        {MB_OK, {IDOK}, {"&Ok"}, IDOK, IDOK, "OK is also the cancel button"},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, {"&Ok", "&Cancel"}, IDOK, IDCANCEL, "set 1"},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {"&Abort", "&Retry", "&Ignore"}, IDABORT, -1, "set 2"},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {"&Yes", "&No", "&Cancel"}, IDYES, IDCANCEL, "set 3"},
        {MB_YESNOCANCEL | MBF_YES_ALL | MBF_NO_ALL,
         {IDYES, ID_YES_ALL, IDNO, ID_NO_ALL, IDCANCEL},
         {"&Yes", "Yes to &all", "&No", "No to a&ll", "&Cancel"},
         IDYES,
         IDCANCEL,
         "set 3 with both extra buttons"},
        {MB_YESNO, {IDYES, IDNO}, {"&Yes", "&No"}, IDYES, -1, "set 4 has no cancel button"},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {"&Retry", "&Cancel"}, IDRETRY, IDCANCEL, "set 5"},
        {MB_CANCELTRYCONTINUE,
         {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
         {"&Cancel", "&Retry", "&Continue"},
         IDCANCEL,
         IDCANCEL,
         "set 6 shows &Retry on Try again"},
        {MBF_CONTINUE_ABORT, {IDCONTINUE, IDABORT}, {"&Continue", "&Abort"}, IDCONTINUE, -1, "set 7"},
        {MBF_SKIP_SKIPALL_CANCEL, {ID_SKIP, ID_SKIP_ALL, IDCANCEL}, {"&Skip", "Skip &all", "&Cancel"}, ID_SKIP,
         IDCANCEL, "set 8"},
        {MBF_IGNORE_IGNOREALL_CANCEL, {IDIGNORE, ID_IGNORE_ALL, IDCANCEL}, {"&Ignore", "Ignore &all", "&Cancel"},
         IDIGNORE, IDCANCEL, "set 9"},
        {12, {IDOK}, {"&Ok"}, IDOK, IDOK, "a set above 9 is a lone OK"},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, {"&Ok", "&Cancel"}, IDCANCEL, IDCANCEL, "second default"},
        {MB_OKCANCEL | MB_DEFBUTTON3, {IDOK, IDCANCEL}, {"&Ok", "&Cancel"}, IDOK, IDCANCEL,
         "no third button: the first stays default"},
        {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, {IDOK, IDCANCEL, IDHELP}, {"&Ok", "&Cancel", "&Help"}, IDHELP,
         IDCANCEL, "Help counts for the default choice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMessageBoxDialog box(nullptr, QStringLiteral("Text"), QStringLiteral("Title"), c.style);
        QList<int> ids;
        QStringList captions;
        // The buttons are available straight after construction, before a window is built, and
        // their order is the order on screen.
        for (const auto& b : box.GetButtons()) {
            ids << b.nID;
            captions << CMessageBoxDialog::CaptionText(b.nCaption);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(box.GetDefaultButton(), c.defaultId);
        // A value of -1 means the set has no cancel button, which later decides whether Esc and
        // the close button work.
        EXPECT_EQ(box.GetCancelButton(), c.cancelId);

        // The hook sees the same captions in the same order and its answer is the result.
        testsupport::DialogAnswers answers;
        // Takes the last button because in sets of several buttons it usually differs from the
        // default, so a box that just returned its default would be noticed.
        answers.answer(c.ids.last(), QStringLiteral("CMessageBoxDialog"));
        EXPECT_EQ(box.DoModal(), c.ids.last());
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen().first().buttons, c.captions);
        EXPECT_EQ(answers.seen().first().title, QStringLiteral("Title"));
        // The flags reach the hook exactly as the caller gave them, even where a set number is
        // unknown or a default button does not exist.
        EXPECT_EQ(answers.seen().first().style, c.style);
    }
}

TEST_F(MessageBoxDialogTest, RememberedAnswerIsReturnedWithoutShowing)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"));
    const QString text = QStringLiteral("Do you still want to continue?");

    CMessageBoxDialog first(nullptr, text, QString(), kRememberYesNo);
    // The counter runs for the whole process, so the test compares its value before and after. Two
    // separate writes of answer and text would give 2 here.
    const quint64 rewrites = plat::reg::hiveRewrites();
    EXPECT_EQ(first.DoModal(), IDNO);
    EXPECT_EQ(plat::reg::hiveRewrites() - rewrites, 1u) << "the answer and its text are written together";
    // A separate object with the same text: the answer has to travel through the registry and not
    // through the first box.
    CMessageBoxDialog second(nullptr, text, QString(), kRememberYesNo);
    EXPECT_EQ(second.DoModal(), IDNO);
    EXPECT_EQ(answers.seen().size(), 1) << "the second box must not show";

    plat::RegValue stored;
    ASSERT_EQ(Registry::queryValue(RegRoot::CurrentUser, messageBoxesKey(), first.GetMessageKey(), stored),
              plat::RegOk);
    EXPECT_EQ(stored.type, plat::RegType::DWord);
    // The stored number is the button identifier itself, so changing those identifiers would
    // change the meaning of answers already saved.
    EXPECT_EQ(stored.number, static_cast<quint64>(IDNO));
}

TEST_F(MessageBoxDialogTest, DifferentTextsWithTheSameKeyDoNotAnswerEachOther)
{
    // "abc" and "zbc" share the key 296: the first character carries no weight.
    CMessageBoxDialog abc(nullptr, QStringLiteral("abc"), QString(), kRememberYesNo);
    CMessageBoxDialog zbc(nullptr, QStringLiteral("zbc"), QString(), kRememberYesNo);
    ASSERT_EQ(abc.GetMessageKey(), zbc.GetMessageKey());

    testsupport::DialogAnswers answers;
    // The third argument ties a reply to a message text, so each box gets its own answer whatever
    // the order of the calls.
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("abc"))
        .answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("zbc"));
    EXPECT_EQ(abc.DoModal(), IDYES);
    // Both boxes use the same value name. The text saved beside the answer shows that it came from
    // another question, so zbc is asked and seen() reaches 2.
    EXPECT_EQ(zbc.DoModal(), IDNO) << "the answer stored for abc must not answer zbc";
    EXPECT_EQ(answers.seen().size(), 2);
}

TEST_F(MessageBoxDialogTest, RememberedAnswerNeedsTheButtonInTheNewBox)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog")).answer(IDCANCEL, QStringLiteral("CMessageBoxDialog"));
    // Both boxes share identifier and text, which leaves the different button sets as the sole
    // reason to ask again.
    const unsigned id = 4711;
    CMessageBoxDialog yesNo(nullptr, QStringLiteral("Replace?"), QString(), kRememberYesNo, id);
    EXPECT_EQ(yesNo.DoModal(), IDYES);

    // Asks for a remembered answer but is not ticked, so its own reply is not saved over the
    // stored IDYES.
    CMessageBoxDialog okCancel(nullptr, QStringLiteral("Replace?"), QString(),
                               MB_OKCANCEL | MBF_REMEMBER_QUESTION, id);
    EXPECT_EQ(okCancel.DoModal(), IDCANCEL) << "IDYES is no button of an OK/Cancel box";
    EXPECT_EQ(answers.seen().size(), 2);
}

TEST_F(MessageBoxDialogTest, IdentifierKeyedAnswerServesChangingTexts)
{
    // Callers remember under a key word's identifier when the text carries a path.
    testsupport::DialogAnswers answers;
    // A single reply is enough, since the second box must be served from the store although its
    // text differs. With an identifier as key, the text does not have to match.
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog"));
    const unsigned id = 2024;
    CMessageBoxDialog first(nullptr, QStringLiteral("/a/setup.exe\nis an application program."), QString(),
                            kRememberYesNo, id);
    EXPECT_EQ(first.DoModal(), IDYES);
    CMessageBoxDialog second(nullptr, QStringLiteral("/b/run.cmd\nis an application program."), QString(),
                             kRememberYesNo, id);
    EXPECT_EQ(second.DoModal(), IDYES);
    EXPECT_EQ(answers.seen().size(), 1);
}

TEST_F(MessageBoxDialogTest, NothingIsStoredWithoutTheTickOrTheFlag)
{
    testsupport::DialogAnswers answers;
    answers.always(IDYES, QStringLiteral("CMessageBoxDialog"));
    const QString text = QStringLiteral("Question");

    // Offers the tick box but leaves it empty, as MBF_CHECKED is absent.
    CMessageBoxDialog unticked(nullptr, text, QString(), MB_YESNO | MBF_REMEMBER_QUESTION);
    EXPECT_EQ(unticked.DoModal(), IDYES);
    CMessageBoxDialog again(nullptr, text, QString(), MB_YESNO | MBF_REMEMBER_QUESTION);
    EXPECT_EQ(again.DoModal(), IDYES);
    EXPECT_EQ(answers.seen().size(), 2) << "an unticked box stores nothing";

    // The reverse combination: MBF_CHECKED without a remember flag has no effect. As the two
    // unticked boxes ran before, the check below also shows that they left no key behind.
    CMessageBoxDialog plain(nullptr, text, QString(), MB_YESNO | MBF_CHECKED);
    EXPECT_EQ(plain.DoModal(), IDYES);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, messageBoxesKey()))
        << "a box without a remember flag never touches the registry";
}

TEST_F(MessageBoxDialogTest, GroupsKeepTheirOwnAnswersAndAreResetAlone)
{
    testsupport::DialogAnswers answers;
    answers.always(IDNO, QStringLiteral("CMessageBoxDialog"));
    const QString text = QStringLiteral("Save changes?");
    // The additional first argument names a group, and its answers go into a subkey of that name.
    // The two boxes are otherwise identical, so the group alone keeps their answers apart.
    CMessageBoxDialog(nullptr, QStringLiteral("07"), text, QString(), kRememberYesNo, 0).DoModal();
    CMessageBoxDialog(nullptr, QStringLiteral("08"), text, QString(), kRememberYesNo, 0).DoModal();
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, messageBoxesKey() + QStringLiteral("\\07")));

    ResetMessageBoxes(QStringLiteral("07"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, messageBoxesKey() + QStringLiteral("\\07")));
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, messageBoxesKey() + QStringLiteral("\\08")));
    // Without a group name the whole key goes, together with the group that is still in it.
    ResetMessageBoxes();
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, messageBoxesKey()));
}

TEST_F(MessageBoxDialogTest, EscAndCloseNeedACancelButton)
{
    TestBox yesNo(nullptr, QStringLiteral("Sure?"), QString(), MB_YESNO | MBF_SILENT);
    // Creates the buttons and the layout without entering a modal loop. It has to come before
    // show(), press() and button().
    ASSERT_TRUE(yesNo.OnInitDialog());
    yesNo.show();
    yesNo.press(Qt::Key_Escape);
    yesNo.close();
    // Checked once after both attempts, so neither Esc nor close() may have ended the box.
    EXPECT_TRUE(yesNo.isVisible()) << "a Yes/No box cannot be escaped or closed";
    EXPECT_FALSE(yesNo.windowFlags() & Qt::WindowCloseButtonHint);
    yesNo.press(Qt::Key_Return);
    EXPECT_FALSE(yesNo.isVisible());
    EXPECT_EQ(yesNo.result(), IDYES) << "Enter presses the default button";

    TestBox yesNoCancel(nullptr, QStringLiteral("Sure?"), QString(), MB_YESNOCANCEL | MBF_SILENT);
    ASSERT_TRUE(yesNoCancel.OnInitDialog());
    yesNoCancel.show();
    yesNoCancel.press(Qt::Key_Escape);
    EXPECT_FALSE(yesNoCancel.isVisible());
    EXPECT_EQ(yesNoCancel.result(), IDCANCEL);

    TestBox focused(nullptr, QStringLiteral("Sure?"), QString(), MB_YESNOCANCEL | MBF_SILENT);
    ASSERT_TRUE(focused.OnInitDialog());
    focused.show();
    // setFocus() gives a widget the real focus only in an active window, so the box is activated
    // first. Otherwise press() might send Enter to the box, and the default button Yes would
    // answer.
    focused.activateWindow();
    focused.button(IDNO)->setFocus();
    focused.press(Qt::Key_Return);
    EXPECT_EQ(focused.result(), IDNO) << "Enter on a focused button presses that button";
}

TEST_F(MessageBoxDialogTest, CountdownPressesTheDefaultButtonOrEnablesTheButtons)
{
    TestBox box(nullptr, QStringLiteral("Continuing soon"), QString(),
                MB_OKCANCEL | MBF_REMEMBER_MESSAGE | MBF_CHECKED | MBF_SILENT);
    // Set before OnInitDialog, which already writes the starting count into the caption of the
    // default button.
    box.SetCountdown(2);
    ASSERT_TRUE(box.OnInitDialog());
    box.show();
    EXPECT_EQ(box.button(IDOK)->text(), QStringLiteral("&Ok = 2"));
    // Stands for one elapsed second-hand step without waiting for a real timer: the count goes
    // from 2 to 1 and the box stays open, and the next tick brings it to 0 and presses OK.
    box.OnTimer();
    EXPECT_EQ(box.button(IDOK)->text(), QStringLiteral("&Ok = 1"));
    EXPECT_TRUE(box.isVisible());
    box.OnTimer();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), IDOK);
    // Not ticked and given no countdown. No DialogAnswers object exists in this test, so the IDOK
    // comes from the store.
    CMessageBoxDialog later(nullptr, QStringLiteral("Continuing soon"), QString(),
                            MB_OKCANCEL | MBF_REMEMBER_MESSAGE);
    EXPECT_EQ(later.DoModal(), IDOK) << "the ticked box remembered the count-down's answer";

    TestBox waiting(nullptr, QStringLiteral("Read this first"), QString(), MB_OK | MBF_SILENT);
    // With true as second argument the end of the count enables the buttons instead of pressing
    // one. Until then the box also ignores keys, though OK would serve as its cancel button.
    waiting.SetCountdown(1, true);
    ASSERT_TRUE(waiting.OnInitDialog());
    waiting.show();
    EXPECT_FALSE(waiting.button(IDOK)->isEnabled());
    waiting.press(Qt::Key_Escape);
    EXPECT_TRUE(waiting.isVisible()) << "keys wait for the count";
    waiting.OnTimer();
    EXPECT_TRUE(waiting.isVisible());
    EXPECT_TRUE(waiting.button(IDOK)->isEnabled());
    // The count disappears from the caption once it has run out.
    EXPECT_EQ(waiting.button(IDOK)->text(), QStringLiteral("&Ok"));
}

TEST_F(MessageBoxDialogTest, LayoutFitsTextCheckBoxAndButtons)
{
    // The adjacent literals are joined first, then repeated six times, and the closing question is
    // appended once. The line breaks test explicit breaks together with wrapping.
    const QString longText = QStringLiteral("Currently 'File Display Filter' is enabled.\nTherefore, copying a folder "
                                            "may copy the items which aren't currently visible. ")
                                 .repeated(6)
                             + QStringLiteral("\n\nDo you still want to continue?");
    TestBox box(nullptr, longText, QStringLiteral("Zandrel"),
                MB_YESNOCANCEL | MB_ICONEXCLAMATION | MBF_REMEMBER_MESSAGE | MBF_YES_ALL | MBF_SILENT);
    ASSERT_TRUE(box.OnInitDialog());
    box.show();
    // Lets the layout settle so that the geometry read below is final.
    QCoreApplication::processEvents();

    const QRect client = box.rect();
    auto* text = box.findChild<QLabel*>(QStringLiteral("messageText"));
    auto* check = box.findChild<QCheckBox*>(QStringLiteral("rememberCheckBox"));
    ASSERT_TRUE(text && check);
    EXPECT_TRUE(client.contains(text->geometry()));
    EXPECT_TRUE(client.contains(check->geometry()));
    // The label reports the height its text needs at the present width; more than the actual
    // height would mean cut-off lines.
    EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "the wrapped text fits its measured size";
    // The 100 pixels are tolerance, as the wrap happens near half the screen and not exactly
    // there.
    const int screenHalf = QGuiApplication::primaryScreen()->geometry().width() / 2 + 100;
    EXPECT_LE(text->width(), screenHalf) << "a long text wraps at about half the screen";
    EXPECT_LE(text->geometry().bottom(), check->geometry().top());

    // Holds the right edge of the previous button, so the comparison checks order and also that
    // buttons do not overlap. Starting at -1 allows a first button at 0.
    int left = -1;
    // ID_NO_ALL is left out because the style asks for Yes to all but not for No to all.
    for (int id : {IDYES, ID_YES_ALL, IDNO, IDCANCEL}) {
        QPushButton* b = box.button(id);
        ASSERT_TRUE(b);
        EXPECT_TRUE(client.contains(b->geometry()));
        EXPECT_GT(b->geometry().left(), left) << "buttons run left to right in set order";
        EXPECT_GE(b->geometry().top(), check->geometry().bottom());
        // The caption is measured with its & marker, which makes the bound slightly stricter than
        // the visible text needs.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        left = b->geometry().right();
    }
    EXPECT_TRUE(box.button(IDYES)->isDefault());

    // Saves a picture of the box for inspection when the variable names a directory. Without it
    // the test has no output and its result is the same.
    if (const QByteArray dir = qgetenv("ZANDREL_GRAB_DIR"); !dir.isEmpty())
        box.grab().save(plat::decodePath(dir) + QStringLiteral("/messagebox.png"));
}

TEST_F(MessageBoxDialogTest, TextKeyedAndIdentifierKeyedAnswersDoNotAnswerEachOther)
{
    // The text "aB" has the key 66 ('B' x 1), the same value name as the identifier 66.
    CMessageBoxDialog byText(nullptr, QStringLiteral("aB"), QString(), kRememberYesNo);
    CMessageBoxDialog byId(nullptr, QStringLiteral("Launch it?"), QString(), kRememberYesNo, 66);
    ASSERT_EQ(byText.GetMessageKey(), byId.GetMessageKey());

    testsupport::DialogAnswers answers;
    // Four replies for four boxes, two of them for the same text. The repeated aB reply is used
    // only because that box has to be asked a second time.
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("aB"))
        .answer(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Launch it?"))
        .answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("aB"))
        .answer(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Launch that?"));
    EXPECT_EQ(byText.DoModal(), IDNO);
    EXPECT_EQ(byId.DoModal(), IDYES) << "the answer given to the text must not answer the identifier";
    CMessageBoxDialog byTextAgain(nullptr, QStringLiteral("aB"), QString(), kRememberYesNo);
    // One value name holds one answer, the latest. The box with identifier 66 has replaced the
    // answer given to aB, so aB is asked again, and its new answer then replaces the other in
    // turn.
    EXPECT_EQ(byTextAgain.DoModal(), IDNO) << "nor the identifier's answer the text";
    EXPECT_EQ(answers.seen().size(), 3);

    // The changed text alone would not cause a question, since identifier keys serve changing
    // texts. The box is shown because the stored answer now belongs to a text.
    CMessageBoxDialog byIdAgain(nullptr, QStringLiteral("Launch that?"), QString(), kRememberYesNo, 66);
    EXPECT_EQ(byIdAgain.DoModal(), IDYES) << "the latest answer under that name is the text's again";
    EXPECT_EQ(answers.seen().size(), 4);
}
