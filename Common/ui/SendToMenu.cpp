/*
 * Turns the files of the SendTo folder into menu entries and those entries into a submenu.
 * ListSendTo reads and sorts the folder, resolves shortcuts, drops what cannot be offered and asks
 * SendToIcon for each picture. BuildSendToMenu then stores a command number in each action, which
 * leads back to the entry through its nIndex.
 */
#include "Common/ui/SendToMenu.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/StandardIcons.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {

/// The extension of a file name with its dot ("" without one).
QString DottedExtension(const QString& name)
{
    // Takes the last dot: "a.tar.gz" gives ".gz", and ".mydocs" is all extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

QIcon SendToIcon(const QString& iconLocation, const QString& target)
{
    if (iconLocation.startsWith(u'/')) {
        const QIcon file(iconLocation);
        // A QIcon made from a path is not null even when the file cannot be read, so its sizes
        // tell whether there is an image.
        if (!file.availableSizes().isEmpty())
            return file;
    } else if (!iconLocation.isEmpty() && QIcon::hasThemeIcon(iconLocation)) {
        return QIcon::fromTheme(iconLocation);
    }
    // Without a slash lastIndexOf gives -1, so the whole target is taken; "/usr/bin/gimp" gives
    // "gimp".
    const QString program = target.mid(target.lastIndexOf(u'/') + 1);
    if (!program.isEmpty() && QIcon::hasThemeIcon(program))
        return QIcon::fromTheme(program);
    if (QIcon::hasThemeIcon(QStringLiteral("application-x-executable")))
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return CachedStandardIcon(QApplication::style(), QStyle::SP_FileIcon);
}

std::vector<struct_SendTo> ListSendTo(SendToListing listing)
{
    std::vector<struct_SendTo> entries;
    const QString folder = GetSendToFolder();
    if (folder.isEmpty())
        return entries;
    std::vector<DirEntry> listed = ReadDirEntries(plat::encodePath(folder), true);
    // The listing's order is the file system's: by name, so that the menu keeps its order.
    std::sort(listed.begin(), listed.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    static const QStringList skipped{QStringLiteral(".MAPIMail"), QStringLiteral(".DeskLink"),
                                     QStringLiteral(".ZFSendToTarget"), QStringLiteral(".mydocs")};
    for (const DirEntry& dirEntry : listed) {
        if (dirEntry.isFolder())
            continue;
        const QString name = plat::decodePath(dirEntry.name);
        const QString path = folder + u'/' + name;
        const QString extension = DottedExtension(name);
        struct_SendTo entry;
        QString icon;
        if (extension.compare(QLatin1String(".desktop"), Qt::CaseInsensitive) == 0) {
            // The search starts at 1, so "My MultiRename.desktop" is left out while
            // "MultiRename.desktop" stays.
            if (listing == SendToListing::WithoutMultiRename && name.indexOf(QLatin1String("MultiRename"), 1) > 0)
                continue;
            int iconIndex = 0;
            if (ResolveShortcut(path, entry.strTarget, entry.strArguments, iconIndex, &icon) != ShortcutOk
                || entry.strTarget.isEmpty() || !PathExists(entry.strTarget))
                continue;
            entry.strName = name.left(name.size() - extension.size());
        } else {
            if (name.startsWith(u'.') || skipped.contains(extension, Qt::CaseInsensitive))
                continue;
            entry.strTarget = path;
            entry.strName = name;
        }
        // Needs strTarget set, since the icon falls back on the target's name; icon is still empty
        // for a plain file.
        entry.hIcon = SendToIcon(icon, entry.strTarget);
        // Counted from the entries kept, so skipped files leave no gap: the third one kept gets 2
        // and command 48002.
        entry.nIndex = int(entries.size());
        entries.push_back(entry);
    }
    return entries;
}

QMenu* BuildSendToMenu(const std::vector<struct_SendTo>& entries, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Send To"), parent);
    for (const struct_SendTo& entry : entries)
        menu->addAction(entry.hIcon, entry.strName)->setData(kSendToFirstCommand + entry.nIndex);
    return menu;
}
