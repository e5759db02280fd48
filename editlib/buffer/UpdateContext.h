#pragma once
// Update contexts: handed to the views with every change of a buffer, so that each view moves
// its own positions (cursor, selection, anchor) across the change.
#include "editlib/buffer/TextPosition.h"

class CUpdateContext {
public:
    virtual ~CUpdateContext() = default;
    /// Moves a position of the text before the change to where it is after it.
    virtual void AdjustPosition(TextPosition& position) const = 0;
};

/// Text was inserted from start to end (the end of the inserted text). A position exactly at
/// the insertion point stays before the inserted text.
class CInsertContext : public CUpdateContext {
public:
    CInsertContext(TextPosition start, TextPosition end) : m_start(start), m_end(end) {}
    void AdjustPosition(TextPosition& position) const override;
    TextPosition m_start;
    TextPosition m_end;
};

/// Text was removed from start up to end (exclusive). A position inside the removed text moves
/// to its start.
class CDeleteContext : public CUpdateContext {
public:
    CDeleteContext(TextPosition start, TextPosition end) : m_start(start), m_end(end) {}
    void AdjustPosition(TextPosition& position) const override;
    TextPosition m_start;
    TextPosition m_end;
};
