#pragma once
// Where inside a changed line pair the two lines differ: one range per side, found by
// peeling equal characters off both ends of the lines, honouring the white-space mode and
// the case option of the compare.
#include <QtCore/QStringView>

namespace stringdiffs {

/// Character positions (0-based, inclusive) of the differing part of each line. Both begins
/// -1: the lines are equal under the options. A side whose end lies below its begin has an
/// empty changed part at its begin (the other side holds inserted characters there); a
/// begin of -1 on one side only marks an empty part at the start of that line.
/// whitespaceMode: 0 white space compares, 1 a change in its amount is ignored, 2 it is
/// ignored altogether.
void FindDiffBounds(QStringView left, QStringView right, bool caseSensitive, int whitespaceMode,
                    int& leftBegin, int& rightBegin, int& leftEnd, int& rightEnd);

} // namespace stringdiffs
