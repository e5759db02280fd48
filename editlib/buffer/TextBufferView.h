#pragma once
// What a text buffer tells the views attached to it. The editor's views implement this; the
// buffer holds them without owning them.
#include <QtCore/QString>

class CUpdateContext;

class ITextBufferView {
public:
    virtual ~ITextBufferView() = default;
    /// The buffer changed (flags: BufferChangeFlags) at line; source is the view that made the
    /// change, context moves the view's positions across it (null for flag changes and resets).
    virtual void BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line) = 0;
    /// An undo step ended; action and text are those of its last record.
    virtual void AfterEditOperation(int action, const QString& text)
    {
        Q_UNUSED(action);
        Q_UNUSED(text);
    }
};
