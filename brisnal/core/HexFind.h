#pragma once
// Finding a byte string in one side: as hex digits or as text in the system's ANSI code page,
// forwards or backwards from a position, wrapping round once, with or without regard to case.
#include "brisnal/core/PieceBuffer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace brisnal {

/// The value of a hex digit (either case), -1 for any other character.
int HexDigitValue(QChar c);

enum FindType { kFindHex = 0, kFindAscii = 1 };

/// The bytes a find text stands for. Hex: every blank (space, tab, line break) removed, a last
/// odd digit dropped, then two digits a byte; a text holding any other character than hex
/// digits and blanks gives no bytes. ASCII: the text in the system's ANSI code page.
QByteArray FindPattern(int type, const QString& text);

/// The view's FindBytes: searches buffer for the pattern of text. Forwards from the start when
/// fromCurrent is false, else from position + 1; backwards gives the last match before
/// position, or when none the last match after it. The search wraps once, and only when
/// position is not 0. On a hit sets position to its offset and returns the pattern's length;
/// returns 0 when nothing was found (position unchanged).
int FindBytes(int type, const QString& text, const PieceBuffer& buffer, qint64& position, bool forward,
              bool fromCurrent, bool matchCase);

/// The status text of a find (ShowFindResult), without the trailing blanks: found gives
/// "Find (ASCII string) \"text\"" with ", Match case" and ", Backwards" as they apply; not
/// found "The following specified ASCII string was not found: text" (or "Hex").
QString FindResultText(const QString& text, int type, bool matchCase, bool forward, bool found);

} // namespace brisnal
