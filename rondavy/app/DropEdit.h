#pragma once
// CDropEdit: an edit of the resource compare dialog that takes one path dropped from a file
// manager. Only the first dropped item counts; when it names an existing folder or regular
// file it becomes the edit's path; anything else is ignored without a message. A path is shown as
// the suite shows names (a byte that is not UTF-8 as "\xFE", never as U+FFFD) and kept, so that
// what is read back is the file shown, byte for byte.
#include <QtWidgets/QLineEdit>

namespace rondavy {

class CDropEdit : public QLineEdit {
public:
    explicit CDropEdit(QWidget* parent = nullptr);
    /// The drop of paths in the drop's order, as dropEvent hands them on.
    void OnDropFiles(const QStringList& paths);
    /// Shows path.
    void SetPath(const QString& path);
    /// The path shown: the one last put there while the text is still its display, else the
    /// text as typed.
    QString Path() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_path;
};

} // namespace rondavy
