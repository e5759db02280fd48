// The searches a command line asks for with hostile patterns: a replace run whose search gives
// up before the end of its file fails and saves nothing, and a line text nested too deep is a
// pattern that finds nothing.
#include "TabrithTestSupport.h"

#include "tabrith/app/MainFrame.h"
#include "tabrith/app/TabrithApp.h"
#include "tabrith/ui/TabrithClientArea.h"

namespace tabrithtest {
namespace {

class CommandLineSearchTest : public TabrithFixture {};

TEST_F(CommandLineSearchTest, AReplaceRunWhoseSearchGivesUpFailsAndSavesNothing)
{
    // "(a*)*b" runs out of steps on the line of a's: the "ab" below it was never searched.
    const QByteArray content = "ab\n" + QByteArray(30, 'a') + "\nab\n";
    const QString file = Write("replace.txt", content);
    CTabrithApp app;
    EXPECT_EQ(StartProgram(app, {"-REPLACE:\"(a*)*b\"4", "-REPLACEBY:\"X\"", file}), StartResult::Done(1));
    EXPECT_EQ(Read(file), content);
    EXPECT_EQ(app.LastReplaceCount(), 1);
}

TEST_F(CommandLineSearchTest, ALineTextNestedTooDeepSelectsTheWholeLine)
{
    const QString file = Write("line.txt", "a\nab\nc\n");
    const QString deep = QString(100000, u'{') + QStringLiteral("ab");
    CTabrithApp app;
    ASSERT_EQ(StartProgram(app, {"-LINE:2\"" + deep + "\"4", file}), StartResult::Run());
    TextPosition from, to;
    app.GetMainFrame()->GetClientArea()->GetPane(true)->GetSelection(from, to);
    EXPECT_EQ(from, (TextPosition{0, 1}));
    EXPECT_EQ(to, (TextPosition{2, 1}));
}

} // namespace
} // namespace tabrithtest
