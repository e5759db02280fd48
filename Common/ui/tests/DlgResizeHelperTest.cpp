/*
 * Checks how a dialog's child widgets move and grow when the dialog is resized. The first test
 * feeds plain numbers to the static per-axis arithmetic and then combines two axes into one
 * rectangle. The second follows one helper object through its use: Init records the dialog's
 * children, FixByClass and Fix set anchor flags for x and y, and OnSize moves the widgets once the
 * dialog has its new size. Flags have to be set before OnSize, since a child without them scales
 * in proportion.
 */
#include "Common/ui/DlgResizeHelper.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(DlgResizeHelper, AnchorArithmeticPerAxis)
{
    struct Case {
        int oldNear, oldFar;
        unsigned flags;
        int oldExtent, newExtent;
        int newNear, newFar;
        const char* why;
    };
    // r = 1.5 and d = +100 for 200 -> 300.
    const Case cases[] = {
        {10, 60, 0, 200, 300, 15, 90, "0: both edges scale"},
        {10, 60, 1, 200, 300, 15, 65, "1: near edge scales, size kept"},
        {10, 60, 2, 200, 300, 10, 90, "2: near edge stays, far edge scales"},
        {10, 60, 3, 200, 300, 10, 60, "3: nothing moves"},
        {10, 60, 4, 200, 300, 15, 160, "4: near edge scales, far edge follows the change"},
        {10, 60, 5, 200, 300, 110, 160, "5: moves with the far side"},
        {10, 60, 6, 200, 300, 10, 160, "6: stretches with the change"},
        {10, 60, 7, 200, 300, 10, 160, "7: as 6"},
        {10, 60, 8, 200, 300, 15, 90, "bits above the three anchor bits are ignored"},
        {10, 61, 0, 300, 100, 3, 20, "products truncate: 3.33 -> 3, 20.33 -> 20"},
        {-10, 61, 0, 300, 100, -3, 20, "toward zero: -3.33 -> -3"},
        {-10, 50, 5, 300, 100, -210, -150, "shrinking moves far-anchored children back"},
        {10, 60, 0, 0, 300, 10, 60, "a dialog that had no size does not scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Values that no case expects, so an output left unwritten by ResizeAxis fails the
        // comparison.
        int newNear = -999, newFar = -999;
        CDlgResizeHelper::ResizeAxis(c.oldNear, c.oldFar, c.flags, c.oldExtent, c.newExtent, newNear, newFar);
        EXPECT_EQ(newNear, c.newNear);
        EXPECT_EQ(newFar, c.newFar);
    }
    // The far edge is position plus size. In x, 10..60 with ratio 400/200 gives near 20 and keeps
    // width 50. In y, 20..30 with a change of +50 keeps near 20 and moves far to 80, hence height
    // 60.
    EXPECT_EQ(CDlgResizeHelper::ResizedRect(QRect(10, 20, 50, 10), 1, 6, QSize(200, 100), QSize(400, 150)),
              QRect(20, 20, 50, 60))
        << "each axis by its own flags: x scales keeping the width, the bottom follows the change";
}

TEST(DlgResizeHelper, MovesTheDialogsChildrenByTheirFlags)
{
    QWidget dialog;
    dialog.resize(200, 100);
    auto* list = new QLabel(&dialog);
    list->setObjectName(QStringLiteral("list"));
    list->setGeometry(10, 10, 100, 50);
    auto* ok = new QPushButton(&dialog);
    ok->setGeometry(120, 70, 60, 20);
    auto* cancel = new QPushButton(&dialog);
    cancel->setGeometry(20, 70, 60, 20);
    auto* late = new QLabel(&dialog);
    late->setGeometry(0, 0, 10, 10);

    CDlgResizeHelper helper;
    helper.Init(&dialog);
    EXPECT_EQ(helper.GetChildCount(), 4);
    EXPECT_FALSE(helper.Add(ok)) << "already recorded";
    QWidget stranger;
    EXPECT_FALSE(helper.Add(&stranger)) << "no child of the dialog";
    EXPECT_EQ(helper.FixByClass("QPushButton", 5, 5), 2);
    // Has to follow FixByClass: that call also gave cancel the flags 5, and this later one
    // replaces them with 3.
    EXPECT_TRUE(helper.Fix(cancel, 3, 3));
    EXPECT_TRUE(helper.Fix(QStringLiteral("list"), 0, 0));
    EXPECT_FALSE(helper.Fix(QStringLiteral("nothing"), 3, 3));
    EXPECT_FALSE(helper.Fix(&stranger, 3, 3));

    dialog.resize(400, 200);
    helper.OnSize();
    EXPECT_EQ(list->geometry(), QRect(20, 20, 200, 100)) << "flags 0 keep the relative place and size";
    EXPECT_EQ(ok->geometry(), QRect(320, 170, 60, 20)) << "flags 5 keep the distance to the far edges";
    EXPECT_EQ(cancel->geometry(), QRect(20, 70, 60, 20)) << "flags 3 on both axes: does not move";
    // No Fix call reached late, so it scales as with flags 0: the edges 0 and 10 double to 0 and
    // 20.
    EXPECT_EQ(late->geometry(), QRect(0, 0, 20, 20));

    // Passing null drops the recorded children, so the OnSize below must leave list where the
    // earlier resize put it.
    helper.Init(nullptr);
    EXPECT_EQ(helper.GetChildCount(), 0);
    helper.OnSize();   // no dialog: nothing to do
    EXPECT_EQ(list->geometry(), QRect(20, 20, 200, 100));
}
