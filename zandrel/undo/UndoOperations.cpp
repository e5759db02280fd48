/*
 * Carries out delete, copy, move and create-folder operations on the disk and records them so that
 * they can be undone. A command object opens a group record when undo is enabled; the operations
 * check their arguments, change the disk and add child records to that group, and finishing the
 * command hands the group to the engine's undo list. The children share the group's tag and
 * number, from which their backup names are built. An operation that fails can still add a record
 * when the disk was left changed, so an error result does not mean that there is nothing to undo.
 */
#include "zandrel/undo/UndoEngine.h"

#include "Common/log/ProgramLog.h"

#include <QtCore/QStringList>

#include <cerrno>

// ---- UndoCommand ------------------------------------------------------------------------------

UndoCommand::UndoCommand(CUndoEngine& engine, UndoOperation operation, ViewSide side, bool single)
    : m_engine(engine), m_single(single)
{
    // With undo switched off no group is opened and no operation number is used up; Finish then
    // returns -1.
    if (!engine.m_bEnableUndo)
        return;
    m_group = NewUndoGroupRecord(engine.m_strRunTag, true);
    m_group->nOperation = operation;
    m_group->nSide = side;
}

// A command left by an early return is still recorded here. After an explicit Finish this second
// call finds m_group null and pushes nothing.
UndoCommand::~UndoCommand()
{
    Finish();
}

// Needs an open group, since m_group is read without a check. Tag and number must be set before
// FillUndoRecord, which builds the backup names from them. The caller owns the child until Add.
struct_UndoRecord* UndoCommand::NewChild(int item, int type, int operation, int side, const QString& pathLeft,
                                         const QString& pathRight, const QString& secondLeft,
                                         const QString& secondRight) const
{
    auto* child = new struct_UndoRecord;
    child->strTag = m_group->strTag;
    child->nUndoNo = m_group->nUndoNo;
    FillUndoRecord(child, item, type, operation, side, pathLeft, pathRight, secondLeft, secondRight);
    return child;
}

void UndoCommand::Add(struct_UndoRecord* child)
{
    AddUndoChildRecord(child, m_group);
}

// Closes the command and returns the number under which it was pushed, or -1 when there was no
// group or nothing was added to it. m_group is cleared first, so a command is pushed at most once.
int UndoCommand::Finish()
{
    if (!m_group)
        return -1;
    struct_UndoRecord* record = m_group;
    m_group = nullptr;
    if (record->nChildren == 0) {
        FreeUndoRecord(&record);
        return -1;
    }
    if (m_single && record->nChildren == 1) {
        // A one-item command is recorded as its item's plain record.
        struct_UndoRecord* item = record->pFirstChild;
        // The child is detached before the group is freed, because FreeUndoRecord frees the
        // children too. It already carries the group's number, so the number returned is the same
        // either way.
        record->pFirstChild = nullptr;
        record->nChildren = 0;
        FreeUndoRecord(&record);
        record = item;
    }
    const int number = record->nUndoNo;
    m_engine.PushUndoRecord(record, &m_engine.m_pUndoList);
    return number;
}

// ---- Operations -------------------------------------------------------------------------------

namespace {

QString onSide(int side, int wanted, const QString& path)
{
    return side == wanted ? path : QString();
}

} // namespace

// Checks the chosen sides before touching any of them: a missing item gives ENOENT, and for
// SIDE_BOTH a file facing a folder gives EINVAL, because one record holds a single type. When
// recording, the items are moved to their backup names instead of being removed.
int CUndoEngine::DeleteItem(UndoCommand& command, int row, int side, const QString& left, const QString& right)
{
    const HeldRoots held(*m_disk, roots());
    const QString paths[2] = {left, right};
    int type = -1;
    for (int i = 0; i < 2; ++i) {
        if (side != SIDE_BOTH && side != i)
            continue;
        const int kind = m_disk->Kind(paths[i]);
        if (kind < 0)
            return ENOENT;
        if (type >= 0 && kind != type)
            return EINVAL;
        type = kind;
    }
    if (type < 0)
        return EINVAL;
    if (!command.Recording()) {
        int result = 0;
        for (int i = 0; i < 2; ++i) {
            if (side != SIDE_BOTH && side != i)
                continue;
            // The second side is tried even if the first failed; the first error is the one
            // reported.
            if (const int err = removeItem(paths[i], type); err != 0 && result == 0)
                result = err;
        }
        return result;
    }
    // The deleted paths are passed as second paths as well, because FillUndoRecord takes the name
    // of a backup from those. The side not deleted stays empty and gets no backup path.
    const QString deletedLeft = side == SIDE_RIGHT ? QString() : left;
    const QString deletedRight = side == SIDE_LEFT ? QString() : right;
    struct_UndoRecord* child =
        command.NewChild(row, type, UNDO_DELETE, side, deletedLeft, deletedRight, deletedLeft, deletedRight);
    // Setting the item aside is the deletion.
    const int err = MakeUndoBackups(child);
    bool setAside = err == 0;
    // After an error, one side may already have been moved. The record is kept if for some side
    // the backup exists and the item's own place is empty; otherwise that item could not be
    // brought back by undo.
    for (int i = 0; i < 2 && !setAside; ++i)
        setAside = (child->nSide == SIDE_BOTH || child->nSide == i) && !child->strBackup[i].isEmpty()
                   && m_disk->Kind(child->strBackup[i]) >= 0 && m_disk->Kind(child->strPath[i]) < 0;
    if (setAside)
        command.Add(child);
    else
        FreeUndoRecord(&child);
    return err;
}

// Copies source to target, making missing parent folders first. The target may not be the source
// or lie inside it, which would make a folder copy run into itself. When recording, an item at the
// target is set aside before the copy begins, and the record is kept or dropped by what the copy
// left on the disk.
int CUndoEngine::CopyItem(UndoCommand& command, int row, int targetSide, const QString& source, const QString& target)
{
    const HeldRoots held(*m_disk, roots());
    const int type = m_disk->Kind(source);
    if (type < 0)
        return ENOENT;
    if (target.isEmpty() || UndoPathInside(target, source) || (targetSide != 0 && targetSide != 1))
        return EINVAL;
    const int targetKind = m_disk->Kind(target);
    if (targetKind >= 0 && targetKind != type)
        return EEXIST;   // a file never replaces a folder, nor a folder a file

    QString created;
    // Even a failed call can have made some outer folders; created tells removeMadeFolders what to
    // take back.
    if (const int err = makeFolders(UndoFolderOf(target), created)) {
        removeMadeFolders(&command, targetSide, created);
        return err;
    }
    const auto copy = [&](bool& partial) {
        partial = false;
        return type == 1 ? m_disk->CopyFile(source, target) : m_disk->CopyTree(source, target, true, &partial, m_treeCopyProgress, m_pProgress);
    };
    struct_UndoRecord* dirCreate = nullptr;
    if (command.Recording() && !created.isEmpty())
        dirCreate = command.NewChild(-1, 0, UNDO_DIRCREATE, targetSide, QString(), QString(),
                                     onSide(targetSide, 0, created), onSide(targetSide, 1, created));
    const auto keep = [&](struct_UndoRecord* child) {
        // Older first: the folders made for the item are taken back after the item itself.
        if (dirCreate)
            command.Add(dirCreate);
        command.Add(child);
        dirCreate = nullptr;
    };
    // For a copy that left nothing to undo: neither record reaches the group, and the folders made
    // for it go too. dirCreate may be null, which FreeUndoRecord accepts.
    const auto drop = [&](struct_UndoRecord* child) {
        FreeUndoRecord(&child);
        FreeUndoRecord(&dirCreate);
        removeMadeFolders(&command, targetSide, created);
    };

    if (!command.Recording()) {
        bool partial = false;
        const int err = copy(partial);
        // The folders stay if part of a tree arrived, since they now hold it.
        if (err != 0 && !partial && targetKind < 0)
            removeMadeFolders(nullptr, targetSide, created);
        return err;
    }
    // With targetSide 1, strPath[1] is the target and strBackup[1] the source, while strBackup[0]
    // becomes the backup path beside the target.
    struct_UndoRecord* child = command.NewChild(row, type, UNDO_COPY, targetSide, onSide(targetSide, 0, target),
                                                onSide(targetSide, 1, target), onSide(targetSide, 0, source),
                                                onSide(targetSide, 1, source));
    if (const int err = MakeUndoBackups(child)) {
        drop(child);
        return err;
    }
    bool partial = false;
    const int err = copy(partial);
    if (err == 0) {
        keep(child);
        return 0;
    }
    if (type == 1) {
        // The copy appears whole or not at all: the item it was to replace goes back.
        if (DiscardUndoBackups(child)) {
            drop(child);
        } else {
            child->nUndoneSteps |= UNDO_STEP_FIRST;   // no copy to take back, only the item
            keep(child);
        }
        return err;
    }
    if (partial) {
        // Part of the folder arrived: recorded, so that Undo brings the former state back.
        keep(child);
    } else {
        DiscardUndoBackups(child);
        drop(child);
    }
    return err;
}

// Moves source to target on one side. An existing target is accepted only when replace is set and
// both are files, so folders are never merged or replaced. The replaced file is set aside first,
// because the move itself is MoveNoReplace.
int CUndoEngine::MoveItem(UndoCommand& command, int row, int side, const QString& source, const QString& target,
                          bool replace)
{
    const HeldRoots held(*m_disk, roots());
    const int type = m_disk->Kind(source);
    if (type < 0)
        return ENOENT;
    if (target.isEmpty() || source == target || UndoPathInside(target, source) || (side != 0 && side != 1))
        return EINVAL;
    const int targetKind = m_disk->Kind(target);
    if (targetKind >= 0 && (!replace || targetKind != 1 || type != 1))
        return EEXIST;

    QString created;
    if (const int err = makeFolders(UndoFolderOf(target), created)) {
        removeMadeFolders(&command, side, created);
        return err;
    }
    if (!command.Recording()) {
        // The file replaced goes only once the moved one has taken its place: until then it
        // waits beside it under a backup name, and it comes back should the move fail.
        QString aside;
        if (targetKind >= 0) {
            // A throwaway record on the stack, used to carry the tag and number for the backup
            // name; it never enters a list.
            struct_UndoRecord names;
            names.strTag = m_strRunTag;
            names.nUndoNo = LastUndoNumber();
            aside = UndoBackupPath(target, names.strTag, names.nUndoNo);
            if (const int err = setAside(&names, target, aside))
                return err;
        }
        const int err = m_disk->MoveNoReplace(source, target);
        if (err != 0) {
            if (!aside.isEmpty() && m_disk->MoveNoReplace(aside, target) != 0)
                LogError(err, "MoveItem: the file to be replaced stays under (%s)", aside);
            removeMadeFolders(nullptr, side, created);
            return err;
        }
        if (!aside.isEmpty())
            dropCopy(aside);
        return 0;
    }
    struct_UndoRecord* child = command.NewChild(row, type, UNDO_RENAME, side, onSide(side, 0, source),
                                                onSide(side, 1, source), onSide(side, 0, target),
                                                onSide(side, 1, target));
    // The side's own two slots hold the old and new path, so the replaced file's backup goes in
    // the other side's slot: for side 0, strBackup[0] is the target and strBackup[1] the backup.
    if (targetKind >= 0)
        child->strBackup[1 - side] = UndoBackupPath(target, child->strTag, child->nUndoNo);
    struct_UndoRecord* dirCreate = nullptr;
    if (!created.isEmpty())
        dirCreate = command.NewChild(-1, 0, UNDO_DIRCREATE, side, QString(), QString(), onSide(side, 0, created),
                                     onSide(side, 1, created));
    const auto keep = [&] {
        if (dirCreate)
            command.Add(dirCreate);
        command.Add(child);
    };
    if (const int err = MakeUndoBackups(child)) {
        FreeUndoRecord(&child);
        FreeUndoRecord(&dirCreate);
        removeMadeFolders(&command, side, created);
        return err;
    }
    const int err = m_disk->MoveNoReplace(source, target);
    // EEXIST is left out because a folder then found at the target was there before the move and
    // is not a part of this one.
    if (err != 0 && type == 0 && err != EEXIST && m_disk->Kind(target) == 0) {
        // Part of the folder arrived before the move stopped (to another file system it goes
        // entry by entry): recorded, so that Undo moves it back into the folder. The other
        // records keep naming the old place, where everything is once this one is undone.
        child->bMovedInPart = true;
        keep();
        return err;
    }
    if (err != 0) {
        if (DiscardUndoBackups(child)) {
            FreeUndoRecord(&child);
            FreeUndoRecord(&dirCreate);
            removeMadeFolders(&command, side, created);
        } else {
            child->nUndoneSteps |= UNDO_STEP_FIRST;   // the item never moved; only what it replaced
            keep();
        }
        return err;
    }
    // The records name what lies in the folder by its new place now.
    UpdateUndoPathsForFolderRename(child, false, command.Group());
    // Added only after the path update, so the group passed to it does not yet contain this
    // rename's own record.
    keep();
    return 0;
}

// Makes path with any missing parents. An existing item of either kind gives EEXIST.
int CUndoEngine::CreateFolder(UndoCommand& command, int side, const QString& path)
{
    const HeldRoots held(*m_disk, roots());
    if (path.isEmpty() || (side != 0 && side != 1))
        return EINVAL;
    if (m_disk->Kind(path) >= 0)
        return EEXIST;
    QString created;
    if (const int err = makeFolders(path, created)) {
        removeMadeFolders(&command, side, created);
        return err;
    }
    // An empty created must not reach the loop below: every length is at least 0, and
    // UndoFolderOf("/") is "/" again, so the loop would not end.
    if (!command.Recording() || created.isEmpty())
        return 0;
    // One record per folder made, the outermost first: undo takes them away innermost first and
    // redo makes them again outermost first.
    QStringList levels;
    // Walks up from path to the outermost folder made. For path "/a/b/c" and created "/a/b" it
    // takes "/a/b/c" (6 characters) and "/a/b" (4), stops at "/a" (2), and prepending leaves
    // "/a/b" first.
    for (QString level = path; level.size() >= created.size(); level = UndoFolderOf(level))
        levels.prepend(level);
    for (const QString& level : levels)
        command.Add(command.NewChild(-1, 0, UNDO_DIRCREATE, side, QString(), QString(), onSide(side, 0, level),
                                     onSide(side, 1, level)));
    return 0;
}
