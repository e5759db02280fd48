/*
 * Builds a QFileDialog from a request, runs it through plat::execModal and hands back the first
 * selected file; the shorter PickFile wraps the longer one and gives an empty string for Cancel.
 */
#include "Common/ui/FilePicker.h"

#include "platform/ui/ModalDialog.h"

QString PickFile(QWidget* owner, const FilePickerRequest& request)
{
    QString chosen;
    return PickFile(owner, request, &chosen) ? chosen : QString();
}

bool PickFile(QWidget* owner, const FilePickerRequest& request, QString* chosen)
{
    QFileDialog dialog(owner, request.title, request.folder, request.filter);
    dialog.setAcceptMode(request.acceptMode);
    dialog.setFileMode(request.fileMode);
    dialog.setOptions(request.options | QFileDialog::DontUseNativeDialog);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    plat::DialogRequest hookRequest;
    hookRequest.kind = request.kind;
    hookRequest.title = request.title;
    hookRequest.text = request.folder;
    hookRequest.id = request.id;
    // On Cancel chosen keeps its former value; after OK, value(0) turns an empty selection into an
    // empty string.
    if (plat::execModal(dialog, hookRequest) != QDialog::Accepted)
        return false;
    *chosen = dialog.selectedFiles().value(0);
    return true;
}
