#pragma once
// Rules of the folder view's file operations that need no view: the names a paste or drop gives
// a copy, the checks that keep a folder from being copied into itself, and the characters a new
// name may not hold.
#include <QtCore/QString>

#include <functional>

/// Most " - Copy" names tried for one item before the paste gives up.
inline constexpr int kMaxCopyNames = 100;

/// The name a copy of base.ext takes in a folder where exists(name) tells which names are taken:
/// "base.ext" when free, else "base - Copy.ext", then "base - Copy (1).ext", "base - Copy (2).ext"
/// and so on. ext is the text after the last "." of the item's name (folders too), empty for
/// none. After kMaxCopyNames taken names the result is empty: no name is ever reused.
QString NextCopyName(const QString& base, const QString& ext, const std::function<bool(const QString&)>& exists);

/// Splits a name at its last "." into base and extension ("release.2" -> "release", "2"); a
/// name without a "." has an empty extension.
void SplitNameExtension(const QString& name, QString& base, QString& ext);

/// True when path is folder itself or lies below it: folder is a whole leading part of path,
/// followed by "/" or the end ("/data" holds "/data/x" but not "/database"). Trailing "/" of
/// either is ignored; case counts, as it does on the file system.
bool IsSameOrInside(const QString& path, const QString& folder);

/// True when name holds one of the characters \ / : * ? " < > |, which a new name may not hold.
bool HasIllegalNameCharacter(const QString& name);
