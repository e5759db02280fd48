#pragma once
// CFileDropListCtrl: a report list that takes files and folders dragged from a file manager and
// lists each as a row of its name (with the file's icon) in column 0 and its folder, ending in
// "/", in column 1. A shortcut (a .desktop file or a symbolic link) is listed as its target,
// with the icon of the shortcut itself; a hidden entry (a name beginning with ".") is dimmed.
// The owner makes the two columns.
#include "Common/ui/ReportListCtrl.h"

class QMimeData;

class CFileDropListCtrl : public ReportListCtrl {
public:
    explicit CFileDropListCtrl(QWidget* parent = nullptr);

    /// True when a drop of data is taken: it carries at least one local file or folder.
    static bool AcceptsDrop(const QMimeData* data);

    /// Lists the dropped paths: each is inserted at the row count from before the drop, so
    /// that the drop's files end up there in reverse order; then columns 0 and 1 fit their
    /// contents and headings and the new rows are scrolled into view.
    void OnDropFiles(const QStringList& paths);

    /// Target of a shortcut: the file of a link entry (Type=Link with a file: URL) or the
    /// program of an application entry (looked up in PATH when it has no folder) of a .desktop
    /// file, or the target of a symbolic link (absolute). Empty when path is empty, is no
    /// shortcut or its target cannot be had.
    static QString GetShortcutTarget(const QString& path);

    /// The row is shown dimmed (a hidden entry).
    bool IsItemCut(int row) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
