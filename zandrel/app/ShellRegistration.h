#pragma once
// The suite's shell integration, written by "Zandrel -Reg" and removed by "Zandrel -Unreg".
//
// Registry entries: the open commands of the programs under HKCR "<Name>.exe", the folder and
// drive verbs under HKCU "SOFTWARE\Classes", the "ShellMenu" switches, the associations of the
// two extension lists with "Tabrith.exe" and the "Edit with Tabrith" verbs, and the stored
// lists. On the desktop: a .desktop entry per installed program, the MIME defaults of the open
// list, the folder verbs and the "Edit with Tabrith" action as file-manager actions (a KDE
// service menu, Nautilus scripts), the SendTo shortcuts and the Start-menu shortcut to the
// update program's settings.
//
// Removal takes away exactly what registration wrote: it restores the file types that the
// associations replaced, deletes the entries, files and shortcuts, and forgets the switches and
// lists that only hold their default; settings of the suite's programs stay.
#include <QtCore/QString>

/// RegisterShellEntries, then RegisterFileAssociations.
void RegisterShellIntegration(bool bRegister);
/// Program entries and open commands, folder verbs, SendTo and Start-menu shortcuts.
void RegisterShellEntries(bool bRegister);
/// The associations of "ExtsForOpen" and "ExtsForView" and the stored lists.
void RegisterFileAssociations(bool bRegister);

/// The stored lists; empty when the key or value is missing.
QString ReadExtsForOpen();
QString ReadExtsForView();

/// Re-applies the folder verbs as file-manager actions from the four folder switches of the
/// "ShellMenu" section ("ZandrelOnDir", "MosquelOnDir", "SyncOnDir", "SearchOnDir", each on
/// when missing): the shell-menu preferences call it after writing the switches and verbs.
void RegisterShellMenus();

/// HKCU key of the switches.
inline constexpr char16_t kShellMenuKey[] = u"Software\\Varrick\\Zandrel\\ShellMenu";
