/*
 * Replaces an installed folder by building the new one beside it and exchanging the two names.
 * InstallUpdate drives the steps in a fixed order: verify, work folder, copy, unpack, exchange,
 * clean up, record. Up to the exchange a failure returns false and the prefix has not been
 * touched; after it, failures are only logged and the result stays true. WorkFolderPrefix gives
 * the name pattern by which RemoveStaleWorkFolders finds what a killed run left behind.
 */
#include "zandrelupdate/core/UpdateInstaller.h"

#include "zandrelupdate/core/UpdateNames.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/files/FolderCopy.h"
#include "Common/log/ProgramLog.h"
#include "platform/FolderRemoval.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Logs the text as well, so callers need not, and the reason is in the log even when errorText is
// null.
void SetInstallError(QString* errorText, const QString& text)
{
    LogPrintf("ERROR: %s", text);
    if (errorText)
        *errorText = text;
}

// Reads errno, so it has to run before another system call can change it.
QString SystemText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

QString WorkFolderPrefix(const QString& prefix)
{
    // "/opt/zandrel" gives ".zandrel.update-". A path ending in "/" has an empty file name and
    // would lose the middle part; InstallUpdate passes a cleaned path.
    return QLatin1Char('.') + QFileInfo(prefix).fileName() + QStringLiteral(".update-");
}

bool RemoveTree(const QString& path)
{
    const int error = plat::removeTreeAt(AT_FDCWD, plat::encodePath(path).constData());
    // A folder that is already gone counts as removed.
    return error == 0 || error == ENOENT;
}

bool Allowed(const InstallFaultHook& hook, const char* step)
{
    return !hook || hook(QString::fromLatin1(step));
}

bool Unpack(const QString& archive, const QString& folder, QString& problem)
{
    QString error;
    // With --no-same-owner the files belong to the user who runs this, even for root, where tar
    // would otherwise restore the owners stored in the archive.
    const int code = plat::runAndWait(QStringLiteral("tar"),
                                      {QStringLiteral("-x"), QStringLiteral("--no-same-owner"), QStringLiteral("-f"),
                                       archive, QStringLiteral("-C"), folder},
                                      {}, &error);
    if (code == 0)
        return true;
    problem = code < 0 ? QStringLiteral("tar cannot be started: %1").arg(error)
                       : QStringLiteral("%1 cannot be unpacked (tar ended with %2).").arg(QFileInfo(archive).fileName()).arg(code);
    return false;
}

} // namespace

int RemoveStaleWorkFolders(const QString& prefix)
{
    const QFileInfo info(prefix);
    const QString start = WorkFolderPrefix(prefix);
    int removed = 0;
    const QDir parent = info.absoluteDir();
    // QDir::Hidden is needed because the work folders' names begin with a dot. A folder that
    // cannot be removed is passed over and not counted.
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        if (name.startsWith(start) && RemoveTree(parent.filePath(name)))
            ++removed;
    }
    return removed;
}

bool InstallUpdate(const InstallRequest& request, QString* errorText, const InstallFaultHook& faultHook)
{
    const QString prefix = QDir::cleanPath(QFileInfo(request.prefix).absoluteFilePath());
    struct stat prefixStatus {};
    // A prefix that is a symbolic link is refused too: the exchange below would swap the link
    // itself, not the folder it points to.
    if (::lstat(plat::encodePath(prefix).constData(), &prefixStatus) != 0 || !S_ISDIR(prefixStatus.st_mode)) {
        SetInstallError(errorText, QStringLiteral("The installed suite %1 is not a folder.").arg(prefix));
        return false;
    }
    if (request.archives.isEmpty() || (request.upgrade && request.archives.size() != 1)) {
        SetInstallError(errorText, QStringLiteral("Nothing to install."));
        return false;
    }
    // Has to run before this installation makes its own work folder, whose name matches the same
    // pattern and which would be deleted with the others.
    RemoveStaleWorkFolders(prefix);

    // All archives are checked before anything is built, so one bad archive stops the whole set.
    // Only the first bad one is deleted; the rest stay in the download folder.
    for (const UpdateArchive& archive : request.archives) {
        const QString reason = Allowed(faultHook, "verify") ? CheckDownloadedFile(archive)
                                                            : QStringLiteral("%1 cannot be read.").arg(archive.path);
        if (!reason.isEmpty()) {
            LocalFileSystem::Instance().RemoveFile(archive.path);
            SetInstallError(errorText, QStringLiteral("The update was not installed and %1 was deleted: %2")
                                    .arg(QFileInfo(archive.path).fileName(), reason));
            return false;
        }
    }

    // The folder lies beside the prefix because a rename cannot cross file systems. mkdtemp
    // replaces the six X in place, so work holds the real name afterwards. It creates the folder
    // with mode 0700, which is why the prefix's mode is copied to it before the exchange.
    QByteArray work = plat::encodePath(QFileInfo(prefix).absolutePath() + QLatin1Char('/') + WorkFolderPrefix(prefix)
                                       + QStringLiteral("XXXXXX"));
    if (!Allowed(faultHook, "workfolder") || !::mkdtemp(work.data())) {
        SetInstallError(errorText, QStringLiteral("No work folder can be made beside %1: %2").arg(prefix, SystemText()));
        return false;
    }
    const QString workFolder = plat::decodePath(work);
    // The text is complete before the lambda runs, so a SystemText() in it reports the failed step
    // and not the removal of the folder.
    auto giveUp = [&](const QString& text) {
        RemoveTree(workFolder);
        SetInstallError(errorText, text);
        return false;
    };

    // Component archives go over an existing suite, so they need a full copy of it; an upgrade
    // starts from an empty folder, and files of the old suite that it lacks disappear.
    if (!request.upgrade && (!Allowed(faultHook, "copy") || !XCopyDirectory(prefix, workFolder, false)))
        return giveUp(QStringLiteral("The installed suite cannot be copied for the update."));
    // Archives are unpacked in the order of the request; where two hold the same file, the later
    // one wins.
    for (const UpdateArchive& archive : request.archives) {
        QString problem;
        if (!Allowed(faultHook, "unpack"))
            return giveUp(QStringLiteral("%1 cannot be unpacked.").arg(QFileInfo(archive.path).fileName()));
        if (!Unpack(archive.path, workFolder, problem))
            return giveUp(problem);
    }
    // tar can succeed on an archive without entries; without this test an empty folder would take
    // the suite's place.
    if (QDir(workFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return giveUp(QStringLiteral("The update archive holds nothing."));
    ::chmod(work.constData(), prefixStatus.st_mode & 07777);

    // Both names change owner in one step. Afterwards workFolder names the old suite, so the same
    // RemoveTree that would drop a failed build now drops the replaced one.
    if (!Allowed(faultHook, "exchange")
        || ::renameat2(AT_FDCWD, work.constData(), AT_FDCWD, plat::encodePath(prefix).constData(), RENAME_EXCHANGE) != 0)
        return giveUp(QStringLiteral("The new suite cannot be put in place of %1: %2").arg(prefix, SystemText()));
    LogPrintf("The update is installed in %s.", prefix);

    // From here the new suite is in place; what follows cannot undo that.
    if (!Allowed(faultHook, "cleanup") || !RemoveTree(workFolder))
        LogPrintf("The old suite in %s could not be removed; the next update removes it.", workFolder);
    using plat::RegRoot;
    for (const auto& [name, version] : request.versions) {
        // "RegisteredVersion" goes to the product's key, a component such as "Tolvery.exe" to the
        // key of installed versions. One that cannot be written does not stop the others.
        const bool product = name == kRegisteredVersionValue;
        const long written = Allowed(faultHook, "record")
                                 ? plat::Registry::setValue(RegRoot::LocalMachine, product ? kProductKey : kInstalledVersionKey,
                                                            name, plat::RegValue::fromString(version))
                                 : plat::RegAccessDenied;
        if (written != plat::RegOk)
            LogError(written, "The installed version of %s cannot be recorded", name);
    }
    return true;
}
