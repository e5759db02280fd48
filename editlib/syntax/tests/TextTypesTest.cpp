/*
 * Checks the way from a file extension to a parsed line: a table row is found by extension,
 * TextTypeSelection makes it current and takes over its option flags, and ParseLine then runs that
 * row's parser. The wildcard and list matching functions are tested on their own, mostly with
 * tables of cases. Tests that look up an extension first make a TabrithProfileRegistry, so that
 * the user's own lists cannot change the result.
 */
#include "SyntaxTestRegistry.h"
#include "editlib/syntax/LineParsers.h"
#include "editlib/syntax/TextTypeSelection.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using plat::RegRoot;
using plat::RegValue;

// Each value under this key is named after a text type and holds a string of further extensions
// for it.
const QString kExtensionsKey = QStringLiteral("Software\\Varrick\\Tabrith\\Extensions");

int typeOf(const QString& extension)
{
    const STextTypeInfo* row = FindTextTypeByExtension(extension);
    return row ? row->type : -1;
}

TEST(TextTypeTable, RowsAreNumberedAndComplete)
{
    std::set<QString> names;
    for (int k = 0; k < kTextTypeCount; ++k) {
        const STextTypeInfo& row = TextTypeTable()[k];
        // Type numbers double as indexes into the table, and the next test relies on that when it
        // fetches a row by its type.
        EXPECT_EQ(row.type, k);
        EXPECT_NE(row.parseLine, nullptr);
        EXPECT_EQ(row.charsetSelector, -1);
        EXPECT_TRUE(row.flags & TypeFlagAutoIndent) << k;
        EXPECT_FALSE(row.flags & (TypeFlagBracketPairs | TypeFlagBackspaceJoins)) << k;
        // Names are compared in lower case because user lists find their type by name in any case,
        // so Java and java could not both be rows.
        EXPECT_TRUE(names.insert(QString::fromUtf16(row.name).toLower()).second) << "name twice: " << k;
        // Extension lists are stored lower case, without blanks or dots.
        const QString extensions = QString::fromUtf16(row.extensions);
        EXPECT_EQ(extensions, extensions.toLower());
        EXPECT_FALSE(extensions.contains(u' ') || extensions.contains(u'.'));
    }
}

TEST(TextTypeTable, RowsTheEditorDependsOn)
{
    struct Row {
        int type;
        const char16_t* name;
        LineParser parser;
        quint32 flags;
        const char16_t* open;
        const char16_t* close;
        const char16_t* line;
    };
    // An empty string stands for a comment form the row lacks: Batch has just the line form, whose
    // trailing blank is part of it, and XML just the block form.
    const Row rows[] = {
        {0, u"Plain", ParsePlainLine, 0x10, u"", u"", u""},
        {3, u"Batch", ParseBatchLine, 0x11, u"", u"", u"rem "},
        {4, u"C", ParseCLine, 0x30, u"/*", u"*/", u"//"},
        {7, u"DCL", ParseDCLLine, 0x50, u"/*", u"*/", u"//"},
        {10, u"INI", ParseINILine, 0x150, u"", u"", u";"},
        {11, u"InnoSetup", ParseInnoSetupLine, 0x30, u"{", u"}", u";"},
        {14, u"AutoLISP", ParseAutoLISPLine, 0x30, u";|", u"|;", u";"},
        {24, u"Shell", ParseShellLine, 0x111, u"", u"", u"#"},
        {25, u"SIOD", ParseSIODLine, 0x50, u";|", u"|;", u";"},
        {29, u"XML", ParseXMLLine, 0x30, u"<!--", u"-->", u""},
    };
    for (const Row& expected : rows) {
        const STextTypeInfo& row = TextTypeTable()[expected.type];
        EXPECT_EQ(std::u16string_view(row.name), expected.name);
        EXPECT_EQ(row.parseLine, expected.parser) << expected.type;
        EXPECT_EQ(row.flags, expected.flags) << expected.type;
        EXPECT_EQ(std::u16string_view(row.openComment), expected.open) << expected.type;
        EXPECT_EQ(std::u16string_view(row.closeComment), expected.close) << expected.type;
        EXPECT_EQ(std::u16string_view(row.lineComment), expected.line) << expected.type;
    }
}

TEST(FindTextTypeByExtension, BuiltInLists)
{
    TabrithProfileRegistry registry;
    // Case does not matter, but the extension must come without its full stop: CPP gives 4 and
    // .cpp gives -1, as does an empty extension.
    const struct {
        const char* extension;
        int type;
    } cases[] = {
        {"cpp", 4}, {"CPP", 4}, {"h", 4}, {"idl", 4}, {"txt", 0}, {"doc", 0}, {"cs", 5}, {"vcxproj", 29},
        {"config", 29}, {"php5", 18}, {"gemspec", 22}, {"conf", 24}, {"dtx", 28}, {"f90", 8}, {"", -1},
        {"jsx", -1}, {"c++", -1}, {".cpp", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(QString::fromLatin1(c.extension)), c.type) << c.extension;
}

TEST(FindTextTypeByExtension, UserListsAfterTheBuiltInOnes)
{
    TabrithProfileRegistry registry;
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "NoSuchType", RegValue::fromString("jsx"));
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "java", RegValue::fromString("jsx;mjs"));
    // Splits into t, psgi and cpp: full stop, comma, blank and colon all separate, as the
    // semicolon does in the java value. The cpp token has no effect, because the built-in lists
    // come first and give C.
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "Perl", RegValue::fromString(".t, .PSGI::cpp"));
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "Empty", RegValue::fromString(""));
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "Ruby", RegValue::fromDWord(7));
    plat::Registry::setValue(RegRoot::CurrentUser, kExtensionsKey, "TCL", RegValue::fromString("longjsxname"));
    const struct {
        const char* extension;
        int type;
        const char* why;
    } cases[] = {
        {"jsx", 13, "value named after no type is skipped; a later value names Java (any case)"},
        {"MJS", 13, "second token, extension in any case"},
        {"t", 17, "a full stop separates"},
        {"psgi", 17, "runs of separators give no empty token; data lower-cased"},
        {"cpp", 4, "the built-in list wins"},
        {"7", -1, "a number value holds no list"},
        {"longjsx", -1, "only whole tokens count"},
        {"sjx", -1, "in no list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(QString::fromLatin1(c.extension)), c.type) << c.why;
}

TEST(FindTextTypeByExtension, WithoutTheUserKey)
{
    TabrithProfileRegistry registry;
    EXPECT_EQ(typeOf(QStringLiteral("jsx")), -1);
}

TEST(WildcardMatch, Patterns)
{
    // A star takes any run, even an empty one, a question mark exactly one character, and a
    // backquote makes the next character literal. A leading ! in a class negates the class;
    // outside a class it negates the match of everything after it: for c!pp against cxx, c
    // matches, pp does not match xx, so the result is true. \x1A is a star that stops at a full
    // stop: a\x1A fails on ab.c, while a\x1A.c matches. A class needs a character, so [!x] fails
    // on an empty name.
    const struct {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    } cases[] = {
        {u"c*", u"cpp", true},
        {u"c*", u"cs", true},
        {u"c*", u"c", true},
        {u"c*", u"h", false},
        {u"c?", u"cs", true},
        {u"c?", u"c", false},
        {u"*p", u"cpp", true},
        {u"*p*p", u"cpp", true},
        {u"CPP", u"cpp", true},
        {u"cpp", u"CPP", true},
        {u"[a-c]s", u"bs", true},
        {u"[a-c]s", u"ds", false},
        {u"[!a-c]s", u"ds", true},
        {u"[!a-c]s", u"as", false},
        {u"[!x]", u"", false},
        {u"[x]", u"", false},
        {u"[`]]", u"]", true},
        {u"`*", u"*", true},
        {u"`*", u"a", false},
        {u"!cpp", u"cpp", false},
        {u"!cpp", u"hpp", true},
        {u"c!pp", u"cxx", true},
        {u"a\x1A", u"abc", true},
        {u"a\x1A", u"ab.c", false},
        {u"a\x1A.c", u"ab.c", true},
        {u"", u"", true},
        {u"", u"a", false},
        {u"*", u"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(QString::fromUtf16(c.pattern), QString::fromUtf16(c.name)), c.matches)
            << QString::fromUtf16(c.pattern).toStdString() << " / " << QString::fromUtf16(c.name).toStdString();
    }
    EXPECT_FALSE(WildcardMatch(QString(), QStringLiteral("a")));
    // A null name is not an empty one: in the table above * matches the empty name, but it does
    // not match null.
    EXPECT_FALSE(WildcardMatch(QStringLiteral("*"), QString()));
}

TEST(WildcardMatch, ManyStarsStayCheap)
{
    // Each (pattern, name) position is decided once, so a pattern of many stars against a long
    // name that it does not match finishes at once rather than trying every split.
    const QString pattern = QString(40, u'*') + u'b';
    // 41 pattern characters against 2000 name characters make about 82,000 positions to decide.
    // The closing b occurs nowhere in the name, so no split can succeed early.
    const QString name(2000, u'a');
    EXPECT_FALSE(WildcardMatch(pattern, name));
}

TEST(IsValidWildcardPattern, Forms)
{
    // Something must follow a leading ! or a backquote, and a class must be closed. In [`]] the
    // first closing bracket is escaped, so the second one closes the class.
    const struct {
        const char16_t* pattern;
        bool valid;
    } cases[] = {
        {u"cpp", true}, {u"c*", true}, {u"!", false}, {u"!x", true}, {u"`", false}, {u"``", true},
        {u"[ab]", true}, {u"[!a-z]", true}, {u"[`]]", true}, {u"[a-", false}, {u"[ab", false}, {u"[", false},
        {u"[a-z", false}, {u"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidWildcardPattern(QString::fromUtf16(c.pattern)), c.valid) << QString::fromUtf16(c.pattern).toStdString();
}

TEST(MatchesExtensionList, Items)
{
    // Only commas separate here, unlike in the user lists, and they end an item even inside an
    // unclosed class: [ab,cpp is the malformed item [ab, which matches nothing, and the good item
    // cpp.
    const struct {
        const char* list;
        const char* extension;
        bool matches;
    } cases[] = {
        {"c,cc,cpp", "cc", true},
        {"c,cc,cpp", "cp", false},
        {"c, cc", "cc", false},   // blanks are not trimmed
        {",,cpp,", "cpp", true},  // empty items are skipped
        {"[ab,cpp", "cpp", true}, // a malformed item is skipped, the next one counts
        {"[ab,cpp", "a", false},
        {"cpp", "cpp", true},
        {"", "cpp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesExtensionList(QString::fromLatin1(c.list), QString::fromLatin1(c.extension)), c.matches)
            << c.list << " / " << c.extension;
}

/// Records what the view would do when a type is applied.
class RecordingSelection : public TextTypeSelection {
public:
    // Counts the call and leaves the work to the base class, so a test can tell an applied row
    // from one that merely became current.
    bool ApplyTextType(const STextTypeInfo* row) override
    {
        ++applied;
        return TextTypeSelection::ApplyTextType(row);
    }
    int applied = 0;
    int flagChanges = 0;

protected:
    void OnOptionFlagsChanged() override { ++flagChanges; }
};

TEST(TextTypeSelection, StartsAsPlainText)
{
    RecordingSelection view;
    EXPECT_EQ(view.CurrentTextType()->type, 0);
    // Row 0 has the flags 0x10, but it is current here without having been applied, so the option
    // word is still 0.
    EXPECT_EQ(view.OptionFlags(), 0u);
}

TEST(TextTypeSelection, ByExtension)
{
    TabrithProfileRegistry registry;
    RecordingSelection view;
    EXPECT_TRUE(view.SetTextType(QStringLiteral("CPP")));
    EXPECT_EQ(view.CurrentTextType()->type, 4);
    EXPECT_EQ(view.OptionFlags(), 0x30u);
    EXPECT_EQ(view.applied, 1);
    EXPECT_EQ(view.flagChanges, 1);

    // Row 0 becomes current first, so "txt" needs no apply: the option word stays C's.
    EXPECT_TRUE(view.SetTextType(QStringLiteral("txt")));
    EXPECT_EQ(view.CurrentTextType()->type, 0);
    EXPECT_EQ(view.applied, 1);
    EXPECT_EQ(view.OptionFlags(), 0x30u);

    // Unknown: false, plain text.
    EXPECT_TRUE(view.SetTextType(QStringLiteral("cpp")));
    EXPECT_FALSE(view.SetTextType(QStringLiteral("nosuch")));
    EXPECT_EQ(view.CurrentTextType()->type, 0);
    EXPECT_FALSE(view.SetTextType(QString()));
}

TEST(TextTypeSelection, ByNumberAndRow)
{
    RecordingSelection view;
    EXPECT_TRUE(view.SetTextType(10));
    EXPECT_EQ(view.CurrentTextType()->type, 10);
    EXPECT_EQ(view.OptionFlags(), 0x150u);

    // 0 changes nothing.
    EXPECT_FALSE(view.SetTextType(0));
    // Row 0 can be chosen by extension or by pointer, but not by number.
    EXPECT_EQ(view.CurrentTextType()->type, 10);

    // A number of no row leaves row 0 current.
    EXPECT_FALSE(view.SetTextType(30));
    EXPECT_EQ(view.CurrentTextType()->type, 0);
    EXPECT_FALSE(view.SetTextType(-1));

    // The current row again: true, nothing applied.
    EXPECT_TRUE(view.SetTextType(&TextTypeTable()[0]));
    const int applied = view.applied;
    EXPECT_TRUE(view.SetTextType(&TextTypeTable()[0]));
    EXPECT_EQ(view.applied, applied);
    EXPECT_FALSE(view.SetTextType(static_cast<const STextTypeInfo*>(nullptr)));
}

TEST(TextTypeSelection, ParsesWithTheCurrentType)
{
    RecordingSelection view;
    const std::u16string line = u"int x; // c";
    // ParseLine is told no capacity, so the caller must size the array from the line's length
    // beforehand. count goes in as the number of blocks already held, here 1, and comes out as the
    // total.
    std::vector<TextColorBlock> blocks(std::size_t(LineParserBlockCapacity(int(line.size()))));
    int count = 1;
    EXPECT_EQ(view.ParseLine(0x4, line.data(), int(line.size()), blocks.data(), count), 0u);
    EXPECT_EQ(count, 1);  // plain text: the caller's block only

    ASSERT_TRUE(view.SetTextType(4));
    count = 1;
    EXPECT_EQ(view.ParseLine(0, line.data(), int(line.size()), blocks.data(), count), 0u);
    EXPECT_GT(count, 1);
    // In the test line the first slash is at offset 7, so the last block starts there; the comment
    // ends with the line, which is why the returned cookie is 0.
    EXPECT_EQ(blocks[std::size_t(count - 1)], (TextColorBlock{7, ColorComment, ColorTextBackground}));
}

} // namespace
