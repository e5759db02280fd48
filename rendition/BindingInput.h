#pragma once
// The binding input text file: one keyword line each, telling which documents go into a bound
// PDF and under which outline levels.
//
//   # comment                     (and empty lines)
//   NODE Title of a level         opens an outline level ("NODE" alone: the title "NODE")
//   FILE "path" Optional title    one document (no title: its file name)
//   ENDNODE                       closes the level of the matching NODE
//   RELPATH "folder"              base folder of the relative FILE paths that follow
//
// Keywords in any case, with or without a trailing colon. The keyword ends at a blank or a
// double quote. After a FILE value (or a NODE keyword) a "#" starts a comment, unless it
// directly follows the quote. Lines end with LF or CR LF; the text is UTF-8.
//
// A relative FILE or RELPATH value is taken against the last RELPATH, else against the folder
// of the input file itself, never against the current folder of the process.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

/// Line codes of ps_ParseInputLine.
enum BindingLineCode : int {
    BL_NODE = 1,
    BL_FILE = 2,
    BL_ENDNODE = 3,
    BL_RELPATH = 4,
    BL_COMMENT = 5,
    BL_FILE_MISSING = -2,   ///< FILE whose document does not exist (or is a folder)
    BL_FILE_EMPTY = -3,     ///< FILE without a value in double quotes
    BL_RELPATH_MISSING = -4,
    BL_RELPATH_EMPTY = -5,
    BL_UNKNOWN = -9,
};

/// What ps_ParseInputLine found on one line.
struct BindingLine {
    int type = 0;         ///< 1 NODE, 2 FILE (also set for a FILE line that fails)
    int childCount = 0;   ///< NODE: FILE and NODE lines directly below it in the text
    QString title;        ///< outline title
    QString path;         ///< FILE: the resolved document path
};

/// The lines of a binding input text (LF or CR LF ends, a last line without an end counts).
QStringList SplitBindingLines(const QByteArray& text);

/// The lines of a binding input text with what each NODE line needs of the lines below it,
/// counted once for the whole text (a NODE line's count is read, not searched for, however
/// deep the nesting).
class BindingText {
public:
    explicit BindingText(QStringList lines);
    const QStringList& lines() const { return m_lines; }
    int size() const { return int(m_lines.size()); }
    /// For a line that begins with NODE: the lines that begin with FILE or NODE directly below
    /// it, up to its ENDNODE or the end of the text (comments and empty lines not counted; so
    /// "FILES" counts as a FILE line); 0 for every other line.
    int childCount(int index) const;

private:
    QStringList m_lines;
    std::vector<int> m_childCounts;
};

/// Parses line index of text (1-based line number index + 1). baseFolder is the folder of
/// relative paths (in/out: RELPATH replaces it; it always ends with "/"). Returns a
/// BindingLineCode.
int ps_ParseInputLine(const BindingText& text, int index, BindingLine& out, QString& baseFolder);

/// The message of a failing line code ("Line #%d: %s\n\t...\n"); "" for a good code.
QString BindingLineMessage(int code, int lineNumber, const QString& line, const QString& baseFolder,
                           const QString& path);

/// Reads a binding input text file whole. Only a regular file is read (a FIFO is refused, never
/// waited on). False with the message to show in errorText: "Failed to open the input text-file
/// %s.", and for what is no regular file a line saying so.
bool ReadBindingInputFile(const QString& inputFile, QByteArray& text, QString* errorText);

/// Checks every line of the file: "" when all are valid, else the message of the first bad
/// line (or ReadBindingInputFile's message when it cannot be read).
QString ps_CheckInputSyntax(const QString& inputFile);
/// The same on a text already read; inputFolder is the folder of relative paths.
QString CheckBindingText(const QByteArray& text, const QString& inputFolder);
