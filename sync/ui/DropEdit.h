#pragma once
// CDropEdit: a folder edit of the synchronisation dialog that takes a folder dropped from a
// file manager. Only the first dropped item counts: an existing folder replaces the text (the
// edit's change notification follows, as for typing) and is handed to the drop handler, which
// the dialog uses to keep the folder in its recent-folders list; a file is refused with a
// message and the text stays; an item that does not exist is ignored.
#include <QtWidgets/QLineEdit>

#include <functional>

class CDropEdit : public QLineEdit {
public:
    explicit CDropEdit(QWidget* parent = nullptr);

    /// Called with the folder after a drop has put it into the edit.
    std::function<void(const QString& folder)> m_onFolderDropped;

    /// The drop of paths (in the drop's order), as dropEvent hands them on.
    void OnDropFiles(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
