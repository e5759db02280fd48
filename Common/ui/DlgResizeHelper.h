#pragma once
// CDlgResizeHelper: moves and sizes a dialog's child widgets when the dialog is resized. Init
// records the dialog's size and every child's rectangle; OnSize, called from the dialog's
// resize handling, places each child by its anchor flags, one set per axis:
//
//   flags   near edge (left/top)   far edge (right/bottom)
//   0       old x r                old x r
//   1       old x r                new near edge + old size
//   2       unchanged              old x r
//   3       unchanged              unchanged
//   4       old x r                old + d
//   5       old + d                old + d
//   6, 7    unchanged              old + d
//
// d is the change of the dialog's width (height) since Init and r the ratio of the new to the
// old one; products with r are truncated toward zero. A child without flags (0 on both axes)
// keeps its relative position and size. Only the low three bits of a flag word count.
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

class QWidget;

// Anchor bits, combined as in the table above.
inline constexpr unsigned DLGRH_KEEPSIZE = 0x1;   // the far edge follows the near one
inline constexpr unsigned DLGRH_FIXNEAR = 0x2;    // the near edge stays
inline constexpr unsigned DLGRH_FARDELTA = 0x4;   // the far edge moves by the change

class CDlgResizeHelper {
public:
    /// New near and far edge of one axis, for the old edges, the anchor flags and the old and
    /// new extent of the dialog on that axis.
    static void ResizeAxis(int oldNear, int oldFar, unsigned flags, int oldExtent, int newExtent, int& newNear,
                           int& newFar);
    /// The new rectangle of a child for the old one, its flags and the dialog's old and new size.
    static QRect ResizedRect(const QRect& old, unsigned hFlags, unsigned vFlags, const QSize& oldSize,
                             const QSize& newSize);

    /// Forgets all records; when dialog is set, records its size and every child widget (in
    /// creation order) with its rectangle and flags 0.
    void Init(QWidget* dialog);
    /// Places every recorded child by its flags for the dialog's present size.
    void OnSize();

    /// Flags of one child. False when it is not recorded.
    bool Fix(QWidget* child, unsigned hFlags, unsigned vFlags);
    /// Flags of the child with this object name. False when none is recorded.
    bool Fix(const QString& objectName, unsigned hFlags, unsigned vFlags);
    /// Flags of every child.
    void Fix(unsigned hFlags, unsigned vFlags);
    /// Flags of every child whose class name (QMetaObject::className) equals className; returns
    /// how many were set.
    int FixByClass(const char* className, unsigned hFlags, unsigned vFlags);
    /// Records one more child widget of the dialog (with flags 0). False when it is no child of
    /// the dialog or already recorded.
    bool Add(QWidget* child);

    int GetChildCount() const { return int(m_children.size()); }

private:
    struct Child {
        QPointer<QWidget> widget;
        QRect rect;
        unsigned hFlags = 0;
        unsigned vFlags = 0;
    };
    Child* Find(const QWidget* widget);

    QPointer<QWidget> m_dialog;
    QSize m_dialogSize;
    QList<Child> m_children;
};
