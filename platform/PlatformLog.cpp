/*
 * Hands each line to one swappable process-wide sink, or to stderr without one.
 */
#include "PlatformLog.h"

#include "ProcessHook.h"

#include <cstdio>

namespace plat {
namespace {

ProcessHook<LogSink>& logSink()
{
    // Built on first call, so static initialisers elsewhere can already log.
    static ProcessHook<LogSink> sink;
    return sink;
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    return logSink().set(std::move(sink));
}

void logLine(const QString& line)
{
    if (const LogSink sink = logSink().get())
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace plat
