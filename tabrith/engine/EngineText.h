#pragma once
// The crossing between the engine core's byte strings and Qt's text: paths go to the core as
// the file system's bytes (plat::encodePath), and its failure texts come back through
// plat::decodePath, so that a path's bytes that are not valid UTF-8 read as they do in the
// path's own text.
#include "tabrith/engine/base/LineReader.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <string>

/// The bytes of path for the engine core; empty for a path that names no file.
std::string EnginePath(const QString& path);
/// A text of the engine core (a failure text, a path) as text.
QString EngineText(const std::string& text);
/// Gives a file its bytes from memory instead of from a path (tests, fuzzing).
void SetEngineFileBytes(EngineFile& file, const QByteArray& bytes);
