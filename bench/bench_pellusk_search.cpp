// The search program's search job on a big tree against grep on the same tree in the same run:
// a word (grep -rn) and a regular expression (grep -rnE), each the best of a few runs taken in
// turns over a warm cache. The tree (100,000 files, 1 GiB in all, by default) is written by the
// benchmark into a temporary folder and deleted afterwards.
//
//   bench_pellusk_search [--files N] [--mib M] [--runs R] [--workers W] [--dir PARENT]
//                        [--keep | --tree TREE] [--only word|regex] [--job-only]
//
// The job searches on as many workers as the search dialog gives it (kDialogSearchWorkers);
// --workers sets another number, and a number other than the dialog's is named in the figures.
//
// --keep leaves the tree it wrote (and says where); --tree searches a tree kept before instead
// of writing one, so that a profiler can watch the searches alone; --only runs one of the two
// searches, --job-only leaves grep out (both for a profiler).
//
// Goals: at most 1.0 times grep's wall-clock time for the word and 1.5 times for the
// expression. Both sides match case (grep's default) and report every matching line: grep
// writes them to a pipe that the benchmark reads, the job builds each file's matched lines.
//
// A full run prints its figures once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "BenchSandbox.h"
#include "BenchSupport.h"
#include "BenchTwoCores.h"

#include "Common/files/FolderTree.h"
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/walk/SearchJob.h"
#include "pellusk/core/walk/SearchWorker.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                              "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
                              "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu",
                              "return", "value", "index", "count", "buffer", "struct", "const", "static"};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);
constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerTop = 10;

struct Options {
    long long files = 100000;
    long long mib = 1024;
    int runs = 3;
    int workers = pellusk::kDialogSearchWorkers;   // the pool the dialog searches with
    QString parent;
    bool keep = false;
    std::string tree;
    std::string only;
    bool jobOnly = false;
};

// One file of about size bytes: lines of words, about one line in 200 holding "zeta<n>x".
std::string FileText(bench::Numbers& numbers, long long size)
{
    std::string text;
    text.reserve(size_t(size) + 80);
    while (static_cast<long long>(text.size()) < size) {
        const int words = 4 + numbers.below(8);
        for (int w = 0; w < words; ++w) {
            if (w)
                text += ' ';
            text += kWords[numbers.below(kWordCount)];
        }
        if (numbers.below(200) == 0)
            text += " zeta" + std::to_string(numbers.below(1000)) + "x";
        text += '\n';
    }
    return text;
}

// root/tNNN/sN/fNNNNN.txt: folders of kFilesPerFolder files, kFoldersPerTop to a top folder.
long long MakeTree(const std::string& root, const Options& options)
{
    bench::Numbers numbers(42);
    const long long average = options.mib * 1024 * 1024 / std::max(1LL, options.files);
    long long bytes = 0;
    for (long long i = 0; i < options.files; ++i) {
        const long long folder = i / kFilesPerFolder;
        const std::string dir = root + "/t" + std::to_string(folder / kFoldersPerTop) + "/s"
            + std::to_string(folder % kFoldersPerTop);
        if (i % kFilesPerFolder == 0) {
            ::mkdir((root + "/t" + std::to_string(folder / kFoldersPerTop)).c_str(), 0755);
            ::mkdir(dir.c_str(), 0755);
        }
        const std::string text = FileText(numbers, average / 2 + numbers.below(int(std::max(1LL, average))));
        if (!bench::WriteAll(dir + "/f" + std::to_string(i) + ".txt", text)) {
            std::fprintf(stderr, "cannot write below %s\n", dir.c_str());
            return -1;
        }
        bytes += static_cast<long long>(text.size());
    }
    return bytes;
}

struct Best {
    double wall = 1e100;
    double cpu = 1e100;
    long long found = 0;   // grep: lines; the job: matches
    long long files = 0;   // the job: files with a match
    void take(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

bool RunGrep(const std::string& flags, const std::string& pattern, const std::string& root, Best& best)
{
    const bench::ChildRun run = bench::RunChild({"grep", flags, pattern, root});
    if (run.exitCode != 0) {
        std::fprintf(stderr, "grep %s ended with %d\n", flags.c_str(), run.exitCode);
        return false;
    }
    best.take(run.seconds, run.cpuSeconds);
    best.found = run.outputLines;
    return true;
}

void RunJob(const QString& root, const QString& key, int flags, int workers, Best& best)
{
    pellusk::SearchParams params;
    params.strFolderList = root;
    params.strSearchRoot = root;
    params.arrFileSpecs = QStringList{QStringLiteral("*")};
    params.strSearchKey = key;
    params.nSearchFlags = flags;
    pellusk::SearchResults results;
    std::atomic<bool> interrupt{false};
    const bench::Stopwatch watch;
    pellusk::SearchWalk walk(params, results, results.Begin(), interrupt, workers);
    const pellusk::SearchSummary summary = walk.DoSearchJob();
    best.take(watch.wallMs() / 1e3, watch.cpuMs() / 1e3);
    best.found = summary.matches;
    best.files = summary.files;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--files" && hasValue)
            options.files = std::atoll(argv[++i]);
        else if (arg == "--mib" && hasValue)
            options.mib = std::atoll(argv[++i]);
        else if (arg == "--runs" && hasValue)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--workers" && hasValue)
            options.workers = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && hasValue)
            options.parent = plat::decodePath(argv[++i]);
        else if (arg == "--keep")
            options.keep = true;
        else if (arg == "--tree" && hasValue)
            options.tree = argv[++i];
        else if (arg == "--only" && hasValue)
            options.only = argv[++i];
        else if (arg == "--job-only")
            options.jobOnly = true;
        else
            return false;
    }
    return options.files > 0 && options.mib > 0 && (options.only.empty() || options.only == "word" || options.only == "regex");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--files N] [--mib M] [--runs R] [--workers W] [--dir PARENT]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QString parent = options.parent;
    if (parent.isEmpty())
        parent = plat::decodePath(qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR"));
    std::string base = plat::encodePath(parent).toStdString() + "/bench_pellusk_XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", plat::encodePath(parent).constData());
        return 1;
    }
    bench::UseSandbox(plat::decodePath(QByteArray::fromStdString(base)) + QStringLiteral("/sandbox"));
    const std::string root = options.tree.empty() ? base + "/tree" : options.tree;
    // A run for a profiler (one search, the job alone, a tree kept for later) is made once.
    const bool forProfiler = !options.only.empty() || options.jobOnly || options.keep;
    if (!forProfiler)
        bench::PrintCoresHeading();
    int status = 0;
    if (options.tree.empty()) {
        ::mkdir(root.c_str(), 0755);
        std::printf("writing %lld files, %lld MiB in all, below %s\n", options.files, options.mib, root.c_str());
        const bench::Stopwatch writing;
        const long long bytes = MakeTree(root, options);
        status = bytes < 0 ? 1 : 0;
        if (status == 0)
            std::printf("written: %.1f MiB in %.1f s\n", double(bytes) / (1024.0 * 1024.0), writing.wallMs() / 1e3);
    } else {
        std::printf("searching the tree kept before below %s\n", root.c_str());
    }
    if (status == 0) {
        const QString rootText = plat::decodePath(QByteArray::fromStdString(root));
        struct Query {
            const char* what;
            const char* grepFlags;
            const char* pattern;
            int flags;
            double goal;
        } queries[] = {
            {"word", "-rn", "zeta", pellusk::kSearchMatchCase, 1.0},
            {"regular expression", "-rnE", "zeta[0-9]+x", pellusk::kSearchMatchCase | pellusk::kSearchRegex, 1.5},
        };
        Best warm;
        if (!options.jobOnly)
            RunGrep("-rn", "zeta", root, warm);   // the tree into the page cache
        else
            RunJob(rootText, QStringLiteral("zeta"), pellusk::kSearchMatchCase, options.workers, warm);
        std::printf("%-20s %10s %10s %10s %10s %12s %10s %8s %8s\n", "search", "grep s", "grep cpu", "job s", "job cpu",
                    "grep lines", "job hits", "ratio", "goal");
        for (const Query& q : queries) {
            if (!options.only.empty() && options.only != (q.flags & pellusk::kSearchRegex ? "regex" : "word"))
                continue;
            Best grep, job;
            for (int run = 0; run < options.runs && status == 0; ++run) {
                if (!options.jobOnly && !RunGrep(q.grepFlags, q.pattern, root, grep))
                    status = 1;
                RunJob(rootText, QString::fromLatin1(q.pattern), q.flags, options.workers, job);
            }
            if (status != 0)
                break;
            if (options.jobOnly) {
                std::printf("%-20s %10s %10s %10.3f %10.3f %12s %10lld\n", q.what, "-", "-", job.wall, job.cpu, "-",
                            job.found);
                continue;
            }
            const double ratio = job.wall / grep.wall;
            std::printf("%-20s %10.3f %10.3f %10.3f %10.3f %12lld %10lld %8.2f %8.2f%s\n", q.what, grep.wall, grep.cpu,
                        job.wall, job.cpu, grep.found, job.found, ratio, q.goal, ratio <= q.goal ? "" : "  (over)");
        }
        std::printf("job: %d workers (%s); ratio = job wall time / grep wall time, best of %d\n", options.workers,
                    options.workers == pellusk::kDialogSearchWorkers ? "as the search dialog runs it"
                                                                     : "NOT the search dialog's number",
                    options.runs);
    }
    if (options.keep && options.tree.empty()) {
        std::printf("the tree stays below %s (remove its folder when done)\n", root.c_str());
        DeleteDirectory(plat::decodePath(QByteArray::fromStdString(base + "/sandbox")));
    } else {
        DeleteDirectory(plat::decodePath(QByteArray::fromStdString(base)));
    }
    return forProfiler ? status : bench::AlsoOnTwoCores(argv, status);
}
