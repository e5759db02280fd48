// bench_folder_load: how long an expand-all load and compare (by size and time) of two folder
// trees takes, against the floor of what merely listing them costs (`find` printing size and
// time of every entry), at several tree sizes, with the memory the loaded tree takes.
//
//   bench_folder_load [--flat] [files per side ...]      (default: 10000 50000 100000)
//
// --flat puts every file of a side into one folder instead of five levels, which shows the cost
// of very wide folders (the per-folder indexes).
//
// The trees are made in a temporary folder below $TMPDIR and removed at the end. Each figure is
// the best of three runs over a warm file-system cache.
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/TreeItem.h"

#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr time_t kBaseTime = 1700000000;

class BenchHost : public CFolderCompareHost {
public:
    RootFolders folders;
    std::vector<struct_TreeItem*> rows;
    RootFolders* GetRootFolders() override { return &folders; }
    void ClearListAndColumns() override { rows.clear(); }
    void FillListFromTree(struct_TreeItem* first, bool) override
    {
        rows.clear();
        CollectTreeRows(first, rows);
    }
    void DeleteListRow(int row, const struct_TreeItem*) override { rows.erase(rows.begin() + row); }
    bool ListHasRows() const override { return !rows.empty(); }
    int GetFirstSelectedRow() const override { return -1; }
    void SelectOnlyRow(int) override {}
};

bool writeFile(const QByteArray& path, qint64 size, time_t mtime)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    char buffer[256];
    for (qint64 i = 0; i < size && i < qint64(sizeof buffer); ++i)
        buffer[i] = static_cast<char>('a' + i % 26);
    bool ok = ::write(fd, buffer, static_cast<size_t>(size)) == size;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ok = ::futimens(fd, times) == 0 && ok;
    ::close(fd);
    return ok;
}

// File i lives at d<i/10000 %10>/d<..>/d<..>/d<i/10 %10>/file<i>.dat: five levels, ten folders per
// folder, ten files per leaf folder (flat: all in the root). One pair in ten differs (half by
// size, half by time), one in fifty is only on the left and one in fifty only on the right.
bool buildTrees(const QString& leftRoot, const QString& rightRoot, int files, bool flat)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = flat ? QString()
                                    : QStringLiteral("/d%1/d%2/d%3/d%4").arg(i / 10000 % 10).arg(i / 1000 % 10).arg(i / 100 % 10).arg(i / 10 % 10);
        const QString name = QStringLiteral("/file%1.dat").arg(i);
        const bool onLeft = i % 50 != 17;
        const bool onRight = i % 50 != 7;
        const qint64 size = 20 + i % 100;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 && !onLeft) || (side == 1 && !onRight))
                continue;
            const QString root = side == 0 ? leftRoot : rightRoot;
            if ((i % 10 == 0 || (flat && i < 2)) && !QDir().mkpath(root + folder))
                return false;
            const bool differs = side == 1 && i % 10 == 3;
            const qint64 fileSize = differs && i % 20 == 3 ? size + 1 : size;
            const time_t mtime = differs && i % 20 == 13 ? kBaseTime + 120 : kBaseTime;
            if (!writeFile(plat::encodePath(root + folder + name), fileSize, mtime))
                return false;
        }
    }
    return true;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The listing floor: find printing size and time of every entry, its output thrown away.
double timeFind(const QString& leftRoot, const QString& rightRoot)
{
    const int saved = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::fflush(stdout);
    ::dup2(devNull, STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    QString error;
    const int result = plat::runAndWait(QStringLiteral("find"), {leftRoot, rightRoot, QStringLiteral("-printf"), QStringLiteral("%s %T@\n")},
                                        {}, &error);
    const auto end = std::chrono::steady_clock::now();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(devNull);
    if (result != 0)
        std::fprintf(stderr, "find failed (%d): %s\n", result, qPrintable(error));
    return seconds(end - start);
}

long maxRssKb()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct LoadResult {
    double seconds = 0;
    size_t records = 0;
    size_t heapBytes = 0;
    int different = 0, leftOnly = 0, rightOnly = 0, same = 0;
};

LoadResult timeLoad(const QString& leftRoot, const QString& rightRoot)
{
    DisplayFilter filter;
    BenchHost host;
    host.folders.m_strFiles[0] = leftRoot;
    host.folders.m_strFiles[1] = rightRoot;
    host.folders.m_nNextFile = 2;
    LoadResult result;
    const size_t heapBefore = ::mallinfo2().uordblks;
    {
        CFolderCompareModel model(host, filter);
        model.m_nShowVersion = 0;
        model.m_nCompareTimestamp = 1;
        model.m_nShowSize = 1;
        model.m_nCrcMode = 0;
        model.m_bReadWholeTree = true;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = model.LoadAndFillList(leftRoot, rightRoot, false);
        result.seconds = seconds(std::chrono::steady_clock::now() - start);
        if (!loaded)
            std::fprintf(stderr, "load failed\n");
        result.heapBytes = ::mallinfo2().uordblks - heapBefore;
        result.records = host.rows.size();
        for (const struct_TreeItem* item : host.rows) {
            if (item->nType != TREEITEM_FILE)
                continue;
            switch (item->nStatus) {
            case STATUS_FILE_SAME: ++result.same; break;
            case STATUS_FILE_DIFF: ++result.different; break;
            case STATUS_FILE_LEFT: ++result.leftOnly; break;
            case STATUS_FILE_RIGHT: ++result.rightOnly; break;
            default: break;
            }
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    bool flat = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--flat")
            flat = true;
        else
            sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    }
    if (sizes.empty())
        sizes = {10000, 50000, 100000};

    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX"));
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("layout: %s\n", flat ? "flat (one folder per side)" : "five levels, ten entries per folder");
    std::printf("%9s %9s %9s %9s %7s %10s %10s %11s %11s\n", "files", "records", "find s", "load s", "ratio",
                "us/record", "heap B/rec", "rss0 MB", "rss MB");
    struct Row {
        int files;
        double perRecordUs;
    };
    std::vector<Row> scaling;
    for (int files : sizes) {
        const QString leftRoot = base.path() + QStringLiteral("/%1/L").arg(files);
        const QString rightRoot = base.path() + QStringLiteral("/%1/R").arg(files);
        if (!buildTrees(leftRoot, rightRoot, files, flat)) {
            std::fprintf(stderr, "could not build the trees\n");
            return 1;
        }
        timeFind(leftRoot, rightRoot);   // warm the cache
        double floor = 1e9, load = 1e9;
        LoadResult last;
        const long rssBefore = maxRssKb();
        for (int run = 0; run < kRuns; ++run) {
            floor = std::min(floor, timeFind(leftRoot, rightRoot));
            last = timeLoad(leftRoot, rightRoot);
            load = std::min(load, last.seconds);
        }
        const long rssAfter = maxRssKb();
        std::printf("%9d %9zu %9.3f %9.3f %7.2f %10.2f %10.0f %11.1f %11.1f\n", files, last.records, floor, load,
                    load / floor, load * 1e6 / double(last.records), double(last.heapBytes) / double(last.records),
                    rssBefore / 1024.0, rssAfter / 1024.0);
        std::printf("          statuses: %d identical, %d different, %d left only, %d right only\n", last.same,
                    last.different, last.leftOnly, last.rightOnly);
        std::fflush(stdout);
        scaling.push_back({files, load * 1e6 / double(last.records)});
        QDir(base.path() + QStringLiteral("/%1").arg(files)).removeRecursively();
    }
    if (scaling.size() > 1) {
        std::printf("scaling (time per record against the smallest run; 1.00 is linear):");
        for (const Row& row : scaling)
            std::printf(" %d: %.2f", row.files, row.perRecordUs / scaling.front().perRecordUs);
        std::printf("\n");
    }
    return 0;
}
