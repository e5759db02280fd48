#pragma once
// Lookup of the suite's sibling programs through their "App Paths" registration: the default
// value (or "Path") of HKLM "Software\Microsoft\Windows\CurrentVersion\App Paths\<Name>.exe",
// environment variables expanded and made absolute. A program that is not registered is
// logged (" not registered.", " val doesn't exist."); a registered path that does not exist is
// not. Every lookup returns an empty text when the program cannot be had; callers decide what
// that means. Nothing here shows a message.
#include <QtCore/QString>

/// The "App Paths" key of a program file name ("Tabrith.exe").
QString AppPathsKey(const QString& programFile);

/// The install folder: "Zandrel.exe" value "Path", when it names a folder.
QString GetZandrelInstallPath();
/// Full paths of the programs, when the registered path exists.
QString GetZandrelPath();
QString GetTabrithPath();
QString GetMosquelPath();
QString GetTolveryPath();
QString GetPelluskPath();
QString GetBrisnalPath();
/// As the others; without a registration, the program file beside the text compare program.
QString GetRondavyPath();

/// File name of the document viewer's rendering module.
inline constexpr char16_t kOIVTModuleName[] = u"sccvw.dll";
/// The folder holding the rendering module: HKLM "Software\Zandrel" value "OIVTPath", else the
/// document viewer program's folder, its "liboi" and its "libtolvery/liboi" sub-folders; empty
/// when none holds it.
QString GetOIVTPath();
