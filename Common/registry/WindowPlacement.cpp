/*
 * Turns a window placement into ten comma-separated numbers and back; both directions rely on the
 * same field order, so a change to one needs the same change in the other.
 */
#include "Common/registry/WindowPlacement.h"

#include <QtCore/QStringList>

void WINDOWPLACEMENT::SetNormalRect(const QRect& rect)
{
    // QRect's own right() and bottom() are inclusive, so width and height are added instead: left
    // 10 and width 100 store 110, from which NormalRect() gets width 100 back.
    rcNormalLeft = rect.left();
    rcNormalTop = rect.top();
    rcNormalRight = rect.left() + rect.width();
    rcNormalBottom = rect.top() + rect.height();
}

QString FormatWindowPlacement(const WINDOWPLACEMENT& p)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
        .arg(p.flags)
        .arg(p.showCmd)
        .arg(p.ptMinPositionX)
        .arg(p.ptMinPositionY)
        .arg(p.ptMaxPositionX)
        .arg(p.ptMaxPositionY)
        .arg(p.rcNormalLeft)
        .arg(p.rcNormalTop)
        .arg(p.rcNormalRight)
        .arg(p.rcNormalBottom);
}

bool ParseWindowPlacement(const QString& text, WINDOWPLACEMENT& placement)
{
    const QStringList parts = text.split(u',');
    // Empty text splits into one part and fails here; a trailing comma makes an eleventh part and
    // fails too.
    if (parts.size() != 10)
        return false;
    long long numbers[10];
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        // Read as 64-bit so that a number too large for its field is refused instead of being
        // changed by the casts below.
        numbers[i] = parts[i].trimmed().toLongLong(&ok);
        // The first two are unsigned; the others signed 32-bit.
        if (!ok || (i < 2 && (numbers[i] < 0 || numbers[i] > 0xFFFFFFFFLL))
            || (i >= 2 && (numbers[i] < INT_MIN || numbers[i] > INT_MAX)))
            return false;
    }
    WINDOWPLACEMENT read;
    read.flags = static_cast<unsigned>(numbers[0]);
    read.showCmd = static_cast<unsigned>(numbers[1]);
    read.ptMinPositionX = static_cast<int>(numbers[2]);
    read.ptMinPositionY = static_cast<int>(numbers[3]);
    read.ptMaxPositionX = static_cast<int>(numbers[4]);
    read.ptMaxPositionY = static_cast<int>(numbers[5]);
    read.rcNormalLeft = static_cast<int>(numbers[6]);
    read.rcNormalTop = static_cast<int>(numbers[7]);
    read.rcNormalRight = static_cast<int>(numbers[8]);
    read.rcNormalBottom = static_cast<int>(numbers[9]);
    placement = read;
    return true;
}
