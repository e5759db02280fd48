/*
 * Carries stored positions across one insertion or removal: lines below the edit shift, and
 * columns are recomputed where it ends.
 */
#include "editlib/buffer/UpdateContext.h"

void CInsertContext::AdjustPosition(TextPosition& position) const
{
    if (position.y < m_start.y)
        return;
    if (position.y > m_start.y) {
        position.y += m_end.y - m_start.y;
        return;
    }
    if (position.x <= m_start.x)
        return;
    position.y += m_end.y - m_start.y;
    position.x = m_end.x + (position.x - m_start.x);
}

void CDeleteContext::AdjustPosition(TextPosition& position) const
{
    if (position.y < m_start.y)
        return;
    if (position.y > m_end.y) {
        position.y -= m_end.y - m_start.y;
        return;
    }
    // Must precede the first-line case: removing x 2 to 5 on one line moves x 7 to 4, not 2.
    if (position.y == m_end.y && position.x >= m_end.x) {
        position.x = m_start.x + (position.x - m_end.x);
        position.y = m_start.y;
        return;
    }
    if (position.y == m_start.y && position.x > m_start.x) {
        position.x = m_start.x;
        return;
    }
    if (position.y == m_start.y)
        return;   // before the removed text on its first line
    position = m_start;
}
