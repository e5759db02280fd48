#pragma once
// The two result lists of the search dialog. CSortListCtrl, the list of found files, sorts its
// rows by the clicked column's kind of value (ResultRows.h) and shows the order in its header.
// CListCtrlEx, the list of matching lines, paints the parts of each line that matched in red
// (the line's tabs shown as four blanks). Both are report lists with full-row selection; the
// dialog fills them with texts only.
#include <QtCore/QString>
#include <QtWidgets/QTreeWidget>

#include <functional>

namespace pellusk {

class CSortListCtrl : public QTreeWidget {
public:
    explicit CSortListCtrl(QWidget* parent = nullptr);

    /// Sorts by column in the given order and shows the arrow.
    void SortColumn(int column, bool ascending);
    /// The header's arrow and the remembered order, without sorting (a new search).
    void SetSortState(int column, bool ascending);
    int nSortColumn = -1;
    bool bSortAscending = true;

    /// Appends a row of the five column texts; returns its index.
    int AddRow(const QStringList& columns, const QIcon& icon = {});
    /// Text of row's column ("" past the end).
    QString Text(int row, int column) const;
    /// The selected rows in list order.
    QList<int> SelectedRows() const;
    /// The first selected row in list order, -1 when none.
    int FirstSelectedRow() const;
    /// A row's full path: folder + "/" + name (one trailing "/" of the name cut).
    QString RowPath(int row) const;

    /// Called when a drag of the selected rows begins (the dialog offers their paths).
    std::function<void()> onBeginDrag;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    std::function<void()> onEnterKey;
    std::function<void()> onDeleteKey;
};

class CListCtrlEx : public QTreeWidget {
public:
    /// What the painter of column 1 needs from the dialog at paint time.
    struct Highlight {
        QString text;            ///< strHighlightText
        QString key;             ///< strSearchKey (for the boolean terms)
        int flags = 0;
        bool booleanOperators = false;
    };
    explicit CListCtrlEx(QWidget* parent = nullptr);
    std::function<Highlight()> highlight;
    std::function<void()> onEnterKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pellusk
