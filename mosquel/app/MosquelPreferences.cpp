/*
 * Lets the Preferences dialog work on the compare view through an adapter that holds no settings
 * itself. What the dialog reads comes straight from the view and its model, and what it sets is
 * written there at once. The two change flags are cleared before the dialog runs, and the view is
 * told to follow the preferences after it has closed.
 */
#include "mosquel/app/MosquelPreferences.h"

#include "mosquel/ftp/ui/COptionsChange.h"
#include "mosquel/view/MosquelView.h"

namespace {

/// The compare view as the dialog reads and changes it.
class MosquelOptionsView : public mosquel::IOptionsView {
public:
    explicit MosquelOptionsView(CMosquelView& view) : m_view(view) {}

    QWidget* OptionsParent() override { return &m_view; }

    quint32 StatusColor(int which) const override { return m_view.StatusColor(which); }
    void SetStatusColor(int which, quint32 color) override
    {
        // StatusColor returns a reference here, so this writes into the view. The diluted colours
        // are computed from the new value before the repaint is requested.
        m_view.StatusColor(which) = color;
        m_view.ComputeDiluted();
        m_view.viewport()->update();
    }

    QFont ListFont() const override { return m_view.m_fontList; }
    void SetListFont(const QFont& font) override { m_view.SetListFont(font); }

    mosquel::ColumnOptions Columns() const override
    {
        mosquel::ColumnOptions columns;
        // The view keeps these three as integers, and a value other than 1 reaches the dialog as
        // off.
        columns.bShowVersion = m_view.m_nFileVersion == 1;
        columns.bShowTime = m_view.m_nShowTimestamp == 1;
        columns.bShowSize = m_view.Model().m_nShowSize == 1;
        columns.bShowMinutes = m_view.m_bDetailTimestamp;
        columns.nColumnsPerSide = m_view.m_nColumnsPerSide;
        columns.nColumns = m_view.m_nColumns;
        columns.bColumnsChanged = m_view.m_bColumnsChanged;
        return columns;
    }
    void SetColumns(const mosquel::ColumnOptions& columns) override
    {
        m_view.m_nFileVersion = columns.bShowVersion ? 1 : 0;
        m_view.m_nShowTimestamp = columns.bShowTime ? 1 : 0;
        m_view.Model().m_nShowSize = columns.bShowSize ? 1 : 0;
        m_view.m_bDetailTimestamp = columns.bShowMinutes;
        m_view.ListModel()->SetDetailTimestamp(columns.bShowMinutes);
        m_view.m_nColumnsPerSide = columns.nColumnsPerSide;
        m_view.m_nColumns = columns.nColumns;
        // A change reported once stays reported, even when a later call brings columns without
        // one.
        m_view.m_bColumnsChanged = m_view.m_bColumnsChanged || columns.bColumnsChanged;
    }

    bool CleanRowOption() const override { return m_view.m_bDeleteRowOfGoodXfer; }
    void SetCleanRowOption(bool clean) override { m_view.m_bDeleteRowOfGoodXfer = clean; }
    void SetCacheDownloadLimit(qint64 bytes) override { m_view.m_nCacheDownloadLimit = bytes; }

private:
    CMosquelView& m_view;
};

} // namespace

void OnMosquelPreferences(CMosquelView& view)
{
    // Nothing the dialog changes needs new statuses: the compare rule has no options there.
    view.m_bCompareOptionsChanged = false;
    // Must come before the dialog, since SetColumns can only raise this flag and an old true would
    // otherwise remain.
    view.m_bColumnsChanged = false;
    {
        // The inner block ends the dialog before the adapter it points to, and both before the
        // view follows the new settings.
        MosquelOptionsView options(view);
        mosquel::COptionsChange dialog(&options);
        dialog.DoModal();
    }
    view.FollowPreferences(view.Model().m_bProductVersion);
}
