// CSlateEditView: text dragged out of the view is copied or moved, and text dragged over the
// view is shown at its drop place, scrolls the view near its edges and is inserted when
// dropped.
#include "editlib/ui/SlateEditView.h"

#include <QtCore/QMimeData>

Qt::DropActions CSlateEditView::GetDragEffects() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void CSlateEditView::AfterDragOut(Qt::DropAction action)
{
    if (!IsDraggingOut() || action != Qt::MoveAction)
        return;
    // The range moved along with the text inserted by a drop into this same view.
    TextPosition start, end;
    GetDraggedRange(start, end);
    DeleteDraggedText(start, end);
}

Qt::DropAction CSlateEditView::QueryDrop(const QMimeData* data, QPoint point, Qt::KeyboardModifiers modifiers)
{
    if (!data || !data->hasText() || !QueryEditable() || IsDragAndDropDisabled()) {
        HideDropCaret();
        return Qt::IgnoreAction;
    }
    DragScrollStep(point);
    ShowDropCaret(PointToTextPos(point));
    return modifiers & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
}

void CSlateEditView::DragLeft()
{
    HideDropCaret();
}

bool CSlateEditView::DropData(const QMimeData* data, QPoint point, Qt::DropAction action)
{
    Q_UNUSED(action);
    return DropText(data->text(), PointToTextPos(point), IsDraggingOut());
}
