/*
 * Reads binding input text and checks it line by line. The bytes are split into lines, BindingText
 * counts the children of each NODE in one pass, and ps_ParseInputLine then classifies single
 * lines. The base folder is the state carried between those calls: a RELPATH line changes it for
 * later lines, so lines must be parsed in order with the same variable. Checking stops at the
 * first negative code and turns it into a message.
 */
#include "rendition/BindingInput.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"

#include <cerrno>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <utility>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

/// The keyword token and the position just after the delimiter that ended it.
QString Keyword(const QString& line, qsizetype* restStart)
{
    qsizetype end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != u'"')
        ++end;
    *restStart = end < line.size() ? end + 1 : end;
    // The quote ends the keyword as a blank does, so FILE"a.pdf" still yields FILE.
    return line.left(end).toUpper();
}

bool IsKeyword(const QString& token, const char* word)
{
    const QString plain = QString::fromLatin1(word);
    return token == plain || token == plain + u':';
}

/// The title of a rest of the line: cut before a comment "#" that is not its first character.
QString TitleOf(const QString& rest)
{
    // The search starts at 1, so "#1 Report" stays whole while "Report # draft" becomes "Report".
    const qsizetype hash = rest.indexOf(u'#', 1);
    return (hash > 0 ? rest.left(hash) : rest).trimmed();
}

/// The value between the first two double quotes; false without a first quote.
bool QuotedValue(const QString& line, QString* value, qsizetype* afterClose)
{
    const qsizetype open = line.indexOf(u'"');
    if (open < 0)
        return false;
    const qsizetype close = line.indexOf(u'"', open + 1);
    if (close < 0) {
        *value = line.mid(open + 1);
        *afterClose = line.size();
    } else {
        *value = line.mid(open + 1, close - open - 1);
        *afterClose = close + 1;
    }
    return true;
}

// With base "/in/", the value "./docs/../a.pdf" becomes "/in/a.pdf". The base must end with a
// slash, because the value is appended directly.
QString Resolved(QString value, const QString& baseFolder)
{
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    if (value.startsWith(QLatin1String("./")))
        value.remove(0, 2);
    return QDir::cleanPath(baseFolder + value);
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// Lines keep their blanks; only the line end is removed, so indexes match the line numbers in
// messages.
QStringList SplitBindingLines(const QByteArray& text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    // The split leaves an empty piece after a final LF: "a\nb\n" gives "a", "b" and "", and the
    // last is no line.
    if (text.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// For NODE, FILE, NODE, FILE, ENDNODE, ENDNODE the outer NODE counts 2 and the inner 1.
BindingText::BindingText(QStringList lines) : m_lines(std::move(lines)), m_childCounts(size_t(m_lines.size()), 0)
{
    // One pass with the open NODE lines on a stack: a line counts for the NODE on top, which an
    // ENDNODE closes. The lines are tested by their starts as the keywords are.
    std::vector<int> open;
    for (int i = 0; i < size(); ++i) {
        const QString line = m_lines[i].trimmed().toUpper();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QLatin1String("ENDNODE"))) {
            // An ENDNODE without an open NODE changes nothing; popping an empty vector would be
            // undefined behaviour.
            if (!open.empty())
                open.pop_back();
        } else if (line.startsWith(QLatin1String("FILE"))) {
            if (!open.empty())
                ++m_childCounts[size_t(open.back())];
        } else if (line.startsWith(QLatin1String("NODE"))) {
            // Counted for the parent before the push, or the NODE would count as its own child.
            if (!open.empty())
                ++m_childCounts[size_t(open.back())];
            open.push_back(i);
        }
    }
}

int BindingText::childCount(int index) const
{
    return index >= 0 && index < size() ? m_childCounts[size_t(index)] : 0;
}

int ps_ParseInputLine(const BindingText& text, int index, BindingLine& out, QString& baseFolder)
{
    // An index outside the text gives an empty string and so returns BL_COMMENT; out is left
    // untouched for comments.
    const QString line = text.lines().value(index).trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
        return BL_COMMENT;
    out = BindingLine();
    qsizetype restStart = 0;
    const QString keyword = Keyword(line, &restStart);
    if (IsKeyword(keyword, "RELPATH")) {
        QString value;
        qsizetype after = 0;
        if (!QuotedValue(line, &value, &after) || value.isEmpty())
            return BL_RELPATH_EMPTY;
        // Replaced even when the folder turns out to be missing, since the BL_RELPATH_MISSING
        // message prints the new baseFolder.
        baseFolder = WithSlash(Resolved(value, baseFolder));
        return QFileInfo(baseFolder).isDir() ? BL_RELPATH : BL_RELPATH_MISSING;
    }
    if (IsKeyword(keyword, "ENDNODE"))
        return BL_ENDNODE;
    if (IsKeyword(keyword, "FILE")) {
        out.type = BL_FILE;
        QString value;
        qsizetype after = 0;
        if (!QuotedValue(line, &value, &after))
            return BL_FILE_EMPTY;
        value.remove(u'"');
        out.path = Resolved(value, baseFolder);
        out.title = TitleOf(line.mid(after));
        // No title after the closing quote: "/in/a.pdf" gets the title "a.pdf".
        if (out.title.isEmpty())
            out.title = QFileInfo(out.path).fileName();
        const QFileInfo info(out.path);
        // An empty value (FILE "") resolves to the base folder itself and is reported as missing,
        // whereas a line without quotes gives BL_FILE_EMPTY.
        return value.isEmpty() || !info.isFile() || !info.isReadable() ? BL_FILE_MISSING : BL_FILE;
    }
    if (IsKeyword(keyword, "NODE")) {
        out.type = BL_NODE;
        out.title = TitleOf(line.mid(restStart));
        if (out.title.isEmpty())
            out.title = QStringLiteral("NODE");
        out.childCount = text.childCount(index);
        return BL_NODE;
    }
    return BL_UNKNOWN;
}

QString BindingLineMessage(int code, int lineNumber, const QString& line, const QString& baseFolder,
                           const QString& path)
{
    switch (code) {
    case BL_UNKNOWN:
        return FormatString("Line #%d: %s\n\tUnknown syntax.\n", lineNumber, line);
    case BL_RELPATH_EMPTY:
        return FormatString("Line #%d: %s\n\tRELPATH is empty.\n", lineNumber, line);
    case BL_RELPATH_MISSING:
        return FormatString("Line #%d: %s\n\tRELPATH %s doesn't exist.\n", lineNumber, line, baseFolder);
    case BL_FILE_EMPTY:
        return FormatString("Line #%d: %s\n\tFILE is empty.\n", lineNumber, line);
    case BL_FILE_MISSING:
        return FormatString("Line #%d: %s\n\tFile %s doesn't exist.\n", lineNumber, line, path);
    default:
        return {};
    }
}

QString CheckBindingText(const QByteArray& bytes, const QString& inputFolder)
{
    const BindingText text(SplitBindingLines(bytes));
    // Lives outside the loop so that each RELPATH holds for the lines after it.
    QString baseFolder = WithSlash(inputFolder);
    for (int i = 0; i < text.size(); ++i) {
        BindingLine parsed;
        const int code = ps_ParseInputLine(text, i, parsed, baseFolder);
        // Failing codes are the negative ones; i + 1 makes the number 1-based.
        if (code < 0)
            return BindingLineMessage(code, i + 1, text.lines()[i].trimmed(), baseFolder, parsed.path);
    }
    return {};
}

bool ReadBindingInputFile(const QString& inputFile, QByteArray& text, QString* errorText)
{
    // The error that stands when the name is empty and no open is tried.
    int error = ENOENT;
    plat::UniqueFd fd;
    if (!inputFile.isEmpty())
        fd = plat::openForContent(inputFile, true, error);
    // The read's result replaces error, so the check below sees whichever step failed last.
    if (fd.get() >= 0 && (error = plat::readFromDescriptor(fd.get(), -1, text)) == 0)
        return true;
    // A failed read may have left part of the content; the caller gets an empty text with the
    // message.
    text.clear();
    *errorText = FormatString("Failed to open the input text-file %s.", inputFile);
    if (error == plat::kNotRegularFileError)
        *errorText += QStringLiteral("\nIt is not a regular file (a pipe, socket or device): it is not read.");
    return false;
}

QString ps_CheckInputSyntax(const QString& inputFile)
{
    LogPrintf("ps_CheckInputSyntax:: Entering...");
    QByteArray text;
    QString message;
    if (!ReadBindingInputFile(inputFile, text, &message)) {
        LogPrintf("ps_CheckInputSyntax::Error: %s", message);
        return message;
    }
    // The input file's own folder is the starting base, made absolute here.
    const QString result = CheckBindingText(text, QFileInfo(inputFile).absolutePath());
    if (!result.isEmpty())
        LogPrintf("ps_CheckInputSyntax::Error: %s", result);
    // The 1 or -1 is only logged; callers tell success by the empty string.
    LogPrintf("ps_CheckInputSyntax:: Leaving with return code[%d]...", result.isEmpty() ? 1 : -1);
    return result;
}
