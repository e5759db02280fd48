#pragma once
// Everything a benchmarked program writes goes below one folder: its registry, its log and
// temporary files, so that a run never touches the user's own settings.

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdio>

#include <cstdlib>

namespace bench {

inline void UseSandbox(const QString& base)
{
    const auto put = [](const char* name, const QString& value) {
        ::setenv(name, plat::encodePath(value).constData(), 1);
    };
    for (const char* sub : {"config", "xdg", "data", "cache", "tmp"})
        QDir().mkpath(base + u'/' + QLatin1String(sub));
    put("XDG_CONFIG_HOME", base + QStringLiteral("/config"));
    put("XDG_CONFIG_DIRS", base + QStringLiteral("/xdg"));
    put("XDG_DATA_HOME", base + QStringLiteral("/data"));
    put("XDG_CACHE_HOME", base + QStringLiteral("/cache"));
    put("TMPDIR", base + QStringLiteral("/tmp"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    plat::Registry::resetCache();
}

/// The name of a benchmark's own folder below the system's temporary folder.
inline QString SandboxTemplate()
{
    return QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX");
}

/// Makes base the folder below which everything the benchmark writes goes; false, with a
/// message, when it could not be made.
inline bool UseSandbox(const QTemporaryDir& base)
{
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return false;
    }
    UseSandbox(base.path());
    return true;
}

} // namespace bench
