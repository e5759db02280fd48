/*
 * Walks folder trees into flat lists of relative paths and reports the files found in just one of
 * two trees. ReportExtraFiles lists both trees, compares the lists through sets and has reportList
 * write each side's part. One running count passes through both parts, so the limit on printed
 * names covers the whole report, and the first tree must be reported first.
 */
#include "Common/files/FolderListing.h"

#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/StringTable.h"
#include "platform/PathEncoding.h"

#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace {

constexpr int kProcessingText = 7001;
constexpr int kNotAFolderText = 7022;
constexpr int kNoMissingFileText = 7023;
constexpr int kAdditionalFilesText = 7024;
constexpr int kReportingText = 7025;
constexpr int kMaxDotsPerList = 49;

QString text(int id)
{
    switch (id) {
    case kProcessingText: return LoadResString(id, QStringLiteral("Processing \n%s..."));
    case kNotAFolderText:
        return LoadResString(id, QStringLiteral("One or more directory below is not a directory\nor does not exist:\n%s\n%s"));
    case kNoMissingFileText: return LoadResString(id, QStringLiteral("There is no missing file!"));
    case kAdditionalFilesText: return LoadResString(id, QStringLiteral("\nAdditional Files in %s:\n\n"));
    case kReportingText: return LoadResString(id, QStringLiteral("Reporting\n%s"));
    default: return LoadResString(id);
    }
}

void stepProgress(ProgressSink* progress, int textId, const QString& argument)
{
    if (progress)
        progress->StepIt(FormatText(text(textId), argument));
}

struct ListedEntry {
    QString name;
    bool isFolder;
};

// The entries of a folder but "." and "..", in name order; a link is never a folder here.
std::vector<ListedEntry> readFolder(const QString& folder)
{
    std::vector<ListedEntry> entries;
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), true))
        entries.push_back({plat::decodePath(entry.name), entry.isFolder()});
    // The order of a raw folder listing is arbitrary; sorting here gives the lists, and so the
    // report, a stable order.
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        return CompareNoCaseAscending(a.name, b.name) < 0;
    });
    return entries;
}

QString joined(const QString& relative, const QString& name)
{
    return relative.isEmpty() ? name : relative + u'/' + name;
}

// Appends one tree's part of the report.
void reportList(QString& report, const QStringList& extra, const QString& folder, int& count, int maximum,
                ProgressSink* progress)
{
    // A tree without extra files gets no heading and leaves count as it is.
    if (extra.isEmpty())
        return;
    report += FormatText(text(kAdditionalFilesText), folder);
    int dots = 0;
    for (const QString& entry : extra) {
        // Counts on from the other tree's part and past the limit. With maximum 3, two extra files
        // in the first tree and four in the second, the second part prints one name and three
        // dots, and count ends at 6.
        ++count;
        stepProgress(progress, kReportingText, entry);
        if (count <= maximum) {
            report += entry + u'\n';
        } else if (dots < kMaxDotsPerList) {
            report += u'.';
            ++dots;
        }
    }
    if (dots > 0)
        report += u'\n';
}

} // namespace

void ListFolderTree(const QString& root, const QString& relative, QStringList& list, bool includeFolders,
                    bool lowerCase, bool recursive, ProgressSink* progress)
{
    // Built from the path in its real case, since a lower-cased one may name nothing on disk. With
    // lowerCase, root "/r" and relative "Sub", the folder read is "/r/Sub" while its file "A.txt"
    // is listed as "sub/a.txt".
    const QString folder = relative.isEmpty() ? root : root + u'/' + relative;
    const QString shownRelative = lowerCase ? relative.toLower() : relative;
    for (const ListedEntry& entry : readFolder(folder)) {
        const QString shownName = lowerCase ? entry.name.toLower() : entry.name;
        if (entry.isFolder) {
            if (includeFolders)
                list.append(joined(shownRelative, shownName) + u'/');
            // Passes the unchanged name down for the same reason. Links arrive as non-folders from
            // readFolder, so the descent cannot loop through one.
            if (recursive)
                ListFolderTree(root, joined(relative, entry.name), list, includeFolders, lowerCase, recursive, progress);
        } else {
            stepProgress(progress, kProcessingText, shownName);
            list.append(joined(shownRelative, shownName));
        }
    }
}

QString ReportExtraFiles(const QString& first, const QString& second, int& count, int maximum, ProgressSink* progress)
{
    // Comes before count is reset, so after this error the caller's count keeps its old value.
    if (!IsDirectory(first) || !IsDirectory(second)) {
        AppMessageBox(FormatText(text(kNotAFolderText), first, second), MB_ICONERROR);
        return {};
    }
    count = 0;
    QStringList firstList, secondList;
    // Names are compared as the file system compares them: exactly.
    ListFolderTree(first, QString(), firstList, false, false, true, progress);
    // Folders are left out of both lists, so an extra folder shows up only through the files below
    // it; an empty one is not reported.
    ListFolderTree(second, QString(), secondList, false, false, true, progress);

    // The sets answer the lookups, while the loops run over the lists to keep the walk's order.
    const QSet<QString> inFirst(firstList.cbegin(), firstList.cend());
    const QSet<QString> inSecond(secondList.cbegin(), secondList.cend());
    QStringList onlyFirst, onlySecond;
    for (const QString& entry : firstList) {
        stepProgress(progress, kProcessingText, entry);
        if (!inSecond.contains(entry))
            onlyFirst.append(entry);
    }
    for (const QString& entry : secondList) {
        if (!inFirst.contains(entry))
            onlySecond.append(entry);
    }
    // Here count is still 0, so a caller can tell this message from a report without reading the
    // text.
    if (onlyFirst.isEmpty() && onlySecond.isEmpty())
        return text(kNoMissingFileText);

    QString report;
    reportList(report, onlyFirst, first, count, maximum, progress);
    reportList(report, onlySecond, second, count, maximum, progress);
    return report;
}
