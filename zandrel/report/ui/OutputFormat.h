#pragma once
// COutputFormat: "Output Format Preferences...", the text report of the folder list. The user
// chooses the layout, the encoding, the file-name layout, the columns and labels and the output
// file; a sample shows the effect of the switches at once. OK writes the report (TextReport.h)
// and offers to open it; an existing file is replaced only after the user agreed, and a failed
// write leaves it as it was. The choices live in the profile's section "OutputFormat"
// (OutputFormatSettings).
//
// DoModal asks the dialog answer hook first (kind "COutputFormat", id 145); an answer of IDOK
// takes the values the controls hold, as the OK button does. The save-file dialog of the browse
// button asks it too (kind "QFileDialog").
#include "zandrel/report/OutputFormatSettings.h"
#include "zandrel/report/ReportSource.h"

#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class COutputFormat : public QDialog {
public:
    /// Opens the finished report (the owner view opens it in the text compare program).
    using ViewFile = std::function<void(const QString& path)>;
    /// source: the owner view's rows and roots; viewFile opens the finished report.
    COutputFormat(ReportSource source, ViewFile viewFile, QWidget* parent = nullptr);

    /// IDOK when OK closed the dialog (the report written or not), else IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    /// Check boxes 1057 to 1064 and the combo boxes: the data taken, the sample rebuilt.
    void OnOptionChanged();
    /// Check box 1233: the data taken and shown again; the sample does not show the status.
    void OnDiffStatusChanged();
    void OnBrowseOutputFile();
    void OnOK();
    void BuildSample();

    /// The members from the controls and back.
    void TakeValues();
    void ShowValues();

    OutputFormatSettings m_settings;
    QString m_strSample;

private:
    ReportSource m_source;
    ViewFile m_viewFile;
    bool m_bTaken = false;

    QComboBox* m_pDiffOption;
    QComboBox* m_pEncoding;
    QComboBox* m_pFilenameOption;
    QLineEdit* m_pOutputFile;
    QLabel* m_pSample;
    QCheckBox* m_pVersionColumn;
    QCheckBox* m_pVersionLabel;
    QCheckBox* m_pTimeColumn;
    QCheckBox* m_pTimeLabel;
    QCheckBox* m_pHhmmss;
    QCheckBox* m_pSizeColumn;
    QCheckBox* m_pSizeLabel;
    QCheckBox* m_pBytesLabel;
    QCheckBox* m_pDiffStatLabel;
};
