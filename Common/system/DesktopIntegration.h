#pragma once
// The user's desktop integration of the suite, shared by the folder compare program's shell
// registration and the text compare program's association dialogs:
//  - the extension rule and the stored extension lists ("ExtsForOpen", "ExtsForView");
//  - the registry side of file associations (".ext" pointing at "Tabrith.exe" with the previous
//    file type kept in "DefaultBackup", "Edit with Tabrith" verbs per file type);
//  - the desktop side: one .desktop entry per program in $XDG_DATA_HOME/applications, MIME
//    defaults in $XDG_CONFIG_HOME/mimeapps.list (only the lines naming our entry change), and
//    file-manager actions (a KDE service menu and Nautilus scripts in their per-user folders).
// Everything removes exactly what it wrote: other programs' lines and files stay as they are.
// Qt Core only; nothing here shows a message.
#include "platform/Registry.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace DesktopIntegration {

// ---- Extensions --------------------------------------------------------------------------

/// Longest extension accepted.
inline constexpr int kMaxExtensionLength = 16;

/// True for 1 to 16 ASCII letters, digits, "_", "+" or "-": an extension that can name a key,
/// a file or a MIME glob without leaving its place.
bool IsValidExtension(const QString& extension);

/// The extensions of a stored list (each followed by ";"), empty items skipped. A item that
/// is no valid extension is left out with a log line.
QStringList ParseExtensionList(const QString& list);
/// The stored form: every extension followed by ";".
QString JoinExtensionList(const QStringList& extensions);

inline constexpr char16_t kDefaultOpenExtensions[] =
    u"rc;rc2;vcproj;csproj;vbproj;wixproj;vcxproj;manifest;resx;smi;c;cc;cpp;cs;h;hpp;inl;tlh;txt;ini;rul;"
    u"sql;css;fgl;ips;log;iss;sms;asp;pl;pm;wxs;wsi;config;";
inline constexpr char16_t kDefaultViewExtensions[] = u"bat;reg;html;xml;ipr;";

/// HKCU key of the text compare program's settings, where the two lists live.
inline constexpr char16_t kTabrithSettingsKey[] = u"Software\\Varrick\\Tabrith\\Settings";
inline constexpr char16_t kExtsForOpen[] = u"ExtsForOpen";
inline constexpr char16_t kExtsForView[] = u"ExtsForView";

/// The stored list (kExtsForOpen or kExtsForView); empty when the key or value is missing.
QString ReadExtensionListValue(const QString& valueName);
/// Stores the list text under valueName, creating the key.
void StoreExtensionListValue(const QString& valueName, const QString& list);

// ---- Registry entries --------------------------------------------------------------------

/// The file type the open associations point at, and the verb key of the view associations.
inline constexpr char16_t kTabrithFileType[] = u"Tabrith.exe";
inline constexpr char16_t kEditVerbFormat[] = u"%1\\shell\\editWithTabrith";
inline constexpr char16_t kEditVerbLabel[] = u"Edit with Tabrith";

/// For each extension of remove: the kept "DefaultBackup" becomes the default value of HKCR
/// ".ext" again (unless it names "Zandrel.exe" or "Tabrith.exe"), and is deleted; without one
/// the default value is deleted. An extension key left empty is removed.
/// For each extension of add: the default value (when it is another type) is kept as
/// "DefaultBackup" and "Tabrith.exe" set. Invalid extensions are skipped with a log line.
void UpdateOpenAssociations(const QStringList& add, const QStringList& remove);

/// The file type of an extension: HKCR ".ext"'s default value when it is a valid type name;
/// empty otherwise.
QString FileTypeOfExtension(const QString& extension);

/// For each extension of remove: the "Edit with Tabrith" verb of its file type is deleted
/// (keys left empty removed, and an "<ext>file" type made for the verb alone with them). For
/// each extension of add: the file type (made "<ext>file" when the extension has none) gets
/// the verb with command. A file type that is no valid name is refused with a log line.
void UpdateEditVerbs(const QStringList& add, const QStringList& remove, const QString& command);

/// Deletes the key when it holds no value and no sub-key, then its parents the same way, up to
/// (not including) the root.
void PruneEmptyKeys(plat::RegRoot root, const QString& path);

// ---- Desktop side ------------------------------------------------------------------------

/// The MIME type of files with this extension, "" when it has none. Asks the system's MIME
/// database unless a resolver is installed.
QString MimeTypeForExtension(const QString& extension);
/// The MIME types of the extensions, each once, in list order; extensions without one are
/// logged and left out.
QStringList MimeTypesForExtensions(const QStringList& extensions);
using MimeResolver = std::function<QString(const QString& extension)>;
/// Installs a resolver in place of the system's MIME database (tests); returns the previous one.
MimeResolver SetMimeResolver(MimeResolver resolver);

/// $XDG_DATA_HOME/applications
QString ApplicationsFolder();
/// The desktop file id of one of the suite's programs: "varrick-<name in lower case>.desktop".
QString ProgramDesktopId(const QString& programName);

struct ProgramEntry {
    QString programName;   // "Tabrith"
    QString programPath;   // absolute path of the program
    QStringList arguments; // after the program; "%F" or "%f" for the files
    QString comment;
    QStringList mimeTypes;
    bool noDisplay = false;
};
/// Writes the program's entry in ApplicationsFolder(). False with a log line on failure.
bool WriteProgramEntry(const ProgramEntry& entry);
/// Reads it back. False when missing.
bool ReadProgramEntry(const QString& programName, ProgramEntry& entry);
/// Deletes the program's entry (true also when it was missing) and the applications folder
/// when that is left empty.
bool RemoveProgramEntry(const QString& programName);

/// $XDG_CONFIG_HOME/mimeapps.list
QString MimeAppsListPath();
/// Makes desktopId the first default application of exactly the MIME types given, in the
/// group "[Default Applications]" of mimeapps.list: added in front of another program's list
/// and taken out of every other line again, so that an empty list gives back the file as it
/// was. Lines without desktopId stay byte for byte. False with a log line when the file
/// cannot be written.
bool SetMimeDefaults(const QString& desktopId, const QStringList& mimeTypes);
/// The MIME types whose defaults name desktopId.
QStringList MimeDefaultsOf(const QString& desktopId);

/// One entry of a file manager's context menu.
struct FileManagerAction {
    QString id;            // letters and digits: the KDE action name
    QString label;         // the menu text, also the Nautilus script's file name
    QString programPath;
    QStringList arguments; // after the program; "%f" or "%F" for the selected items
    bool enabled = true;   // false: removed
};
/// $XDG_DATA_HOME/kio/servicemenus and $XDG_DATA_HOME/nautilus/scripts
QString ServiceMenuFolder();
QString NautilusScriptFolder();
/// Writes the KDE service menu "<menuName>.desktop" for the MIME types with the enabled
/// actions (removed when none is enabled), and one Nautilus script per enabled action named
/// by its label (removed for a disabled one). A script of that name that the suite did not
/// write is left alone, with a log line. Folders left empty are removed. False when something
/// could not be written.
bool ApplyFileManagerActions(const QString& menuName, const QStringList& mimeTypes,
                             const QList<FileManagerAction>& actions);

/// Removes folder and then each parent while they are empty, up to (not including) stopAt.
void RemoveEmptyFolders(const QString& folder, const QString& stopAt);

// ---- Open associations of the text compare program, both sides -----------------------------

/// The open associations of the extensions with the text compare program at tabrithPath:
/// the registry entries for add and remove (UpdateOpenAssociations), and on the desktop the
/// program entry's MimeType and the MIME defaults for exactly the types of current. Without
/// an entry of its own (the shell registration writes the visible one) a hidden entry is
/// written for the associations, and removed again when current is empty. An empty
/// tabrithPath leaves the desktop side alone.
void ApplyOpenAssociations(const QStringList& current, const QStringList& add, const QStringList& remove,
                           const QString& tabrithPath);

/// The view associations: the "Edit with Tabrith" verbs (UpdateEditVerbs) and the file-manager
/// action "Edit with Tabrith" for the MIME types of current (none when current is empty).
void ApplyViewAssociations(const QStringList& current, const QStringList& add, const QStringList& remove,
                           const QString& command, const QString& tabrithPath);

} // namespace DesktopIntegration
