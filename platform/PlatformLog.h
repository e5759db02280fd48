#pragma once
// Where the platform layer reports problems (a malformed hive, a refused temp folder).
// Standard error by default; the common library points it at the program log.
#include <QtCore/QString>
#include <functional>

namespace plat {
using LogSink = std::function<void(const QString& line)>;
/// Replaces the sink; an empty function restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);
void logLine(const QString& line);
}
