#pragma once
// Helpers of the buffer tests: a view that records what it is told, buffers filled from a
// short description, and a description of a buffer's lines to compare with.
#include "editlib/buffer/GhostTextBuffer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>
#include <vector>

namespace edittest {

/// One BufferChanged call.
struct Notice {
    ITextBufferView* source = nullptr;
    unsigned flags = 0;
    int line = 0;
    bool hasContext = false;
    TextPosition contextStart;
    TextPosition contextEnd;
};

class RecordingView : public ITextBufferView {
public:
    void BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line) override
    {
        Notice notice{source, flags, line, context != nullptr, {}, {}};
        if (const auto* insert = dynamic_cast<const CInsertContext*>(context)) {
            notice.contextStart = insert->m_start;
            notice.contextEnd = insert->m_end;
        } else if (const auto* remove = dynamic_cast<const CDeleteContext*>(context)) {
            notice.contextStart = remove->m_start;
            notice.contextEnd = remove->m_end;
        }
        notices.push_back(notice);
    }
    void AfterEditOperation(int action, const QString& text) override { afterEdits.push_back({action, text}); }

    struct AfterEdit {
        int action;
        QString text;
    };
    std::vector<Notice> notices;
    std::vector<AfterEdit> afterEdits;
};

/// Fills the buffer as a file load does. Each entry is a line with its line end written as
/// "\r" / "\n"; an entry "~" is a ghost line.
inline void fill(CSlateTextBuffer& buffer, std::initializer_list<const char*> lines, int crlfMode = 0)
{
    buffer.FreeAll();
    std::vector<int> ghosts;
    int index = 0;
    for (const char* entry : lines) {
        const QString text = QString::fromUtf8(entry);
        if (text == u"~") {
            buffer.AppendLoadedLine(QStringView(), QStringView());
            ghosts.push_back(index);
        } else {
            const int eol = LineStore::eolLengthOf(text);
            buffer.AppendLoadedLine(QStringView(text).chopped(eol), QStringView(text).right(eol));
        }
        ++index;
    }
    buffer.FinishLoad(crlfMode);
    for (const int line : ghosts)
        buffer.SetLineFlag(line, LineFlagGhost, true, false, false);
}

/// The lines as "text\r\n|~|text": line ends escaped, ghost lines as "~".
inline QString describe(const CSlateTextBuffer& buffer)
{
    QStringList parts;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        if (buffer.GetLineFlags(line) & LineFlagGhost) {
            parts << (buffer.GetFullLineLength(line) == 0 ? QStringLiteral("~") : QStringLiteral("~!"));
            continue;
        }
        QString text = buffer.GetLineText(line).toString() + buffer.GetLineEol(line).toString();
        text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        parts << text;
    }
    return parts.join(u'|');
}

/// The text of the real lines, each with its own line end.
inline QString realText(const CGhostTextBuffer& buffer)
{
    QString text;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        if (!buffer.IsGhostLine(line))
            text += buffer.GetLineText(line).toString() + buffer.GetLineEol(line).toString();
    }
    return text;
}

} // namespace edittest
