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

/// Parses lines[index] (1-based line number index + 1). baseFolder is the folder of relative
/// paths (in/out: RELPATH replaces it; it always ends with "/"). Returns a BindingLineCode.
int ps_ParseInputLine(const QStringList& lines, int index, BindingLine& out, QString& baseFolder);

/// The message of a failing line code ("Line #%d: %s\n\t...\n"); "" for a good code.
QString BindingLineMessage(int code, int lineNumber, const QString& line, const QString& baseFolder,
                           const QString& path);

/// Checks every line of the file: "" when all are valid, else the message of the first bad
/// line (or "Failed to open the input text-file %s." when it cannot be read).
QString ps_CheckInputSyntax(const QString& inputFile);
/// The same on a text already read; inputFolder is the folder of relative paths.
QString CheckBindingText(const QByteArray& text, const QString& inputFolder);
