/*
 * Turns a file drop on a line edit into a new folder text. The drag events decide whether the drop
 * is offered at all, dropEvent extracts the paths, and OnDropFiles acts on how they are
 * classified.
 */
#include "sync/ui/DropEdit.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/ui/DropCombo.h"
#include "Common/ui/DroppedFiles.h"

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>

CDropEdit::CDropEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

void CDropEdit::OnDropFiles(const QStringList& paths)
{
    QString folder;
    switch (ClassifyFolderDrop(paths, folder)) {
    case FolderDropAction::TakeFolder:
        setText(folder);
        // The handler is optional and runs after setText. It is called even when the same folder
        // is dropped again, where setText sends no change signal.
        if (m_onFolderDropped)
            m_onFolderDropped(folder);
        break;
    case FolderDropAction::RefuseFile:
        AppMessageBox(QString::fromUtf16(kDroppedFileRefused), MB_ICONERROR);
        break;
    case FolderDropAction::Ignore:
        break;
    }
}

void CDropEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Only files are taken: a dragged text would otherwise be typed into the edit.
    AcceptFileDrag(event);
}

void CDropEdit::dragMoveEvent(QDragMoveEvent* event)
{
    // Move events are answered like the enter event; QLineEdit's own handler would accept text
    // here.
    AcceptFileDrag(event);
}

void CDropEdit::dropEvent(QDropEvent* event)
{
    const QStringList paths = TakeDroppedFiles(event);
    if (!paths.isEmpty())
        OnDropFiles(paths);
}
