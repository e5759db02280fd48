#pragma once
// cPDFFromSingleFile: "Rendering a file to PDF". Renders one document to one PDF with the
// document viewer's batch run and offers to open it. Input checks keep the dialog open; once
// the viewer has been started, every outcome closes it. Only the output file counts as the
// result (an old file there is removed first, so a failed run never looks like success).
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

class cPDFFromSingleFile : public QDialog {
public:
    static constexpr int IDD = 182;

    cPDFFromSingleFile(const QString& document, const QString& viewerPath, QWidget* parent);

    bool OnInitDialog();
    /// OK: checks, runs the viewer, reports. False when the dialog stays open.
    bool OnOK();
    int DoModal();

    /// The viewer's arguments for the document and the output PDF.
    QStringList ViewerArguments(const QString& pdfPath, bool keepPS) const;

    /// Told after a PDF was written into the document's own folder (the view refreshes).
    std::function<void()> onWrittenBesideDocument;

    QString m_strDocument;
    QString m_strViewer;
    QString m_strOutputFolder;
    QLineEdit* m_pDocument;
    QLineEdit* m_pOutput;
    QCheckBox* m_pRemember;
};
