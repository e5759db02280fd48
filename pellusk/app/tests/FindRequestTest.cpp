// The Find command's checks and what it works out before a search: every refusal with the
// input that causes it, the name patterns, the flags, the search key, the common parent of a
// folder list and the question about "&&" and "||".
#include "pellusk/app/FindRequest.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace pellusk {
namespace {

// These tests hand strings and switches to free functions and compare what comes back, with no
// dialog involved. The refusal test needs real paths, so the fixture builds a temporary directory
// with the file src/a.txt and the folder lib before each TEST_F; the FindPlanTest cases work on
// text alone. Tables drive the tests, so a new rule is checked by adding a row.
class FindRequestTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::TreeBuilder(dir.path()).file("src/a.txt", "x").folder("lib"); }
    testsupport::TempDir dir;
};

TEST_F(FindRequestTest, EveryRefusalHasItsTextAndItsInput)
{
    const QString src = dir.file("src");
    const QString missing = dir.file("nowhere");
    // Two rows differ from the refused "(ab" row by one switch each: one turns skipBinary off, the
    // other turns regex off. Together they pin down that the expression is compiled when both are
    // on.
    struct Case {
        QString folder, names, text;
        bool regex, skipBinary;
        QString refusal;
        const char* why;
    } cases[] = {
        {"", "*.*", "", false, true, "Empty Folder name.", "no folder"},
        {"   ", "*.*", "", false, true, "Empty Folder name.", "blanks only"},
        {missing, "*.*", "", false, true, "Folder [" + missing + "] doesn't exist.", "a missing folder"},
        {dir.file("src/a.txt"), "*.*", "", false, true, "Folder [" + dir.file("src/a.txt") + "] doesn't exist.",
         "a file is no folder"},
        {src, "", "", false, true, "Empty File name.", "no pattern"},
        {src, "  ", "", false, true, "Empty File name.", "blank pattern"},
        {src, "a*.txt/", "", false, true, "Invalid character in File name.", "slash"},
        {src, "a\\b", "", false, true, "Invalid character in File name.", "backslash"},
        {src, "c:x", "", false, true, "Invalid character in File name.", "colon"},
        {src, "\"x\"", "", false, true, "Invalid character in File name.", "double quote"},
        {src, "<x", "", false, true, "Invalid character in File name.", "less-than"},
        {src, "x>", "", false, true, "Invalid character in File name.", "greater-than"},
        {src, "a|b", "", false, true, "Invalid character in File name.", "vertical bar"},
        {src, "*.*", "(ab", true, true,
         "Search string containing regular expression is invalid:\nA closing parenthesis was expected\n\nPlease "
         "correct it first.",
         "unclosed group"},
        {src, "*.*", "[ab", true, true,
         "Search string containing regular expression is invalid:\nA closing bracket was expected\n\nPlease correct "
         "it first.",
         "unclosed set"},
        {src, "*.*", "[z-a]", true, true,
         "Search string containing regular expression is invalid:\nAn invalid range was specified\n\nPlease correct "
         "it first.",
         "reversed range"},
        {src, "*.*", "(ab", true, false, "", "without Skip Binaries the text is plain, never a pattern"},
        {src, "*.*", "(ab", false, true, "", "a plain text is never compiled"},
        {src, "a?.txt", "", false, true, "", "? is a wildcard"},
        {src, "*.cpp; *.h", "x", false, true, "", "two patterns"},
        {src + "|" + missing, "*.*", "", false, true, "", "a list's missing folder is reported by the search"},
        {src + "/", "*.*", "", false, true, "", "a trailing separator"},
    };
    // Each row gets a new FindInput, so fields the table leaves out keep their defaults and
    // nothing carries over from the row before.
    for (const Case& c : cases) {
        FindInput input;
        input.folderText = c.folder;
        input.fileSpec = c.names;
        input.searchText = c.text;
        input.regularExpression = c.regex;
        input.skipBinaryFiles = c.skipBinary;
        EXPECT_EQ(FindRefusal(input), c.refusal) << c.why;
    }
}

TEST_F(FindRequestTest, TheFolderListLosesOneTrailingSeparatorOrBar)
{
    // Blanks around the list go first, then one closing character: " /work/ " becomes "/work/" and
    // then "/work". "/a//" loses one slash and keeps the other, while "/" stays whole because it
    // names the root.
    const struct {
        QString in, out;
    } cases[] = {{" /work/ ", "/work"}, {"/a|/b|", "/a|/b"}, {"/", "/"}, {"/a//", "/a/"}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedFolderList(c.in), c.out) << c.in.toStdString();
}

TEST(FindPlanTest, PatternsSplitOnlyWhenTheTextHoldsACommaOrSemicolon)
{
    // A comma or semicolon anywhere turns blanks into separators too: "a,b c;;d" gives four
    // patterns, and the gap between the two semicolons gives none. "my file.txt" has neither, so
    // its blank belongs to the name.
    const struct {
        QString names;
        QStringList patterns;
    } cases[] = {
        {"*.cpp; *.h", {"*.cpp", "*.h"}},
        {"my file.txt", {"my file.txt"}},
        {"a,b c;;d", {"a", "b", "c", "d"}},
        {" *.txt ", {"*.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitFileSpecs(c.names), c.patterns) << c.names.toStdString();
}

TEST(FindPlanTest, FlagsAndKey)
{
    // The rows show the bits: match case is 1, whole words 2 and regular expression 4, so all
    // three make 7. With skip off, the last two are dropped and match case is forced on, which
    // gives 1. The key is lower-cased unless the match case bit is set, even for an expression.
    const struct {
        bool skip, whole, matchCase, regex;
        int flags;
        QString key;
    } cases[] = {
        {true, false, false, false, 0, "abc def"},
        {true, true, false, false, 2, "abc def"},
        {true, true, true, true, 7, "aBc DEF"},
        {true, false, false, true, 4, "abc def"},
        {false, true, false, true, 1, "aBc DEF"},   // binary files: case-sensitive and plain only
    };
    for (const auto& c : cases) {
        FindInput input;
        input.skipBinaryFiles = c.skip;
        input.matchWholeWords = c.whole;
        input.matchCase = c.matchCase;
        input.regularExpression = c.regex;
        const int flags = SearchFlagsFor(input);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(SearchKeyFor(QStringLiteral("aBc DEF"), flags), c.key);
    }
}

TEST(FindPlanTest, CommonParentFolderTakesWholeComponents)
{
    // Paths are compared from the root, one component at a time. For "/a/bc|/a/b" a comparison by
    // characters would give "/a/b", which is no parent of "/a/bc". In "/x/a/b/c|/a/b" the shared
    // "a/b" stands at different depths, so just the root is left.
    const struct {
        QString list, root;
        const char* why;
    } cases[] = {
        {"/a/b|/a/c", "/a", "siblings"},
        {"/src/app|/src/lib", "/src", "two below one"},
        {"/src|/src/lib", "/src", "a listed folder that holds another"},
        {"/src/lib|/src", "/src", "the same in the other order"},
        {"/a/bc|/a/b", "/a", "a name that begins like another is no parent"},
        {"/x/a/b/c|/a/b", "/", "nothing in common but the root"},
        {"/A|/a", "/", "names differ in case"},
        {" /one/two | /one/two/three |", "/one/two", "blanks and an empty piece"},
        {"/only", "/only", "a single folder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCommonParentFolder(c.list), c.root) << c.why;
}

TEST(FindPlanTest, BooleanOperatorsAreAskedAboutOnlyAfterTheFirstCharacter)
{
    // "&&ab" has its operator at index 0 and asks nothing; "&&a&&b" has a second one at index 3,
    // so the look-up must go on past the first. Replace or a regular expression turns the question
    // into a notice.
    const struct {
        QString text;
        bool replace, regex;
        BooleanPrompt prompt;
    } cases[] = {
        {"a&&b", false, false, BooleanPrompt::Ask},
        {"a||b", false, false, BooleanPrompt::Ask},
        {"&&ab", false, false, BooleanPrompt::None},
        {"&&a&&b", false, false, BooleanPrompt::Ask},
        {"a&&b", true, false, BooleanPrompt::Inform},
        {"a&&b", false, true, BooleanPrompt::Inform},
        {"a&b", false, false, BooleanPrompt::None},
    };
    for (const auto& c : cases) {
        FindInput input;
        input.searchText = c.text;
        input.replace = c.replace;
        input.regularExpression = c.regex;
        EXPECT_EQ(BooleanPromptFor(input, c.text), c.prompt) << c.text.toStdString();
    }
    // The input still holds "a&&b" while the second argument is a null string, so the answer has
    // to follow the argument rather than input.searchText.
    FindInput input;
    input.searchText = QStringLiteral("a&&b");
    EXPECT_EQ(BooleanPromptFor(input, QString()), BooleanPrompt::None) << "a name-only search asks nothing";
}

} // namespace
} // namespace pellusk
