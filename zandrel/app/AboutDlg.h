#pragma once
// CAboutDlg: "About Zandrel", with the program's version and the support mail address as a
// link.
#include <QtWidgets/QDialog>

class QLabel;
class CStaticLink;

/// The support address the About box links to.
inline constexpr char16_t kSupportMailAddress[] = u"support@varrick.com";

class CAboutDlg : public QDialog {
public:
    /// modulePath: the program file whose version is shown.
    CAboutDlg(const QString& modulePath, QWidget* parent = nullptr);

    /// Runs the dialog through the dialog answer hook (kind "CAboutDlg").
    int DoModal();

    QLabel* m_pVersion;
    QLabel* m_pContact;
    CStaticLink* m_pMailLink;
};
