/*
 * Runs Qt's own directory dialog through plat::execModal and writes path only after an accepted
 * choice proves to be a directory, so a cancel leaves the caller's value as it was.
 */
#include "Common/ui/BrowseForFolder.h"

#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

bool BrowseForFolder(QWidget* owner, const QString& title, QString& path)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QString start = path.left(1024);
    if (!start.isEmpty())
        dialog.setDirectory(start);

    plat::DialogRequest request;
    request.kind = QStringLiteral("BrowseForFolder");
    request.title = title;
    request.text = start;
    if (plat::execModal(dialog, request) != QDialog::Accepted)
        return false;

    QString chosen = dialog.selectedFiles().value(0);
    // A dialog that is no longer visible and reports no selection counts as having chosen the
    // start folder.
    if (!dialog.isVisible() && chosen.isEmpty())
        chosen = start;
    if (chosen.isEmpty() || !plat::isDirectory(chosen))
        return false;
    path = plat::absolutePath(chosen);
    return true;
}
