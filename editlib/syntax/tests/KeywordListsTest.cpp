/*
 * Checks the keyword lists against a table of their sizes, case rules and sample entries, then
 * probes the lookup with chosen words. One test compares the table's length and the order of the
 * list data with the KeywordListId values; two parameterised tests run once for each row, the
 * first on the stored entries, the second on finding each entry and its case-swapped form. A last
 * test covers edge words such as the empty one. The tests share only constant data, so they can
 * run in any order; a list that gains or loses entries needs its row changed too.
 */
#include "editlib/syntax/KeywordLists.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// The expected facts of one list. first and last are tied to the two ends of the list, while
// middle may stand at any position.
struct ListCase {
    KeywordListId id;
    std::size_t count;   // entries as the lists were written down, duplicates included
    KeywordCase keywordCase;
    std::u16string_view first;
    std::u16string_view middle;
    std::u16string_view last;
};

// Counts, case rules and first, a middle and last entries of every list.
const ListCase kLists[] = {
    {KeywordListId::C, 110, KeywordCase::Sensitive, u"_asm", u"__declspec", u"indexdef"},
    {KeywordListId::CUser, 32, KeywordCase::Sensitive, u"LPTSTR", u"DWORD", u"HANDLE"},
    {KeywordListId::CSharp, 76, KeywordCase::Sensitive, u"abstract", u"lock", u"void"},
    {KeywordListId::Java, 50, KeywordCase::Sensitive, u"abstract", u"transient", u"continue"},
    {KeywordListId::InstallShield1, 46, KeywordCase::Sensitive, u"begin", u"until", u"STRINGLIST"},
    {KeywordListId::InstallShield2, 464, KeywordCase::Sensitive, u"AFTER", u"ListGetFirstItem", u"XCopyFile"},
    {KeywordListId::InstallShield3, 52, KeywordCase::Sensitive, u"ALLUSERS", u"ISVERSION", u"WINSYSDISK"},
    {KeywordListId::RC1, 80, KeywordCase::Insensitive, u"ACCELERATORS", u"LANGUAGE", u"VIRTKEY"},
    {KeywordListId::RC2, 51, KeywordCase::Insensitive, u"VK_LBUTTON", u"VK_HELP", u"VK_F24"},
    {KeywordListId::NSIS1, 224, KeywordCase::Sensitive, u"Abort", u"LicenseData", u"XPStyle"},
    {KeywordListId::NSIS2, 94, KeywordCase::Sensitive, u"alwaysoff", u"lzma", u"zlib"},
    {KeywordListId::REXX1, 55, KeywordCase::Insensitive, u"ADDRESS", u"HALT", u"ENGINEERING"},
    {KeywordListId::REXX2, 10, KeywordCase::Insensitive, u"METHOD", u"EXTENDS", u"BOOLEAN"},
    {KeywordListId::SQL1, 17, KeywordCase::Insensitive, u"select", u"and", u"group"},
    {KeywordListId::SQL2, 10, KeywordCase::Insensitive, u"CHAR", u"MEMO", u"TIME"},
    {KeywordListId::DCL1, 20, KeywordCase::Sensitive, u"boxed_column", u"list_box", u"toggle"},
    {KeywordListId::DCL2, 18, KeywordCase::Sensitive, u"spacer_0", u"ok_button", u"radio_row"},
    {KeywordListId::DCL3, 31, KeywordCase::Sensitive, u"action", u"is_default", u"width"},
    {KeywordListId::HtmlTag, 93, KeywordCase::Insensitive, u"DOCTYPE", u"BLOCKQUOTE", u"CAPTION"},
    {KeywordListId::HtmlAttribute, 122, KeywordCase::Insensitive, u"ABBR", u"HTTP-EQUIV", u"WIDTH"},
    {KeywordListId::HtmlEntity, 100, KeywordCase::Insensitive, u"nbsp", u"Ntilde", u"yen"},
    {KeywordListId::ASPScript, 149, KeywordCase::Insensitive, u"If", u"Select Case", u"Year"},
    {KeywordListId::PHP1, 48, KeywordCase::Insensitive, u"exception", u"function", u"while"},
    {KeywordListId::PHP2, 3, KeywordCase::Insensitive, u"OR", u"AND", u"XOR"},
    {KeywordListId::PHP3, 5, KeywordCase::Insensitive, u"__LINE__", u"__FUNCTION__", u"__METHOD__"},
    {KeywordListId::Sgml1, 55, KeywordCase::Insensitive, u"ABSTRACT", u"MANREF", u"VERSION"},
    {KeywordListId::Sgml2, 4, KeywordCase::Insensitive, u"COMPACT", u"NAME", u"SECTION"},
    {KeywordListId::XML1, 6, KeywordCase::Insensitive, u"xml", u"ATTLIST", u"NOTATION"},
    {KeywordListId::XML2, 22, KeywordCase::Insensitive, u"version", u"#REQUIRED", u"IGNORE"},
    {KeywordListId::Python1, 28, KeywordCase::Sensitive, u"access", u"import", u"while"},
    {KeywordListId::Python2, 37, KeywordCase::Sensitive, u"argv", u"AttributeError", u"ZeroDivisionError"},
    {KeywordListId::Python3, 51, KeywordCase::Sensitive, u"id", u"__coerce__", u"__getitem__"},
    {KeywordListId::Shell1, 28, KeywordCase::Insensitive, u"case", u"export", u"return"},
    {KeywordListId::Shell2, 8, KeywordCase::Insensitive, u"ls", u"logout", u"who"},
    {KeywordListId::TCL, 14, KeywordCase::Insensitive, u"case", u"function", u"while"},
    {KeywordListId::Perl, 222, KeywordCase::Insensitive, u"$#", u"getppid", u"tan"},
    {KeywordListId::Ruby1, 48, KeywordCase::Insensitive, u"BEGIN", u"module", u"yield"},
    {KeywordListId::Ruby2, 27, KeywordCase::Insensitive, u"$defout", u"ARGV", u"TRUE"},
    {KeywordListId::Fortran, 204, KeywordCase::Insensitive, u"abs", u".and.", u"write"},
    {KeywordListId::TEX1, 500, KeywordCase::Insensitive, u"documentstyle", u"maketitle", u"endpicturesave"},
    {KeywordListId::TEX2, 288, KeywordCase::Insensitive, u"Alph", u"DeclareOption", u"xdef"},
    {KeywordListId::Basic, 187, KeywordCase::Insensitive, u"SMDoMenu", u"ByVal", u"Year"},
    {KeywordListId::Pascal, 51, KeywordCase::Insensitive, u"program", u"procedure", u"inherited"},
    {KeywordListId::InnoSetup1, 201, KeywordCase::Insensitive, u"program", u"AdminPrivilegesRequired", u"WorkingDir"},
    {KeywordListId::InnoSetup2, 79, KeywordCase::Insensitive, u"HKCC", u"dword", u"waituntilidle"},
    {KeywordListId::AutoLISP, 226, KeywordCase::Sensitive, u"abs", u"defun", u"zerop"},
    {KeywordListId::SIOD1, 70, KeywordCase::Insensitive, u"abs", u"let*", u"reverse"},
    {KeywordListId::SIOD2, 9, KeywordCase::Insensitive, u"acos", u"log", u"sqrt"},
    {KeywordListId::SIOD3, 203, KeywordCase::Insensitive, u"%%%memref", u"fnmatch", u"writes"},
    {KeywordListId::CSS1, 53, KeywordCase::Insensitive, u"background", u"font-size", u"word-spacing"},
    {KeywordListId::CSS2, 89, KeywordCase::Insensitive, u"ascent", u"marker-offset", u"z-index"},
    {KeywordListId::Batch1, 177, KeywordCase::Insensitive, u".AND.", u"GOSUB", u"Y"},
    {KeywordListId::Batch2, 66, KeywordCase::Insensitive, u"APPEND", u"MEM", u"XCOPY"},
    {KeywordListId::Batch3, 268, KeywordCase::Insensitive, u"@ABS", u"_4VER", u"_YPIXELS"},
};

// Turns lower case into upper and the reverse, so the result differs from word whenever it holds
// an ASCII letter: "AttributeError" becomes "aTTRIBUTEeRROR" and "let*" becomes "LET*".
std::u16string swapAsciiCase(std::u16string_view word)
{
    std::u16string swapped(word);
    for (char16_t& c : swapped) {
        // The bound comes first because std::isalpha is defined only for unsigned char values and
        // EOF; a unit such as U+0130 must not reach it.
        if (c < 128 && std::isalpha(int(c)))
            c = char16_t(std::isupper(int(c)) ? std::tolower(int(c)) : std::toupper(int(c)));
    }
    return swapped;
}

// Tells whether swapAsciiCase would change the word; "$#" in the Perl list has no letter and would
// come back as it is.
bool hasLetter(std::u16string_view word)
{
    for (char16_t c : word) {
        if (c < 128 && std::isalpha(int(c)))
            return true;
    }
    return false;
}

TEST(KeywordLists, EveryListIsThere)
{
    // Ends the test at once when a list id has been added without a row in kLists, or the reverse.
    ASSERT_EQ(std::size(kLists), std::size_t(KeywordListId::Count));
    // Entry k of the data array has to carry id k, so a list's data must stand at the same place
    // as its id in the enum.
    for (std::size_t k = 0; k < std::size_t(KeywordListId::Count); ++k)
        EXPECT_EQ(std::size_t(kKeywordListData[k].id), k) << "data of list " << k << " out of place";
}

class KeywordListCase : public testing::TestWithParam<ListCase> {};

TEST_P(KeywordListCase, HasItsEntriesInOrder)
{
    const ListCase& c = GetParam();
    const KeywordList& list = Keywords(c.id);
    // This check has to be fatal: the smallest expected count is 3, so past this line the list is
    // not empty and front() and back() are valid.
    ASSERT_EQ(list.words().size(), c.count);
    EXPECT_EQ(list.keywordCase(), c.keywordCase);
    EXPECT_EQ(list.words().front(), c.first);
    EXPECT_EQ(list.words().back(), c.last);
    bool middleFound = false;
    for (std::u16string_view word : list.words())
        middleFound = middleFound || word == c.middle;
    EXPECT_TRUE(middleFound);
}

// Looks up each stored word as written and, if it has a letter, with its case swapped. In the
// case-insensitive SQL1 list "select" must also be found as "SELECT"; in the case-sensitive C list
// "while" must not be found as "WHILE" unless that is an entry itself.
TEST_P(KeywordListCase, FindsEveryEntryByItsCaseRule)
{
    const ListCase& c = GetParam();
    const KeywordList& list = Keywords(c.id);
    for (std::u16string_view word : list.words()) {
        EXPECT_TRUE(list.contains(word));
        // Without a letter the swapped word is the same word, which the line above has already
        // looked up.
        if (!hasLetter(word))
            continue;
        const std::u16string swapped = swapAsciiCase(word);
        // A case-sensitive list may hold both spellings as separate entries; the swapped one is
        // then rightly found, so the negative check below has to leave it out.
        bool swappedIsEntry = false;
        for (std::u16string_view other : list.words())
            swappedIsEntry = swappedIsEntry || other == swapped;
        if (c.keywordCase == KeywordCase::Insensitive) {
            EXPECT_TRUE(list.contains(swapped));
        } else if (!swappedIsEntry) {
            EXPECT_FALSE(list.contains(swapped));
        }
    }
}

// The tests are numbered by row, so the number in a failing test's name is the index into kLists.
INSTANTIATE_TEST_SUITE_P(Lists, KeywordListCase, testing::ValuesIn(kLists));

TEST(KeywordLists, Lookups)
{
    // word owns its text because two cases are no plain literals: one ends in a NUL that counts,
    // and one is a run of 1000 letters.
    struct Lookup {
        KeywordListId id;
        std::u16string word;
        bool found;
        const char* why;
    };
    // The length 7 takes in the NUL after the six letters of "DIALOG"; built from the pointer
    // alone, the string would stop before it and the case would look up plain "DIALOG".
    const Lookup lookups[] = {
        {KeywordListId::C, u"while", true, "plain hit"},
        {KeywordListId::C, u"While", false, "case counts"},
        {KeywordListId::C, u"whil", false, "a prefix of an entry"},
        {KeywordListId::C, u"whilex", false, "an entry is a prefix of the word"},
        {KeywordListId::C, u"", false, "empty word"},
        {KeywordListId::SQL1, u"SeLeCt", true, "any case"},
        {KeywordListId::ASPScript, u"select case", true, "entry with a blank"},
        {KeywordListId::RC1, u"D\u0130ALOG", false, "only ASCII letters fold (dotted capital I)"},
        {KeywordListId::RC1, std::u16string(u"DIALOG\0", 7), false, "a NUL is a character of the word"},
        {KeywordListId::TEX1, std::u16string(1000, u'a'), false, "longer than every entry"},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(Keywords(l.id).contains(l.word), l.found) << l.why;
}

} // namespace
