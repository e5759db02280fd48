#pragma once
// The document viewer's "Custom PDF Rendition": binds the documents of one folder tree, or
// those a binding input text file names, into one PDF with bookmarks, through the rendition
// library's binding engine (rendition/PdfBinding.h). The folder form of the folder compare
// program's binding dialog: no list, but a folder, the choice of the folder bookmarks'
// surround strings, and the viewer's own settings.
//
// A check that fails (101 to 105) keeps the dialog open; any finished run closes it.
#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tolvery {

class cPDFBindDlg : public QDialog {
public:
    static constexpr int IDD = 138;

    cPDFBindDlg(QWidget* parent, const QString& folder, bool keepPS);

    bool OnInitDialog();
    void OnGeneratePDF();
    /// 1 success, the engine's code, or 101 to 105.
    int RenderPDF(const QString& folder, const QString& inputFile, const QString& pdfPath, bool listMode,
                  bool includeExtension, const QString& prefix, const QString& suffix, bool keepPS);
    /// Browse Folder: the picker, then the question for a folder of more than 10 files.
    void OnBrowseFolder();
    void SetChoice(int choice);
    int DoModal();

    int m_nChoice = -1;
    QString m_strOutputFolder;
    bool m_bKeepPS = false;
    bool m_bDone = false;

    QRadioButton* m_pUseFolder;
    QRadioButton* m_pUseFile;
    QLineEdit* m_pFolder;
    QPushButton* m_pBrowseFolder;
    QCheckBox* m_pTopLevel;
    QCheckBox* m_pIncludeExt;
    QCheckBox* m_pSurround;
    QLineEdit* m_pSurround1;
    QLineEdit* m_pSurround2;
    QLineEdit* m_pInputFile;
    QPushButton* m_pBrowseInput;
    QPushButton* m_pEditInput;
    QPushButton* m_pCheckSyntax;
    QLineEdit* m_pOutput;
    QPushButton* m_pBrowseOutput;
    QCheckBox* m_pRemember;
    QPushButton* m_pGenerate;

private:
    void EnableForChoice();
    void ProposeOutput();
};

} // namespace tolvery
