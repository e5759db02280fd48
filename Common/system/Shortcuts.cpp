/*
 * Writes, removes and reads .desktop link files, and opens pages of the online help. The SendTo
 * and Start menu updates check the link name, find their base folder and hand the joined path to
 * CreateShortcut, which does the deleting and writing for both. Callers get a ShortcutResult code,
 * while the text of a failed write goes to the log. The help functions share no state with the
 * links: OpenOnlineHelp starts xdg-open only with an address that OnlineHelpAddress has built and
 * checked.
 */
#include "Common/system/Shortcuts.h"

#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/DesktopFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

// The file name of a link: the last path part, with ".desktop" in place of ".lnk" or added.
QString linkFileName(const QString& linkName)
{
    // Folder parts of the given name are dropped, so the link lands directly in the folder the
    // caller joins it to.
    QString name = plat::fileName(linkName);
    if (name.isEmpty() || name == u'.' || name == QStringLiteral(".."))
        return {};
    // "Tool.lnk" becomes "Tool.desktop", "Tool.desktop" stays as it is and "Tool 1.2" becomes
    // "Tool 1.2.desktop"; both suffixes match in any letter case.
    if (name.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        name.chop(4);
    if (!name.endsWith(kDesktopSuffix, Qt::CaseInsensitive))
        name += kDesktopSuffix;
    return name;
}

// A program group below the Start menu: relative, without "." or ".." levels.
bool isSafeGroupFolder(const QString& group)
{
    if (group.startsWith(u'/'))
        return false;
    // An empty group passes, as there is no level to refuse; "Tools/Extra" passes too, while
    // "Tools/../.." fails at its second level.
    for (const QString& level : group.split(u'/', Qt::SkipEmptyParts)) {
        if (level == u'.' || level == QStringLiteral(".."))
            return false;
    }
    return true;
}

// The name shown for a link is its file name without the suffix: "/menu/Tool.desktop" gives
// "Tool".
QString displayNameOf(const QString& linkPath)
{
    QString name = plat::fileName(linkPath);
    if (name.endsWith(kDesktopSuffix, Qt::CaseInsensitive))
        name.chop(kDesktopSuffix.size());
    return name;
}

} // namespace

QString GetSendToFolder()
{
    const QString folder = plat::specialFolder(plat::SpecialFolder::SendTo, true);
    if (folder.isEmpty())
        LogError(plat::RegNotFound, "Querying HKCU's \"SendTo\" value data.");
    return folder;
}

long CreateShortcut(const QString& target, const QStringList& arguments, const QString& description,
                    const QString& linkPath, bool bCreate, const QString& iconPath, int /*iconIndex*/)
{
    if (linkPath.isEmpty())
        return ShortcutInvalidArg;
    const QString link = linkPath.contains(u'%') ? plat::expandEnvironment(linkPath) : linkPath;

    // The deletion serves both modes: without bCreate it is the whole job, and with it a later
    // failure leaves the old link gone.
    if (!DeleteFileForce(link))
        return ShortcutFailed;
    if (!bCreate)
        return ShortcutOk;

    // The link is made absolute first so that a relative one also has a parent folder to create.
    const QString folder = plat::parentPath(plat::absolutePath(link));
    if (!folder.isEmpty() && !plat::makeFolderPath(folder))
        return ShortcutFailed;

    plat::DesktopEntry entry;
    entry.name = displayNameOf(link);
    entry.comment = description;
    // An absolute program path keeps the entry independent of the folder this process happens to
    // run in.
    entry.program = plat::absolutePath(target.isEmpty() ? QCoreApplication::applicationFilePath() : target);
    entry.arguments = arguments;
    // An icon that does not exist is left out and the link is still written.
    if (!iconPath.isEmpty() && PathExists(iconPath))
        entry.icon = iconPath;
    QString error;
    if (!plat::writeDesktopFile(link, entry, &error)) {
        LogPrintf("CreateShortcut( %s ): %s", link, error);
        return ShortcutFailed;
    }
    return ShortcutOk;
}

long UpdateSendToShortcut(const QString& target, const QStringList& arguments, const QString& description,
                          const QString& linkName, bool bCreate, const QString& iconPath, int iconIndex)
{
    const QString name = linkFileName(linkName);
    if (name.isEmpty())
        return ShortcutInvalidArg;
    const QString folder = GetSendToFolder();
    // GetSendToFolder has already logged the failure, so only the code is returned here.
    if (folder.isEmpty())
        return ShortcutFailed;
    return CreateShortcut(target, arguments, description, plat::joinPath(folder, name), bCreate, iconPath, iconIndex);
}

long UpdateStartMenuShortcut(const QString& target, const QStringList& arguments, const QString& description,
                             const QString& linkName, const QString& groupFolder, bool bCreate,
                             const QString& iconPath, int iconIndex)
{
    const QString name = linkFileName(linkName);
    // Both parts are checked before any folder is looked up, so a refused name or group touches
    // nothing on disk.
    if (name.isEmpty() || !isSafeGroupFolder(groupFolder))
        return ShortcutInvalidArg;
    // There is one per-user programs folder of our own, which the user may write; it serves
    // whether or not user account control would have chosen the all-users menu.
    const QString programs = plat::specialFolder(plat::SpecialFolder::Programs, false);
    if (programs.isEmpty()) {
        LogError(plat::RegNotFound, "Querying %s's \"%s\" value data.", "HKCU", "Programs");
        return ShortcutFailed;
    }
    return CreateShortcut(target, arguments, description,
                          plat::joinPath(plat::joinPath(programs, groupFolder), name), bCreate, iconPath, iconIndex);
}

long ResolveShortcut(const QString& linkPath, QString& target, QStringList& arguments, int& iconIndex,
                     QString* iconLocation)
{
    // Only target is reset up front; arguments, iconIndex and iconLocation keep the caller's
    // values unless the link is read successfully.
    target.clear();
    if (linkPath.isEmpty())
        return ShortcutInvalidArg;
    if (!PathExists(linkPath))
        return ShortcutFileNotFound;
    plat::DesktopEntry entry;
    if (!plat::readDesktopFile(linkPath, entry))
        return ShortcutFailed;
    target = entry.program;
    arguments = entry.arguments;
    iconIndex = 0;
    if (iconLocation)
        *iconLocation = entry.icon;
    return ShortcutOk;
}

QString OnlineHelpAddress(const QString& page, const QString& anchor)
{
    const QString base = QString::fromUtf16(kOnlineHelpBase);
    // Encoding every reserved character keeps the page a path below the base: no other scheme,
    // host, query or fragment can come in through it.
    QString address = base + QString::fromLatin1(QUrl::toPercentEncoding(page, "/"));
    if (!anchor.isEmpty()) {
        // "#top" and "top" give the same address: one leading "#" is taken off, since the
        // separator is added here and a second one would be encoded.
        const QString name = anchor.startsWith(u'#') ? anchor.mid(1) : anchor;
        address += u'#' + QString::fromLatin1(QUrl::toPercentEncoding(name));
    }
    // The finished text is parsed again as a whole, and anything that is not a valid https address
    // on the base's host yields an empty result.
    const QUrl url(address, QUrl::StrictMode);
    const QUrl baseUrl(base);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host() != baseUrl.host())
        return {};
    return address;
}

void OpenOnlineHelp(const QString& page, const QString& anchor)
{
    // An empty address ends the condition below before xdg-open is started, and the log line then
    // names the page instead.
    const QString address = OnlineHelpAddress(page, anchor);
    QString error;
    if (address.isEmpty()
        || !plat::startDetached(QStringLiteral("xdg-open"), QStringList{address}, QString(), &error))
        LogPrintf("Error occurred when opening %s", address.isEmpty() ? page : address);
}
