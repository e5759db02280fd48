/*
 * Decides which program, if any, an opened item goes to, and whether a remote file changed since
 * its copy was taken. PlanLaunch looks at text before non-text and at pairs before single files,
 * so its later branches rely on what the earlier ones have already returned for.
 * RemoteChangedMeanwhile stands apart from it and works on two reports alone; the question
 * functions only build text, and asking is left to the caller.
 */
#include "mosquel/view/MosquelLaunch.h"

#include "Common/text/PrintfFormat.h"

LaunchPlan PlanLaunch(const LaunchInput& in)
{
    const bool hasLeft = !in.left.isEmpty();
    const bool hasRight = !in.right.isEmpty();
    if (!hasLeft && !hasRight)
        return {};
    // A binary flag counts only with its side present: left text and no right file stays on the
    // text route even if rightBinary is set.
    if (!(hasLeft && in.leftBinary) && !(hasRight && in.rightBinary)) {
        if (in.tabrithPath.isEmpty())
            return {};
        const ProgramStart start = SiblingPairStart(in.tabrithPath, in.left, in.right);
        // A side in the cache needs the job: its copy may still have to be fetched, and what
        // the user saves there goes back to the site.
        const bool cached = !hasLeft || !hasRight || (hasLeft && in.leftInCache) || (hasRight && in.rightInCache);
        return {cached ? LaunchRoute::TextCompareJob : LaunchRoute::TextCompareNow, start};
    }
    if (hasLeft && hasRight) {
        switch (ChooseNonTextRoute(in.viewNonTextWith, in.tolveryPath, in.brisnalPath)) {
        case NonTextRoute::Viewer: return {LaunchRoute::Viewer, ViewerViewWithStart(in.tolveryPath, in.left, in.right)};
        case NonTextRoute::Hex: return {LaunchRoute::Hex, SiblingPairStart(in.brisnalPath, in.left, in.right)};
        case NonTextRoute::Checksum: return {LaunchRoute::Checksum, {}};
        }
    }
    const QString& one = hasLeft ? in.left : in.right;
    if (in.singleNonTextWith == 0)
        return {LaunchRoute::NativeApp, DesktopOpenStart(one)};
    // The sibling program gets the one file only (no empty argument in place of the other).
    if (in.viewNonTextWith == 0 && !in.tolveryPath.isEmpty())
        return {LaunchRoute::Viewer, ViewerViewWithStart(in.tolveryPath, one, QString())};
    if (in.viewNonTextWith == 1 && !in.brisnalPath.isEmpty())
        return {LaunchRoute::Hex, SiblingPairStart(in.brisnalPath, one, QString())};
    // The setting is followed without a fallback: with viewNonTextWith 0, no tolveryPath and a
    // brisnalPath set, a single file ends here with no route.
    return {};
}

bool RemoteChangedMeanwhile(const RemoteFileState& before, const RemoteFileState& now)
{
    // A file absent in both reports is unchanged; one that appeared since is a change.
    if (before.missing)
        return !now.missing;
    if (now.missing)
        return true;
    if (now.size < 0 && now.modified < 0)
        return true;
    if (before.size >= 0 && now.size >= 0 && before.size != now.size)
        return true;
    if (before.modified >= 0 && now.modified >= 0 && before.modified != now.modified)
        return true;
    // Facts known to only one report are passed over: size 100 and time -1 against size 100 and
    // time 5000 ends here as unchanged.
    return false;
}

QString ChangedMeanwhileQuestion(const QString& remotePath)
{
    return FormatText("The file %s on the FTP site has changed since Mosquel downloaded it.\n"
                      "Uploading your saved copy would overwrite those changes.\n\n"
                      "Do you want to overwrite the file on the FTP site?",
                      remotePath);
}

QString BigDownloadQuestion(qint64 size)
{
    return FormatText("The file you want to open is %ld bytes.\nTo be able to open it, Mosquel will download it "
                      "first.\nDo you want to continue?",
                      size);
}
