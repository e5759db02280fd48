#pragma once
// OivtDownload: the notice that the document converter needed for PDF rendition and for
// viewing non-text files is not installed, with a link to the suite's page on getting it. It
// only informs: the dialog that showed it carries on once it is closed (OK or Esc).
#include <QtWidgets/QDialog>

class CStaticLink;

/// Where the notice's link leads: the suite's help page on installing the document converter.
QString DocumentConverterHelpAddress();

class OivtDownload : public QDialog {
public:
    static constexpr int IDD = 375;
    static constexpr int IDC_LINK = 1219;

    explicit OivtDownload(QWidget* parent = nullptr);

    /// Sets the link's target; true.
    bool OnInitDialog();
    /// Runs the notice modally through the dialog answer hook (kind "OivtDownload").
    int DoModal();

    CStaticLink* m_link;
};

/// Shows the notice modally, parent its owner, when the document converter is not installed
/// (IsDocumentConverterInstalled); true when it was shown.
bool ShowOivtDownloadIfMissing(QWidget* parent);
