// bench_copy_tree: Copy to Right of one folder tree (10,000 files, 1 GiB in all, by default) in
// the folder view, against `cp -a` of the same tree, measured in one run over the same warm
// file-system cache. Prints both wall times and their ratio (cp time / view time: 1.0 is as fast
// as cp, above 1 faster), and beside them the processor time (user and system) each spent: cp's
// as a waited-for child, the view's as the whole process (all its threads) over the copy. On a
// shared machine the wall clock also holds waiting for others; the processor time is the copy's
// own cost.
//
// The view copies the tree twice: with the tree's row closed, and with the tree shown expanded
// by the display filter's expand-all (a row for every file and folder, each written again as
// its item is copied), the second showing what the list's updates cost on a big copy. The
// expanded copy is then deleted again from the view, the tree shown expanded beside an empty
// folder and every file's row selected (each row goes as its file is deleted), against
// `rm -rf` of a copy of it.
//
// The copies take turns, three times each, and each starts after a sync with nothing of the
// other copies left to write back (a copy that follows another one by a second would otherwise
// pay for writing back the first one's data); the best time of each counts.
//
//   bench_copy_tree [files (default 10000)] [MiB in all (default 1024)]
//
// The tree, the registry and the program's temporary files live in a temporary folder below
// $TMPDIR that is removed at the end; the window is drawn offscreen.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"
#include "bench/ui/BenchZandrelApp.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/DialogHook.h"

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
#include <sys/resource.h>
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

// User and system time of this process (RUSAGE_SELF, every thread) or of its children that were
// waited for (RUSAGE_CHILDREN), in seconds.
double processorSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// Wall and processor time of one piece of work, measured from construction to done().
struct Timing {
    explicit Timing(int who) : m_who(who), m_start(std::chrono::steady_clock::now()), m_cpu(processorSeconds(who)) {}
    void done(double& bestWall, double& bestCpu) const
    {
        bestWall = std::min(bestWall, seconds(std::chrono::steady_clock::now() - m_start));
        bestCpu = std::min(bestCpu, processorSeconds(m_who) - m_cpu);
    }

private:
    int m_who;
    std::chrono::steady_clock::time_point m_start;
    double m_cpu;
};

// The best of a Copy to Right's runs, and the rows the list showed.
struct ViewCopy {
    double wall = 1e9;
    double cpu = 1e9;
    int rows = 0;
};

// The display filter with every folder of both trees open at the load (expand-all), or none.
DisplayFilter filterOf(bool expanded)
{
    DisplayFilter filter;
    if (expanded) {
        filter.m_bFilterOn = true;
        filter.m_bExpandAll = true;
        filter.m_nFilterFlags = FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT;
    }
    return filter;
}

// The frame shown (offscreen) on the two folders; its view.
CZandrelView& openFrame(CMainFrame& frame, const QString& left, const QString& right)
{
    frame.resize(1200, 800);
    frame.show();
    QCoreApplication::processEvents();
    frame.OpenDocument(left);
    frame.OpenDocument(right);
    return *frame.GetActiveView();
}

// One Copy to Right of the tree's row into the empty folder right, in a frame of its own: with
// the tree's row closed, or with every folder open by the display filter's expand-all (a row for
// every file, each of which the copy writes again as it copies the file). False without a row
// for the tree.
bool viewCopy(const QString& leftRoot, const QString& right, bool expanded, ViewCopy& best)
{
    DisplayFilter filter = filterOf(expanded);
    CMainFrame frame(filter);
    CZandrelView& view = openFrame(frame, leftRoot, right);
    int row = -1;
    for (int r = 0; r < view.ListModel()->RowCount(); ++r) {
        if (view.GetTreeItem(r)->strName == QLatin1String("tree"))
            row = r;
    }
    if (row < 0) {
        std::fprintf(stderr, "no row for the tree\n");
        return false;
    }
    best.rows = view.ListModel()->RowCount();
    view.SelectOnlyRow(row);
    ::sync();
    const Timing viewRun(RUSAGE_SELF);
    view.CopySelectedItemsTo(1);
    // The list's own updates after the copy are part of it.
    QCoreApplication::processEvents();
    viewRun.done(best.wall, best.cpu);
    return true;
}

// The best of the deletes' runs, the rows they selected, and rm -rf's best.
struct ViewDelete {
    double wall = 1e9;
    double cpu = 1e9;
    int rows = 0;
    double rmWall = 1e9;
    double rmCpu = 1e9;
};

// Delete of every file of the tree in folder for good (no undo copy), the tree shown expanded
// beside the empty folder empty and every file's row selected: each row goes as its file is
// deleted. The delete's questions are answered Yes. False when a file is left.
bool viewDelete(const QString& folder, const QString& empty, ViewDelete& best)
{
    DisplayFilter filter = filterOf(true);
    CMainFrame frame(filter);
    CZandrelView& view = openFrame(frame, folder, empty);
    const CFolderListModel& list = *view.ListModel();
    // The file rows of a folder follow each other: a range for each run of them.
    QItemSelection files;
    for (int row = 0; row < list.RowCount();) {
        if (view.GetTreeItem(row)->nType != TREEITEM_FILE) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < list.RowCount() && view.GetTreeItem(row)->nType == TREEITEM_FILE)
            ++row;
        files.select(list.index(first, 0), list.index(row - 1, list.columnCount() - 1));
    }
    view.selectionModel()->select(files, QItemSelectionModel::ClearAndSelect);
    best.rows = view.GetSelectedItemCount();
    const plat::DialogAnswerHook previous =
        plat::setDialogAnswerHook([](const plat::DialogRequest&) -> std::optional<int> { return IDYES; });
    ::sync();
    const Timing viewRun(RUSAGE_SELF);
    view.DeleteSelectedItems(0, true);
    QCoreApplication::processEvents();
    viewRun.done(best.wall, best.cpu);
    plat::setDialogAnswerHook(previous);
    QProcess find;
    find.start(QStringLiteral("find"), {folder, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return find.exitCode() == 0 && find.readAllStandardOutput().isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    int files = 0;
    qint64 mib = 0;
    if (!bench::TreeSizeArguments(argc, argv, "bench_copy_tree", files, mib))
        return 2;
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;

    QApplication app(argc, argv);
    bench::ActAsZandrel();

    const QString leftRoot = base.path() + QStringLiteral("/L");
    const QString rightRoot = base.path() + QStringLiteral("/R");
    const QString cpTarget = base.path() + QStringLiteral("/CP");
    const QString tree = QStringLiteral("/tree");
    bench::PrintCoresHeading();
    std::printf("building a tree of %d files, %lld MiB...\n", files, static_cast<long long>(mib));
    std::fflush(stdout);
    if (!buildTree(leftRoot + tree, files, mib << 20) || !QDir().mkpath(cpTarget)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }

    double cpTime = 1e9, cpCpu = 1e9;
    ViewCopy closed, expanded;
    ViewDelete deleted;
    bool same = true;
    bool allDeleted = true;
    for (int run = 0; run < kRuns && same; ++run) {
        ::sync();
        const Timing cpRun(RUSAGE_CHILDREN);
        const int cpExit = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), leftRoot + tree, cpTarget + tree});
        cpRun.done(cpTime, cpCpu);
        if (cpExit != 0) {
            std::fprintf(stderr, "cp -a failed\n");
            return 1;
        }
        QDir(cpTarget + tree).removeRecursively();

        // A right folder of its own each copy, so that the copy never meets an earlier one.
        for (ViewCopy* copy : {&closed, &expanded}) {
            const QString right = rightRoot + QString::number(run) + (copy == &expanded ? QStringLiteral("e") : QString());
            if (!QDir().mkpath(right)) {
                std::fprintf(stderr, "no right folder\n");
                return 1;
            }
            if (!viewCopy(leftRoot, right, copy == &expanded, *copy))
                return 1;
            same = same && QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-r"), leftRoot + tree, right + tree}) == 0;
            if (copy == &expanded) {
                // The copy is deleted again from the view, and a copy of it by rm -rf.
                const QString empty = right + QStringLiteral("-empty");
                const QString rmCopy = cpTarget + QStringLiteral("/rm");
                if (!QDir().mkpath(empty)
                    || QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), right + tree, rmCopy}) != 0) {
                    std::fprintf(stderr, "could not make the trees to delete\n");
                    return 1;
                }
                ::sync();
                const Timing rmRun(RUSAGE_CHILDREN);
                const int rmExit = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), rmCopy});
                rmRun.done(deleted.rmWall, deleted.rmCpu);
                allDeleted = rmExit == 0 && viewDelete(right, empty, deleted) && allDeleted;
                QDir(empty).removeRecursively();
            }
            QDir(right).removeRecursively();
        }
    }
    const char* copied = same ? "identical" : "DIFFERS";
    std::printf("cp -a: %.3f s (processor %.3f s)\n"
                "Copy to Right: %.3f s (processor %.3f s) (copy %s)\n"
                "ratio cp/view: %.2f wall, %.2f processor (1.0 = as fast as cp -a)\n"
                "Copy to Right, the tree shown expanded (%d rows): %.3f s (processor %.3f s) (copy %s)\n"
                "ratio cp/view, expanded: %.2f wall, %.2f processor\n",
                cpTime, cpCpu, closed.wall, closed.cpu, copied, cpTime / closed.wall, cpCpu / closed.cpu, expanded.rows,
                expanded.wall, expanded.cpu, copied, cpTime / expanded.wall, cpCpu / expanded.cpu);
    std::printf("rm -rf of the copy: %.3f s (processor %.3f s)\n"
                "Delete of the copy's files, every file's row selected (%d rows): %.3f s (processor %.3f s) (%s)\n"
                "ratio rm/view, delete: %.2f wall, %.2f processor\n",
                deleted.rmWall, deleted.rmCpu, deleted.rows, deleted.wall, deleted.cpu,
                allDeleted ? "every file gone" : "FILES LEFT", deleted.rmWall / deleted.wall, deleted.rmCpu / deleted.cpu);
    return bench::AlsoOnTwoCores(argv, same && allDeleted ? 0 : 1);
}
