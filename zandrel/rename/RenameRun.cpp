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

/// Why a job stays where it is.
enum class Hold {
    None,
    RuleFailed,   ///< the rule gave no name
    OwnPlace,     ///< the new path is the old one
    Taken,        ///< an earlier job takes the same new path
    Occupied,     ///< the new path is the place of an item of the run that stays
    Existing,     ///< something outside the run lies there and is not replaced
};

/// What becomes of a job whose target is neither taken by an earlier job nor the place of an
/// item of the run.
enum class Outside { Free, Replace, Keep };

struct RunPlan {
    QList<Plan> plan;
    QList<Hold> hold;
    QList<bool> replace;
    QList<qsizetype> heldInOrder;   ///< the jobs held back, in the order they were held
};

/// Which jobs move, and how. The old places that the chains count on being freed are exactly
/// those of the jobs that move: a job held back (for whatever reason, whenever it is found)
/// holds back the job that was to take its place, and so on along the chain. outside is asked
/// in job order, once per job that reaches it.
RunPlan PlanRun(const QList<RenameJob>& jobs, const std::function<Outside(qsizetype)>& outside)
{
    const qsizetype count = jobs.size();
    RunPlan p;
    p.plan.fill(Plan::Keep, count);
    p.hold.fill(Hold::None, count);
    p.replace.fill(false, count);
    QSet<QString> oldPlaces, movingFrom;
    QHash<QString, qsizetype> comingTo;   // an old place -> the job that is to move onto it
    const auto hold = [&](qsizetype i, Hold why) {
        for (;;) {
            p.plan[i] = Plan::Keep;
            p.hold[i] = why;
            p.heldInOrder << i;
            movingFrom.remove(jobs.at(i).OldPath());
            const auto next = comingTo.constFind(jobs.at(i).OldPath());
            if (next == comingTo.cend() || p.plan.at(*next) != Plan::ViaTemporary)
                return;
            i = *next;
            why = Hold::Occupied;
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        const RenameJob& job = jobs.at(i);
        oldPlaces.insert(job.OldPath());
        if (!job.result.ok())
            hold(i, Hold::RuleFailed);
        else if (job.NewPath() == job.OldPath())
            hold(i, Hold::OwnPlace);
        else
            p.plan[i] = Plan::Straight;
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (p.plan.at(i) == Plan::Straight)
            movingFrom.insert(jobs.at(i).OldPath());
    }
    QSet<QString> taken;
    for (qsizetype i = 0; i < count; ++i) {
        if (p.hold.at(i) == Hold::RuleFailed)
            continue;
        const QString target = jobs.at(i).NewPath();
        if (p.hold.at(i) == Hold::OwnPlace) {
            taken.insert(target);
            continue;
        }
        if (taken.contains(target)) {
            hold(i, Hold::Taken);
            continue;
        }
        if (movingFrom.contains(target)) {
            p.plan[i] = Plan::ViaTemporary;
            comingTo.insert(target, i);
        } else if (oldPlaces.contains(target)) {
            hold(i, Hold::Occupied);
            continue;
        } else {
            const Outside answer = outside(i);
            if (answer == Outside::Keep) {
                hold(i, Hold::Existing);
                continue;
            }
            p.replace[i] = answer == Outside::Replace;
        }
        taken.insert(target);
    }
    return p;
}

/// The report line of a job held back.
QString HeldLine(const RenameJob& job, Hold why)
{
    if (why == Hold::RuleFailed)
        return job.name + job.result.reportText;
    if (job.result.neverReplace)
        return QStringLiteral("%1 already exists. Cannot be renamed.\n").arg(job.NewPath());
    return job.name + QStringLiteral(" (skipped to overwrite)\n");
}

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
    // The preview does not look at the disk: nothing outside the run is in the way.
    const RunPlan p = PlanRun(jobs, [](qsizetype) { return Outside::Free; });
    QStringList results;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const RenameJob& job = jobs.at(i);
        switch (p.hold.at(i)) {
        case Hold::RuleFailed:
            results << job.result.previewError;
            break;
        case Hold::Taken:
            results << QStringLiteral("ERROR!!! The same filename \"%1\" already exists.").arg(job.result.newName);
            break;
        case Hold::Occupied:
            results << QStringLiteral("ERROR!!! The file not yet renamed \"%1\" already has the same filename.")
                           .arg(job.result.newName);
            break;
        default:
            results << job.result.newName;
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

    // A target outside the run that exists is asked about once; the answer holds for the rest.
    bool asked = false;
    bool skipExisting = false;
    RunPlan p = PlanRun(jobs, [&](qsizetype i) {
        const RenameJob& job = jobs.at(i);
        if (disk.Kind(job.NewPath()) < 0)
            return Outside::Free;
        if (job.result.neverReplace)
            return Outside::Keep;
        if (!asked) {
            asked = true;
            skipExisting = askSkip ? askSkip(job.name, job.result.newName) : true;
        }
        return skipExisting ? Outside::Keep : Outside::Replace;
    });
    for (const RenameJob& job : jobs)
        out.selectPaths << job.OldPath();
    for (const qsizetype i : p.heldInOrder)
        out.report += HeldLine(jobs.at(i), p.hold.at(i));

    // Phase one: the jobs of chains step aside to temporary names.
    QList<QString> temporary(jobs.size());
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (p.plan.at(i) != Plan::ViaTemporary)
            continue;
        const RenameJob& job = jobs.at(i);
        const QString temp = FreeTemporaryPath(disk, job.OldPath());
        if (const int err = engine.MoveItem(command, job.row, moveSide, job.OldPath(), temp, false)) {
            p.plan[i] = Plan::Keep;
            out.report += ErrorLine(job.name, err);
            continue;
        }
        temporary[i] = temp;
    }
    // Phase two: straight moves, then the temporary names to their targets. A move that finds
    // its target still taken (the item there could not leave) goes back to the old name.
    const auto finish = [&](qsizetype i, const QString& from) {
        const RenameJob& job = jobs.at(i);
        const int err = engine.MoveItem(command, job.row, moveSide, from, job.NewPath(), p.replace.at(i));
        if (err == 0) {
            ++out.renamed;
            out.selectPaths[i] = job.NewPath();
            return;
        }
        out.report += ErrorLine(job.name, err);
        if (from != job.OldPath()) {
            // The old place is taken only when the last move of a rotation fails; then (or when
            // the move back fails) the item stays under the temporary name, which the report
            // names and Undo puts back.
            if (const int back = engine.MoveItem(command, job.row, moveSide, from, job.OldPath(), false)) {
                out.report += ErrorLine(UndoNameOf(from), back);
                out.selectPaths[i] = from;
            }
        }
    };
    // Each job of a chain moves only once the item at its target has moved (or failed to), and
    // before the job that is to take its own place: a job that goes back then finds its place
    // still free. A rotation starts anywhere and goes round backwards.
    QHash<QString, qsizetype> comingTo;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (!temporary.at(i).isEmpty())
            comingTo.insert(jobs.at(i).NewPath(), i);
    }
    QList<bool> done(jobs.size(), false);
    const auto followBack = [&](qsizetype i) {
        for (auto next = comingTo.constFind(jobs.at(i).OldPath()); next != comingTo.cend() && !done.at(*next);
             next = comingTo.constFind(jobs.at(*next).OldPath())) {
            done[*next] = true;
            finish(*next, temporary.at(*next));
        }
    };
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (p.plan.at(i) == Plan::Straight)
            finish(i, jobs.at(i).OldPath());
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (temporary.at(i).isEmpty() && p.hold.at(i) == Hold::None)
            followBack(i);
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (!temporary.at(i).isEmpty() && !done.at(i)) {
            done[i] = true;
            finish(i, temporary.at(i));
            followBack(i);
        }
    }
    out.undoNumber = command.Finish();
    return out;
}
