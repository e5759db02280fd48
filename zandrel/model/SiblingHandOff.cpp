/*
 * Picks the program by the binary flag, checks its configured path, then starts it detached with
 * the files as arguments. A failure at any of these steps is shown to the user on the spot, so the
 * caller needs only the bool. True says that the start itself worked; nothing here waits for the
 * program or learns how it ended.
 */
#include "zandrel/model/SiblingHandOff.h"

#include "zandrel/model/ZandrelStrings.h"

#include "Common/files/FileHelpers.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "platform/Process.h"

namespace {

bool checkProgramPath(const QString& path, int emptyId, int missingId)
{
    // Empty is tested first, so that the second message has a path to name.
    if (path.isEmpty()) {
        AppMessageBox(LoadResString(emptyId), MB_ICONERROR, emptyId);
        return false;
    }
    if (!PathExists(path)) {
        AppMessageBox(FormatText(LoadResString(missingId), path), MB_ICONERROR, missingId);
        return false;
    }
    return true;
}

// A start that failed goes to the log and into a box: after a hand-off from the command line
// the program ends, so without the box the user would see nothing happen at all.
void reportStartFailure(const QString& program, const QString& path, const QString& error)
{
    AppMessageBox(FormatText("%s could not be started:\n%s\n%s", program, path, error), MB_ICONERROR);
}

} // namespace

bool HandFilesToSibling(const QStringList& files, bool binary, const QString& tabrithPath, const QString& tolveryPath)
{
    QString error;
    // Each branch checks only the program it is about to start: a bad path for the other one does
    // not stop the hand-off.
    if (binary) {
        if (!checkProgramPath(tolveryPath, IDS_TOLVERY_EMPTY, IDS_TOLVERY_MISSING))
            return false;
        if (!plat::startDetached(tolveryPath, plat::siblingArguments({QStringLiteral("TILE_VERT")}, files), {},
                                 &error)) {
            LogPrintf("Reason for failure of launching Tolvery\t%s", error);
            reportStartFailure(QStringLiteral("Tolvery"), tolveryPath, error);
            return false;
        }
        return true;
    }

    if (!checkProgramPath(tabrithPath, IDS_TABRITH_EMPTY, IDS_TABRITH_MISSING))
        return false;
    // files.value(0) gives an empty string for an empty list, where files[0] needs an entry.
    if (files.size() > 1)
        LogPrintf("CreateProcess with %s and %s", files[0], files[1]);
    else
        LogPrintf("CreateProcess with %s", files.value(0));
    if (!plat::startDetached(tabrithPath, plat::siblingArguments({}, files), {}, &error)) {
        LogPrintf("Reason for failure of CreateProcess for %s\t%s", tabrithPath, error);
        reportStartFailure(QStringLiteral("Tabrith"), tabrithPath, error);
        return false;
    }
    return true;
}
