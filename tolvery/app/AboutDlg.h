#pragma once
// CAboutDlg: "About Tolvery": the suite's About box (Common/ui/AboutBox.h) with the version of
// Ghostscript, which turns PostScript into PDF, and a note about it. Without Ghostscript only
// the program's version is shown.
#include "Common/ui/AboutBox.h"

class QLabel;
class QPushButton;

class CAboutDlg : public CAboutBox {
public:
    static constexpr int IDD = 100;

    /// gsPath: the Ghostscript program found at start ("" when none).
    CAboutDlg(const QString& modulePath, const QString& gsPath, QWidget* parent = nullptr);
    /// Runs the dialog through the dialog answer hook (kind "CAboutDlg"; the text is both
    /// versions).
    int DoModal();
    /// The note of the button "Read more about GNU".
    static void ShowGhostscriptNote();

    QLabel* m_pGnuCaption;   // 1022
    QLabel* m_pGnuVersion;   // 1019
    QPushButton* m_pReadMore; // 1021
};
