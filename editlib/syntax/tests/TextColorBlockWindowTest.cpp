// The blocks of a part of a line (TextColorBlockWindow) against a parse of the whole line with
// full room: for every parser, on random and hostile lines, at every kind of cookie, the part's
// blocks are the whole line's that decide its colours, the cookie is the line's whenever the
// parse ran to the end, and a part near the start of a long line is coloured without reading
// the rest of the line.
#include "ParserTestUtil.h"
#include "editlib/syntax/ParserKit.h"
#include "editlib/syntax/TextColorBlockWindow.h"
#include "editlib/syntax/TextTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

const quint32 kWindowCookies[] = {0, 0x1, 0x4, 0x8, 0x20, 0x40, 0x80, 0xFFFFFFFF};

/// What a window over [first, last) must keep of the whole line's blocks.
std::vector<TextColorBlock> expectedPart(const std::vector<TextColorBlock>& whole, int first, int last)
{
    std::vector<TextColorBlock> part;
    for (const TextColorBlock& block : whole) {
        if (block.position <= first)
            part.assign(1, block);
        else if (block.position < last)
            part.push_back(block);
    }
    return part;
}

struct WindowRun {
    std::vector<TextColorBlock> blocks;
    quint32 cookie = 0;
    bool stopped = false;
};

WindowRun runInWindow(LineParser parse, quint32 cookie, const std::u16string& line, int first, int last)
{
    WindowRun run;
    TextColorBlockWindow window(first, last, run.blocks);
    int count = 1;
    run.cookie = parse(cookie, line.data(), int(line.size()), nullptr, count);
    run.stopped = window.StoppedEarly();
    return run;
}

void checkWindows(const std::string& name, const std::u16string& line, std::mt19937& random)
{
    const int length = int(line.size());
    std::vector<std::pair<int, int>> windows = {{0, length + 1}, {0, 1}, {length, length + 1}, {INT_MAX, INT_MAX}};
    for (int k = 0; k < 4; ++k) {
        const int first = length > 0 ? int(random() % unsigned(length)) : 0;
        windows.push_back({first, first + 1 + int(random() % 40)});
    }
    for (int type = 0; type < kTextTypeCount; ++type) {
        const STextTypeInfo& row = TextTypeTable()[type];
        for (const quint32 cookie : kWindowCookies) {
            const ParsedLine whole = RunParser(row.parseLine, cookie, line);
            for (const std::pair<int, int>& window : windows) {
                const int first = window.first;
                const int last = window.second;
                const std::string where = name + " / " + QString::fromUtf16(row.name).toStdString() + " / cookie "
                                          + std::to_string(cookie) + " / part " + std::to_string(first) + ".."
                                          + std::to_string(last);
                const WindowRun part = runInWindow(row.parseLine, cookie, line, first, last);
                ASSERT_EQ(BlockText(part.blocks), BlockText(expectedPart(whole.blocks, first, last))) << where;
                if (part.stopped) {
                    EXPECT_TRUE(std::any_of(whole.blocks.begin(), whole.blocks.end(),
                                            [last](const TextColorBlock& b) { return b.position >= last; }))
                        << where << ": stopped without a block at or after the part's end";
                } else {
                    ASSERT_EQ(part.cookie, whole.cookie) << where;
                }
            }
        }
    }
}

TEST(TextColorBlockWindow, APartsBlocksAreThoseOfTheWholeLineThatColourIt)
{
    std::mt19937 random(20260401);
    const std::u16string alphabet = u"\"'\\/*#!;|:{}[]()<>?%&$@=-+.,_ aZ09\tx\x00A0";
    for (int round = 0; round < 200; ++round) {
        std::u16string line(std::size_t(random() % 120), u' ');
        for (char16_t& c : line)
            c = alphabet[random() % alphabet.size()];
        checkWindows("random line " + std::to_string(round), line, random);
        if (HasFatalFailure())
            return;
    }
    for (const char16_t* text : {u"int x = \"a\\\"b\"; // c", u"/* open", u"<a href=\"x\">t</a> &amp; <!-- c",
                                 u"#define A(b) ((b) + 1) /* x */ y", u"  $var = 'it''s'; # done", u""}) {
        checkWindows("fixed line", text, random);
        if (HasFatalFailure())
            return;
    }
}

TEST(TextColorBlockWindow, APartNearTheStartOfALongLineIsColouredWithoutReadingTheRest)
{
    std::u16string line;
    while (line.size() < 1000000)
        line += u"while (count < 0x1F) { value = \"text\" + value; } ";
    const LineParser parse = TextTypeTable()[0].parseLine;
    for (int type = 0; type < kTextTypeCount; ++type) {
        if (TextTypeTable()[type].parseLine == parse)
            continue;   // plain text reads nothing
        const std::string where = QString::fromUtf16(TextTypeTable()[type].name).toStdString();
        const quint64 before = syntax_detail::ParseSteps();
        const WindowRun part = runInWindow(TextTypeTable()[type].parseLine, 0, line, 100, 300);
        const quint64 steps = syntax_detail::ParseSteps() - before;
        EXPECT_LE(steps, 100000u) << where << ": " << steps << " code units read for 200";
        EXPECT_LE(part.blocks.size(), 600u) << where;
    }
}

} // namespace
