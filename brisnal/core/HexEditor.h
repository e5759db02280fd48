#pragma once
// The hex edit control's selection and editing without the widget: the caret, the anchor, the
// active area, the pending half byte and the edit and overwrite flags, and what typing, Delete,
// Backspace, cut and paste do to the bytes of the active side (a HexPair). The widget maps keys,
// mouse and clipboard onto these calls, shows the questions they ask for and draws the result.
//
// Areas: 0 offsets, 1 left hex, 2 left characters, 3 right hex, 4 right characters; the side of
// area a (1 to 4) is (a - 1) / 2.
#include "brisnal/core/HexPair.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace brisnal {

enum Area { kAreaOffsets = 0, kAreaLeftHex = 1, kAreaLeftChars = 2, kAreaRightHex = 3, kAreaRightChars = 4 };

inline int SideOfArea(int area) { return (area - 1) / 2; }
inline bool IsHexArea(int area) { return area == kAreaLeftHex || area == kAreaRightHex; }

class HexEditor {
public:
    explicit HexEditor(HexPair& pair) : m_pair(pair) {}

    HexPair& Pair() { return m_pair; }
    const HexPair& Pair() const { return m_pair; }

    // Flags the view sets directly.
    bool m_bEdit = false;
    bool m_bOverwrite = true;
    bool m_bHalfByte = false;

    int ActiveArea() const { return m_area; }
    /// Sets the active area (1 to 4).
    void SetActiveArea(int area) { m_area = area; }
    int ActiveSide() const { return SideOfArea(m_area); }

    qint64 Caret() const { return m_caret; }
    qint64 Anchor() const { return m_anchor; }
    /// GetSel: the selection's ends in ascending order.
    void GetSel(qint64& low, qint64& high) const;
    /// SetSelRange: first < last puts the caret on first and the anchor on last; otherwise the
    /// anchor goes to first and the caret to last.
    void SetSelRange(qint64 first, qint64 last);
    /// SetSel: end == offset puts anchor and caret on offset; end == -1 moves the caret and keeps
    /// the anchor; otherwise an end equal to the anchor stays the anchor and the caret goes to the
    /// other end, and with neither equal the smaller becomes the anchor, the larger the caret.
    void SetSel(qint64 offset, qint64 end);
    /// MoveCaret: anchor and caret on offset. ExtendSelection: the caret to offset, anchor kept.
    void MoveCaret(qint64 offset) { m_anchor = m_caret = offset; }
    void ExtendSelection(qint64 offset) { m_caret = offset; }
    /// ClearSelection: anchor and caret at 0.
    void ClearSelection() { m_anchor = m_caret = 0; }
    bool IsInSelection(qint64 offset) const;
    /// True when the selection holds more than one byte.
    bool HasSelection() const { return m_anchor != m_caret; }

    /// True when typing, removing and pasting are possible now: edit mode is on, the active
    /// side has a path and the caret lies within its data (on a side without data only a
    /// character typed in insert mode is taken). The active side's path counts, so a side
    /// loaded alone on the right can be edited too.
    bool CanEdit() const;

    /// OnChar: a hex digit in a hex area or a printable character (32 to 126) in a character
    /// area, typed over the selection as the mode says. In insert mode the first hex digit
    /// inserts a new byte holding that digit as its high half and 0 as its low half, the second
    /// completes it. Returns true when the bytes changed (the side is then marked modified).
    bool TypeChar(QChar c);

    /// The Delete key: removes the selection, or without one the byte at the caret. True when
    /// bytes were removed.
    bool DeleteKey();
    /// Backspace: removes the selection, or without one the byte before the caret; nothing at
    /// offset 0.
    bool BackspaceKey();
    /// RemoveRange (first, last) on the active side, when last lies within its data; the caret
    /// and anchor go to first, or to first - 1 when first is now the length (0 when the side
    /// became empty). True when bytes were removed.
    bool RemoveRange(qint64 first, qint64 last);

    /// CopySelection: the selected bytes of area's side as upper-case hex digits without
    /// separators (hex areas) or as the characters with the bytes' codes (character areas).
    QString CopySelectionText(int area) const;

    enum InsertCheck {
        kInsertOk,          // the text can be inserted as the area's kind
        kInsertEmpty,       // "String to insert is empty or NULL."
        kInsertNotHex,      // hex area, not all hex digits: ask whether to insert as characters
        kInsertNotPrintable // character area: "Can't process.\nString to insert contains non-ASCII value."
    };
    /// What InsertString would say about text in the active area.
    InsertCheck CheckInsertString(const QString& text) const;
    /// InsertString: replaces the selection (all of it, in either mode) with the bytes of text
    /// inserted before the caret, which stays; hex text is read two digits a byte, a last odd
    /// digit followed by 0; asCharacters takes each character's low 8 bits. True when the bytes
    /// changed.
    bool InsertString(const QString& text, bool asCharacters);

private:
    /// Removes the selected bytes before typing: all of them in insert mode, all but the last
    /// in overwrite mode.
    void DeleteSelectionForTyping();
    void RemoveBytes(qint64 first, qint64 last);

    HexPair& m_pair;
    int m_area = kAreaLeftHex;
    qint64 m_caret = 0;
    qint64 m_anchor = 0;
};

} // namespace brisnal
