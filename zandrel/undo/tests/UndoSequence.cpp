/*
 * Builds two folder trees from a seed, drives the undo engine over them with random operations,
 * undos and redos, and checks that no content gets lost. Disk faults strike only while a step
 * runs; after it, a snapshot must show each kept content in place or inside a backup that a record
 * names. At the end the records are undone on a healthy disk, and what still differs from the
 * first snapshot must be explained by an outside change or a record that could not be undone.
 * Steps and faults draw from one generator, so an added or reordered draw changes what a seed
 * does.
 */
#include "UndoSequence.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// The slash keeps names that merely begin alike apart: L/ab is not under L/a. A path counts as
// under itself.
bool under(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + u'/');
}

QString sideName(int side)
{
    return side == 0 ? QStringLiteral("L") : QStringLiteral("R");
}

// A path relative to the trees' root, from bytes (so that a name may hold bytes that are not
// UTF-8).
QString fromBytes(const QByteArray& bytes)
{
    return plat::decodePath(bytes);
}

// The backups a record names.
QStringList backupsOf(const struct_UndoRecord* item)
{
    // A copy or rename keeps the backup of what it replaced at the index opposite its target side,
    // so for the right side (s = 1) it is strBackup[0]. The other index holds the source or the
    // new path, which is no backup. A delete may leave one of its two entries empty.
    const int s = item->nSide == SIDE_LEFT ? 0 : 1;
    switch (item->nOperation) {
    case UNDO_DELETE:
        return {item->strBackup[0], item->strBackup[1]};
    case UNDO_COPY:
    case UNDO_RENAME:
        return {item->strBackup[1 - s]};
    default:
        return {};
    }
}

} // namespace

// The engine works through m_disk, which can inject faults, while the trees are built and
// snapshotted without it. The start snapshot has to follow build(), since Finish() compares
// against it.
UndoSequence::UndoSequence(unsigned seed, bool outsideChanges, testsupport::FsKind kind)
    : m_rng(seed), m_seed(seed), m_side(kind), m_tree(m_side.tree()), m_disk(m_side.fs()), m_engine(&m_disk),
      m_outsideChanges(outsideChanges)
{
    m_engine.m_strRunTag = QStringLiteral("S%1").arg(seed);
    m_answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    build();
    m_start = TakeSnapshot(m_tree.root(), m_side.memory());
    // Only contents are tracked as kept; folders hold nothing that could be lost and are compared
    // in Finish().
    for (const SnapshotEntry& entry : m_start.entries) {
        if (!entry.folder)
            m_kept.insert(SnapshotKey(entry));
    }
    // About 12 in 100 consulted disk calls fail, with one of three errors. m_faults is tested
    // before chance(), so calls made while faults are off use up no random numbers.
    m_disk.fault = [this](DiskCall, const QString&) {
        if (!m_faults || !chance(12))
            return DiskFault{};
        static const int errors[] = {ENOSPC, EACCES, EIO};
        return DiskFault{errors[pick(3)], chance(50)};
    };
}

// Faults are on for the step alone. The loop ends early only on a fatal failure, and Finish() runs
// in either case.
void UndoSequence::Run(int steps)
{
    for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
        m_faults = true;
        QString what = randomStep();
        m_faults = false;
        if (what.isEmpty())
            what = QStringLiteral("nothing");
        SCOPED_TRACE(what.toStdString());
        m_log.append(what);
        CheckInvariants();
    }
    Finish();
}

// Both ends of the distribution are included, so n = 3 gives 0, 1 or 2. n must be at least 1,
// which is why the steps return on an empty list before they pick from it.
int UndoSequence::pick(int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(m_rng);
}

bool UndoSequence::chance(int percent)
{
    return pick(100) < percent;
}

// The counter makes each content unique within a sequence, so a content found anywhere in a
// snapshot tells which file it came from.
QByteArray UndoSequence::newContent()
{
    return QByteArray("content ") + QByteArray::number(m_seed) + ' ' + QByteArray::number(++m_counter);
}

// The counter is shared with newContent() and only grows, so a name like r17 is not handed out
// twice. In one case of four a byte is added that is not valid UTF-8 at the end of a name.
QString UndoSequence::freshName(const char* lead)
{
    QByteArray name = QByteArray(lead) + QByteArray::number(++m_counter);
    if (chance(25))
        name += "\xF3";
    return fromBytes(name);
}

void UndoSequence::build()
{
    struct Folder {
        const char* name;
        bool empty;
    };
    // "\xE9t\xE9" is a name in an 8-bit code page: its bytes are not UTF-8.
    const Folder folders[] = {{"", false},         {"a", false}, {"b", false},     {"a/c", false},
                              {"\xE9t\xE9", false}, {"e", true},  {"a/e2", true}};
    const unsigned fileModes[] = {0644, 0600, 0755, 0444, 0640};
    const unsigned folderModes[] = {0755, 0700, 0750};
    // What the links point at lies outside the two sides, where no operation goes.
    for (int k = 0; k < 2; ++k)
        m_tree.file(QStringLiteral("O/t%1").arg(k), newContent());
    // Both sides use the same folder and file names but make their own draws, so an item may be on
    // both sides with different contents, or on one only.
    for (int side = 0; side < 2; ++side) {
        const QString s = sideName(side);
        m_tree.folder(s);
        QStringList made;
        for (const Folder& folder : folders) {
            // The side's root has the empty name and is never skipped; each other folder is left
            // out in 30 of 100 cases.
            if (*folder.name && chance(30))
                continue;
            const QString base = *folder.name ? s + u'/' + fromBytes(folder.name) : s;
            m_tree.folder(base);
            if (*folder.name)
                made.append(base);
            if (folder.empty)
                continue;
            for (int f = 0; f < 3; ++f) {
                if (chance(40))
                    continue;
                const QString file = base + u'/'
                                     + (f == 2 ? fromBytes("q\xFE") + QString::number(f) : QStringLiteral("f%1.txt").arg(f));
                m_tree.file(file, newContent());
                // Times between 1000000 and 1999999 lie far in the past, so a file rewritten
                // without getting its old time back stands out in the final comparison.
                m_tree.mtime(file, 1000000 + pick(1000000));
                m_tree.mode(file, fileModes[pick(5)]);
            }
            if (chance(30)) {
                const QString link = base + QStringLiteral("/lnk");
                // O/none is never created, so about three links in ten dangle; the others point at
                // one of the two files made above.
                m_tree.symlink(link, chance(70) ? path(QStringLiteral("O/t%1").arg(pick(2))) : path(QStringLiteral("O/none")));
                m_tree.mtime(link, 1000000 + pick(1000000));
            }
        }
        for (const QString& folder : made)
            m_tree.mode(folder, folderModes[pick(3)]);
    }
}

// Paths come back without their side, ready to be joined to either one. The kind is -1 for
// everything, 0 for folders and 1 for what is not a folder.
QStringList UndoSequence::entries(const QString& side, int kind) const
{
    QStringList out;
    const TreeSnapshot snap = TakeSnapshot(m_tree.root(), m_side.memory());
    for (auto it = snap.entries.cbegin(); it != snap.entries.cend(); ++it) {
        if (!it.key().startsWith(side + u'/'))
            continue;
        // mid(2) cuts off the side's letter and the slash, so L/a/f0.txt gives a/f0.txt; side
        // names must stay one letter long.
        if (kind == -1 || (kind == 0) == it->folder)
            out.append(it.key().mid(2));
    }
    return out;
}

// The base version does nothing; randomStep() draws this kind only if HasExtraStep() says so.
QString UndoSequence::ExtraStep(const QString&)
{
    return {};
}

QString UndoSequence::randomStep()
{
    enum Kind { Delete, DeleteBoth, Copy, Move, RenameFile, RenameFolder, NewFolder, Undo, Redo, Vanish, UserAdds, Extra };
    // A kind listed twice is drawn twice as often: without additions, Copy and Undo each come up
    // in 2 of 11 steps. A step that finds nothing to work on returns an empty text, which Run()
    // logs as nothing.
    QList<Kind> kinds = {Delete, DeleteBoth, Copy, Copy, Move, RenameFile, RenameFolder, NewFolder, Undo, Undo, Redo};
    if (m_outsideChanges)
        kinds << Vanish << UserAdds;
    if (HasExtraStep())
        kinds << Extra << Extra;
    // The side is drawn before the kind, even for undo and redo, which do not use it.
    const int side = pick(2);
    switch (kinds[pick(int(kinds.size()))]) {
    case Delete: return deleteStep(side, false);
    case DeleteBoth: return deleteStep(side, true);
    case Copy: return copyStep(side);
    case Move: return moveStep(side);
    case RenameFile: return renameFileStep(side);
    case RenameFolder: return renameFolderStep(side);
    case NewFolder: return newFolderStep(side);
    case Undo: return undoStep();
    case Redo: return redoStep();
    case Vanish: return vanishStep(side);
    case UserAdds: return userAddsStep(side);
    case Extra: return ExtraStep(sideName(side));
    }
    return {};
}

QString UndoSequence::deleteStep(int side, bool both)
{
    const QString s = sideName(side), o = sideName(1 - side);
    QStringList candidates = entries(s, -1);
    if (both) {
        // A delete on both sides needs a counterpart of the same kind, so an item that is a file
        // on one side and a folder on the other is left out.
        QStringList matching;
        for (const QString& item : candidates) {
            if (m_disk.Kind(path(o + u'/' + item)) == m_disk.Kind(path(s + u'/' + item)))
                matching.append(item);
        }
        candidates = matching;
    }
    if (candidates.isEmpty())
        return {};
    const QString item = candidates[pick(int(candidates.size()))];
    if (both) {
        UndoCommand c(m_engine, UNDO_DELETE, SIDE_BOTH);
        const int err = m_engine.DeleteItem(c, 1, SIDE_BOTH, path(QStringLiteral("L/") + item), path(QStringLiteral("R/") + item));
        return QStringLiteral("delete both %1 -> %2").arg(item).arg(err);
    }
    UndoCommand c(m_engine, UNDO_DELETE, ViewSide(side));
    const QString full = path(s + u'/' + item);
    // The path of the side that is not concerned stays empty; the number of the side tells the
    // engine which one to take.
    const int err = m_engine.DeleteItem(c, 1, side, side == 0 ? full : QString(), side == 1 ? full : QString());
    return QStringLiteral("delete %1/%2 -> %3").arg(s, item).arg(err);
}

QString UndoSequence::copyStep(int side)
{
    const QString s = sideName(side), o = sideName(1 - side);
    const QStringList any = entries(s, -1);
    if (any.isEmpty())
        return {};
    // To the other side, over what is there; sometimes two items at once.
    UndoCommand c(m_engine, UNDO_COPY, ViewSide(1 - side));
    QString what = QStringLiteral("copy");
    // Both copies go through the same command, so they are recorded together and one undo has to
    // take back the two.
    const int count = chance(30) ? 2 : 1;
    QStringList done;
    for (int i = 0; i < count; ++i) {
        const QString item = any[pick(int(any.size()))];
        bool nested = false;
        // An item that lies in one already copied, contains it or is the same one is skipped, so
        // the items of a command do not overlap. After a/c, both a and a/c/f0.txt are dropped.
        for (const QString& other : done)
            nested = nested || under(item, other) || under(other, item);
        if (nested)
            continue;
        done.append(item);
        const int err = m_engine.CopyItem(c, 1, 1 - side, path(s + u'/' + item), path(o + u'/' + item));
        what += QStringLiteral(" %1/%2 -> %3").arg(s, item).arg(err);
    }
    return what;
}

QString UndoSequence::moveStep(int side)
{
    const QString s = sideName(side), o = sideName(1 - side);
    const QStringList any = entries(s, -1);
    if (any.isEmpty())
        return {};
    // To the other side, over a file that is there.
    const QString item = any[pick(int(any.size()))];
    // A move across is recorded as a rename whose side is the target's. It passes true as the last
    // argument of MoveItem, where the renames within a side pass false.
    UndoCommand c(m_engine, UNDO_RENAME, ViewSide(1 - side));
    const int err = m_engine.MoveItem(c, 1, 1 - side, path(s + u'/' + item), path(o + u'/' + item), true);
    return QStringLiteral("move %1/%2 -> %3").arg(s, item).arg(err);
}

QString UndoSequence::renameFileStep(int side)
{
    const QString s = sideName(side);
    const QStringList files = entries(s, 1);
    if (files.isEmpty())
        return {};
    // At times to a name that is taken.
    const QString item = files[pick(int(files.size()))];
    // The taken name is drawn from the same list as the item and may be the item itself. The
    // target already includes the side, so it goes to path() as it is.
    const QString to = chance(15) ? s + u'/' + files[pick(int(files.size()))]
                                  : UndoFolderOf(s + u'/' + item) + u'/' + freshName("r");
    UndoCommand c(m_engine, UNDO_RENAME, ViewSide(side), true);
    const int err = m_engine.MoveItem(c, 1, side, path(s + u'/' + item), path(to), false);
    return QStringLiteral("rename %1/%2 to %3 -> %4").arg(s, item, to).arg(err);
}

QString UndoSequence::renameFolderStep(int side)
{
    const QString s = sideName(side);
    const QStringList folders = entries(s, 0);
    if (folders.isEmpty())
        return {};
    // Mostly a new name in its place, at times into another folder (the engine refuses a
    // folder into itself).
    const QString item = folders[pick(int(folders.size()))];
    // The new parent may be the folder itself or one inside it: a can be sent to a/d9.
    const QString parent = chance(25) ? s + u'/' + folders[pick(int(folders.size()))] : UndoFolderOf(s + u'/' + item);
    const QString to = parent + u'/' + freshName("d");
    UndoCommand c(m_engine, UNDO_RENAME, ViewSide(side), true);
    const int err = m_engine.MoveItem(c, 1, side, path(s + u'/' + item), path(to), false);
    return QStringLiteral("rename folder %1/%2 to %3 -> %4").arg(s, item, to).arg(err);
}

QString UndoSequence::newFolderStep(int side)
{
    const QString s = sideName(side);
    const QStringList folders = entries(s, 0);
    // At times with a new parent.
    QString parent = s;
    if (!folders.isEmpty() && chance(60))
        parent += u'/' + folders[pick(int(folders.size()))];
    QString folder = parent + u'/' + freshName("n");
    // The fresh folder above does not exist yet, so CreateFolder has to make two levels and the
    // undo has to remove both.
    if (chance(30))
        folder += QStringLiteral("/m");
    UndoCommand c(m_engine, UNDO_DIRCREATE, ViewSide(side));
    const int err = m_engine.CreateFolder(c, side, path(folder));
    return QStringLiteral("new folder %1 -> %2").arg(folder).arg(err);
}

// The newest record is undone. With faults on it may fail, which is only logged here; the
// invariants are checked after the step all the same.
QString UndoSequence::undoStep()
{
    if (!m_engine.m_pUndoList)
        return {};
    const int number = m_engine.m_pUndoList->nUndoNo;
    const bool done = m_engine.UndoListRecord(number);
    return QStringLiteral("undo %1 -> %2").arg(number).arg(done);
}

QString UndoSequence::redoStep()
{
    if (!m_engine.m_pRedoList)
        return {};
    const int number = m_engine.m_pRedoList->nUndoNo;
    const bool done = m_engine.RedoLastUndone();
    return QStringLiteral("redo %1 -> %2").arg(number).arg(done);
}

QString UndoSequence::vanishStep(int side)
{
    // A file or link vanishes, as the user deletes it outside the program.
    const QString s = sideName(side);
    const QStringList files = entries(s, 1);
    // The extra draw of 40 in 100 keeps this step rare, since each file that vanishes excuses
    // differences in Finish().
    if (files.isEmpty() || !chance(40))
        return {};
    const QString item = s + u'/' + files[pick(int(files.size()))];
    // The key has to be read before the file is removed. Once it is out of m_kept, the content is
    // no longer demanded, even if a copy of it lies elsewhere.
    const QByteArray key = SnapshotKey(TakeSnapshot(m_tree.root(), m_side.memory()).entries.value(item));
    m_kept.remove(key);
    m_vanished.append(path(item));
    // The removal goes to the file system directly, past the engine's disk, so no fault can strike
    // it.
    m_side.fs().RemoveFile(path(item));
    return QStringLiteral("vanish %1 (%2)").arg(item, QString::fromLatin1(key));
}

QString UndoSequence::userAddsStep(int side)
{
    // The user puts a new file into a folder.
    const QString s = sideName(side);
    const QStringList folders = entries(s, 0);
    if (folders.isEmpty())
        return {};
    const QString file = s + u'/' + folders[pick(int(folders.size()))] + u'/' + freshName("u");
    const QByteArray content = newContent();
    m_tree.file(file, content);
    // The user's file must survive like those of the start, hence m_kept; m_userContents lets
    // Finish() accept it as an addition. The bare content serves as the key, so SnapshotKey() must
    // give just that for a plain file.
    m_kept.insert(content);
    m_userContents.insert(content);
    return QStringLiteral("user adds %1").arg(file);
}

QStringList UndoSequence::namedBackups() const
{
    // m_dropped stays empty until Finish() takes the remaining records off the list; it keeps
    // their backups named after the records are freed.
    QStringList named = m_dropped;
    for (struct_UndoRecord* head = m_engine.m_pUndoList; head; head = head->pNext)
        ForEachUndoItem(head, [&](struct_UndoRecord* item) { named += backupsOf(item); });
    return named;
}

// The content lies in place, or inside a named backup.
bool UndoSequence::isKept(const QByteArray& key, const TreeSnapshot& snap, const QStringList& named) const
{
    // A content may lie in several places, and one good place is enough. A backup can be a whole
    // folder, so a place inside it counts too.
    for (const QString& place : snap.contentPlaces.value(key)) {
        if (snap.entries.contains(place))
            return true;
        for (const QString& backup : named) {
            // An empty name has to be skipped: under() would add a slash to it and find every
            // absolute path beneath it.
            if (!backup.isEmpty() && under(path(place), backup))
                return true;
        }
    }
    return false;
}

void UndoSequence::CheckInvariants()
{
    const TreeSnapshot snap = TakeSnapshot(m_tree.root(), m_side.memory());
    const QStringList named = namedBackups();
    // Every content the user has is in place or in a backup that a record names. One that
    // only a backup no record names holds is hidden for good: said with where it hides.
    // (What the user deleted may live on in a backup copy the disk refused to remove, and a
    // folder copy takes the backup folders inside the copied folder along: duplicates.)
    for (const QByteArray& key : m_kept) {
        // The failure is not fatal, so a single check reports all lost contents, each with the
        // places where it still hides and the steps so far.
        if (isKept(key, snap, named))
            continue;
        ADD_FAILURE() << "lost: " << key.constData()
                      << (snap.contentPlaces.contains(key) ? ", hidden in " : "")
                      << qPrintable(snap.contentPlaces.value(key).join(QStringLiteral(", "))) << "\n"
                      << qPrintable(m_log.join(u'\n'));
    }
}

void UndoSequence::Finish()
{
    m_faults = false;
    // The paths of vanished files excuse differences from the outset; those of records that cannot
    // be undone are added as they turn up.
    QStringList tainted = m_vanished;
    const auto taint = [&](struct_UndoRecord* record) {
        ForEachUndoItem(record, [&](struct_UndoRecord* item) {
            for (const QString& p : {item->strPath[0], item->strPath[1], item->strBackup[0], item->strBackup[1]}) {
                if (!p.isEmpty())
                    tainted.append(p);
            }
        });
    };
    // A record that cannot be undone (what it needs vanished, or the user put something into
    // what it would remove) stays on the list, so that the undo of an older folder rename keeps
    // its paths in line, and what it concerns no longer counts; the older records are undone all
    // the same. Without outside changes every undo succeeds.
    QSet<struct_UndoRecord*> stuck;
    for (;;) {
        // The search starts at the head again after each undo, since the undo changes the list.
        // Each round either undoes a record or adds one to stuck, so the loop ends.
        struct_UndoRecord* next = m_engine.m_pUndoList;
        while (next && stuck.contains(next))
            next = next->pNext;
        if (!next)
            break;
        const int number = next->nUndoNo;
        const bool done = m_engine.UndoListRecord(number);
        m_log.append(QStringLiteral("final undo %1 -> %2").arg(number).arg(done));
        CheckInvariants();
        if (done)
            continue;
        // Records are remembered by address, which works because a stuck one stays on the list and
        // is not freed before the loop below.
        stuck.insert(next);
        taint(next);
        EXPECT_TRUE(m_outsideChanges) << "an undo failed on a healthy disk: "
                                      << qPrintable(m_answers.seen().isEmpty() ? QString() : m_answers.seen().last().text)
                                      << "\n" << qPrintable(m_log.join(u'\n'));
    }
    // The backups must go into m_dropped before the record is freed. The check after the loop
    // finds an empty list and would otherwise report contents held only in these backups as lost.
    while (struct_UndoRecord* record = PopUndoRecord(&m_engine.m_pUndoList)) {
        taint(record);
        ForEachUndoItem(record, [&](struct_UndoRecord* item) { m_dropped += backupsOf(item); });
        FreeUndoRecord(&record);
    }
    CheckInvariants();
    // As the view does at its end: what is left goes.
    m_engine.CleanAllUndoRecords(false);

    const TreeSnapshot end = TakeSnapshot(m_tree.root(), m_side.memory());
    // Contents leave m_kept only by vanishing. If L/f0.txt was renamed to L/r5 and vanished there,
    // the undo cannot bring L/f0.txt back, and its key excuses the missing path although the path
    // itself was never noted.
    QSet<QByteArray> vanishedKeys;
    for (const SnapshotEntry& entry : m_start.entries) {
        if (!entry.folder && !m_kept.contains(SnapshotKey(entry)))
            vanishedKeys.insert(SnapshotKey(entry));
    }
    for (const QString& line : SnapshotDifferences(m_start, end)) {
        // A line reads as a path, a colon and a space, then the difference. The last such
        // separator is taken, so a path that contains one itself stays whole.
        const QString relative = line.left(line.lastIndexOf(QLatin1String(": ")));
        const QString where = path(relative);
        bool excused = false;
        // Both directions count: what lies inside a tainted path may differ, and so may the
        // folders above it.
        for (const QString& t : tainted)
            excused = excused || under(where, t) || under(t, where);
        if (line.endsWith(QLatin1String(": added"))) {
            // The user's own files stay, wherever the folders they were put in went back to.
            const SnapshotEntry& entry = end.entries[relative];
            excused = excused || (!entry.folder && m_userContents.contains(entry.content));
        }
        if (line.endsWith(QLatin1String(": missing"))) {
            const SnapshotEntry& entry = m_start.entries[relative];
            excused = excused || (!entry.folder && vanishedKeys.contains(SnapshotKey(entry)));
        }
        EXPECT_TRUE(excused) << qPrintable(line) << "\n" << qPrintable(m_log.join(u'\n'));
    }
    // No backup may remain after the cleaning, except one that a dropped record named or that lies
    // under a tainted path.
    for (const QString& backup : end.backups) {
        bool excused = false;
        for (const QString& name : m_dropped)
            excused = excused || under(path(backup), name);
        // Inside a folder that a record which could not be undone still holds (a folder copy
        // takes the backup folders inside the copied folder along).
        for (const QString& t : tainted)
            excused = excused || under(path(backup), t);
        EXPECT_TRUE(excused) << "left behind: " << qPrintable(backup) << "\n" << qPrintable(m_log.join(u'\n'));
    }
}

namespace {

// The trace shows the seed in the form in which the environment takes it to run it alone.
// Restarting the numbers gives a seed the same backup names whether it runs alone or after others.
void runSeed(unsigned seed, const std::function<void(unsigned seed)>& runOne)
{
    SCOPED_TRACE(::testing::Message() << "ZANDREL_UNDO_SEED=" << seed);
    RestartUndoNumbering();
    runOne(seed);
}

} // namespace

void RunUndoSequences(int defaultCount, const std::function<void(unsigned seed)>& runOne)
{
    // A single seed given here wins over the count and the first seed.
    const QByteArray one = qgetenv("ZANDREL_UNDO_SEED");
    const int count = qEnvironmentVariableIsSet("ZANDREL_UNDO_SEQUENCES") ? qEnvironmentVariableIntValue("ZANDREL_UNDO_SEQUENCES")
                                                                          : defaultCount;
    const unsigned start = qEnvironmentVariableIsSet("ZANDREL_UNDO_FIRST_SEED")
                               ? unsigned(qEnvironmentVariableIntValue("ZANDREL_UNDO_FIRST_SEED"))
                               : 1;
    const unsigned first = one.isEmpty() ? start : one.toUInt();
    // The last seed is included: a start of 1 and a count of 25 run seeds 1 to 25.
    const unsigned last = one.isEmpty() ? start + unsigned(count) - 1 : first;
    // The run stops after the first seed that fails, so its report is not buried under later ones.
    for (unsigned seed = first; seed <= last && !::testing::Test::HasFailure(); ++seed)
        runSeed(seed, runOne);
}

void RunUndoSeeds(std::initializer_list<unsigned> seeds, const std::function<void(unsigned seed)>& runOne)
{
    for (unsigned seed : seeds) {
        // A failure from earlier in the same test counts as well, so after a failed
        // RunUndoSequences() none of these seeds run. The environment variables have no effect on
        // this list.
        if (::testing::Test::HasFailure())
            break;
        runSeed(seed, runOne);
    }
}
