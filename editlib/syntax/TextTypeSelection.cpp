/*
 * Keeps one current row of the text type table and hands each line to that row's parser. Lookups
 * by type number or extension first go back to the table's first row, so a failed one leaves that
 * row current and returns false.
 */
#include "editlib/syntax/TextTypeSelection.h"

TextTypeSelection::TextTypeSelection()
    : m_currentRow(TextTypeTable())
{
}

bool TextTypeSelection::SetTextType(const STextTypeInfo* row)
{
    if (!row)
        return false;
    if (row == m_currentRow)
        return true;
    return ApplyTextType(row);
}

bool TextTypeSelection::SetTextType(int type)
{
    // Tested before the reset below, so type 0 leaves the current row as it was.
    if (type == 0)
        return false;
    m_currentRow = TextTypeTable();
    for (int k = 0; k < kTextTypeCount; ++k) {
        if (TextTypeTable()[k].type == type)
            return SetTextType(&TextTypeTable()[k]);
    }
    return false;
}

bool TextTypeSelection::SetTextType(const QString& extension)
{
    m_currentRow = TextTypeTable();
    return SetTextType(FindTextTypeByExtension(extension));
}

bool TextTypeSelection::ApplyTextType(const STextTypeInfo* row)
{
    if (!row)
        return false;
    m_currentRow = row;
    if (m_optionFlags != row->flags) {
        // Stored before the call, so that OnOptionFlagsChanged already sees the new flags.
        m_optionFlags = row->flags;
        OnOptionFlagsChanged();
    }
    return true;
}

quint32 TextTypeSelection::ParseLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                                     int& blockCount) const
{
    return m_currentRow->parseLine(cookie, chars, length, blocks, blockCount);
}
