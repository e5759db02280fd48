/*
 * Keeps one selection, as an anchor and a caret with both ends included, and turns typing,
 * deleting and pasting into changes of the active side's bytes. The editing calls first check edit
 * mode, the path and the range, then remove selected bytes, then insert or overwrite, and mark the
 * side modified. The two sides share the caret and anchor, so an offset can be valid on one side
 * and past the end of the other. A pending half byte links two calls of TypeChar; Delete,
 * Backspace and a completed paste drop it.
 */
#include "brisnal/core/HexEditor.h"

#include "brisnal/core/HexFind.h"

#include <algorithm>

namespace brisnal {

namespace {

bool IsTypedCharacter(QChar c)
{
    return c.isPrint();
}

} // namespace

void HexEditor::GetSel(qint64& low, qint64& high) const
{
    // The caret may stand at either end, so code that needs a range goes through here. With no
    // selection both results are the caret, which makes a range of one byte.
    low = std::min(m_anchor, m_caret);
    high = std::max(m_anchor, m_caret);
}

void HexEditor::SetSelRange(qint64 first, qint64 last)
{
    if (first < last) {
        m_caret = first;
        m_anchor = last;
    } else {
        m_anchor = first;
        m_caret = last;
    }
}

void HexEditor::SetSel(qint64 offset, qint64 end)
{
    // The order of the tests matters, as equal ends must collapse the selection before -1 or the
    // anchor is looked at. With the anchor at 10, (5, 10) moves the caret to 5, (10, 30) moves it
    // to 30, and (30, 12) sets the anchor to 12 and the caret to 30.
    if (end == offset) {
        m_anchor = m_caret = offset;
    } else if (end == -1) {
        m_caret = offset;
    } else if (end == m_anchor) {
        m_caret = offset;
    } else if (offset == m_anchor) {
        m_caret = end;
    } else {
        m_anchor = std::min(offset, end);
        m_caret = std::max(offset, end);
    }
}

bool HexEditor::IsInSelection(qint64 offset) const
{
    qint64 low, high;
    GetSel(low, high);
    return low <= offset && offset <= high;
}

bool HexEditor::CanEdit() const
{
    return m_bEdit && !m_pair.Path(ActiveSide()).isEmpty() && m_caret >= 0 && m_caret < m_pair.Length(ActiveSide());
}

// Both ends are included, hence the + 1. Neither the range is checked nor the caret moved here;
// the callers do both.
void HexEditor::RemoveBytes(qint64 first, qint64 last)
{
    const int side = ActiveSide();
    m_pair.Buffer(side).Remove(first, last - first + 1);
    m_pair.SetModified(side, true);
}

bool HexEditor::RemoveRange(qint64 first, qint64 last)
{
    const int side = ActiveSide();
    const qint64 length = m_pair.Length(side);
    if (first < 0 || first > last || last >= length)
        return false;
    RemoveBytes(first, last);
    const qint64 left = m_pair.Length(side);
    // The caret must stay on a byte that exists. Removing 8..9 of 10 bytes leaves 8, so first
    // equals the new length and the caret goes to 7; removing 3..4 leaves it on 3.
    MoveCaret(left == 0 ? 0 : (first == left ? first - 1 : first));
    return true;
}

void HexEditor::DeleteSelectionForTyping()
{
    qint64 low, high;
    GetSel(low, high);
    // The selection may reach past the active side's last byte, so its end is cut to the data.
    high = std::min(high, m_pair.Length(ActiveSide()) - 1);
    // Overwrite mode leaves one byte for the typed one to replace. With 4..7 selected, 4..6 go and
    // the old byte 7 moves to offset 4; in insert mode all four go and a new byte is inserted at
    // 4. Both ways one byte takes the place of the selection.
    if (!m_bOverwrite)
        RemoveBytes(low, high);
    else if (high > low)
        RemoveBytes(low, high - 1);
    // What is typed or pasted takes the selection's place, also where the selection reached
    // the end of the data.
    MoveCaret(low);
}

bool HexEditor::TypeChar(QChar c)
{
    const int side = ActiveSide();
    if (!m_bEdit || m_pair.Path(side).isEmpty())
        return false;
    const bool hex = IsHexArea(m_area);
    const int digit = HexDigitValue(c);
    if (hex ? digit < 0 : !IsTypedCharacter(c))
        return false;
    // CanEdit refuses a side without bytes, because no caret lies within its data. Inserting the
    // first byte there is still possible, while overwriting has nothing to act on.
    const bool onEmptySide = m_pair.Length(side) == 0 && m_caret == 0 && !m_bOverwrite;
    if (!CanEdit() && !onEmptySide)
        return false;

    if (HasSelection()) {
        DeleteSelectionForTyping();
        // A half byte begun before belongs to a byte that may just have been removed, so the digit
        // starts a new one.
        m_bHalfByte = false;
    }
    PieceBuffer& bytes = m_pair.Buffer(side);
    m_pair.SetModified(side, true);
    if (hex) {
        if (!m_bHalfByte) {
            // A new byte starts with 0 as its low half until the second digit comes.
            const auto high = static_cast<unsigned char>(digit << 4);
            // Only the high half changes: typing 4 on 5C gives 4C, and a following 1 gives 41. The
            // caret stays put after the first digit, so the second overwrites the same byte in
            // either mode.
            if (m_bOverwrite)
                bytes.Overwrite(m_caret, static_cast<unsigned char>((bytes.at(m_caret) & 0x0F) | high));
            else
                bytes.Insert(m_caret, QByteArray(1, char(high)));
            m_bHalfByte = true;
        } else {
            bytes.Overwrite(m_caret, static_cast<unsigned char>((bytes.at(m_caret) & 0xF0) | digit));
            m_bHalfByte = false;
            MoveCaret(m_caret + 1);
        }
        return true;
    }
    const char byte = char(c.unicode() & 0xFF);
    if (m_bOverwrite)
        bytes.Overwrite(m_caret, static_cast<unsigned char>(byte));
    else
        bytes.Insert(m_caret, QByteArray(1, byte));
    m_bHalfByte = false;
    MoveCaret(m_caret + 1);
    return true;
}

bool HexEditor::DeleteKey()
{
    m_bHalfByte = false;
    if (!m_bEdit || m_pair.Path(ActiveSide()).isEmpty())
        return false;
    qint64 low, high;
    GetSel(low, high);
    return RemoveRange(low, high);
}

bool HexEditor::BackspaceKey()
{
    m_bHalfByte = false;
    // CanEdit is not used, since it refuses a caret just past the last byte, where Backspace can
    // still remove the byte before it. RemoveRange checks the offsets.
    if (!m_bEdit || m_pair.Path(ActiveSide()).isEmpty())
        return false;
    qint64 low, high;
    GetSel(low, high);
    if (HasSelection())
        return RemoveRange(low, high);
    // At the first byte there is nothing before the caret to remove.
    if (m_caret == 0)
        return false;
    return RemoveRange(m_caret - 1, m_caret - 1);
}

QString HexEditor::CopySelectionText(int area) const
{
    // The side comes from the given area, which need not be the active one, while the offsets are
    // those of the shared selection.
    const PieceBuffer& bytes = m_pair.Buffer(SideOfArea(area));
    qint64 low, high;
    GetSel(low, high);
    const QByteArray selected = bytes.Bytes(low, high - low + 1);
    if (IsHexArea(area))
        return QString::fromLatin1(selected.toHex().toUpper());
    return QString::fromLatin1(selected);
}

HexEditor::InsertCheck HexEditor::CheckInsertString(const QString& text) const
{
    if (text.isEmpty())
        return kInsertEmpty;
    const bool hex = IsHexArea(m_area);
    for (const QChar c : text) {
        if (hex && HexDigitValue(c) < 0)
            return kInsertNotHex;
        if (!hex && !IsTypedCharacter(c))
            return kInsertNotPrintable;
    }
    return kInsertOk;
}

bool HexEditor::InsertString(const QString& text, bool asCharacters)
{
    if (text.isEmpty() || !CanEdit())
        return false;
    QByteArray bytes;
    if (asCharacters) {
        for (const QChar c : text)
            bytes += char(c.unicode() & 0xFF);
    } else {
        // The bytes are built completely before the data is touched, so a character that is not a
        // hex digit leaves the side unchanged. "4A5" gives 4A 50.
        for (qsizetype i = 0; i < text.size(); i += 2) {
            const int high = HexDigitValue(text[i]);
            const int low = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : 0;
            if (high < 0 || low < 0)
                return false;
            bytes += char(high * 16 + low);
        }
    }
    const int side = ActiveSide();
    // Pasted bytes replace the whole selection, in overwrite mode as in insert mode.
    if (HasSelection()) {
        qint64 low, high;
        GetSel(low, high);
        RemoveBytes(low, std::min(high, m_pair.Length(side) - 1));
        MoveCaret(low);
    }
    // The caret stays in front of the inserted bytes, so a second paste without moving it lands
    // before the first.
    m_pair.Buffer(side).Insert(m_caret, bytes);
    m_pair.SetModified(side, true);
    m_bHalfByte = false;
    return true;
}

} // namespace brisnal
