// Random sequences of the operations the undo engine records, with undo and redo, on small real
// trees, while the disk fails at random (a full disk, permission denied, an I/O error, a copy or
// delete that stops half way) and files vanish between steps as a user deletes them.
//
// After every step: each file content the user has is in place, or inside a backup that a
// record of the undo list names, never only in a backup that no record names. After undoing everything (the disk no longer failing): in sequences without redo, the
// trees equal their start (contents, names, modification times) wherever no vanished file or
// record that could not be undone is concerned, and no backup is left.
//
// Each sequence is seeded; ZANDREL_UNDO_SEED=<n> runs that one sequence alone,
// ZANDREL_UNDO_SEQUENCES=<n> sets how many run (seeds 1 to n), ZANDREL_UNDO_FIRST_SEED=<n>
// where they start.
#include "FaultyDisk.h"
#include "TreeSnapshot.h"

#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <cerrno>
#include <random>

namespace {

using Rng = std::mt19937;

int pick(Rng& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

bool chance(Rng& rng, int percent)
{
    return pick(rng, 100) < percent;
}

bool under(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + u'/');
}

class Sequence {
public:
    Sequence(unsigned seed, bool withRedo) : m_rng(seed), m_seed(seed), m_withRedo(withRedo), m_tree(m_dir.path()), m_engine(&m_disk)
    {
        m_engine.m_strRunTag = QStringLiteral("S%1").arg(seed);
        m_answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
        build();
        m_start = TakeSnapshot(m_tree.root());
        for (auto it = m_start.entries.cbegin(); it != m_start.entries.cend(); ++it) {
            if (!it->folder)
                m_kept.insert(it->content);
        }
        m_disk.fault = [this](DiskCall, const QString&) {
            if (!m_faults || !chance(m_rng, 12))
                return DiskFault{};
            static const int errors[] = {ENOSPC, EACCES, EIO};
            return DiskFault{errors[pick(m_rng, 3)], chance(m_rng, 50)};
        };
    }

    void Run(int steps)
    {
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            const QString what = randomStep();
            SCOPED_TRACE(what.toStdString());
            m_log.append(what);
            CheckInvariants();
        }
        Finish();
    }

private:
    QString path(const QString& rel) const { return m_tree.path(rel); }
    QString rel(const QString& full) const { return full.mid(m_tree.root().size() + 1); }

    QByteArray newContent() { return QByteArray("content ") + QByteArray::number(m_seed) + ' ' + QByteArray::number(++m_counter); }

    void build()
    {
        const char* folders[] = {"", "a", "b", "a/c"};
        for (const char* side : {"L", "R"}) {
            m_tree.folder(QLatin1String(side));
            for (const char* folder : folders) {
                if (*folder && chance(m_rng, 30))
                    continue;
                const QString base = QLatin1String(side) + (*folder ? QStringLiteral("/") + QLatin1String(folder) : QString());
                m_tree.folder(base);
                for (int f = 0; f < 3; ++f) {
                    if (chance(m_rng, 40))
                        continue;
                    const QString file = base + QStringLiteral("/f%1.txt").arg(f);
                    m_tree.file(file, newContent());
                    m_tree.mtime(file, 1000000 + pick(m_rng, 1000000));
                }
            }
        }
    }

    /// Live entries of a side (relative paths below "L" or "R"), of a kind (-1 any, 0 folder, 1 file).
    QStringList entries(const QString& side, int kind) const
    {
        QStringList out;
        const TreeSnapshot snap = TakeSnapshot(m_tree.root());
        for (auto it = snap.entries.cbegin(); it != snap.entries.cend(); ++it) {
            if (!it.key().startsWith(side + u'/'))
                continue;
            if (kind == -1 || (kind == 0) == it->folder)
                out.append(it.key().mid(2));
        }
        return out;
    }

    int kindOf(const QString& relative) { return m_disk.Kind(path(relative)); }

    QString randomStep()
    {
        const int side = pick(m_rng, 2);
        const QString s = side == 0 ? QStringLiteral("L") : QStringLiteral("R");
        const QString o = side == 0 ? QStringLiteral("R") : QStringLiteral("L");
        const QStringList any = entries(s, -1), files = entries(s, 1), folders = entries(s, 0);
        m_faults = true;
        switch (pick(m_rng, m_withRedo ? 12 : 10)) {
        case 0: {   // delete on one side
            if (any.isEmpty())
                break;
            const QString item = any[pick(m_rng, int(any.size()))];
            UndoCommand c(m_engine, UNDO_DELETE, ViewSide(side));
            const int err = m_engine.DeleteItem(c, 1, side, side == 0 ? path(s + u'/' + item) : QString(),
                                                side == 1 ? path(s + u'/' + item) : QString());
            return QStringLiteral("delete %1/%2 -> %3").arg(s, item).arg(err);
        }
        case 1: {   // delete on both sides
            QStringList both;
            for (const QString& item : any) {
                if (kindOf(o + u'/' + item) == kindOf(s + u'/' + item))
                    both.append(item);
            }
            if (both.isEmpty())
                break;
            const QString item = both[pick(m_rng, int(both.size()))];
            UndoCommand c(m_engine, UNDO_DELETE, SIDE_BOTH);
            const int err = m_engine.DeleteItem(c, 1, SIDE_BOTH, path(QStringLiteral("L/") + item), path(QStringLiteral("R/") + item));
            return QStringLiteral("delete both %1 -> %2").arg(item).arg(err);
        }
        case 2:
        case 3: {   // copy to the other side, over what is there; sometimes two items at once
            if (any.isEmpty())
                break;
            UndoCommand c(m_engine, UNDO_COPY, ViewSide(1 - side));
            QString what = QStringLiteral("copy");
            const int count = chance(m_rng, 30) ? 2 : 1;
            QStringList done;
            for (int i = 0; i < count; ++i) {
                const QString item = any[pick(m_rng, int(any.size()))];
                bool nested = false;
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
        case 4: {   // move a file to the other side, over what is there
            if (files.isEmpty())
                break;
            const QString item = files[pick(m_rng, int(files.size()))];
            UndoCommand c(m_engine, UNDO_RENAME, ViewSide(1 - side));
            const int err = m_engine.MoveItem(c, 1, 1 - side, path(s + u'/' + item), path(o + u'/' + item), true);
            return QStringLiteral("move %1/%2 -> %3").arg(s, item).arg(err);
        }
        case 5: {   // rename a file (at times to a name that is taken)
            if (files.isEmpty())
                break;
            const QString item = files[pick(m_rng, int(files.size()))];
            const QString target = chance(m_rng, 15) ? files[pick(m_rng, int(files.size()))]
                                                      : UndoFolderOf(s + u'/' + item).mid(2)
                                                            + QStringLiteral("/r%1.txt").arg(++m_counter);
            const QString to = target.startsWith(u'/') ? s + target : s + u'/' + target;
            UndoCommand c(m_engine, UNDO_RENAME, ViewSide(side), true);
            const int err = m_engine.MoveItem(c, 1, side, path(s + u'/' + item), path(to), false);
            return QStringLiteral("rename %1/%2 to %3 -> %4").arg(s, item, to).arg(err);
        }
        case 6: {   // rename a folder
            if (folders.isEmpty())
                break;
            const QString item = folders[pick(m_rng, int(folders.size()))];
            const QString to = UndoFolderOf(s + u'/' + item) + QStringLiteral("/d%1").arg(++m_counter);
            UndoCommand c(m_engine, UNDO_RENAME, ViewSide(side), true);
            const int err = m_engine.MoveItem(c, 1, side, path(s + u'/' + item), path(to), false);
            return QStringLiteral("rename folder %1/%2 to %3 -> %4").arg(s, item, to).arg(err);
        }
        case 7: {   // a new folder, at times with a new parent
            QString parent = s;
            if (!folders.isEmpty() && chance(m_rng, 60))
                parent += u'/' + folders[pick(m_rng, int(folders.size()))];
            QString folder = parent + QStringLiteral("/n%1").arg(++m_counter);
            if (chance(m_rng, 30))
                folder += QStringLiteral("/m");
            UndoCommand c(m_engine, UNDO_DIRCREATE, ViewSide(side));
            const int err = m_engine.CreateFolder(c, side, path(folder));
            return QStringLiteral("new folder %1 -> %2").arg(folder).arg(err);
        }
        case 8: {   // undo
            if (!m_engine.m_pUndoList)
                break;
            const int number = m_engine.m_pUndoList->nUndoNo;
            const bool done = m_engine.UndoListRecord(number);
            return QStringLiteral("undo %1 -> %2").arg(number).arg(done);
        }
        case 9: {   // a file vanishes, as the user deletes it outside
            if (files.isEmpty() || !chance(m_rng, 40))
                break;
            const QString item = s + u'/' + files[pick(m_rng, int(files.size()))];
            const QByteArray content = m_tree.read(item);
            m_kept.remove(content);
            m_vanished.append(path(item));
            QFile::remove(path(item));
            return QStringLiteral("vanish %1 (%2)").arg(item, QString::fromLatin1(content));
        }
        case 10:   // redo
            return redo();
        case 11: {   // the user puts a new file into a folder
            if (folders.isEmpty())
                break;
            const QString file = s + u'/' + folders[pick(m_rng, int(folders.size()))] + QStringLiteral("/u%1").arg(++m_counter);
            const QByteArray content = newContent();
            testsupport::writeFile(path(file), content);
            m_kept.insert(content);
            m_userContents.insert(content);
            m_userFiles.append(path(file));
            return QStringLiteral("user adds %1").arg(file);
        }
        default:
            break;
        }
        return QStringLiteral("nothing");
    }

    QString redo()
    {
        struct_UndoRecord* record = m_engine.m_pRedoList;
        if (!record)
            return QStringLiteral("nothing");
        // What the redo may destroy for good: a deleted item, a copy's target, a replaced file.
        QStringList destroyed;
        ForEachUndoItem(record, [&](struct_UndoRecord* item) {
            const int s = item->nSide == SIDE_LEFT ? 0 : 1;
            if (item->nOperation == UNDO_DELETE) {
                for (int i = 0; i < 2; ++i) {
                    if (!item->strPath[i].isEmpty())
                        destroyed.append(item->strPath[i]);
                }
            } else if (item->nOperation == UNDO_COPY) {
                destroyed.append(item->strPath[s]);
            } else if (item->nOperation == UNDO_RENAME && !item->strBackup[1 - s].isEmpty()) {
                destroyed.append(item->strBackup[s]);
            }
        });
        const TreeSnapshot before = TakeSnapshot(m_tree.root());
        const int number = record->nUndoNo;
        const bool done = m_engine.RedoLastUndone();
        m_redone = true;
        const TreeSnapshot after = TakeSnapshot(m_tree.root());
        for (const QByteArray& content : QList<QByteArray>(m_kept.cbegin(), m_kept.cend())) {
            bool wasThere = false;
            for (const QString& place : before.contentPlaces.value(content)) {
                for (const QString& root : destroyed)
                    wasThere = wasThere || under(path(place), root);
            }
            // What the redo destroyed the user asked to destroy; copies of it that remain are
            // copies, which their own undo takes away.
            if (wasThere)
                m_kept.remove(content);
            else
                EXPECT_TRUE(isKept(content, after, namedBackups()))
                    << "redo lost a content it had no business with: " << content.constData();
        }
        return QStringLiteral("redo %1 -> %2").arg(number).arg(done);
    }

    QStringList namedBackups() const
    {
        QStringList named = m_dropped;
        for (struct_UndoRecord* head = m_engine.m_pUndoList; head; head = head->pNext)
            ForEachUndoItem(head, [&](struct_UndoRecord* item) { named += backupsOf(item); });
        return named;
    }

    static QStringList backupsOf(const struct_UndoRecord* item)
    {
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

    // The content lies in place, or inside a named backup.
    bool isKept(const QByteArray& content, const TreeSnapshot& snap, const QStringList& named) const
    {
        for (const QString& place : snap.contentPlaces.value(content)) {
            if (snap.entries.contains(place))
                return true;
            for (const QString& backup : named) {
                if (!backup.isEmpty() && under(path(place), backup))
                    return true;
            }
        }
        return false;
    }

    void CheckInvariants()
    {
        m_faults = false;
        const TreeSnapshot snap = TakeSnapshot(m_tree.root());
        const QStringList named = namedBackups();
        // Every content the user has is in place or in a backup that a record names. One that
        // only a backup no record names holds is hidden for good: said with where it hides.
        // (What the user deleted may live on in a backup copy the disk refused to remove, and a
        // folder copy takes the backup folders inside the copied folder along: duplicates.)
        for (const QByteArray& content : m_kept) {
            if (isKept(content, snap, named))
                continue;
            QStringList hidden;
            for (const QString& place : snap.contentPlaces.value(content))
                hidden.append(place);
            ADD_FAILURE() << "lost: " << content.constData() << (hidden.isEmpty() ? "" : ", hidden in ")
                          << qPrintable(hidden.join(QStringLiteral(", "))) << "\n" << qPrintable(m_log.join(u'\n'));
        }
    }

    void Finish()
    {
        m_faults = false;
        QStringList tainted = m_vanished;
        const auto taint = [&](struct_UndoRecord* record) {
            ForEachUndoItem(record, [&](struct_UndoRecord* item) {
                for (const QString& p : {item->strPath[0], item->strPath[1], item->strBackup[0], item->strBackup[1]}) {
                    if (!p.isEmpty())
                        tainted.append(p);
                }
            });
        };
        // A record that cannot be undone (what it needs vanished, or a redo made it stale) stays
        // on the list, so that the undo of an older folder rename keeps its paths in line, and
        // what it concerns no longer counts; the older records are undone all the same.
        QSet<struct_UndoRecord*> stuck;
        for (;;) {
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
            stuck.insert(next);
            taint(next);
            EXPECT_TRUE(m_redone || !m_vanished.isEmpty() || !m_userFiles.isEmpty())
                << "an undo failed on a healthy disk: "
                << qPrintable(m_answers.seen().isEmpty() ? QString() : m_answers.seen().last().text) << "\n"
                << qPrintable(m_log.join(u'\n'));
        }
        while (struct_UndoRecord* record = PopUndoRecord(&m_engine.m_pUndoList)) {
            taint(record);
            ForEachUndoItem(record, [&](struct_UndoRecord* item) { m_dropped += backupsOf(item); });
            FreeUndoRecord(&record);
        }
        CheckInvariants();
        if (m_redone)
            return;
        const TreeSnapshot end = TakeSnapshot(m_tree.root());
        QSet<QByteArray> vanishedContents;
        for (const QByteArray& content : m_startContents())
            if (!m_kept.contains(content))
                vanishedContents.insert(content);
        for (const QString& line : SnapshotDifferences(m_start, end)) {
            const QString where = path(line.left(line.lastIndexOf(QLatin1String(": "))));
            bool excused = false;
            for (const QString& t : tainted)
                excused = excused || under(where, t) || under(t, where);
            if (line.endsWith(QLatin1String(": added"))) {
                // The user's own files stay, wherever the folders they were put in went back to.
                const SnapshotEntry& entry = end.entries[rel(where)];
                excused = excused || (!entry.folder && m_userContents.contains(entry.content));
            }
            if (line.endsWith(QLatin1String(": missing"))) {
                const SnapshotEntry& entry = m_start.entries[rel(where)];
                excused = excused || (!entry.folder && vanishedContents.contains(entry.content));
            }
            EXPECT_TRUE(excused) << qPrintable(line) << "\n" << qPrintable(m_log.join(u'\n'));
        }
        for (const QString& backup : end.backups) {
            bool excused = false;
            for (const QString& name : m_dropped)
                excused = excused || under(path(backup), name);
            // A copy set aside for an operation that then failed, whose removal the disk refused:
            // a duplicate (the invariants above make sure of that), not a hidden original.
            for (const QString& failure : m_disk.failures)
                excused = excused || (failure.startsWith(QLatin1String("RemoveTree ")) && failure.endsWith(u'/' + UndoNameOf(backup)));
            // Inside a folder that a record which could not be undone still holds (a folder copy
            // takes the backup folders inside the copied folder along).
            for (const QString& t : tainted)
                excused = excused || under(path(backup), t);
            EXPECT_TRUE(excused) << "left behind: " << qPrintable(backup) << "\n" << qPrintable(m_log.join(u'\n'));
        }
    }

    QList<QByteArray> m_startContents() const
    {
        QList<QByteArray> contents;
        for (const SnapshotEntry& entry : m_start.entries) {
            if (!entry.folder)
                contents.append(entry.content);
        }
        return contents;
    }

    Rng m_rng;
    unsigned m_seed;
    bool m_withRedo;
    bool m_faults = false;
    bool m_redone = false;
    int m_counter = 0;
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree;
    testsupport::DialogAnswers m_answers;
    FaultyDisk m_disk;
    CUndoEngine m_engine;
    TreeSnapshot m_start;
    QSet<QByteArray> m_kept;
    QStringList m_vanished;
    QStringList m_userFiles;
    QSet<QByteArray> m_userContents;
    QStringList m_dropped;
    QStringList m_log;
};

TEST(UndoProperty, RandomSequencesNeverLoseAFileAndUndoToTheStart)
{
    const QByteArray one = qgetenv("ZANDREL_UNDO_SEED");
    const int count = qEnvironmentVariableIsSet("ZANDREL_UNDO_SEQUENCES") ? qEnvironmentVariableIntValue("ZANDREL_UNDO_SEQUENCES") : 300;
    const unsigned start = qEnvironmentVariableIsSet("ZANDREL_UNDO_FIRST_SEED")
                               ? unsigned(qEnvironmentVariableIntValue("ZANDREL_UNDO_FIRST_SEED"))
                               : 1;
    const unsigned first = one.isEmpty() ? start : one.toUInt();
    const unsigned last = one.isEmpty() ? start + unsigned(count) - 1 : first;
    for (unsigned seed = first; seed <= last && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "ZANDREL_UNDO_SEED=" << seed);
        RestartUndoNumbering();
        Sequence sequence(seed, seed % 3 == 0);
        sequence.Run(30);
    }
}

} // namespace
