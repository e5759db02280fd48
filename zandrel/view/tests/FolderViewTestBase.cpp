/*
 * Prepares two temporary roots and turns a view's rows and the recorded dialog requests into plain
 * text, so that tests can compare whole lists at once. The row helpers read the view's list model
 * afresh on each call and keep nothing between calls.
 */
#include "FolderViewTestBase.h"

#include "zandrel/view/FolderListModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace zandreltest {

QStringList RowLines(const CZandrelView& view)
{
    QStringList lines;
    const CFolderListModel* model = view.ListModel();
    for (int row = 0; row < model->RowCount(); ++row) {
        const CFolderListModel::Row* shown = model->RowAt(row);
        const struct_TreeItem* item = shown->item;
        // A negative indent counts as none. A record at indent 1 with status 3, named a.txt on
        // both sides and without children, gives "  a.txt|a.txt s3".
        QString line = QString(qMax(item->nIndent, 0) * 2, u' ') + shown->name[0] + u'|' + shown->name[1]
            + QStringLiteral(" s") + QString::number(item->nStatus);
        for (int side = 0; side < 2; ++side) {
            if (item->bHasChildren[side])
                line += item->bExpanded[side] ? QStringLiteral(" -") : QStringLiteral(" +");
        }
        lines << line;
    }
    return lines;
}

int RowOf(const CZandrelView& view, const QString& name)
{
    const CFolderListModel* model = view.ListModel();
    for (int row = 0; row < model->RowCount(); ++row) {
        // Rows without a record are passed over, and the first match wins when names repeat.
        if (model->RowAt(row)->item && model->RowAt(row)->item->strName == name)
            return row;
    }
    return -1;
}

void ExpectNumbered(const CZandrelView& view)
{
    // ASSERT_EQ leaves only this helper at the first wrong row; the calling test goes on.
    for (int row = 0; row < view.ListModel()->RowCount(); ++row)
        ASSERT_EQ(view.GetTreeItem(row)->nItem, row) << "row " << row;
}

QStringList Seen(const testsupport::DialogAnswers& answers)
{
    QStringList seen;
    for (const plat::DialogRequest& request : answers.seen())
        seen << request.kind + QStringLiteral(": ") + request.text;
    return seen;
}

bool SawKind(const testsupport::DialogAnswers& answers, const QString& kind)
{
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind == kind)
            return true;
    }
    return false;
}

FolderViewTestBase::FolderViewTestBase() : left(dir.file("L")), right(dir.file("R"))
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Zandrel"));
    // The roots must exist even for a test that adds no files to them.
    QDir().mkpath(left.root());
    QDir().mkpath(right.root());
}

FolderViewTestBase::~FolderViewTestBase() = default;

} // namespace zandreltest
