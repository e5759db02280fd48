#include "sync/ui/DropEdit.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/ui/DroppedFiles.h"

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>

CDropEdit::CDropEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

void CDropEdit::OnDropFiles(const QStringList& paths)
{
    if (paths.isEmpty() || !PathExists(paths.first()))
        return;
    const QString& path = paths.first();
    if (!IsDirectory(path)) {
        AppMessageBox(QStringLiteral("The dropped item is a file.\nSince only folder is accepted, it will be ignored."),
                      MB_ICONERROR);
        return;
    }
    setText(path);
    if (m_onFolderDropped)
        m_onFolderDropped(path);
}

void CDropEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Only files are taken: a dragged text would otherwise be typed into the edit.
    if (DroppedFilePaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void CDropEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (DroppedFilePaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void CDropEdit::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}
