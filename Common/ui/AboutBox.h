#pragma once
// CAboutBox: the About box of a program of the suite: "About <program>", the program's icon,
// the version of its program file ("N/A" when the file has no version resource) and the
// support address as a link.
#include <QtWidgets/QDialog>

class QLabel;
class CStaticLink;

class CAboutBox : public QDialog {
public:
    /// program: the name in the title; modulePath: the program file whose version is shown;
    /// dialogId: the id the dialog answer hook is told.
    CAboutBox(const QString& program, const QString& modulePath, int dialogId, QWidget* parent = nullptr);
    /// Runs the dialog through the dialog answer hook (kind "CAboutDlg").
    int DoModal();

    QLabel* m_pVersion;
    CStaticLink* m_pLink;

private:
    int m_nDialogId;
};
