#pragma once
// A registry of the test's own: XDG_CONFIG_HOME and XDG_CONFIG_DIRS point into a temporary
// folder for the fixture's lifetime, so HKCU and HKLM are fresh files there. The previous
// values come back (and the registry cache is dropped) when it ends.
#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace testsupport {

class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    QString configHome() const { return m_dir.file("config"); }
    QString configDir() const { return m_dir.file("xdg"); }

private:
    TempDir m_dir;
    ScopedEnv m_home{"XDG_CONFIG_HOME", plat::encodePath(configHome())};
    ScopedEnv m_dirs{"XDG_CONFIG_DIRS", plat::encodePath(configDir())};
};

} // namespace testsupport
