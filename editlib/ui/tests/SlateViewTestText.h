#pragma once
// What the text view tests share: a buffer filled with lines as a file load fills it (CR LF
// between them), and a text position as text for assertion messages.
#include "editlib/buffer/SlateTextBuffer.h"
#include "editlib/buffer/TextPosition.h"

#include <QtCore/QStringList>

#include <string>

namespace slatetest {

inline void load(CSlateTextBuffer& buffer, const QStringList& lines)
{
    buffer.FreeAll();
    for (int i = 0; i < lines.size(); ++i)
        buffer.AppendLoadedLine(lines[i], i + 1 < lines.size() ? QStringView(u"\r\n") : QStringView());
    buffer.FinishLoad(0);
}

inline std::string Text(TextPosition p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

} // namespace slatetest
