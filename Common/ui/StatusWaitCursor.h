#pragma once
// A wait cursor with a status-bar text, in nested levels. Each long operation opens a level
// (usually a local CStatusWaitCursor) and the newest level that has not ended is what the user
// sees; when the last level ends, the cursor and text in force before the first one are back.
// Levels may end in any order: one that ends below a newer one stays, inactive, until the
// levels above it end.
//
// The cursor is the application's override cursor; the text goes to the main frame's status
// display when one is set. Used on the user-interface thread only.
#include "Common/text/PrintfFormat.h"

#include <QtCore/QString>

#include <optional>

/// Where the wait cursor shows its texts (the main frame's status bar).
class IStatusDisplay {
public:
    virtual ~IStatusDisplay() = default;
    /// Shows text and returns the text shown before.
    virtual QString ChangeText(const QString& text) = 0;
    /// Shows text.
    virtual void SetText(const QString& text) = 0;
    /// A level with text endingText ends: shows textBack.
    virtual void RestoreText(const QString& endingText, const QString& textBack) = 0;
};

/// Cursor shape of a level; no value for a cursor that could not be had (the cursor then
/// stays as it is for that level).
using WaitCursorShape = std::optional<Qt::CursorShape>;

class CStatusWaitCursor {
public:
    /// Opens a level with the wait cursor, showing the format filled with the arguments
    /// (printf-style; without arguments the text is shown as it is).
    template <typename... Args>
    explicit CStatusWaitCursor(const QString& format, const Args&... args)
    {
        Begin(Qt::WaitCursor, format, args...);
    }
    /// The same with string number stringId (StringTable) as the format.
    template <typename... Args>
    explicit CStatusWaitCursor(int stringId, const Args&... args)
    {
        Begin(Qt::WaitCursor, LoadFormat(stringId), args...);
    }
    /// Ends the level (End).
    ~CStatusWaitCursor();
    CStatusWaitCursor(const CStatusWaitCursor&) = delete;
    CStatusWaitCursor& operator=(const CStatusWaitCursor&) = delete;

    /// Sets the process-wide status display (null: texts are no longer shown).
    static void SetStatusSink(IStatusDisplay* display);
    /// True while a level beyond the base one is open.
    static bool IsActive();
    /// Shows the newest level's text and cursor again (the main frame does this when the
    /// system asks for the cursor).
    static void Reapply();

    /// Clears the ended flag.
    void Reset();
    /// Opens a level for this object with the cursor and the formatted text.
    template <typename... Args>
    void Begin(WaitCursorShape cursor, const QString& format, const Args&... args)
    {
        BeginText(cursor, sizeof...(args) == 0 ? format : FormatText(format, args...));
    }
    /// Ends this object's level; a second call does nothing.
    void End();
    /// Replaces this level's text; shown at once when the level is the newest.
    template <typename... Args>
    void SetLevelText(const QString& format, const Args&... args)
    {
        SetLevelTextPlain(sizeof...(args) == 0 ? format : FormatText(format, args...));
    }

private:
    static QString LoadFormat(int stringId);
    void BeginText(WaitCursorShape cursor, const QString& text);
    void SetLevelTextPlain(const QString& text);

    int m_nLevel = -1;
    bool m_bEnded = false;
};
