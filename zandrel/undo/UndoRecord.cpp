/*
 * Builds, names, links, copies and frees undo records in memory; no function here touches the
 * disk. A new record takes its tag and the current operation number first, and FillUndoRecord then
 * derives its backup paths from these, so the order matters. Lists and groups are singly linked
 * through pNext with the newest in front, and a record can be in only one of them at a time. The
 * number and serial counters are shared by the whole process and are atomic; the lists have no
 * locking of their own.
 */
#include "zandrel/undo/UndoRecord.h"

#include "Common/text/PrintfFormat.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCryptographicHash>

#include <atomic>

namespace {

// The process's operation counter: the first number of a run is 0.
std::atomic<int> g_undoCounter{-1};
// Raised before use, so the first serial is 1 and 0, the default of UndoPathRewrite::nRename,
// belongs to no record.
std::atomic<quint64> g_undoSerial{0};

// Copies the data but not the links: pNext, pFirstChild and nChildren keep their defaults, so the
// copy can be put in another list. A new field of the record must be added here as well.
struct_UndoRecord* copyOne(const struct_UndoRecord& from)
{
    auto* record = new struct_UndoRecord;
    record->strTag = from.strTag;
    record->nUndoNo = from.nUndoNo;
    record->nItem = from.nItem;
    record->nType = from.nType;
    record->nSide = from.nSide;
    record->nOperation = from.nOperation;
    for (int i = 0; i < 2; ++i) {
        record->strBackup[i] = from.strBackup[i];
        record->strPath[i] = from.strPath[i];
    }
    record->nUndoneSteps = from.nUndoneSteps;
    record->bMovedInPart = from.bMovedInPart;
    // Replaces the fresh serial that the new record drew, so that path rewrites naming this rename
    // still match its copy.
    record->nSerial = from.nSerial;
    record->pathRewrites = from.pathRewrites;
    return record;
}

} // namespace

quint64 NewUndoSerial()
{
    return ++g_undoSerial;
}

int LastUndoNumber()
{
    return g_undoCounter.load();
}

void RestartUndoNumbering()
{
    g_undoCounter = -1;
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
QString UndoFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString UndoNameOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool UndoPathInside(const QString& path, const QString& folder)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return path == folder || path.startsWith(folder + u'/');
}

QString UndoBackupPrefix(const QString& folder, const QString& tag, int number)
{
    // For the root the base becomes empty, so the result begins with one slash, not two. Number 7
    // is written as 0007, and 12345 keeps its five digits.
    const QString base = folder.endsWith(u'/') ? folder.chopped(1) : folder;
    return FormatText(QStringLiteral("%s/$diffundo%s%.4d$"), base, tag, number);
}

// The limit is in encoded bytes, not characters. The result depends on the path alone, so the same
// item, tag and number lead to the same backup name each time.
QString FitUndoBackupPath(const QString& path)
{
    const QString name = UndoNameOf(path);
    const QByteArray bytes = plat::encodePath(name);
    if (bytes.size() <= kMaxNameBytes)
        return path;
    // The prefix is kept whole (it makes the name a backup's), then as much of the item's name as
    // fits with "~" and eight hex digits of the whole name's checksum, so that two long names
    // that begin alike keep apart; the record holds the item's own path.
    const qsizetype dollar = bytes.indexOf('$', 1);
    const QByteArray prefix = dollar > 0 ? bytes.left(dollar + 1) : QByteArray();
    const QByteArray tail = '~' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8);
    // With a prefix of 18 bytes and the tail of 9, 255 - 18 - 9 leaves 228 bytes of the item's
    // name.
    qsizetype keep = kMaxNameBytes - prefix.size() - tail.size();
    // Not through the middle of a character: a UTF-8 continuation byte does not begin one.
    while (keep > 0 && (uchar(bytes[prefix.size() + keep]) & 0xC0) == 0x80)
        --keep;
    const QByteArray fitted = prefix + bytes.mid(prefix.size(), qMax<qsizetype>(keep, 0)) + tail;
    return path.left(path.size() - name.size()) + plat::decodePath(fitted);
}

QString UndoBackupPath(const QString& item, const QString& tag, int number)
{
    return FitUndoBackupPath(UndoBackupPrefix(UndoFolderOf(item), tag, number) + UndoNameOf(item));
}

struct_UndoRecord* NewUndoRecord(const QString& tag, int item, int type, int operation, int side,
                                 const QString& pathLeft, const QString& pathRight, const QString& secondLeft,
                                 const QString& secondRight, bool newNumber)
{
    // Without newNumber the record joins the operation numbered last.
    if (newNumber)
        ++g_undoCounter;
    auto* record = new struct_UndoRecord;
    record->strTag = tag;
    record->nUndoNo = g_undoCounter.load();
    FillUndoRecord(record, item, type, operation, side, pathLeft, pathRight, secondLeft, secondRight);
    return record;
}

struct_UndoRecord* NewUndoGroupRecord(const QString& tag, bool newNumber)
{
    return NewUndoRecord(tag, -1, -1, -1, -1, QString(), QString(), QString(), QString(), newNumber);
}

// The record's strTag and nUndoNo must be set already, as the backup names of Delete and Copy are
// built from them.
void FillUndoRecord(struct_UndoRecord* record, int item, int type, int operation, int side, const QString& pathLeft,
                    const QString& pathRight, const QString& secondLeft, const QString& secondRight)
{
    if (!record)
        return;
    record->nItem = item;
    record->nType = type;
    record->nOperation = operation;
    record->nSide = side;
    record->strPath[0] = pathLeft;
    record->strPath[1] = pathRight;
    // Copied before strBackup is cleared, so a caller may pass the record's own strBackup entries
    // as the second paths.
    const QString second[2] = {secondLeft, secondRight};
    record->strBackup[0].clear();
    record->strBackup[1].clear();
    switch (operation) {
    case UNDO_DELETE:
        for (int i = 0; i < 2; ++i) {
            const bool deleted = side == SIDE_BOTH || side == i;
            if (deleted && !second[i].isEmpty() && !record->strPath[i].isEmpty())
                record->strBackup[i] = FitUndoBackupPath(
                    UndoBackupPrefix(UndoFolderOf(record->strPath[i]), record->strTag, record->nUndoNo)
                    + UndoNameOf(second[i]));
        }
        break;
    case UNDO_COPY:
        // With no item paths there is no target to name a backup after, so the second paths are
        // stored as given.
        if (pathLeft.isEmpty() && pathRight.isEmpty()) {
            record->strBackup[0] = secondLeft;
            record->strBackup[1] = secondRight;
            break;
        }
        {
            // The item that stands at the copy's place is set aside beside it, under its own name.
            const QString& target = record->strPath[side == SIDE_LEFT ? 0 : 1];
            const QString prefix = UndoBackupPrefix(UndoFolderOf(target), record->strTag, record->nUndoNo);
            // The side with a second path stores that source; the opposite side gets the backup
            // path. For side 0 with target "/l/x" and source "/r/x", strBackup[0] is "/r/x" and
            // strBackup[1] lies in "/l".
            for (int i = 0; i < 2; ++i) {
                const QString& other = second[1 - i];
                if (!second[i].isEmpty())
                    record->strBackup[i] = second[i];
                else if (!other.isEmpty())
                    record->strBackup[i] = FitUndoBackupPath(prefix + UndoNameOf(target.isEmpty() ? other : target));
            }
        }
        break;
    case UNDO_RENAME:
    case UNDO_DIRCREATE:
        record->strBackup[0] = secondLeft;
        record->strBackup[1] = secondRight;
        break;
    default:
        break;
    }
}

// The group owns the child from here on and frees it with itself. The child's pNext is
// overwritten, so it must not be in another list.
void AddUndoChildRecord(struct_UndoRecord* child, struct_UndoRecord* group)
{
    if (!child || !group)
        return;
    child->pNext = group->pFirstChild;
    group->pFirstChild = child;
    ++group->nChildren;
}

void LinkUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list)
{
    if (!record || !list)
        return;
    record->pNext = *list;
    *list = record;
}

struct_UndoRecord* PopUndoRecord(struct_UndoRecord** list)
{
    if (!list || !*list)
        return nullptr;
    struct_UndoRecord* first = *list;
    *list = first->pNext;
    first->pNext = nullptr;
    return first;
}

struct_UndoRecord* RemoveUndoRecord(int number, struct_UndoRecord** list)
{
    if (!list)
        return nullptr;
    // link is the address of the pointer that leads to the record, either the list head or a
    // pNext, so PopUndoRecord can unlink from the middle just as from the front.
    for (struct_UndoRecord** link = list; *link; link = &(*link)->pNext) {
        if ((*link)->nUndoNo == number)
            return PopUndoRecord(link);
    }
    return nullptr;
}

struct_UndoRecord* FindUndoRecord(int number, struct_UndoRecord* list)
{
    for (struct_UndoRecord* record = list; record; record = record->pNext) {
        if (record->nUndoNo == number)
            return record;
    }
    return nullptr;
}

// Children c, b, a come out as a, b, c. Only one level is copied: children of a child are left
// out.
struct_UndoRecord* CopyUndoRecord(struct_UndoRecord* list)
{
    if (!list)
        return nullptr;
    struct_UndoRecord* copy = copyOne(*list);
    // Adding each child in front reverses their order.
    for (struct_UndoRecord* child = list->pFirstChild; child; child = child->pNext)
        AddUndoChildRecord(copyOne(*child), copy);
    return copy;
}

// Does not follow the record's own pNext, so a record still in a list must be unlinked first or
// the list keeps a dangling pointer.
void FreeUndoRecord(struct_UndoRecord** record)
{
    if (!record || !*record)
        return;
    struct_UndoRecord* child = (*record)->pFirstChild;
    while (child) {
        // Read before the child is deleted, as its pNext goes with it.
        struct_UndoRecord* next = child->pNext;
        child->pNext = nullptr;
        FreeUndoRecord(&child);
        child = next;
    }
    delete *record;
    *record = nullptr;
}

void FreeUndoList(struct_UndoRecord** list)
{
    // Each record is unlinked before it is freed, so the caller's pointer ends as null.
    while (struct_UndoRecord* record = PopUndoRecord(list))
        FreeUndoRecord(&record);
}
