#pragma once
// Dialog units: the size unit of dialog templates, a quarter of the average character width
// across and an eighth of the character height down, in the dialog's font.
#include <QtCore/QSize>

class QFont;

/// Pixels of a template size of x by y dialog units in font.
QSize DialogUnitsToPixels(const QFont& font, int x, int y);
