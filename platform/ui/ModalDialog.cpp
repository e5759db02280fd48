/*
 * Puts the answer hook in front of modal dialogs: execModal asks it before exec(), and
 * execOkDialog builds on that to run the OK work when the button did not.
 */
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QDialog>

namespace plat {

namespace {
// The dialog results IDOK and IDCANCEL (QDialog::Accepted is IDOK).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
} // namespace

int execModal(QDialog& dialog, const DialogRequest& request)
{
    if (const std::optional<int> answer = answerBeforeShowing(request))
        return *answer;
    return dialog.exec();
}

DialogRequest okCancelRequest(const QString& kind, const QString& title, int id, const QString& text)
{
    DialogRequest request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.id = id;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    return request;
}

int execOkDialog(QDialog& dialog, const DialogRequest& request, const bool& taken, const std::function<bool()>& onOk)
{
    if (execModal(dialog, request) != kIdOk)
        return kIdCancel;
    // taken is a reference, read only after the dialog has closed, so it shows what the button did
    // meanwhile; when true, onOk is skipped.
    return taken || onOk() ? kIdOk : kIdCancel;
}

} // namespace plat
