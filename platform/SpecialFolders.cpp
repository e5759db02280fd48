#include "platform/SpecialFolders.h"
#include "platform/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace plat {

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

QString locationOf(SpecialFolder which)
{
    switch (which) {
    case SpecialFolder::Home:
        return writable(QStandardPaths::HomeLocation);
    case SpecialFolder::Desktop:
        return writable(QStandardPaths::DesktopLocation);
    case SpecialFolder::Documents:
        return writable(QStandardPaths::DocumentsLocation);
    case SpecialFolder::LocalAppData:
        return writable(QStandardPaths::GenericDataLocation);
    case SpecialFolder::AppData:
        return writable(QStandardPaths::GenericConfigLocation);
    case SpecialFolder::SendTo: {
        const QString data = writable(QStandardPaths::GenericDataLocation);
        return data.isEmpty() ? QString() : joinPath(data, QStringLiteral("Varrick/SendTo"));
    }
    case SpecialFolder::StartMenu:
    case SpecialFolder::Programs:
        return writable(QStandardPaths::ApplicationsLocation);
    }
    return {};
}

} // namespace

QString specialFolder(SpecialFolder which, bool create)
{
    const QString path = removeTrailingSeparator(locationOf(which));
    if (path.isEmpty())
        return {};
    if (create && !QDir().mkpath(path))
        return {};
    return path;
}

} // namespace plat
