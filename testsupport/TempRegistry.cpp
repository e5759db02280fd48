#include "testsupport/TempRegistry.h"

#include "platform/Registry.h"
#include <QtCore/QDir>

namespace testsupport {

TempRegistry::TempRegistry()
{
    QDir().mkpath(configHome());
    QDir().mkpath(configDir());
    plat::Registry::resetCache();
}

TempRegistry::~TempRegistry()
{
    // The members put the variables back after this; nothing reads a hive in between.
    plat::Registry::resetCache();
}

} // namespace testsupport
