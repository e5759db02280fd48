/*
 * Finds the suite's programs, and the folder of the viewer's rendering module, from registry
 * values that are checked against the disk. The program getters all go through lookUpProgram,
 * which reads the "App Paths" key and returns a path only if it exists. Two getters build on
 * others: GetRondavyPath falls back to Tabrith's folder, and GetOIVTPath to Tolvery's. Nothing is
 * cached, so each call reads the registry again.
 */
#include "Common/system/SiblingPrograms.h"

#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

using plat::RegRoot;
using plat::RegValue;

namespace {

// What the registered path must be on disk to be returned: a folder, or anything that exists.
enum class Accept { Folder, ExistingPath };

bool isTextRegValue(const RegValue& value)
{
    return value.type == plat::RegType::String || value.type == plat::RegType::ExpandString;
}

QString lookUpProgram(const QString& programFile, const QString& valueName, Accept accept, const QString& logName,
                      bool* notRegistered = nullptr)
{
    const QString key = AppPathsKey(programFile);
    // The key is tested apart from its value so that notRegistered is set only when the whole key
    // is missing; a missing value or a stale path leaves it untouched.
    if (!plat::Registry::keyExists(RegRoot::LocalMachine, key)) {
        LogError(plat::RegNotFound, "%s not registered.", logName);
        if (notRegistered)
            *notRegistered = true;
        return {};
    }
    RegValue value;
    // An empty valueName asks for the key's default value, which is how the program getters call
    // this.
    long code = plat::Registry::queryValue(RegRoot::LocalMachine, key, valueName, value);
    if (code == plat::RegOk && !isTextRegValue(value))
        code = plat::RegNotFound; // a number or binary value names no path
    if (code != plat::RegOk) {
        LogError(code, "%s val doesn't exist.", logName);
        return {};
    }
    const QString path = GetLongFullPathName(value.text);
    // A path that fails this test gives an empty result without a log line.
    const bool accepted = accept == Accept::Folder ? IsDirectory(path) : PathExists(path);
    return accepted ? path : QString();
}

// The short form for a program's default value: "Tabrith" looks up "Tabrith.exe" and is logged as
// "Tabrith".
QString lookUpProgram(const char* name)
{
    const QString logName = QString::fromLatin1(name);
    return lookUpProgram(logName + QStringLiteral(".exe"), QString(), Accept::ExistingPath, logName);
}

// The folder part of a program path, without the trailing "/"; empty for an empty path.
QString folderOf(const QString& programPath)
{
    return programPath.isEmpty() ? QString() : plat::parentPath(programPath);
}

} // namespace

QString AppPathsKey(const QString& programFile)
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + programFile;
}

QString GetZandrelInstallPath()
{
    return lookUpProgram(QStringLiteral("Zandrel.exe"), QStringLiteral("Path"), Accept::Folder,
                         QStringLiteral("Zandrel"));
}

QString GetZandrelPath()
{
    return lookUpProgram("Zandrel");
}

QString GetTabrithPath()
{
    return lookUpProgram("Tabrith");
}

QString GetMosquelPath()
{
    return lookUpProgram("Mosquel");
}

QString GetTolveryPath()
{
    return lookUpProgram("Tolvery");
}

QString GetPelluskPath()
{
    return lookUpProgram("Pellusk");
}

QString GetBrisnalPath()
{
    return lookUpProgram("Brisnal");
}

QString GetRondavyPath()
{
    bool notRegistered = false;
    const QString path = lookUpProgram(QStringLiteral("Rondavy.exe"), QString(), Accept::ExistingPath,
                                       QStringLiteral("Rondavy"), &notRegistered);
    // Only a missing registration leads to the fallback; a registered program whose path is gone
    // gives an empty result.
    if (!notRegistered)
        return path;
    // Installed beside the text compare program. Without that program there is no folder to
    // look in (an empty folder would make the name relative to the current folder).
    const QString folder = folderOf(GetTabrithPath());
    if (folder.isEmpty())
        return {};
    // The name looked for here has no ".exe", unlike the registry key.
    const QString beside = plat::joinPath(folder, QStringLiteral("Rondavy"));
    return PathExists(beside) ? beside : QString();
}

QString GetOIVTPath()
{
    const QString module = QString::fromUtf16(kOIVTModuleName);
    RegValue value;
    if (plat::Registry::queryValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"),
                                   QStringLiteral("OIVTPath"), value)
            == plat::RegOk
        && isTextRegValue(value) && !value.text.isEmpty()) {
        // At most the first 511 characters of the value are used.
        QString folder = value.text.left(511);
        RemoveTrailingBackslash(folder);
        // The configured folder counts only if it really holds the module; otherwise the search
        // goes on beside the viewer.
        if (IsDirectory(folder) && PathExists(plat::joinPath(folder, module)))
            return folder;
    }

    const QString viewerFolder = folderOf(GetTolveryPath());
    if (viewerFolder.isEmpty())
        return {};
    // The first folder that holds the module wins, so a copy next to the viewer goes before one in
    // "liboi", and that before "libtolvery/liboi".
    for (const QString& candidate : {viewerFolder, plat::joinPath(viewerFolder, QStringLiteral("liboi")),
                                     plat::joinPath(viewerFolder, QStringLiteral("libtolvery/liboi"))}) {
        if (PathExists(plat::joinPath(candidate, module)))
            return candidate;
    }
    return {};
}
