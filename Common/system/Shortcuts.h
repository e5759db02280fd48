#pragma once
// Shortcuts, the SendTo folder and the online help.
//
// A shortcut is an XDG .desktop file (platform/DesktopFile.h): the target program, its
// arguments as a list (each one reaches the program as it is, never re-split), a description
// and an optional icon. A link name gets ".desktop", in place of a ".lnk" it is given with.
// The SendTo folder and the Start menu are the folders of platform/SpecialFolders.h.
#include <QtCore/QString>
#include <QtCore/QStringList>

/// Results of the shortcut functions, numbered as the platform's COM results.
enum ShortcutResult : long {
    ShortcutOk = 0,                          // S_OK
    ShortcutFailed = -2147467259L,           // E_FAIL (0x80004005)
    ShortcutInvalidArg = -2147024809L,       // E_INVALIDARG (0x80070057)
    ShortcutFileNotFound = -2147024894L,     // 0x80070002: the link file is missing
};

/// The user's SendTo folder (created when missing); empty, with a log line, when it cannot be
/// had.
QString GetSendToFolder();

/// Deletes an existing link file at linkPath ("%VAR%" expanded); with bCreate writes a new one
/// pointing at target (this program when empty) with arguments, description and, when the file
/// exists, iconPath. Returns ShortcutOk, also after a pure deletion, ShortcutInvalidArg for an
/// empty link path, ShortcutFailed when the file cannot be removed or written. The icon index
/// has no place in a .desktop file and is not kept.
long CreateShortcut(const QString& target, const QStringList& arguments, const QString& description,
                    const QString& linkPath, bool bCreate, const QString& iconPath = QString(), int iconIndex = 0);
/// CreateShortcut for linkName (its last path part, ".desktop" added) in the SendTo folder.
long UpdateSendToShortcut(const QString& target, const QStringList& arguments, const QString& description,
                          const QString& linkName, bool bCreate, const QString& iconPath = QString(),
                          int iconIndex = 0);
/// CreateShortcut for linkName in the program group folder of the user's Start menu (the
/// group may hold sub-folders, but no ".." and no absolute path).
long UpdateStartMenuShortcut(const QString& target, const QStringList& arguments, const QString& description,
                             const QString& linkName, const QString& groupFolder, bool bCreate,
                             const QString& iconPath = QString(), int iconIndex = 0);
/// Reads a link file: target and arguments; iconIndex is always 0. target is emptied first.
/// iconLocation (when given) receives the link's icon: an image file's absolute path or a name
/// of the icon theme, empty for none.
long ResolveShortcut(const QString& linkPath, QString& target, QStringList& arguments, int& iconIndex,
                     QString* iconLocation = nullptr);

/// The online help's base address (https, ending in "/").
inline constexpr char16_t kOnlineHelpBase[] = u"https://www.varrick.com/zandrel/help/";
/// The address of a help page: the base, the page name (percent-encoded, so it stays a page of
/// the help site) and, when given, "#" and the anchor. Empty when the result would not be an
/// https address of the help site.
QString OnlineHelpAddress(const QString& page, const QString& anchor);
/// Opens the help page in the user's browser (xdg-open with the address as its one argument);
/// a failure is logged "Error occurred when opening <address>".
void OpenOnlineHelp(const QString& page, const QString& anchor = QString());
