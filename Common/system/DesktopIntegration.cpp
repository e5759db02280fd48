/*
 * Registers file extensions with the suite's editor twice over: as file types and edit verbs in
 * the registry, and as desktop entries, MIME defaults and file manager actions on the desktop.
 * ApplyOpenAssociations and ApplyViewAssociations at the end tie the two sides together: the
 * registry part works on the added and removed extensions, the desktop part on the complete
 * current list, first translated into MIME types. Removal undoes what adding did: a replaced file
 * type comes back from its backup value, and keys, groups and folders left empty are cleared away.
 * The MIME resolver is the only state shared between calls, and a mutex guards it.
 */
#include "Common/system/DesktopIntegration.h"

#include "Common/files/LocalFileSystem.h"

#include "platform/AtomicFile.h"
#include "platform/DesktopFile.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/PlatformLog.h"
#include "platform/SpecialFolders.h"

#include <QtCore/QMimeDatabase>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace DesktopIntegration {

namespace {

const QString kDefaultValue;
// Holds the file type an extension had before the suite took it over; UpdateOpenAssociations
// writes it when adding and restores from it when removing.
const QString kDefaultBackup = QStringLiteral("DefaultBackup");
// First line after the interpreter line of every Nautilus script the suite writes; a script
// without it is someone else's.
const QByteArray kScriptMark = QByteArrayLiteral("# Written by the Varrick suite's desktop integration.");
const QString kDefaultGroup = QStringLiteral("[Default Applications]");

// Guards g_resolver and stays locked while the resolver runs. It is not recursive, so a resolver
// must not call SetMimeResolver or MimeTypeForExtension itself.
std::mutex g_resolverMutex;
MimeResolver g_resolver;

// Tells the suite's own types from foreign ones, so that its own type is never stored as the
// backup to return to.
bool IsSuiteFileType(const QString& type)
{
    return type.compare(QStringLiteral("Zandrel.exe"), Qt::CaseInsensitive) == 0
        || type.compare(QString::fromUtf16(kTabrithFileType), Qt::CaseInsensitive) == 0;
}

// Leaves out as it was when the value cannot be read or is no text, so callers can preset a
// fallback.
bool ReadString(RegRoot root, const QString& path, const QString& name, QString& out)
{
    RegValue value;
    if (Registry::queryValue(root, path, name, value) != plat::RegOk)
        return false;
    if (value.type != plat::RegType::String && value.type != plat::RegType::ExpandString)
        return false;
    out = value.text;
    return true;
}

QString ExtensionKey(const QString& extension)
{
    return u'.' + extension;
}

// Gives an empty path for a top-level key, which is what ends the climb in PruneEmptyKeys.
QString ParentKey(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'\\');
    return cut < 0 ? QString() : path.left(cut);
}

bool RemoveFile(const QString& path)
{
    const int error = LocalFileSystem::Instance().RemoveFile(path);
    if (error == 0)
        return true;
    plat::logLine(QStringLiteral("Cannot remove %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

bool WriteExecutable(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!plat::writeFileAtomically(path, bytes, &error)) {
        plat::logLine(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    // Nautilus offers only executable files as scripts, so the execute bits are part of the
    // result, not decoration.
    LocalFileSystem::Instance().SetMode(path, 0755);
    return true;
}

// True for a valid extension; any other is refused with a log line.
bool AcceptExtension(const QString& extension)
{
    if (IsValidExtension(extension))
        return true;
    plat::logLine(QStringLiteral("Extension refused: \"%1\"").arg(extension));
    return false;
}

// A word for /bin/sh in single quotes.
QByteArray ShellQuoted(const QByteArray& word)
{
    // Inside single quotes the shell treats every character literally except the quote itself.
    // That one is written by closing the quotes, adding an escaped quote and opening them again:
    // it's becomes 'it'\''s'.
    QByteArray out = "'";
    for (const char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + '\'';
}

// A Nautilus script hands the selected items over as its arguments ("$@"): "%f" and "%F"
// become that, every other argument goes in quotes.
QByteArray NautilusScript(const FileManagerAction& action)
{
    // For the program /opt/e with the arguments -- and %F the line reads: exec '/opt/e' '--' "$@".
    // The quotes around $@ keep a file name with spaces in one piece.
    QByteArray line = "exec " + ShellQuoted(plat::encodePath(action.programPath));
    bool filesPlaced = false;
    for (const QString& argument : action.arguments) {
        if (argument == QLatin1String("%f") || argument == QLatin1String("%F")) {
            // A second file placeholder is dropped, otherwise the program would receive the whole
            // selection twice.
            if (!filesPlaced)
                line += " \"$@\"";
            filesPlaced = true;
        } else {
            line += ' ' + ShellQuoted(argument.toUtf8());
        }
    }
    // The mark has to stay on the second line, because IsOurScript looks for it there and nowhere
    // else.
    return "#!/bin/sh\n" + kScriptMark + '\n' + line + '\n';
}

bool IsOurScript(const QString& path)
{
    QByteArray head;
    // A script that cannot be read counts as foreign, so ApplyFileManagerActions neither
    // overwrites nor deletes it. The 256 bytes are enough for the interpreter line and the mark.
    if (!plat::readFileHead(path, 256, head))
        return false;
    const QList<QByteArray> lines = head.split('\n');
    return lines.size() > 1 && lines[1] == kScriptMark;
}

// A label as a file name: "/" has no place in one.
bool IsUsableScriptName(const QString& label)
{
    return !label.isEmpty() && !label.contains(u'/') && label != QLatin1String(".") && label != QLatin1String("..");
}

} // namespace

// ---- Extensions --------------------------------------------------------------------------

bool IsValidExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > kMaxExtensionLength)
        return false;
    // Only ASCII letters, digits and three signs pass. An extension becomes part of a registry
    // path and of a ";" list, where a backslash would lead into another key and a semicolon would
    // split the item.
    for (const QChar c : extension) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'+' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QStringList ParseExtensionList(const QString& list)
{
    QStringList extensions;
    // Empty parts are skipped, so the closing ";" written by JoinExtensionList adds no item. Items
    // are not trimmed: in "txt; log" the second is refused for its space. Duplicates are kept.
    for (const QString& item : list.split(u';', Qt::SkipEmptyParts)) {
        if (AcceptExtension(item))
            extensions.append(item);
    }
    return extensions;
}

QString JoinExtensionList(const QStringList& extensions)
{
    QString list;
    // Each item gets its own ";", also the last: txt and log give "txt;log;", and an empty list
    // gives an empty text.
    for (const QString& extension : extensions)
        list += extension + u';';
    return list;
}

// Gives the stored text unchecked, or an empty one when there is no text value; the validation
// happens in ParseExtensionList.
QString ReadExtensionListValue(const QString& valueName)
{
    QString text;
    ReadString(RegRoot::CurrentUser, QString::fromUtf16(kTabrithSettingsKey), valueName, text);
    return text;
}

void StoreExtensionListValue(const QString& valueName, const QString& list)
{
    Registry::setValue(RegRoot::CurrentUser, QString::fromUtf16(kTabrithSettingsKey), valueName, RegValue::fromString(list));
}

// ---- Registry entries --------------------------------------------------------------------

void PruneEmptyKeys(RegRoot root, const QString& path)
{
    // Climbs from path towards the root and stops at the first key that still has a value or a
    // sub-key. Missing keys are stepped over, so a caller may already have deleted the lowest one.
    for (QString key = path; !key.isEmpty(); key = ParentKey(key)) {
        if (!Registry::keyExists(root, key))
            continue;
        if (!Registry::enumKeys(root, key).isEmpty() || !Registry::enumValues(root, key).isEmpty())
            return;
        if (Registry::deleteKey(root, key) != plat::RegOk)
            return;
    }
    // The user's classes hold what HKCR wrote: their key goes too once it is empty.
    if (root == RegRoot::ClassesRoot)
        PruneEmptyKeys(RegRoot::CurrentUser, QStringLiteral("Software\\Classes"));
}

// Example: an extension of type "txtfile" is added, so "txtfile" goes to the backup and the
// suite's type becomes the default. Adding it again finds the suite's type and leaves the backup
// alone. Removing it writes "txtfile" back and deletes the backup. Removals run before additions,
// so an extension in both lists ends up associated.
void UpdateOpenAssociations(const QStringList& add, const QStringList& remove)
{
    plat::RegistryBatch batch;
    for (const QString& extension : remove) {
        if (!AcceptExtension(extension))
            continue;
        const QString key = ExtensionKey(extension);
        if (!Registry::keyExists(RegRoot::ClassesRoot, key))
            continue;
        QString backup;
        if (ReadString(RegRoot::ClassesRoot, key, kDefaultBackup, backup)) {
            if (!IsSuiteFileType(backup))
                Registry::setValue(RegRoot::ClassesRoot, key, kDefaultValue, RegValue::fromString(backup));
            Registry::deleteValue(RegRoot::ClassesRoot, key, kDefaultBackup);
        } else {
            Registry::deleteValue(RegRoot::ClassesRoot, key, kDefaultValue);
        }
        // An extension key that has its old type back is not empty and stays; one that existed
        // only for the suite disappears here.
        PruneEmptyKeys(RegRoot::ClassesRoot, key);
    }
    for (const QString& extension : add) {
        if (!AcceptExtension(extension))
            continue;
        const QString key = ExtensionKey(extension);
        if (Registry::createKey(RegRoot::ClassesRoot, key) != plat::RegOk)
            continue;
        QString previous;
        // Must come before the default value is overwritten below, as this is the last moment the
        // foreign type can be read.
        if (ReadString(RegRoot::ClassesRoot, key, kDefaultValue, previous) && !IsSuiteFileType(previous))
            Registry::setValue(RegRoot::ClassesRoot, key, kDefaultBackup, RegValue::fromString(previous.left(1023)));
        Registry::setValue(RegRoot::ClassesRoot, key, kDefaultValue, RegValue::fromString(QString::fromUtf16(kTabrithFileType)));
    }
}

// An empty result means either that no type is registered or that its name was refused.
// UpdateEditVerbs reads the raw value as well where it has to tell the two apart.
QString FileTypeOfExtension(const QString& extension)
{
    QString type;
    if (!IsValidExtension(extension) || !ReadString(RegRoot::ClassesRoot, ExtensionKey(extension), kDefaultValue, type))
        return QString();
    // A file type names a key: the same rule as an extension, a little longer.
    if (type.isEmpty() || type.size() > 64 || type.contains(u'\\'))
        return QString();
    for (const QChar c : type) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'+' && c != u'-' && c != u'.')
            return QString();
    }
    return type;
}

// The verb hangs on the file type, not on the extension, so extensions of one type share a single
// verb key. An extension without a type gets one made from its name, such as "abcfile" for "abc",
// and removal takes that type away again when nothing else uses it.
void UpdateEditVerbs(const QStringList& add, const QStringList& remove, const QString& command)
{
    plat::RegistryBatch batch;
    const QString verbFormat = QString::fromUtf16(kEditVerbFormat);
    for (const QString& extension : remove) {
        if (!AcceptExtension(extension))
            continue;
        const QString type = FileTypeOfExtension(extension);
        if (type.isEmpty())
            continue;
        const QString verbKey = verbFormat.arg(type);
        // The whole tree goes because the verb has a "command" sub-key; the climb then starts at
        // the verb's parent.
        Registry::deleteTree(RegRoot::ClassesRoot, verbKey);
        PruneEmptyKeys(RegRoot::ClassesRoot, ParentKey(verbKey));
        // A file type made only to carry the verb goes with it.
        if (type == extension + QLatin1String("file") && !Registry::keyExists(RegRoot::ClassesRoot, type)) {
            const QString key = ExtensionKey(extension);
            // The extension's key is cleaned only when the default value is all it holds. A backup
            // value or a sub-key belongs to other registrations and keeps the key as it is.
            if (Registry::enumValues(RegRoot::ClassesRoot, key) == QStringList{kDefaultValue}
                && Registry::enumKeys(RegRoot::ClassesRoot, key).isEmpty()) {
                Registry::deleteValue(RegRoot::ClassesRoot, key, kDefaultValue);
                PruneEmptyKeys(RegRoot::ClassesRoot, key);
            }
        }
    }
    for (const QString& extension : add) {
        if (!AcceptExtension(extension))
            continue;
        QString type;
        QString stored;
        // A registered type is reused, so the verb is added to whatever already handles the
        // extension. A type whose name fails the check is logged and skipped, not replaced.
        if (ReadString(RegRoot::ClassesRoot, ExtensionKey(extension), kDefaultValue, stored) && !stored.isEmpty()) {
            type = FileTypeOfExtension(extension);
            if (type.isEmpty()) {
                plat::logLine(QStringLiteral("File type refused: \"%1\"").arg(stored));
                continue;
            }
        } else {
            type = extension + QLatin1String("file");
            // When the extension cannot be linked to the new type, no type key or verb is made, as
            // nothing would lead to them.
            if (Registry::setValue(RegRoot::ClassesRoot, ExtensionKey(extension), kDefaultValue, RegValue::fromString(type))
                != plat::RegOk)
                continue;
            Registry::createKey(RegRoot::ClassesRoot, type);
        }
        const QString verbKey = verbFormat.arg(type);
        Registry::setValue(RegRoot::ClassesRoot, verbKey, kDefaultValue, RegValue::fromString(QString::fromUtf16(kEditVerbLabel)));
        Registry::setValue(RegRoot::ClassesRoot, verbKey + QLatin1String("\\command"), kDefaultValue, RegValue::fromString(command));
    }
}

// ---- Desktop side ------------------------------------------------------------------------

MimeResolver SetMimeResolver(MimeResolver resolver)
{
    std::lock_guard lock(g_resolverMutex);
    // After the swap the parameter holds the earlier resolver, which is returned so that the
    // caller can put it back later. An empty resolver switches back to Qt's MIME database.
    std::swap(g_resolver, resolver);
    return resolver;
}

QString MimeTypeForExtension(const QString& extension)
{
    if (!IsValidExtension(extension))
        return QString();
    {
        // The inner block limits the lock to the resolver; the database look-up below runs without
        // it. A resolver's answer is final, even an empty one.
        std::lock_guard lock(g_resolverMutex);
        if (g_resolver)
            return g_resolver(extension);
    }
    const QMimeDatabase database;
    // The database matches file names, so a made-up one is used: "txt" is asked as "x.txt". Of
    // several candidates the first is taken.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    return types.isEmpty() ? QString() : types.first().name();
}

QStringList MimeTypesForExtensions(const QStringList& extensions)
{
    QStringList types;
    for (const QString& extension : extensions) {
        const QString type = MimeTypeForExtension(extension);
        if (type.isEmpty())
            plat::logLine(QStringLiteral("No MIME type for the extension \"%1\"").arg(extension));
        else if (!types.contains(type))
            types.append(type);
    }
    return types;
}

// Empty when the data folder is unknown; callers check for that before they build a path, which
// would otherwise start at the file system's root.
QString ApplicationsFolder()
{
    const QString data = plat::specialFolder(plat::SpecialFolder::LocalAppData);
    return data.isEmpty() ? QString() : data + QLatin1String("/applications");
}

// Names the file in the applications folder and also identifies the program in mimeapps.list, so
// both uses must go through this function. Lower-casing makes the spelling of the program name
// irrelevant.
QString ProgramDesktopId(const QString& programName)
{
    return QStringLiteral("varrick-") + programName.toLower() + QLatin1String(".desktop");
}

bool WriteProgramEntry(const ProgramEntry& entry)
{
    const QString folder = ApplicationsFolder();
    if (folder.isEmpty() || entry.programPath.isEmpty() || !plat::makeFolderPath(folder))
        return false;
    plat::DesktopEntry desktop;
    desktop.name = entry.programName;
    desktop.comment = entry.comment;
    desktop.program = entry.programPath;
    desktop.arguments = entry.arguments;
    desktop.mimeTypes = entry.mimeTypes;
    desktop.noDisplay = entry.noDisplay;
    QString error;
    const QString path = folder + u'/' + ProgramDesktopId(entry.programName);
    if (!plat::writeDesktopFile(path, desktop, &error)) {
        plat::logLine(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

// entry is filled only after a successful read; ApplyOpenAssociations uses the result to keep an
// existing entry's path and arguments while changing its types.
bool ReadProgramEntry(const QString& programName, ProgramEntry& entry)
{
    const QString folder = ApplicationsFolder();
    plat::DesktopEntry desktop;
    if (folder.isEmpty() || !plat::readDesktopFile(folder + u'/' + ProgramDesktopId(programName), desktop))
        return false;
    entry.programName = desktop.name;
    entry.programPath = desktop.program;
    entry.arguments = desktop.arguments;
    entry.comment = desktop.comment;
    entry.mimeTypes = desktop.mimeTypes;
    entry.noDisplay = desktop.noDisplay;
    return true;
}

bool RemoveProgramEntry(const QString& programName)
{
    const QString folder = ApplicationsFolder();
    // Without a folder there can be no entry, so this counts as removed.
    if (folder.isEmpty())
        return true;
    const bool removed = RemoveFile(folder + u'/' + ProgramDesktopId(programName));
    RemoveEmptyFolders(folder, plat::specialFolder(plat::SpecialFolder::LocalAppData));
    return removed;
}

QString MimeAppsListPath()
{
    const QString config = plat::specialFolder(plat::SpecialFolder::AppData);
    return config.isEmpty() ? QString() : config + QLatin1String("/mimeapps.list");
}

namespace {

struct MimeAppsLine {
    QByteArray text;
};

bool IsGroupHeader(const QByteArray& line)
{
    return line.trimmed().startsWith('[');
}

bool IsEntry(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    return !t.isEmpty() && !t.startsWith('#') && !t.startsWith('[') && t.contains('=');
}

// Needs a line that holds "=", so callers test IsEntry first.
QByteArray EntryKey(const QByteArray& line)
{
    return line.left(line.indexOf('=')).trimmed();
}

// The value's list with id taken out; empty items other than the closing one stay.
QByteArray WithoutId(const QByteArray& value, const QByteArray& id)
{
    qsizetype lead = 0;
    while (lead < value.size() && (value[lead] == ' ' || value[lead] == '\t'))
        ++lead;
    // Taking a out of "a;b;" splits into a, b and an empty item, and joins to "b;". Taking the
    // only id out of "a;" leaves an empty text, by which SetMimeDefaults sees that the line can
    // go.
    QList<QByteArray> items = value.mid(lead).split(';');
    items.removeIf([&](const QByteArray& item) { return item.trimmed() == id; });
    return value.left(lead) + items.join(';');
}

} // namespace

// mimeTypes is the complete set for desktopId: listed types get the id, and other entries of the
// group lose it, so an empty list withdraws the program altogether. The file belongs to the user
// and other programs too, so it is edited line by line, and comments, foreign ids and other groups
// keep their text.
bool SetMimeDefaults(const QString& desktopId, const QStringList& mimeTypes)
{
    const QString path = MimeAppsListPath();
    if (path.isEmpty())
        return false;
    const QByteArray id = desktopId.toUtf8();
    QByteArray original;
    const bool existed = plat::pathExists(path);
    // An existing file that cannot be read ends the call; going on with an empty text would
    // replace the user's whole list.
    if (existed && !plat::readWholeFile(path, original)) {
        plat::logLine(QStringLiteral("Cannot read %1").arg(path));
        return false;
    }

    QList<QByteArray> lines = original.split('\n');
    // Text ending in a newline splits into one empty part too many: "a\n" gives "a" and "". That
    // part is dropped here and the newline is put back after the join.
    const bool endedWithNewline = original.isEmpty() || original.endsWith('\n');
    if (endedWithNewline)
        lines.removeLast();

    // The types still without a line in the group. The loop takes out those it meets; what remains
    // is written as new lines.
    QList<QByteArray> pending;
    for (const QString& type : mimeTypes)
        pending.append(type.toUtf8());

    qsizetype groupStart = -1;
    qsizetype groupEnd = -1;  // one past its last entry line
    bool removedFromGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsGroupHeader(lines[i])) {
            // The next header ends the group, so only the first group of this name is edited.
            if (groupStart >= 0)
                break;
            if (lines[i].trimmed() == kDefaultGroup.toUtf8()) {
                groupStart = i;
                groupEnd = i + 1;
            }
            continue;
        }
        if (groupStart < 0 || !IsEntry(lines[i]))
            continue;
        // Moves only past entries, so new lines go directly below the last one. With the header at
        // 3, entries at 4 and 5 and a blank line at 6, groupEnd is 6 and the blank line still
        // closes the group.
        groupEnd = i + 1;
        QByteArray& line = lines[i];
        const QByteArray key = EntryKey(line);
        const qsizetype valueStart = line.indexOf('=') + 1;
        const QByteArray value = line.mid(valueStart);
        const QList<QByteArray> ids = value.trimmed().split(';');
        if (pending.contains(key)) {
            pending.removeAll(key);
            // An id already in the list keeps its place. A new one goes in front, since the first
            // installed program in the list is the preferred one: "text/plain=a.desktop;" becomes
            // "text/plain=id;a.desktop;".
            if (!ids.contains(id)) {
                qsizetype at = valueStart;
                while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                    ++at;
                line.insert(at, id + ';');
            }
        } else if (ids.contains(id)) {
            const QByteArray rest = WithoutId(value, id);
            if (rest.trimmed().isEmpty()) {
                // line refers to an element of the list and must not be used after this call. The
                // next line moves into slot i, so i steps back to have it visited: removing 5 sets
                // i to 4 and groupEnd to 5.
                lines.removeAt(i);
                --i;
                groupEnd = i + 1;
            } else {
                line = line.left(valueStart) + rest;
            }
            removedFromGroup = true;
        }
    }

    if (!pending.isEmpty()) {
        QList<QByteArray> added;
        for (const QByteArray& type : pending)
            added.append(type + '=' + id + ';');
        if (groupStart < 0) {
            lines.append(kDefaultGroup.toUtf8());
            lines.append(added);
        } else {
            // Adding k keeps the new lines in the order of mimeTypes; a fixed position would
            // reverse them.
            for (qsizetype k = 0; k < added.size(); ++k)
                lines.insert(groupEnd + k, added[k]);
        }
    } else if (groupStart >= 0 && removedFromGroup) {
        // A group our lines alone filled goes with them.
        bool hasEntries = false;
        for (qsizetype i = groupStart + 1; i < lines.size() && !IsGroupHeader(lines[i]); ++i)
            hasEntries = hasEntries || IsEntry(lines[i]);
        if (!hasEntries)
            lines.removeAt(groupStart);
    }

    QByteArray result = lines.join('\n');
    // A file that had no closing newline gets one only when lines were added, so an otherwise
    // unchanged file compares equal below.
    if (!lines.isEmpty() && (endedWithNewline || !pending.isEmpty()))
        result += '\n';
    // Nothing changed, so the file is not rewritten.
    if (result == original && existed)
        return true;
    // Only blank text is left: an existing file is deleted instead of being left empty, and a
    // missing one is not created.
    if (result.trimmed().isEmpty()) {
        if (!existed)
            return true;
        return RemoveFile(path);
    }
    QString error;
    if (!plat::makeFolderPath(path.left(path.lastIndexOf(u'/'))) || !plat::writeFileAtomically(path, result, &error)) {
        plat::logLine(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

// Lists a type when the id stands anywhere in its list, not just first, so another program may
// still be the preferred one. Every group with the default header is read.
QStringList MimeDefaultsOf(const QString& desktopId)
{
    QByteArray bytes;
    const QString path = MimeAppsListPath();
    if (path.isEmpty() || !plat::readWholeFile(path, bytes))
        return {};
    QStringList types;
    bool inGroup = false;
    for (const QByteArray& line : bytes.split('\n')) {
        if (IsGroupHeader(line)) {
            inGroup = line.trimmed() == kDefaultGroup.toUtf8();
            continue;
        }
        if (inGroup && IsEntry(line) && line.mid(line.indexOf('=') + 1).trimmed().split(';').contains(desktopId.toUtf8()))
            types.append(QString::fromUtf8(EntryKey(line)));
    }
    return types;
}

QString ServiceMenuFolder()
{
    const QString data = plat::specialFolder(plat::SpecialFolder::LocalAppData);
    return data.isEmpty() ? QString() : data + QLatin1String("/kio/servicemenus");
}

QString NautilusScriptFolder()
{
    const QString data = plat::specialFolder(plat::SpecialFolder::LocalAppData);
    return data.isEmpty() ? QString() : data + QLatin1String("/nautilus/scripts");
}

// Brings the KDE menu and the Nautilus scripts in line with the given actions. An action that is
// disabled or has no program path is treated as unwanted, and what was written for it earlier is
// removed. A failure does not stop the rest; it only makes the result false.
bool ApplyFileManagerActions(const QString& menuName, const QStringList& mimeTypes,
                             const QList<FileManagerAction>& actions)
{
    const QString data = plat::specialFolder(plat::SpecialFolder::LocalAppData);
    const QString menuFolder = ServiceMenuFolder();
    const QString scriptFolder = NautilusScriptFolder();
    if (data.isEmpty())
        return false;
    bool ok = true;

    QList<FileManagerAction> enabled;
    for (const FileManagerAction& action : actions) {
        if (action.enabled && !action.programPath.isEmpty())
            enabled.append(action);
    }

    // KDE: one service menu for all the actions.
    const QString menuPath = menuFolder + u'/' + menuName + QLatin1String(".desktop");
    if (enabled.isEmpty()) {
        // The call stands left of "&& ok" here and below, so it runs even after an earlier step
        // failed; the other way round it would be skipped.
        ok = RemoveFile(menuPath) && ok;
        RemoveEmptyFolders(menuFolder, data);
    } else {
        QStringList ids;
        for (const FileManagerAction& action : enabled)
            ids.append(action.id);
        QString text = QStringLiteral("[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n");
        text += QStringLiteral("MimeType=") + mimeTypes.join(u';') + QStringLiteral(";\nActions=") + ids.join(u';')
            + QStringLiteral(";\n");
        for (const FileManagerAction& action : enabled) {
            // All three texts go into one arg() call, which replaces the markers in a single pass.
            // With chained calls a "%2" inside a label would be taken for a marker.
            text += QStringLiteral("\n[Desktop Action %1]\nName=%2\nExec=%3\n")
                        .arg(action.id, plat::escapeDesktopString(action.label),
                             plat::desktopExecLine(action.programPath, action.arguments));
        }
        ok = plat::makeFolderPath(menuFolder) && WriteExecutable(menuPath, text.toUtf8()) && ok;
    }

    // Nautilus: one script per action.
    for (const FileManagerAction& action : actions) {
        // The label is the script's file name, so an unusable one makes the result false even for
        // a disabled action.
        if (!IsUsableScriptName(action.label)) {
            plat::logLine(QStringLiteral("No script for the action \"%1\"").arg(action.label));
            ok = false;
            continue;
        }
        const QString scriptPath = scriptFolder + u'/' + action.label;
        const bool exists = plat::pathExists(scriptPath);
        if (exists && !IsOurScript(scriptPath)) {
            plat::logLine(QStringLiteral("Left alone: %1 (not written by the suite)").arg(scriptPath));
            // A foreign script of the same name is no failure: the result stays as it was.
            continue;
        }
        const bool wanted = action.enabled && !action.programPath.isEmpty();
        if (wanted)
            ok = plat::makeFolderPath(scriptFolder) && WriteExecutable(scriptPath, NautilusScript(action)) && ok;
        else if (exists)
            ok = RemoveFile(scriptPath) && ok;
    }
    RemoveEmptyFolders(scriptFolder, data);
    return ok;
}

// Removes folder and then its parents, up to but not including stopAt, and ends at the first that
// cannot be removed. With /d/nautilus/scripts and /d it tries scripts, then nautilus. The "/"
// added to stopAt keeps /data from passing as a folder inside /d.
void RemoveEmptyFolders(const QString& folder, const QString& stopAt)
{
    if (stopAt.isEmpty() || !folder.startsWith(stopAt + u'/'))
        return;
    for (QString at = folder; at.size() > stopAt.size() && at.startsWith(stopAt + u'/');
         at = at.left(at.lastIndexOf(u'/'))) {
        if (LocalFileSystem::Instance().RemoveFolder(at) != 0)
            return;
    }
}

// ---- Open and view associations, both sides ------------------------------------------------

void ApplyOpenAssociations(const QStringList& current, const QStringList& add, const QStringList& remove,
                           const QString& tabrithPath)
{
    // The registry side is updated even without a program path; only the desktop side needs one.
    UpdateOpenAssociations(add, remove);
    if (tabrithPath.isEmpty())
        return;

    const QString programName = QStringLiteral("Tabrith");
    const QStringList types = MimeTypesForExtensions(current);
    ProgramEntry entry;
    const bool hasEntry = ReadProgramEntry(programName, entry);
    // A hidden entry serves only the associations, as the one made below does, so it goes with the
    // last type. A visible entry stays and merely loses its types.
    if (types.isEmpty() && hasEntry && entry.noDisplay) {
        RemoveProgramEntry(programName);
    } else if (hasEntry || !types.isEmpty()) {
        if (!hasEntry) {
            entry = ProgramEntry{};
            entry.programName = programName;
            entry.programPath = tabrithPath;
            // "--" conventionally ends the options, so a file name starting with "-" is not read
            // as one; "%F" stands for the selected files in a desktop entry.
            entry.arguments = {QStringLiteral("--"), QStringLiteral("%F")};
            entry.noDisplay = true;
        }
        entry.programName = programName;
        entry.mimeTypes = types;
        WriteProgramEntry(entry);
    }
    // Runs in every case, so that with no types left the id is also taken out of mimeapps.list.
    // After a write the desktop file is already in place when the list names it.
    SetMimeDefaults(ProgramDesktopId(programName), types);
}

void ApplyViewAssociations(const QStringList& current, const QStringList& add, const QStringList& remove,
                           const QString& command, const QString& tabrithPath)
{
    // command goes into the registry verb alone; the desktop action below starts tabrithPath with
    // its own arguments.
    UpdateEditVerbs(add, remove, command);
    FileManagerAction action;
    action.id = QStringLiteral("editWithTabrith");
    // The same label as the registry verb; it also becomes the name of the Nautilus script.
    action.label = QString::fromUtf16(kEditVerbLabel);
    action.programPath = tabrithPath;
    action.arguments = {QStringLiteral("--"), QStringLiteral("%F")};
    const QStringList types = MimeTypesForExtensions(current);
    // With no types or no program the action is passed on disabled rather than left out, because
    // ApplyFileManagerActions needs its label to find and remove the earlier script.
    action.enabled = !types.isEmpty() && !tabrithPath.isEmpty();
    ApplyFileManagerActions(QStringLiteral("varrick-tabrith-edit"), types, {action});
}

} // namespace DesktopIntegration
