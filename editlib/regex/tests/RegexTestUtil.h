#pragma once
// Shared by the regex tests: a match written as text, so that a table can say what it expects.
#include "editlib/regex/RegexMatcher.h"

#include <string>

namespace regextest {

/// "none", or the whole match and then each group 1..groups: "0-3|0-2|-" ("-": not captured).
inline std::string Describe(int found, const RegexMatch& match, int groups)
{
    if (!found)
        return "none";
    auto span = [&match](int k) {
        if (match.start[k] < 0 || match.end[k] < 0)
            return std::string("-");
        return std::to_string(match.start[k]) + "-" + std::to_string(match.end[k]);
    };
    std::string text = span(0);
    for (int k = 1; k <= groups; ++k)
        text += "|" + span(k);
    return text;
}

} // namespace regextest
