#pragma once
// The keyword lists of the line parsers and their lookup. A word is in a list when some entry
// equals it: code unit for code unit in a list kept with case, or after folding the ASCII
// letters A-Z to a-z in a list kept without case (the C library's case-insensitive compare in
// its default locale; no other letter is folded). Each list is looked up through a sorted copy
// of its entries, so a lookup costs a binary search, and a word longer than the list's longest
// entry is rejected at once.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class KeywordCase { Sensitive, Insensitive };

/// Every list, in the order the data file holds them.
enum class KeywordListId {
    C,
    CUser,
    CSharp,
    Java,
    InstallShield1,
    InstallShield2,
    InstallShield3,
    RC1,
    RC2,
    NSIS1,
    NSIS2,
    REXX1,
    REXX2,
    SQL1,
    SQL2,
    DCL1,
    DCL2,
    DCL3,
    HtmlTag,
    HtmlAttribute,
    HtmlEntity,
    ASPScript,
    PHP1,
    PHP2,
    PHP3,
    Sgml1,
    Sgml2,
    XML1,
    XML2,
    Python1,
    Python2,
    Python3,
    Shell1,
    Shell2,
    TCL,
    Perl,
    Ruby1,
    Ruby2,
    Fortran,
    TEX1,
    TEX2,
    Basic,
    Pascal,
    InnoSetup1,
    InnoSetup2,
    AutoLISP,
    SIOD1,
    SIOD2,
    SIOD3,
    CSS1,
    CSS2,
    Batch1,
    Batch2,
    Batch3,
    Count
};

/// One list as the data file holds it: its words in their kept order (duplicates included).
struct KeywordListData {
    KeywordListId id;
    KeywordCase keywordCase;
    std::span<const std::u16string_view> words;
};
/// The data of every list, indexed by KeywordListId (KeywordTables.cpp).
extern const KeywordListData kKeywordListData[];

class KeywordList {
public:
    explicit KeywordList(const KeywordListData& data);

    /// True when the word of length code units at word is in the list.
    bool contains(const char16_t* word, int length) const;
    bool contains(std::u16string_view word) const { return contains(word.data(), int(word.size())); }

    /// The entries in their kept order.
    std::span<const std::u16string_view> words() const { return m_data.words; }
    KeywordCase keywordCase() const { return m_data.keywordCase; }
    /// Length of the longest entry.
    int maxLength() const { return m_maxLength; }

private:
    const KeywordListData& m_data;
    std::vector<std::u16string> m_sorted;  // entries, folded when without case, sorted, unique
    int m_maxLength = 0;
};

/// The list with that id (built on first use, then shared; safe from any thread).
const KeywordList& Keywords(KeywordListId id);
