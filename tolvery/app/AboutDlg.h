#pragma once
// CAboutDlg: "About Tolvery": the program's version and the version of Ghostscript, which
// turns PostScript into PDF, with a note about it. Without Ghostscript only the program's
// version is shown.
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
public:
    static constexpr int IDD = 100;

    /// gsPath: the Ghostscript program found at start ("" when none).
    CAboutDlg(const QString& modulePath, const QString& gsPath, QWidget* parent = nullptr);
    int DoModal();
    /// The note of the button "Read more about GNU".
    static void ShowGhostscriptNote();

    QLabel* m_pVersion;      // 1018
    QLabel* m_pGnuCaption;   // 1022
    QLabel* m_pGnuVersion;   // 1019
    QPushButton* m_pReadMore; // 1021
};
