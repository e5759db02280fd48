/*
 * Reads a whole source file and hands it out line by line, and asks the user about a line that
 * could not be parsed. open() records where each line starts, in the decoded text or in the raw
 * bytes; next() cuts one line from the same store, so it may be called only after open() returned
 * true.
 */
#include "rondavy/core/RcsReaders.h"
#include "rondavy/core/RcsSourceText.h"

#include "Common/feedback/Messages.h"
#include "Common/text/FileTextFormat.h"

bool RcsLineReader::open(const QString& path)
{
    RcsSourceText source;
    m_bytes = QByteArray();
    if (!ReadRcsSourceText(path, source, &m_bytes))
        return false;
    m_fromBytes = source.text.isEmpty() && !m_bytes.isEmpty();
    m_text = std::move(source.text);
    m_starts.clear();
    // The text after the last line feed is a line only when it is not empty.
    const qsizetype size = m_fromBytes ? m_bytes.size() : m_text.size();
    // "a\nb\n" gives the starts 0 and 2; the next start would be 4, the size, so no empty last
    // line is added. Empty lines in between do count.
    for (qsizetype start = 0; start < size;) {
        m_starts.push_back(start);
        const qsizetype lf = m_fromBytes ? m_bytes.indexOf('\n', start) : m_text.indexOf(u'\n', start);
        start = lf < 0 ? size : lf + 1;
    }
    m_pos = 0;
    m_lineNumber = 0;
    return true;
}

bool RcsLineReader::next(QString& raw, QString& trimmed)
{
    if (m_pos >= qsizetype(m_starts.size()))
        return false;
    const qsizetype start = m_starts[size_t(m_pos)];
    if (m_fromBytes) {
        qsizetype end = m_pos + 1 < qsizetype(m_starts.size()) ? m_starts[size_t(m_pos + 1)] : m_bytes.size();
        // As the text read otherwise: the CR of a CR LF pair goes with the LF, then one more
        // CR at the end of the line.
        if (end > start && m_bytes[end - 1] == '\n') {
            --end;
            if (end > start && m_bytes[end - 1] == '\r')
                --end;
        }
        // So "ab\r\r\n" comes out as "ab". Each step checks end > start, which keeps an empty line
        // from reaching back into the line before it.
        if (end > start && m_bytes[end - 1] == '\r')
            --end;
        raw = QString::fromLatin1(m_bytes.constData() + start, end - start);
    } else {
        qsizetype end = m_pos + 1 < qsizetype(m_starts.size()) ? m_starts[size_t(m_pos + 1)] : m_text.size();
        if (end > start && m_text[end - 1] == u'\n')
            --end;
        if (end > start && m_text[end - 1] == u'\r')
            --end;
        raw = m_text.mid(start, end - start);
    }
    ++m_pos;
    trimmed = raw.trimmed();
    // Counts from 1, so after a call it is the number of the line just returned.
    ++m_lineNumber;
    return true;
}

bool AskTakeLineAsComment(const QString& path, int lineNumber, const QString& line)
{
    const QString text = FormatString(
        "Problem occurred when parsing the inputfile (%s);\nLine #:%d\n\t%s\n\nDo you like to consider that line as a "
        "comment and \ntreat the remaining lines the same way when encountering this situation?\nIf you answer 'No', "
        "this merging will be aborted.",
        path, lineNumber, line);
    // The key comes from a fixed string, not from the message, so it is the same for every file
    // and line. Any answer but Yes counts as a refusal.
    const int answer = AppMessageBox(text, MB_YESNO | MB_ICONSTOP | MBF_REMEMBER_MESSAGE,
                                     GetStringCodeSum(QStringLiteral("Rcs_comment_question")));
    return answer == IDYES;
}
