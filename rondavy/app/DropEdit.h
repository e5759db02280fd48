#pragma once
// CDropEdit: an edit of the resource compare dialog that takes one path dropped from a file
// manager. Only the first dropped item counts; when it names an existing folder or regular
// file it becomes the edit's text; anything else is ignored without a message.
#include <QtWidgets/QLineEdit>

namespace rondavy {

class CDropEdit : public QLineEdit {
public:
    explicit CDropEdit(QWidget* parent = nullptr);
    /// The drop of paths in the drop's order, as dropEvent hands them on.
    void OnDropFiles(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace rondavy
