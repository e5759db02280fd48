#pragma once
// What CPrintListCtrl reads of the list it prints: the columns of both sides (the left side's
// first) with their heading texts and alignments, and the rows in list order with their cell
// texts as the list shows them and the record each row stands for. The folder view's list
// model gives it; so can any list of records.
#include <QtCore/QString>
#include <QtCore/Qt>

struct struct_TreeItem;

class CPrintListSource {
public:
    virtual ~CPrintListSource() = default;

    virtual int PrintColumnCount() const = 0;
    virtual QString PrintHeading(int column) const = 0;
    /// Left, centred or right (the horizontal part of the heading's alignment).
    virtual Qt::Alignment PrintAlignment(int column) const = 0;
    virtual int PrintRowCount() const = 0;
    /// The text of a cell as the list shows it (a name cell: the bare name).
    virtual QString PrintCellText(int row, int column) const = 0;
    /// The record of a row; null when the row has none.
    virtual const struct_TreeItem* PrintRowItem(int row) const = 0;
};
