#include "rondavy/core/RcsReaders.h"
#include "rondavy/core/RcsSourceText.h"

#include "Common/feedback/Messages.h"
#include "Common/text/FileTextFormat.h"

bool RcsLineReader::open(const QString& path)
{
    RcsSourceText source;
    if (!ReadRcsSourceText(path, source))
        return false;
    m_lines = source.text.split(u'\n');
    // The text after the last line feed is a line only when it is not empty.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    for (QString& line : m_lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    m_pos = 0;
    m_lineNumber = 0;
    return true;
}

bool RcsLineReader::next(QString& raw, QString& trimmed)
{
    if (m_pos >= m_lines.size())
        return false;
    raw = m_lines[m_pos++];
    trimmed = raw.trimmed();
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
    const int answer = AppMessageBox(text, MB_YESNO | MB_ICONSTOP | MBF_REMEMBER_MESSAGE,
                                     GetStringCodeSum(QStringLiteral("Rcs_comment_question")));
    return answer == IDYES;
}
