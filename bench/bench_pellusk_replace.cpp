// Pellusk's Replace all against grep and sed on the same trees in the same run: the search job
// replacing a word with the dialog's two workers and without backups, against
// `grep -rlIZ WORD . | xargs -0 -r sed -i s/WORD/NEW/g` followed by `sync -f .` (so that both
// sides end with every changed file on the disk, which the job's batches make sure of as it goes).
// Each tree is made twice, one copy per side; the sides take turns over a warm cache, the word
// going one way in a run and back the next, and after every run the two copies must be
// byte-identical. Before each timed side the file system is synced, untimed, so that neither
// pays for the other's writes.
//
//   bench_pellusk_replace [--trees LIST] [--runs R] [--workers W] [--dir PARENT] [--backups]
//                         [--status-calls] [--once]
//
// LIST is a comma-separated list of trees: "include" (a copy of /usr/include, the word
// "uint32_t") and file counts (a tree written by the benchmark: folders of 100 files of about
// 2 KiB, half of them holding the word "zeta"); by default "include,9800,100000". --backups
// times the job with backups too (no yardstick: sed makes none). --status-calls counts, under
// `strace -f -c`, the status calls (stat, lstat, fstat, newfstatat, statx) of one Replace all
// and of one grep and sed over the first tree, per file of the tree (goal: at most 3 for ours).
//
// The job's time ends when its run does, as the user sees it end; the blocks of the files it
// replaced are freed on closing threads (platform/base/LateClose.h), which may still work then:
// "job+free s" is the time until they are through too (sed frees them inside its renames).
//
// Goal: at most 1.0 times the wall-clock time of grep, sed and sync, on every tree. The figures
// are printed with the cores the benchmark was started with, then on two (BenchTwoCores.h),
// unless --once (a run on cores of one's own choosing, `taskset -c 6,7` for two of them).
#include "BenchSandbox.h"
#include "BenchSupport.h"
#include "BenchTwoCores.h"

#include "Common/files/FolderTree.h"
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/walk/SearchJob.h"
#include "platform/PathEncoding.h"
#include "platform/base/LateClose.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                              "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
                              "return", "value", "index", "count", "buffer", "struct", "const", "static"};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);
constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerTop = 10;
// What the word becomes: a text no tree holds, so that the way back gives the tree as it was.
constexpr char kOther[] = "qzxwv_replaced";

struct Options {
    std::vector<std::string> trees{"include", "9800", "100000"};
    int runs = 3;
    int workers = 2;   // PelluskDlg.cpp's search worker
    QString parent;
    bool backups = false;
    bool statusCalls = false;
    bool once = false;
    // One Replace all alone (for strace): --job-once TREE FROM TO.
    std::string jobTree, jobFrom, jobTo;
};

// root/tNN/sN/fNNNNN.txt, about 2 KiB each, every second file holding the word a few times.
bool MakeTree(const std::string& root, long long files)
{
    bench::Numbers numbers(7);
    ::mkdir(root.c_str(), 0755);
    for (long long i = 0; i < files; ++i) {
        const long long folder = i / kFilesPerFolder;
        const std::string top = root + "/t" + std::to_string(folder / kFoldersPerTop);
        const std::string dir = top + "/s" + std::to_string(folder % kFoldersPerTop);
        if (i % kFilesPerFolder == 0) {
            ::mkdir(top.c_str(), 0755);
            ::mkdir(dir.c_str(), 0755);
        }
        std::string text;
        const long long size = 1024 + numbers.below(2048);
        const bool holds = i % 2 == 0;
        while (static_cast<long long>(text.size()) < size) {
            for (int w = 4 + numbers.below(8); w > 0; --w)
                text += std::string(kWords[numbers.below(kWordCount)]) + ' ';
            if (holds && numbers.below(8) == 0)
                text += "zeta ";
            text += '\n';
        }
        if (holds)
            text += "zeta\n";
        if (!bench::WriteAll(dir + "/f" + std::to_string(i) + ".txt", text)) {
            std::fprintf(stderr, "cannot write below %s\n", dir.c_str());
            return false;
        }
    }
    return true;
}

bool Run(const std::vector<std::string>& args)
{
    const bench::ChildRun run = bench::RunChild(args);
    if (run.exitCode != 0)
        std::fprintf(stderr, "%s ended with %d\n", args[0].c_str(), run.exitCode);
    return run.exitCode == 0;
}

// Everything written so far reaches the disk (untimed), so that a timed side starts clean.
void SyncAll(const std::string& root)
{
    Run({"sync", "-f", root});
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SedScript(const std::string& root, const std::string& from, const std::string& to)
{
    return "cd " + ShellQuoted(root) + " && grep -rlIZ -e " + ShellQuoted(from) + " . | xargs -0 -r sed -i "
           + ShellQuoted("s/" + from + "/" + to + "/g") + " && sync -f .";
}

double RunSed(const std::string& root, const std::string& from, const std::string& to)
{
    const bench::ChildRun run = bench::RunChild({"sh", "-c", SedScript(root, from, to)});
    return run.exitCode == 0 ? run.seconds : -1;
}

pellusk::SearchSummary RunJob(const std::string& root, const std::string& from, const std::string& to, int workers,
                              bool backups)
{
    const QString rootText = plat::decodePath(QByteArray::fromStdString(root));
    pellusk::SearchParams params;
    params.strFolderList = rootText;
    params.strSearchRoot = rootText;
    params.arrFileSpecs = QStringList{QStringLiteral("*")};
    params.strSearchKey = QString::fromStdString(from);
    params.strReplaceText = QString::fromStdString(to);
    params.nSearchFlags = pellusk::kSearchMatchCase;
    params.bReplace = true;
    params.bBackupBeforeReplace = backups;
    params.bKeepExistingBackupFolder = false;
    pellusk::SearchResults results;
    std::atomic<bool> interrupt{false};
    pellusk::SearchWalk walk(params, results, results.Begin(), interrupt, workers);
    return walk.DoSearchJob();
}

long long CountFiles(const std::string& root)
{
    const bench::ChildRun run = bench::RunChild({"find", root, "-type", "f"});
    return run.outputLines;
}

// The status calls of a run under `strace -f -c`, from its summary table.
long long StatusCalls(const std::vector<std::string>& command)
{
    char summary[] = "/tmp/bench_pellusk_strace_XXXXXX";
    const int fd = ::mkstemp(summary);
    if (fd < 0)
        return -1;
    ::close(fd);
    std::vector<std::string> args = {"strace", "-f", "-c", "-o", summary, "-e",
                                     "trace=stat,lstat,fstat,newfstatat,statx"};
    args.insert(args.end(), command.begin(), command.end());
    const bool ran = Run(args);
    std::ifstream in(summary);
    std::string line;
    long long total = -1;
    while (std::getline(in, line)) {
        if (line.find("total") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string percent, seconds, usecs;
        fields >> percent >> seconds >> usecs >> total;
    }
    ::unlink(summary);
    return ran ? total : -1;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--trees" && hasValue) {
            options.trees.clear();
            std::istringstream list(argv[++i]);
            for (std::string tree; std::getline(list, tree, ',');)
                if (!tree.empty())
                    options.trees.push_back(tree);
        } else if (arg == "--runs" && hasValue) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--workers" && hasValue) {
            options.workers = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--dir" && hasValue) {
            options.parent = plat::decodePath(argv[++i]);
        } else if (arg == "--backups") {
            options.backups = true;
        } else if (arg == "--status-calls") {
            options.statusCalls = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--job-once" && i + 3 < argc) {
            options.jobTree = argv[++i];
            options.jobFrom = argv[++i];
            options.jobTo = argv[++i];
        } else {
            return false;
        }
    }
    for (const std::string& tree : options.trees) {
        if (tree != "include" && std::atoll(tree.c_str()) <= 0)
            return false;
    }
    return !options.trees.empty();
}

struct Tree {
    std::string name;
    std::string word;
    std::string sed, job;   // the two copies
    long long files = 0;
};

bool PrepareTree(const std::string& base, const std::string& treeName, Tree& tree)
{
    tree.name = treeName == "include" ? std::string("/usr/include") : treeName + " files";
    tree.word = treeName == "include" ? "uint32_t" : "zeta";
    tree.sed = base + "/" + treeName + "-sed";
    tree.job = base + "/" + treeName + "-job";
    std::printf("making two copies of %s below %s\n", tree.name.c_str(), base.c_str());
    std::fflush(stdout);
    const bench::Stopwatch making;
    if (treeName == "include") {
        if (!Run({"cp", "-a", "/usr/include", tree.sed}))
            return false;
    } else if (!MakeTree(tree.sed, std::atoll(treeName.c_str()))) {
        return false;
    }
    if (!Run({"cp", "-a", tree.sed, tree.job}))
        return false;
    if (bench::RunChild({"grep", "-rlI", "-e", kOther, tree.sed}).outputLines != 0) {
        std::fprintf(stderr, "%s holds \"%s\" already: the way back would not give it as it was\n", tree.name.c_str(),
                     kOther);
        return false;
    }
    tree.files = CountFiles(tree.sed);
    SyncAll(base);
    std::printf("made: %lld files each in %.1f s\n", tree.files, making.wallMs() / 1e3);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--trees include,9800,100000] [--runs R] [--workers W] [--dir PARENT] [--backups] "
                     "[--status-calls] [--once]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (!options.jobTree.empty()) {
        const pellusk::SearchSummary summary = RunJob(options.jobTree, options.jobFrom, options.jobTo, options.workers, false);
        std::printf("%d files changed\n", summary.files);
        return 0;
    }
    QString parent = options.parent;
    if (parent.isEmpty())
        parent = plat::decodePath(qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR"));
    std::string base = plat::encodePath(parent).toStdString() + "/bench_pellusk_replace_XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", plat::encodePath(parent).constData());
        return 1;
    }
    bench::UseSandbox(plat::decodePath(QByteArray::fromStdString(base)) + QStringLiteral("/sandbox"));
    bench::PrintCoresHeading();
    int status = 0;
    std::printf("%-16s %9s %9s %9s %9s %11s %8s %8s%s\n", "tree", "files", "changed", "sed s", "job s", "job+free s",
                "ratio", "goal", options.backups ? "  job+backups s" : "");
    for (const std::string& treeName : options.trees) {
        Tree tree;
        if (!PrepareTree(base, treeName, tree)) {
            status = 1;
            break;
        }
        double bestSed = 1e100, bestJob = 1e100, bestFreed = 1e100, bestBackups = 1e100;
        int changed = 0;
        bool forward = true;
        for (int run = 0; run < options.runs && status == 0; ++run, forward = !forward) {
            const std::string from = forward ? tree.word : kOther;
            const std::string to = forward ? kOther : tree.word;
            // The sides take turns at going first.
            for (int side = 0; side < 2; ++side) {
                SyncAll(base);
                if ((side == 0) == (run % 2 == 0)) {
                    const double seconds = RunSed(tree.sed, from, to);
                    if (seconds < 0)
                        status = 1;
                    bestSed = std::min(bestSed, seconds);
                } else {
                    const bench::Stopwatch watch;
                    changed = RunJob(tree.job, from, to, options.workers, false).files;
                    bestJob = std::min(bestJob, watch.wallMs() / 1e3);
                    plat::waitForLateCloses();
                    bestFreed = std::min(bestFreed, watch.wallMs() / 1e3);
                }
            }
            if (status == 0 && !Run({"diff", "-rq", "--no-dereference", tree.sed, tree.job})) {
                std::fprintf(stderr, "the two copies of %s differ after run %d\n", tree.name.c_str(), run + 1);
                status = 1;
            }
        }
        if (status == 0 && options.backups) {
            // The way there and back once more, with backups (kept apart, removed after).
            for (int turn = 0; turn < 2; ++turn, forward = !forward) {
                SyncAll(base);
                const bench::Stopwatch watch;
                RunJob(tree.job, forward ? tree.word : kOther, forward ? kOther : tree.word, options.workers, true);
                bestBackups = std::min(bestBackups, watch.wallMs() / 1e3);
                plat::waitForLateCloses();
                DeleteDirectory(plat::decodePath(QByteArray::fromStdString(tree.job + "/_$pelluskbackup")));
            }
        }
        if (status == 0) {
            const double ratio = bestJob / bestSed;
            std::printf("%-16s %9lld %9d %9.3f %9.3f %11.3f %8.2f %8.2f%s", tree.name.c_str(), tree.files, changed,
                        bestSed, bestJob, bestFreed, ratio, 1.0, ratio <= 1.0 ? "" : "  (over)");
            if (options.backups)
                std::printf("  %14.3f", bestBackups);
            std::printf("\n");
            std::fflush(stdout);
        }
        if (status == 0 && options.statusCalls) {
            char self[4096];
            const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
            self[std::max<ssize_t>(length, 0)] = '\0';
            const std::string from = forward ? tree.word : kOther, to = forward ? kOther : tree.word;
            const long long ours = StatusCalls({self, "--job-once", tree.job, from, to});
            const long long theirs = StatusCalls({"sh", "-c", SedScript(tree.sed, from, to)});
            std::printf("%-16s status calls per file of the tree: job %.2f (goal: at most 3), grep and sed %.2f\n",
                        tree.name.c_str(), double(ours) / double(tree.files), double(theirs) / double(tree.files));
        }
        DeleteDirectory(plat::decodePath(QByteArray::fromStdString(tree.sed)));
        DeleteDirectory(plat::decodePath(QByteArray::fromStdString(tree.job)));
        if (status != 0)
            break;
    }
    std::printf("job: %d workers, no backups; sed: grep -rlIZ | xargs -0 sed -i, then sync -f; ratio = job wall time "
                "/ sed wall time, best of %d\n",
                options.workers, options.runs);
    DeleteDirectory(plat::decodePath(QByteArray::fromStdString(base)));
    return options.once ? status : bench::AlsoOnTwoCores(argv, status);
}
