#pragma once
// UndoViewFixture: the undo tests' one-item commands of the view and their readings (backups,
// boxes, history rows), over either frame around the view: the stand-in of the view's own tests
// (FolderViewFixture) or a program's main frame, whose Edit menu, keys and session end its own
// tests drive. Fixture is the base that makes the frame (MakeFrame, Open, View).
#include "FolderViewTestBase.h"

#include "zandrel/view/UndoHistoryDlg.h"
#include "zandrel/view/ZandrelView.h"

#include "Common/ui/DataTipListCtrl.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>

namespace zandreltest {

template <class Fixture>
class UndoViewFixture : public Fixture {
protected:
    UndoViewFixture() { RestartUndoNumbering(); }

    /// Deletes name on side (0 left, 1 right) as a one-item command of the view.
    static int Delete(CZandrelView& view, int side, const QString& path)
    {
        UndoCommand command(view.m_undo, UNDO_DELETE, ViewSide(side), true);
        return view.m_undo.DeleteItem(command, 1, side, side == 0 ? path : QString(), side == 1 ? path : QString());
    }
    static int NewFolder(CZandrelView& view, int side, const QString& path)
    {
        UndoCommand command(view.m_undo, UNDO_DIRCREATE, ViewSide(side), true);
        return view.m_undo.CreateFolder(command, side, path);
    }
    /// The names in folder, dot and backup names included.
    static QStringList Names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QStringList Backups(const QString& folder)
    {
        return Names(folder).filter(QStringLiteral("$diffundo"), Qt::CaseInsensitive);
    }
    /// The texts of the message boxes seen.
    QStringList Boxes() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : this->answers.seen()) {
            if (request.kind == QStringLiteral("CMessageBoxDialog"))
                texts.append(request.text);
        }
        return texts;
    }
    static QStringList Numbers(const CUndoHistory& dialog)
    {
        QStringList numbers;
        for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
            numbers.append(dialog.List()->GetItemText(row, 0));
        return numbers;
    }
};

} // namespace zandreltest
