/*
 * Turns an errno value into failure text: fixed words for some codes, trimmed strerror text for
 * the rest.
 */
#include "tabrith/engine/base/EngineError.h"

#include <cerrno>
#include <cstring>

std::string EngineErrorText(int errnum)
{
    if (errnum == -1)
        errnum = errno;
    switch (errnum) {
    case 0:
        return {};
    case EACCES:
        return "Permission denied";
    case EMFILE:
        return "Too many open files";
    case ENOENT:
        return "No such file or directory";
    case ENOSPC:
        return "No space left on device";
    default:
        break;
    }
    std::string text = std::strerror(errnum);
    // The range from tab to CR also takes in LF, VT and FF, whatever the locale.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    // Stops at begin, so a text of spaces alone gives an empty string.
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
