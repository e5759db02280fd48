/*
 * Computes colours and positions for drawing a row of the folder list, touching no widget.
 * ComputeDiluted derives the lightened colours in RowColors and RowTextColor picks among them per
 * row, so ComputeDiluted must run again after a base colour changes. Expander boxes come from the
 * connector arithmetic of TreeGeometry and are hit-tested as plain rectangles.
 */
#include "zandrel/view/RowDrawing.h"

#include "zandrel/model/TreeItem.h"

#include <QtGui/QFontMetrics>

QColor ColorRefToQColor(COLORREF color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// Adds channel by channel, so an overflow is clamped and cannot carry into the next colour:
// 0xFF0000 plus 0x666666 gives 0xFF6666.
COLORREF LightenColor(COLORREF color, COLORREF addend)
{
    COLORREF result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const COLORREF channel = ((color >> shift) & 0xFF) + ((addend >> shift) & 0xFF);
        result |= (channel > 0xFF ? 0xFF : channel) << shift;
    }
    return result;
}

// Returns a reference, so a caller can write the colour through it; numbers outside 0 to 3 reach
// m_crUnknown.
COLORREF& RowColors::StatusColor(int which)
{
    switch (which) {
    case 0:
        return m_crSame;
    case 1:
        return m_crDiff;
    case 2:
        return m_crLeftOnly;
    case 3:
        return m_crRightOnly;
    default:
        return m_crUnknown;
    }
}

void RowColors::ComputeDiluted()
{
    m_crSameDiluted = LightenColor(m_crSame, kSameDilution);
    m_crRightOnlyDiluted = LightenColor(m_crRightOnly, kRightOnlyDilution);
    m_crLeftOnlyDiluted = LightenColor(m_crLeftOnly, kLeftOnlyDilution);
}

COLORREF RowTextColor(const struct_TreeItem* item, bool highlighted, bool diluted, const RowColors& colors)
{
    constexpr COLORREF kHighlightDiff = 0xFF96FF;
    constexpr COLORREF kHighlightLeft = 0x96FFFF;
    constexpr COLORREF kHighlightRight = 0xFFFF96;
    constexpr COLORREF kHighlightSame = 0xEEEEEE;
    // Each file case returns inside this block and ignores diluted; what follows handles folders
    // and a null item, which takes the colours of identical ones.
    if (item && item->nType == TREEITEM_FILE) {
        switch (item->nStatus) {
        case STATUS_FILE_DIFF:
            return highlighted ? kHighlightDiff : colors.m_crDiff;
        case STATUS_FILE_LEFT:
            return highlighted ? kHighlightLeft : colors.m_crLeftOnly;
        case STATUS_FILE_RIGHT:
            return highlighted ? kHighlightRight : colors.m_crRightOnly;
        case STATUS_FILE_UNCOMPARED:
            if (colors.m_bUnknownColor)
                return highlighted ? kHighlightSame : colors.m_crUnknown;
            return highlighted ? kHighlightSame : colors.m_crSame;
        default:
            return highlighted ? kHighlightSame : colors.m_crSame;
        }
    }
    // A folder that could not be read on a side is no comparison to trust: it shows as a
    // difference, as a file pair whose content could not be read does.
    if (item && (ItemReadError(item, 0) != 0 || ItemReadError(item, 1) != 0))
        return highlighted ? kHighlightDiff : colors.m_crDiff;
    const int status = item ? item->nStatus : -1;
    switch (status) {
    case STATUS_DIR_LEFT:
        return highlighted ? kHighlightLeft : (diluted ? colors.m_crLeftOnlyDiluted : colors.m_crLeftOnly);
    case STATUS_DIR_RIGHT:
        return highlighted ? kHighlightRight : (diluted ? colors.m_crRightOnlyDiluted : colors.m_crRightOnly);
    default:
        return highlighted ? kHighlightSame : (diluted ? colors.m_crSameDiluted : colors.m_crSame);
    }
}

// For 16 pixel images the box is 11 wide and high, 5 pixels each side of its centre: a cell at 0,0
// of height 20 with indent 1 has its centre at 8,10 and the box corner at 3,5.
QRect TreeGeometry::ExpanderBox(int cellLeft, int cellTop, int cellHeight, int indent) const
{
    const int width = cxImage / 2 + 3;
    const int height = cyImage / 2 + 3;
    const int centreX = LevelX(cellLeft, indent);
    const int centreY = MiddleY(cellTop, cellHeight);
    return QRect(centreX - width / 2, centreY - height / 2, width, height);
}

bool HitExpanderBox(const QRect& box, const QPoint& point)
{
    return box.contains(point);
}
