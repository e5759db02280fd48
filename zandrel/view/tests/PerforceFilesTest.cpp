// The folder view's Perforce commands name the selected rows' files on the clicked side, in list
// order, leaving out rows absent on that side.
#include "zandrel/view/PerforceFiles.h"

#include "zandrel/report/tests/ReportFixture.h"

#include "zandrel/model/TreeItem.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

namespace {

using reporttest::HandRows;

TEST(PerforceFiles, EachSideNamesItsOwnRowsInListOrder)
{
    HandRows rows;
    const QString odd = plat::decodePath(QByteArray("q\xFE $(x);&.txt"));
    rows.add({TREEITEM_FILE, STATUS_FILE_DIFF, 1, QStringLiteral("a b.txt"), QStringLiteral("/l/d"), QStringLiteral("/r/d")})
        .add({TREEITEM_FILE, STATUS_FILE_RIGHT, 1, QStringLiteral("right-only"), QString(), QStringLiteral("/r/d")})
        .add({TREEITEM_FILE, STATUS_FILE_LEFT, 1, odd, QStringLiteral("/l/%P4USER%"), QString()});
    EXPECT_EQ(PerforceFiles(rows.Source().rows, 0), (QStringList{QStringLiteral("/l/d/a b.txt"), QStringLiteral("/l/%P4USER%/") + odd}));
    EXPECT_EQ(PerforceFiles(rows.Source().rows, 1), (QStringList{QStringLiteral("/r/d/a b.txt"), QStringLiteral("/r/d/right-only")}));
}

} // namespace
