// The five rename rules on the examples their pages show, their error texts, and the cases
// where a rule must not reach into the extension or yield a name that cannot exist.
#include "zandrel/rename/RenameRules.h"

#include <gtest/gtest.h>

namespace {

/// What a rule gave, as one text: the new name, or "preview error | report text".
QString Shown(const RuleResult& r)
{
    // A success gives the bare name and a failure both error texts joined, so one string
    // comparison checks the outcome and the wording together. The report text keeps its closing
    // newline, which is why the expected failures end in "\n".
    return r.ok() ? r.newName : r.previewError + QStringLiteral(" | ") + r.reportText;
}

// The flag true marks a file: outside the new-extension choice, the last dot splits its name into
// a base and an extension that is carried over.
RenameItem File(const char* name)
{
    return {QString::fromUtf8(name), true};
}

// With the flag false, the prefix/suffix, delimiter and word rules take the whole name as the
// base: "draft.2" with "." replaced by "_" becomes "draft_2". The numbering rule ignores this
// difference.
RenameItem Folder(const char* name)
{
    return {QString::fromUtf8(name), false};
}

// The rows below fill these fields by position, so a new field belongs at the end or every row has
// to change.
struct PrefixCase {
    RenameItem item;
    // 0 puts the text before the name, 1 puts it at the end of the base, before the extension.
    int choice;
    const char* text;
    const char* expected;
};

// An empty text is no error: the item gets its own name back as a success, and the run then skips
// it because its new path equals its old one. For ".profile" the last dot is the first character,
// so the base is empty and the suffix lands in front: "" + "x" + ".profile".
TEST(RenameRules, PrefixOrSuffix)
{
    const PrefixCase cases[] = {
        {File("OriginalName.ext"), 0, "Prefix", "PrefixOriginalName.ext"},
        {File("OriginalName.ext"), 0, "Prefix_", "Prefix_OriginalName.ext"},
        {File("OriginalName.ext"), 1, "Suffix", "OriginalNameSuffix.ext"},
        {File("OriginalName.ext"), 1, "_Suffix", "OriginalName_Suffix.ext"},
        {File("archive.tar.gz"), 1, "_v2", "archive.tar_v2.gz"},   // only the last dot counts
        {File("README"), 1, "_old", "README_old"},
        {File(".profile"), 1, "x", "x.profile"},                    // the whole name is the extension
        {Folder("Data.2020"), 1, "_x", "Data.2020_x"},              // a folder has no extension
        {File("a.txt"), 0, "  New", "  Newa.txt"},                  // the rule itself keeps blanks
        {File("a.txt"), 0, "", "a.txt"},
    };
    for (const PrefixCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the streamed
        // item and text tell which row failed.
        EXPECT_EQ(Shown(ApplyPrefixSuffix({c.choice, QString::fromUtf8(c.text)}, c.item)), QString::fromUtf8(c.expected))
            << c.item.name.toStdString() << " / " << c.text;
    }
}

struct NumberCase {
    RenameItem item;
    NewNameExtRule rule;
    // The item's position in the run, counted from 0; it is added to the start value, so the first
    // item gets the start number itself.
    int index;
    const char* expected;
};

// The number is the start value plus the index, padded with zeros to the length of the start text.
// "001" at index 1 gives 2, written "002"; "01" at index 119 gives 120, which is longer than two
// digits and is not cut; "7a" has the value 7 but the length 2, hence "07". The new extension
// replaces what follows the last dot, or is added with a dot when there is none; a dot typed with
// it is kept, hence the double dot.
TEST(RenameRules, NumberedNameOrNewExtension)
{
    // The third field, the extension, stays empty here because choice 0 takes the extension from
    // the item.
    const auto numbered = [](const char* prefix, const char* start) {
        return NewNameExtRule{0, QString::fromUtf8(prefix), {}, QString::fromUtf8(start)};
    };
    // The prefix and the start text stay empty, and the rows with this choice use index 0 since no
    // number enters the name.
    const auto extension = [](const char* ext) { return NewNameExtRule{1, {}, QString::fromUtf8(ext), {}}; };
    const NumberCase cases[] = {
        {File("a.txt"), numbered("Prefix_", "001"), 0, "Prefix_001.txt"},
        {File("b.txt"), numbered("Prefix_", "001"), 1, "Prefix_002.txt"},
        {File("c.doc"), numbered("Prefix_", "001"), 2, "Prefix_003.doc"},
        {File("x.ext"), numbered("", "0001"), 1, "0002.ext"},
        {File("x.ext"), numbered("", "01"), 119, "120.ext"},       // the width is a minimum
        {File("x.ext"), numbered("Prefix", ""), 0, "Prefix.ext"},  // value 0 of an empty start is nothing
        {File("x.ext"), numbered("Prefix", ""), 2, "Prefix2.ext"},
        {File("x.ext"), numbered("  P", "1"), 0, "P1.ext"},        // leading blanks go
        {Folder("Data.2020"), numbered("F_", "1"), 0, "F_1.2020"}, // this page splits folders too
        {File("x.ext"), numbered("", "7a"), 0, "07.ext"},          // leading digits give the value
        {File("OriginalName.OLD"), extension("NEW"), 0, "OriginalName.NEW"},
        {File("README"), extension("NEW"), 0, "README.NEW"},
        {File("OriginalName.OLD"), extension(".NEW"), 0, "OriginalName..NEW"},
        {File("noext"), numbered("", ""), 0, "ERROR!!! The new name is empty. | : the new name is empty\n"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(Shown(ApplyNewNameExt(c.rule, c.item, c.index)), QString::fromUtf8(c.expected))
            << c.item.name.toStdString() << " #" << c.index;
    }
}

// The sum of start and count must stay below a power of ten with as many zeros as the start text
// has digits, three at the least. The sum is one more than the last number given out: "998" with 2
// items would end at 999, but the sum 1000 is refused, while "997" with 2 gives 999 and passes.
// "0001" with 999 also sums to 1000, yet its four digits raise the bound to 10000.
TEST(RenameRules, StartNumberLimitFollowsTheStartTextsWidth)
{
    const struct {
        const char* start;
        int count;
        bool tooLarge;
    } cases[] = {
        {"998", 2, true},     // 998 + 2 = 1000 is refused, as three digits always were
        {"997", 2, false},
        {"01", 120, false},
        {"1", 999, true},     // at least three digits are allowed, never fewer
        {"1", 998, false},
        {"0001", 999, false}, // four digits: up to 9999
        {"9990", 10, true},
        {"9989", 10, false},
        {"", 5000, false},    // no start text, no limit
        {" 998 ", 2, true},   // the start text is taken trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenameStartTooLarge(QString::fromUtf8(c.start), c.count), c.tooLarge) << c.start << " + " << c.count;
}

struct DelimiterCase {
    RenameItem item;
    DelimiterRule rule;
    const char* expected;
};

// The two choices count from opposite ends. Front counts delimiters backwards from the end of the
// name and replaces everything up to and including the one found: in "OLD_Last_Word.ext" the
// second "_" from the end follows "OLD", so "Last_Word.ext" stays. Ending counts forwards from the
// start and replaces from the delimiter to the end of the base: in "First_Word_OLD.ext" the second
// "_" follows "Word", so "First_Word" stays. A count of 0 is an error, not an unchanged name.
TEST(RenameRules, Delimiter)
{
    const auto front = [](const char* d, int n, const char* word) {
        return DelimiterRule{0, QString::fromUtf8(d), n, QString::fromUtf8(word)};
    };
    // Same fields as front, only the choice differs; the word takes the place of the delimiter
    // too, so a separator that should remain has to be typed in it.
    const auto ending = [](const char* d, int n, const char* word) {
        return DelimiterRule{1, QString::fromUtf8(d), n, QString::fromUtf8(word)};
    };
    const DelimiterCase cases[] = {
        {File("OLD_LastWord.ext"), front("_", 1, "NEW"), "NEWLastWord.ext"},
        {File("OLD_Last_Word.ext"), front("_", 2, "NEW"), "NEWLast_Word.ext"},
        {File("OLD.Last.Word.ext"), front(".", 3, "NEW"), "NEWLast.Word.ext"},   // the extension's dot counts
        {File("OLD_LastWord.ext"), front("_", 1, ""), "LastWord.ext"},
        {File("FirstWord_OLD.ext"), ending("_", 1, "NEW"), "FirstWordNEW.ext"},
        {File("First_Word_OLD.ext"), ending("_", 2, "NEW"), "First_WordNEW.ext"},
        {File("First.Word.OLD.ext"), ending(".", 2, "NEW"), "First.WordNEW.ext"},
        {File("a_b.txt"), ending("_", 1, "NEW"), "aNEW.txt"},
        {Folder("a_b.c"), ending("_", 1, "NEW"), "aNEW"},
        {File("report.txt"), ending(".", 1, "NEW"), "reportNEW.txt"},   // the extension's own dot ends the base
        // The ending part never searches inside the extension, which would add it twice.
        {File("a.b_c"), ending("_", 1, "NEW"),
         "ERROR!!! 0 out of 1 delimiter(s) '_' found. | : Can't rename since 0 out of 1 delimiter(s) '_' found.\n"},
        {File("a_b.txt"), front("_", 2, "NEW"),
         "ERROR!!! 1 out of 2 delimiter(s) '_' found. | : Can't rename since 1 out of 2 delimiter(s) '_' found.\n"},
        {File("a_b.txt"), front("_", 0, "NEW"),
         "ERROR!!! 0 out of 0 delimiter(s) '_' found. | : Can't rename since 0 out of 0 delimiter(s) '_' found.\n"},
        {File("a_b.txt"), ending("_", 0, "NEW"),
         "ERROR!!! 0 out of 0 delimiter(s) '_' found. | : Can't rename since 0 out of 0 delimiter(s) '_' found.\n"},
        // An empty delimiter is the same error in the preview and the run; no blank stands in.
        {File("a b.txt"), front("", 1, "NEW"), "ERROR!!! No delimiter. | : No delimiter.\n"},
        {File("_a"), ending("_", 1, ""), "ERROR!!! The new name is empty. | : the new name is empty\n"},
        {File("x_"), front("_", 1, ""), "ERROR!!! The new name is empty. | : the new name is empty\n"},
        {File("x_.."), front("_", 1, ""), "ERROR!!! \"..\" cannot be a file name. | : \"..\" cannot be a file name\n"},
    };
    for (const DelimiterCase& c : cases)
        EXPECT_EQ(Shown(ApplyDelimiter(c.rule, c.item)), QString::fromUtf8(c.expected)) << c.item.name.toStdString();
}

// The ending follows the whole number and not its last digit: 1, 2 and 3 have their own endings,
// while 21 and 22 get the same "th" as 11 and 12.
TEST(RenameRules, OrdinalEndings)
{
    const std::pair<int, const char*> cases[] = {{0, "th"},  {1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},
                                                 {11, "th"}, {12, "th"}, {13, "th"}, {21, "th"}, {22, "th"}};
    for (const auto& [n, ending] : cases)
        EXPECT_EQ(OrdinalEnding(n), QString::fromLatin1(ending)) << n;
}

struct WordCase {
    RenameItem item;
    // 0 replaces the first occurrence, 1 the last, 2 every one.
    int choice;
    const char* oldText;
    const char* newText;
    const char* expected;
};

// The first-occurrence choice ignores case, so "old" finds "Old". The last occurrence of "aa" in
// "aaa" starts at the second letter, which leaves "a" + "b". Text that is not found is an error
// for choice 0 but leaves the name as a success for choice 2. Blanks that would lead the new name
// are dropped: "OLD x" without "OLD" is " x" and becomes "x".
TEST(RenameRules, SpecificWord)
{
    const WordCase cases[] = {
        {File("anyOLDBlah blah.ext"), 0, "OLD", "NEW", "anyNEWBlah blah.ext"},
        {File("OLDBlah blah.ext"), 0, "OLD", "ABC_", "ABC_Blah blah.ext"},
        {File("Blah blahOLDany.ext"), 1, "OLD", "NEW", "Blah blahNEWany.ext"},
        {File("Blah blahOLD.ext"), 1, "OLD", "_ABC", "Blah blah_ABC.ext"},
        {File("abc-def-ghi-jkl.ext"), 2, "-", "_", "abc_def_ghi_jkl.ext"},
        {File("MyOldFile.txt"), 0, "old", "New", "MyNewFile.txt"},
        {File("Abc-abc.txt"), 2, "abc", "x", "Abc-x.txt"},   // case counts for every occurrence
        {File("aaa.txt"), 1, "aa", "b", "ab.txt"},           // overlapping occurrences count
        {File("abc_OLD.txt"), 0, "_OLD", "", "abc.txt"},
        {File("old_report.old"), 0, "old", "new", "new_report.old"},   // the extension is not searched
        {File("report.old"), 0, "old", "new", "ERROR!!! old not found | : old not found\n"},
        {Folder("draft.2"), 0, ".", "_", "draft_2"},
        {File("  OLD-x.txt"), 0, "OLD", "y", "y-x.txt"},     // blanks before the match go
        {File("OLD x.txt"), 0, "OLD", "", "x.txt"},
        {File("plain.txt"), 2, "zz", "y", "plain.txt"},      // nothing to replace: the name stays
        {File("OLD"), 0, "old", "", "ERROR!!! The new name is empty. | : the new name is empty\n"},
        {File("a.txt"), 0, "", "x",
         "ERROR!!! \"String to be replaced\" is empty. | : \"String to be replaced\" is empty\n"},
    };
    for (const WordCase& c : cases) {
        const SpecificWordRule rule{c.choice, QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)};
        EXPECT_EQ(Shown(ApplySpecificWord(rule, c.item)), QString::fromUtf8(c.expected)) << c.item.name.toStdString();
    }
}

struct PatternCase {
    RenameItem item;
    // 0 moves the matched part to the front of the name, 1 to the end of the base, 2 rewrites it
    // where it stands.
    int choice;
    const char* existing;
    const char* newPattern;
    const char* expected;
};

// The "*" of the existing pattern captures text that the "*" of the new pattern puts back. For
// "any-existing" with "-*", the match runs from the "-" to the end of the base and captures
// "existing"; choice 0 then writes "[existing]_" before the remaining "any". In "ab-ab" with
// "ab*b", the head takes the first two letters and the tail matches the final "b", so the whole
// base is replaced. Letters match without regard to case.
TEST(RenameRules, Pattern)
{
    const PatternCase cases[] = {
        {File("any-existing.ext"), 0, "-*", "[*]_", "[existing]_any.ext"},
        {File("any-[existing]AB.ext"), 0, "-[*]AB", "*AB_", "existingAB_any.ext"},
        {File("AB[existing]any.ext"), 1, "[*]", "-*", "ABany-existing.ext"},
        {File("existing_any.ext"), 1, "*_", "-[*]", "any-[existing].ext"},
        {File("[existing]any.ext"), 2, "[*]", "*-", "existing-any.ext"},
        {File("existing_any.ext"), 2, "*_", "AB_", "AB_any.ext"},
        {File("Report-Old.txt"), 2, "old", "New", "Report-New.txt"},
        {File("Report-Old.txt"), 0, "-old", "Old_", "Old_Report.txt"},
        {File("memo.txt"), 2, "*", "*_v2", "memo_v2.txt"},
        {File("ANY-Thing.txt"), 0, "-*", "*_", "Thing_ANY.txt"},
        {File("a-b.c-d"), 0, "-*", "*_", "b_a.c-d"},          // the extension is not searched
        {File("x-1-2.txt"), 2, "-*", "", "x.txt"},             // no "*" in the new pattern drops the star
        {File("plain.txt"), 0, "-*", "*_",
         "ERROR!!! No matching \"Existing pattern\" with \"-*\". |  (pattern with \"-*\" not found)\n"},
        {File("a-b.txt"), 2, "-*", "", "a.txt"},
        {File("ab-ab.txt"), 2, "ab*b", "X", "X.txt"},          // the tail is searched behind the head
        {Folder("-"), 2, "-", "", "ERROR!!! The new name is empty. | : the new name is empty\n"},
        {File("a.txt"), 0, "", "x", "ERROR!!! \"Existing pattern\" empty. |  ERROR!!! \"Existing pattern\" empty.\n"},
    };
    for (const PatternCase& c : cases) {
        const PatternRule rule{c.choice, QString::fromUtf8(c.existing), QString::fromUtf8(c.newPattern)};
        EXPECT_EQ(Shown(ApplyPattern(rule, c.item)), QString::fromUtf8(c.expected)) << c.item.name.toStdString();
    }
}

// One setup mistake has two wordings, one for the preview lines and one for the refusal to start
// the run; an empty text from either means that the pattern is accepted.
TEST(RenameRules, PatternSetupErrorsAndCleaning)
{
    EXPECT_EQ(PatternPreviewError({0, QStringLiteral("a**b"), {}}),
              QStringLiteral("ERROR!!! \"Existing pattern\" cannot include more than 1 '*'."));
    EXPECT_EQ(PatternApplyRefusal({0, QStringLiteral("a**b"), {}}),
              QStringLiteral("\"Existing pattern\" cannot include more than 1 '*'.\nCan't be performed."));
    EXPECT_EQ(PatternApplyRefusal({0, {}, {}}), QStringLiteral("\"Existing pattern\" is empty.\nCan't be performed."));
    EXPECT_TRUE(PatternApplyRefusal({0, QStringLiteral("a*"), {}}).isEmpty());

    // "*" alone: the whole name for the folder compare's page, refused by the FTP compare's.
    const struct {
        const char* existing;
        // Fourth field of PatternRule; rules built without it accept "*" alone, as the "memo.txt"
        // row of the Pattern test shows. The "**" row sets it as well and still gets the message
        // about more than one "*", so that message wins over the one for a lone star.
        bool refusesLoneStar;
        const char* preview;
        const char* refusal;
    } loneStar[] = {
        {"*", false, "", ""},
        {"*", true, "ERROR!!! \"Existing pattern\" must include other char(s).",
         "\"Existing pattern\" must include other char(s).\nCan't be performed."},
        {"a*", true, "", ""},
        {"**", true, "ERROR!!! \"Existing pattern\" cannot include more than 1 '*'.",
         "\"Existing pattern\" cannot include more than 1 '*'.\nCan't be performed."},
    };
    for (const auto& c : loneStar) {
        // The new pattern is the same for all rows, so only the existing pattern and the flag
        // decide the outcome.
        const PatternRule rule{0, QString::fromUtf8(c.existing), QStringLiteral("x_*"), c.refusesLoneStar};
        EXPECT_EQ(PatternPreviewError(rule), QString::fromUtf8(c.preview)) << c.existing << " " << c.refusesLoneStar;
        EXPECT_EQ(PatternApplyRefusal(rule), QString::fromUtf8(c.refusal)) << c.existing << " " << c.refusesLoneStar;
    }

    const struct {
        const char* existing;
        const char* typed;
        const char* cleaned;
        bool star;
        bool chars;
    } cases[] = {
        {"-*", "[*]_", "[*]_", false, false},
        {"-", "*x", "x", true, false},         // a "*" means nothing without one in the existing pattern
        {"-*", "a?b:*", "ab*", false, true},   // the "*" is not among the forbidden characters
        {"-", "a/*\\", "a", true, true},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a true left by one row cannot satisfy the next.
        bool star = false, chars = false;
        EXPECT_EQ(CleanNewPattern(QString::fromUtf8(c.existing), QString::fromUtf8(c.typed), &star, &chars),
                  QString::fromUtf8(c.cleaned));
        EXPECT_EQ(star, c.star) << c.typed;
        EXPECT_EQ(chars, c.chars) << c.typed;
    }
}

}   // namespace
