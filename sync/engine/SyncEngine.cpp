/*
 * Brings two folders into step in two passes: planning, which only reads both trees, and applying,
 * which writes. Planning scans both sides, drops excluded extensions and paths blocked by links,
 * and sorts the remaining relative paths into steps, one-sided files and failures. Applying takes
 * that plan, checks each target again, backs up what it overwrites and copies file by file. The
 * previews run the same planning with other progress texts and turn the plan into a report. The
 * plan alone links the passes, so the disk may have changed by the time the steps run.
 */
#include "sync/engine/SyncEngine.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileSystem.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "Common/text/TextFormat.h"
#include "platform/PathEncoding.h"
#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncScan.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>

namespace {

// Two times closer than this many whole seconds count as equal.
constexpr qint64 kEqualSeconds = 5;
// Divides the file times down to whole seconds; one tick is 100 nanoseconds.
constexpr qint64 kFileTimeTicksPerSecond = 10000000;

// Tested by exclusion: a direction that is neither of the one-way values passes both this test and
// copiesFrom2, so files then flow both ways.
bool copiesFrom1(int direction)
{
    return direction != kSyncTwoToOne;
}
bool copiesFrom2(int direction)
{
    return direction != kSyncOneToTwo;
}

// Splits at commas only and lower-cases the pieces, because isExcluded compares in lower case. An
// empty list means that nothing is excluded, which is also the answer while the option is off.
QStringList excludedExtensionList(const SyncOptions& options)
{
    QStringList list;
    if (!options.exclude)
        return list;
    for (const QString& piece : options.excludedExtensions.split(u',')) {
        const QString extension = piece.trimmed().toLower();
        // An empty piece, as in "obj,,tmp", must not get in: isExcluded gives a file without a dot
        // the empty extension, so such an entry would exclude all files like "Makefile".
        if (!extension.isEmpty())
            list.append(extension);
    }
    return list;
}

bool isExcluded(const QString& relative, const QStringList& extensions)
{
    if (extensions.isEmpty())
        return false;
    // The name is cut off first so that a dot in a folder does not count: "a.b/readme" has no
    // extension, while "src/Main.OBJ" gives "obj". A name such as ".tmp" counts as extension
    // "tmp".
    const QString name = relative.mid(relative.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return extensions.contains(extension);
}

// A root that already ends in a slash, such as "/", gets no second one.
QString joinPath(const QString& root, const QString& relative)
{
    return root.endsWith(u'/') ? root + relative : root + u'/' + relative;
}

bool foldersExist(FileSystem& fs, const SyncOptions& options)
{
    return !options.folder1.isEmpty() && !options.folder2.isEmpty() && fs.PathType(options.folder1) == 0
           && fs.PathType(options.folder2) == 0;
}

// The modification time of a scanned file, read again by its own status (never through a
// link): false when it cannot be read or the entry is no longer a regular file.
bool fileSeconds(FileSystem& fs, const QString& path, qint64& seconds)
{
    plat::FileStat st;
    if (!fs.Status(path, st, false) || st.isDir || st.isSymlink)
        return false;
    // The fraction is dropped before times are compared, so 10.9 s and 5.0 s become 10 and 5, a
    // difference of 5.
    seconds = st.modified / kFileTimeTicksPerSecond;
    return true;
}

// True when relative or a folder above it is one of links: a link on the other side stands
// where the file would go, and is never replaced or written through.
bool isAtOrBelow(const QString& relative, const QSet<QString>& links)
{
    if (links.isEmpty())
        return false;
    // Tests each folder prefix from the top down: for "a/b/c.txt" first "a", then "a/b". The full
    // path is looked up after the loop, which ends when indexOf gives -1.
    for (qsizetype slash = relative.indexOf(u'/'); slash > 0; slash = relative.indexOf(u'/', slash + 1))
        if (links.contains(relative.left(slash)))
            return true;
    return links.contains(relative);
}

// 0 when the target is as the plan found it (a regular file to overwrite, or nothing where a
// file of one side is copied; a file gone since is copied anew), else the errno of the refusal.
int targetChanged(FileSystem& fs, const QString& target, bool overwrite)
{
    plat::FileStat st;
    // A status that cannot be had counts as nothing standing there, which suits a copy and an
    // overwrite alike.
    if (!fs.Status(target, st, false))
        return 0;
    if (st.isSymlink)
        return ELOOP;
    if (st.isDir)
        return EISDIR;
    // A regular file is what an overwrite expects. For a one-sided copy it appeared after the plan
    // was made, and as copies take no backup, replacing it would lose its contents.
    return overwrite ? 0 : EEXIST;
}

// The line end belongs to the entry, since SyncSummary joins the failures without a separator.
// Refused targets, failed backups and failed copies all go through here.
QString copyFailureLine(int error, const QString& target)
{
    return LogError(error, "%s: CopyFileEx2()\n", plat::displayPath(target)) + u'\n';
}

// What the planning tells its progress: a synchronisation the progress window (a step per file
// scanned, then per file of folder 1), a preview the dialog's status line (phase texts, and a
// step per file whose text names the phase and the file's shortened path). Null: no such text.
struct PlanTexts {
    const char* start;          // before the scan
    bool scanSteps;             // a step per file scanned ("Processing \n<name>...")
    const char* analyzing;      // after the scan; the range becomes folder 1's file count
    // The three step texts also decide where Cancel is noticed: stepFor returns false for a null
    // text, so that loop runs to its end.
    const char* folder1Step;    // each file of folder 1 that is not excluded
    const char* folder2Step;    // each file of folder 2 that is not excluded
    const char* comparing;      // before the decisions
    const char* decisionStep;   // each path decided
    bool statusLine;            // paths shortened for the status line
};

// Folder 2's loop and the decisions have no text here, so a run's planning can be cancelled during
// the scan and over folder 1's files, but not after that.
constexpr PlanTexts kRunTexts = {"Counting # of files to process...", true, "Analyzing files to sync...", "Processing\n",
                                 nullptr, nullptr, nullptr, false};
constexpr PlanTexts kOverwritePreviewTexts = {"Phase 1/4: Scanning both folders...", false, nullptr,
                                              "Phase 2/4: Processing ", "Phase 3/4: Processing ",
                                              "Comparing the scanned result...", "Phase 4/4: Comparing ", true};
// Phases 3 and 4 are absent because OneSidePreview shows them itself while it writes the report.
constexpr PlanTexts kOneSidePreviewTexts = {"Phase 1/4: Scanning both folders...", false, nullptr,
                                            "Phase 2/4: Processing ", nullptr, nullptr, nullptr, true};

// One step with the text prefix + the path; true when Cancel was pressed. Without a prefix
// or a sink nothing happens.
bool stepFor(ProgressSink* progress, const char* prefix, const QString& relative, bool statusLine)
{
    if (!progress || !prefix)
        return false;
    const QString path = plat::displayPath(relative);
    return progress->StepIt(QString::fromUtf8(prefix) + (statusLine ? ShortenPathForStatus(path) : path));
}

} // namespace

// Accepts commas and blanks as separators and gives back commas only: "obj, tmp  exp" becomes
// "obj,tmp,exp". Without this, excludedExtensionList would take "obj tmp" for a single extension.
// Upper case is kept here and lowered there.
QString NormaliseExtensionText(const QString& text)
{
    QStringList pieces;
    for (const QString& piece : text.trimmed().split(QRegularExpression(QStringLiteral("[, ]")))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces.join(u',');
}

// Written without dots, as isExcluded compares only what follows the last dot.
QString DefaultExcludedExtensions()
{
    return QStringLiteral("aps,suo,ncb,user,dep,obj,exp,res,ilk,pch,pdb,idb,cod,trg,tlb,wixobj,_ip,brk,dbg,inx,map,obs,tmp");
}

// Keeps the end of the path, where the file name is. A text of 55 characters stays whole; one of
// 56 becomes three dots and its last 55 characters, 58 in all.
QString ShortenPathForStatus(const QString& text)
{
    constexpr qsizetype kShown = 55;
    return text.size() <= kShown ? text : QStringLiteral("...") + text.right(kShown);
}

namespace {

// Decides what a synchronisation would do without writing to either folder. A missing folder gives
// back the plan with foldersExist unset; Cancel gives back an unfinished plan marked cancelled,
// from which ApplySyncPlan writes nothing.
SyncPlan planSync(FileSystem& fs, const SyncOptions& options, ProgressSink* progress, const PlanTexts& texts)
{
    SyncPlan plan;
    if (!foldersExist(fs, options))
        return plan;
    // A named object, so that the roots stay held until the function returns: the scans and the
    // later reading of the file times both need them.
    const HeldRoots roots(fs, {options.folder1, options.folder2});
    plan.foldersExist = true;
    if (progress)
        progress->Restart(QString::fromUtf8(texts.start));

    SyncScan scan1, scan2;
    ProgressSink* scanProgress = texts.scanSteps ? progress : nullptr;
    // A false result is taken as Cancel, and the second tree is then not scanned.
    if (!ScanSyncTree(fs, options.folder1, true, scan1, scanProgress)
        || !ScanSyncTree(fs, options.folder2, true, scan2, scanProgress)) {
        plan.cancelled = true;
        return plan;
    }
    // The number in front tells which folder the path belongs to, since both sides share one list.
    for (const QString& relative : scan1.skipped)
        plan.skipped.append(QStringLiteral("1: ") + relative);
    for (const QString& relative : scan2.skipped)
        plan.skipped.append(QStringLiteral("2: ") + relative);

    if (progress && texts.analyzing) {
        progress->Restart(QString::fromUtf8(texts.analyzing));
        // The range counts files before exclusion, while an excluded file makes no step: of 100
        // files with 30 excluded, the bar gets 70 steps.
        progress->SetRange(0, scan1.files.size(), 1);
    }
    const QStringList extensions = excludedExtensionList(options);
    // Used crosswise: the files of folder 1 are checked against folder 2's links and the other way
    // round.
    const QSet<QString> links1(scan1.skipped.begin(), scan1.skipped.end());
    const QSet<QString> links2(scan2.skipped.begin(), scan2.skipped.end());
    QStringList work;
    QSet<QString> on1, on2;
    for (const QString& relative : std::as_const(scan1.files)) {
        if (isExcluded(relative, extensions))
            continue;
        if (stepFor(progress, texts.folder1Step, relative, texts.statusLine)) {
            plan.cancelled = true;
            return plan;
        }
        // With "docs" a link in folder 2, "docs/a.txt" of folder 1 is listed as skipped. It enters
        // neither work nor on1, so it can become neither a step nor a one-sided file.
        if (isAtOrBelow(relative, links2)) {
            plan.skipped.append(QStringLiteral("1: ") + relative);
            continue;
        }
        work.append(relative);
        on1.insert(relative);
    }
    // Splits work in two: entries before this index exist in folder 1, those from it on only in
    // folder 2. With a and b in folder 1 and b and c in folder 2, work is a, b, c and the index is
    // 2. The decisions rely on this, so work must not be sorted or thinned out in between.
    const qsizetype firstOf2Only = work.size();
    for (const QString& relative : std::as_const(scan2.files)) {
        if (isExcluded(relative, extensions))
            continue;
        if (stepFor(progress, texts.folder2Step, relative, texts.statusLine)) {
            plan.cancelled = true;
            return plan;
        }
        if (isAtOrBelow(relative, links1)) {
            plan.skipped.append(QStringLiteral("2: ") + relative);
            continue;
        }
        // Paths found on both sides are noted here too, for the decisions look them up in on2;
        // only those unknown to folder 1 lengthen work.
        on2.insert(relative);
        if (!on1.contains(relative))
            work.append(relative);
    }

    if (progress && texts.comparing)
        progress->SetText(QString::fromUtf8(texts.comparing));
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QString& relative = work[i];
        if (stepFor(progress, texts.decisionStep, relative, texts.statusLine)) {
            plan.cancelled = true;
            return plan;
        }
        const bool present1 = i < firstOf2Only, present2 = on2.contains(relative);
        if (present1 && present2) {
            qint64 seconds1 = 0, seconds2 = 0;
            // One unreadable time is enough to drop the pair, as no newer side can be named. The
            // entry is carried into the run's failures, so the run ends as failed although its
            // other steps are still done.
            if (!fileSeconds(fs, joinPath(options.folder1, relative), seconds1)
                || !fileSeconds(fs, joinPath(options.folder2, relative), seconds2)) {
                plan.failures.append(plat::displayPath(relative) + QStringLiteral(": fail to get timestamp\n"));
                continue;
            }
            // Positive when folder 1 has the newer file. A difference of exactly 5 still counts as
            // equal: 105 against 100 gives no step, 106 against 100 overwrites folder 2's file. If
            // the direction forbids copying from the newer side, the pair gets no step either; the
            // older file never replaces the newer.
            const qint64 d = seconds1 - seconds2;
            if (d > kEqualSeconds && copiesFrom1(options.direction))
                plan.steps.push_back({relative, SyncAction::Overwrite2});
            else if (d < -kEqualSeconds && copiesFrom2(options.direction))
                plan.steps.push_back({relative, SyncAction::Overwrite1});
        } else if (present1) {
            // Listed whatever the direction and oneSide say, because the one-side report reads
            // these lists; only the step depends on the options.
            plan.onlyIn1.append(relative);
            if (options.oneSide && copiesFrom1(options.direction))
                plan.steps.push_back({relative, SyncAction::CopyTo2});
        } else {
            plan.onlyIn2.append(relative);
            if (options.oneSide && copiesFrom2(options.direction))
                plan.steps.push_back({relative, SyncAction::CopyTo1});
        }
    }
    return plan;
}

} // namespace

SyncPlan PlanSync(FileSystem& fs, const SyncOptions& options, ProgressSink* progress)
{
    return planSync(fs, options, progress, kRunTexts);
}

// Reports from a finished plan without touching the disk. Steps that copy one-sided files are
// passed over.
SyncReport OverwritePreview(const SyncOptions& options, const SyncPlan& plan, int maximum)
{
    SyncReport report;
    QString lines;
    for (const SyncStep& step : plan.steps) {
        if (step.action != SyncAction::Overwrite1 && step.action != SyncAction::Overwrite2)
            continue;
        ++report.count;
        // The count goes on past the limit so that the total is right: with maximum 2 and three
        // overwrites, 001 and 002 are listed, the text says 3 and the closing sentence is added.
        if (report.count <= maximum) {
            // Shows the path of the file that would be replaced, not of the newer one it is
            // replaced with.
            const QString& folder = step.action == SyncAction::Overwrite2 ? options.folder2 : options.folder1;
            lines += FormatText("%.3d: ", report.count) + plat::displayPath(joinPath(folder, step.relative)) + u'\n';
        }
    }
    if (report.count == 0) {
        report.text = QStringLiteral("There is no file to be overwritten.\nThey are in sync now.");
        return report;
    }
    QString text = FormatText("# of the files to be overwritten are %d\nand they are:\n\n%s", report.count, lines);
    if (report.count > maximum)
        text += QStringLiteral("Due to so many files, only first few files are displayed.");
    report.kind = SyncReport::Long;
    report.text = ConvertToExternalCR(text);
    return report;
}

SyncReport PreviewOverwrites(FileSystem& fs, const SyncOptions& options, ProgressSink* status, int maximum)
{
    return OverwritePreview(options, planSync(fs, options, status, kOverwritePreviewTexts), maximum);
}

// Works with oneSide off as well, since planning fills the one-sided lists regardless. The status
// sink is handed on for the last two phases.
SyncReport FindOneSideFiles(FileSystem& fs, const SyncOptions& options, ProgressSink* status, int maximum)
{
    return OneSidePreview(options, planSync(fs, options, status, kOneSidePreviewTexts), maximum, status);
}

SyncReport OneSidePreview(const SyncOptions& options, const SyncPlan& plan, int maximum, ProgressSink* status)
{
    SyncReport report;
    if (!plan.foldersExist) {
        report.kind = SyncReport::Error;
        report.text = FormatText("One or more directory below is not a directory\nor does not exist:\n%s\n%s",
                                 plat::displayPath(options.folder1), plat::displayPath(options.folder2));
        return report;
    }
    QString result;
    if (plan.onlyIn1.isEmpty() && plan.onlyIn2.isEmpty())
        result = QStringLiteral("There is no missing file!");
    // Both sections share report.count, so the numbering and the limit run on from folder 1 to
    // folder 2. With maximum 3, two files in folder 1 and four in folder 2, the first section
    // lists 001 and 002, the second 003 and three dots, and the count ends at 6.
    const auto section = [&](const QString& folder, const QStringList& files, const char* phase) {
        result += FormatText("\nAdditional Files in %s:\n\n", plat::displayPath(folder));
        int dots = 0;
        for (const QString& relative : files) {
            stepFor(status, phase, relative, true);
            if (report.count < maximum)
                result += FormatText("%.3d: ", report.count + 1) + plat::displayPath(relative) + u'\n';
            else if (dots < 49) {
                // Files past the limit show as a dot each, at most 49 per section; beyond that
                // they are only counted.
                result += u'.';
                ++dots;
            }
            ++report.count;
        }
        if (report.count >= maximum)
            result += u'\n';
    };
    if (copiesFrom1(options.direction) && !plan.onlyIn1.isEmpty())
        section(options.folder1, plan.onlyIn1, "Phase 3/4: Reporting ");
    if (copiesFrom2(options.direction) && !plan.onlyIn2.isEmpty())
        section(options.folder2, plan.onlyIn2, "Phase 4/4: Reporting ");
    if (result.isEmpty())
        return report;   // nothing to show on the sides the direction copies from
    // The heading names the total, which is known only after the sections have run; that is why
    // they are collected in result first.
    QString text = FormatText("List of the additional files in\n%s\nand\n%s\nand there are %d files\n\n",
                              plat::displayPath(options.folder1), plat::displayPath(options.folder2), report.count)
                   + result;
    if (report.count > maximum)
        text += QStringLiteral("Due to so many files, not all of them are displayed.");
    // Only the message that no file is missing gets here with a count of 0.
    if (report.count == 0) {
        report.text = text;
    } else {
        report.kind = SyncReport::Long;
        report.text = ConvertToExternalCR(text);
    }
    return report;
}

// Carries out the steps in plan order. A failed step is noted and the next one tried, so one bad
// file does not hold up the rest; Cancel ends the loop, and what was done by then stays done.
SyncResult ApplySyncPlan(FileSystem& fs, SyncBackupStore& store, const SyncOptions& options, const SyncPlan& plan,
                         ProgressSink* progress)
{
    SyncResult run;
    run.skipped = plan.skipped;
    if (!plan.foldersExist)
        return run;
    run.failures = plan.failures;
    if (plan.cancelled) {
        // Stopped while scanning: nothing was written, no run was started.
        run.cancelled = true;
        run.result = kSyncFailed;
        if (progress)
            progress->Hide();
        return run;
    }
    // Everything below the two folders and the backups is found from them held open, so a folder
    // swapped for a link while the run goes on is refused, never followed.
    const HeldRoots roots(fs, {options.folder1, options.folder2, store.Base()});
    const QDateTime now = QDateTime::currentDateTime();
    int backupError = 0;
    // A failure here does not end the run: the error is kept and refuses each overwrite below,
    // while one-sided copies, which need no backup, still go ahead.
    if (options.backup)
        run.stamp = store.BeginRun(now, options.folder1, options.folder2, backupError);
    else
        run.stamp = SyncDateTimeStamp(now);
    // Only a path is put together; with backups off no such folder is made.
    run.backupRoot = store.RunFolder(run.stamp);

    if (progress) {
        progress->Restart(QStringLiteral("Synchroning..."));
        progress->SetRange(0, static_cast<qint64>(plan.steps.size()), 1);
    }
    for (size_t i = 0; i < plan.steps.size() && !run.cancelled; ++i) {
        const SyncStep& step = plan.steps[i];
        // Asked before a file is begun, so Cancel never leaves a step half done.
        if (progress && progress->StepIt(QStringLiteral("Processing\n") + plat::displayPath(step.relative) + QStringLiteral("..."))) {
            run.cancelled = true;
            break;
        }
        const bool into2 = step.action == SyncAction::Overwrite2 || step.action == SyncAction::CopyTo2;
        const QString& from = into2 ? options.folder1 : options.folder2;
        const QString& to = into2 ? options.folder2 : options.folder1;
        const bool overwrite = step.action == SyncAction::Overwrite1 || step.action == SyncAction::Overwrite2;
        // The target is what the scan found there: a file to overwrite, or nothing for a copy.
        // A link (or anything else) put there since is left alone, backups on or off.
        if (const int err = targetChanged(fs, joinPath(to, step.relative), overwrite)) {
            run.failures.append(copyFailureLine(err, joinPath(to, step.relative)));
            continue;
        }
        if (overwrite && options.backup) {
            // The file is replaced only once its backup is complete: without one, it stays.
            const int side = into2 ? 2 : 1;
            // The file saved is the one about to be lost, so it is read from the target's folder
            // and filed under that side's number. Restore relies on this to put "Dir2" back into
            // folder 2.
            const int err = backupError ? backupError : store.BackUp(run.stamp, side, to, step.relative);
            if (err) {
                // When no run could be started the stamp is empty and backupRoot ends in a slash,
                // which joinPath does not double.
                const QString backup = joinPath(run.backupRoot, QStringLiteral("Dir%1/").arg(side) + step.relative);
                run.failures.append(copyFailureLine(err, backup));
                continue;
            }
            // Counted before the copy: should that fail, the backup exists all the same and the
            // run is kept.
            ++run.backedUp;
        }
        if (const int err = fs.CopyFileBelow(from, step.relative, to, step.relative)) {
            run.failures.append(copyFailureLine(err, joinPath(to, step.relative)));
            continue;
        }
        // The conditional picks one of the two counters itself, and that one is raised.
        ++(overwrite ? run.overwritten : run.copied);
    }

    // Reached with no overwrite done, for example when only new files were copied. After a failure
    // or Cancel the run stays listed, even when it holds nothing.
    if (options.backup && !run.stamp.isEmpty() && !backupError && run.backedUp == 0 && run.failures.isEmpty()
        && !run.cancelled)
        store.DiscardEmptyRun(run.stamp);
    // Success is reported as the number of backups, so 0 is a success too, and is the usual value
    // with backups off. A time that could not be read while planning also makes this kSyncFailed.
    run.result = run.failures.isEmpty() && !run.cancelled ? run.backedUp : kSyncFailed;
    if (progress)
        progress->Hide();
    return run;
}

// Planning is finished before the first write, so files copied by this run are not scanned as
// entries of it.
SyncResult SyncFolders(FileSystem& fs, SyncBackupStore& store, const SyncOptions& options, ProgressSink* progress)
{
    return ApplySyncPlan(fs, store, options, PlanSync(fs, options, progress), progress);
}

// The cases are tested from worst to best: missing folders, then failure or Cancel, then success.
// Whatever lands in prefix stands in front of the final text.
SyncReport SyncSummary(const SyncOptions& options, const SyncResult& result)
{
    SyncReport report;
    if (result.result == kSyncFoldersMissing) {
        report.kind = SyncReport::Error;
        report.text = QStringLiteral("Either folder name is empty or it is not a folder.\nSet it first and try again.");
        return report;
    }
    QString prefix;
    // Added before the failure check, so a run that broke off also tells where the replaced files
    // are kept.
    if (options.backup && result.backedUp > 0)
        prefix = FormatText("%d files have been backed up under:\n%s\n\n", result.backedUp,
                            plat::displayPath(result.backupRoot));
    if (!result.failures.isEmpty() || result.cancelled) {
        report.kind = SyncReport::Error;
        if (result.cancelled)
            prefix += FormatText("Synchronizing folders was cancelled after %d files had been overwritten\n"
                                 "and %d new files had been copied.\n\n",
                                 result.overwritten, result.copied);
        if (!result.failures.isEmpty())
            prefix += FormatText("Synchronizing folders failed,\nthe following file(s) weren't synchronized:\n%s",
                                 result.failures.join(QString()));
        report.text = prefix;
        return report;
    }
    // Failures have returned above, and with backups on each overwrite raises backedUp; 0
    // therefore means nothing was overwritten and ApplySyncPlan discarded the run.
    if (options.backup && result.backedUp == 0)
        prefix = QStringLiteral("Since there was no file to be backed up,\nno backup folder has been created.\n\n");
    if (result.overwritten > 0) {
        report.text = FormatText("%sSynchronizing the following folders was successful:\n\n%s\n%s\n\n%d new files "
                                 "have been copied.\n%d files have been overwritten.",
                                 prefix, plat::displayPath(options.folder1), plat::displayPath(options.folder2),
                                 result.copied, result.overwritten);
        return report;
    }
    // From here on nothing was overwritten, though one-sided files may have been copied: 3 of them
    // add the sentence with "However, 3 files". That none was missing is said only when oneSide
    // asked for such files.
    prefix += QStringLiteral("Since files in those two folders are already in sync,\nnothing has been overwritten.\n\n");
    if (result.copied > 0)
        report.text = FormatText("%sHowever, %d files which exist only in one folder were copied over.", prefix,
                                 result.copied);
    else if (options.oneSide)
        report.text = FormatText("%sBesides, there was no missing files to be synchronized.", prefix);
    else
        report.text = prefix;
    return report;
}
