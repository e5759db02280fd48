// bench_print_list: how long the PDF of the folder list takes (CPrintListCtrl through the
// list's own PDF writer, both sides, every row), for a list of 10,000 rows and one of ten times
// as many, with the time per 1,000 rows of each: the cost must grow no faster than the rows.
//
//   bench_print_list [rows (default 10000)]
//   bench_print_list --keep PATH [rows]   writes the PDF of that list to PATH once, untimed
//                                        (to compare the pages of two builds)
//
// The list is the folder view's list model over records made in memory (folders of twenty
// files, shown open; one file in ten different, one in twenty on one side only), with the
// columns the view shows by default; one file name in seven is in another script (Cyrillic,
// Greek, Chinese, Arabic, Hebrew, Japanese, Hindi), as names from other languages come. The
// registry and the temporary files live in a temporary folder removed at the end; the PDF work
// file is removed after each run. Each figure is the best of three runs.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "zandrel/report/ui/PrintListCtrl.h"
#include "zandrel/view/FolderListModel.h"
#include "zandrel/view/ZandrelImageList.h"
#include "zandrel/model/TreeItem.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchTwoCores.h"
#include "platform/PathEncoding.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;
constexpr int kFilesPerFolder = 20;
/// The most a PDF of the list may take per 1,000 rows.
constexpr double kGoalMsPerThousand = 20.0;

/// Name stems of the files named in another script.
const char16_t* const kOtherScripts[] = {u"отчёт", u"σχέδιο", u"报告文件", u"تقرير", u"דוח", u"レポート", u"रिपोर्ट"};

struct List {
    std::unique_ptr<struct_TreeItem> root{NewTreeItem()};
    CFolderListModel model;
};

struct_TreeItem* AddRecord(struct_TreeItem* parent, const QString& name, int type, int status, int indent)
{
    struct_TreeItem* item = NewTreeItem();
    item->strName = name;
    item->nType = type;
    item->nStatus = status;
    item->nIndent = indent;
    const bool left = type == TREEITEM_FILE ? status != STATUS_FILE_RIGHT : status != STATUS_DIR_RIGHT;
    const bool right = type == TREEITEM_FILE ? status != STATUS_FILE_LEFT : status != STATUS_DIR_LEFT;
    for (int side = 0; side < 2; ++side) {
        if (!(side == 0 ? left : right))
            continue;
        item->strPath[side] = side == 0 ? QStringLiteral("/left/tree") : QStringLiteral("/right/tree");
        if (type == TREEITEM_FILE) {
            item->strTime[side] = QStringLiteral("11/14/2023 22:13:20");
            item->strSize[side] = QString::number(1000 + name.size() * 37);
        }
    }
    return InsertTreeItem(item, parent);
}

/// rows rows: folders on both sides, each open with its files below it.
void Fill(List& list, int rows)
{
    AddRecord(list.root.get(), QStringLiteral(".."), TREEITEM_FOLDER, STATUS_DIR_BOTH, 0);
    int made = 0;
    for (int folderNumber = 0; made < rows; ++folderNumber) {
        struct_TreeItem* folder = AddRecord(list.root.get(), QStringLiteral("folder%1").arg(folderNumber, 5, 10, QLatin1Char('0')),
                                            TREEITEM_FOLDER, STATUS_DIR_BOTH, 1);
        ++made;
        for (int i = 0; i < kFilesPerFolder && made < rows; ++i, ++made) {
            const int status = made % 20 == 0 ? STATUS_FILE_LEFT : made % 10 == 0 ? STATUS_FILE_DIFF : STATUS_FILE_SAME;
            const QString stem = made % 7 == 3 ? QString::fromUtf16(kOtherScripts[(made / 7) % std::size(kOtherScripts)])
                                               : QStringLiteral("file");
            AddRecord(folder, stem + QStringLiteral("%1.dat").arg(made, 7, 10, QLatin1Char('0')), TREEITEM_FILE, status, 2);
            for (int side = 0; side < 2; ++side) {
                folder->bHasChildren[side] = true;
                folder->bExpanded[side] = true;
            }
        }
    }
    std::vector<struct_TreeItem*> items;
    CollectTreeRows(list.root->pFirstChild, items);
    std::vector<CFolderListModel::Row> rowsOfList;
    rowsOfList.reserve(items.size());
    for (struct_TreeItem* item : items)
        rowsOfList.push_back(CFolderListModel::MakeRow(item));
    std::vector<ListColumn> columns;
    for (int side = 0; side < 2; ++side) {
        columns.push_back({side, ListColumnKind::Name, QStringLiteral("Filename"), 300, Qt::AlignLeft});
        columns.push_back({side, ListColumnKind::Time, QStringLiteral("Timestamp"), 100, Qt::AlignLeft});
        columns.push_back({side, ListColumnKind::Size, QStringLiteral("Size"), 80, Qt::AlignRight});
    }
    list.model.SetColumns(std::move(columns));
    list.model.ResetRows(std::move(rowsOfList));
}

struct Run {
    double seconds = 0;
    long long bytes = 0;
};

/// The printer set as the folder view sets it.
void SetUp(CPrintListCtrl& ctrl, const List& list)
{
    ctrl.m_pList = &list.model;
    ctrl.m_imageList = CreateZandrelImageList();
    ctrl.m_nFontSize = 9;
    ctrl.m_nFooterFontSize = 9;
    ctrl.m_strFooterFont = QStringLiteral("Times New Roman");
    ctrl.m_bRowRule = true;
}

constexpr char16_t kTitle[] = u"/left/tree vs /right/tree";

/// The best of three PDFs of a list of rows rows.
Run TimePdf(int rows)
{
    List list;
    Fill(list, rows);
    CPrintListCtrl ctrl;
    SetUp(ctrl, list);
    Run best{1e30, 0};
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QString::fromUtf16(kTitle), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (path.isEmpty()) {
            std::fprintf(stderr, "bench_print_list: the PDF of %d rows was not written\n", rows);
            std::exit(1);
        }
        struct stat info {};
        const QByteArray bytes = plat::encodePath(path);
        ::stat(bytes.constData(), &info);
        ::unlink(bytes.constData());
        if (seconds < best.seconds)
            best = {seconds, static_cast<long long>(info.st_size)};
    }
    return best;
}

/// The PDF of a list of rows rows, moved to target: 0, or 1 when it was not written.
int KeepPdf(int rows, const QString& target)
{
    List list;
    Fill(list, rows);
    CPrintListCtrl ctrl;
    SetUp(ctrl, list);
    const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QString::fromUtf16(kTitle), 0);
    QFile::remove(target);
    if (path.isEmpty() || !QFile::copy(path, target)) {
        std::fprintf(stderr, "bench_print_list: the PDF of %d rows was not written to %s\n", rows,
                     plat::encodePath(target).constData());
        return 1;
    }
    QFile::remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc > 2 && std::string_view(argv[1]) == "--keep";
    const int rowsArg = keep ? 3 : 1;
    const int rows = argc > rowsArg ? std::max(1, std::atoi(argv[rowsArg])) : 10000;
    // The target is taken as given, before the sandbox changes the working folders' meaning.
    const QString keptPdf = keep ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "bench_print_list: no temporary folder\n");
        return 1;
    }
    bench::UseSandbox(sandbox.path());
    QApplication app(argc, argv);
    if (keep)
        return KeepPdf(rows, keptPdf);

    bench::PrintCoresHeading();
    std::printf("PDF of the folder list (both sides, every row), best of %d runs\n", kRuns);
    std::printf("%10s %10s %12s %14s %12s %10s\n", "rows", "seconds", "ms/1000 rows", "PDF bytes", "ratio", "vs goal");
    double perThousandAtOne = 0;
    for (const int factor : {1, 10}) {
        const int count = rows * factor;
        const Run run = TimePdf(count);
        const double perThousand = run.seconds * 1000.0 * 1000.0 / count;
        if (factor == 1)
            perThousandAtOne = perThousand;
        std::printf("%10d %10.3f %12.2f %14lld %12.2f %10.2f\n", count, run.seconds, perThousand, run.bytes,
                    perThousandAtOne > 0 ? perThousand / perThousandAtOne : 0.0, perThousand / kGoalMsPerThousand);
        std::fflush(stdout);
    }
    std::printf("(ratio: time per 1,000 rows against the first list, about 1 when the cost grows with the rows;\n"
                " vs goal: time per 1,000 rows against the goal of %.0f ms, at most 1 when it is met)\n",
                kGoalMsPerThousand);
    return bench::AlsoOnTwoCores(argv, 0);
}
