#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QDialog>

namespace plat {

int execModal(QDialog& dialog, const DialogRequest& request)
{
    if (const std::optional<int> answer = answerBeforeShowing(request))
        return *answer;
    return dialog.exec();
}

} // namespace plat
