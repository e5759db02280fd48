#pragma once
// The Send To submenu of the folder compare's list and of the search program's file list: one
// entry per file of the user's SendTo folder (GetSendToFolder, Common/system/Shortcuts.h), with
// the small icon the menu shows, read anew each time a menu is built.
//
// A shortcut (".desktop") is listed when its target exists, under its file name without the
// extension, with its own arguments and its icon: the entry's icon (an image file or a name of
// the icon theme), else the theme's icon named after the program, else the style's file icon.
// Any other file is its own target under its whole name, with the theme's icon of a program or
// the style's file icon. Hidden files and the Windows kinds ".MAPIMail", ".DeskLink",
// ".ZFSendToTarget" and ".mydocs" are never listed.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

#include <vector>

class QMenu;
class QWidget;

/// The menu command of the first entry; entry n has kSendToFirstCommand + n.
inline constexpr int kSendToFirstCommand = 48000;

/// One entry of a Send To submenu.
struct struct_SendTo {
    int nIndex = 0;             ///< 0, 1, 2, ... in menu order
    QString strName;            ///< the menu text
    QString strTarget;          ///< the program or file started
    QStringList strArguments;   ///< a shortcut's own arguments (after the files handed over)
    QIcon hIcon;                ///< the small icon of the menu
};

/// Which shortcuts a menu leaves out beside the kinds never listed.
enum class SendToListing {
    All,
    /// Not the suite's own multiple rename shortcut (a name holding "MultiRename" after its
    /// first character): the folder compare offers that itself.
    WithoutMultiRename,
};

/// The entries of the SendTo folder in name order; none when the folder cannot be had.
std::vector<struct_SendTo> ListSendTo(SendToListing listing);
/// The icon of an entry: iconLocation (a shortcut's icon: an image file's absolute path or an
/// icon theme name; empty for none), else the theme's icon named after target's file name, else
/// the theme's icon of a program, else the style's file icon.
QIcon SendToIcon(const QString& iconLocation, const QString& target);
/// The "Send To" submenu of entries (owned by parent): each entry's name and icon, its command
/// as the action's data.
QMenu* BuildSendToMenu(const std::vector<struct_SendTo>& entries, QWidget* parent);
