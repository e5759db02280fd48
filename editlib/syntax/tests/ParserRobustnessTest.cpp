// Every parser on hostile lines: random code units, unterminated strings and comments, long
// lines, every code unit, lone surrogates. The line sits in a heap block of its exact size and
// the blocks in exactly the room the contract promises, so the sanitizer build (tools/
// sanitize.sh) reports any read past the line or write past the blocks. The work a parser does
// is counted in code units read (syntax_detail::ParseSteps): it must grow linearly with the
// line, also for the lines that would make a naive look-ahead or an open word quadratic.
#include "ParserTestUtil.h"
#include "editlib/syntax/ParserKit.h"
#include "editlib/syntax/TextTypes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

const std::set<int> kParserColors = {ColorNormalText, ColorKeyword, ColorFunctionName, ColorComment, ColorNumber,
                                     ColorOperator, ColorString, ColorPreprocessor, ColorUserList1, ColorUserList2};

std::u16string repeat(std::u16string_view unit, std::size_t times)
{
    std::u16string text;
    text.reserve(unit.size() * times);
    for (std::size_t k = 0; k < times; ++k)
        text += unit;
    return text;
}

/// Lines built to stress the scanner, each of about length code units.
std::vector<std::pair<std::string, std::u16string>> hostileLines(std::size_t length)
{
    std::vector<std::pair<std::string, std::u16string>> lines;
    const auto add = [&](const char* name, std::u16string_view unit) {
        lines.emplace_back(name, repeat(unit, std::max<std::size_t>(1, length / unit.size())));
    };
    add("double quotes", u"\"");
    add("single quotes", u"'");
    add("backslashes", u"\\");
    add("open string", u"\"ab\\\"");
    add("comment openers", u"/*");
    add("comment closers", u"*/");
    add("markup comment openers", u"<!--");
    add("lisp comments", u";|");
    add("brace comments", u"{(*");
    add("tags", u"<a ");
    add("script sections", u"<%<?");
    add("variables", u"$x ");
    add("entities", u"&x ");
    add("words", u"abc ");
    add("keywords", u"while int ");
    add("numbers", u"1.5e+3 0x1F ");
    add("blanks", u" ");
    add("full stops", u".");
    add("colons", u": ");
    add("lone high surrogates", u"\xD800");
    add("lone low surrogates", u"\xDC00");
    // One long word (or number) and then blanks, for the look-ahead and the open words.
    lines.emplace_back("word then blanks", u"a" + repeat(u" ", length) + u"(");
    lines.emplace_back("number-like word then blanks", repeat(u"1", length / 2) + u"x" + repeat(u" ", length / 2));
    lines.emplace_back("open tag word then blanks", u"<a " + repeat(u"1", length / 2) + u"x" + repeat(u" ", length / 2));
    lines.emplace_back("script word then blanks", u"<% a" + repeat(u" ", length) + u"(");
    lines.emplace_back("css value then blanks", u"{a: b" + repeat(u" ", length));
    lines.emplace_back("variable then words in a section", u"<? $" + repeat(u"x ", length / 2));
    return lines;
}

const quint32 kCookies[] = {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0xFF, 0xFFFFFFFF};

/// Checks what the contract promises of the blocks of one parse.
void checkBlocks(const ParsedLine& parsed, int length, const std::string& where)
{
    ASSERT_GE(parsed.blocks.size(), 1u) << where;
    ASSERT_LE(parsed.blocks.size(), std::size_t(LineParserBlockCapacity(length))) << where;
    for (std::size_t k = 1; k < parsed.blocks.size(); ++k) {
        const TextColorBlock& block = parsed.blocks[k];
        ASSERT_GE(block.position, parsed.blocks[k - 1].position) << where << " block " << k;
        ASSERT_LE(block.position, length + 1) << where << " block " << k;
        ASSERT_EQ(block.backgroundIndex, ColorTextBackground) << where;
        ASSERT_TRUE(kParserColors.count(block.colorIndex)) << where << " colour " << block.colorIndex;
    }
}

void parseEverywhere(const std::string& name, const std::u16string& line)
{
    for (int type = 0; type < kTextTypeCount; ++type) {
        const STextTypeInfo& row = TextTypeTable()[type];
        for (const quint32 cookie : kCookies) {
            const std::string where = name + " / " + QString::fromUtf16(row.name).toStdString() + " / cookie "
                                      + std::to_string(cookie);
            checkBlocks(RunParser(row.parseLine, cookie, line), int(line.size()), where);
            RunParserCookieOnly(row.parseLine, cookie, line);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(ParserRobustness, HostileLines)
{
    for (const auto& [name, line] : hostileLines(2000))
        parseEverywhere(name, line);
}

TEST(ParserRobustness, EveryCodeUnitInOneLine)
{
    std::u16string line;
    for (int unit = 0; unit <= 0xFFFF; ++unit)
        line += char16_t(unit);
    parseEverywhere("all code units", line);
    std::u16string backwards(line.rbegin(), line.rend());
    parseEverywhere("all code units backwards", backwards);
}

TEST(ParserRobustness, EveryCodeUnitAtEitherEnd)
{
    // The rules look one or two code units beyond a character: make every unit the first and
    // the last of a short line.
    for (int unit = 0; unit <= 0xFFFF; unit += 7) {
        const char16_t c = char16_t(unit);
        for (const std::u16string& line : {std::u16string(1, c), std::u16string{c, u'/'}, std::u16string{u'<', c}})
            for (int type = 0; type < kTextTypeCount; ++type)
                checkBlocks(RunParser(TextTypeTable()[type].parseLine, 0, line), int(line.size()), "short line");
    }
}

TEST(ParserRobustness, RandomLines)
{
    std::mt19937 random(20261214);
    // Mostly the characters the rules act on, with some of every other code unit.
    const std::u16string alphabet = u"\"'\\/*#!;|:{}[]()<>?%&$@=-+.,_ aZ09\tx\xD800\xDFFF\x00A0";
    for (int round = 0; round < 300; ++round) {
        std::u16string line(std::size_t(random() % 200), u' ');
        for (char16_t& c : line)
            c = random() % 4 ? alphabet[random() % alphabet.size()] : char16_t(random() & 0xFFFF);
        parseEverywhere("random line " + std::to_string(round), line);
        if (HasFatalFailure())
            return;
    }
}

TEST(ParserRobustness, HundredThousandCodeUnits)
{
    for (const auto& [name, line] : hostileLines(100000)) {
        for (int type = 0; type < kTextTypeCount; ++type) {
            const std::string where = name + " / " + QString::fromUtf16(TextTypeTable()[type].name).toStdString();
            checkBlocks(RunParser(TextTypeTable()[type].parseLine, 0, line), int(line.size()), where);
        }
    }
}

/// Code units read by one parse of line, with blocks.
quint64 stepsOf(LineParser parse, quint32 cookie, const std::u16string& line)
{
    const quint64 before = syntax_detail::ParseSteps();
    RunParser(parse, cookie, line);
    return syntax_detail::ParseSteps() - before;
}

TEST(ParserRobustness, WorkGrowsLinearlyWithTheLine)
{
    // Doubling a line doubles the work (within a small allowance), and no line costs more than
    // a few dozen reads per code unit. A parser that re-scanned an open word or the blanks after
    // it at every step would do a hundred times the work on the longer line.
    constexpr std::size_t kShort = 20000;
    const auto shortLines = hostileLines(kShort);
    const auto longLines = hostileLines(kShort * 2);
    for (std::size_t k = 0; k < shortLines.size(); ++k) {
        for (int type = 0; type < kTextTypeCount; ++type) {
            const LineParser parse = TextTypeTable()[type].parseLine;
            for (const quint32 cookie : {0u, 0x4u, 0x20u, 0x40u, 0x80u}) {
                const quint64 shortSteps = stepsOf(parse, cookie, shortLines[k].second);
                const quint64 longSteps = stepsOf(parse, cookie, longLines[k].second);
                const std::string where = shortLines[k].first + " / "
                                          + QString::fromUtf16(TextTypeTable()[type].name).toStdString()
                                          + " / cookie " + std::to_string(cookie);
                EXPECT_LE(longSteps, 2 * shortSteps + shortSteps / 4 + 64) << where;
                EXPECT_LE(longSteps, 40 * longLines[k].second.size() + 64) << where;
            }
        }
    }
}

} // namespace
