/*
 * Compares the signed updates list of the server with the versions in the registry and, when
 * asked, downloads what is newer. BeginCheck comes first and may decline; FinishCheck then fetches
 * and verifies the list and evaluates it. The product's version decides first, and the components
 * are compared only when it equals the installed one. Downloads must match the size and SHA-256 of
 * the signed list before they get their names. What was found gathers in m_foundUpdateText,
 * m_newVersions and m_archives, and the reason of a refusal in m_lastError.
 */
#include "zandrelupdate/core/UpdateCheck.h"

#include "zandrelupdate/core/UpdateSignature.h"
#include "zandrelupdate/core/UpdatesList.h"
#include "zandrelupdate/core/VersionCompare.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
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
// Larger than the part that is used, because the signature covers the whole list: ReadUrl fetches
// all of it, verifies it and only then cuts it.
constexpr qint64 kMaxListBytes = 1024 * 1024;
// Reused copies must lie this close to the server's time stamp.
constexpr qint64 kReuseSeconds = 5;

// The one line of a check that carries the time even though this program logs without stamps.
void LogStamped(const QString& text)
{
    // The flag is global to the log, so its earlier value is put back instead of a fixed one.
    const bool stamps = g_bLogTimestamp;
    g_bLogTimestamp = true;
    LogText(text);
    g_bLogTimestamp = stamps;
}

/// Makes the download folder when missing (0700) and holds it open, reached by its last name
/// without a link: false with problem when it cannot be made or is no private folder of this
/// user's.
bool HoldPrivateFolder(const QString& folder, plat::HeldFolder& held, QString& problem)
{
    // The result is not looked at here: if the parent could not be made, opening it below reports
    // the error.
    plat::makeFolderPath(plat::parentPath(folder));
    int error = 0;
    const plat::HeldFolder parent = plat::HeldFolder::openRoot(plat::parentPath(folder), error);
    const QByteArray name = plat::encodePath(plat::fileName(folder));
    if (error == 0) {
        // Only a folder made here is given mode 0700. One that was already there keeps its mode,
        // and the status check at the end decides whether it is acceptable.
        error = parent.makeFolder(name);
        if (error == 0)
            error = parent.setMode(name, 0700);
        else if (error == EEXIST)
            error = 0;
    }
    if (error == 0)
        held = parent.folderBytes(name, error);
    if (error != 0) {
        problem = error == ELOOP || error == ENOTDIR
                      ? QStringLiteral("%1 is not a folder.").arg(folder)
                      : QStringLiteral("The download folder %1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(strerror(error)));
        return false;
    }
    // The status is taken from the folder held open, not from its path, so the folder that was
    // checked is the one the download later writes into.
    struct stat st {};
    problem = held.ownStatus(st) == 0 ? CheckPrivateFolderStatus(folder, st) : QStringLiteral("%1 is not a folder.").arg(folder);
    return problem.isEmpty();
}

/// The size of the regular file name in folder (-1 when there is none), mtime its time.
qint64 FileSize(const plat::HeldFolder& folder, const QByteArray& name, qint64* mtime)
{
    // When -1 is returned, mtime is left unset, so a caller must give it a value first.
    struct stat st {};
    if (folder.status(name, st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    *mtime = qint64(st.st_mtim.tv_sec);
    return qint64(st.st_size);
}

} // namespace

CUpdateCheck::CUpdateCheck(UpdateCheckContext context) : m_context(std::move(context)) {}

// A later call replaces the text of an earlier one; BeginCheck clears it for a new check.
void CUpdateCheck::Fail(const QString& text)
{
    m_lastError = text;
    LogPrintf("ERROR: %s", text);
}

// Without a progress sink a check cannot be cancelled.
bool CUpdateCheck::Cancelled() const
{
    return m_progress && m_progress->IsCancelled();
}

// The empty range stands for a size not known yet; the transfer sets a real one as soon as it
// learns the total.
void CUpdateCheck::ShowPhase(const QString& text) const
{
    if (m_progress) {
        m_progress->SetText(text);
        m_progress->SetRange(0, 0, 1);
        m_progress->SetPos(0);
    }
}

// Works on a copy of the context's options. The callbacks keep the sink's pointer, so the sink
// must outlive each transfer started with them.
net::HttpsOptions CUpdateCheck::Https() const
{
    net::HttpsOptions options = m_context.https;
    if (ProgressSink* sink = m_progress) {
        options.cancelled = [sink] { return sink->IsCancelled(); };
        options.progress = [sink](qint64 done, qint64 total) {
            // Without a known total only the position moves, and a range set earlier, such as the
            // listed size in DownloadFile, stays in place.
            if (total > 0)
                sink->SetRange(0, total, 1);
            sink->SetPos(done);
        };
    }
    return options;
}

// A check that was not begun is reported as kUpdateNone, the same as one that found nothing new.
int CUpdateCheck::CheckUpdateAvailability(bool download)
{
    return BeginCheck(download) ? FinishCheck(download) : kUpdateNone;
}

bool CUpdateCheck::BeginCheck(bool download)
{
    // Asked before anything else, so that a declined check leaves the log and the last error
    // untouched.
    if (m_context.isProcessRunning && m_context.isProcessRunning(kPatchProcessWord))
        return false;
    // Done here because FinishCheck takes the address, the public key and the download folder from
    // m_context.
    if (download && m_context.reloadSettings)
        m_context.reloadSettings();
    m_lastError.clear();
    LogEmptyLine();
    LogEmptyLine();
    LogStamped(QStringLiteral("Checking Update availablity..."));
    return true;
}

int CUpdateCheck::FinishCheck(bool download)
{
    // The parts are joined without a separator, so the address must already end in "/", and
    // DownloadFile relies on the same.
    const QString url = m_context.downloadUrl + kUpdatesListName;
    QString localPath;
    const int result = ReadUrl(url, localPath) ? EvaluateUpdatesList(localPath, download) : kUpdateListUnreadable;
    // Looked at after the work, whatever its result: a cancelled transfer comes back as an
    // ordinary failure, and its error text must give way to this one. m_lastResult keeps the value
    // of the check before.
    if (Cancelled()) {
        m_lastError = QStringLiteral("The check was cancelled.");
        LogPrintf("INFO: The check was cancelled by the user.");
        return kUpdateCancelled;
    }
    m_lastResult = result;
    return result;
}

bool CUpdateCheck::ReadUrl(const QString& url, QString& localPath)
{
    ShowPhase(QStringLiteral("Reading the list of updates from\n%1...").arg(url));
    QByteArray bytes;
    QByteArray signature;
    QString error;
    const net::HttpsOptions https = Https();
    // The signature is asked for only when the list has arrived. Both have a size limit, so a
    // server cannot fill the memory.
    if (!net::HttpsFetchBytes(url, https, kMaxListBytes, bytes, &error)
        || !net::HttpsFetchBytes(SignatureFileName(url), https, kMaxSignatureBytes, signature, &error)) {
        LogPrintf("ERROR: INTERNET Exception During URL read...");
        Fail(error);
        return false;
    }
    // Verified on the bytes exactly as received, before the cut below and before anything parses
    // them; a shortened list would no longer match its signature.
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
    // From here the file belongs to the caller; EvaluateUpdatesList removes it after reading.
    localPath = file.release();
    LogPrintf("INFO: Componentlist.ini created = %s", localPath);
    return true;
}

int CUpdateCheck::EvaluateUpdatesList(const QString& localPath, bool download)
{
    QByteArray bytes;
    // Read and removed at once, so that none of the many returns below leaves the temporary file
    // behind.
    plat::readWholeFile(localPath, bytes);
    LocalFileSystem::Instance().RemoveFile(localPath);
    const UpdatesList list = UpdatesList::Parse(bytes);
    // Emptied before the first return, so a disabled or refused list cannot leave the archives of
    // an earlier check in place.
    m_archives.clear();
    m_newVersions.clear();

    const std::optional<QString> update = list.Value(QStringLiteral("Zandrel"), QStringLiteral("Update"));
    if (!update) {
        LogPrintf("INFO: In updateslist.ini, [Zandrel] or [Update] absent.");
        LogPrintf("INFO: Update is disabled.");
        return kUpdateDisabled;
    }
    LogPrintf("INFO: In updateslist.ini, [Zandrel] Update=%s", *update);
    // Only the first character counts: "1", "Yes" and "y" enable updates, "0", "No" and "true" do
    // not. The test for empty must come first because front() needs a character.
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
    // A value that exists but is empty counts as missing and leads to the second source below.
    if (read == plat::RegOk && !value.text.isEmpty()) {
        installed = value.text.left(1024);
        LogPrintf("INFO: CurrentVersion=%s", installed);
    } else {
        // Reading an empty value succeeds, so the log is given "not found" instead of a success
        // code.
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
    // The offered version is the first operand, so a positive result means it is newer: 6.2
    // against an installed 6.1 is an upgrade.
    const int rc = zandrelupdate::CompareVersionStrings(m_offeredVersion, installed);
    if (rc >= 1) {
        LogPrintf("INFO: Upgrade found...");
        // Set before the fetch and kept when it fails; the returned code tells the two cases
        // apart.
        m_foundUpdateText = m_offeredVersion;
        m_newVersions = {{kRegisteredVersionValue, m_offeredVersion}};
        if (!download)
            return kUpdateUpgrade;
        // A full upgrade needs the setup file alone, so the components are not compared.
        return FetchListed(list, kSetupFileName, m_offeredVersion) ? kUpdateUpgrade : kUpdateDownloadFailed;
    }
    if (rc < 0) {
        // An earlier release's list, signed as it was then, must not take the installation back
        // nor hide what a newer list offers: it is refused as a list that cannot be used.
        LogPrintf("INFO: No Upgrade or Update Needed... SKipping ComponentVersions comparison...");
        m_foundUpdateText.clear();
        Fail(QStringLiteral("The updates list offers version %1, older than the installed version %2: a list of an "
                            "earlier release is not used.")
                 .arg(m_offeredVersion, installed));
        return kUpdateListUnreadable;
    }
    LogPrintf("INFO: No upgrade... Still need to check update");
    m_foundUpdateText.clear();
    return EvaluateComponents(list, download);
}

// Joins the two places where the list speaks of a file: the version it offers and the [Files]
// entry with size and hash. An archive is recorded only after its download succeeded.
bool CUpdateCheck::FetchListed(const UpdatesList& list, const QString& name, const QString& version)
{
    QString problem;
    const std::optional<UpdateFile> file = FindUpdateFile(list, name, &problem);
    if (!file) {
        Fail(problem);
        return false;
    }
    // If a component is offered at 3.4 while its file entry says 3.3, the entry is refused, since
    // installing it would register a version that was not delivered.
    if (zandrelupdate::CompareVersionStrings(file->version, version) != 0) {
        Fail(QStringLiteral("The updates list names %1 at version %2, not %3: it is not downloaded.").arg(name, file->version, version));
        return false;
    }
    if (!DownloadFile(*file, m_context.downloadUrl, m_context.downloadFolder))
        return false;
    m_archives.append(UpdateArchive{m_context.downloadFolder + QLatin1Char('/') + name, file->size, file->sha256});
    return true;
}

// Goes through the installed components, not through the list, so a component that is only in the
// list is never offered.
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
        // The result of a loop left early does not matter, because FinishCheck replaces it with
        // kUpdateCancelled.
        if (Cancelled())
            break;
        // A new value for each name, so a read that fails cannot show the version of the component
        // before it.
        plat::RegValue value;
        plat::Registry::queryValue(RegRoot::LocalMachine, kInstalledVersionKey, name, value);
        const QString component = name.left(259);
        const QString installed = value.text.left(130);
        LogPrintf("INFO: Components: %s=%s", component, installed);
        // An entry without a version, or one the list does not know, counts as up to date and does
        // not hold back the others.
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
        // Without download an offered component counts as found at once. With it, one failed fetch
        // does not stop the loop: if two are needed and one fails, the other is still recorded,
        // but the result is kUpdateDownloadFailed.
        if (!download || FetchListed(list, ComponentArchiveName(component, offered), offered)) {
            m_foundUpdateText += line;
            m_newVersions.append({component, offered});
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

// Fills a part file in the private folder and gives it the final name as the last step. A copy
// from an earlier check is used again when its size, time and hash all fit.
bool CUpdateCheck::DownloadFile(const UpdateFile& file, const QString& baseUrl, const QString& folder)
{
    // The name comes from the installed components and the list's versions: it stays a name in
    // the download folder.
    if (!IsPlainFileName(file.name)) {
        Fail(QStringLiteral("\"%1\" is not a file name: it is not downloaded.").arg(file.name));
        return false;
    }
    QString problem;
    plat::HeldFolder held;
    if (!HoldPrivateFolder(folder, held, problem)) {
        Fail(problem);
        return false;
    }
    LogPrintf("Downloding %s/%s...", folder, file.name);
    const QString url = baseUrl + file.name;
    const QString target = folder + QLatin1Char('/') + file.name;
    ShowPhase(QStringLiteral("Downloading %1...").arg(file.name));

    const net::HttpsOptions https = Https();
    net::RemoteFileInfo info;
    QString error;
    // Both values are required: the size is compared with the signed list, and the time decides on
    // reuse and becomes the file's own time.
    if (!net::HttpsQueryInfo(url, https, info, &error) || info.size < 0 || info.lastModified < 0) {
        LogPrintf("Fail to download: Source info not available. ");
        // The query can succeed and still give no size or time; error is then empty and a text is
        // made here.
        Fail(error.isEmpty() ? QStringLiteral("The server gives no size or time for %1").arg(url) : error);
        return false;
    }
    // Refused before any content is transferred, for example 200004 bytes on the server against
    // 200000 in the list.
    if (info.size != file.size) {
        Fail(QStringLiteral("The server gives %1 bytes for %2, the updates list %3: it is not downloaded.")
                 .arg(info.size)
                 .arg(file.name)
                 .arg(file.size));
        return false;
    }

    const QByteArray name = plat::encodePath(file.name);
    qint64 localTime = 0;
    const qint64 localSize = FileSize(held, name, &localTime);
    // With a server time of 1000, a copy stamped 1004 may be reused and one stamped 1006 may not.
    // The hash comes last because it has to read the whole file, and it decides even when size and
    // time fit.
    if (localSize == file.size && std::abs(localTime - info.lastModified) <= kReuseSeconds
        && CheckDownloadedFile({target, file.size, file.sha256}).isEmpty()) {
        LogPrintf("Downloaded: Using the existing instance. ");
        return true;
    }

    // Held while the download fills it, in the download folder held open: one killed on the way
    // is removed by the next write here; it takes the file's name only from that folder.
    plat::PartFile part;
    if (const int error = held.createPart(part)) {
        Fail(QStringLiteral("A file cannot be made in %1: %2").arg(folder, part.errorText().isEmpty() ? QString::fromLocal8Bit(strerror(error)) : part.errorText()));
        return false;
    }
    if (m_progress)
        m_progress->SetRange(0, file.size, 1);
    // The size and hash come from the signed list, not from the server's answer. On failure the
    // file removed is the earlier one under the final name, so no copy that failed the reuse test
    // stays behind.
    if (!net::HttpsDownloadToFd(url, https, part.fd(), held.pathOf(part.name()), {file.size, file.sha256}, &error)) {
        LogPrintf("Fail to download: Internet connection error. ");
        held.removeFile(name);
        Fail(error);
        return false;
    }
    // Set through the open descriptor before the rename, so the file appears under its name with
    // the server's time already on it, which the reuse test of the next check compares.
    const timespec times[2] = {{time_t(info.lastModified), 0}, {time_t(info.lastModified), 0}};
    if (::futimens(part.fd(), times) != 0) {
        LogError(errno, "Setting filetime for %s", target);
        held.removeFile(name);
        Fail(QStringLiteral("%1 cannot be stored: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // Source and target are in the same held folder, and until this step the final name holds the
    // earlier file or none, not a half-written one.
    if (const int renameError = held.renameOver(part.name(), held, name)) {
        Fail(QStringLiteral("%1 cannot be stored: %2").arg(target, QString::fromLocal8Bit(strerror(renameError))));
        return false;
    }
    // Given up only after the rename has succeeded; on every earlier return the part file is still
    // held by part.
    part.release();
    LogPrintf("Downloaded: complete. ");
    return true;
}
