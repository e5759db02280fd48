#pragma once
// The copy of a whole folder tree over another with an exclusion list, as the suite's programs
// copy a folder without progress: every file, dot-files and empty folders included, replacing
// files at the target (read-only ones too), keeping modification times and permission bits.
// Symbolic links are copied as links.
#include <QtCore/QString>
#include <QtCore/QStringList>

/// The exclusion list's file "Zandrel.exc" in the private temporary folder, created (mode
/// 0600, never through a link) when missing with one text a line: "$Zandrelundo" and the
/// undo backups' "$diffundo". An existing file is used as it is. "" when it cannot be made.
QString GetXCopyExclusionFile();
/// The texts of the exclusion list: the lines of GetXCopyExclusionFile, or the two built-in
/// texts when that file cannot be made or read.
QStringList GetXCopyExclusions();

/// Copies the tree below source into target (created when missing). An existing target first
/// has the read-only mark taken off everything below it. With useExclusions, every entry
/// whose path below source contains one of GetXCopyExclusions or "$diffundo" (the undo
/// backups, whatever the list holds; case ignored) is left out, with all below it. True when every other entry was copied; false (logged) for an empty
/// source or target, a source that is not a folder, a target inside the source, or any entry
/// that could not be copied.
bool XCopyDirectory(const QString& source, const QString& target, bool useExclusions);
