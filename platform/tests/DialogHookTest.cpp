/*
 * Checks how modal dialogs get scripted answers instead of waiting for a user. A DialogAnswers
 * object installs a hook for its lifetime, and askDialogAnswerHook puts a request to it.
 * answerBeforeShowing adds the rule for a request without an answer: under test it ends the run,
 * otherwise the dialog shows.
 */
#include "platform/DialogHook.h"
#include "testsupport/DialogAnswers.h"

#include <gtest/gtest.h>

using plat::DialogRequest;

TEST(DialogHook, NoHookLetsTheDialogShow)
{
    // Fails if an earlier test left its hook installed.
    EXPECT_FALSE(plat::hasDialogAnswerHook());
    EXPECT_FALSE(plat::askDialogAnswerHook({QStringLiteral("X")}).has_value());
}

TEST(DialogHook, ScriptedAnswersAreUsedInOrderAndMatchedByKindAndText)
{
    testsupport::DialogAnswers answers;
    // The first answer that fits is used up, unless it was added with always(). One given without
    // a text fits any text.
    answers.answer(6, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Replace"))
           .answer(7, QStringLiteral("CMessageBoxDialog"))
           .always(2, QStringLiteral("CProgressWnd"));

    DialogRequest replace{QStringLiteral("CMessageBoxDialog"), QStringLiteral("Zandrel"),
                          QStringLiteral("Replace a.txt?")};
    DialogRequest other{QStringLiteral("CMessageBoxDialog"), QStringLiteral("Zandrel"), QStringLiteral("Delete?")};
    DialogRequest progress{QStringLiteral("CProgressWnd")};

    EXPECT_EQ(plat::askDialogAnswerHook(other), 7);    // first answer needs "Replace"; second fits
    EXPECT_EQ(plat::askDialogAnswerHook(replace), 6);
    EXPECT_FALSE(plat::askDialogAnswerHook(other).has_value()); // both one-shot answers used
    EXPECT_EQ(plat::askDialogAnswerHook(progress), 2);
    EXPECT_EQ(plat::askDialogAnswerHook(progress), 2);  // sticky
    // Counts the unanswered request as well.
    EXPECT_EQ(answers.seen().size(), 5);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST(DialogHook, FixtureRestoresThePreviousHook)
{
    {
        testsupport::DialogAnswers answers;
        EXPECT_TRUE(plat::hasDialogAnswerHook());
    }
    EXPECT_FALSE(plat::hasDialogAnswerHook());
}

TEST(DialogHook, ADialogAboutToShowTakesTheHookAnswer)
{
    testsupport::DialogAnswers answers;
    answers.answer(6, QStringLiteral("Question"));
    EXPECT_EQ(plat::answerBeforeShowing({QStringLiteral("Question")}), 6);

    // Outside a test run a dialog that no hook answers shows itself.
    const QByteArray testing = qgetenv("ZANDREL_TESTING");
    ::unsetenv("ZANDREL_TESTING");
    const std::optional<int> unanswered = plat::answerBeforeShowing({QStringLiteral("Question")});
    ::setenv("ZANDREL_TESTING", testing.constData(), 1);
    EXPECT_FALSE(unanswered.has_value());
}

TEST(DialogHookDeathTest, ADialogThatNoHookAnswersUnderTestEndsTheRun)
{
    // The child starts the test program afresh instead of forking a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Needs ZANDREL_TESTING in the environment; without it such a call returns empty, as the test
    // above shows.
    EXPECT_DEATH(plat::answerBeforeShowing({QStringLiteral("Lonely"), QStringLiteral("T"), QStringLiteral("nobody answers")}),
                 "Unanswered modal dialog under test: Lonely \"T\": nobody answers");
}
