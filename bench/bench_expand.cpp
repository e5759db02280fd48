// bench_expand: how long expanding (and collapsing) one folder of many entries takes in the
// folder view, with two trees of 100,000 files loaded: the read of both sides, the compare of
// every pair (sizes and the checksum of the first blocks, the program's defaults), the status
// pass and the insertion of the rows into the list, under the progress window, as Enter does it.
//
//   bench_expand [entries in the folder (default 10000)] [files per side (default 100000)]
//
// The trees, the registry and the program's temporary files live in a temporary folder below
// $TMPDIR that is removed at the end; the window is drawn offscreen. Each figure is the best of
// three runs over a warm file-system cache.
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "bench/BenchSandbox.h"
#include "bench/ui/BenchZandrelApp.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;
constexpr time_t kBaseTime = 1700000000;

bool writeFile(const QByteArray& path, qint64 size, char fill, time_t mtime)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray bytes(size, fill);
    bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(size)) == size;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ok = ::futimens(fd, times) == 0 && ok;
    ::close(fd);
    return ok;
}

// File i of a side: the first bigFolder files in "big", the others in folders of a thousand.
// One pair in ten differs (by content of the same size), one in fifty is on one side only.
bool buildTrees(const QString& leftRoot, const QString& rightRoot, int files, int bigFolder)
{
    for (const QString& root : {leftRoot, rightRoot}) {
        if (!QDir().mkpath(root + QStringLiteral("/big")))
            return false;
    }
    for (int i = 0; i < files; ++i) {
        const QString folder = i < bigFolder ? QStringLiteral("/big") : QStringLiteral("/d%1").arg((i - bigFolder) / 1000, 3, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("/file%1.dat").arg(i);
        const qint64 size = 20 + i % 200;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 && i % 50 == 17) || (side == 1 && i % 50 == 7))
                continue;
            const QString root = side == 0 ? leftRoot : rightRoot;
            if (i >= bigFolder && (i - bigFolder) % 1000 == 0 && !QDir().mkpath(root + folder))
                return false;
            const char fill = side == 1 && i % 10 == 3 ? 'b' : 'a';
            if (!writeFile(plat::encodePath(root + folder + name), size, fill, kBaseTime))
                return false;
        }
    }
    return true;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int bigFolder = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (bigFolder <= 0 || files < bigFolder) {
        std::fprintf(stderr, "usage: bench_expand [entries in the folder] [files per side]\n");
        return 2;
    }

    // Everything the program writes goes below one temporary folder: its registry, its log and
    // temporary files, and the trees.
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;

    QApplication app(argc, argv);
    bench::ActAsZandrel();

    const QString leftRoot = base.path() + QStringLiteral("/L");
    const QString rightRoot = base.path() + QStringLiteral("/R");
    std::printf("building two trees of %d files, %d of them in one folder...\n", files, bigFolder);
    std::fflush(stdout);
    if (!buildTrees(leftRoot, rightRoot, files, bigFolder)) {
        std::fprintf(stderr, "could not build the trees\n");
        return 1;
    }

    DisplayFilter filter;
    CMainFrame frame(filter);
    frame.resize(1200, 800);
    frame.show();
    QCoreApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    frame.OpenDocument(leftRoot);
    frame.OpenDocument(rightRoot);
    const double load = seconds(std::chrono::steady_clock::now() - start);
    CZandrelView& view = *frame.GetActiveView();

    auto bigRow = [&] {
        for (int row = 0; row < view.ListModel()->RowCount(); ++row) {
            if (view.GetTreeItem(row)->strName == QLatin1String("big"))
                return row;
        }
        return -1;
    };
    const int row = bigRow();
    if (row < 0) {
        std::fprintf(stderr, "no row for the folder\n");
        return 1;
    }

    double expand = 1e9, collapse = 1e9;
    int rowsAfterExpand = 0;
    for (int run = 0; run <= kRuns; ++run) {
        start = std::chrono::steady_clock::now();
        view.ENTERkeyOnThisItemID(row);
        QCoreApplication::processEvents();
        const double expanded = seconds(std::chrono::steady_clock::now() - start);
        rowsAfterExpand = view.ListModel()->RowCount();
        start = std::chrono::steady_clock::now();
        view.ENTERkeyOnThisItemID(row);
        QCoreApplication::processEvents();
        const double collapsed = seconds(std::chrono::steady_clock::now() - start);
        if (run == 0)
            continue;   // the first run warms the file-system cache
        expand = std::min(expand, expanded);
        collapse = std::min(collapse, collapsed);
    }
    std::printf("top level of both roots loaded in %.3f s (%d rows)\n", load, view.ListModel()->RowCount());
    std::printf("expanding the folder of %d entries: %.3f s (%d rows shown), collapsing it: %.3f s\n", bigFolder,
                expand, rowsAfterExpand, collapse);
    return 0;
}
