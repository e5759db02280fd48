#include "platform/DialogHook.h"
#include "platform/ModalDialog.h"
#include "testsupport/DialogAnswers.h"

#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

using plat::DialogRequest;

TEST(DialogHook, NoHookLetsTheDialogShow)
{
    EXPECT_FALSE(plat::hasDialogAnswerHook());
    EXPECT_FALSE(plat::askDialogAnswerHook({QStringLiteral("X")}).has_value());
}

TEST(DialogHook, ScriptedAnswersAreUsedInOrderAndMatchedByKindAndText)
{
    testsupport::DialogAnswers answers;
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
    EXPECT_EQ(answers.seen().size(), 5);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST(DialogHook, ExecModalTakesTheHookAnswerWithoutShowing)
{
    testsupport::DialogAnswers answers;
    answers.answer(42, QStringLiteral("TestDialog"));
    QDialog dialog;
    EXPECT_EQ(plat::execModal(dialog, {QStringLiteral("TestDialog")}), 42);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogHook, FixtureRestoresThePreviousHook)
{
    {
        testsupport::DialogAnswers answers;
        EXPECT_TRUE(plat::hasDialogAnswerHook());
    }
    EXPECT_FALSE(plat::hasDialogAnswerHook());
}
