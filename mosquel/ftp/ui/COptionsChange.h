#pragma once
// The FTP compare program's Preferences dialog (template 130): the list font, the five status
// colours (a colour or font chosen takes effect at once, also when the dialog is then closed
// without OK), the columns shown, whether a completed transfer row leaves the queue, the size
// below which a listed file is downloaded into the cache, and through CWebTextFileExt the
// added web text-file extensions. The dialog works on the compare view through
// IOptionsView; OK writes the values back into it and "CacheDownloadSizeKB" into the profile.
// It asks the dialog answer hook first (kind "COptionsChange", id 130); an answer of IDOK
// takes the controls' values as the OK button does.
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <array>

class QCheckBox;
class QLineEdit;

namespace mosquel {

/// The column options of the compare view.
struct ColumnOptions {
    bool bShowVersion = false;
    bool bShowTime = true;
    bool bShowSize = true;
    bool bShowMinutes = false; ///< time stamps with hours and minutes
    int nColumnsPerSide = 3;   ///< 1 + one for each of version, time and size
    int nColumns = 6;          ///< both sides
    bool bColumnsChanged = false; ///< the view rebuilds its columns
};

/// What the dialog reads from the compare view and writes back into it.
class IOptionsView {
public:
    /// No colour chosen: the sample shows in the standard colours.
    static constexpr quint32 kNoColor = 9999;

    virtual ~IOptionsView() = default;
    virtual QWidget* OptionsParent() = 0;
    /// Colour which (0 identical, 1 different, 2 left only, 3 right only, 4 not compared), as
    /// 0x00BBGGRR, or kNoColor.
    virtual quint32 StatusColor(int which) const = 0;
    /// Takes a colour at once (the list repaints).
    virtual void SetStatusColor(int which, quint32 color) = 0;
    virtual QFont ListFont() const = 0;
    /// Takes a list font at once: set on the list, its face name and height kept, the header
    /// font set on the header.
    virtual void SetListFont(const QFont& font) = 0;
    virtual ColumnOptions Columns() const = 0;
    virtual void SetColumns(const ColumnOptions& columns) = 0;
    /// The clean-row option of the transfer queue ("DeleteRowOfGoodXfer").
    virtual bool CleanRowOption() const = 0;
    virtual void SetCleanRowOption(bool clean) = 0;
    /// The cache download limit in bytes (m_nCacheDownloadLimit).
    virtual void SetCacheDownloadLimit(qint64 bytes) = 0;
};

class COptionsChange : public QDialog {
    Q_OBJECT
public:
    explicit COptionsChange(IOptionsView* view);

    int DoModal();
    bool OnInitDialog();
    /// Reads the controls back and hands them to the view; false (the dialog stays) when the
    /// size field holds no whole number.
    bool OnOK();
    void OnHelp();
    /// The colour picker for colour which (0 to 4).
    void ChooseColor(int which);
    void OnChangeFont();
    void OnAddExtensions();

    /// The sample field of colour which.
    QLineEdit* Sample(int which) const { return m_samples[size_t(which)]; }

    QCheckBox* m_chkVersion;
    QCheckBox* m_chkTimestamp;
    QCheckBox* m_chkMinutes;
    QCheckBox* m_chkSize;
    QCheckBox* m_chkDeleteRowOfGoodXfer;
    QLineEdit* m_editCacheDownloadSizeKB;

private:
    void paintSamples();

    IOptionsView* m_pView;
    std::array<QLineEdit*, 5> m_samples{};
    int m_nCacheDownloadSizeKB = -1;
    bool m_bTaken = false;
};

} // namespace mosquel
