/*
 * Walks a file's lines through the file's own read position, so nothing else may move that
 * position during a scan. Lines jumped over are still counted, which keeps the numbers right.
 */
#include "pellusk/core/match/LineScan.h"

#include "pellusk/core/match/ContentMatch.h"

namespace pellusk {

LineScan::LineScan(EncodedTextFile& file, const SearchTerm* term) : m_file(file)
{
    if (!term)
        return;
    bool ignoreCase = false;
    const QString required = term->RequiredText(ignoreCase);
    QByteArray bytes;
    // A required text that has no exact bytes leaves m_required unset, and every line is then
    // given.
    if (!required.isEmpty() && m_file.EncodeExactly(required, bytes))
        m_required.emplace(bytes, ignoreCase);
}

bool LineScan::Next(TextLineBytes& line)
{
    if (m_required) {
        const qsizetype hit = m_required->FindIn(m_file.Bytes(), m_file.NextOffset());
        if (hit < 0)
            return false;
        m_lineNumber += m_file.SkipTo(hit);
    }
    if (!m_file.NextLine(line))
        return false;
    ++m_lineNumber;
    return true;
}

} // namespace pellusk
