#pragma once
// CRondavyDlg: the only window of the resource compare program (dialog 102 "Resource File
// Comparison"). It collects Rcs #1 (the target, translated file) and Rcs #2 (the reference),
// an operation and a display mode, keeps its choices in the profile section
// "ResourceOperation", checks the inputs, runs the engine of rondavy/core and shows the
// outcome: a message with the offer to open the result file, or the text compare program on
// the two processed files side by side. AddtlParameters asks for the comment prefix,
// delimiter and format-specifier signs of a file of unknown format.
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rondavy {

class CDropEdit;

/// The output of a run: a new file "RcsCmp_<stamp>…" in the private temporary folder,
/// created exclusively. Reports get ".txt"; merged, extracted and processed files keep the
/// extension of Rcs #1 when it is a known resource format, else ".txt". "" on failure.
QString MakeRcsOutputPath(const QString& rcs1Path, int operation, int displayMode);
/// True for a path this program may hand to the desktop's opener: a file named "RcsCmp_…" in
/// the private temporary folder whose extension is ".txt" or a known resource format.
bool IsOpenableRcsOutput(const QString& path);
/// Removes outputs of earlier runs ("RcsCmp_*" in the private temporary folder) older than
/// maxAgeSeconds. Returns how many were removed.
int CleanupOldRcsOutputs(qint64 maxAgeSeconds);

class AddtlParameters : public QDialog {
public:
    AddtlParameters(QString& comment, QString& delimiter, QString& sign1, QString& sign2, QWidget* parent);
    int DoModal();

    QLineEdit* m_pComment;
    QLineEdit* m_pDelimiter;
    QLineEdit* m_pSign1;
    QLineEdit* m_pSign2;

private:
    void OnOK();
    QString& m_comment;
    QString& m_delimiter;
    QString& m_sign1;
    QString& m_sign2;
    bool m_bTaken = false;
};

class CRondavyDlg : public QDialog {
public:
    explicit CRondavyDlg(QWidget* parent = nullptr);
    ~CRondavyDlg() override;

    int DoModal();
    void LoadSettings();
    void SaveSettings();
    void UpdateControls();
    bool CheckInputs();
    /// Run.
    void OnOK();
    void OnSwap();
    void OnBrowse(int side);
    void SetOperation(int operation);
    void SetDisplayMode(int mode);
    /// Takes the controls' values into the fields.
    void UpdateData();
    /// Shows the fields in the controls.
    void ShowData();

    // Fields
    QString m_strRcs1Folder;
    QString m_strRcs2Folder;
    QString m_strComment = QStringLiteral(";");
    QString m_strDelimiter = QStringLiteral("=");
    bool m_bKeepRcs1Only = true;
    int m_nOperation = 0;
    int m_nDisplayMode = 1;
    QString m_strRcs1;
    QString m_strRcs2;
    QString m_strOutput;
    QString m_strSign1 = QStringLiteral("%");
    QString m_strSign2;
    bool m_bDisplayObsolete = true;
    /// The result of the last run (for the tests and the log).
    int m_nLastResult = 0;

    // Controls
    QLabel* m_pLabel1;
    QLabel* m_pLabel2;
    CDropEdit* m_pRcs1;
    CDropEdit* m_pRcs2;
    QRadioButton* m_pOperation[5];
    QRadioButton* m_pSideBySide;
    QRadioButton* m_pSummary;
    QCheckBox* m_pKeepRcs1Only;
    QCheckBox* m_pDisplayObsolete;

    /// The option word of a run from the fields.
    std::uint32_t BuildOptions() const;
};

} // namespace rondavy
