// The Properties dialog's counting, texts and read-only change on real trees.
#include "pellusk/app/AttribSummary.h"

#include "platform/FileInfo.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace pellusk {
namespace {

class AttribSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sizes differ so that a total shows which files were counted: 100 + 20 + 3 = 123
        // below "top", while the 1000 bytes in ".git" or the 7 in "other" would stand out.
        testsupport::TreeBuilder(dir.path())
            .file("top/a.txt", QByteArray(100, 'a'))
            .file("top/b.txt", QByteArray(20, 'b'))
            .file("top/sub/c.txt", QByteArray(3, 'c'))
            .file("top/.git/config", QByteArray(1000, 'g'))
            .file("other/d.txt", QByteArray(7, 'd'));
    }
    QString P(const QString& relative) const { return dir.file(relative); }
    testsupport::TempDir dir;
};

TEST_F(AttribSummaryTest, AFolderIsWalkedAndItsDotFoldersSkipped)
{
    QStringList seen;
    // The callback collects the progress texts, so the test sees which paths were visited as well
    // as the final counts. The two folders expected are "top" itself and "sub".
    const AttribSummary s = CollectAttributes({P("top")}, [&seen](const QString& text) { seen << text; });
    EXPECT_EQ(s.files, 3);
    EXPECT_EQ(s.folders, 2);
    EXPECT_EQ(s.total, 123);
    EXPECT_EQ(SummaryText(s), "3 Files, 2 Folders\r\n\r\nThis list includes the files in the selected sub-folder(s).");
    for (const QString& text : seen)
        EXPECT_FALSE(text.contains(QStringLiteral(".git"))) << text.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Reading ") + P("top/sub/c.txt")));
}

TEST_F(AttribSummaryTest, AFileSelectedBesideItsFolderIsCountedOnce)
{
    // The file comes first and its folder second, so the walk of "top" meets a path that was
    // already counted.
    const AttribSummary s = CollectAttributes({P("top/a.txt"), P("top")});
    EXPECT_EQ(s.files, 3);
    EXPECT_EQ(s.total, 123) << "its size is not added a second time";
}

TEST_F(AttribSummaryTest, OneFileShowsItsNameTwoShowTheCounts)
{
    EXPECT_EQ(SummaryText(CollectAttributes({P("top/a.txt")})), "a.txt");
    EXPECT_EQ(SummaryText(CollectAttributes({P("top/a.txt"), P("top/b.txt")})), "2 Files, 0 Folders");
}

TEST_F(AttribSummaryTest, TheLocationIsTheCommonParent)
{
    // The deeper file is given first: the location has to move up from "top/sub" to "top". In the
    // second case the files share just the temporary root.
    EXPECT_EQ(CollectAttributes({P("top/sub/c.txt"), P("top/a.txt")}).location, P("top"));
    EXPECT_EQ(CollectAttributes({P("top/a.txt"), P("other/d.txt")}).location, dir.path());
}

TEST(SizeSummaryTest, UnitsAndExactCount)
{
    // The unit changes above a limit, not at it: 1024 still reads as bytes, 1025 as "1.0 KB". Two
    // decimals appear where needed, as 3,407,872 / 1,048,576 = 3.25.
    const struct {
        qint64 total;
        QString text;
    } cases[] = {
        {0, "0 bytes (0 bytes)"},
        {1024, "1024 bytes (1,024 bytes)"},
        {1536, "1.5 KB (1,536 bytes)"},
        {1025, "1.0 KB (1,025 bytes)"},
        {3 * 1024 * 1024 + 1024 * 256, "3.25 MB (3,407,872 bytes)"},
        {(qint64(1) << 40) * 2, "2 TB (2,199,023,255,552 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeSummaryText(c.total), c.text) << c.total;
}

TEST_F(AttribSummaryTest, ReadOnlyIsMergedAndChangedBelowFolders)
{
    // The steps build on one another. One read-only file among three gives state 2, setting all
    // gives 1, a change with 2 leaves that 1 in place, and clearing gives 0.
    ASSERT_TRUE(plat::setReadOnly(P("top/a.txt"), true));
    AttribSummary s = CollectAttributes({P("top")});
    EXPECT_EQ(s.readOnly, 2) << "mixed";
    EXPECT_EQ(ApplyReadOnly({P("top")}, 1), 0);
    s = CollectAttributes({P("top")});
    EXPECT_EQ(s.readOnly, 1);
    plat::FileStat st;
    // Read directly from disk, because the summary skips dot folders and could not show a change
    // there.
    ASSERT_TRUE(plat::statPath(P("top/.git/config"), st));
    EXPECT_FALSE(st.attributes & plat::kAttrReadOnly) << "a dot folder is not changed";
    EXPECT_EQ(ApplyReadOnly({P("top")}, 2), 0) << "indeterminate changes nothing";
    EXPECT_EQ(CollectAttributes({P("top")}).readOnly, 1);
    EXPECT_EQ(ApplyReadOnly({P("top"), P("other/d.txt")}, 0), 0);
    EXPECT_EQ(CollectAttributes({P("top"), P("other/d.txt")}).readOnly, 0);
}

TEST(AttributeStateTest, Merge)
{
    // State -1 means that no file has been merged yet, so the first one decides. A set file
    // followed by an unset one goes from -1 to 1 to 2, and 2 stays mixed.
    const struct {
        int state;
        bool set;
        int merged;
    } cases[] = {{-1, true, 1}, {-1, false, 0}, {0, true, 2}, {0, false, 0}, {1, false, 2}, {1, true, 1}, {2, false, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(MergeAttributeState(c.state, c.set), c.merged);
}

} // namespace
} // namespace pellusk
