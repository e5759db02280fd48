#pragma once
// Path helpers with "/" as the one separator and "/" as the one root.
#include <QtCore/QString>

namespace plat {

inline constexpr QChar kPathSep = u'/';

/// a + "/" + b without doubling the separator; an empty part gives the other.
QString joinPath(const QString& a, const QString& b);
/// Folder part of a path without the trailing "/" (but "/" for a file in the root), "" when
/// the path has no "/".
QString parentPath(const QString& path);
/// Last name of a path ("" for "/"); a trailing "/" is ignored.
QString fileName(const QString& path);
/// Splits into folder (as parentPath) and name (as fileName).
void splitPath(const QString& path, QString& folder, QString& name);
/// Extension of the last name without the dot ("" when none; ".bashrc" has none).
QString extension(const QString& path);
/// The name without its extension and dot.
QString baseName(const QString& path);
/// "/" for an absolute path, "" for a relative one.
QString rootOf(const QString& path);
bool isRoot(const QString& path);
/// Removes trailing "/" characters, never turning "/" into "".
QString removeTrailingSeparator(const QString& path);
/// Adds "/" unless the path already ends with one (an empty path stays empty).
QString addTrailingSeparator(const QString& path);
/// Expands "%NAME%" from the environment (unknown names stay as written; "%%" is kept).
QString expandEnvironment(const QString& text);
/// The path with "." and ".." taken out by its text alone, never by looking at the disk: runs
/// of "/" become one, "." parts go, ".." removes the part before it ("/.." stays "/"; a relative
/// path keeps the ".." it cannot resolve), and a trailing "/" goes (but "/" stays "/"). So
/// "lnk/." is "lnk" (the link itself, not the folder it leads to) and "/tmp/.." is "/". An
/// empty path stays empty; a relative path that resolves to nothing becomes ".".
QString normalizePath(const QString& path);
/// Makes "\" separators of a path written the Windows way into "/".
QString toNativeSeparators(const QString& path);

} // namespace plat
