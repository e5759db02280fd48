#pragma once
// The suite's file picker: the one place a program asks the user for a file to open or a name
// to save under. It asks the dialog answer hook first with the request's kind, title, start
// folder (as the text) and dialog id, so a test answers it: a hook that answers OK has chosen
// the file on the unshown dialog (QFileDialog::selectFile) as the user would; any other answer
// is Cancel. Without an answer Qt's own dialog (never the desktop's) runs modally.
#include <QtCore/QString>
#include <QtWidgets/QFileDialog>

struct FilePickerRequest {
    /// What the dialog answer hook is told the dialog is.
    QString kind = QStringLiteral("CFileDialog");
    QString title;
    /// The folder the dialog opens in; empty: the current folder.
    QString folder;
    /// The name proposed in the dialog, when any.
    QString fileName;
    /// Name filters ("PDF Files (*.pdf)"); empty: every file.
    QString filter;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    /// Beyond DontUseNativeDialog, which every picker has.
    QFileDialog::Options options;
    QString defaultSuffix;
    int id = 0;
};

/// The path the user chose; empty after Cancel.
QString PickFile(QWidget* owner, const FilePickerRequest& request);
/// The same, telling OK from Cancel: true after OK, with chosen the path (empty when OK was
/// pressed without a file).
bool PickFile(QWidget* owner, const FilePickerRequest& request, QString* chosen);
