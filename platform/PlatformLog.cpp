#include "PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {
std::mutex g_sinkMutex;
LogSink g_sink;
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    LogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

void logLine(const QString& line)
{
    LogSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace plat
