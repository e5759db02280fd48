#include "platform/ui/ModalDialog.h"
#include "testsupport/DialogAnswers.h"

#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

TEST(ModalDialog, ExecModalTakesTheHookAnswerWithoutShowing)
{
    testsupport::DialogAnswers answers;
    answers.answer(42, QStringLiteral("TestDialog"));
    QDialog dialog;
    EXPECT_EQ(plat::execModal(dialog, {QStringLiteral("TestDialog")}), 42);
    EXPECT_FALSE(dialog.isVisible());
}
