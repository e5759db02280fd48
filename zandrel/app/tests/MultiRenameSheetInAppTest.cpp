// The multiple rename sheet started by the program's "-SARename" switch on a folder's files:
// the sheet on them, and the stored rule run on OK.
#include "ZandrelTestSupport.h"
#include "zandrel/view/tests/MultiRenameSheetFixture.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/feedback/MessageBoxConstants.h"

namespace zandreltest {
namespace {

class MultiRenameSheetInAppTest : public MultiRenameSheetFixture<ZandrelFixture> {};

TEST_F(MultiRenameSheetInAppTest, SwitchOpensTheSheetOnTheFolderFiles)
{
    left.file("b.txt", "B").file("A.txt", "A").folder("sub").file("sub/deeper.txt", "D").file("$diffundoT0001$x", "X");
    answers.answer(IDCANCEL, "CMultiRenameSheet");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {"-SARename", left.root()}).Runs());
    const QList<plat::DialogRequest> sheets = Seen("CMultiRenameSheet");
    ASSERT_EQ(sheets.size(), 1);
    // Page 1 with an empty prefix: every file of the folder, sorted without regard to case,
    // keeps its name; the sub-folder and the undo backup are not items.
    EXPECT_EQ(sheets.first().text, QStringLiteral("\"A.txt\"\t--->\"A.txt\"\n\"b.txt\"\t--->\"b.txt\"\n"));
    EXPECT_FALSE(app.GetMainFrame() && app.GetMainFrame()->isVisible());
    EXPECT_EQ(left.read("b.txt"), QByteArray("B"));
}

TEST_F(MultiRenameSheetInAppTest, SwitchRunsTheStoredRuleOnOk)
{
    left.file("a.txt", "A").file("b.txt", "B").file("new_b.txt", "OLD");
    WriteProfileInt("MultiRenamePP", "LastPP", 0);
    WriteProfileString("MultiRenamePP", "PP1LastOpt1Prefix", "new_");
    answers.answer(IDOK, "CMultiRenameSheet");
    answers.answer(IDYES, "CMessageBoxDialog", "About to rename");   // skip existing targets
    answers.answer(IDOK, "CMessageBoxDialog", "couldn't be renamed");
    CZandrelApp app;
    EXPECT_FALSE(StartProgram(app, {"-SARename", left.path("a.txt"), left.path("b.txt")}).Runs());
    EXPECT_EQ(left.read("new_a.txt"), QByteArray("A"));
    EXPECT_EQ(left.read("b.txt"), QByteArray("B"));
    EXPECT_EQ(left.read("new_b.txt"), QByteArray("OLD"));
    const QList<plat::DialogRequest> boxes = Seen("CMessageBoxDialog");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).text,
              QStringLiteral("The following file(s) couldn't be renamed:\n\nb.txt (skipped to overwrite)\n"));
    EXPECT_EQ(GetProfileInt("MultiRenamePP", "LastPP", -1), 0);
}

} // namespace
} // namespace zandreltest
