#pragma once
// Random sequences of the operations the undo engine records (copy, move, delete, rename, new
// folder), with undo and redo, on small real trees, while the disk fails at random (a full disk,
// permission denied, an I/O error, a copy or delete that stops half way). The trees hold names
// whose bytes are not UTF-8, links to files outside them (and one to nothing), empty folders,
// and files of several modes and times. A test program adds operations of its own
// (ExtraStep).
//
// After every step: each file content and link the user has is in place, or inside a backup
// that a record of the undo list names, never only in a backup that no record names. After
// undoing everything (the disk no longer failing) and the clean-up: every undo succeeds and the
// trees equal their start (names, contents, modes, file and link times, link targets), with no
// backup left. In sequences with outside changes (files vanish as the user deletes them, the user puts
// new files into folders), what those changes concern is left out of the final comparison.
//
// Each sequence is seeded. RunUndoSequences reads ZANDREL_UNDO_SEED=<n> (that one sequence
// alone), ZANDREL_UNDO_SEQUENCES=<n> (how many) and ZANDREL_UNDO_FIRST_SEED=<n> (where they
// start).
#include "testsupport/files/FaultyDisk.h"
#include "testsupport/files/TreeSnapshot.h"

#include "zandrel/undo/UndoEngine.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TestSide.h"

#include <QtCore/QSet>

#include <functional>
#include <random>

class UndoSequence {
public:
    /// outsideChanges: files vanish and the user adds files between the steps. kind: the trees
    /// are on the disk or in memory.
    UndoSequence(unsigned seed, bool outsideChanges, testsupport::FsKind kind = testsupport::FsKind::Disk);
    virtual ~UndoSequence() = default;
    UndoSequence(const UndoSequence&) = delete;
    UndoSequence& operator=(const UndoSequence&) = delete;

    /// steps random steps, each checked, then everything undone and the end checked.
    void Run(int steps);

protected:
    /// An operation of the caller's own on side ("L" or "R"), drawn as often as each of the
    /// others when HasExtraStep; returns what it did for the log.
    virtual QString ExtraStep(const QString& side);
    virtual bool HasExtraStep() const { return false; }

    int pick(int n);
    bool chance(int percent);
    /// The full path of a path relative to the root of the trees ("L/a/f0.txt").
    QString path(const QString& relative) const { return m_tree.path(relative); }
    /// Live entries of a side (paths relative to the side's folder) of a kind: -1 any, 0
    /// folder, 1 file or link.
    QStringList entries(const QString& side, int kind) const;
    /// A name not used before in the sequence, made of lead and a number; at times with a byte
    /// that is not UTF-8.
    QString freshName(const char* lead);

    std::mt19937 m_rng;
    unsigned m_seed;
    testsupport::TestSide m_side;
    testsupport::TreeBuilder m_tree;
    testsupport::DialogAnswers m_answers;
    FaultyDisk m_disk;
    CUndoEngine m_engine;

private:
    QByteArray newContent();
    void build();
    QString randomStep();
    QString deleteStep(int side, bool both);
    QString copyStep(int side);
    QString moveStep(int side);
    QString renameFileStep(int side);
    QString renameFolderStep(int side);
    QString newFolderStep(int side);
    QString undoStep();
    QString redoStep();
    QString vanishStep(int side);
    QString userAddsStep(int side);
    QStringList namedBackups() const;
    bool isKept(const QByteArray& key, const TreeSnapshot& snap, const QStringList& named) const;
    void CheckInvariants();
    void Finish();

    bool m_outsideChanges;
    bool m_faults = false;
    int m_counter = 0;
    TreeSnapshot m_start;
    QSet<QByteArray> m_kept;   ///< SnapshotKey of what the user has
    QStringList m_vanished;
    QSet<QByteArray> m_userContents;
    QStringList m_dropped;
    QStringList m_log;
};

/// Runs defaultCount seeded sequences (unless the environment says otherwise, see above),
/// each made and run by runOne, until one fails.
void RunUndoSequences(int defaultCount, const std::function<void(unsigned seed)>& runOne);
/// Runs the sequences of these seeds (those that once found a fault), until one fails.
void RunUndoSeeds(std::initializer_list<unsigned> seeds, const std::function<void(unsigned seed)>& runOne);
