// Random name sets and rule settings over small real trees in two folders; some runs take
// random new names in place of a rule (chains, rotations and clashes of every shape), and some
// run on a disk whose moves fail now and then. After a run every item of the run is present
// exactly once, under its old name or under the new name the preview showed, with its content
// (on a failing disk also under a temporary name that the report names); files outside the run
// are where they were, or (when replaced) in a backup; undo brings back the starting tree.
// Without undo, no file of the run is lost either.
//
// RENAME_PROPERTY_SEED=<n> runs that one seed alone.
#include "zandrel/rename/RenameRun.h"

#include "zandrel/undo/UndoEngine.h"
#include "testsupport/files/FaultyDisk.h"
#include "testsupport/files/TreeSnapshot.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <random>

namespace {

using Rng = std::mt19937;

int pick(Rng& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

template <typename T, std::size_t N>
T pickOf(Rng& rng, const T (&values)[N])
{
    return values[pick(rng, static_cast<int>(N))];
}

/// Names that the rules below turn into one another often: numbered names shift onto each
/// other, prefixes and delimiters make chains, and some names clash.
const char* const kNames[] = {"a",       "b",     "c",      "ab",    "a_b",   "b_c",   "001",  "002",
                              "003.t",   "001.t", "002.t",  "x.txt", "y.txt", "a.b_c", "ba",   "b_a.t",
                              "OLD_1.t", "1_OLD", "a-b.t",  "b-a.t", "aa",    "a.t",   "b.t",  ".t"};

RenameRuleSet RandomRule(Rng& rng)
{
    const char* const texts[] = {"", "a", "b", "_", "0", "_b", "a_"};
    RenameRuleSet set;
    set.page = 1 + pick(rng, 5);
    set.prefixSuffix = {pick(rng, 2), QString::fromUtf8(pickOf(rng, texts))};
    const char* const starts[] = {"", "0", "1", "001", "000", "2", "01"};
    const char* const extensions[] = {"t", "txt", "", "b_c"};
    set.newNameExt = {pick(rng, 2), QString::fromUtf8(pickOf(rng, texts)), QString::fromUtf8(pickOf(rng, extensions)),
                      QString::fromUtf8(pickOf(rng, starts))};
    const char* const delimiters[] = {"_", ".", "-", "", "a"};
    set.delimiter = {pick(rng, 2), QString::fromUtf8(pickOf(rng, delimiters)), pick(rng, 3), QString::fromUtf8(pickOf(rng, texts))};
    const char* const olds[] = {"a", "b", "_", "OLD", "0", ""};
    set.specificWord = {pick(rng, 3), QString::fromUtf8(pickOf(rng, olds)), QString::fromUtf8(pickOf(rng, texts))};
    const char* const existing[] = {"*", "a*", "*_", "_*b", "b", "-*", "a**"};
    const char* const patterns[] = {"*", "b*", "", "*a", "a_*", "*-"};
    set.pattern = {pick(rng, 3), QString::fromUtf8(pickOf(rng, existing)), QString::fromUtf8(pickOf(rng, patterns))};
    return set;
}

void RunSeed(unsigned seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng(seed);
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    const bool undo = pick(rng, 4) != 0;
    const bool skipExisting = pick(rng, 2) == 0;
    const bool randomNames = pick(rng, 2) == 0;
    // Without undo a replaced target is removed before the move, which a failing move would
    // then lose: faults only where undo sets targets aside.
    const bool faults = undo && pick(rng, 3) == 0;

    // Files in two folders with the same name pool; some are items of the run, the rest lie
    // in the way. Every file has its own content.
    QList<RenameJob> jobs;
    QMap<QString, QByteArray> outside;   // path -> content
    QMap<QString, QByteArray> contentOf; // path -> content, items of the run
    const RenameRuleSet rule = RandomRule(rng);
    int index = 0;
    for (const char* folderName : {"x", "y"}) {
        tree.folder(QString::fromLatin1(folderName));
        const QString folder = tree.path(QString::fromLatin1(folderName));
        for (const char* name : kNames) {
            const int what = pick(rng, 5);   // 0..1 item of the run, 2 in the way, else absent
            if (what > 2)
                continue;
            const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
            const QByteArray content = QByteArray("content of ") + path.toUtf8();
            tree.file(QString::fromLatin1(folderName) + QLatin1Char('/') + QString::fromUtf8(name), content);
            if (what == 2) {
                outside.insert(path, content);
                continue;
            }
            RenameJob job;
            job.folder = folder;
            job.name = QString::fromUtf8(name);
            job.row = index;
            job.result = rule.Apply({job.name, true}, index++);
            if (randomNames)
                job.result = pick(rng, 8) == 0 ? RuleResult::Failure(QStringLiteral("ERROR!!! x"), QStringLiteral(": x\n"))
                                               : RuleResult::Name(QString::fromUtf8(pickOf(rng, kNames)));
            jobs << job;
            contentOf.insert(path, content);
        }
    }
    const TreeSnapshot start = TakeSnapshot(tree.root());
    const QStringList preview = RenamePreviewResults(jobs);

    // A failing move changes nothing. A temporary name fails only its first move (the one to
    // the target), so that the move back to the old name is tried for real.
    FaultyDisk disk;
    QSet<QString> failedOnce;
    std::uniform_int_distribution<int> faultDraw(0, 4);
    Rng faultRng(seed);
    disk.fault = [&](DiskCall call, const QString& from) {
        if (!faults || call != DiskCall::Move || faultDraw(faultRng) != 0)
            return DiskFault{};
        if (UndoNameOf(from).startsWith(QLatin1String("$diffrename"))) {
            if (failedOnce.contains(from))
                return DiskFault{};
            failedOnce.insert(from);
        }
        return DiskFault{EACCES};
    };
    CUndoEngine engine(&disk);
    engine.m_bEnableUndo = undo;
    engine.m_strRunTag = QStringLiteral("P");
    const RenameRunResult result =
        RunMultiRename(engine, SIDE_LEFT, jobs, [&](const QString&, const QString&) { return skipExisting; });
    disk.fault = nullptr;
    if (!faults) {
        EXPECT_FALSE(result.report.contains(QLatin1String("ErrorCode"))) << result.report.toStdString();
    }

    const TreeSnapshot after = TakeSnapshot(tree.root());
    QSet<QString> placesOfItems;
    int renamed = 0;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const RenameJob& job = jobs.at(i);
        const QByteArray content = contentOf.value(job.OldPath());
        const QStringList places = after.contentPlaces.value(content);
        ASSERT_EQ(places.size(), 1) << job.OldPath().toStdString() << " lies in " << places.join(", ").toStdString();
        const QString place = tree.root() + QLatin1Char('/') + places.first();
        EXPECT_EQ(place, result.selectPaths.at(i));
        if (UndoNameOf(place).startsWith(QLatin1String("$diffrename"))) {
            // Stranded by a failing disk: the report says where.
            EXPECT_TRUE(faults) << place.toStdString();
            EXPECT_TRUE(result.report.contains(UndoNameOf(place) + QStringLiteral(" ("))) << result.report.toStdString();
        } else if (place != job.OldPath()) {
            // Renamed: to the name the preview showed, never to one it marked as an error.
            ++renamed;
            EXPECT_EQ(job.folder + QLatin1Char('/') + preview.at(i), place) << job.name.toStdString();
        } else if (faults && result.report.contains(job.name + QStringLiteral(" (\tErrorCode"))) {
            // Held back by a move that failed.
        } else if (!preview.at(i).startsWith(QLatin1String("ERROR!!!")) && preview.at(i) != job.name
                   && !(skipExisting && start.entries.contains(job.folder.mid(tree.root().size() + 1) + QLatin1Char('/') + preview.at(i)))) {
            // Kept although the preview showed a free new name: only a chain that ends at a
            // skipped target may hold an item back (a new extension skips every such target).
            EXPECT_TRUE(skipExisting || job.result.neverReplace) << job.name.toStdString() << " -> " << preview.at(i).toStdString()
                                      << "\nreport:\n" << result.report.toStdString();
        }
        placesOfItems.insert(place);
    }
    EXPECT_EQ(renamed, result.renamed);
    // Outside the run: in place, or (replaced) in a backup with undo, or gone without it.
    for (auto it = outside.cbegin(); it != outside.cend(); ++it) {
        const QStringList places = after.contentPlaces.value(it.value());
        if (placesOfItems.contains(it.key())) {
            EXPECT_FALSE(skipExisting) << it.key().toStdString();
            EXPECT_EQ(places.size(), undo ? 1 : 0) << it.key().toStdString();
        } else if (faults && places.size() == 1 && UndoNameOf(places.first()).startsWith(QLatin1String("$diffundo"))) {
            // Set aside for a move that then failed, and not put back by a move that failed
            // too: its record brings it back.
        } else {
            EXPECT_EQ(places, QStringList{it.key().mid(tree.root().size() + 1)});
        }
    }
    if (!undo) {
        EXPECT_EQ(result.undoNumber, -1);
        return;
    }
    if (result.undoNumber >= 0) {
        ASSERT_TRUE(engine.UndoListRecord(result.undoNumber));
    }
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root()), false), QStringList());
    EXPECT_TRUE(TakeSnapshot(tree.root()).backups.isEmpty());
}

TEST(RenameProperty, EveryItemOnceUnderItsOldOrPreviewedNameAndUndoRestores)
{
    if (const QByteArray one = qgetenv("RENAME_PROPERTY_SEED"); !one.isEmpty()) {
        RunSeed(one.toUInt());
        return;
    }
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RunSeed(seed);
        if (HasFatalFailure())
            return;
    }
}

}   // namespace
