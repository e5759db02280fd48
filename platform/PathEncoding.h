#pragma once
// The one crossing between a path as text (QString) and the file system's bytes: every call
// that hands a path to the system, and every name the system gives back, goes through these
// two functions, so that the mapping is decided here alone.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// The bytes to give the file system for path.
QByteArray encodePath(const QString& path);
/// The text of a path or name as the file system gives it.
QString decodePath(const QByteArray& bytes);

} // namespace plat
