#pragma once
// The texts of the two result lists without widgets: the order of the file list by the kind of
// each column, the rows of the lines list from a file's matched lines, the parts of a line that
// the lines list paints as matches, and the arguments that open a result in the text compare
// program at its line.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellusk {

/// File list columns.
enum ResultColumn { kColName = 0, kColMatches = 1, kColFolder = 2, kColSize = 3, kColDate = 4 };

/// CompareItems: -1, 0 or 1 for the texts a and b of column in the given order. Empty texts come
/// first ascending; counts (column 1) compare as numbers without their ","; sizes (3) as byte
/// counts with their unit; dates (4, "MM/DD/YYYY HH:MM") by year, month, day, then the time;
/// other columns as texts with case ignored.
int CompareItems(const QString& a, const QString& b, int column, bool ascending);

/// One row of the lines list.
struct LineRow {
    QString number;
    QString text;
};
/// Longest line text the lines list shows before " ..." (a refresh after an edit shows all).
inline constexpr int kMaxShownLine = 300;
/// The rows of SearchFileContent's "%d:%s\n" pieces (pieces without ":" left out); each text
/// without trailing blanks, cut to kMaxShownLine characters plus " ..." when cut is set.
std::vector<LineRow> ParseMatchedLines(const QString& matchedLines, bool cut);

/// A part of a drawn line.
struct LinePiece {
    qsizetype start = 0;
    qsizetype length = 0;
    bool match = false;
};
/// The plain and matching parts of line from left to right. text is strHighlightText with the
/// dialog's flags, or with booleanOperators the terms of key's boolean expression in the order
/// of their highlight records. A term not found again, or a hit of length 0, ends the hits.
std::vector<LinePiece> HighlightPieces(const QString& line, const QString& text, const QString& key, int flags,
                                       bool booleanOperators);

/// ExpandTabs: every tab becomes count blanks.
QString ExpandTabs(const QString& text, int count);
/// SplitPath: folder and name around the last "/"; false with both empty when there is none.
bool SplitPath(const QString& path, QString& folder, QString& name);

/// The key the text compare program searches after a double click on a line: searchText,
/// lower-cased unless flags has match case; with the regular-expression flag the shorthand
/// escapes written out for the text compare program's pattern syntax.
QString LaunchSearchKey(const QString& searchText, int flags);
/// The option of a double click on a line: "-LINE:" and the line's number.
QString LineOption(const QString& lineNumber);
/// The switch that opens the text compare program at a line: the option, then, when the key
/// is not empty and the boolean operators are off, the key in double quotes and the flags as
/// four digits. The switch is one argument, so nothing in the key needs escaping.
QString LineSwitch(const QString& option, const QString& key, int flags, bool booleanOperators);
/// The text compare program's arguments for a file: the switch (when not empty), "--", the file.
QStringList TabrithArguments(const QString& file, const QString& lineSwitch);

} // namespace pellusk
