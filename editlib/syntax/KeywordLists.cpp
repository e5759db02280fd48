/*
 * Looks words up in the keyword lists of the line parsers. The constructor folds entries exactly
 * as contains folds the word asked for; if the two differed, the binary search would miss.
 * Keywords builds the lists together on its first call and hands out references that stay valid
 * until the program exits.
 */
#include "editlib/syntax/KeywordLists.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

KeywordList::KeywordList(const KeywordListData& data)
    : m_data(data)
{
    m_sorted.reserve(data.words.size());
    for (std::u16string_view word : data.words) {
        std::u16string entry(word);
        if (data.keywordCase == KeywordCase::Insensitive)
            std::transform(entry.begin(), entry.end(), entry.begin(), foldAscii);
        // Read before the move below, which may leave entry empty.
        m_maxLength = std::max(m_maxLength, int(entry.size()));
        m_sorted.push_back(std::move(entry));
    }
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

bool KeywordList::contains(const char16_t* word, int length) const
{
    if (length <= 0 || length > m_maxLength)
        return false;
    if (m_data.keywordCase == KeywordCase::Sensitive)
        return std::binary_search(m_sorted.begin(), m_sorted.end(), std::u16string_view(word, std::size_t(length)));
    // The longest entry is short (a few dozen code units), so the folded word fits on the stack.
    char16_t folded[128];
    // Keeps the loop below inside the buffer; an entry over 128 code units in a list without case
    // could therefore not be found.
    if (length > int(std::size(folded)))
        return false;
    for (int k = 0; k < length; ++k)
        folded[k] = foldAscii(word[k]);
    return std::binary_search(m_sorted.begin(), m_sorted.end(), std::u16string_view(folded, std::size_t(length)));
}

const KeywordList& Keywords(KeywordListId id)
{
    static const auto lists = [] {
        std::array<std::unique_ptr<KeywordList>, std::size_t(KeywordListId::Count)> built;
        // Position k serves id k, so kKeywordListData must follow the order of KeywordListId.
        for (std::size_t k = 0; k < built.size(); ++k)
            built[k] = std::make_unique<KeywordList>(kKeywordListData[k]);
        return built;
    }();
    return *lists[std::size_t(id)];
}
