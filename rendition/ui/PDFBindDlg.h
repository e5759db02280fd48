#pragma once
// cPDFBindDlg: "Custom PDF Rendition" of the folder compare program. Binds many documents into
// one PDF whose outline follows the folders: from a list of files and folders (dropped in, or
// handed over by the folder view) in the order the user gives them, or from a binding input
// text file. Checks the choices, runs the binding under a progress window with Cancel, and
// offers to open the PDF or, after a failure, the log.
//
// A check that fails (101 to 105) keeps the dialog open with everything the user prepared;
// any finished run closes it (modal: the loop ends; modeless: the window is hidden).
#include <QtWidgets/QDialog>

class CFileDropListCtrl;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class cPDFBindDlg : public QDialog {
public:
    static constexpr int IDD = 181;

    /// paths: "|"-separated (may be empty; non-empty selects the list). standAlone: the
    /// program's "-PDF" start, which keeps the program log where it is.
    cPDFBindDlg(QWidget* parent, const QString& paths, bool keepPS, bool standAlone = false);
    ~cPDFBindDlg() override;

    /// Reads the settings, fills the list and proposes the output PDF.
    bool OnInitDialog();
    /// Generate PDF (button 1).
    void OnGeneratePDF();
    /// One run: 1 success, the engine's code, or 101 to 105.
    int RenderPDF(const QString& inputs, const QString& inputFile, const QString& pdfPath, bool listMode,
                  bool includeExtension, const QString& prefix, const QString& suffix, bool keepPS);
    /// The move buttons: 0 top, 1 up, 2 down, 3 bottom.
    void MoveSelection(int where);
    /// The syntax check of the input text file (button 1052).
    void OnCheckSyntax();
    /// Runs the dialog modally through the dialog answer hook (kind "cPDFBindDlg").
    int DoModal();

    /// The rows' full paths in list order.
    QStringList ListPaths() const;
    void SetChoice(int choice);

    int m_nChoice = -1;       ///< -1 unset, 0 the file list, 1 the input text file
    QString m_strPaths;
    QString m_strOutputFolder;
    bool m_bKeepPS = false;
    bool m_bStandAlone = false;
    bool m_bDone = false;     ///< a run finished (the dialog closed)
    QString m_strSavedLog;

    QRadioButton* m_pUseList;
    QRadioButton* m_pUseFile;
    QCheckBox* m_pIncludeExt;
    QLineEdit* m_pInputFile;
    QPushButton* m_pBrowseInput;
    QPushButton* m_pEditInput;
    QPushButton* m_pCheckSyntax;
    QPushButton* m_pSample;
    CFileDropListCtrl* m_pList;
    QPushButton* m_pMove[4];
    QLineEdit* m_pOutput;
    QPushButton* m_pBrowseOutput;
    QCheckBox* m_pRemember;
    QPushButton* m_pGenerate;
    QPushButton* m_pCancel;

private:
    void EnableForChoice();
    void AddRows(const QStringList& paths);
    void BrowseInput();
    void BrowseOutput();
    void ShowContextMenu(const QPoint& at);
};
