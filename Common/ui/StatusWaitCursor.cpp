#include "Common/ui/StatusWaitCursor.h"
#include "Common/text/StringTable.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <vector>

namespace {

struct Level {
    WaitCursorShape cursor;
    QString text;
    bool active = true;
};

// Entry 0, while any level is open, is the base: the text shown before the first level. Its
// cursor is "no override of ours".
IStatusDisplay* g_display = nullptr;
std::vector<Level> g_levels;
bool g_ownsOverride = false;

bool haveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

/// Shows a level's cursor. A level without a cursor leaves the cursor as it is.
void showCursor(const WaitCursorShape& shape)
{
    if (!shape || !haveGui())
        return;
    if (g_ownsOverride) {
        QGuiApplication::changeOverrideCursor(QCursor(*shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(*shape));
        g_ownsOverride = true;
    }
}

/// Puts back the cursor that was in force before the first level.
void showBaseCursor()
{
    if (g_ownsOverride && haveGui())
        QGuiApplication::restoreOverrideCursor();
    g_ownsOverride = false;
}

} // namespace

QString CStatusWaitCursor::LoadFormat(int stringId)
{
    return LoadResString(stringId);
}

CStatusWaitCursor::~CStatusWaitCursor()
{
    End();
}

void CStatusWaitCursor::SetStatusSink(IStatusDisplay* display)
{
    g_display = display;
}

bool CStatusWaitCursor::IsActive()
{
    return g_levels.size() > 1;
}

void CStatusWaitCursor::Reapply()
{
    if (g_levels.empty())
        return;
    const Level& newest = g_levels.back();
    if (g_display)
        g_display->SetText(newest.text);
    showCursor(newest.cursor);
}

void CStatusWaitCursor::Reset()
{
    m_bEnded = false;
}

void CStatusWaitCursor::BeginText(WaitCursorShape cursor, const QString& text)
{
    QString previousText;
    if (g_display)
        previousText = g_display->ChangeText(text);
    showCursor(cursor);
    if (g_levels.empty())
        g_levels.push_back(Level{std::nullopt, previousText, true});
    g_levels.push_back(Level{cursor, text, true});
    m_nLevel = int(g_levels.size()) - 1;
}

void CStatusWaitCursor::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    // Only a level that Begin made and that is still on the stack can end (a Reset object
    // whose level is gone has nothing left to end).
    if (m_nLevel < 1 || size_t(m_nLevel) >= g_levels.size())
        return;
    g_levels[size_t(m_nLevel)].active = false;
    if (size_t(m_nLevel) != g_levels.size() - 1)
        return;

    size_t back = size_t(m_nLevel) - 1;
    while (back > 0 && !g_levels[back].active)
        --back;
    if (g_display)
        g_display->RestoreText(g_levels[size_t(m_nLevel)].text, g_levels[back].text);
    if (back == 0)
        showBaseCursor();
    else
        showCursor(g_levels[back].cursor);

    g_levels.resize(back + 1);
    if (back == 0)
        g_levels.clear();
}

void CStatusWaitCursor::SetLevelTextPlain(const QString& text)
{
    if (m_nLevel < 1 || size_t(m_nLevel) >= g_levels.size())
        return;
    g_levels[size_t(m_nLevel)].text = text;
    if (size_t(m_nLevel) == g_levels.size() - 1 && g_display)
        g_display->SetText(g_levels[size_t(m_nLevel)].text);
}
