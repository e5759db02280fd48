#pragma once
// Draws a transfer row's progress bar over its Status cell: the done part in the highlight
// colour, the rest in RGB(212, 208, 200), and the percentage centred over both, in the
// window colour over the bar and the highlight colour over the rest, so that the figures
// change colour where the bar ends. No text at 0 %. Cells without a bar draw as usual.
#include <QtWidgets/QStyledItemDelegate>

class CTextProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor BackgroundColor() { return QColor(212, 208, 200); }
    /// The bar's rectangle in a cell: one pixel off at top and bottom.
    static QRect BarRect(const QRect& cell) { return cell.adjusted(0, 1, 0, -1); }
    /// Where the done part ends: left + width × percent / 100, truncated.
    static int SplitAt(const QRect& bar, double percent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
