#pragma once
// The preview lines and the run of the multiple rename, without widgets. Both take the items
// with the rule's result for each (RenameRules.h), so they show and do the same.
//
// The run keeps every item of the run safe from every other:
// - an item whose new path is its own path is skipped;
// - an item is never moved onto the old place of another item of the run that stays where it
//   is, nor onto the new place that an earlier item of the run takes;
// - chains and rotations (a->b, b->c, c->a) go in two phases: the items whose targets are the
//   old places of other moving items first move to free temporary names in their folders, the
//   others move straight, then the temporary names move to their targets;
// - only the old places of the items that really move count as freed: an item held back holds
//   back the item that was to take its place, and so on along the chain (the preview shows the
//   same);
// - a chain finishes from its end backwards, so that an item whose move fails keeps its place
//   and the items behind it find theirs still free to go back to;
// - a target outside the run that exists is asked about once per run (the answer holds for
//   the rest); replacing sets it aside under a fresh backup name when the undo engine records
//   (never over an earlier backup), and removes it only when undo is off. A rule result that
//   never replaces (the new extension) is kept and reported instead, without a question.
// Every move goes through CUndoEngine::MoveItem under one UndoCommand (a Rename group), so Edit >
// Undo puts every item back, the replaced ones included.
#include "zandrel/rename/RenameRules.h"
#include "zandrel/undo/UndoRecord.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class CUndoEngine;

/// One item of a run: its folder and name, its row in the view (-1 stand-alone), its kind and
/// what the rule made of it.
struct RenameJob {
    QString folder;
    QString name;
    int row = -1;
    int type = 1;   ///< 0 folder, 1 file
    RuleResult result;

    QString OldPath() const;
    /// Folder + "/" + the new name; empty when the rule failed.
    QString NewPath() const;
};

/// The preview text of the sheet: one line per job, "\"old\"\t--->\"new\"\r\n" or
/// "\"old\" --->\t<error>\r\n". A new path that an earlier job takes already gets the
/// same-filename error; one that is the old place of a job that stays where it is (for any
/// reason but an existing target outside the run) gets the not-yet-renamed error. Paths are
/// compared whole and with regard to case, as the file system does.
QString RenamePreviewText(const QList<RenameJob>& jobs);
/// The results the preview shows, in job order: the new name, or the error text.
QStringList RenamePreviewResults(const QList<RenameJob>& jobs);

/// The question asked once per run before the first existing target outside the run is
/// replaced: (old name, new name) -> true to skip every such target, false to replace them.
using AskSkipOverwrite = std::function<bool(const QString& name, const QString& newName)>;

/// The question's text (name, new name).
QString RenameOverwriteQuestion(const QString& name, const QString& newName);
/// The lead of the report shown at the end of a run.
QString RenameReportLead();

struct RenameRunResult {
    QString report;             ///< lines for the items not renamed (empty: all went)
    QStringList selectPaths;    ///< per job in order: its path after the run
    int renamed = 0;
    int undoNumber = -1;        ///< the Rename group pushed, or -1
};

/// Renames the jobs on side (SIDE_LEFT or SIDE_RIGHT; stand-alone any of them) through
/// engine: a recording group when engine.m_bEnableUndo is set, plain moves otherwise.
RenameRunResult RunMultiRename(CUndoEngine& engine, ViewSide side, const QList<RenameJob>& jobs,
                               const AskSkipOverwrite& askSkip);
