/*
 * Checks how a command line is split into arguments, how one argument is quoted so that splitting
 * gives it back, and how a placeholder is filled. Filling works on the list that splitting
 * produced, so a value put in is not split again. An unclosed quotation gives no result at all,
 * unlike a line of blanks, which gives an empty list.
 */
#include "platform/CommandTemplate.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandTemplateTest, SplitsByTheQuotingRule)
{
    struct Case {
        QString text;
        QStringList expected;
        const char* why;
    } cases[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}, "runs of blanks and tabs separate"},
        {"  ", {}, "blanks only: nothing"},
        {R"("/opt/my editor/ed" -n "%1")", {"/opt/my editor/ed", "-n", "%1"}, "quoted parts keep their blanks"},
        {R"(p "")", {"p", ""}, "an empty quoted argument"},
        {R"(p --file="a b"c)", {"p", "--file=a bc"}, "touching parts form one argument"},
        {R"(p "say \"hi\" \$HOME \` \\")", {"p", R"(say "hi" $HOME ` \)"}, "the four escapes inside quotes"},
        {R"(p "a\nb")", {"p", R"(a\nb)"}, "other backslashes inside quotes stay"},
        {R"(p a\ b)", {"p", R"(a\)", "b"}, "outside quotes a backslash is itself"},
    };
    for (const Case& c : cases) {
        const std::optional<QStringList> split = plat::splitCommandTemplate(c.text);
        ASSERT_TRUE(split.has_value()) << c.why;
        EXPECT_EQ(*split, c.expected) << c.why;
    }
    EXPECT_FALSE(plat::splitCommandTemplate(R"("/bin/prog -x)").has_value()) << "unclosed quotation";
    EXPECT_FALSE(plat::splitCommandTemplate(R"(p "a\")").has_value()) << "an escaped quote does not close";
}

TEST(CommandTemplateTest, QuotedArgumentsSplitBackUnchanged)
{
    // Written without quotes, the empty argument would vanish and the blank and the tab would
    // split theirs. The last one holds unpaired surrogates, which must pass through unchanged.
    const QStringList arguments = {
        "plain", "", "two words", R"(q"uote)", R"(back\slash)", "$dollar `tick`", "-leading", "tab\there",
        QString::fromUtf16(u"bytes\xDCFE\xDC80"),
    };
    for (const bool always : {false, true}) {
        QStringList line;
        for (const QString& argument : arguments)
            line.append(plat::quoteCommandArgument(argument, always));
        const std::optional<QStringList> split = plat::splitCommandTemplate(line.join(u' '));
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(*split, arguments) << (always ? "always quoted" : "quoted where needed");
    }
    EXPECT_EQ(plat::quoteCommandArgument("plain"), "plain") << "no quotes where none are needed";
    // The backslash is written as two and the dollar sign gets one of its own, which makes three
    // in a row.
    EXPECT_EQ(plat::quoteCommandArgument(R"(/a\$b)", true), R"("/a\\\$b")");
}

TEST(CommandTemplateTest, ThePlaceholderIsFilledInsideOneArgument)
{
    const QStringList arguments = {"/bin/prog", "-a", "%1", "--file=%1", "x"};
    const QString path = R"(/t/a "b" -c %1 'd')";
    EXPECT_EQ(plat::fillCommandTemplate(arguments, "%1", path),
              QStringList({"/bin/prog", "-a", path, "--file=" + path, "x"}))
        << "blanks, quotes and a placeholder in the value change no argument boundary";
    // An empty placeholder fills nothing; searched for as text, it would match at every position.
    EXPECT_EQ(plat::fillCommandTemplate(arguments, "", path), arguments);
}

} // namespace
