// The search job's walk on real temporary trees: which files and folders become rows, in which
// order, and what a replace touches.
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/walk/SearchJob.h"
#include "Common/files/FileHelpers.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "platform/PartFile.h"
#include "testsupport/PartFiles.h"
#include "testsupport/ScopedAnsiCodePage.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TreeSnapshot.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using pellusk::SearchEvent;
using pellusk::SearchParams;
using pellusk::SearchResults;
using pellusk::SearchRow;
using pellusk::SearchWalk;

// Holds what one run gave: the summary the job returned, and the posted events split by kind. Rows
// and notes keep the order in which they were taken.
struct Outcome {
    pellusk::SearchSummary summary;
    std::vector<SearchRow> rows;
    QStringList notes;
    int finished = 0;
};

// The job runs to its end inside DoSearchJob, and the events are fetched only afterwards, in one
// Take. A test that must act while the walk is still going needs RunSearchWatching instead.
Outcome RunSearch(const SearchParams& params, int workers = 3)
{
    SearchResults results;
    const quint64 generation = results.Begin();
    // Stays false in these tests, so no run is cut short. It is declared before the walk that is
    // handed it and so outlives it.
    std::atomic<bool> interrupt{false};
    Outcome outcome;
    SearchWalk walk(params, results, generation, interrupt, workers);
    outcome.summary = walk.DoSearchJob();
    for (SearchEvent& event : results.Take()) {
        if (event.kind == SearchEvent::Row)
            outcome.rows.push_back(event.row);
        else if (event.kind == SearchEvent::Note)
            outcome.notes.append(event.note.text);
        else
            ++outcome.finished;
    }
    return outcome;
}

// Runs a search on one worker and tells onRow of each row as the walk posts it, on the walk's
// thread: another program's change at a chosen point of the walk.
Outcome RunSearchWatching(const SearchParams& params, const std::function<void(const SearchRow&)>& onRow)
{
    Outcome outcome;
    // take is called both as the callback of the results and once directly at the end, so the lock
    // keeps two calls from mixing their events in outcome.
    std::mutex mutex;
    // The callback needs the results and the results need the callback when they are built. The
    // pointer breaks that circle: the lambda captures it by reference while it is still null.
    SearchResults* watched = nullptr;
    const auto take = [&] {
        std::lock_guard lock(mutex);
        for (SearchEvent& event : watched->Take()) {
            if (event.kind == SearchEvent::Row) {
                // The row is stored before the handler sees it, so a row that triggers a change on
                // disk is still part of the outcome.
                outcome.rows.push_back(event.row);
                // The handler runs with the mutex held. It must do nothing that leads back into
                // take on this thread, since a std::mutex cannot be locked twice by the same
                // thread.
                onRow(event.row);
            } else if (event.kind == SearchEvent::Note) {
                outcome.notes.append(event.note.text);
            } else {
                ++outcome.finished;
            }
        }
    };
    SearchResults results(take);
    // Must be set before Begin and before the walk starts: take dereferences the pointer without a
    // check.
    watched = &results;
    const quint64 generation = results.Begin();
    std::atomic<bool> interrupt{false};
    SearchWalk walk(params, results, generation, interrupt, 1);
    outcome.summary = walk.DoSearchJob();
    // Fetches whatever is still queued when the job has returned, so the outcome is complete even
    // if the last events were not taken by the callback.
    take();
    return outcome;
}

// Each test gets a new fixture and with it a temporary folder of its own, so files that one test
// replaces or backs up are not seen by the next.
class SearchWalkTest : public ::testing::Test {
protected:
    SearchWalkTest() : tree(dir.path()) {}

    // The temporary folder is both the folder searched and the root that backups are placed under.
    // An empty key makes it a search by name, whose rows have no match count; fields not set here
    // keep their defaults.
    SearchParams Params(const QStringList& specs, const QString& key = {}) const
    {
        SearchParams params;
        params.strFolderList = dir.path();
        params.strSearchRoot = dir.path();
        params.arrFileSpecs = specs;
        params.strSearchKey = key;
        return params;
    }
    // The rows as paths relative to the tree ("sub/c.txt"; a folder row ends in "/"), in order.
    QStringList Paths(const Outcome& outcome) const
    {
        QStringList paths;
        for (const SearchRow& row : outcome.rows) {
            // Cuts off the folder and the slash after it: with "/tmp/t" (6 characters),
            // "/tmp/t/sub/c.txt" is cut at 7 and leaves "sub/c.txt".
            QString path = row.path().mid(dir.path().size() + 1);
            paths.append(row.isFolder ? path + u'/' : path);
        }
        return paths;
    }
    // Sorts by character code, so "." comes before capitals and capitals before small letters:
    // ".hidden/e.txt", "Upper.TXT", "a.txt". Expected lists compared with the result must be
    // written in that order.
    QStringList Sorted(QStringList list) const
    {
        list.sort();
        return list;
    }

    // Must stay declared before tree: members are built in the order of declaration, and the
    // constructor gives tree the path of dir.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree;
};

TEST_F(SearchWalkTest, DepthExclusionsAndPatternsChooseTheFiles)
{
    // The folder "x" stands both directly in the tree and below "sub", which tells the two
    // exclusion modes apart. "Upper.TXT" shows that patterns heed case, although folder exclusions
    // do not.
    tree.file("a.txt", "hello").file("ab.txt", "hello").file("b.log", "hello")
        .file("sub/c.txt", "hello").file("sub/deep/d.txt", "hello")
        .file(".hidden/e.txt", "hello").file("x/f.txt", "hello").file("sub/x/g.txt", "hello")
        .file("Upper.TXT", "hello");

    struct Case {
        const char* why;
        QStringList specs;
        bool recursive;
        // Counts the levels below the listed folder: 1 takes in "sub/c.txt" but not
        // "sub/deep/d.txt". The value 999 is no limit here, where the deepest file lies two levels
        // down.
        int level;
        QStringList excluded;
        // When true, excluding "x" drops "x/f.txt" but keeps "sub/x/g.txt"; when false, both go.
        bool immediateOnly;
        // Written in the order that Sorted gives, because the rows are sorted before they are
        // compared. Walk order has its own test.
        QStringList expected;
    } cases[] = {
        {"the whole tree, hidden folders too", {"*.txt"}, true, 999, {}, false,
         {".hidden/e.txt", "a.txt", "ab.txt", "sub/c.txt", "sub/deep/d.txt", "sub/x/g.txt", "x/f.txt"}},
        {"one level below the listed folder", {"*.txt"}, true, 1, {}, false,
         {".hidden/e.txt", "a.txt", "ab.txt", "sub/c.txt", "x/f.txt"}},
        {"level 0 is the listed folder alone", {"*.txt"}, true, 0, {}, false, {"a.txt", "ab.txt"}},
        {"without recursion the listed folder alone", {"*.txt"}, false, 999, {}, false, {"a.txt", "ab.txt"}},
        {"an exclusion at any depth, case ignored", {"*.txt"}, true, 999, {"X"}, false,
         {".hidden/e.txt", "a.txt", "ab.txt", "sub/c.txt", "sub/deep/d.txt"}},
        {"an exclusion directly below the listed folder only", {"*.txt"}, true, 999, {"x"}, true,
         {".hidden/e.txt", "a.txt", "ab.txt", "sub/c.txt", "sub/deep/d.txt", "sub/x/g.txt"}},
        {"a hidden folder excluded by name", {"*.txt"}, true, 0 + 999, {".hidden"}, false,
         {"a.txt", "ab.txt", "sub/c.txt", "sub/deep/d.txt", "sub/x/g.txt", "x/f.txt"}},
        {"\"?\" is one character", {"?.txt", "?.log"}, false, 999, {}, false, {"a.txt", "b.log"}},
        {"names differ by case", {"*.TXT"}, false, 999, {}, false, {"Upper.TXT"}},
        {"\"*.*\" is every name", {"*.*"}, false, 999, {}, false, {"Upper.TXT", "a.txt", "ab.txt", "b.log"}},
    };
    for (const Case& c : cases) {
        SearchParams params = Params(c.specs);
        params.bRecursive = c.recursive;
        params.nRecursionLevel = c.level;
        params.arrExcludedFolders = c.excluded;
        params.bExclImmedOnly = c.immediateOnly;
        const Outcome outcome = RunSearch(params);
        EXPECT_EQ(Sorted(Paths(outcome)), c.expected) << c.why;
        EXPECT_EQ(outcome.summary.files, c.expected.size()) << c.why;
        // One event that is neither a row nor a note is posted per run, also when few files match.
        EXPECT_EQ(outcome.finished, 1) << c.why;
    }
}

TEST_F(SearchWalkTest, RowsComeInWalkOrderWhateverTheWorkers)
{
    // Per folder: the first pattern's hits, then the next pattern's, then the sub-folders.
    tree.file("one.txt", "key").file("one.log", "key").file("two.txt", "key").file("two.log", "key")
        .file("sub/three.log", "key").file("sub/three.txt", "key").file("sub/inner/four.txt", "key");
    // Forty files with the same rank give several workers enough to do at once that results posted
    // as they finish could come out of order.
    for (int i = 0; i < 40; ++i)
        tree.file(QStringLiteral("sub/inner/many%1.txt").arg(i), "key key");
    for (int workers : {1, 2, 6}) {
        const QStringList paths = Paths(RunSearch(Params({"*.log", "*.txt"}, "key"), workers));
        // Seven files named above and forty made in the loop. The assertion ends the test here on
        // a wrong count, before the order of an incomplete list is judged.
        ASSERT_EQ(paths.size(), 47) << workers;
        // Turns a path into its place in the walk: "one.log" is 0, "one.txt" 1, "sub/three.log" 2,
        // "sub/three.txt" 3 and "sub/inner/four.txt" 5. This works because the folders form a
        // single chain; with two sibling folders, depth would not tell which comes first.
        auto rank = [](const QString& path) {
            const int depth = path.count(u'/');
            return depth * 2 + (path.endsWith(u".txt") ? 1 : 0);
        };
        // Equal ranks are accepted: the order of files within one folder and one pattern is not
        // fixed by this test.
        for (int i = 1; i < paths.size(); ++i)
            EXPECT_LE(rank(paths[i - 1]), rank(paths[i])) << workers << ": " << paths[i - 1].toStdString() << " before "
                                                          << paths[i].toStdString();
    }
}

TEST_F(SearchWalkTest, ContentSearchCountsMatchesAndListsOnlyHits)
{
    // "two.txt" has one match on its first line and two on its second, so matches are counted and
    // not lines. "Hello" counts too, since the default flags ignore case.
    tree.file("two.txt", "hello\nhello hello\n").file("none.txt", "nothing\n").file("sub/one.txt", "Hello\n");
    const Outcome found = RunSearch(Params({"*"}, "hello"));
    QStringList counts;
    for (const SearchRow& row : found.rows)
        counts.append(row.name + u'=' + row.count);
    counts.sort();
    EXPECT_EQ(counts, (QStringList{"one.txt=1", "two.txt=3"}));
    EXPECT_EQ(found.summary.matches, 4);
    EXPECT_EQ(found.summary.status, QStringLiteral("Searching complete (4 matches in 2 files found)"));

    // The same tree without a key: "none.txt" is now a row as well, and the status line speaks of
    // files only.
    const Outcome names = RunSearch(Params({"*.txt"}));
    EXPECT_EQ(names.summary.status, QStringLiteral("Searching complete (3 files found)"));
    for (const SearchRow& row : names.rows)
        EXPECT_TRUE(row.count.isEmpty()) << row.name.toStdString();
}

TEST_F(SearchWalkTest, CriteriaBySizeDateAndReadOnlyAttribute)
{
    // Noon in the middle of January is local time, but it lies so far from the limit used below
    // that no time zone can move it past 31 January.
    const qint64 old = QDateTime(QDate(2020, 1, 15), QTime(12, 0)).toSecsSinceEpoch();
    tree.sizedFile("small.bin", 10).sizedFile("big.bin", 5000)
        .file("old.txt", "x").mtime("old.txt", old)
        .file("locked.txt", "x").mode("locked.txt", 0444)
        .folder("folder.bin");

    SearchParams sized = Params({"*"});
    // Folder names are asked for, and "folder.bin" fits the pattern, so only the size criterion
    // can keep it out of the rows.
    sized.bIncludeDirnames = true;
    sized.criteria.nSizeMode = 1;
    // With size mode 1 this is the lower limit: 5000 bytes pass, while 10 bytes and the one-byte
    // text files do not.
    sized.criteria.nMinSizeBytes = 100;
    EXPECT_EQ(Sorted(Paths(RunSearch(sized))), (QStringList{"big.bin"})) << "no folder rows under a criterion";

    SearchParams readOnly = Params({"*"});
    // Picks the file whose mode is 0444; the others can be written by their owner.
    readOnly.criteria.nAttributeMode = 1;
    EXPECT_EQ(Paths(RunSearch(readOnly)), (QStringList{"locked.txt"}));

    SearchParams dated = Params({"*"});
    dated.criteria.nDateMode = 4;   // written on or before 2020-01-31
    // The last millisecond of the day, so that files written during 31 January would still count.
    // The other files were written by this test just now and fall outside.
    dated.criteria.ftTo = plat::dateTimeToFileTime(QDateTime(QDate(2020, 1, 31), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(Paths(RunSearch(dated)), (QStringList{"old.txt"}));

    // The counterpart of the first search: with no criterion set, a folder whose name fits the
    // pattern is a row, shown with "/" at its end.
    SearchParams folders = Params({"*.bin"});
    folders.bIncludeDirnames = true;
    EXPECT_EQ(Sorted(Paths(RunSearch(folders))), (QStringList{"big.bin", "folder.bin/", "small.bin"}));
}

TEST_F(SearchWalkTest, LinksAreNeverEnteredNorReplacedThrough)
{
    // A tree of its own, so its files can be reached only through the links. Both hold the key and
    // would show up as hits if the walk went there.
    testsupport::TempDir outside;
    testsupport::TreeBuilder(outside.path()).file("hidden/secret.txt", "key").file("target.txt", "key");
    tree.file("own.txt", "key")
        .symlink("linkdir", outside.file("hidden"))
        .symlink("linkfile.txt", outside.file("target.txt"));

    SearchParams search = Params({"*"}, "key");
    EXPECT_EQ(Sorted(Paths(RunSearch(search))), (QStringList{"linkfile.txt", "own.txt"}))
        << "a link to a file is read as that file; a link to a folder is never entered";

    // Copied from the search, so only the replace settings differ and a change in the rows comes
    // from them.
    SearchParams replace = search;
    replace.bReplace = true;
    replace.strReplaceText = QStringLiteral("new");
    replace.bBackupBeforeReplace = true;
    // A linked file that the plain search lists is no row of a replace: writing it would change a
    // file outside the tree.
    EXPECT_EQ(Paths(RunSearch(replace)), (QStringList{"own.txt"}));
    EXPECT_EQ(testsupport::readFile(outside.file("target.txt")), QByteArray("key"));
    EXPECT_EQ(testsupport::readFile(outside.file("hidden/secret.txt")), QByteArray("key"));
    EXPECT_EQ(tree.read("own.txt"), QByteArray("new"));
    EXPECT_EQ(tree.read("_$pelluskbackup/own.txt"), QByteArray("key"));
}

TEST_F(SearchWalkTest, NamesThatAreNotUtf8AreSearchedAndReplacedAsTheirBytes)
{
    // The bytes FE and FF occur in no valid UTF-8. decodePath must give them a form in the string
    // that encodePath turns back into the same bytes, or the file could not be opened again.
    const QString folder = plat::decodePath(QByteArray("d\xFE"));
    const QString name = plat::decodePath(QByteArray("f\xFF.txt"));
    // The second file differs from the first in one invalid byte only. If both bytes were decoded
    // to the same substitute character, the two names would become one and the wrong file could be
    // written.
    tree.file(folder + u'/' + name, "key\n").file(folder + u'/' + plat::decodePath(QByteArray("f\xFE.txt")), "other\n");

    SearchParams replace = Params({"*.txt"}, "key");
    replace.bReplace = true;
    replace.strReplaceText = QStringLiteral("done");
    const Outcome outcome = RunSearch(replace);
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].name, name);
    // Compared as bytes, since two strings can look alike while the names on disk differ.
    EXPECT_EQ(plat::encodePath(outcome.rows[0].path()), plat::encodePath(dir.path()) + "/d\xFE/f\xFF.txt");
    EXPECT_EQ(tree.read(folder + u'/' + name), QByteArray("done\n"));
    EXPECT_EQ(tree.read(folder + u'/' + plat::decodePath(QByteArray("f\xFE.txt"))), QByteArray("other\n"));
}

TEST_F(SearchWalkTest, ReplaceWithBackupsSkipsTheBackupFolderAndKeepsCopiesBelowTheRoot)
{
    // "old.txt" holds the key and fits the pattern, so it would be a hit if the backup folder were
    // walked. "none.txt" has no match and therefore must get no copy.
    tree.file("a.txt", "key\n").file("sub/b.txt", "key key\n").file("_$pelluskbackup/old.txt", "key\n")
        .file("sub/none.txt", "nothing\n");
    SearchParams replace = Params({"*.txt"}, "key");
    replace.bReplace = true;
    replace.bBackupBeforeReplace = true;
    replace.strReplaceText = QStringLiteral("new");
    const Outcome outcome = RunSearch(replace);
    QStringList counts;
    for (const SearchRow& row : outcome.rows)
        counts.append(row.name + u'=' + row.count);
    counts.sort();
    EXPECT_EQ(counts, (QStringList{"a.txt=1", "b.txt=2"}));
    // One match in "a.txt" and two in "b.txt" make the 3 matches in 2 files.
    EXPECT_EQ(outcome.summary.status, QStringLiteral("\"Replace all\" complete (3 matches in 2 files)"));
    EXPECT_TRUE(outcome.summary.linesShowReplacement);
    EXPECT_EQ(tree.read("_$pelluskbackup/old.txt"), QByteArray("key\n")) << "the backup folder is not searched";
    EXPECT_EQ(tree.read("_$pelluskbackup/a.txt"), QByteArray("key\n"));
    // The copy keeps the path below the search root, so files of the same name from different
    // folders do not overwrite each other.
    EXPECT_EQ(tree.read("_$pelluskbackup/sub/b.txt"), QByteArray("key key\n"));
    EXPECT_FALSE(PathExists(tree.path("_$pelluskbackup/sub/none.txt"))) << "no copy of an unchanged file";
    EXPECT_TRUE(outcome.notes.contains(QStringLiteral("The backup file(s) in ") + tree.path("_$pelluskbackup")));

    // Without backups the folder of that name is an ordinary folder.
    SearchParams plain = Params({"*.txt"}, "key");
    // This runs after the replace: "a.txt" holds "new" by now, but "old.txt" still holds the key
    // and is found once the folder is no longer set apart.
    EXPECT_TRUE(Paths(RunSearch(plain)).contains(QStringLiteral("_$pelluskbackup/old.txt")));
}

TEST_F(SearchWalkTest, AReplaceCountsTheReplacementsItMade)
{
    // The replacement text found in the files afterwards is no count of the work done: it also
    // counts what stood there before, and an empty replacement is found nowhere.
    struct Case {
        // Each replacement is chosen so that a count taken from the finished files would be wrong.
        // With "y", "a.txt" would then give 4, "b.txt" 3 and the untouched "c.txt" 1. With "xx",
        // searching the inserted text again would give more than 3.
        const char* why;
        const char* replacement;
        QStringList rows;
        int matches;
    } cases[] = {
        {"the replacement was in the files already", "y", {"a.txt=2", "b.txt=1"}, 3},
        {"an empty replacement", "", {"a.txt=2", "b.txt=1"}, 3},
        {"a replacement holding the search text", "xx", {"a.txt=2", "b.txt=1"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Written anew in each round, because the round before has replaced the text in them.
        // "c.txt" has no "x" and must not become a row.
        tree.file("a.txt", "x y y\nx\n").file("b.txt", "y x y\n").file("c.txt", "y\n");
        SearchParams replace = Params({"*.txt"}, "x");
        replace.bReplace = true;
        replace.strReplaceText = QString::fromUtf8(c.replacement);
        const Outcome outcome = RunSearch(replace);
        QStringList counts;
        for (const SearchRow& row : outcome.rows)
            counts.append(row.name + u'=' + row.count);
        counts.sort();
        EXPECT_EQ(counts, c.rows);
        EXPECT_EQ(outcome.summary.matches, c.matches);
        EXPECT_EQ(outcome.summary.status,
                  QStringLiteral("\"Replace all\" complete (%1 matches in %2 files)").arg(c.matches).arg(c.rows.size()));
    }
}

TEST_F(SearchWalkTest, AZeroByteAnywhereMakesAFileBinary)
{
    // The encoding probe reads the head of a file only; a zero byte further on still makes it a
    // binary file, which a search that skips binaries passes over, a search of binaries matches
    // by its bytes, and a replace never writes. A UTF-16 file is made of zero bytes.
    const QByteArray binaryTail = QByteArray("key line\n").repeated(1000) + QByteArray("\0\x01key\0\n", 7);
    // The byte order mark of little-endian UTF-16. The loop then adds each character as its own
    // byte followed by a zero byte, so "k" becomes 6B 00.
    QByteArray utf16("\xFF\xFE");
    for (char c : QByteArray("key\nline\n"))
        utf16 += QByteArray(1, c) + '\0';
    tree.file("tail.bin.txt", binaryTail).file("plain.txt", "key\n").file("wide.txt", utf16);

    // Binary files are skipped by default, so "tail.bin.txt" is missing although its first 1000
    // lines all hold the key. "wide.txt" is read as text in spite of its zero bytes.
    SearchParams search = Params({"*.txt"}, "key");
    EXPECT_EQ(Sorted(Paths(RunSearch(search))), (QStringList{"plain.txt", "wide.txt"}));

    search.bSkipBinaryFiles = false;
    search.nSearchFlags = pellusk::kSearchMatchCase;
    QStringList counts;
    for (const SearchRow& row : RunSearch(search).rows)
        counts.append(row.name + u'=' + row.count);
    counts.sort();
    // "tail.bin.txt" holds the key 1001 times, yet its count is 1.
    EXPECT_EQ(counts, (QStringList{"plain.txt=1", "tail.bin.txt=1", "wide.txt=1"})) << "a binary file matches once";

    // Built from fresh parameters, so the settings changed for the binary search do not carry
    // over.
    SearchParams replace = Params({"*.txt"}, "key");
    replace.bReplace = true;
    replace.strReplaceText = QStringLiteral("new");
    const Outcome replaced = RunSearch(replace);
    EXPECT_EQ(Sorted(Paths(replaced)), (QStringList{"plain.txt", "wide.txt"}));
    EXPECT_EQ(tree.read("tail.bin.txt"), binaryTail);
    EXPECT_EQ(tree.read("plain.txt"), QByteArray("new\n"));
}

TEST_F(SearchWalkTest, AFileTheExpressionGivesUpOnIsListedSoAndNeverReplaced)
{
    // The back-reference keeps the engine from remembering failures: each line of "a"s before
    // "bc" takes a match call's whole budget. The file is given up on its first such line,
    // listed with why, counted apart, and a replace leaves it as it was.
    const QByteArray hostile = "aac\n" + (QByteArray(40, 'a') + "bc\n").repeated(3) + "aac\n";
    tree.file("hostile.txt", hostile).file("fine.txt", "aac aac\n").file("none.txt", "nothing\n");
    // The search must come before the replace, which turns "fine.txt" into "x x" and leaves it
    // without a match.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "search");
        // After the first "a", each further one can be matched by the back-reference or by the
        // plain letter. With 40 letters and a "b" where the "c" should be, that is up to 2 to the
        // power of 39 ways to try before the match fails.
        SearchParams params = Params({"*.txt"}, QStringLiteral("{a}(\\0|a)+c"));
        params.nSearchFlags = pellusk::kSearchMatchCase | pellusk::kSearchRegex;
        params.bReplace = replace;
        params.strReplaceText = QStringLiteral("x");
        const Outcome outcome = RunSearch(params);
        QStringList rows;
        for (const SearchRow& row : outcome.rows)
            rows.append(row.name + u'=' + row.count + u'=' + row.gaveUp);
        rows.sort();
        EXPECT_EQ(rows, (QStringList{"fine.txt=2=",
                                     "hostile.txt=given up=the regular expression needs more work than allowed on line 2"}));
        // Only "fine.txt" counts here, and its two matches are the total: the file given up on has
        // a row but adds to neither number.
        EXPECT_EQ(outcome.summary.files, 1);
        EXPECT_EQ(outcome.summary.matches, 2);
        EXPECT_EQ(outcome.summary.givenUp, 1);
        EXPECT_TRUE(outcome.summary.status.endsWith(u", 1 file(s) given up: the regular expression needs too much work"))
            << outcome.summary.status.toStdString();
        EXPECT_EQ(tree.read("hostile.txt"), hostile);
    }
    EXPECT_EQ(tree.read("fine.txt"), QByteArray("x x\n"));
}

// A file whose encoding cannot store the replacement is left as it was, listed with why, and
// counted apart (never written with "?" in place of what the user typed).
TEST_F(SearchWalkTest, AFileThatCannotHoldTheReplacementIsListedSoAndLeftAsItWas)
{
    // Fixes the page for the length of the test, so the byte E9 is read the same way whatever page
    // the machine would use.
    const testsupport::ScopedAnsiCodePage western(1252);
    const QByteArray ansi = "caf\xE9 key\n";           // 8-bit text in the Western page
    // CE 94 is the UTF-8 form of U+0394, the character also used as the replacement, so this file
    // can surely store it.
    const QByteArray utf8 = "\xEF\xBB\xBF" "key \xCE\x94\n";   // UTF-8 with its mark
    tree.file("ansi.txt", ansi).file("utf8.txt", utf8).file("none.txt", "nothing\n");
    SearchParams params = Params({"*.txt"}, "key");
    params.nSearchFlags = pellusk::kSearchMatchCase;
    params.bReplace = true;
    // Switched on so that the test can see that a refused file gets no copy either.
    params.bBackupBeforeReplace = true;
    params.strReplaceText = QStringLiteral("\u0394");   // not in the Western page
    const Outcome outcome = RunSearch(params);
    QStringList rows;
    for (const SearchRow& row : outcome.rows)
        rows.append(row.name + u'=' + row.count + u'=' + row.gaveUp);
    rows.sort();
    // The row of the refused file has words where the count would be, and the reason in gaveUp.
    // The file that was written has its count and an empty reason.
    EXPECT_EQ(rows, (QStringList{"ansi.txt=not replaced=the replacement holds characters that the file's code page "
                                 "(1252) cannot store",
                                 "utf8.txt=1="}));
    EXPECT_EQ(outcome.summary.files, 1);
    EXPECT_EQ(outcome.summary.notReplaced, 1);
    EXPECT_TRUE(outcome.summary.status.endsWith(u", 1 file(s) not replaced: their encoding cannot store the replacement"))
        << outcome.summary.status.toStdString();
    EXPECT_EQ(tree.read("ansi.txt"), ansi);
    EXPECT_EQ(tree.read("utf8.txt"), QByteArray("\xEF\xBB\xBF" "\xCE\x94 \xCE\x94\n"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("_$pelluskbackup/ansi.txt"))) << "no backup of a file left as it was";
}

// Another program swaps a folder of the tree for a link to a folder outside it while the walk
// runs: the walk never goes where the link leads, and lists the folder with why.
TEST_F(SearchWalkTest, AFolderSwappedForALinkWhileTheWalkRunsIsListedAndNeverFollowed)
{
    testsupport::TempDir outside;
    // Has the same names as the folders that get swapped, so a walk that followed the link would
    // find files with the key and list them. A link to an empty folder would hide that mistake.
    testsupport::TreeBuilder(outside.path()).file("b.txt", "key\n").file("one/c.txt", "key\n").file("two/c.txt", "key\n");
    const TreeSnapshot outsideBefore = TakeSnapshot(outside.path());
    // Receives the folder that is moved away, outside both the tree and the link's target.
    testsupport::TempDir elsewhere;
    struct {
        const char* why;
        // Empty stands for the top folder. Its files are listed before its sub-folders are
        // entered, so the row of "a.txt" comes in time to swap "sub" before the walk gets there.
        QString trigger;   // the folder of the first row after which the swap is made
        QString swapped;
        // The first row below "p" lies in "p/one" or "p/two". Once that folder is moved, its
        // parent is the other temporary folder, so going up by ".." no longer leads to "p".
        bool moveCurrent;  // the folder the walk is in is moved away first (its ".." leads elsewhere)
        const char* reason;
    } cases[] = {
        {"listed as a folder, a link by the time the walk would enter it", "", "sub", false,
         "it was replaced by a symbolic link or a file while the search ran: it was not entered"},
        {"the folder the walk is in moved away and the one above it swapped: the way back up is gone", "p", "p",
         true, "it was moved, or replaced by a symbolic link, while it was searched: the rest of it was not searched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty tree, since the one before left a folder missing.
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        tree.file("a.txt", "key\n").file("sub/b.txt", "key\n").file("p/one/c.txt", "key\n").file("p/two/c.txt", "key\n");
        bool swapped = false;
        const QString trigger = c.trigger.isEmpty() ? dir.path() : dir.file(c.trigger);
        const Outcome outcome = RunSearchWatching(Params({"*"}), [&](const SearchRow& row) {
            // Acts on one row only. The trigger must equal the row's folder or be followed by "/",
            // so a folder that merely begins with the same letters would not set it off.
            if (swapped || !(row.folder == trigger || row.folder.startsWith(trigger + u'/')))
                return;
            // Set before the steps that can fail: a failed ASSERT leaves only this lambda, and a
            // later row would otherwise try the swap again on a half-changed tree.
            swapped = true;
            if (c.moveCurrent) {
                // rename works only within one file system, which both temporary folders must
                // therefore share.
                ASSERT_EQ(::rename(plat::encodePath(row.folder).constData(),
                                   plat::encodePath(elsewhere.file(QStringLiteral("moved"))).constData()),
                          0);
            }
            // The folder has to go before the link is made, because symlink fails when the name
            // exists.
            ASSERT_TRUE(QDir(dir.file(c.swapped)).removeRecursively());
            ASSERT_EQ(::symlink(plat::encodePath(outside.path()).constData(),
                                plat::encodePath(dir.file(c.swapped)).constData()), 0);
        });
        // Without the swap, the checks below would say nothing about links.
        ASSERT_TRUE(swapped);
        QStringList notSearched;
        for (const SearchRow& row : outcome.rows) {
            EXPECT_FALSE(row.path().startsWith(outside.path())) << row.path().toStdString();
            if (row.count == pellusk::kNotSearchedCount)
                notSearched.append(row.name + u'=' + row.gaveUp);
            else
                EXPECT_TRUE(row.gaveUp.isEmpty());
        }
        // Exactly one row, named after the swapped folder. In the second case that is "p", not the
        // folder below it that was moved.
        EXPECT_EQ(notSearched, QStringList{c.swapped + u'=' + QLatin1String(c.reason)});
        EXPECT_EQ(outcome.summary.foldersNotSearched, 1);
        EXPECT_TRUE(outcome.summary.status.endsWith(u", 1 folder(s) not searched: replaced by a link or moved while searched"))
            << outcome.summary.status.toStdString();
        ::unlink(plat::encodePath(dir.file(c.swapped)).constData());
        QDir(elsewhere.file(QStringLiteral("moved"))).removeRecursively();
    }
    // Compared once after both cases, so a change made outside the tree by either of them shows up
    // here.
    EXPECT_EQ(SnapshotDifferences(outsideBefore, TakeSnapshot(outside.path())), QStringList());
}

// In a folder where Replace all writes: a user's files that merely have the names the suite
// gives its temporary files are searched and replaced like any other and stay; a live writer's
// part file is neither listed nor written; what a killed writer left goes.
TEST_F(SearchWalkTest, AReplaceAllLeavesAUsersLookAlikesAndALiveWritersPartFile)
{
    // Of the user's files with such names, only the "cafe" one holds the key, so it is the one
    // that must be listed and replaced. The others must stay as they are, and the link must stay a
    // link.
    tree.file("sub/f.txt", "key\n")
        .file("sub/.zandrel-1.part", "nothing\n")
        .file("sub/.zandrel-cafe.part", "a user's key\n")
        .file("sub/.zandrel-0123456789abcdef.part", "a user's, named as the suite names\n")
        .symlink("sub/.zandrel-beef.link", "f.txt");
    QString staleLink;
    const QString stale = testsupport::PlantStalePartFile(dir.file("sub"), &staleLink);
    // Lives until the test ends, so its writer counts as alive for the whole replace.
    plat::PartFile running;
    ASSERT_EQ(running.create(dir.file("sub")), 0);
    // Holds the key on purpose: the file would be listed and changed if the walk treated it as an
    // ordinary one.
    ASSERT_EQ(running.write("key of a save under way\n"), 0);

    SearchParams params = Params({"*"}, "key");
    params.nSearchFlags = pellusk::kSearchMatchCase;
    params.bReplace = true;
    params.bBackupBeforeReplace = true;
    params.strReplaceText = QStringLiteral("lock");
    const Outcome outcome = RunSearch(params);
    EXPECT_EQ(Sorted(Paths(outcome)), (QStringList{"sub/.zandrel-cafe.part", "sub/f.txt"}));
    EXPECT_EQ(tree.read("sub/f.txt"), QByteArray("lock\n"));
    EXPECT_EQ(tree.read("sub/.zandrel-cafe.part"), QByteArray("a user's lock\n"));
    EXPECT_EQ(tree.read("sub/.zandrel-1.part"), QByteArray("nothing\n"));
    EXPECT_EQ(tree.read("sub/.zandrel-0123456789abcdef.part"), QByteArray("a user's, named as the suite names\n"));
    EXPECT_TRUE(QFileInfo(dir.file("sub/.zandrel-beef.link")).isSymLink());
    EXPECT_EQ(testsupport::readFile(running.path()), QByteArray("key of a save under way\n"));
    EXPECT_FALSE(QFileInfo::exists(stale)) << "left by a writer that died";
    // Asks for the link itself, because exists follows links and would answer false for a link
    // whose target is gone, even with the link still there.
    EXPECT_FALSE(QFileInfo(staleLink).isSymLink());
}

TEST_F(SearchWalkTest, ABackupIsMadeOnlyForAFolderBelowTheRootByWholeNames)
{
    // "src2" begins with the text of the root "src" but does not lie below it: its copy would
    // land outside the root's backup folder (or beside another folder's copies).
    tree.file("src/a.txt", "key\n").file("src2/b.txt", "key\n");
    SearchParams replace = Params({"*.txt"}, "key");
    // The folder list is one string with "|" between the folders. Both are searched, but only the
    // first is the root that backups are measured from.
    replace.strFolderList = tree.path("src") + u'|' + tree.path("src2");
    replace.strSearchRoot = tree.path("src");
    replace.bReplace = true;
    replace.bBackupBeforeReplace = true;
    replace.strReplaceText = QStringLiteral("new");
    const Outcome outcome = RunSearch(replace);
    EXPECT_EQ(Paths(outcome), (QStringList{"src/a.txt"}));
    EXPECT_EQ(tree.read("src/_$pelluskbackup/a.txt"), QByteArray("key\n"));
    // No copy could be made, so the file stays unchanged and has no row, while "a.txt" is still
    // replaced in the same run.
    EXPECT_EQ(tree.read("src2/b.txt"), QByteArray("key\n")) << "not replaced without its backup";
    // The two places where a copy could land if paths were cut as plain text: "src2" without "src"
    // leaves "2", and a missing slash would join the backup folder's name with "src2".
    EXPECT_FALSE(PathExists(tree.path("src/_$pelluskbackup/2/b.txt")));
    EXPECT_FALSE(PathExists(tree.path("src/_$pelluskbackupsrc2")));
    EXPECT_TRUE(std::any_of(outcome.notes.begin(), outcome.notes.end(),
                            [](const QString& note) { return note.startsWith(u"Unable to backup original file:"); }));
}

TEST_F(SearchWalkTest, AnUnchosenBackupFolderIsDeletedFirst)
{
    tree.file("a.txt", "key\n").file("_$pelluskbackup/stale.txt", "stale");
    SearchParams replace = Params({"*.txt"}, "key");
    replace.bReplace = true;
    replace.bBackupBeforeReplace = true;
    // With this off, a backup folder left from before is removed when the replace starts, and not
    // once the new copies are in it: the new "a.txt" must be there at the end.
    replace.bKeepExistingBackupFolder = false;
    replace.strReplaceText = QStringLiteral("new");
    RunSearch(replace);
    EXPECT_FALSE(PathExists(tree.path("_$pelluskbackup/stale.txt")));
    EXPECT_EQ(tree.read("_$pelluskbackup/a.txt"), QByteArray("key\n"));
}

TEST_F(SearchWalkTest, ALongFirstLineSkipsThatFileOnlyNotItsType)
{
    // The first line feed of a Unicode file past 8192 bytes keeps it from the text search; a
    // file of the same type with short lines is still searched, in this search and the next.
    QByteArray longLine("\xEF\xBB\xBF");
    // The first line feed comes after 3 mark bytes, 8200 letters and "key", at offset 8206, and so
    // past the limit.
    longLine += QByteArray(8200, 'a') + "key\n";
    QByteArray atLimit("\xEF\xBB\xBF");
    // 3 mark bytes and 8189 letters put the line feed at offset 8192, counted from zero. That is
    // the last place still accepted, so "limit.txt" is searched and its second line found.
    atLimit += QByteArray(8189, 'a') + "\nkey\n";   // the line feed at byte 8192
    tree.file("long.txt", longLine).file("limit.txt", atLimit).file("sub/short.txt", "\xEF\xBB\xBFkey\n");
    SearchParams params = Params({"*.txt"}, "key");
    params.strSkipFileExtensions = QStringLiteral("dll,exe");
    // The second run uses the same parameters and must give the same result, which it would not if
    // the first had added "txt" to the extensions to skip.
    for (int run = 0; run < 2; ++run) {
        const Outcome outcome = RunSearch(params);
        EXPECT_EQ(Sorted(Paths(outcome)), (QStringList{"limit.txt", "sub/short.txt"})) << run;
        ASSERT_EQ(outcome.notes.size(), 1) << run;
        EXPECT_TRUE(outcome.notes[0].startsWith(
            u"The following file contains at least one line which is too long to search/display:\n"));
        EXPECT_FALSE(outcome.notes[0].contains(u"file-extension")) << "nothing is added to the skip list";
    }
    // Asks the check directly: an empty list leaves line length as the reason, while "txt" in the
    // list rules out even the short file, with a different answer.
    EXPECT_EQ(pellusk::IsFileSearchable(tree.path("long.txt"), {}), pellusk::kLineTooLong);
    EXPECT_EQ(pellusk::IsFileSearchable(tree.path("sub/short.txt"), QStringLiteral("dll,txt")), pellusk::kNotSearchable);
}

TEST_F(SearchWalkTest, MissingFoldersAreNamedAtTheEnd)
{
    tree.file("a.txt", "x");
    SearchParams params = Params({"*"});
    // The list also has blanks around "|" and empty entries at its end. Blanks must be trimmed and
    // empty entries passed over, or the existing folder would not be found or more names would be
    // reported missing.
    params.strFolderList = tree.path("gone") + QStringLiteral(" | ") + dir.path() + QStringLiteral("||");
    const Outcome outcome = RunSearch(params);
    EXPECT_EQ(Paths(outcome), (QStringList{"a.txt"}));
    EXPECT_EQ(outcome.summary.missingFolders, (QStringList{tree.path("gone")}));
    EXPECT_TRUE(outcome.notes.contains(QStringLiteral("skipped the following non-existing folder(s):\n") + tree.path("gone")));
}

} // namespace

// The walk of a content search takes a plain file's size and time from its open, and every
// other row's from the entry's status: the rows must show what the files hold either way.
TEST_F(SearchWalkTest, RowsShowEachFilesSizeAndTimeHoweverTheyWereRead)
{
    tree.file("plain.txt", "key and more\n").file("sub/other.txt", "no\nkey\n").file("target.dat", "0123456789key");
    // The row of the link must show the size and time of its target, 13 bytes and 1300000000, and
    // not those of the link itself.
    tree.symlink("link.txt", dir.file("target.dat"));
    struct Stamp {
        const char* path;
        qint64 seconds;
    } stamps[] = {{"plain.txt", 1000000000}, {"sub/other.txt", 1200000000}, {"target.dat", 1300000000}};
    for (const Stamp& stamp : stamps) {
        // The first entry is the access time and the second the modification time, which is the
        // one the rows show. Whole seconds leave no fraction to compare.
        const timespec times[2] = {{stamp.seconds, 0}, {stamp.seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(dir.file(stamp.path)).constData(), times, 0), 0);
    }
    struct Expected {
        QString path;
        qint64 size;
        qint64 seconds;
    };
    // Listed in path order to match the sorted rows below. The sizes are the lengths of the texts
    // above: "no", a line feed, "key" and another line feed make 7.
    const std::vector<Expected> expected = {
        {"link.txt", 13, 1300000000}, {"plain.txt", 13, 1000000000}, {"sub/other.txt", 7, 1200000000},
        {"target.dat", 13, 1300000000}};
    for (bool withCriteria : {false, true}) {
        SearchParams params = Params({"*"}, "key");
        if (withCriteria) {
            params.criteria.nSizeMode = 1;        // at least one byte: every row's status is
            params.criteria.nMinSizeBytes = 1;    // read on the walk
        }
        for (int workers : {1, 3}) {
            Outcome outcome = RunSearch(params, workers);
            // The rows are compared by index, and the walk does not promise this order, so they
            // are sorted by path.
            std::sort(outcome.rows.begin(), outcome.rows.end(),
                      [](const SearchRow& a, const SearchRow& b) { return a.path() < b.path(); });
            // Must stop the test on a different number of rows, since the loop below would
            // otherwise read past their end.
            ASSERT_EQ(outcome.rows.size(), expected.size()) << withCriteria << workers;
            for (size_t i = 0; i < expected.size(); ++i) {
                const SearchRow& row = outcome.rows[i];
                EXPECT_EQ(row.path(), dir.file(expected[i].path)) << withCriteria << workers;
                EXPECT_EQ(row.size, expected[i].size) << expected[i].path.toStdString();
                EXPECT_EQ(row.modified, plat::toFileTime(expected[i].seconds, 0)) << expected[i].path.toStdString();
                EXPECT_FALSE(row.timeText.isEmpty());
            }
        }
    }
}

// The walk keeps no folder open while it is below it: a tree deeper than the descriptors a
// process may hold is searched to its bottom.
TEST_F(SearchWalkTest, ATreeDeeperThanTheDescriptorLimitIsSearchedToItsBottom)
{
    QString deep;
    // Makes "d0/d1/" and so on down to "d119/". The whole chain has 490 characters, so it is the
    // depth and not the length of the path that is tested.
    for (int level = 0; level < 120; ++level)
        deep += QStringLiteral("d%1/").arg(level);
    tree.file(deep + "bottom.txt", "key\n").file("top.txt", "key\n");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lower than the 120 levels, so one descriptor held per level would run out. Only the soft
    // limit is changed: a process may raise it again up to the hard limit without special rights.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // The limit holds for the whole process, so nothing that could leave the test early may stand
    // between lowering and restoring it. The tree is built before, and the result is checked
    // after.
    const Outcome outcome = RunSearch(Params({"*.txt"}, "key"), 2);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(Sorted(Paths(outcome)), (QStringList{deep + "bottom.txt", "top.txt"}));
}
