// AppMessageBox with the suite's CMessageBoxDialog as its default box, as a program with widgets
// sets it up at start.
#include "Common/ui/MessageBoxDialog.h"

#include "Common/feedback/Messages.h"
#include "Common/text/StringTable.h"
#include "testsupport/DialogAnswers.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(MessageBoxCaptions, ComeFromTheStringTableAlone)
{
    // Both ends are included, 16 captions in all; the trace names the number that failed.
    for (unsigned id = 9001; id <= 9016; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CMessageBoxDialog::CaptionText(id), LoadResString(int(id)));
    }
}

class SuiteMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting a handler is what hands back the one before, so an empty one is put first just
        // to obtain it, and then the suite's box is installed.
        m_previous = SetDefaultAppMessageBox({});
        UseSuiteMessageBox();
    }
    // The default handler is shared by the whole process, so it is given back for the tests that
    // follow.
    void TearDown() override { SetDefaultAppMessageBox(m_previous); }

private:
    AppMessageBoxHandler m_previous;
};

TEST_F(SuiteMessageBoxTest, InsertsArgumentAndReturnsTheAnswer)
{
    testsupport::DialogAnswers answers;
    // Two answers for two boxes, used in order: the first call gets Yes, the second No.
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog")).answer(IDNO, QStringLiteral("CMessageBoxDialog"));

    // The path itself contains %1, so a second pass over the finished text would show up as a
    // changed path.
    const QString path = QStringLiteral("/home/u/%1 file.txt");
    // The last argument is the help id: 0 makes the string number 17237 the request's id, while
    // 4711 in the next call is used as given.
    EXPECT_EQ(FormatMessageBox(17237, path, MB_YESNO | MB_ICONQUESTION, 0), IDYES);
    EXPECT_EQ(FormatMessageBox(17237, path, MB_YESNO | MB_ICONQUESTION, 4711), IDNO);

    // Must be an ASSERT, since at(0) and at(1) below need both requests to be there.
    ASSERT_EQ(answers.seen().size(), 2);
    const plat::DialogRequest& first = answers.seen().at(0);
    EXPECT_EQ(first.text, QStringLiteral("Unable to backup original file:\n/home/u/%1 file.txt\n\nContinue anyway?"))
        << "the argument is inserted once and never scanned again";
    EXPECT_EQ(first.style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(first.id, 17237) << "without a help id the string number identifies the box";
    EXPECT_EQ(first.title, QCoreApplication::applicationName());
    EXPECT_EQ(first.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    EXPECT_EQ(answers.seen().at(1).id, 4711);
}

// The style bits alone must lead to the right labels, and the answer to a button outside the
// standard set must come back unchanged.
TEST_F(SuiteMessageBoxTest, DefaultBoxOffersTheSuitesButtonSets)
{
    // Without a program handler the box is still the suite's: its own button sets and flags
    // work, not just the standard ones.
    testsupport::DialogAnswers answers;
    answers.answer(ID_SKIP_ALL, QStringLiteral("CMessageBoxDialog"));
    EXPECT_EQ(AppMessageBox(QStringLiteral("In use"), MBF_SKIP_SKIPALL_CANCEL | MB_ICONEXCLAMATION, 77), ID_SKIP_ALL);
    ASSERT_EQ(answers.seen().size(), 1);
    // The order counts as well as the labels, as the lists are compared entry by entry.
    EXPECT_EQ(answers.seen().at(0).buttons,
              (QStringList{QStringLiteral("&Skip"), QStringLiteral("Skip &all"), QStringLiteral("&Cancel")}));
    EXPECT_EQ(answers.seen().at(0).id, 77);
}

} // namespace
