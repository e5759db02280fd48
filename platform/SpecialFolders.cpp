/*
 * Finds the path of a special folder, from QStandardPaths or, where the desktop has no such
 * folder, under the user's data folder. The raw path is chosen first, then stripped of its
 * trailing separator, then made on request. An empty string means failure at each stage.
 */
#include "platform/SpecialFolders.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QtCore/QStandardPaths>

namespace plat {

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

// A folder the desktop does not have, under the user's data folder.
QString ownFolder(const QString& relative)
{
    const QString data = writable(QStandardPaths::GenericDataLocation);
    // An empty data path must stay empty: joined with relative it would no longer read as a
    // failure.
    return data.isEmpty() ? QString() : joinPath(data, QStringLiteral("Varrick/") + relative);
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
    case SpecialFolder::SendTo:
        return ownFolder(QStringLiteral("SendTo"));
    case SpecialFolder::StartMenu:
        return ownFolder(QStringLiteral("Start Menu"));
    case SpecialFolder::Programs:
        return ownFolder(QStringLiteral("Start Menu/Programs"));
    }
    return {};
}

} // namespace

QString specialFolder(SpecialFolder which, bool create)
{
    const QString path = removeTrailingSeparator(locationOf(which));
    if (path.isEmpty())
        return {};
    // Without create the path is returned unchecked, so it may name a folder that does not exist.
    if (create && !makeFolderPath(path))
        return {};
    return path;
}

} // namespace plat
