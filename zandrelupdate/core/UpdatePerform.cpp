/*
 * Takes the result of an update check as far as the start of the patch program. PerformUpdate runs
 * a downloading check and passes its result on; PerformFoundUpdate takes a result that is already
 * there, logs it and, for patches or an upgrade, waits if forced, asks, checks the archives again
 * and starts the program. Archives, versions and texts are read from the CUpdateCheck, so it must
 * be the object that gave r, with no other check run in between. The return value tells what was
 * found, not whether it was installed.
 */
#include "zandrelupdate/core/UpdatePerform.h"

#include "zandrelupdate/core/UpdateTexts.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/feedback/Messages.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QThread>

#include <unistd.h>

// The "-EXPECT" switches and the paths after "--" belong together by position: the first size and
// digest describe the first path. Both loops run over the same list, which keeps the order equal.
// A version is passed as, for example, "-VERSION:Tolvery.exe=6.2.1".
QStringList PatchProgramArguments(const CUpdateCheck& check, const QString& prefix, bool upgrade)
{
    QStringList args{QStringLiteral("-PREFIX:") + prefix};
    if (upgrade)
        args << QStringLiteral("-UPGRADE");
    const QList<UpdateArchive> archives = check.DownloadedArchives();
    for (const UpdateArchive& archive : archives)
        args << QStringLiteral("-EXPECT:%1:%2").arg(archive.size).arg(QString::fromLatin1(archive.sha256.toHex()));
    for (const auto& [name, version] : check.NewVersions())
        args << QStringLiteral("-VERSION:%1=%2").arg(name, version);
    args << QStringLiteral("--");
    for (const UpdateArchive& archive : archives)
        args << archive.path;
    return args;
}

int PerformUpdate(CUpdateCheck& check, const PerformContext& context, bool ask)
{
    // Always a downloading check, because the later steps need the archives on disk.
    return PerformFoundUpdate(check, context, ask, check.CheckUpdateAvailability(true));
}

int PerformFoundUpdate(CUpdateCheck& check, const PerformContext& context, bool ask, int r)
{
    switch (r) {
    case kUpdateNone:
        LogPrintf("ZandrelUpdate detects NO update is available...");
        return r;
    case kUpdateListUnreadable:
        LogPrintf("ZandrelUpdate failed to get information from server...");
        return r;
    case kUpdateDownloadFailed:
        LogPrintf("ZandrelUpdate failed to download the update: %s", check.LastError());
        return r;
    case kUpdateCancelled:
        LogPrintf("ZandrelUpdate's check was cancelled.");
        return r;
    case kUpdateDisabled:
        LogPrintf("ZandrelUpdate is disabled on the server.");
        if (!context.logAlways)
            DeleteLogFile();
        return r;
    default:
        break;
    }
    // Other values, such as kUpdateStillRunning, go back unchanged; below this line r is one of
    // the two results that have something to install.
    if (r != kUpdatePatches && r != kUpdateUpgrade)
        return r;

    const bool upgrade = r == kUpdateUpgrade;
    QString question;
    if (upgrade) {
        LogPrintf("ZandrelUpdate detects that upgrade is available...");
        question = FormatText(UpdateText::kAskUpgrade, check.OfferedVersion(), check.OfferedVersion());
    } else {
        LogPrintf("ZandrelUpdate detects that patches are available...");
        // Each component's line in the found text begins with its own line break, so the extra one
        // here leaves a blank line between the question and the list.
        question = check.FoundUpdateText().isEmpty() ? UpdateText::kAskPatches
                                                     : UpdateText::kAskPatchList + QLatin1Char('\n') + check.FoundUpdateText();
    }
    LogPrintf("Inform Zandrel updates/upgrade available...");

    if (context.forced) {
        // Without an isProcessRunning function nothing counts as running, and the forced mode goes
        // on without waiting.
        const auto running = [&check] {
            return check.Context().isProcessRunning && check.Context().isProcessRunning(kPatchProcessWord);
        };
        bool wasRunning = false;
        // Looks first and waits afterwards: ten waits of ten seconds, then the eleventh look gives
        // up with kUpdateStillRunning after about 100 seconds.
        for (int round = 0; running(); ++round) {
            if (round == 10)
                return kUpdateStillRunning;
            wasRunning = true;
            LogPrintf("waiting for setup to terminate...");
            if (context.waitTenSeconds)
                context.waitTenSeconds();
            else
                QThread::sleep(10);
        }
        // The installation that was running has put its update in place; a second run of the
        // same archives would only repeat it.
        if (wasRunning) {
            // Removes the whole product's archive only; component archives stay in the folder. r
            // is returned although this call started nothing.
            LocalFileSystem::Instance().RemoveFile(check.Context().downloadFolder + QLatin1Char('/') + kSetupFileName);
            LogPrintf("Finished informing...");
            return r;
        }
    }

    // Without ask the box is never shown and the answer counts as yes. After a no, r is still
    // returned.
    if (!ask || AppMessageBox(question, MB_YESNO | MB_ICONQUESTION, 0, UpdateText::kTitle) == IDYES) {
        LogPrintf("Launching setup...");
        QString problem;
        // The question may have stayed open for long, so the files are checked again right before
        // use. The first bad one is deleted and nothing is started, not even for the good ones.
        for (const UpdateArchive& archive : check.DownloadedArchives()) {
            problem = CheckDownloadedFile(archive);
            if (!problem.isEmpty()) {
                LocalFileSystem::Instance().RemoveFile(archive.path);
                problem = QStringLiteral("%1 was deleted: %2").arg(archive.path, problem);
                break;
            }
        }
        if (problem.isEmpty()) {
            QString startError;
            // The program runs detached: success means only that it started, and the outcome of
            // the installation is not known here.
            if (!plat::startDetached(context.patchProgram, PatchProgramArguments(check, context.installedPrefix, upgrade), {},
                                     &startError))
                problem = LogError(ENOENT, "command (%s)", context.patchProgram) + QLatin1Char(' ') + startError;
        } else {
            LogPrintf("ERROR: %s", problem);
        }
        if (!problem.isEmpty()) {
            // This box appears even when ask is false, so a failed start is shown to the user in
            // every mode.
            const QString text = FormatText(upgrade ? UpdateText::kUpgradeFailed : UpdateText::kPatchFailed, UpdateText::kStartFailed)
                                 + QStringLiteral("\n\n") + problem;
            AppMessageBox(text, MB_OK | MB_ICONERROR, 0, UpdateText::kTitle);
        }
    }
    LogPrintf("Finished informing...");
    return r;
}
