/*
 * Splits the cell with SplitAt, fills both parts, then draws the same centred text twice under
 * complementary clips, so that a digit lying across the split gets both colours.
 */
#include "mosquel/ftp/ui/CTextProgressDelegate.h"

#include "mosquel/ftp/ui/TransferListModel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>

// The clamp keeps the result between bar.left() and one past the last pixel. With left 10 and
// width 50, 33.3 percent gives 10 + int(16.65) = 26.
int CTextProgressDelegate::SplitAt(const QRect& bar, double percent)
{
    const double clamped = std::clamp(percent, 0.0, 100.0);
    return bar.left() + int(double(bar.width()) * clamped / 100.0);
}

void CTextProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != CTransferListModel::ColStatus || !index.data(CTransferListModel::HasBarRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect bar = BarRect(option.rect);
    if (bar.isEmpty())
        return;
    const int split = SplitAt(bar, index.data(CTransferListModel::PercentRole).toDouble());
    const QRect done(bar.left(), bar.top(), split - bar.left(), bar.height());
    // QRect::right() is left + width - 1, so the + 1 lets this part reach the last pixel column
    // and leaves no gap beside done.
    const QRect rest(split, bar.top(), bar.right() + 1 - split, bar.height());
    const QPalette& palette = option.palette;

    painter->save();
    painter->fillRect(done, palette.color(QPalette::Highlight));
    painter->fillRect(rest, BackgroundColor());
    const QString text = index.data(CTransferListModel::PercentTextRole).toString();
    if (!text.isEmpty()) {
        painter->setFont(option.font);
        painter->setClipRect(done);
        painter->setPen(palette.color(QPalette::Base));
        painter->drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, text);
        painter->setClipRect(rest);
        painter->setPen(palette.color(QPalette::Highlight));
        painter->drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    // The view goes on painting other cells with this painter, so font, pen and clip must not leak
    // out.
    painter->restore();
}
