#include "zandrelupdate/core/UpdateCheck.h"

#include "zandrelupdate/core/UpdateSignature.h"
#include "zandrelupdate/core/UpdatesList.h"
#include "zandrelupdate/core/VersionCompare.h"

#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/PartFile.h"
#include "platform/TempFolder.h"

#include <QtCore/QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using plat::RegRoot;

// A signature file or list larger than this is no signature or list of ours.
constexpr qint64 kMaxSignatureBytes = 4096;
constexpr qint64 kMaxListBytes = 1024 * 1024;
// Reused copies must lie this close to the server's time stamp.
constexpr qint64 kReuseSeconds = 5;

// The one line of a check that carries the time even though this program logs without stamps.
void LogStamped(const QString& text)
{
    const bool stamps = g_bLogTimestamp;
    g_bLogTimestamp = true;
    LogText(text);
    g_bLogTimestamp = stamps;
}

void RemoveFile(const QString& path)
{
    ::unlink(plat::encodePath(path).constData());
}

bool MakePrivateFolder(const QString& folder, QString& problem)
{
    plat::makeFolderPath(QFileInfo(folder).absolutePath());
    if (::mkdir(plat::encodePath(folder).constData(), 0700) != 0 && errno != EEXIST) {
        problem = QStringLiteral("The download folder %1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    problem = CheckPrivateFolder(folder);
    return problem.isEmpty();
}

qint64 FileSize(const QString& path, qint64* mtime)
{
    struct stat st {};
    if (::lstat(plat::encodePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    *mtime = qint64(st.st_mtim.tv_sec);
    return qint64(st.st_size);
}

bool SetFileTime(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, plat::encodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

CUpdateCheck::CUpdateCheck(UpdateCheckContext context) : m_context(std::move(context)) {}

void CUpdateCheck::Fail(const QString& text)
{
    m_lastError = text;
    LogPrintf("ERROR: %s", text);
}

int CUpdateCheck::CheckUpdateAvailability(bool download)
{
    if (m_context.isProcessRunning && m_context.isProcessRunning(kPatchProcessWord))
        return kUpdateNone;
    if (download && m_context.reloadSettings)
        m_context.reloadSettings();
    m_lastError.clear();
    const QString url = m_context.downloadUrl + kUpdatesListName;
    LogEmptyLine();
    LogEmptyLine();
    LogStamped(QStringLiteral("Checking Update availablity..."));
    QString localPath;
    const int result = ReadUrl(url, localPath) ? EvaluateUpdatesList(localPath, download) : kUpdateListUnreadable;
    m_lastResult = result;
    return result;
}

bool CUpdateCheck::ReadUrl(const QString& url, QString& localPath)
{
    QByteArray bytes;
    QByteArray signature;
    QString error;
    if (!net::HttpsFetchBytes(url, m_context.https, kMaxListBytes, bytes, &error)
        || !net::HttpsFetchBytes(SignatureFileName(url), m_context.https, kMaxSignatureBytes, signature, &error)) {
        LogPrintf("ERROR: INTERNET Exception During URL read...");
        Fail(error);
        return false;
    }
    if (!VerifyUpdateSignature(bytes, signature, m_context.publicKey, &error)) {
        Fail(QStringLiteral("%1: %2").arg(kUpdatesListName, error));
        return false;
    }
    if (bytes.size() > kUpdatesListUsedBytes) {
        LogPrintf("WARNING: During URL read, File overran szBuff -- not cached");
        bytes.truncate(kUpdatesListUsedBytes);
    } else {
        LogPrintf("INFO: URL read done...");
    }
    plat::TempFile file;
    if (!file.create(QStringLiteral("Componentlist"), QStringLiteral(".ini")) || !file.write(bytes)) {
        LogPrintf("ERROR: During Temp Componentlist.ini creation = %s", file.errorText());
        Fail(QStringLiteral("The updates list cannot be stored in the temporary folder: %1").arg(file.errorText()));
        return false;
    }
    file.close();
    localPath = file.release();
    LogPrintf("INFO: Componentlist.ini created = %s", localPath);
    return true;
}

int CUpdateCheck::EvaluateUpdatesList(const QString& localPath, bool download)
{
    QByteArray bytes;
    plat::readWholeFile(localPath, bytes);
    RemoveFile(localPath);
    const UpdatesList list = UpdatesList::Parse(bytes);
    m_archives.clear();
    m_newVersions.clear();

    const std::optional<QString> update = list.Value(QStringLiteral("Zandrel"), QStringLiteral("Update"));
    if (!update) {
        LogPrintf("INFO: In updateslist.ini, [Zandrel] or [Update] absent.");
        LogPrintf("INFO: Update is disabled.");
        return kUpdateDisabled;
    }
    LogPrintf("INFO: In updateslist.ini, [Zandrel] Update=%s", *update);
    if (update->isEmpty() || !QStringLiteral("1Yy").contains(update->front())) {
        LogPrintf("INFO: Update is disabled.");
        return kUpdateDisabled;
    }

    if (!plat::Registry::keyExists(RegRoot::LocalMachine, kProductKey)) {
        LogError(plat::RegNotFound, "RegOpenKeyEx() for %s", kProductKey);
        return kUpdateDisabled;
    }
    LogPrintf("INFO: Opening %s", kProductKey);
    QString installed;
    plat::RegValue value;
    const long read = plat::Registry::queryValue(RegRoot::LocalMachine, kProductKey, kRegisteredVersionValue, value);
    if (read == plat::RegOk && !value.text.isEmpty()) {
        installed = value.text.left(1024);
        LogPrintf("INFO: CurrentVersion=%s", installed);
    } else {
        LogError(read == plat::RegOk ? plat::RegNotFound : read, "RegQueryValueEx() for Zandrel");
        if (plat::Registry::queryValue(RegRoot::LocalMachine, kInstalledVersionKey, kMainProgramValue, value) == plat::RegOk) {
            const qsizetype dot = value.text.lastIndexOf(QLatin1Char('.'));
            installed = dot < 0 ? value.text : value.text.left(dot);
        }
    }
    if (installed.isEmpty())
        return kUpdateDisabled;

    const std::optional<QString> offered = list.Value(QStringLiteral("Zandrel"), QStringLiteral("Version"));
    if (!offered) {
        LogPrintf("\tVersion not found in updateslist... Assume updates disabled.");
        return kUpdateDisabled;
    }
    m_offeredVersion = offered->left(kVersionTextLength);
    LogPrintf("INFO: Version in updateslist:\t%s", m_offeredVersion);
    const int rc = zandrelupdate::CompareVersionStrings(m_offeredVersion, installed);
    if (rc >= 1) {
        LogPrintf("INFO: Upgrade found...");
        m_foundUpdateText = m_offeredVersion;
        m_newVersions = {{kRegisteredVersionValue, m_offeredVersion}};
        if (!download)
            return kUpdateUpgrade;
        if (!DownloadFile(kSetupFileName, m_context.downloadUrl, m_context.downloadFolder))
            return kUpdateDownloadFailed;
        m_archives = {m_context.downloadFolder + QLatin1Char('/') + kSetupFileName};
        return kUpdateUpgrade;
    }
    if (rc < 0) {
        LogPrintf("INFO: No Upgrade or Update Needed... SKipping ComponentVersions comparison...");
        return kUpdateNone;
    }
    LogPrintf("INFO: No upgrade... Still need to check update");
    m_foundUpdateText.clear();
    return EvaluateComponents(list, download);
}

int CUpdateCheck::EvaluateComponents(const UpdatesList& list, bool download)
{
    if (!plat::Registry::keyExists(RegRoot::LocalMachine, kInstalledVersionKey)) {
        LogError(plat::RegNotFound, "RegOpenKeyEx() for %s", kInstalledVersionKey);
        LogPrintf("\tAssume updates disabled.");
        return kUpdateDisabled;
    }
    LogPrintf("INFO: Opening %s", kInstalledVersionKey);
    bool needed = false;
    bool allFetched = true;
    for (const QString& name : plat::Registry::enumValues(RegRoot::LocalMachine, kInstalledVersionKey)) {
        plat::RegValue value;
        plat::Registry::queryValue(RegRoot::LocalMachine, kInstalledVersionKey, name, value);
        const QString component = name.left(259);
        const QString installed = value.text.left(130);
        LogPrintf("INFO: Components: %s=%s", component, installed);
        if (installed.isEmpty()) {
            LogPrintf("\t\tNot found... Assuming the same Component/Current version...");
            continue;
        }
        const std::optional<QString> offeredText = list.Value(QStringLiteral("ComponentVersions"), component);
        LogPrintf("\t  Checking ComponentVersions for %s in updateslist.ini...", component);
        if (!offeredText) {
            LogPrintf("\t\tNot found... Reg may have the obsolete component. Assuming the same version...");
            continue;
        }
        const QString offered = offeredText->left(kVersionTextLength);
        LogPrintf("\t\tFound in ComponentList.ini: IniVal=[%s] (vs. RegVal=[%s])...", offered, installed);
        const int rc = zandrelupdate::CompareVersionStrings(offered, installed);
        if (rc < 0) {
            LogPrintf("\t\tNo Update Needed... ");
            continue;
        }
        if (rc == 0) {
            LogPrintf("\t\tSame ComponentVersion.");
            continue;
        }
        LogPrintf("\t\tUpdate Needed");
        needed = true;
        const QString line = QStringLiteral("\n%1 (%2)").arg(component, offered);
        const QString archive = ComponentArchiveName(component, offered);
        if (!download) {
            m_foundUpdateText += line;
            m_newVersions.append({component, offered});
        } else if (DownloadFile(archive, m_context.downloadUrl, m_context.downloadFolder)) {
            m_foundUpdateText += line;
            m_newVersions.append({component, offered});
            m_archives.append(m_context.downloadFolder + QLatin1Char('/') + archive);
        } else {
            allFetched = false;
        }
    }
    if (!needed) {
        LogPrintf("INFO: No Update found...");
        return kUpdateNone;
    }
    if (allFetched) {
        LogPrintf("INFO: Update found...");
        return kUpdatePatches;
    }
    LogPrintf("INFO: Delayed-No Update found...");
    return kUpdateDownloadFailed;
}

bool CUpdateCheck::DownloadFile(const QString& fileName, const QString& baseUrl, const QString& folder)
{
    QString problem;
    if (!MakePrivateFolder(folder, problem)) {
        Fail(problem);
        return false;
    }
    LogPrintf("Downloding %s/%s...", folder, fileName);
    const QString url = baseUrl + fileName;
    const QString target = folder + QLatin1Char('/') + fileName;
    const QString signatureTarget = SignatureFileName(target);

    net::RemoteFileInfo info;
    QString error;
    if (!net::HttpsQueryInfo(url, m_context.https, info, &error) || info.size < 0 || info.lastModified < 0) {
        LogPrintf("Fail to download: Source info not available. ");
        Fail(error.isEmpty() ? QStringLiteral("The server gives no size or time for %1").arg(url) : error);
        return false;
    }
    // The signature is fetched afresh every time: a copy is reused only while it still verifies.
    QByteArray signature;
    if (!net::HttpsFetchBytes(SignatureFileName(url), m_context.https, kMaxSignatureBytes, signature, &error)) {
        LogPrintf("Fail to download: Internet connection error. ");
        Fail(error);
        return false;
    }
    plat::PartFile signatureFile;
    if (signatureFile.create(folder) != 0 || signatureFile.write(signature) != 0) {
        Fail(QStringLiteral("%1 cannot be written: %2").arg(signatureTarget, signatureFile.errorText()));
        return false;
    }
    if (::rename(plat::encodePath(signatureFile.path()).constData(), plat::encodePath(signatureTarget).constData()) != 0) {
        Fail(QStringLiteral("%1 cannot be written: %2").arg(signatureTarget, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    signatureFile.release();

    qint64 localTime = 0;
    const qint64 localSize = FileSize(target, &localTime);
    if (localSize == info.size && std::abs(localTime - info.lastModified) <= kReuseSeconds
        && VerifySignedFile(target, m_context.publicKey, nullptr)) {
        LogPrintf("Downloaded: Using the existing instance. ");
        return true;
    }

    // Held while the download fills it: one killed on the way is removed by the next write here.
    plat::PartFile part;
    if (part.create(folder) != 0) {
        Fail(QStringLiteral("A file cannot be made in %1: %2").arg(folder, part.errorText()));
        return false;
    }
    if (!net::HttpsDownloadToFile(url, m_context.https, part.path(), &error)) {
        LogPrintf("Fail to download: Internet connection error. ");
        RemoveFile(signatureTarget);
        Fail(error);
        return false;
    }
    QByteArray content;
    if (!plat::readWholeFile(part.path(), content, &error)
        || !VerifyUpdateSignature(content, signature, m_context.publicKey, &error)) {
        RemoveFile(target);
        RemoveFile(signatureTarget);
        Fail(QStringLiteral("%1 was deleted: %2").arg(fileName, error));
        return false;
    }
    if (!SetFileTime(part.path(), info.lastModified)) {
        LogError(errno, "Setting filetime for %s", target);
        RemoveFile(target);
        RemoveFile(signatureTarget);
        Fail(QStringLiteral("%1 cannot be stored: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    if (::rename(plat::encodePath(part.path()).constData(), plat::encodePath(target).constData()) != 0) {
        Fail(QStringLiteral("%1 cannot be stored: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
        RemoveFile(signatureTarget);
        return false;
    }
    part.release();
    LogPrintf("Downloaded: complete. ");
    return true;
}
