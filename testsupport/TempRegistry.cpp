#include "testsupport/TempRegistry.h"

#include "platform/Registry.h"
#include <QtCore/QDir>

namespace testsupport {

TempRegistry::TempRegistry()
{
    m_hadHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    m_oldHome = qgetenv("XDG_CONFIG_HOME");
    m_oldDirs = qgetenv("XDG_CONFIG_DIRS");
    QDir().mkpath(configHome());
    QDir().mkpath(configDir());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", configDir().toLocal8Bit());
    plat::Registry::resetCache();
}

TempRegistry::~TempRegistry()
{
    if (m_hadHome) qputenv("XDG_CONFIG_HOME", m_oldHome); else qunsetenv("XDG_CONFIG_HOME");
    if (m_hadDirs) qputenv("XDG_CONFIG_DIRS", m_oldDirs); else qunsetenv("XDG_CONFIG_DIRS");
    plat::Registry::resetCache();
}

} // namespace testsupport
