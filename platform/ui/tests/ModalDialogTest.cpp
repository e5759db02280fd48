/*
 * Checks both ways of running a dialog with answers queued through DialogAnswers, so no window is
 * opened. The first test covers the plain pass-through of an answer, the second the OK work and
 * how often it runs.
 */
#include "platform/ui/ModalDialog.h"
#include "testsupport/DialogAnswers.h"

#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

TEST(ModalDialog, ExecModalTakesTheHookAnswerWithoutShowing)
{
    testsupport::DialogAnswers answers;
    answers.answer(42, QStringLiteral("TestDialog"));
    QDialog dialog;
    // 42 is neither OK nor Cancel, so getting it back shows that the hook's number passes through
    // unchanged.
    EXPECT_EQ(plat::execModal(dialog, {QStringLiteral("TestDialog")}), 42);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalDialog, AnOkDialogClosedByTheHookDoesItsOkWorkOnce)
{
    struct Case {
        int answer;          // the hook's answer (1 OK, 2 Cancel)
        bool takenBefore;    // the dialog's OK button already did its work
        bool okAccepts;      // what the OK work says
        int expected;
        int okRuns;
        const char* why;
    } cases[] = {
        {1, false, true, 1, 1, "OK from the hook runs the OK work"},
        {1, false, false, 2, 1, "OK work that refuses ends as Cancel"},
        {1, true, true, 1, 0, "OK pressed already: its work is not done twice"},
        {2, false, true, 2, 0, "Cancel does no OK work"},
    };
    for (const Case& c : cases) {
        // Created anew in each round, so every case sets up its own answer.
        testsupport::DialogAnswers answers;
        answers.answer(c.answer, QStringLiteral("OkDialog"));
        QDialog dialog;
        const plat::DialogRequest request = plat::okCancelRequest(QStringLiteral("OkDialog"), QStringLiteral("T"), 7);
        EXPECT_EQ(request.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Cancel")}));
        const bool taken = c.takenBefore;
        // Counts the calls of the OK work, since the result alone cannot tell a skipped run from
        // one that accepted: rows one and three both expect 1.
        int okRuns = 0;
        EXPECT_EQ(plat::execOkDialog(dialog, request, taken,
                                     [&] {
                                         ++okRuns;
                                         return c.okAccepts;
                                     }),
                  c.expected)
            << c.why;
        EXPECT_EQ(okRuns, c.okRuns) << c.why;
    }
}
