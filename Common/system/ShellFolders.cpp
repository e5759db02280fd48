/*
 * Asks the platform layer for the documents and local data folders and passes its answer on; only
 * a missing documents folder is logged.
 */
#include "Common/system/ShellFolders.h"

#include "Common/log/ProgramLog.h"
#include "platform/SpecialFolders.h"

#include <cerrno>

QString GetMyDocumentsFolder()
{
    const QString folder = plat::specialFolder(plat::SpecialFolder::Documents);
    if (folder.isEmpty())
        LogError(ENOENT, "Opening HKCU's \"Shell Folders\" key.");
    return folder;
}

QString GetLocalAppDataFolder()
{
    return plat::specialFolder(plat::SpecialFolder::LocalAppData);
}
