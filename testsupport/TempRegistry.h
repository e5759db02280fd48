#pragma once
// A registry of the test's own: XDG_CONFIG_HOME and XDG_CONFIG_DIRS point into a temporary
// folder for the fixture's lifetime, so HKCU and HKLM are fresh files there. The previous
// values come back (and the registry cache is dropped) when it ends.
#include "testsupport/TempDir.h"
#include <QtCore/QByteArray>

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
    QByteArray m_oldHome, m_oldDirs;
    bool m_hadHome = false, m_hadDirs = false;
};

} // namespace testsupport
