// libFuzzer target: every line parser on arbitrary code units and cookies, with and without
// blocks, with exactly the room the contract promises. ASan reports any read outside the line
// or write outside the blocks.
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
    (void)withBlocks;
    if (count < 1 || count > int(blocks.size()))
        __builtin_trap();
    for (int k = 1; k < count; ++k) {
        if (blocks[std::size_t(k)].position < blocks[std::size_t(k - 1)].position)
            __builtin_trap();
    }
    return 0;
}
