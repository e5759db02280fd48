#pragma once
// CDataTipListCtrl: a report list that shows, as a tip, the text of the last column of the row
// under the mouse, so that long entries (the details of an undo record, say) can be read without
// widening the column. The first 180 pixels of a row show no tip; the tip wraps at 500 pixels.
//
// Its header, a CDialogListCtrlToolTipHeaderCtrl, shows a column's whole heading as a tip while
// the heading is cut off: scrolled partly out of view or in a column too narrow for it.
#include "Common/ui/ReportListCtrl.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtWidgets/QHeaderView>

class QFontMetrics;

/// Width in pixels at which row tips wrap.
inline constexpr int kDataTipMaxWidth = 500;
/// Pixels at the left of every row that show no row tip.
inline constexpr int kDataTipDeadZone = 180;

/// text broken into lines no wider than maxWidth in metrics: at blanks where possible, inside a
/// word that alone is wider than a line; line breaks already in the text are kept.
QString WrapTipText(const QString& text, const QFontMetrics& metrics, int maxWidth);
/// The text to hand the tool tip so that it shows text as it is (text that looks like markup
/// is escaped rather than rendered).
QString PlainTipText(const QString& text);

/// Where the tip of one heading shows, for the heading's rectangle, the width of its text and
/// its format (LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER), with visibleLeft..visibleRight (right
/// exclusive) the visible part of the header in the same coordinates. Empty when the heading can
/// be read whole (no tip).
QRect HeadingTipRect(const QRect& heading, int textWidth, int format, int visibleLeft, int visibleRight);

class CDialogListCtrlToolTipHeaderCtrl : public QHeaderView {
public:
    explicit CDialogListCtrlToolTipHeaderCtrl(QWidget* parent = nullptr);

    /// Registers the tip of a new column (tool id column + 1) with its heading text and sets its
    /// rectangle. False for a column that is not there.
    bool AddColumnTip(int column, const QString& text, int format);
    /// Sets every column's tip rectangle anew from its current heading, width and format and the
    /// header's visible part (after a column was resized or the list scrolled or resized).
    void UpdateTipRects();

    int GetTipCount() const { return int(m_tools.size()); }
    /// Tip rectangle of a column, in the header's viewport coordinates; empty when it has none.
    QRect GetTipRect(int column) const;
    /// The tip under a point of the header's viewport: true with its text and rectangle.
    bool TipAt(const QPoint& point, QString& text, QRect& rect) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Tool {
        QString text;
        QRect rect;
    };
    QList<Tool> m_tools;
};

class CDataTipListCtrl : public ReportListCtrl {
public:
    explicit CDataTipListCtrl(QWidget* parent = nullptr);

    /// Inserts the column and registers its heading tip. The new column's index, or -1 when the
    /// column or its tip could not be added.
    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1) override;
    CDialogListCtrlToolTipHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    /// The row tip under a point of the list's viewport: its id (row + 1), with rowRect the
    /// row's rectangle; -1 when there is none (empty list, the first 180 pixels, no row).
    int OnToolHitTest(const QPoint& point, QRect* rowRect = nullptr) const;
    /// Text of a row tip: the last column of row id - 1. False for id 0 (not handled).
    bool OnNeedText(int id, QString& text) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    CDialogListCtrlToolTipHeaderCtrl* m_header;
};
