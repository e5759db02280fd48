#pragma once
// A folder tree listed into a list of relative paths, and the report of the files that only
// one of two trees holds. Entries are taken in name order (case ignored, ties by code units),
// dot-files and dot-folders included; a symbolic link is listed as an entry of its own and
// never followed. Both step the progress window they are given (null: none) and run on the
// user-interface thread.
#include <QtCore/QString>
#include <QtCore/QStringList>

class ProgressSink;

/// Appends the entries of root/relative (root alone when relative is empty) to list, each as
/// a path relative to root: files as "relative/name" (or "name"), folders, with
/// includeFolders, as "relative/name/". With recursive each sub-folder's entries follow it at
/// once. With lowerCase the listed paths are lower-cased (the folders read are those named).
/// Each file steps progress (when given) with "Processing \n<name>..." (its Cancel is not
/// looked at).
void ListFolderTree(const QString& root, const QString& relative, QStringList& list, bool includeFolders,
                    bool lowerCase, bool recursive, ProgressSink* progress);

/// The report of the files (relative paths, compared exactly) that only the first or only the
/// second tree holds: per tree a heading "\nAdditional Files in <folder>:\n\n" and its extra
/// files one a line; count receives the number of extra files. Past maximum entries in all,
/// each further entry adds a "." (at most 49 per tree) and the dots end with a line end.
/// "There is no missing file!" when both trees hold the same files. When either path is not a
/// folder an error box names both and the result is "". progress (when given) is stepped
/// per listed, compared and reported file.
QString ReportExtraFiles(const QString& first, const QString& second, int& count, int maximum, ProgressSink* progress);
