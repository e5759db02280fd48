/*
 * Vets a path before it is opened, answers file queries, splits paths and locates the running
 * program and module. The file queries keep no state between calls, so an answer may be outdated
 * once the caller acts on it. ValidateFilePath alone shows messages, through failWith; the rest
 * answer by return value and output parameters. The folder getters cut the folder off what the
 * path getters return.
 */
#include "Common/files/FileChecks.h"

#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "Common/files/FileHelpers.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/TempFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens for reading without waiting on a pipe or device; returns the errno of a failure or 0.
int tryOpenForReading(const QString& path)
{
    // O_NOCTTY keeps a terminal at this path from becoming the process's controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Hands code back unchanged, shown or not, so that a check can report and leave in one statement.
int failWith(int code, bool show, const QString& text)
{
    if (show)
        AppMessageBox(text, MB_ICONERROR);
    return code;
}

// Marks the module this code is linked into.
void moduleAnchor() {}

} // namespace

int ValidateFilePath(const QString& path, bool showMessages)
{
    if (path.isEmpty())
        return failWith(VFP_EMPTY, showMessages, QStringLiteral("Empty filename..."));
    struct stat st;
    const QByteArray name = plat::encodePath(path);
    // A folder above the path that may not be searched hides whether the file is there:
    // that is a denied access, not a missing file.
    const bool there = ::stat(name.constData(), &st) == 0;
    // errno is still the one stat set. Failures other than EACCES, such as a file used as a folder
    // (ENOTDIR), count as missing.
    if (!there && errno != EACCES)
        return failWith(VFP_MISSING, showMessages, FormatText("\"%s\" doesn't eixst.", path));
    if (there && S_ISDIR(st.st_mode))
        return failWith(VFP_NOT_A_FILE, showMessages, FormatText("\"%s\" is not a file.", path));
    // Without a status, only EACCES gets this far. Whatever makes the open fail is reported as
    // denied access.
    if (!there || tryOpenForReading(path) != 0)
        return failWith(VFP_ACCESS_DENIED, showMessages, FormatText("\"%s\":\nAccess denied.", path));
    return VFP_OK;
}

bool IsExistingFile(const QString& path)
{
    struct stat st;
    // A path hidden by an unsearchable folder gives false here, while ValidateFilePath calls it
    // denied. Pipes and devices count as files.
    return !path.isEmpty() && ::stat(plat::encodePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GetFileSize32IfExists(const QString& path, std::uint32_t& size)
{
    size = 0;
    if (path.isEmpty())
        return false;
    // Answered before the open, which would succeed on a folder and yield the folder's own size
    // instead of 0.
    if (IsDirectory(path))
        return true;
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    struct stat st;
    // 5 GiB (5368709120) becomes 1073741824, and exactly 4 GiB becomes 0. If fstat fails, size
    // stays 0.
    if (::fstat(fd, &st) == 0)
        size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xffffffffu);
    ::close(fd);
    return true;
}

bool GetFileModifyTime(const QString& path, std::int64_t& time)
{
    if (!PathExists(path))
        return false;
    struct stat st;
    const QByteArray name = plat::encodePath(path);
    // When a link's target cannot be reached, lstat supplies the link's own time. If both calls
    // fail, time keeps the caller's value.
    if (::stat(name.constData(), &st) == 0 || ::lstat(name.constData(), &st) == 0)
        time = st.st_mtim.tv_sec;
    return true;
}

bool IsReadOnlyEx(const QString& path, bool* statusRead)
{
    plat::FileStat st;
    const bool read = !path.isEmpty() && plat::statPath(path, st);
    if (statusRead)
        *statusRead = read;
    return read && (st.attributes & plat::kAttrReadOnly) != 0;
}

QString GetFolderFromPath(const QString& path)
{
    return GetFolderOfPath(path);
}

bool SplitPathAtLastSeparator(const QString& path, QString& folder, QString& name)
{
    const bool split = path.contains(u'/');
    folder = split ? GetFolderOfPath(path) : QString();
    name = split ? GetNamePart(path) : QString();
    return split;
}

QString SplitPathLower(const QString& path, QString& name, QString& extension)
{
    const QString lower = path.toLower();
    const QString folder = GetFolderOfPath(lower);
    const QString namePart = GetNamePart(lower);
    // Searching the name part alone keeps dots in folder names out: "/My.Dir/A.Tar.GZ" gives
    // "a.tar" and "gz", while ".profile" gives an empty name and "profile".
    const qsizetype dot = namePart.lastIndexOf(u'.');
    if (dot < 0) {
        name = namePart;
        extension.clear();
    } else {
        name = namePart.left(dot);
        extension = namePart.mid(dot + 1);
    }
    return folder;
}

QString GetModulePath()
{
    const QString program = plat::linkTarget(QStringLiteral("/proc/self/exe"));
    // The fallback needs a QCoreApplication to exist already.
    return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

QString GetModuleFolder()
{
    return GetFolderFromPath(GetModulePath());
}

QString GetModuleInstancePath()
{
    Dl_info info{};
    struct link_map* map = nullptr;
    // The address of a function internal to this file lies in the module sought, and dladdr1
    // stores that module's loader entry in map.
    if (::dladdr1(reinterpret_cast<void*>(&moduleAnchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0
        && map && map->l_name && *map->l_name) {
        // A shared library: the loader's name, made full.
        const QString library = plat::canonicalPath(plat::decodePath(map->l_name));
        // A library whose path cannot be resolved falls through to the program's path.
        if (!library.isEmpty())
            return library;
    }
    // The program itself has no name of its own in the loader's list.
    return GetModulePath();
}

QString GetModuleInstanceFolder()
{
    return GetFolderFromPath(GetModuleInstancePath());
}

QString MakeTempFileParts(QString& folder, QString& name)
{
    const QString path = plat::createTempFile(QString());
    if (path.isEmpty()) {
        folder.clear();
        name.clear();
        return {};
    }
    SplitPathAtLastSeparator(path, folder, name);
    return path;
}
