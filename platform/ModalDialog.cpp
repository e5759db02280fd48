/*
 * Lets a hook answer a dialog before it is shown; exec() runs only when the hook gives no answer
 * and the testing variable is unset.
 */
#include "ModalDialog.h"

#include <QtWidgets/QDialog>
#include <cstdio>
#include <cstdlib>

namespace plat {

int execModal(QDialog& dialog, const DialogRequest& request)
{
    if (auto answer = askDialogAnswerHook(request))
        return *answer;
    // Waiting in exec() could hang an unattended run, so it aborts after printing which dialog was
    // unanswered.
    if (qEnvironmentVariableIsSet("ZANDREL_TESTING")) {
        std::fprintf(stderr, "Unanswered modal dialog under test: %s \"%s\": %s\n",
                     qPrintable(request.kind), qPrintable(request.title), qPrintable(request.text));
        std::abort();
    }
    return dialog.exec();
}

} // namespace plat
