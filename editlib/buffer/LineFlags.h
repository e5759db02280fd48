#pragma once
// The flag word of a buffer line, and the word a buffer passes to its views with every change.
#include <QtCore/QtGlobal>

/// Bits of a line's flag word.
enum LineFlags : quint32 {
    /// Numbered bookmark n (n = 0 to 9) is LineFlagNumberedBookmark << n; one line holds each.
    LineFlagNumberedBookmark = 0x1,
    LineFlagColourMark1 = 0x10000,
    LineFlagColourMark2 = 0x20000,
    LineFlagBookmark = 0x80000,        ///< unnumbered bookmark, any number of lines
    LineFlagColourMark3 = 0x100000,
    LineFlagDiff = 0x200000,           ///< line of a difference (compare document)
    LineFlagGhost = 0x400000,          ///< placeholder line: no characters, never saved
    LineFlagDiffIgnored = 0x800000,    ///< difference that the compare options ignore
    LineFlagMoved = 0x1000000,         ///< line of a moved block
};

/// What a change did, for the views (BufferChanged). The buffer sends exactly 0x101 after an
/// edit that stayed on one line, 0x3 after one that added or removed lines, 0x300 after a
/// flag change and 0x1000 after InitNew.
enum BufferChangeFlags : unsigned {
    ChangeLengths = 0x1,       ///< line lengths may have changed
    ChangeLineCount = 0x2,     ///< the number of lines may have changed
    ChangeOneLine = 0x100,     ///< only the given line changed (else it and all lines below)
    ChangeLineFlags = 0x200,   ///< the flag word of the given line changed
    ChangeReset = 0x1000,      ///< the whole text was replaced
};
