#pragma once
// The About box of Tabrith: the program file's version and the support address as a link.
#include <QtWidgets/QDialog>

class QLabel;
class CStaticLink;

class CTabrithAboutDlg : public QDialog {
public:
    /// modulePath: the program file whose version is shown.
    CTabrithAboutDlg(const QString& modulePath, QWidget* parent = nullptr);
    /// Runs the dialog through the dialog answer hook (kind "CAboutDlg", id 102).
    int DoModal();

    QLabel* m_pVersion;
    CStaticLink* m_pLink;
};
