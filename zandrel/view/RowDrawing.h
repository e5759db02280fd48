#pragma once
// The arithmetic of drawing one row of the folder list, apart from any widget: colours (kept as
// COLORREF values, red in the low byte, as the settings store them), the status colours and the
// geometry of connector lines and expander boxes. Cell texts are shortened by MakeShortString
// (Common/ui/SizeTextFit.h), which the list printer shares.
#include "Common/ui/SizeTextFit.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

class QFontMetrics;
struct struct_TreeItem;

using COLORREF = quint32;

/// The colour of a COLORREF value.
QColor ColorRefToQColor(COLORREF color);

/// Each channel of color plus the channel of addend, clamped to 255; the top byte is 0.
COLORREF LightenColor(COLORREF color, COLORREF addend);

/// What the three lightened colours add to their base colours.
inline constexpr COLORREF kSameDilution = 0x707070;
inline constexpr COLORREF kRightOnlyDilution = 0x666666;
/// The left-only colour is lightened by the same amount whenever it is computed, so that it
/// does not change once the settings have been saved.
inline constexpr COLORREF kLeftOnlyDilution = 0x404040;

/// Text colours of the rows.
struct RowColors {
    COLORREF m_crSame = 0;
    COLORREF m_crDiff = 255;
    COLORREF m_crLeftOnly = 0x9B00;
    COLORREF m_crRightOnly = 0xFF0000;
    COLORREF m_crSameDiluted = 0;
    COLORREF m_crLeftOnlyDiluted = 0;
    COLORREF m_crRightOnlyDiluted = 0;
    /// A pair that stays not compared (status 4) has a colour of its own where the program
    /// keeps such pairs; elsewhere it takes the colour of identical files.
    bool m_bUnknownColor = false;
    COLORREF m_crUnknown = 0x770B77;

    /// Computes the three lightened colours from their base colours.
    void ComputeDiluted();
    /// The colour a preferences dialog numbers which: 0 identical, 1 different, 2 left only,
    /// 3 right only, 4 not compared.
    COLORREF& StatusColor(int which);
};

/// The text colour of a record's row: by kind and status; a highlighted row takes the light
/// colours that stand out on the highlight; folder rows take the lightened colours when
/// diluted (the display filter is on and its diluted-colours choice is set). A folder that
/// could not be read on a side takes the colours of a difference.
COLORREF RowTextColor(const struct_TreeItem* item, bool highlighted, bool diluted, const RowColors& colors);

/// Connector lines and expander boxes of one name cell, for images of cxImage x cyImage.
struct TreeGeometry {
    int cxImage = 16;
    int cyImage = 16;

    /// x of the connector of indent level (cell left + level images - half an image).
    int LevelX(int cellLeft, int level) const { return cellLeft + level * cxImage - cxImage / 2; }
    /// y of the horizontal connectors of a cell.
    int MiddleY(int cellTop, int cellHeight) const { return cellTop + (cellHeight - cyImage) / 2 + cxImage / 2; }
    /// y just below the image of a cell.
    int ImageBottomY(int cellTop, int cellHeight) const { return cellTop + (cellHeight - cyImage) / 2 + cyImage; }
    /// The expander box of a record of indent in a cell: centred on its connector.
    QRect ExpanderBox(int cellLeft, int cellTop, int cellHeight, int indent) const;
};

/// True when point lies inside box (its right and bottom edges excluded).
bool HitExpanderBox(const QRect& box, const QPoint& point);
