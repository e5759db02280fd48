/*
 * Exercises four small controls without a user: two dialogs, a combo box that takes dropped
 * folders, and a clickable link. The dialogs run through DoModal while a dialog hook supplies the
 * button, so each answer has to be prepared before the call. Drops are tried at three levels: the
 * function that classifies the paths, the control's handler, and real drag events sent to its edit
 * field. Links are opened through a script that takes the place of xdg-open in PATH and records
 * its arguments, which the test then reads back.
 */
#include "Common/ui/DropCombo.h"
#include "Common/ui/MessageBoxDialog.h"
#include "Common/ui/StaticLink.h"
#include "Common/ui/StringEditDlg.h"
#include "Common/ui/WhichViewQuestion.h"

#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

// ---- CWhichViewQuestion --------------------------------------------------------------------

TEST(WhichViewQuestion, ModeDecidesTheButtonsOffered)
{
    struct Case {
        int mode;
        bool left, right, both;
        const char* why;
    };
    const Case cases[] = {
        {0, false, true, false, "0: only Right"},
        {1, true, false, false, "1: only Left"},
        {2, true, true, false, "2: Left and Right"},
        {3, true, true, true, "any other value: all"},
        {-1, true, true, true, "negative: all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Deliberately uninitialised: EnabledButtons has to write all three outputs for every
        // mode, because the checks below read each of them.
        bool left, right, both;
        CWhichViewQuestion::EnabledButtons(c.mode, left, right, both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(both, c.both);
    }
}

// DoModal only tells whether a side was chosen; which one is told by GetAnswer: 0 left, 1 right, 2
// both, -1 none. A scripted button that is disabled in the mode, or that does not exist, ends as
// Cancel.
TEST(WhichViewQuestion, TheAnswerReachesTheOwnerThroughTheDialogHook)
{
    struct Case {
        int mode;
        int pressed;
        int result;
        int answer;
        const char* why;
    };
    const Case cases[] = {
        {3, CWhichViewQuestion::IDC_LEFT, IDOK, 0, "Left"},
        {3, CWhichViewQuestion::IDC_RIGHT, IDOK, 1, "Right"},
        {3, CWhichViewQuestion::IDC_BOTH, IDOK, 2, "Both"},
        {3, IDCANCEL, IDCANCEL, -1, "Cancel"},
        {2, CWhichViewQuestion::IDC_BOTH, IDCANCEL, -1, "Both is disabled in mode 2"},
        {0, CWhichViewQuestion::IDC_LEFT, IDCANCEL, -1, "Left is disabled in mode 0"},
        {0, CWhichViewQuestion::IDC_RIGHT, IDOK, 1, "Right in mode 0"},
        {3, 4711, IDCANCEL, -1, "no such button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new object for each case keeps an answer left unused by one case from serving the
        // next.
        testsupport::DialogAnswers answers;
        answers.answer(c.pressed, QStringLiteral("CWhichViewQuestion"));
        CWhichViewQuestion question(nullptr, QStringLiteral("Which side do you want to delete?"), c.mode);
        EXPECT_EQ(question.DoModal(), c.result);
        EXPECT_EQ(question.GetAnswer(), c.answer);
    }
}

// Cancel merely ends the dialog here. What counts is the request the hook recorded and the state
// of the widgets afterwards.
TEST(WhichViewQuestion, OffersOnlyTheEnabledButtonsAndShowsTheQuestion)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDCANCEL, QStringLiteral("CWhichViewQuestion"));
    CWhichViewQuestion question(nullptr, QStringLiteral("Apply to which side?"), 2);
    question.DoModal();
    // first() must not be called on an empty list, so the test stops if the dialog never asked.
    ASSERT_EQ(answers.seen().size(), 1);
    const plat::DialogRequest& request = answers.seen().first();
    EXPECT_EQ(request.title, QStringLiteral("View Selection"));
    EXPECT_EQ(request.text, QStringLiteral("Apply to which side?"));
    EXPECT_EQ(request.id, 137);
    EXPECT_EQ(request.buttons, QStringList({"&Left", "&Right", "&Cancel"})) << "mode 2 offers no Both";
    EXPECT_EQ(question.findChild<QLabel*>(QStringLiteral("questionText"))->text(), QStringLiteral("Apply to which side?"));
    // The Both button still exists in mode 2, but disabled, while the request's button list leaves
    // it out.
    EXPECT_FALSE(question.findChild<QPushButton*>(QStringLiteral("bothButton"))->isEnabled());
}

TEST(WhichViewQuestion, ButtonsAndEscapeSetTheAnswer)
{
    // Mode 3 is used because click() does nothing on a disabled button.
    CWhichViewQuestion question(nullptr, QStringLiteral("Which side?"), 3);
    // No DoModal runs in this test, so the initialisation is called by hand before the buttons are
    // used.
    question.OnInitDialog();
    question.findChild<QPushButton*>(QStringLiteral("rightButton"))->click();
    EXPECT_EQ(question.GetAnswer(), 1);
    EXPECT_EQ(question.result(), IDOK);
    // Rejecting after Right was chosen must replace the earlier answer 1 by -1, so that no stale
    // choice survives a cancel.
    question.reject();   // Esc and the close box
    EXPECT_EQ(question.GetAnswer(), -1);
    EXPECT_EQ(question.result(), IDCANCEL);
}

// ---- CStringEditDlg ------------------------------------------------------------------------

TEST(StringEditDlg, OkLeavesTheTextWithTheOwnerAndCancelDoesNot)
{
    {
        SCOPED_TRACE("OK keeps the initial text when nothing was typed");
        testsupport::DialogAnswers answers;
        answers.answer(IDOK, QStringLiteral("CStringEditDlg"));
        // The owner starts with a text other than the dialog's initial one, which shows whether OK
        // really wrote to it.
        QString owner = QStringLiteral("before");
        // The dialog gets a pointer to the owner's string and writes through it on OK, so the
        // string must outlive the DoModal call. The "%1" has to come back literally, not be
        // treated as a placeholder.
        CStringEditDlg dialog(QStringLiteral("Enter the application's arguments:"), QStringLiteral("%1 -x"), &owner);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(owner, QStringLiteral("%1 -x"));
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen().first().title, QStringLiteral("String Edit Dialog"));
        EXPECT_EQ(answers.seen().first().text, QStringLiteral("Enter the application's arguments:"));
        EXPECT_EQ(answers.seen().first().id, 156);
    }
    {
        SCOPED_TRACE("Cancel leaves the owner's text as it was");
        testsupport::DialogAnswers answers;
        answers.answer(IDCANCEL, QStringLiteral("CStringEditDlg"));
        QString owner = QStringLiteral("before");
        CStringEditDlg dialog(QStringLiteral("Prompt"), QStringLiteral("new"), &owner);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(owner, QStringLiteral("before"));
    }
}

TEST(StringEditDlg, OkTakesWhatTheUserTyped)
{
    QString owner;
    // The hook plays the user: it types into the edit field of the dialog being asked about.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([](const plat::DialogRequest& request) -> std::optional<int> {
        // Returning no value declines the request, so that other dialogs do not get this test's
        // answer.
        if (request.kind != QStringLiteral("CStringEditDlg"))
            return std::nullopt;
        // The hook runs inside DoModal, when the dialog exists as a top-level widget. It is found
        // through its child's object name, as the request does not carry the widget.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("textEdit")))
                edit->setText(QStringLiteral("typed by the user"));
        // The text must be in the field before this returns, since the OK then takes over what the
        // field holds.
        return IDOK;
    });
    CStringEditDlg dialog(QStringLiteral("Prompt"), QStringLiteral("initial"), &owner);
    const int result = dialog.DoModal();
    // The hook belongs to the whole process; it is put back straight after the call so that later
    // tests find the previous one.
    plat::setDialogAnswerHook(previous);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(owner, QStringLiteral("typed by the user"));
    EXPECT_EQ(dialog.m_strText, QStringLiteral("typed by the user"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("promptText"))->text(), QStringLiteral("Prompt"));
}

// ---- CDropCombo ----------------------------------------------------------------------------

class DropComboTest : public ::testing::Test {
protected:
    // m_tree is built from m_dir's path, which relies on m_dir being declared before it. Members
    // are constructed in declaration order, whatever the initialiser list says.
    DropComboTest() : m_tree(m_dir.path())
    {
        m_tree.folder("left").folder("right").file("file.txt");
        m_tree.symlink("linked", m_tree.path("left"));
        // This has to come before setEditText, which does nothing while the combo box has no edit
        // field.
        m_combo.setEditable(true);
        // The text is a marker: a refused drop must leave "/start" in place.
        m_combo.setEditText(QStringLiteral("/start"));
    }

    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree;
    CDropCombo m_combo;
};

// The first path alone decides. A file or a missing path in front is not skipped in favour of a
// folder behind it.
TEST_F(DropComboTest, TakesTheFirstDroppedFolderOnly)
{
    struct Case {
        QStringList paths;
        FolderDropAction action;
        QString folder;
        const char* why;
    };
    // The folder output stays empty unless the action is TakeFolder. For the link the result is
    // the link's own path, not that of the folder it points to.
    const Case cases[] = {
        {{}, FolderDropAction::Ignore, {}, "nothing dropped"},
        {{QString()}, FolderDropAction::Ignore, {}, "an empty path"},
        {{m_tree.path("left"), m_tree.path("right")}, FolderDropAction::TakeFolder, m_tree.path("left"),
         "several folders: the first"},
        {{m_tree.path("file.txt"), m_tree.path("left")}, FolderDropAction::RefuseFile, {}, "a file first: refused"},
        {{m_tree.path("gone"), m_tree.path("left")}, FolderDropAction::Ignore, {}, "a path that no longer exists"},
        {{m_tree.path("linked")}, FolderDropAction::TakeFolder, m_tree.path("linked"), "a link to a folder is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QString folder;
        EXPECT_EQ(ClassifyFolderDrop(c.paths, folder), c.action);
        EXPECT_EQ(folder, c.folder);
    }

    m_combo.OnDropFiles({m_tree.path("left"), m_tree.path("right")});
    EXPECT_EQ(m_combo.currentText(), m_tree.path("left"));
    // The text still shows the folder from the drop before, so an ignored drop neither clears nor
    // replaces it.
    m_combo.OnDropFiles({m_tree.path("gone")});
    EXPECT_EQ(m_combo.currentText(), m_tree.path("left")) << "a missing path does nothing";
}

TEST_F(DropComboTest, RefusesAFileWithAMessageAndKeepsTheText)
{
    testsupport::DialogAnswers answers;
    // The text given here is only the beginning of the message; the full wording is checked below.
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("The dropped item is a file."));
    m_combo.OnDropFiles({m_tree.path("file.txt")});
    EXPECT_EQ(m_combo.currentText(), QStringLiteral("/start"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().first().text,
              QStringLiteral("The dropped item is a file.\nSince only folder is accepted, it will be ignored."));
    // The style also carries the button flags, so it is masked down to the icon bits before
    // comparing.
    EXPECT_EQ(answers.seen().first().style & MB_ICONMASK, MB_ICONHAND);
    // Shows that the prepared answer was really used by the message box.
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

// Events go to the inner line edit, because that is the widget under the mouse when something is
// dropped on an editable combo box.
TEST_F(DropComboTest, AFolderDroppedOnTheEditFieldBecomesTheText)
{
    m_combo.show();
    QCoreApplication::processEvents();
    QLineEdit* edit = m_combo.lineEdit();
    ASSERT_NE(edit, nullptr);
    QMimeData data;
    // The trailing slash is added on purpose; the text set by the drop must come without it.
    data.setUrls({QUrl::fromLocalFile(m_tree.path("right") + u'/')});
    // A plain QLineEdit would insert dropped text itself. With this in the data, the test fails if
    // the control does not take the drop before the edit field does.
    data.setText(QStringLiteral("text the edit field would take"));
    const QPoint at(5, 5);
    // The enter event comes first, as in a real drag, where a widget that does not accept it gets
    // no drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &drop);
    EXPECT_EQ(m_combo.currentText(), m_tree.path("right")) << "the folder, without its trailing slash";
}

// The width is that of the widest entry, plus the extra passed in, plus one "0". With no entries
// the extra is left out and only the "0" remains.
TEST_F(DropComboTest, TheOpenedListIsAsWideAsItsLongestEntry)
{
    const QFontMetrics metrics(m_combo.font());
    const int zero = metrics.horizontalAdvance(QStringLiteral("0"));
    EXPECT_EQ(DroppedListWidth({}, metrics, 17), zero) << "an empty box: the width of \"0\"";
    const QStringList entries = {QStringLiteral("/a"), QStringLiteral("/a/much/longer/folder/name"), QStringLiteral("/b")};
    EXPECT_EQ(DroppedListWidth(entries, metrics, 17), metrics.horizontalAdvance(entries[1]) + 17 + zero);

    m_combo.addItems(entries);
    m_combo.FitDroppedWidth();
    // Only a lower bound, since the extra that FitDroppedWidth adds is not fixed by this test,
    // unlike the 17 passed above.
    EXPECT_GE(m_combo.view()->minimumWidth(), metrics.horizontalAdvance(entries[1]) + zero);
}

// ---- CStaticLink ---------------------------------------------------------------------------

TEST(StaticLink, OpensOnlyWebFileAndMailAddresses)
{
    struct Case {
        const char* link;
        bool openable;
    };
    const Case cases[] = {
        {"https://www.varrick.com/zandrel/", true},
        {"http://www.varrick.com", true},
        {"mailto:support@varrick.com", true},
        {"file:///usr/share/doc", true},
        {"ftp://ftp.varrick.com/", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"-e", false},
        {"www.varrick.com", false},
        {"http://", false},
        {" https://www.varrick.com", false},
        {"mailto:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(IsOpenableLink(QString::fromLatin1(c.link)), c.openable);
    }
}

namespace {

// Puts a stand-in xdg-open first in PATH that writes its arguments, one a line, to a file.
class FakeOpener {
public:
    explicit FakeOpener(bool present)
    {
        testsupport::TreeBuilder tree(m_dir.path());
        if (present) {
            // The arguments go to a temporary file that is then renamed, so once the .args file
            // exists it is complete. mv needs its full path because PATH holds nothing but this
            // bin folder.
            tree.file("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                                      "/bin/mv \"$0.args.tmp\" \"$0.args\"\n");
            tree.mode("bin/xdg-open", 0755);
        } else {
            // The folder exists but stays empty, so a search of PATH finds no xdg-open at all.
            tree.folder("bin");
        }
    }

    /// The arguments the stand-in received (waits up to 5 seconds for them).
    QStringList arguments() const
    {
        QFile file(m_dir.path() + QStringLiteral("/bin/xdg-open.args"));
        QElapsedTimer timer;
        timer.start();
        // The script is a process of its own and may finish after the click has returned, hence
        // the polling. On a timeout the open below fails and the list is empty.
        while (!file.exists() && timer.elapsed() < 5000)
            QThread::msleep(20);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the last newline; an empty argument would be
        // dropped with it.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // This does not wait, so a caller that expects no call must first allow the script some time.
    bool called() const { return QFile::exists(m_dir.path() + QStringLiteral("/bin/xdg-open.args")); }

private:
    testsupport::TempDir m_dir;
    // Replaces PATH instead of extending it, so an opener installed on the machine cannot be
    // found. It uses m_dir and must stay declared after it.
    testsupport::ScopedEnv m_path{"PATH", plat::encodePath(m_dir.path() + QStringLiteral("/bin"))};
};

} // namespace

TEST(StaticLink, AClickOpensTheLinkAndMarksItVisited)
{
    FakeOpener opener(true);
    // The scheme is accepted, so it is the rest of the address that has to make the click fail.
    CStaticLink link(QStringLiteral("https://www.varrick.com/a b?x=\"1\"&y=2"));
    EXPECT_FALSE(link.OnClicked()) << "a blank and quotes make no valid address";

    CStaticLink mail(QStringLiteral("mailto:support@varrick.com"));
    mail.show();
    EXPECT_TRUE(mail.font().underline());
    EXPECT_EQ(mail.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(mail.OnClicked());
    // No link was set separately, so m_link must have been filled from the displayed text.
    EXPECT_EQ(mail.m_link, QStringLiteral("mailto:support@varrick.com")) << "the text is kept as the link";
    EXPECT_TRUE(mail.m_bVisited);
    // The colour goes from blue to purple only after the click has succeeded.
    EXPECT_EQ(mail.palette().color(QPalette::WindowText), QColor(128, 0, 128));
    // Exactly one line is expected: the address arrives unsplit and with no further options.
    EXPECT_EQ(opener.arguments(), QStringList({"mailto:support@varrick.com"})) << "one argument, as written";
}

TEST(StaticLink, ALinkThatCannotBeOpenedStaysUnvisited)
{
    {
        SCOPED_TRACE("a link of another kind is not handed to the opener");
        FakeOpener opener(true);
        CStaticLink link(QStringLiteral("Support"));
        // The link may differ from the displayed text, and a click has to judge m_link, not
        // "Support".
        link.m_link = QStringLiteral("/usr/bin/xterm");
        link.show();
        EXPECT_FALSE(link.OnClicked());
        EXPECT_FALSE(link.m_bVisited);
        EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
        // Gives a script started by mistake time to write its file; without the pause, called()
        // could be false merely because it was asked too early.
        QThread::msleep(100);
        EXPECT_FALSE(opener.called());
    }
    {
        SCOPED_TRACE("no opener installed");
        FakeOpener opener(false);
        // The address itself is openable, so the failure comes from the missing program. The link
        // is marked visited only if the opener could be started.
        CStaticLink link(QStringLiteral("https://www.varrick.com/"));
        EXPECT_FALSE(link.OnClicked());
        EXPECT_FALSE(link.m_bVisited);
    }
}
