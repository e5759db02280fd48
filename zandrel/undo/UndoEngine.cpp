#include "zandrel/undo/UndoEngine.h"

#include "zandrel/undo/UndoStrings.h"

#include "Common/feedback/Messages.h"

#include <cerrno>

namespace {

// The side index of a one-side record (Left 0, anything else 1).
int sideIndex(const struct_UndoRecord* record)
{
    return record->nSide == SIDE_LEFT ? 0 : 1;
}

unsigned deleteStepOf(int side)
{
    return side == 0 ? UNDO_STEP_FIRST : UNDO_STEP_SECOND;
}

// The steps a record's undo has to do.
unsigned requiredSteps(const struct_UndoRecord* record)
{
    if (record->nType != 0 && record->nType != 1)
        return 0;
    switch (record->nOperation) {
    case UNDO_DELETE:
        if (record->nSide == SIDE_BOTH)
            return UNDO_STEP_FIRST | UNDO_STEP_SECOND;
        return deleteStepOf(sideIndex(record));
    case UNDO_COPY:
    case UNDO_RENAME:
        if (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT)
            return 0;
        return UNDO_STEP_FIRST | (record->strBackup[1 - sideIndex(record)].isEmpty() ? 0u : UNDO_STEP_SECOND);
    case UNDO_DIRCREATE:
        return record->nType == 0 ? UNDO_STEP_FIRST : 0;
    default:
        return 0;
    }
}

// One of the paths of a lies in, at or above one of the paths of b.
bool sharesAPlace(const struct_UndoRecord* a, const struct_UndoRecord* b)
{
    for (const QString& p : {a->strPath[0], a->strPath[1], a->strBackup[0], a->strBackup[1]}) {
        for (const QString& q : {b->strPath[0], b->strPath[1], b->strBackup[0], b->strBackup[1]}) {
            if (!p.isEmpty() && !q.isEmpty() && (UndoPathInside(p, q) || UndoPathInside(q, p)))
                return true;
        }
    }
    return false;
}

// A path equal to from, or beginning with from + "/", gets to in place of that leading part.
bool replaceLeading(QString& path, const QString& from, const QString& to)
{
    if (!UndoPathInside(path, from))
        return false;
    path.replace(0, from.size(), to);
    return true;
}

void tell(const QString& text)
{
    AppMessageBox(text, MB_OK);
}

// The backup name of a second, third... try: the number gets "-2", "-3"...
QString backupCandidate(const QString& first, const struct_UndoRecord* record, int attempt)
{
    if (attempt <= 1)
        return first;
    const QString folder = UndoFolderOf(first);
    const QString name = UndoNameOf(first);
    const QString prefix = FormatText(QStringLiteral("$diffundo%s%.4d"), record->strTag, record->nUndoNo);
    const QString suffix = QStringLiteral("-%1").arg(attempt);
    const QString candidate = name.startsWith(prefix) ? prefix + suffix + name.mid(prefix.size())
                                                      : QStringLiteral("$diffundo") + suffix + u'$' + name;
    return FitUndoBackupPath((folder == QStringLiteral("/") ? QString() : folder) + u'/' + candidate);
}

constexpr int kMaxBackupNames = 1000;

} // namespace

CUndoEngine::CUndoEngine(UndoDisk* disk)
    : m_ownDisk(disk ? nullptr : std::make_unique<LocalFileSystem>()), m_disk(disk ? disk : m_ownDisk.get())
{
}

CUndoEngine::~CUndoEngine()
{
    FreeUndoList(&m_pUndoList);
    FreeUndoRecord(&m_pRedoList);
}

bool CUndoEngine::namesBackupInside(const QString& folder, const struct_UndoRecord* record) const
{
    bool found = false;
    const auto look = [&](struct_UndoRecord* head) {
        ForEachUndoItem(head, [&](struct_UndoRecord* item) {
            // An older record's backup in the folder was there before the copy: it comes back
            // with the folder's saved copy, or it lies elsewhere by now (its folder set aside
            // since) and only its path leads here.
            if (item->nUndoNo <= record->nUndoNo
                || (item->nOperation != UNDO_DELETE && item->nOperation != UNDO_COPY && item->nOperation != UNDO_RENAME))
                return;
            for (const QString& backup : item->strBackup) {
                if (!backup.isEmpty() && backup.startsWith(folder + u'/') && IsUndoBackupFileName(UndoNameOf(backup))
                    && m_disk->Kind(backup) >= 0)
                    found = true;
            }
        });
    };
    for (struct_UndoRecord* head = m_pUndoList; head; head = head->pNext)
        look(head);
    look(m_pRedoList);
    return found;
}

bool CUndoEngine::UndoComplete(const struct_UndoRecord* record)
{
    const unsigned required = requiredSteps(record);
    return (record->nUndoneSteps & required) == required;
}

// ---- Backups --------------------------------------------------------------------------------

int CUndoEngine::setAside(const struct_UndoRecord* record, const QString& item, QString& backup)
{
    if (backup.isEmpty())
        return EINVAL;
    const QString first = backup;
    int err = EEXIST;
    for (int attempt = 1; attempt <= kMaxBackupNames && err == EEXIST; ++attempt) {
        const QString candidate = backupCandidate(first, record, attempt);
        err = m_disk->MoveNoReplace(item, candidate);
        if (err == 0)
            backup = candidate;
    }
    return err;
}

int CUndoEngine::copyAside(const struct_UndoRecord* record, const QString& folder, QString& backup)
{
    if (backup.isEmpty())
        return EINVAL;
    const QString first = backup;
    int err = EEXIST;
    QString claimed;
    // The backup folder is made first, so that the copy fills a folder of its own and never
    // merges into something that bears the name already.
    for (int attempt = 1; attempt <= kMaxBackupNames && err == EEXIST; ++attempt) {
        claimed = backupCandidate(first, record, attempt);
        err = m_disk->MakeFolder(claimed);
    }
    if (err != 0)
        return err;
    err = m_disk->CopyTree(folder, claimed, false, nullptr, m_treeCopyProgress, m_pProgress);
    // The folder made to claim the name has the default mode; the backup is to come back as the
    // folder was.
    if (err == 0)
        err = m_disk->CopyFolderAttributes(folder, claimed);
    if (err != 0) {
        dropCopy(claimed);
        return err;
    }
    backup = claimed;
    return 0;
}

int CUndoEngine::MakeUndoBackups(struct_UndoRecord* record)
{
    const HeldRoots held(*m_disk, roots());
    if (!record)
        return EINVAL;
    switch (record->nOperation) {
    case UNDO_DELETE: {
        if (record->nSide == SIDE_BOTH) {
            if (const int err = setAside(record, record->strPath[0], record->strBackup[0]))
                return err;
            const int err = setAside(record, record->strPath[1], record->strBackup[1]);
            if (err != 0 && m_disk->MoveNoReplace(record->strBackup[0], record->strPath[0]) != 0) {
                // The left item stays set aside: the record becomes its one-side delete.
                record->nSide = SIDE_LEFT;
                record->strBackup[1].clear();
            }
            return err;
        }
        const int s = sideIndex(record);
        return setAside(record, record->strPath[s], record->strBackup[s]);
    }
    case UNDO_COPY: {
        if (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT)
            return 0;
        const int s = sideIndex(record), o = 1 - s;
        const int kind = m_disk->Kind(record->strPath[s]);
        if (kind < 0) {
            record->strBackup[o].clear();
            return 0;
        }
        if (kind == 0)
            return copyAside(record, record->strPath[s], record->strBackup[o]);
        return setAside(record, record->strPath[s], record->strBackup[o]);
    }
    case UNDO_RENAME: {
        if (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT)
            return 0;
        const int s = sideIndex(record), o = 1 - s;
        if (record->strBackup[o].isEmpty())
            return 0;
        if (m_disk->Kind(record->strBackup[s]) < 0) {
            record->strBackup[o].clear();
            return 0;
        }
        return setAside(record, record->strBackup[s], record->strBackup[o]);
    }
    default:
        return 0;
    }
}

bool CUndoEngine::DiscardUndoBackups(struct_UndoRecord* record)
{
    const HeldRoots held(*m_disk, roots());
    if (!record)
        return true;
    bool allBack = true;
    const auto putBack = [&](const QString& backup, const QString& item) {
        if (!backup.isEmpty() && m_disk->Kind(backup) >= 0 && m_disk->MoveNoReplace(backup, item) != 0)
            allBack = false;
    };
    switch (record->nOperation) {
    case UNDO_DELETE:
        for (int i = 0; i < 2; ++i) {
            if (record->nSide == SIDE_BOTH || sideIndex(record) == i)
                putBack(record->strBackup[i], record->strPath[i]);
        }
        break;
    case UNDO_COPY: {
        const int s = sideIndex(record), o = 1 - s;
        const QString& backup = record->strBackup[o];
        if (record->nType == 0) {
            // A folder's backup is a copy; the folder itself stayed in its place.
            if (!backup.isEmpty() && m_disk->Kind(backup) == 0)
                dropCopy(backup);
        } else {
            putBack(backup, record->strPath[s]);
        }
        break;
    }
    case UNDO_RENAME: {
        const int s = sideIndex(record), o = 1 - s;
        putBack(record->strBackup[o], record->strBackup[s]);
        break;
    }
    default:
        break;
    }
    return allBack;
}

void CUndoEngine::PushUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list)
{
    LinkUndoRecord(record, list);
}

int CUndoEngine::BackupAndPushUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list)
{
    const int err = MakeUndoBackups(record);
    if (err == 0)
        PushUndoRecord(record, list);
    return err;
}

void CUndoEngine::DropNewestUndoRecord(struct_UndoRecord** list)
{
    struct_UndoRecord* newest = PopUndoRecord(list);
    FreeUndoRecord(&newest);
}

void CUndoEngine::dropCopy(const QString& copy)
{
    const int kind = m_disk->Kind(copy);
    if (kind >= 0 && removeItem(copy, kind) != 0)
        m_strayCopies.append(copy);
}

void CUndoEngine::removeStrayCopies()
{
    // One that is not there may lie in a folder set aside since, and come back with it.
    for (qsizetype i = m_strayCopies.size() - 1; i >= 0; --i) {
        const QString& copy = m_strayCopies.at(i);
        const int kind = m_disk->Kind(copy);
        if (kind >= 0 && removeItem(copy, kind) == 0)
            m_strayCopies.removeAt(i);
    }
}

unsigned CUndoEngine::ReplaceUndoRecordPaths(struct_UndoRecord* record, const QString& from, const QString& to,
                                             unsigned paths)
{
    if (!record || from.isEmpty())
        return 0;
    QString* fields[] = {&record->strPath[0], &record->strPath[1], &record->strBackup[0], &record->strBackup[1]};
    unsigned replaced = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned bit = 1u << i;
        if ((paths & bit) && replaceLeading(*fields[i], from, to))
            replaced |= bit;
    }
    return replaced;
}

void CUndoEngine::UpdateUndoPathsForFolderRename(struct_UndoRecord* record, bool back, struct_UndoRecord* extra)
{
    if (!record || record->nType != 0 || record->nOperation != UNDO_RENAME
        || (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT))
        return;
    const int s = sideIndex(record);
    const QString from = back ? record->strBackup[s] : record->strPath[s];
    const QString to = back ? record->strPath[s] : record->strBackup[s];
    const quint64 rename = record->nSerial;
    const auto rewrite = [&](struct_UndoRecord* head) {
        ForEachUndoItem(head, [&](struct_UndoRecord* item) {
            if (item == record)
                return;
            if (!back) {
                if (const unsigned moved = ReplaceUndoRecordPaths(item, from, to))
                    item->pathRewrites.append({rename, moved});
                return;
            }
            // Back: the paths this rename moved, and those of a record made after it (in the
            // folder's new place then) whose undo is still to do. A path of an older record that
            // named the new place before the rename never lay in the folder.
            unsigned paths = item->nSerial > rename && !UndoComplete(item) ? UNDO_ALL_PATHS : 0;
            for (qsizetype i = item->pathRewrites.size() - 1; i >= 0; --i) {
                if (item->pathRewrites.at(i).nRename == rename)
                    paths |= item->pathRewrites.takeAt(i).nPaths;
            }
            ReplaceUndoRecordPaths(item, from, to, paths);
        });
    };
    for (struct_UndoRecord* head = m_pUndoList; head; head = head->pNext)
        rewrite(head);
    rewrite(m_pRedoList);
    if (extra)
        rewrite(extra);
    // A stray copy lies in the folder (nothing of the folder's new place was there before).
    for (QString& copy : m_strayCopies)
        replaceLeading(copy, from, to);
}

// ---- Undo -----------------------------------------------------------------------------------

bool CUndoEngine::undoOne(struct_UndoRecord* record, bool report)
{
    const HeldRoots held(*m_disk, roots());
    if (!record)
        return true;
    const QString stays = LoadResString(IDS_UNDO_STAYS);
    const int number = record->nUndoNo;
    const auto say = [&](const QString& text) {
        if (report)
            tell(text);
    };
    if (record->nType != 0 && record->nType != 1)
        return true;

    switch (record->nOperation) {
    case UNDO_DELETE: {
        QList<int> failed;
        for (int i = 0; i < 2; ++i) {
            const unsigned step = deleteStepOf(i);
            if ((record->nSide != SIDE_BOTH && sideIndex(record) != i) || (record->nUndoneSteps & step))
                continue;
            if (m_disk->MoveNoReplace(record->strBackup[i], record->strPath[i]) == 0)
                record->nUndoneSteps |= step;
            else
                failed.append(i);
        }
        if (failed.isEmpty())
            return true;
        if (failed.size() == 2)
            say(FormatText(LoadResString(IDS_UNDO_MOVE_BOTH_FAILED), number, record->strBackup[0], record->strPath[0],
                           record->strBackup[1], record->strPath[1], stays));
        else
            say(FormatText(LoadResString(IDS_UNDO_MOVE_FAILED), number, record->strBackup[failed[0]],
                           record->strPath[failed[0]], stays));
        return false;
    }
    case UNDO_COPY: {
        if (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT)
            return true;
        const int s = sideIndex(record), o = 1 - s;
        const QString& copy = record->strPath[s];
        const QString& backup = record->strBackup[o];
        if (!(record->nUndoneSteps & UNDO_STEP_FIRST)) {
            // A file copy goes only while it is the copy: one changed since stays. A folder copy
            // goes only while it holds nothing but the copied files and the files of the folder
            // it was merged into (which its backup brings back): what was put into it since, or
            // moved there by an operation that could not be undone, stays.
            const int kind = m_disk->Kind(copy);
            const bool foreign = record->nType == 1
                                     ? kind >= 0 && !m_disk->HoldsOnlyCopiesOf(copy, {record->strBackup[s]})
                                     : kind == 0 && (!m_disk->HoldsOnlyCopiesOf(copy, {record->strBackup[s], backup})
                                                     || namesBackupInside(copy, record));
            if (foreign || removeItem(copy, record->nType) != 0) {
                const int steps = !backup.isEmpty() && m_disk->Kind(backup) >= 0 ? 2 : 1;
                say(FormatText(LoadResString(record->nType == 1 ? IDS_UNDO_REMOVE_FILE_FAILED
                                                                : IDS_UNDO_DELETE_FOLDER_FAILED),
                               number, steps, copy, stays));
                return false;
            }
            record->nUndoneSteps |= UNDO_STEP_FIRST;
        }
        if (!backup.isEmpty() && !(record->nUndoneSteps & UNDO_STEP_SECOND)) {
            if (m_disk->MoveNoReplace(backup, copy) != 0) {
                say(FormatText(LoadResString(IDS_UNDO_RESTORE_FAILED), number, backup, copy, stays));
                return false;
            }
            record->nUndoneSteps |= UNDO_STEP_SECOND;
        }
        return true;
    }
    case UNDO_RENAME: {
        if (record->nSide != SIDE_LEFT && record->nSide != SIDE_RIGHT)
            return true;
        const int s = sideIndex(record), o = 1 - s;
        const QString& replaced = record->strBackup[o];
        if (!(record->nUndoneSteps & UNDO_STEP_FIRST)) {
            const QString& moved = record->strBackup[s];
            const QString& place = record->strPath[s];
            const int placeKind = m_disk->Kind(place);
            const int err = record->bMovedInPart && placeKind == 0 && m_disk->Kind(moved) == 0
                                ? moveBackInto(moved, place)
                                : m_disk->MoveNoReplace(moved, place);
            if (err != 0) {
                // A folder whose move back stopped part way lies at both places now: the retry
                // moves the rest into the part that is back.
                if (record->nType == 0 && placeKind < 0 && err != EEXIST && m_disk->Kind(place) == 0)
                    record->bMovedInPart = true;
                say(FormatText(LoadResString(IDS_UNDO_MOVE_FAILED), number, record->strBackup[s], record->strPath[s],
                               stays));
                // The moved item is gone from its place (deleted since): there is nothing to take
                // back, but what the move replaced must not stay hidden. Once it is back under
                // that name, the name is never moved back again.
                if (replaced.isEmpty() || m_disk->Kind(record->strBackup[s]) >= 0
                    || m_disk->MoveNoReplace(replaced, record->strBackup[s]) != 0)
                    return false;
                record->nUndoneSteps |= UNDO_STEP_FIRST | UNDO_STEP_SECOND;
                return false;
            }
            record->nUndoneSteps |= UNDO_STEP_FIRST;
            UpdateUndoPathsForFolderRename(record, true);
        }
        if (!replaced.isEmpty() && !(record->nUndoneSteps & UNDO_STEP_SECOND)) {
            if (m_disk->MoveNoReplace(replaced, record->strBackup[s]) != 0) {
                say(FormatText(LoadResString(IDS_UNDO_RESTORE_FAILED), number, replaced, record->strBackup[s], stays));
                return false;
            }
            record->nUndoneSteps |= UNDO_STEP_SECOND;
        }
        return true;
    }
    case UNDO_DIRCREATE: {
        if (record->nType == 1)
            return false;
        const int s = sideIndex(record);
        // Only a folder that holds no file goes: what was put in it later is never deleted.
        if (m_disk->RemoveFolderWithoutFiles(record->strBackup[s]) != 0) {
            say(FormatText(QStringLiteral("OP#[%.4d] 1/1 RemoveDirectory\n\"%s\"\nfailed.\n\n%s"), number,
                           record->strBackup[s], stays));
            return false;
        }
        record->nUndoneSteps |= UNDO_STEP_FIRST;
        return true;
    }
    default:
        return true;
    }
}

int CUndoEngine::moveBackInto(const QString& from, const QString& to)
{
    QStringList names;
    if (const int err = m_disk->ListFolder(from, names))
        return err;
    int result = 0;
    for (const QString& name : names) {
        const QString item = from + u'/' + name, place = to + u'/' + name;
        // A folder there is what stayed of this one; anything else there is never replaced.
        const int err = m_disk->Kind(item) == 0 && m_disk->Kind(place) == 0 ? moveBackInto(item, place)
                                                                           : m_disk->MoveNoReplace(item, place);
        if (err != 0 && result == 0)
            result = err;
    }
    return result != 0 ? result : m_disk->RemoveFolderWithoutFiles(from);
}

bool CUndoEngine::UndoRecordGroup(struct_UndoRecord* record)
{
    if (!record)
        return true;
    bool all = true;
    QList<const struct_UndoRecord*> stayed;
    ForEachUndoItem(record, [&](struct_UndoRecord* item) {
        // Every item is tried, but not an older one that names a place that a newer one which
        // stayed names: it waits for that one. (A folder made for the items would only fail as
        // well; a folder that a later rename of the command moved on would be taken back from
        // where that rename left it, and the retry of that rename would move it away again.)
        if (UndoComplete(item))
            return;
        for (const struct_UndoRecord* newer : stayed) {
            if (sharesAPlace(item, newer)) {
                all = false;
                return;
            }
        }
        if (!undoOne(item, true)) {
            all = false;
            stayed.append(item);
        }
    });
    return all;
}

bool CUndoEngine::UndoListRecord(int number)
{
    const HeldRoots held(*m_disk, roots());
    removeStrayCopies();
    struct_UndoRecord* record = FindUndoRecord(number, m_pUndoList);
    if (!record || !UndoRecordGroup(record))
        return false;
    record = RemoveUndoRecord(number, &m_pUndoList);
    struct_UndoRecord* redo = CopyUndoRecord(record);
    ForEachUndoItem(redo, [](struct_UndoRecord* item) { item->nUndoneSteps = 0; });
    redo->nUndoneSteps = 0;
    FreeUndoRecord(&record);
    FreeUndoRecord(&m_pRedoList);
    m_pRedoList = redo;
    return true;
}

// ---- Redo -----------------------------------------------------------------------------------

int CUndoEngine::removeItem(const QString& path, int type)
{
    if (m_disk->Kind(path) < 0)
        return 0;
    return type == 0 ? m_disk->RemoveTree(path) : m_disk->RemoveFile(path);
}

bool CUndoEngine::RedoOneRecord(UndoCommand& command, struct_UndoRecord* record)
{
    const HeldRoots held(*m_disk, roots());
    if (!record || (record->nType != 0 && record->nType != 1))
        return true;
    const int side = record->nSide;
    const int s = sideIndex(record), o = 1 - s;
    const bool oneSide = side == SIDE_LEFT || side == SIDE_RIGHT;
    switch (record->nOperation) {
    case UNDO_DELETE:
        return DeleteItem(command, record->nItem, side, side == SIDE_RIGHT ? QString() : record->strPath[0],
                          side == SIDE_LEFT ? QString() : record->strPath[1])
               == 0;
    case UNDO_COPY:
        if (!oneSide)
            return true;
        // An item that the copy did not replace the first time is not replaced now either.
        if (record->nType == 1 && record->strBackup[o].isEmpty() && m_disk->Kind(record->strPath[s]) >= 0)
            return false;
        return CopyItem(command, record->nItem, s, record->strBackup[s], record->strPath[s]) == 0;
    case UNDO_RENAME:
        if (!oneSide)
            return true;
        return MoveItem(command, record->nItem, s, record->strPath[s], record->strBackup[s], !record->strBackup[o].isEmpty())
               == 0;
    case UNDO_DIRCREATE: {
        if (record->nType == 1)
            return false;
        const QString& folder = record->strBackup[s];
        return m_disk->Kind(folder) == 0 || CreateFolder(command, s, folder) == 0;
    }
    default:
        return true;
    }
}

bool CUndoEngine::RedoRecordGroup(struct_UndoRecord* record)
{
    if (!record)
        return true;
    UndoCommand command(*this, UndoOperation(record->nOperation), ViewSide(record->nSide), record->nChildren == 0);
    bool all = true;
    ForEachUndoItem(record, [&](struct_UndoRecord* item) {
        if (!RedoOneRecord(command, item))
            all = false;
    });
    command.Finish();
    return all;
}

bool CUndoEngine::RedoLastUndone()
{
    const HeldRoots held(*m_disk, roots());
    // Taken off first: the paths of the record are those of the items as the operation first
    // found them, which a folder renamed by the replay must not rewrite.
    struct_UndoRecord* record = m_pRedoList;
    m_pRedoList = nullptr;
    if (!record)
        return false;
    const bool done = RedoRecordGroup(record);
    FreeUndoRecord(&record);
    return done;
}

// ---- Folders ----------------------------------------------------------------------------------

int CUndoEngine::makeFolders(const QString& folder, QString& created)
{
    created.clear();
    if (folder.isEmpty())
        return EINVAL;
    const int kind = m_disk->Kind(folder);
    if (kind == 0)
        return 0;
    if (kind == 1)
        return ENOTDIR;
    const QString parent = UndoFolderOf(folder);
    if (parent.isEmpty() || parent == folder)
        return ENOENT;
    QString above;
    if (const int err = makeFolders(parent, above)) {
        created = above;
        return err;
    }
    const int err = m_disk->MakeFolder(folder);
    if (err != 0 && !(err == EEXIST && m_disk->Kind(folder) == 0)) {
        if (!above.isEmpty() && m_disk->RemoveFolderWithoutFiles(above) != 0)
            created = above;
        return err;
    }
    created = above.isEmpty() ? (err == 0 ? folder : QString()) : above;
    return 0;
}

void CUndoEngine::removeMadeFolders(UndoCommand* command, int side, const QString& created)
{
    if (created.isEmpty() || m_disk->RemoveFolderWithoutFiles(created) == 0)
        return;
    if (command && command->Recording())
        command->Add(command->NewChild(-1, 0, UNDO_DIRCREATE, side, QString(), QString(),
                                       side == 0 ? created : QString(), side == 1 ? created : QString()));
}
