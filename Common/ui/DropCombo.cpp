/*
 * Turns drags and drops of local files on a combo box into a change of its text, and keeps the
 * real path of a folder apart from the text shown for it. Drag events reach HandleDragEvent from
 * the box's own handlers and, through an event filter, from its line edit; a drop goes on to
 * OnDropFiles, which acts on the verdict of ClassifyFolderDrop. Real paths are held as item data
 * of the entries and in m_editPath, and CurrentPath decides which of them the present text stands
 * for.
 */
#include "Common/ui/DropCombo.h"

#include "Common/files/FileHelpers.h"
#include "Common/ui/DroppedFiles.h"
#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

#include <algorithm>

FolderDropAction ClassifyFolderDrop(const QStringList& paths, QString& folder)
{
    if (paths.isEmpty() || paths.first().isEmpty())
        return FolderDropAction::Ignore;
    switch (GetPathType(paths.first())) {
    case 0:
        // The other outcomes leave folder untouched, so it has a meaning only after TakeFolder.
        folder = paths.first();
        return FolderDropAction::TakeFolder;
    case 1:
        return FolderDropAction::RefuseFile;
    default:
        return FolderDropAction::Ignore;
    }
}

int DroppedListWidth(const QStringList& texts, const QFontMetrics& metrics, int scrollBarWidth)
{
    const int zero = metrics.horizontalAdvance(QStringLiteral("0"));
    if (texts.isEmpty())
        return zero;
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // Texts 40 and 90 wide, a scroll bar of 15 and a "0" of 8 give 90 + 15 + 8 = 113.
    return widest + scrollBarWidth + zero;
}

CDropCombo::CDropCombo(QWidget* parent) : QComboBox(parent)
{
    setAcceptDrops(true);
}

void CDropCombo::OnDropFiles(const QStringList& paths)
{
    QString folder;
    switch (ClassifyFolderDrop(paths, folder)) {
    case FolderDropAction::TakeFolder:
        // Without an edit field setCurrentText can only select an entry with that very text; a
        // folder not in the list changes nothing.
        if (isEditable())
            SetEditPath(folder);
        else
            setCurrentText(folder);
        break;
    case FolderDropAction::RefuseFile:
        CMessageBoxDialog(this, QString::fromUtf16(kDroppedFileRefused), QString(), MB_ICONHAND).DoModal();
        break;
    case FolderDropAction::Ignore:
        break;
    }
}

void CDropCombo::InsertPath(int index, const QString& path)
{
    insertItem(index, plat::displayPath(path), path);
}

QString CDropCombo::PathAt(int index) const
{
    const QVariant path = itemData(index);
    return path.isValid() ? path.toString() : itemText(index);
}

void CDropCombo::SetEditPath(const QString& path)
{
    // Set before the text, so that a slot run by the text change already gets the new path from
    // CurrentPath.
    m_editPath = path;
    setEditText(plat::displayPath(path));
}

QString CDropCombo::CurrentPath() const
{
    const QString text = currentText();
    // m_editPath is not cleared when the user types; it counts only while the text still equals
    // its displayed form.
    if (!m_editPath.isEmpty() && text == plat::displayPath(m_editPath))
        return m_editPath;
    if (currentIndex() >= 0 && text == itemText(currentIndex()))
        return PathAt(currentIndex());
    return text;
}

void CDropCombo::FitDroppedWidth()
{
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts.append(itemText(i));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    view()->setMinimumWidth(DroppedListWidth(texts, QFontMetrics(font()), scrollBar));
}

void CDropCombo::showPopup()
{
    // Has to precede the base call, which sizes the pop-up as it opens it.
    FitDroppedWidth();
    QComboBox::showPopup();
}

bool CDropCombo::HandleDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedFilePaths(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFilePaths(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        OnDropFiles(paths);
        return true;
    }
    default:
        return false;
    }
}

void CDropCombo::dragEnterEvent(QDragEnterEvent* event)
{
    if (!HandleDragEvent(event))
        QComboBox::dragEnterEvent(event);
}

void CDropCombo::dragMoveEvent(QDragMoveEvent* event)
{
    if (!HandleDragEvent(event))
        QComboBox::dragMoveEvent(event);
}

void CDropCombo::dropEvent(QDropEvent* event)
{
    if (!HandleDragEvent(event))
        QComboBox::dropEvent(event);
}

// Waits for ChildPolished because a child just added may still be under construction, when
// qobject_cast would not yet see a QLineEdit.
void CDropCombo::childEvent(QChildEvent* event)
{
    // The edit field of an editable box covers it: files dropped there are the box's too.
    if (event->type() == QEvent::ChildPolished)
        if (auto* edit = qobject_cast<QLineEdit*>(event->child()))
            edit->installEventFilter(this);
    QComboBox::childEvent(event);
}

bool CDropCombo::eventFilter(QObject* watched, QEvent* event)
{
    // True stops the event here, before the line edit can insert the dropped URL as text.
    if (watched == lineEdit() && HandleDragEvent(event))
        return true;
    return QComboBox::eventFilter(watched, event);
}
