// Loads and status passes with the disk read by the worker pool give exactly what one thread
// reading everything in turn gives: the same records in the same order, with the same statuses
// and the same facts, and the same rows.
#include "ModelTestSupport.h"

#include "platform/Paths.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace modeltest {
namespace {

// Every fact of every record in tree order, and the rows.
QStringList Dump(const struct_TreeItem* parent, const std::vector<struct_TreeItem*>& rows)
{
    QStringList lines;
    std::function<void(const struct_TreeItem*)> walk = [&](const struct_TreeItem* item) {
        for (const struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
            QStringList fields = {QString::number(child->nIndent), QString::number(child->nType),
                                  child->strName, QString::number(child->nStatus), QString::number(child->nItem)};
            for (int side = 0; side < 2; ++side) {
                fields << child->strPath[side] << child->strTime[side] << child->strSize[side]
                       << ItemVersionText(child, side) << QString::number(child->nSize[side])
                       << QString::number(child->bHasChildren[side]) << QString::number(child->bExpanded[side])
                       << QString::number(child->nImage[side]);
            }
            lines << fields.join(u'|');
            walk(child);
        }
    };
    walk(parent);
    for (const struct_TreeItem* row : rows)
        lines << QStringLiteral("row ") + QString::number(row->nItem) + u' ' + row->strName;
    return lines;
}

// The folders a lister of the whole tree lists: the root and every folder below it that is
// neither a link nor an undo backup.
int ListedFolderCount(const QString& root)
{
    int count = 1;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsUndoBackupFileName(it.fileName()))
            count += ListedFolderCount(path);
    }
    return count;
}

class ParallelLoad : public ModelFixture {
protected:
    // Two trees with every status at several depths, one-sided folders, links, undo backups,
    // names that sort only by case or by their dots, wide folders (indexed children) and pairs
    // of equal size whose content differs in the first blocks or only after them.
    void BuildTrees()
    {
        const QStringList tricky = {"a", "A", "a.b", "a.B", "A.b", ".dot", "..dots", "b.", "b", "a-b", "a_b",
                                    "file10", "file9", "File9", "\u00c4rger", "\u00e4rger", "z.Z.z"};
        const QStringList folders = {"", "sub", "sub/deeper", "sub/deeper/deepest", "Wide", "wide"};
        int seed = 0;
        for (const QString& folder : folders) {
            const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
            const int files = folder.startsWith(QLatin1String("Wide")) ? 60 : 12;
            for (int i = 0; i < files; ++i) {
                const QString name = prefix + QStringLiteral("f%1.dat").arg(i);
                const qint64 size = 100 + 700 * (i % 5) + (i % 4 == 1 ? 13000 : 0);
                ++seed;
                switch (i % 6) {
                case 0: // identical
                    left.sizedFile(name, size, seed);
                    right.sizedFile(name, size, seed);
                    break;
                case 1: { // same size, content differs early or only after the first blocks
                    const QByteArray content = testsupport::TreeBuilder::pattern(size, seed);
                    QByteArray changed = content;
                    const qint64 at = size > 12288 ? 12300 : size / 2;
                    changed[at] = static_cast<char>(changed[at] ^ 0x21);
                    left.file(name, content);
                    right.file(name, changed);
                    break;
                }
                case 2: // sizes differ
                    left.sizedFile(name, size, seed);
                    right.sizedFile(name, size + 1, seed);
                    break;
                case 3:
                    left.sizedFile(name, size, seed);
                    break;
                case 4:
                    right.sizedFile(name, size, seed);
                    break;
                default: // same content, times a minute apart
                    left.sizedFile(name, size, seed).mtime(name, 1700000000);
                    right.sizedFile(name, size, seed).mtime(name, 1700000060);
                    break;
                }
            }
            for (const QString& name : tricky) {
                left.sizedFile(prefix + name, 40, 7);
                right.sizedFile(prefix + name, 40, name.size() % 2 ? 7 : 8);
            }
        }
        left.file("leftOnly/inner/x.txt", "x").folder("leftOnly/empty");
        right.file("rightOnly/y.txt", "y");
        left.folder("emptyBoth");
        right.folder("emptyBoth");
        // Folders holding only a backup folder of the FTP program's: no item of their own, so
        // the merge does not descend into them, though the listings below were queued.
        left.file("onlyBackup/old$mosquelbu1/inner/z.txt", "z").file("onlyBackup/old$mosquelbu1/w.txt", "w");
        right.file("onlyBackup/old$mosquelbu1/z.txt", "z");
        left.file("sub/$diffundo1$0001$f0.dat", "u").folder("$DiffUndoDir");
        left.symlink("linkToSub", "sub").symlink("linkToFile", "sub/f0.dat");
        right.symlink("linkToSub", "sub");
    }

    QStringList LoadWith(int workers)
    {
        model.SetWorkerCount(workers);
        EXPECT_TRUE(Load());
        return Dump(model.m_pRoot, host.rows);
    }
};

TEST_F(ParallelLoad, GivesExactlyTheSerialResult)
{
    BuildTrees();
    struct Case {
        bool wholeTree;
        int crcMode;
        int compareTimestamp;
        quint32 filterFlags;
        const char* why;
    };
    const Case cases[] = {
        {true, 2, 0, 0, "whole tree, default compare: first blocks of equal-size pairs"},
        {true, 1, 0, 0, "whole tree, whole files"},
        {true, 0, 1, 0, "whole tree, sizes and times only"},
        {true, 2, 0, FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT, "differences shown"},
        {true, 1, 1, FILTER_ALL_EXTENSIONS | FILTER_BOTH_DIFFERENT, "only pairs that differ"},
        {false, 2, 0, 0, "one level"},
        {false, 1, 1, FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT, "one level, differences shown"},
    };
    for (const Case& c : cases) {
        model.m_bReadWholeTree = c.wholeTree;
        model.m_nCrcMode = c.crcMode;
        model.m_nCompareTimestamp = c.compareTimestamp;
        filter.m_nFilterFlags = c.filterFlags;
        filter.m_bFilterOn = IsFilterOnFlags(c.filterFlags);
        filter.m_bExpandAll = c.wholeTree;
        model.GetChecksumCache().Clear();
        const QStringList serial = LoadWith(1);
        ASSERT_GT(serial.size(), 20) << c.why;
        for (int workers : {2, 8}) {
            model.GetChecksumCache().Clear();
            EXPECT_EQ(LoadWith(workers), serial) << c.why << " with " << workers << " workers";
        }
        // Listings found once the workers are that far ahead wait in the backlog: with 1 every
        // one past the first, which the merge then makes itself; with 40 the merge also hands
        // runs of them back to the pool whenever it has caught up.
        for (qint64 ahead : {1, 40}) {
            model.SetLookAheadEntries(ahead);
            for (int workers : {1, 8}) {
                model.GetChecksumCache().Clear();
                EXPECT_EQ(LoadWith(workers), serial)
                    << c.why << " with " << workers << " workers, " << ahead << " entries listed ahead";
            }
        }
        model.SetLookAheadEntries(CFolderCompareModel::kLookAheadEntries);
        // Again with what the cache kept from the last load.
        EXPECT_EQ(LoadWith(8), serial) << c.why << " from the cache";
    }
}

TEST_F(ParallelLoad, ListingsBegunAheadServeOnlyTheLoadTheyWereBegunFor)
{
    // The program lists both roots while it builds its window. The load of exactly those roots
    // takes the listings over (no folder is listed twice) and gives what a load of its own
    // gives; any other load drops them and lists for itself.
    BuildTrees();
    filter.m_bFilterOn = true;
    filter.m_bExpandAll = true;
    model.SetWorkerCount(8);
    model.m_bReadWholeTree = true;
    const QStringList wholeTree = LoadWith(8);
    source.listings = 0;
    // Every folder below the roots but the undo backups and the links. A load of its own may
    // stop before it lists the three below "onlyBackup", which it never merges; a head start
    // left to run lists them all.
    const int foldersOfBothSides = ListedFolderCount(left.root()) + ListedFolderCount(right.root());
    const int foldersMerged = foldersOfBothSides - 3;
    model.m_bReadWholeTree = false;
    const QStringList oneLevel = LoadWith(8);
    source.listings = 0;

    struct Case {
        QString headLeft, headRight;
        int workers;
        bool wholeTree;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {left.root(), right.root(), 8, true, true, "the same roots, the whole tree"},
        {right.root(), left.root(), 8, true, false, "the roots swapped"},
        {left.root(), right.root(), 2, true, false, "another number of workers"},
        {left.root(), right.root(), 8, false, false, "a load of one level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        model.m_bReadWholeTree = c.wholeTree;
        auto headStart = std::make_unique<ListingHeadStart>(source, source, c.headLeft, c.headRight, c.workers);
        if (c.taken) {
            // The head start lists every folder of both sides before the load begins, so that
            // any listing the load did of its own would show.
            for (int waited = 0; source.listings.load() < foldersOfBothSides && waited < 10000; waited += 5)
                QThread::msleep(5);
            ASSERT_EQ(source.listings.load(), foldersOfBothSides);
        }
        model.AdoptListingHeadStart(std::move(headStart));
        const int before = source.listings.load();
        EXPECT_EQ(LoadWith(8), c.wholeTree ? wholeTree : oneLevel);
        const int byTheLoad = source.listings.load() - before;
        if (c.taken) {
            EXPECT_EQ(byTheLoad, 0) << "the load lists nothing of its own";
        } else {
            EXPECT_GT(byTheLoad, 0);
        }
        // The next load finds nothing left over.
        source.listings = 0;
        EXPECT_EQ(LoadWith(8), c.wholeTree ? wholeTree : oneLevel);
        if (c.wholeTree) {
            EXPECT_GE(source.listings.load(), foldersMerged);
            EXPECT_LE(source.listings.load(), foldersOfBothSides);
        }
    }
}

// A source whose count of a tree waits until the test lets it end; the load's merge reads the
// version of each file it merges through it, which can let the count end there.
class GatedCountSource : public testsupport::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    /// At this version read the count is let end, and the read waits until it has (0: never).
    int openAtVersionRead = 0;

    qint64 CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A count that is stopped before the gate opens ends as a stopped count does. A load
        // that waited for the count would wait forever: after ten seconds the gate opens itself.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_open) {
            if (stop && stop->load())
                return -1;
            if (std::chrono::steady_clock::now() > giveUp)
                m_open = true;
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        lock.unlock();
        const qint64 count = ForwardingFileSystem::CountEntries(folder, recursive, stop);
        lock.lock();
        m_counted = true;
        m_changed.notify_all();
        return count;
    }
    QString FileVersionText(const QString& path, bool productVersion) override
    {
        if (++m_versionReads == openAtVersionRead) {
            Open();
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_counted; });
            lock.unlock();
            // The counting thread notes that it is done just after its count returns.
            QThread::msleep(50);
        }
        return ForwardingFileSystem::FileVersionText(path, productVersion);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool Opened()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    bool Counted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_counted = false;
    int m_versionReads = 0;
};

TEST_F(ParallelLoad, TheMergeDoesNotWaitForTheCountOfListingsBegunAhead)
{
    // The program's head start also counts the first root, which decides whether the load shows
    // a progress window. The merge starts without that count: the window shows from the step
    // where the count arrives, standing where it would have stood, or not at all when the merge
    // is done first; the records are the same either way.
    BuildTrees();
    for (int i = 0; i < 150; ++i)
        left.sizedFile(QStringLiteral("many/m%1.dat").arg(i), 10, i);
    filter.m_bFilterOn = true;
    filter.m_bExpandAll = true;
    model.m_bReadWholeTree = true;
    model.m_nShowVersion = 1;   // a version read per merged file: the hook that lets the count end
    host.withProgress = true;
    const QStringList loaded = LoadWith(8);
    const FakeProgress::Log counted = host.progress;
    ASSERT_TRUE(counted.begun);
    ASSERT_GT(counted.pos, 300);

    struct Case {
        int openAtVersionRead;   // 0: the count ends only after the load; -1: before it
        bool mergeAhead;         // the head start merges too, the load's window follows it
        bool windowShows;
        const char* why;
    };
    const Case cases[] = {
        {-1, false, true, "the count arrived before the load: the window shows from the start"},
        {40, false, true, "the count arrives during the merge of the left side"},
        {0, false, false, "the count arrives after the merge: no window"},
        {-1, true, true, "merged ahead, the count arrived before the load"},
        {40, true, true, "merged ahead, the count arrives during the merge"},
        {0, true, false, "merged ahead, the count arrives after the merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GatedCountSource gated(source);
        gated.openAtVersionRead = c.openAtVersionRead;
        UseFileSystem(model, &gated);
        auto headStart = std::make_unique<ListingHeadStart>(gated, gated, left.root(), right.root(), 8);
        if (c.mergeAhead)
            headStart->MergeAhead(filter, model.m_nShowVersion, model.m_bProductVersion, 0);
        if (c.openAtVersionRead < 0) {
            gated.Open();
            for (int waited = 0; waited < 1000 && !gated.Counted(); ++waited)
                QThread::msleep(10);
            QThread::msleep(50);
        }
        model.AdoptListingHeadStart(std::move(headStart));
        EXPECT_EQ(LoadWith(8), loaded);
        if (c.openAtVersionRead == 0) {
            EXPECT_FALSE(gated.Opened()) << "the load ended while the count still waited";
        }
        gated.Open();   // the head start's count ends with the load, or is stopped
        EXPECT_EQ(host.progress.begun, c.windowShows);
        if (c.windowShows) {
            EXPECT_EQ(host.progress.upper, counted.upper);
            EXPECT_EQ(host.progress.pos, counted.pos) << "the bar ends where a counted load's ends";
            if (c.openAtVersionRead > 0 || c.mergeAhead) {
                EXPECT_LT(host.progress.steps, counted.steps)
                    << "the window began during the merge, or followed a merge ahead";
            } else {
                EXPECT_EQ(host.progress.steps, counted.steps);
            }
        }
        UseFileSystem(model, &source);
    }
}

TEST_F(ParallelLoad, AMergeAheadIsTakenOnlyWhenItMergedAsTheLoadWould)
{
    // The program merges the listings begun ahead on a thread of their own while it builds its
    // window. A load whose filter and version settings are those the merge ran with takes the
    // merged tree (its window follows the merge, it lists and merges nothing of its own) and
    // gives what a load of its own gives; any other load lists and merges afresh.
    BuildTrees();
    source.unreadableFolders.insert(left.path("sub/deeper"));
    const ProgramLogToFile log(dir.file("program.log"));
    const QString unreadLogged = QStringLiteral("Folder [%1] could not be read").arg(left.path("sub/deeper"));
    model.m_bReadWholeTree = true;
    model.SetWorkerCount(8);
    host.withProgress = true;
    const int foldersOfBothSides =
        ListedFolderCount(left.root()) + ListedFolderCount(right.root()) - 1;   // less the unreadable one's below

    const quint32 anyDifferent = FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT;
    const quint32 onlyListed = FILTER_INCLUDE_EXTENSIONS;
    struct Case {
        quint32 mergeFlags;
        int mergeShowVersion;
        quint32 loadFlags;
        int loadShowVersion;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {anyDifferent, 0, anyDifferent, 0, true, "the same filter, no versions"},
        {onlyListed, 1, onlyListed, 1, true, "an extension filter and versions, the same on both"},
        {onlyListed, 0, anyDifferent, 0, false, "the merge left out files the load shows"},
        {anyDifferent, 0, anyDifferent, 1, false, "the load reads versions the merge did not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto setFilter = [&](DisplayFilter& into, quint32 flags) {
            into.m_bFilterOn = true;
            into.m_bExpandAll = true;
            into.m_nFilterFlags = flags;
            into.m_strFilterExt = (flags & FILTER_INCLUDE_EXTENSIONS) ? QStringLiteral(";dat;") : QString();
        };
        setFilter(filter, c.loadFlags);
        model.m_nShowVersion = c.loadShowVersion;
        model.GetChecksumCache().Clear();
        const QStringList ownLoad = LoadWith(8);
        const FakeProgress::Log ownProgress = host.progress;
        ASSERT_TRUE(ownProgress.begun);

        DisplayFilter mergeFilter;
        setFilter(mergeFilter, c.mergeFlags);
        QFile::remove(dir.file("program.log"));
        source.listings = 0;
        auto headStart = std::make_unique<ListingHeadStart>(source, source, left.root(), right.root(), 8);
        headStart->MergeAhead(mergeFilter, c.mergeShowVersion, false, 0);
        // Every folder is listed, and the count of the first root done, before the load begins:
        // what the load listed of its own shows, and its window shows from the start.
        for (int waited = 0; source.listings.load() < foldersOfBothSides && waited < 10000; waited += 5)
            QThread::msleep(5);
        ASSERT_EQ(source.listings.load(), foldersOfBothSides);
        QThread::msleep(100);
        model.AdoptListingHeadStart(std::move(headStart));
        model.GetChecksumCache().Clear();
        host.preparedToShow = 0;
        EXPECT_EQ(LoadWith(8), ownLoad);
        EXPECT_EQ(host.preparedToShow, c.taken ? 1 : 0) << "the list made ready while the load waited";
        EXPECT_TRUE(host.columns);
        EXPECT_EQ(source.listings.load() > foldersOfBothSides, !c.taken) << "folders listed by the load itself";
        EXPECT_TRUE(log.Text().contains(unreadLogged)) << "the folder the merge could not read is logged";
        EXPECT_EQ(host.progress.upper, ownProgress.upper);
        EXPECT_EQ(host.progress.pos, ownProgress.pos) << "the bar ends where the load's own ends";
        if (c.taken) {
            EXPECT_LT(host.progress.steps, ownProgress.steps) << "the window followed the merge, not each entry";
        } else {
            EXPECT_EQ(host.progress.steps, ownProgress.steps);
        }
    }
}

// A source whose listing of one folder waits until the test lets it end (ten seconds at most).
class GatedListingSource : public testsupport::ForwardingFileSystem {
public:
    GatedListingSource(FileSystem& inner, const QString& gatedFolder)
        : ForwardingFileSystem(inner), m_gatedFolder(gatedFolder)
    {
    }
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override
    {
        if (folder == m_gatedFolder) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        }
        return ForwardingFileSystem::ListFolder(folder, followLink, entries, sawDotDot);
    }
    QString FileVersionText(const QString& path, bool productVersion) override
    {
        ++versionReads;
        return ForwardingFileSystem::FileVersionText(path, productVersion);
    }
    std::atomic<int> versionReads{0};   ///< one per file merged while versions are read
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    const QString m_gatedFolder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST_F(ParallelLoad, CancelInTheWindowStopsAMergeAhead)
{
    // The merge ahead is held at a folder of the left side; Cancel in the load's window stops
    // it there (it reads no version of a file past it): the load fails with an empty tree and
    // list, and the next load reads all again.
    BuildTrees();
    filter.m_bFilterOn = true;
    filter.m_bExpandAll = true;
    model.m_bReadWholeTree = true;
    model.m_nShowVersion = 1;
    GatedListingSource counting(source, QString());
    UseFileSystem(model, &counting);
    const QStringList whole = LoadWith(8);
    const int versionsOfAll = counting.versionReads.load();
    host.withProgress = true;
    GatedListingSource gated(source, left.path("sub/deeper"));
    UseFileSystem(model, &gated);
    auto headStart = std::make_unique<ListingHeadStart>(gated, gated, left.root(), right.root(), 8);
    headStart->MergeAhead(filter, model.m_nShowVersion, model.m_bProductVersion, 0);
    int cancels = 0;
    // Cancel is pressed at the window's first step; the folder's listing ends at its next one,
    // when the merge has been told.
    host.pressCancel = [&](const FakeProgress::Log&) {
        if (++cancels == 2)
            gated.Open();
        return true;
    };
    model.AdoptListingHeadStart(std::move(headStart));
    EXPECT_FALSE(Load());
    EXPECT_GE(cancels, 2);
    EXPECT_EQ(model.m_pRoot->pFirstChild, nullptr);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.preparedToShow, 1);
    EXPECT_FALSE(host.columns) << "the columns made while the load waited go with the failed load";
    EXPECT_LT(gated.versionReads.load(), versionsOfAll / 2) << "the merge stopped at the held folder";
    gated.Open();
    host.pressCancel = nullptr;
    UseFileSystem(model, &source);
    EXPECT_EQ(LoadWith(8), whole);
}

TEST_F(ParallelLoad, StatusesOfTheTestTreeAreTheExpectedOnes)
{
    // The equivalence above means little if both runs were wrong alike: spot checks of the
    // parallel run against what each kind of pair must give.
    BuildTrees();
    model.m_bReadWholeTree = true;
    LoadWith(8);
    auto status = [&](const QString& folder, const QString& name) {
        const QString path = plat::joinPath(folder.isEmpty() ? left.root() : left.path(folder), name);
        struct_TreeItem* item = FindFileItemByPath(path, model.m_pRoot);
        if (!item)
            item = FindFileItemByPath(plat::joinPath(folder.isEmpty() ? right.root() : right.path(folder), name),
                                      model.m_pRoot);
        return item ? item->nStatus : -99;
    };
    for (const QString& folder : {QString(), QStringLiteral("sub/deeper/deepest"), QStringLiteral("Wide")}) {
        EXPECT_EQ(status(folder, "f0.dat"), STATUS_FILE_SAME) << folder.toStdString();
        // f1 is 13,800 bytes and differs at byte 12,300: beyond the first blocks.
        EXPECT_EQ(status(folder, "f1.dat"), STATUS_FILE_SAME) << folder.toStdString();
        EXPECT_EQ(status(folder, "f2.dat"), STATUS_FILE_DIFF) << folder.toStdString();
        EXPECT_EQ(status(folder, "f3.dat"), STATUS_FILE_LEFT) << folder.toStdString();
        EXPECT_EQ(status(folder, "f4.dat"), STATUS_FILE_RIGHT) << folder.toStdString();
        EXPECT_EQ(status(folder, "f5.dat"), STATUS_FILE_SAME) << folder.toStdString();
        EXPECT_EQ(status(folder, "f6.dat"), STATUS_FILE_SAME) << folder.toStdString();
        EXPECT_EQ(status(folder, "f7.dat"), STATUS_FILE_DIFF) << folder.toStdString();
    }
    EXPECT_EQ(Item("leftOnly")->nStatus, STATUS_DIR_LEFT);
    EXPECT_EQ(Item("rightOnly")->nStatus, STATUS_DIR_RIGHT);
    EXPECT_NE(Item("x.txt"), nullptr) << "a one-sided folder is read whole";
    EXPECT_EQ(Item("$DiffUndoDir"), nullptr);
    EXPECT_EQ(Item("linkToSub")->pFirstChild, nullptr) << "a link is listed, never descended";
}

} // namespace
} // namespace modeltest
