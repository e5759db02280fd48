/*
 * Finds out what now stands at a path about to be saved to and words the matching question.
 * LookAtPath fills a FoundAtPath, and NotTheLoadedFileQuestion builds its text from that alone,
 * without looking at the disk again.
 */
#include "Common/feedback/ReplaceQuestion.h"

#include "Common/text/PrintfFormat.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"

FoundAtPath LookAtPath(const QString& path, bool exists)
{
    FoundAtPath found;
    // Links are tested before exists is used, so a link whose target is gone counts as a link, not
    // as missing; its stored target is shown when there is no canonical path.
    if (plat::isSymlink(path)) {
        found.kind = FoundAtPath::Kind::Link;
        found.linkTarget = plat::canonicalPath(path);
        if (found.linkTarget.isEmpty())
            found.linkTarget = plat::linkTarget(path);
        return found;
    }
    found.kind = exists ? FoundAtPath::Kind::OtherFile : FoundAtPath::Kind::Missing;
    return found;
}

QString NotTheLoadedFileQuestion(const QString& path, bool wasLoaded, const FoundAtPath& found)
{
    // Missing is handled first, whatever wasLoaded says, because the later texts all speak of a
    // file that saving would replace.
    if (found.kind == FoundAtPath::Kind::Missing)
        return FormatText("File %s no longer exists: it was moved or deleted after it was loaded.\n"
                          "Do you want to save your changes as a new file of that name?",
                          path);
    const bool link = found.kind == FoundAtPath::Kind::Link;
    if (!wasLoaded)
        return FormatText("File %s was not loaded here, but a file of that name exists%s.\nSaving would replace it.\n"
                          "Do you want to save anyway?",
                          path, link ? FormatText(" (a link to %s)", found.linkTarget) : QString());
    const QString what = link ? FormatText("Since it was loaded, %s has become a link to\n%s.\n", path, found.linkTarget)
                              : FormatText("Since it was loaded, another file has been put in the place of %s.\n", path);
    return what + QStringLiteral("It is not the file you edited; saving would replace it.\nDo you want to save anyway?");
}
