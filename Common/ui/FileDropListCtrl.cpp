/*
 * Makes a report list take dropped files and builds its rows from them. Drag events are answered
 * by whether they carry local paths; a drop hands its paths to OnDropFiles, which resolves each
 * through GetShortcutTarget, splits the result into name and folder and inserts a row. That a row
 * is dimmed is stored in its item under a private data role, from which IsItemCut reads it back.
 */
#include "Common/ui/FileDropListCtrl.h"

#include "Common/ui/DroppedFiles.h"
#include "platform/DesktopFile.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "Common/files/FileHelpers.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHeaderView>

namespace {

constexpr int kCutRole = Qt::UserRole + 1;

} // namespace

CFileDropListCtrl::CFileDropListCtrl(QWidget* parent) : ReportListCtrl(parent)
{
    setAcceptDrops(true);
    // An item view gets its drag events through the viewport, which therefore has to accept drops
    // as well.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

bool CFileDropListCtrl::AcceptsDrop(const QMimeData* data)
{
    return !DroppedFilePaths(data).isEmpty();
}

void CFileDropListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void CFileDropListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFileDrag(event);
}

void CFileDropListCtrl::dropEvent(QDropEvent* event)
{
    const QStringList paths = TakeDroppedFiles(event);
    if (!paths.isEmpty())
        OnDropFiles(paths);
}

void CFileDropListCtrl::OnDropFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Fixed for the whole drop: a, b and c dropped on two rows end up as c, b, a in rows 2 to 4.
    const int p = GetItemCount();
    const QFileIconProvider icons;
    for (const QString& path : paths) {
        QString listed = path;
        const QString target = GetShortcutTarget(path);
        if (!target.isEmpty())
            listed = target;
        // "/home/u/a.txt" splits into "a.txt" and "/home/u/". Without a slash the index is -1,
        // which leaves the whole text as name and an empty folder.
        const qsizetype slash = listed.lastIndexOf(u'/');
        const QString name = listed.mid(slash + 1);
        const QString folder = listed.left(slash + 1);

        // Icon and hidden state belong to the dropped entry itself, a shortcut included.
        const QFileInfo dropped(path);
        const bool cut = dropped.fileName().startsWith(u'.');
        QIcon icon = icons.icon(dropped);
        if (cut && !icon.isNull())
            icon = QIcon(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16), QIcon::Disabled));
        const int row = InsertItem(p, name, icon);
        if (row < 0)
            continue;
        QTreeWidgetItem* item = topLevelItem(row);
        item->setData(0, kCutRole, cut);
        if (cut)
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        SetItemText(row, 1, folder);
    }
    resizeColumnToContents(0);
    if (columnCount() > 1)
        resizeColumnToContents(1);
    // The new rows are p to p + n - 1: bring the last, then the first of them into view.
    EnsureVisible(p + int(paths.size()) - 1);
    EnsureVisible(p);
}

QString CFileDropListCtrl::GetShortcutTarget(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString linked = plat::linkTarget(path);
    // A relative target is joined to the folder of the link itself: "../c" found in /a/b becomes
    // "/a/b/../c" before it is normalized.
    if (!linked.isEmpty())
        return linked.startsWith(u'/') ? plat::normalizePath(linked) : plat::normalizePath(plat::parentPath(plat::absolutePath(path)) + u'/' + linked);
    // Type 1 is a file, so a folder whose name ends in ".desktop" is no shortcut.
    if (!path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive) || GetPathType(path) != 1)
        return {};
    plat::DesktopEntry entry;
    if (!plat::readDesktopFile(path, entry))
        return {};
    if (entry.type == QStringLiteral("Link")) {
        const QUrl url(entry.url);
        return url.isLocalFile() ? WithoutTrailingSeparator(plat::localFileOfUrl(url)) : QString();
    }
    if (entry.type == QStringLiteral("Application") && !entry.program.isEmpty()) {
        // A program with a relative folder, such as "bin/x", yields no target; the row then lists
        // the .desktop file itself.
        if (entry.program.contains(u'/'))
            return entry.program.startsWith(u'/') ? entry.program : QString();
        return QStandardPaths::findExecutable(entry.program);
    }
    return {};
}

bool CFileDropListCtrl::IsItemCut(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->data(0, kCutRole).toBool();
}
