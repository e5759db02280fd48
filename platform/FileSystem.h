#pragma once
// The calls on paths that Qt's file classes would otherwise make (the current folder, absolute
// and canonical paths, folder chains), made with the system's own calls on the bytes of
// PathEncoding.h, so that a name that is not valid UTF-8 is reached like any other.
#include <QtCore/QString>

namespace plat {

/// The current folder; "" when it cannot be read.
QString currentFolder();
/// path made absolute against the current folder and normalised by its text (normalizePath):
/// nothing on the disk is looked at. An empty path stays empty.
QString absolutePath(const QString& path);
/// The path with every link and "." and ".." resolved on the disk; "" when it does not exist.
QString canonicalPath(const QString& path);
/// The target of a symbolic link as written in the link; "" when path is no link.
QString linkTarget(const QString& path);
/// Creates path and every missing folder above it (mode 0777 less the creation mask). True
/// when path is a folder afterwards (also when it was one already); false (errno set) else.
bool makeFolderPath(const QString& path);

} // namespace plat
