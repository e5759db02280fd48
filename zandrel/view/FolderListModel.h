#pragma once
// The rows of the folder list: one row per shown record of the item tree, in tree order, with
// the texts of its two name cells as they were written (the image rule of the record decides
// them), and the column set of both sides. The other cells read the record's texts. The list
// printer reads the rows through CPrintListSource.
#include "zandrel/report/PrintListSource.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <functional>
#include <vector>

struct struct_TreeItem;

enum class ListColumnKind { Name, Version, Time, Size };

struct ListColumn {
    int side = 0;
    ListColumnKind kind = ListColumnKind::Name;
    QString header;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

class CFolderListModel : public QAbstractTableModel, public CPrintListSource {
    Q_OBJECT

public:
    struct Row {
        struct_TreeItem* item = nullptr;
        QString name[2];
    };

    explicit CFolderListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// Rows can be dragged (the view starts the drag of its selected rows).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// A row for a record: applies the record's image rule to both sides and keeps the texts.
    static Row MakeRow(struct_TreeItem* item);
    /// The image rule of the program's form of the record (ApplyItemImageRule unless a program
    /// with a form of its own sets one at start): sets a side's image and gives its text.
    using ImageRule = QString (*)(struct_TreeItem* item, int side);
    static void SetImageRule(ImageRule rule);

    /// Removes every row and every column.
    void Clear();
    /// Replaces the columns (the rows stay).
    void SetColumns(std::vector<ListColumn> columns);
    const std::vector<ListColumn>& Columns() const { return m_columns; }
    /// Updates the widths of the columns in place.
    void SetColumnWidths(const std::vector<int>& widths);
    /// Replaces every row.
    void ResetRows(std::vector<Row> rows);
    /// Inserts rows before row at.
    void InsertRows(int at, std::vector<Row> rows);
    /// Removes count rows from first on.
    void RemoveRows(int first, int count);
    /// Writes a row again from its record (image rule and texts).
    void RewriteRow(int row);
    /// Writes a row again for another record.
    void SetRowItem(int row, struct_TreeItem* item);

    struct_TreeItem* Item(int row) const;
    const Row* RowAt(int row) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    /// The records of the rows in order.
    std::vector<struct_TreeItem*> Items() const;
    /// Gives every row's record its row number.
    void Renumber();

    /// The text a cell shows. A version put off is read first (SetVersionReader).
    QString CellText(int row, int column) const;
    /// What reads a version put off (CFolderCompareModel::ReadDeferredVersion) when a cell
    /// is to show it.
    using VersionReader = std::function<void(struct_TreeItem* item, int side)>;
    void SetVersionReader(VersionReader reader) { m_versionReader = std::move(reader); }
    /// The time-stamp cells show the full text (with the time of day) rather than the date.
    void SetDetailTimestamp(bool detail);

    // ---- CPrintListSource ----------------------------------------------------------------------
    int PrintColumnCount() const override { return columnCount(); }
    QString PrintHeading(int column) const override;
    Qt::Alignment PrintAlignment(int column) const override;
    int PrintRowCount() const override { return RowCount(); }
    QString PrintCellText(int row, int column) const override { return CellText(row, column); }
    const struct_TreeItem* PrintRowItem(int row) const override { return Item(row); }

private:
    std::vector<Row> m_rows;
    std::vector<ListColumn> m_columns;
    bool m_bDetailTimestamp = false;
    VersionReader m_versionReader;
};
