// bench_copy_tree: Copy to Right of one folder tree (10,000 files, 1 GiB in all, by default) in
// the folder view, against `cp -a` of the same tree, measured in one run over the same warm
// file-system cache. Prints both times and their ratio (cp time / view time: 1.0 is as fast as
// cp, above 1 faster).
//
// The two copies take turns, three times each, and each starts after a sync with nothing of the
// other copy left to write back (a copy that follows another one by a second would otherwise pay
// for writing back the first one's data); the best time of each counts.
//
//   bench_copy_tree [files (default 10000)] [MiB in all (default 1024)]
//
// The tree, the registry and the program's temporary files live in a temporary folder below
// $TMPDIR that is removed at the end; the window is drawn offscreen.
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "bench/BenchSandbox.h"
#include "bench/ui/BenchZandrelApp.h"

#include <QtCore/QDir>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;

bool writeFile(const QByteArray& path, qint64 size, int seed)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QByteArray bytes(size, static_cast<char>('a' + seed % 26));
    bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(size)) == size;
    ::close(fd);
    return ok;
}

bool buildTree(const QString& root, int files, qint64 totalBytes)
{
    const qint64 size = totalBytes / files;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        if (!writeFile(plat::encodePath(folder + QStringLiteral("/f%1.dat").arg(i)), size, i))
            return false;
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
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const qint64 mib = argc > 2 ? std::atoll(argv[2]) : 1024;
    if (files <= 0 || mib <= 0) {
        std::fprintf(stderr, "usage: bench_copy_tree [files] [MiB in all]\n");
        return 2;
    }
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX"));
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    bench::UseSandbox(base.path());

    QApplication app(argc, argv);
    bench::ActAsZandrel();

    const QString leftRoot = base.path() + QStringLiteral("/L");
    const QString rightRoot = base.path() + QStringLiteral("/R");
    const QString cpTarget = base.path() + QStringLiteral("/CP");
    const QString tree = QStringLiteral("/tree");
    std::printf("building a tree of %d files, %lld MiB...\n", files, static_cast<long long>(mib));
    std::fflush(stdout);
    if (!buildTree(leftRoot + tree, files, mib << 20) || !QDir().mkpath(cpTarget)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }

    double cpTime = 1e9, viewTime = 1e9;
    bool same = true;
    for (int run = 0; run < kRuns && same; ++run) {
        ::sync();
        auto start = std::chrono::steady_clock::now();
        const int cpExit = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), leftRoot + tree, cpTarget + tree});
        cpTime = std::min(cpTime, seconds(std::chrono::steady_clock::now() - start));
        if (cpExit != 0) {
            std::fprintf(stderr, "cp -a failed\n");
            return 1;
        }
        QDir(cpTarget + tree).removeRecursively();

        // A right folder of its own each run, so that the copy never meets an earlier one.
        const QString right = rightRoot + QString::number(run);
        if (!QDir().mkpath(right)) {
            std::fprintf(stderr, "no right folder\n");
            return 1;
        }
        DisplayFilter filter;
        CMainFrame frame(filter);
        frame.resize(1200, 800);
        frame.show();
        QCoreApplication::processEvents();
        frame.OpenDocument(leftRoot);
        frame.OpenDocument(right);
        CZandrelView& view = *frame.GetActiveView();
        int row = -1;
        for (int r = 0; r < view.ListModel()->RowCount(); ++r) {
            if (view.GetTreeItem(r)->strName == QLatin1String("tree"))
                row = r;
        }
        if (row < 0) {
            std::fprintf(stderr, "no row for the tree\n");
            return 1;
        }
        view.SelectOnlyRow(row);
        ::sync();
        start = std::chrono::steady_clock::now();
        view.CopySelectedItemsTo(1);
        viewTime = std::min(viewTime, seconds(std::chrono::steady_clock::now() - start));
        same = QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-r"), leftRoot + tree, right + tree}) == 0;
        QDir(right).removeRecursively();
    }
    std::printf("cp -a: %.3f s\nCopy to Right: %.3f s (copy %s)\nratio cp/view: %.2f (1.0 = as fast as cp -a)\n",
                cpTime, viewTime, same ? "identical" : "DIFFERS", cpTime / viewTime);
    return same ? 0 : 1;
}
