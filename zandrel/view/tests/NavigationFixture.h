#pragma once
// NavigationFixture: the tree the keyboard and selection tests move in, with the selection
// helpers, over either frame around the view: the stand-in of the view's own tests
// (FolderViewFixture) or a program's main frame, whose jump commands and list keys its own
// tests drive. Fixture is the base that makes the frame (MakeFrame, Open, View).
#include "FolderViewTestBase.h"

#include "zandrel/view/ZandrelView.h"

#include <QtCore/QStringList>

#include <vector>

namespace zandreltest {

template <class Fixture>
class NavigationFixture : public Fixture {
protected:
    // One record of every status, in this row order:
    //  0 ".."  1 onlyL (folder, left)  2 onlyR (folder, right)  3 sub (folder, both)
    //  4 diff.txt  5 diff2.txt (different)  6 left.txt  7 right.txt  8 same.txt
    auto MakeTree()
    {
        this->left.file("same.txt", "a").file("diff.txt", "aa").file("diff2.txt", "x").file("left.txt", "x");
        this->left.file("onlyL/in.txt", "i").file("sub/a", "1");
        this->right.file("same.txt", "a").file("diff.txt", "b").file("diff2.txt", "yy").file("right.txt", "y");
        this->right.file("onlyR/in.txt", "i").file("sub/a", "1");
        auto frame = this->MakeFrame();
        EXPECT_TRUE(this->Open(*frame));
        frame->activateWindow();
        this->View(*frame).setFocus();
        EXPECT_EQ(RowLines(this->View(*frame)),
                  QStringList({"..|.. s2", "  onlyL| s0 +", "  |onlyR s1 +", "  sub|sub s2 + +", "  diff.txt|diff.txt s1",
                               "  diff2.txt|diff2.txt s1", "  left.txt| s2", "  |right.txt s3",
                               "  same.txt|same.txt s0"}));
        return frame;
    }

    static void Select(CZandrelView& view, const std::vector<int>& rows)
    {
        view.DeselectAllItems();
        view.SetSelectionMark(-1);
        for (int row : rows)
            view.SelectListItem(row);
    }

    // The selected rows, then "@" and the current row.
    static QString State(const CZandrelView& view)
    {
        QStringList rows;
        for (int row : view.SelectedRows())
            rows << QString::number(row);
        return rows.join(u',') + QStringLiteral(" @") + QString::number(view.GetSelectionMark());
    }

    QStringList Boxes() const
    {
        QStringList boxes;
        for (const plat::DialogRequest& request : this->answers.seen())
            boxes << request.text;
        return boxes;
    }
};

} // namespace zandreltest
