#pragma once
// What the folder compare model asks of the window around it: the main frame's timers, the
// list of rows that shows the tree, the selection and the progress window of a load. The
// folder view implements it with widgets; tests implement it with plain vectors.
#include "Common/feedback/ProgressSink.h"

#include <QtCore/QString>

#include <memory>

struct struct_TreeItem;

/// The progress window of a load: a ProgressSink that can also begin a run, switch its Cancel
/// button and hide.
class LoadProgressWindow : public ProgressSink {
public:
    /// Shows the window with the range 0..upper and the text.
    virtual void Begin(qint64 upper, const QString& text) = 0;
    virtual void EnableCancel(bool enable) = 0;
    virtual void Hide() = 0;
};

class CFolderCompareHost {
public:
    virtual ~CFolderCompareHost() = default;

    // ---- Main frame --------------------------------------------------------------------
    /// Stop and re-arm the auto-refresh timer around loads.
    virtual void StopTimers() {}
    virtual void RestartTimers() {}
    /// Pane 1 shows the left root, pane 2 the right root.
    virtual void SetStatusPaneText(int pane, const QString& text)
    {
        Q_UNUSED(pane);
        Q_UNUSED(text);
    }
    /// The path bars stop (false) or resume (true) redrawing.
    virtual void SetPathBarsRedraw(bool redraw) { Q_UNUSED(redraw); }
    /// A progress window for a load, created hidden; null: loads run without one.
    virtual std::unique_ptr<LoadProgressWindow> CreateLoadProgress(bool enableCancel)
    {
        Q_UNUSED(enableCancel);
        return nullptr;
    }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    /// Called before a folder record's children are read on demand (timers stopped): a side
    /// that is not on the disk yet (a remote folder listed into its cache) is fetched here.
    /// False ends the read without reading anything.
    virtual bool PrepareFolderRead(struct_TreeItem* item)
    {
        Q_UNUSED(item);
        return true;
    }

    // ---- The list ------------------------------------------------------------------------
    /// Window updates of the list are held back between Begin and End.
    virtual void BeginListUpdate() {}
    virtual void EndListUpdate() {}
    /// Scrolls to the top and deletes every row and every column.
    virtual void ClearListAndColumns() = 0;
    /// Rebuilds the rows from first and its siblings in tree order (CollectTreeRows), creating
    /// the columns anew when asked; each record's nItem becomes its row.
    virtual void FillListFromTree(struct_TreeItem* first, bool createColumns) = 0;
    /// Deletes one row; item is the record the row shows, about to be freed.
    virtual void DeleteListRow(int row, const struct_TreeItem* item) = 0;
    /// Writes both name cells of the row again from the record.
    virtual void RewriteRowCells(int row, struct_TreeItem* item)
    {
        Q_UNUSED(row);
        Q_UNUSED(item);
    }
    /// Marks a folder whose children were just read open (CFolderCompareModel::
    /// MarkFolderItemOpen) and inserts the rows of its children after row, which shows the
    /// folder; returns the last row inserted (row itself when nothing was inserted).
    virtual int ExpandFolderItem(struct_TreeItem* item, int& row, bool recursive)
    {
        Q_UNUSED(item);
        Q_UNUSED(recursive);
        return row;
    }
    /// False when the list has lost its rows.
    virtual bool ListHasRows() const = 0;
    /// First selected row, -1 when none.
    virtual int GetFirstSelectedRow() const = 0;
    /// Clears the selection, then selects and focuses row (nothing for -1).
    virtual void SelectOnlyRow(int row) = 0;
    /// Invalidates the view and repaints it at once.
    virtual void RedrawNow() {}
    /// A load waits for records read on another thread: the list may make ready what showing
    /// the rows will need (the columns FillListFromTree creates). A load that fails clears them.
    virtual void PrepareToShowRows() {}
};
