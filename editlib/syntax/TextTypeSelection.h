#pragma once
// The current text type of an editor view and the dispatch of line parsing to its parser: the
// widget-free part of the view's syntax colouring. A view holds one (or derives from it) and
// overrides ApplyTextType to take over a new type's settings.
#include "editlib/syntax/TextTypes.h"

#include <QtCore/QString>

class TextTypeSelection {
public:
    TextTypeSelection();
    virtual ~TextTypeSelection() = default;

    /// The current row; row 0 ("Plain") until another is set.
    const STextTypeInfo* CurrentTextType() const { return m_currentRow; }
    /// The option word: the flags of the last row applied (0 before any).
    quint32 OptionFlags() const { return m_optionFlags; }

    /// false for no row; true without further action for the current row; otherwise the result
    /// of ApplyTextType(row).
    virtual bool SetTextType(const STextTypeInfo* row);
    /// 0 gives false and changes nothing. Otherwise row 0 becomes current first, then the row of
    /// that type number is set as above; false (row 0 staying current) when there is none.
    virtual bool SetTextType(int type);
    /// Row 0 becomes current first, then the row FindTextTypeByExtension gives is set as above.
    /// A lookup that yields row 0 or nothing therefore changes only the current row: the option
    /// word keeps the previous type's flags.
    virtual bool SetTextType(const QString& extension);
    /// Makes the row current and the option word its flags (OnOptionFlagsChanged when the word
    /// changes); true. Overrides call this last.
    virtual bool ApplyTextType(const STextTypeInfo* row);

    /// Parses one line with the current row's parser (contract in TextColorBlock.h).
    quint32 ParseLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount) const;

protected:
    /// Called when ApplyTextType changes the option word (a view redraws itself).
    virtual void OnOptionFlagsChanged() {}

private:
    const STextTypeInfo* m_currentRow;
    quint32 m_optionFlags = 0;
};
