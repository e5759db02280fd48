/*
 * Lays out a dialog's children from a snapshot of their rectangles and the dialog's size. Init
 * takes the snapshot, the Fix functions and FixByClass set anchor flags on its records, and OnSize
 * computes every placement from it. Flags take effect at the next OnSize. Init drops all flags,
 * and the Fix for every child overwrites single settings, so both belong before the individual
 * calls.
 */
#include "Common/ui/DlgResizeHelper.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

#include <cstring>

// For an extent going from 200 to 300, edges 50 and 90 become 75 and 135 with flags 0, 75 and 115
// with 1, 150 and 190 with 5, and 50 and 190 with 6.
void CDlgResizeHelper::ResizeAxis(int oldNear, int oldFar, unsigned flags, int oldExtent, int newExtent,
                                  int& newNear, int& newFar)
{
    const int delta = newExtent - oldExtent;
    // An old extent of 0 has no ratio; 1.0 leaves scaled edges where they were.
    const double ratio = oldExtent != 0 ? double(newExtent) / double(oldExtent) : 1.0;
    const auto scaled = [ratio](int value) { return static_cast<int>(value * ratio); };
    switch (flags & 0x7) {
    case 0: newNear = scaled(oldNear); newFar = scaled(oldFar); break;
    case 1: newNear = scaled(oldNear); newFar = newNear + (oldFar - oldNear); break;
    case 2: newNear = oldNear; newFar = scaled(oldFar); break;
    case 3: newNear = oldNear; newFar = oldFar; break;
    case 4: newNear = scaled(oldNear); newFar = oldFar + delta; break;
    case 5: newNear = oldNear + delta; newFar = oldFar + delta; break;
    default: newNear = oldNear; newFar = oldFar + delta; break;
    }
}

QRect CDlgResizeHelper::ResizedRect(const QRect& old, unsigned hFlags, unsigned vFlags, const QSize& oldSize,
                                    const QSize& newSize)
{
    // Edges as left/top and exclusive right/bottom.
    int left, right, top, bottom;
    ResizeAxis(old.left(), old.left() + old.width(), hFlags, oldSize.width(), newSize.width(), left, right);
    ResizeAxis(old.top(), old.top() + old.height(), vFlags, oldSize.height(), newSize.height(), top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

void CDlgResizeHelper::Init(QWidget* dialog)
{
    m_children.clear();
    m_dialog = dialog;
    if (!dialog)
        return;
    // OnSize measures the frame too; ratio and change are right only while both use the same
    // measure.
    m_dialogSize = dialog->frameGeometry().size();
    for (QObject* object : dialog->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Child widgets that are windows of their own, such as owned dialogs, are not laid out.
        if (child && !child->isWindow())
            m_children.append({child, child->geometry()});
    }
}

void CDlgResizeHelper::OnSize()
{
    if (!m_dialog)
        return;
    const QSize size = m_dialog->frameGeometry().size();
    // Starting from the recorded rectangles, not the present ones, keeps truncation from adding
    // up, and returning to the first size restores them exactly. Children destroyed since have a
    // null pointer and are skipped.
    for (const Child& child : std::as_const(m_children))
        if (child.widget)
            child.widget->setGeometry(ResizedRect(child.rect, child.hFlags, child.vFlags, m_dialogSize, size));
}

CDlgResizeHelper::Child* CDlgResizeHelper::Find(const QWidget* widget)
{
    for (Child& child : m_children)
        if (widget && child.widget == widget)
            return &child;
    return nullptr;
}

bool CDlgResizeHelper::Fix(QWidget* widget, unsigned hFlags, unsigned vFlags)
{
    Child* child = Find(widget);
    if (!child)
        return false;
    child->hFlags = hFlags;
    child->vFlags = vFlags;
    return true;
}

bool CDlgResizeHelper::Fix(const QString& objectName, unsigned hFlags, unsigned vFlags)
{
    for (Child& child : m_children) {
        // The first match in recording order wins; others of the same name keep their flags.
        if (child.widget && child.widget->objectName() == objectName) {
            child.hFlags = hFlags;
            child.vFlags = vFlags;
            return true;
        }
    }
    return false;
}

void CDlgResizeHelper::Fix(unsigned hFlags, unsigned vFlags)
{
    for (Child& child : m_children) {
        child.hFlags = hFlags;
        child.vFlags = vFlags;
    }
}

int CDlgResizeHelper::FixByClass(const char* className, unsigned hFlags, unsigned vFlags)
{
    int count = 0;
    for (Child& child : m_children) {
        // Compares the exact class name, so objects of derived classes with their own meta-object
        // do not match.
        if (child.widget && className && std::strcmp(child.widget->metaObject()->className(), className) == 0) {
            child.hFlags = hFlags;
            child.vFlags = vFlags;
            ++count;
        }
    }
    return count;
}

bool CDlgResizeHelper::Add(QWidget* widget)
{
    if (!m_dialog || !widget || widget->parentWidget() != m_dialog || Find(widget))
        return false;
    // The present rectangle is later scaled against the size Init recorded, so add a widget while
    // the dialog still has that size.
    m_children.append({widget, widget->geometry()});
    return true;
}
