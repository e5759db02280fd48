#pragma once
// CListViewEx: the list that draws every row of the folder list itself. Per side an indent with
// connector lines, an expander box and an image, texts shortened with "..." to fit their cells,
// text colours by status, striped rows, a selection highlight that reaches the right edge, and a
// tip for every cell whose text is cut.
//
// It is a table view over a CFolderListModel with fixed row heights and fixed column widths;
// a delegate hands the painting of each cell to DrawCell. The folder view derives from it and
// answers the questions the drawing asks of the main frame (is the right root set, is the
// display filter on).
#include "zandrel/view/FolderListModel.h"
#include "zandrel/view/RowDrawing.h"

#include <QtGui/QBrush>
#include <QtGui/QPen>
#include <QtGui/QPixmap>
#include <QtWidgets/QTableView>

#include <vector>

struct struct_TreeItem;

class CListViewEx : public QTableView, public RowColors {
    Q_OBJECT

public:
    explicit CListViewEx(QWidget* parent = nullptr);
    ~CListViewEx() override;

    // ---- Data ------------------------------------------------------------------------------
    /// The small images, indexed by TreeItemImage (empty: nothing is drawn).
    std::vector<QPixmap> m_hSmallImages;
    /// Size of one image; m_cxImage is also the indent step.
    int m_cxImage = 16;
    int m_cyImage = 16;
    /// Columns of one side: name plus each shown version, time-stamp and size column.
    int m_nColumnsPerSide = 1;
    /// The highlight of a selected row reaches the right edge of the client area.
    int m_bFullRowSelection = 1;
    /// Client width, remembered on every resize.
    int m_cxClient = 0;
    QPen m_penTreeLine;
    QPen m_penBoxFrame;
    QPen m_penBoxSign;
    QBrush m_brushBox;
    /// Row drawn as a drop target, -1 when none.
    int m_nDropHiliteRow = -1;

    CFolderListModel* ListModel() const { return m_pListModel; }

    // ---- Rows ------------------------------------------------------------------------------
    struct_TreeItem* GetTreeItem(int row) const;
    int GetItemIndex(const struct_TreeItem* item) const;
    void SetItemIndex(struct_TreeItem* item, int row);
    /// The record's image of a side; 0 for a null record.
    int GetItemImage(const struct_TreeItem* item, int side) const;
    /// Repaints one row at once (nothing for -1).
    void RedrawListItem(int row);
    /// Repaints the focused and the selected rows.
    void RepaintSelection();

    // ---- Drawing ---------------------------------------------------------------------------
    TreeGeometry Geometry() const { return {m_cxImage, m_cyImage}; }
    /// Draws one cell of a row (the delegate's painting).
    void DrawCell(QPainter* painter, const QRect& cellRect, int row, int column, bool selected);
    /// Connector lines and expander box of one side's name cell.
    void DrawTreeLines(QPainter* painter, struct_TreeItem* item, int row, const QRect& cell, int side);
    /// The expander box of a row's name cell of a side, in viewport coordinates.
    QRect ExpanderBoxOfRow(int row, int side) const;
    /// True when text (plus margin) is wider than the label of the cell.
    bool NeedsToolTip(int row, int column, const QString& text, int margin) const;
    /// The label of a cell: the part right of the indent and image in a name cell, else the cell.
    QRect LabelRect(int row, int column) const;
    /// The tip of a cell, empty when it needs none: the whole text of a cut cell, and for the
    /// name of a folder that could not be read on that side, the reason (ReadErrorTipText).
    QString ToolTipText(int row, int column) const;
    /// The format of the tip of a folder that could not be read: the name, then the system's
    /// message.
    static QString ReadErrorTipText() { return QStringLiteral("%s\nThis folder could not be read: %s"); }
    /// The name a name cell shows for a record: ".." of the file system's root shows "/".
    QString DisplayName(const struct_TreeItem* item, const QString& text, int side) const;

protected:
    /// True while the right side's columns stay blank (no right root).
    virtual bool IsRightSideBlank() const { return false; }
    /// True when folder rows take the lightened colours.
    virtual bool UseDilutedColors() const { return false; }
    /// True for a time-stamp column, whose tip shows the full time stamp.
    virtual bool IsTimestampColumn(int column) const
    {
        Q_UNUSED(column);
        return false;
    }

    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    /// Applies the row height for the list's font.
    void SetRowHeight(int height);
    /// The focus rectangle runs around the whole row: both rows are drawn again whole.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    /// A row's bounds across the whole client width.
    QRect rowBounds(int row) const;
    void drawNameCell(QPainter* painter, const QRect& cell, int row, struct_TreeItem* item, int side,
                      bool highlighted);
    void drawImage(QPainter* painter, int image, int x, int y, int visibleWidth, bool highlighted) const;

    CFolderListModel* m_pListModel;
};
