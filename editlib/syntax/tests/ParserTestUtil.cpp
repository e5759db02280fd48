/*
 * Runs one line through a parser and turns the resulting blocks into lists and strings that tests
 * can compare. RunParser builds both buffers at exact size, puts in the line's first block itself
 * and cuts the array to the count the parser leaves; RunParserCookieOnly passes no block array and
 * yields just the end state. ExpectedPart and ColorText work on such block lists and rely on their
 * order by position, where a later block at the same position overrides an earlier one.
 */
#include "ParserTestUtil.h"

#include <memory>

ParsedLine RunParser(LineParser parse, quint32 cookie, const std::u16string& line)
{
    const int length = int(line.size());
    // The line in a heap block of exactly its size, so that the sanitizer build catches a read
    // beyond it.
    std::unique_ptr<char16_t[]> chars(length ? new char16_t[std::size_t(length)] : nullptr);
    std::copy(line.begin(), line.end(), chars.get());
    std::vector<TextColorBlock> room(std::size_t(LineParserBlockCapacity(length)));
    room[0] = TextColorBlock{0, ColorNormalText, ColorTextBackground};
    int count = 1;
    ParsedLine parsed;
    parsed.cookie = parse(cookie, chars.get(), length, room.data(), count);
    room.resize(std::size_t(count));
    parsed.blocks = std::move(room);
    return parsed;
}

quint32 RunParserCookieOnly(LineParser parse, quint32 cookie, const std::u16string& line)
{
    int count = 0;
    return parse(cookie, line.data(), int(line.size()), nullptr, count);
}

std::vector<TextColorBlock> ExpectedPart(const std::vector<TextColorBlock>& whole, int first, int last)
{
    std::vector<TextColorBlock> part;
    for (const TextColorBlock& block : whole) {
        // A block at or before first replaces the one kept so far. With blocks at 0, 4, 4 and 9
        // and the part 4 to 9, the second block at 4 remains alone, as 9 is already outside.
        if (block.position <= first)
            part.assign(1, block);
        else if (block.position < last)
            part.push_back(block);
    }
    return part;
}

std::u16string RandomLine(std::mt19937& random, const std::u16string& alphabet, std::size_t maxLength)
{
    // maxLength and the alphabet's size are divisors, so neither may be 0.
    std::u16string line(std::size_t(random() % maxLength), u' ');
    for (char16_t& c : line)
        c = alphabet[random() % alphabet.size()];
    return line;
}

std::string BlockText(const std::vector<TextColorBlock>& blocks)
{
    std::string text;
    for (const TextColorBlock& block : blocks) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(block.position) + ':' + std::to_string(block.colorIndex);
    }
    return text;
}

std::string ColorText(const std::vector<TextColorBlock>& blocks, int length)
{
    std::string text;
    for (int k = 0; k < length; ++k) {
        int color = -1;
        for (const TextColorBlock& block : blocks) {
            if (block.position <= k)
                color = block.colorIndex;
        }
        switch (color) {
        case ColorNormalText: text += '.'; break;
        case ColorKeyword: text += 'k'; break;
        case ColorFunctionName: text += 'f'; break;
        case ColorComment: text += 'c'; break;
        case ColorNumber: text += 'n'; break;
        case ColorOperator: text += 'o'; break;
        case ColorString: text += 's'; break;
        case ColorPreprocessor: text += 'p'; break;
        case ColorUserList1: text += '1'; break;
        case ColorUserList2: text += '2'; break;
        default: text += '?'; break;
        }
    }
    return text;
}
