#include "Common/ui/DialogUnits.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

QSize DialogUnitsToPixels(const QFont& font, int x, int y)
{
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, as the template unit is defined.
    const int average = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    return QSize(x * average / 4, y * metrics.height() / 8);
}
