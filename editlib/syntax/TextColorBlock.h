#pragma once
// The line parser contract. Syntax colouring works one line at a time: a parser reads one line
// and the parse state that held at its start (the cookie), writes the colour blocks of the line
// and returns the cookie that holds at the start of the next line. The caller keeps one cookie
// per line; a line's cookie depends only on the lines before it.
//
// A cookie is 0 in the plain state; each set bit is an open construct that continues into the
// next line, its meaning private to each parser (the C parser: 0x1 line comment, 0x2
// preprocessor line, 0x4 block comment, 0x8 string, 0x10 character literal).
#include <QtCore/QtGlobal>

/// Colour slots of the colour table (SyntaxColors). The parsers write the text slots 3 and
/// 7 to 13, 18 and 19, always with the background slot 2.
enum EditColorIndex : int {
    ColorUnused = 0,
    ColorBackground = 1,          ///< right of each line's end and below the last line
    ColorTextBackground = 2,    ///< text background
    ColorNormalText = 3,
    ColorSelectionMargin = 4,
    ColorSelectedBackground = 5,
    ColorSelectedText = 6,
    ColorKeyword = 7,        ///< first keyword list; the only slot drawn bold
    ColorFunctionName = 8,       ///< an identifier followed by an opening parenthesis
    ColorComment = 9,
    ColorNumber = 10,
    ColorOperator = 11,
    ColorString = 12,        ///< string or character literal
    ColorPreprocessor = 13,
    ColorPane14 = 14,        ///< 14 to 17: colours of the compare pane
    ColorPane15 = 15,
    ColorPane16 = 16,
    ColorPane17 = 17,
    ColorUserList1 = 18,         ///< first user keyword list
    ColorUserList2 = 19,         ///< second user keyword list
    ColorDiffUnchanged = 20,
    ColorSelectedDiffUnchanged = 21,
    ColorDiffChanged = 22,
    ColorSelectedDiffChanged = 23,
    ColorIndexCount = 24,
};

/// One colour block: from code unit position up to the next block's position the
/// text has colour slot colorIndex on background slot backgroundIndex. Blocks of a line lie in
/// non-decreasing position order; of two at one position the later decides.
struct TextColorBlock {
    qint32 position = 0;
    qint32 colorIndex = ColorNormalText;
    qint32 backgroundIndex = ColorTextBackground;
    bool operator==(const TextColorBlock&) const = default;
};

/// A line parser. Arguments: the cookie at the start of the line; the line's code units
/// (length of them, without its line end; chars may be null when length is 0); the blocks, or
/// null to compute the cookie only; the number of blocks already in the array. The caller puts
/// in one first block (0, 3, 2) with count 1 and gives room for LineParserBlockCapacity(length)
/// blocks; the parser appends and raises the count, never beyond that room. A parser reads
/// only the length code units given and keeps no state between calls.
/// Result: the cookie at the start of the next line. A caller that wants the blocks of a part
/// of the line only gives them no room but a TextColorBlockWindow (TextColorBlockWindow.h).
using LineParser = quint32 (*)(quint32 cookie, const char16_t* chars, int length,
                               TextColorBlock* blocks, int& blockCount);

/// Room a caller gives for the blocks of a line of length code units: three per code unit and
/// three more.
constexpr int LineParserBlockCapacity(int length)
{
    return 3 * (length > 0 ? length : 0) + 3;
}
