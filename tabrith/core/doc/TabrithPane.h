#pragma once
// What the compare document needs of the two compare panes and of the main frame. The panes
// (widgets) implement ITabrithPane, the frame ITabrithDocHost; the document holds pointers to
// them without owning them, and works with either missing (a test, or before the frame made
// them).
#include "editlib/buffer/TextBufferView.h"
#include "editlib/buffer/TextPosition.h"

#include <QtCore/QString>

class ITabrithPane : public ITextBufferView {
public:
    /// Lets go of the buffer (before the document rebuilds it) and takes it again afterwards,
    /// resetting the pane's scroll state.
    virtual void DetachFromBuffer() = 0;
    virtual void AttachToBuffer() = 0;
    /// Keeps the caret and selection as real lines across a rescan, and puts them back.
    virtual void SaveCursorsAsRealLines() = 0;
    virtual void RestoreCursorsFromRealLines() = 0;
    virtual TextPosition GetCursorPos() const = 0;
    virtual void SetCursorPos(TextPosition position) = 0;
    /// Selects from start to end (exclusive), the caret at the end, and scrolls it into view.
    virtual void SelectRange(TextPosition start, TextPosition end) = 0;
    virtual void SetTabSize(int tabSize) = 0;
};

class ITabrithDocHost {
public:
    virtual ~ITabrithDocHost() = default;
    /// The path bar of a side (0 left, 1 right) shows text.
    virtual void SetPathBarText(int bar, const QString& text) = 0;
    virtual void SetTitle(const QString& title) = 0;
    /// Redraws what follows the document (location pane, status counter).
    virtual void UpdateAllViews() = 0;
    /// The pane that has the focus, or null.
    virtual ITabrithPane* GetActivePane() const = 0;
};
