#pragma once
// CAboutBox: the About box of every program of the suite: "About <program>", the program's
// icon, the version of its program file ("N/A" when the file has no version resource), an
// optional line of contact text and the support address as a link. A program with more to show
// (the document viewer's Ghostscript version) adds rows above the OK button.
#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class CStaticLink;

class CAboutBox : public QDialog {
public:
    /// program: the name in the title; modulePath: the program file whose version is shown;
    /// dialogId: the id the dialog answer hook is told.
    CAboutBox(const QString& program, const QString& modulePath, int dialogId, QWidget* parent = nullptr);
    /// Runs the dialog through the dialog answer hook (kind "CAboutDlg"; the text is the version).
    int DoModal();

    /// Shows text on a line of its own above the link ("For Bug Report or technical support,
    /// contact ").
    void SetContactText(const QString& text);
    /// A row above the OK button: caption in the first column (may be null), value beside it.
    void AddRow(QWidget* caption, QWidget* value);

    QLabel* m_pVersion;
    QLabel* m_pContact;
    CStaticLink* m_pLink;

protected:
    int m_nDialogId;

private:
    QGridLayout* m_pGrid;
    QDialogButtonBox* m_pButtons;
};
