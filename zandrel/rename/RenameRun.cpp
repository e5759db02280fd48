#include "zandrel/rename/RenameRun.h"

#include "Common/log/ProgramLog.h"
#include "zandrel/undo/UndoEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cerrno>

namespace {

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

/// What the run does with one job.
enum class Plan { Keep, Straight, ViaTemporary };

/// A free name beside path for the first phase of a chain; the "$diff" lead keeps it out of the
/// view's listing while the run lasts.
QString FreeTemporaryPath(UndoDisk& disk, const QString& path)
{
    const QString folder = UndoFolderOf(path);
    const QString name = UndoNameOf(path);
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 0;; ++n) {
        const QString candidate = JoinPath(folder, QStringLiteral("$diffrename%1_%2$%3").arg(pid).arg(n).arg(name));
        if (disk.Kind(candidate) < 0)
            return candidate;
    }
}

QString ErrorLine(const QString& name, int err)
{
    return name + QStringLiteral(" (") + LogErrorText(err, QString()) + QStringLiteral(")\n");
}

}   // namespace

QString RenameJob::OldPath() const
{
    return JoinPath(folder, name);
}

QString RenameJob::NewPath() const
{
    return result.ok() ? JoinPath(folder, result.newName) : QString();
}

QStringList RenamePreviewResults(const QList<RenameJob>& jobs)
{
    // The old places of the jobs that stay where they are: a job that fails or keeps its name.
    QSet<QString> staying;
    for (const RenameJob& job : jobs) {
        if (!job.result.ok() || job.NewPath() == job.OldPath())
            staying.insert(job.OldPath());
    }
    QStringList results;
    QSet<QString> taken;
    for (const RenameJob& job : jobs) {
        if (!job.result.ok()) {
            results << job.result.previewError;
            continue;
        }
        const QString target = job.NewPath();
        if (taken.contains(target)) {
            results << QStringLiteral("ERROR!!! The same filename \"%1\" already exists.").arg(job.result.newName);
        } else if (target != job.OldPath() && staying.contains(target)) {
            results << QStringLiteral("ERROR!!! The file not yet renamed \"%1\" already has the same filename.")
                           .arg(job.result.newName);
        } else {
            results << job.result.newName;
            taken.insert(target);
        }
    }
    return results;
}

QString RenamePreviewText(const QList<RenameJob>& jobs)
{
    const QStringList results = RenamePreviewResults(jobs);
    QString text;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (results.at(i).startsWith(QLatin1String("ERROR!!!")))
            text += QStringLiteral("\"%1\" --->\t%2\r\n").arg(jobs.at(i).name, results.at(i));
        else
            text += QStringLiteral("\"%1\"\t--->\"%2\"\r\n").arg(jobs.at(i).name, results.at(i));
    }
    return text;
}

QString RenameOverwriteQuestion(const QString& name, const QString& newName)
{
    return QStringLiteral("About to rename\t\"%1\"\nto\t\t\t\"%2\".\nHowever, since \"%2\" already exists, it will be "
                          "overwritten.\n\nDo you want to skip renaming this file?\nNote:\tThe same action will be "
                          "taken if the target file already exists\n\tfor the remaining file(s).")
        .arg(name, newName);
}

QString RenameReportLead()
{
    return QStringLiteral("The following file(s) couldn't be renamed:\n\n");
}

RenameRunResult RunMultiRename(CUndoEngine& engine, ViewSide side, const QList<RenameJob>& jobs,
                               const AskSkipOverwrite& askSkip)
{
    RenameRunResult out;
    UndoDisk& disk = engine.Disk();
    const int moveSide = side == SIDE_RIGHT ? SIDE_RIGHT : SIDE_LEFT;
    UndoCommand command(engine, UNDO_RENAME, static_cast<ViewSide>(moveSide));

    // Which jobs move: not those that fail or keep their place.
    QList<Plan> plan(jobs.size(), Plan::Keep);
    QList<bool> replace(jobs.size(), false);
    QSet<QString> movingFrom;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const RenameJob& job = jobs.at(i);
        out.selectPaths << job.OldPath();
        if (!job.result.ok()) {
            out.report += job.name + job.result.reportText;
        } else if (job.NewPath() == job.OldPath()) {
            out.report += job.name + QStringLiteral(" (skipped to overwrite)\n");
        } else {
            plan[i] = Plan::Straight;
            movingFrom.insert(job.OldPath());
        }
    }
    // Targets: an earlier job's target, or the place of an item of the run that stays, is never
    // taken; the old place of a moving job is freed by the two phases; anything else that
    // exists is asked about once.
    bool asked = false;
    bool skipExisting = false;
    QSet<QString> taken;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (plan.at(i) == Plan::Keep)
            continue;
        const RenameJob& job = jobs.at(i);
        const QString target = job.NewPath();
        if (taken.contains(target)) {
            plan[i] = Plan::Keep;
            out.report += job.name + QStringLiteral(" (skipped to overwrite)\n");
            continue;
        }
        if (movingFrom.contains(target)) {
            plan[i] = Plan::ViaTemporary;
        } else if (disk.Kind(target) >= 0) {
            bool ownItem = false;
            for (const RenameJob& other : jobs)
                ownItem = ownItem || other.OldPath() == target;
            if (!ownItem && !asked) {
                asked = true;
                skipExisting = askSkip ? askSkip(job.name, job.result.newName) : true;
            }
            if (ownItem || skipExisting) {
                plan[i] = Plan::Keep;
                movingFrom.remove(job.OldPath());
                out.report += job.name + QStringLiteral(" (skipped to overwrite)\n");
                continue;
            }
            replace[i] = true;
        }
        taken.insert(target);
    }
    // A job kept back above may have been the old place another job counted on being freed.
    bool changed = true;
    while (changed) {
        changed = false;
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            if (plan.at(i) == Plan::ViaTemporary && !movingFrom.contains(jobs.at(i).NewPath())) {
                plan[i] = Plan::Keep;
                movingFrom.remove(jobs.at(i).OldPath());
                out.report += jobs.at(i).name + QStringLiteral(" (skipped to overwrite)\n");
                changed = true;
            }
        }
    }

    // Phase one: the jobs of chains step aside to temporary names.
    QList<QString> temporary(jobs.size());
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (plan.at(i) != Plan::ViaTemporary)
            continue;
        const RenameJob& job = jobs.at(i);
        const QString temp = FreeTemporaryPath(disk, job.OldPath());
        if (const int err = engine.MoveItem(command, job.row, moveSide, job.OldPath(), temp, false)) {
            plan[i] = Plan::Keep;
            out.report += ErrorLine(job.name, err);
            continue;
        }
        temporary[i] = temp;
    }
    // Phase two: straight moves, then the temporary names to their targets. A move that finds
    // its target still taken (an item of the chain could not leave) goes back to the old name.
    const auto finish = [&](qsizetype i, const QString& from) {
        const RenameJob& job = jobs.at(i);
        const int err = engine.MoveItem(command, job.row, moveSide, from, job.NewPath(), replace.at(i));
        if (err == 0) {
            ++out.renamed;
            out.selectPaths[i] = job.NewPath();
            return;
        }
        out.report += ErrorLine(job.name, err);
        if (from != job.OldPath()) {
            if (const int back = engine.MoveItem(command, job.row, moveSide, from, job.OldPath(), false))
                out.report += ErrorLine(UndoNameOf(from), back);
        }
    };
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (plan.at(i) == Plan::Straight)
            finish(i, jobs.at(i).OldPath());
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (plan.at(i) == Plan::ViaTemporary && !temporary.at(i).isEmpty())
            finish(i, temporary.at(i));
    }
    out.undoNumber = command.Finish();
    return out;
}
