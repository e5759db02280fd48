// The list's columns under every choice of the three optional columns ("FileVersion",
// "FileTimestamp", "FileSize" of section "Settings"): each side has its name column and the
// columns switched on, the headings say so, and the right side's cells lie in the right half.
#include "LoopbackViewFixture.h"

#include "Common/registry/AppProfile.h"
#include "testsupport/TreeBuilder.h"
#include "zandrel/model/TreeItem.h"

namespace {

using testsupport::TreeBuilder;

class MosquelColumns : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        TreeBuilder(m_local.path()).file("same.txt", "local\n");
        TreeBuilder(m_remote.path()).file("same.txt", "remote\n");
    }
};

TEST_F(MosquelColumns, EachSideHasItsNameColumnAndTheColumnsSwitchedOn)
{
    struct Case {
        int version, time, size;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    // The program's own key, as the view reads it.
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FileVersion " << c.version << ", FileTimestamp " << c.time
                                        << ", FileSize " << c.size);
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("FileVersion"), c.version);
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("FileTimestamp"), c.time);
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("FileSize"), c.size);
        Start();
        m_view->show();   // the columns take their widths from the shown list
        QCoreApplication::processEvents();
        QStringList side{QStringLiteral("Filename")};
        if (c.version)
            side << QStringLiteral("Version");
        if (c.time)
            side << QStringLiteral("Timestamp");
        if (c.size)
            side << QStringLiteral("Size");
        const CFolderListModel* list = m_view->ListModel();
        QStringList headers;
        for (int column = 0; column < list->columnCount(); ++column)
            headers << list->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headers, side + side);
        const int perSide = int(side.size());
        EXPECT_EQ(m_view->m_nColumnsPerSide, perSide);
        const int row = m_view->FindRow(QStringLiteral("same.txt"), TREEITEM_FILE);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->CellText(row, 0), QStringLiteral("same.txt"));
        EXPECT_EQ(list->CellText(row, perSide), QStringLiteral("same.txt")) << "the right name in the right half";
        // Where the row drawing and the mouse find the right half.
        EXPECT_EQ(m_view->GetSideFromX(m_view->columnViewportPosition(perSide) + 2), 1);
        EXPECT_EQ(m_view->GetSideFromX(m_view->columnViewportPosition(perSide - 1) + 2), 0);
        TearDown();
    }
}

} // namespace
