#pragma once
// ReportListCtrl: the report-view list that the list controls of the common library build on: a
// flat QTreeWidget with full-row selection, no tree decoration and the row and column calls
// those controls and their dialogs use (insert a column with its heading and alignment, insert
// a row, set and read a cell's text). Rows and columns count from 0.
#include <QtGui/QIcon>
#include <QtWidgets/QTreeWidget>

// Column formats, numbered as the list control numbers them.
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr int LVCFMT_JUSTIFYMASK = 0x0003;

/// The horizontal alignment of a column format.
Qt::Alignment AlignmentOfColumnFormat(int format);
/// The column format of an alignment (its horizontal part).
int ColumnFormatOfAlignment(Qt::Alignment alignment);

class ReportListCtrl : public QTreeWidget {
public:
    explicit ReportListCtrl(QWidget* parent = nullptr);

    /// Inserts a column before column (at the end when column is past it) with its heading,
    /// format (LVCFMT_*) and width (-1: as the heading needs). Returns its index, -1 on failure.
    virtual int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = -1,
                             int subItem = -1);
    int GetColumnCount() const { return columnCount(); }

    /// Inserts a row before row (at the end when row is past it) with the text of column 0.
    /// Returns its index, -1 on failure.
    int InsertItem(int row, const QString& text, const QIcon& icon = QIcon());
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }
    /// Scrolls the row into view.
    bool EnsureVisible(int row);
};
