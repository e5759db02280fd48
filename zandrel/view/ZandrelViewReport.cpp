// The folder view's text report and Perforce commands: the view hands its rows and roots to
// the report dialog of zandrel/report and the paths of its selected rows to the Perforce
// dialog, and opens what they produce in the text compare program.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/model/RootFolders.h"
#include "zandrel/view/PerforceFiles.h"
#include "zandrel/report/ui/OutputFormat.h"
#include "perforce/ui/Perforce.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

ReportSource CZandrelView::ReportRows()
{
    ReportSource source;
    const std::vector<struct_TreeItem*> rows = RowItems();
    // The report reads the records as they stand: versions put off are read first.
    if (m_model.m_nDeferredVersionSides != 0) {
        for (struct_TreeItem* item : rows) {
            for (int side = 0; side < 2; ++side)
                m_model.ReadDeferredVersion(item, side);
        }
    }
    source.rows.assign(rows.begin(), rows.end());
    if (const RootFolders* roots = m_model.GetRootFolders()) {
        source.leftRoot = roots->m_strFiles[0];
        source.rightRoot = roots->m_strFiles[1];
    }
    return source;
}

void CZandrelView::OnSaveOutputAsText()
{
    QPointer<CZandrelView> view(this);
    COutputFormat dialog(ReportRows(), [view](const QString& path) {
        if (view)
            view->ViewThisFile(path);
    }, this);
    dialog.DoModal();
}

void CZandrelView::OnPerforce(int side, bool checkOut)
{
    std::vector<const struct_TreeItem*> rows;
    const std::vector<struct_TreeItem*> items = RowItems();
    for (const int row : SelectedRows())
        rows.push_back(items.at(row));
    QPointer<CZandrelView> view(this);
    Perforce dialog(PerforceFiles(rows, side), checkOut, [view](const QString& output) {
        if (view)
            view->ViewThisFile(output);
    }, this, 379);
    dialog.DoModal();
}

void CZandrelView::AddReportCommands(QMenu* file)
{
    auto* saveAsText = new QAction(QStringLiteral("&Save Output as Text file..."), file);
    connect(saveAsText, &QAction::triggered, this, &CZandrelView::OnSaveOutputAsText);
    file->insertAction(file->actions().isEmpty() ? nullptr : file->actions().last(), saveAsText);
    file->insertSeparator(saveAsText);
}
