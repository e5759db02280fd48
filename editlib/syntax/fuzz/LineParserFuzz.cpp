// libFuzzer target: every line parser on arbitrary code units and cookies, with and without
// blocks, with exactly the room the contract promises. ASan reports any read outside the line
// or write outside the blocks. Then the same line parsed in pieces with states kept along it
// (LineParseCheckpoints, with a step and a lag taken from the input): every part it colours, and
// its end cookie, must be those of the whole line's parse.
#include "editlib/syntax/LineParseCheckpoints.h"
#include "editlib/syntax/TextTypes.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const unsigned typeIndex = data[0] % kTextTypeCount;
    quint32 cookie;
    std::memcpy(&cookie, data + 1, sizeof cookie);
    const std::size_t units = (size - 5) / 2;
    // The line in a buffer of its own exact size, so that a read past either end is caught.
    std::vector<char16_t> line(units);
    if (units)
        std::memcpy(line.data(), data + 5, units * 2);
    const int length = int(units);
    std::vector<TextColorBlock> blocks(std::size_t(LineParserBlockCapacity(length)));
    blocks[0] = TextColorBlock{0, ColorNormalText, ColorTextBackground};
    int count = 1;
    const LineParser parse = TextTypeTable()[typeIndex].parseLine;
    const quint32 withBlocks = parse(cookie, line.data(), length, blocks.data(), count);
    int none = 0;
    parse(cookie, line.data(), length, nullptr, none);
    if (count < 1 || count > int(blocks.size()))
        __builtin_trap();
    for (int k = 1; k < count; ++k) {
        if (blocks[std::size_t(k)].position < blocks[std::size_t(k - 1)].position)
            __builtin_trap();
    }

    const int step = 1 + data[1] % 13;
    const int lag = data[2] % 9;
    LineParseCheckpoints checkpoints(cookie, step, lag);
    const LineParseCheckpoints::Parse run = [&](quint32 start) {
        int one = 1;
        return parse(start, line.data(), length, nullptr, one);
    };
    while (!checkpoints.Complete())
        checkpoints.Advance(run, 1 + data[3] % 17);
    if (checkpoints.EndCookie() != withBlocks)
        __builtin_trap();
    for (int first = 0; first <= length; first += 1 + data[4] % 5) {
        const int last = first + 1 + data[0] % 7;
        std::vector<TextColorBlock> part;
        if (!checkpoints.Color(run, first, last, part))
            __builtin_trap();
        // The whole line's blocks that decide the part's colours.
        std::vector<TextColorBlock> expected;
        for (int k = 0; k < count; ++k) {
            const TextColorBlock& block = blocks[std::size_t(k)];
            if (block.position <= first)
                expected.assign(1, block);
            else if (block.position < last)
                expected.push_back(block);
        }
        if (part != expected)
            __builtin_trap();
    }
    return 0;
}
