// Colouring parts of a line from the states kept along one pass over it (LineParseCheckpoints),
// against a parse of the whole line with full room: for every parser, on random and hostile
// lines and on lines whose comments, strings, tags and words run across many states, at every
// kind of cookie; the pass taken in pieces with parts coloured while it runs, lines edited
// after it, and what colouring a part far out on a long line reads.
#include "ParserTestUtil.h"
#include "editlib/syntax/LineParseCheckpoints.h"
#include "editlib/syntax/ParserKit.h"
#include "editlib/syntax/TextTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

// Start states for the random tests, which draw from the array by its size. Beside single flags
// there is the value with every bit set, a mixture of states that the checkpoints must carry just
// as a parse of the whole line does.
const quint32 kStartCookies[] = {0, 0x1, 0x4, 0x8, 0x20, 0x40, 0x80, 0xFFFFFFFF};

// The returned function keeps a reference to line, not a copy, so the string must outlive it and a
// temporary must not be passed. It asks for data() and size() afresh at each call, which is why
// the edit test can insert and erase in the same string and go on with the same function.
LineParseCheckpoints::Parse ParserOn(LineParser parse, const std::u16string& line)
{
    return [parse, &line](quint32 cookie) {
        int count = 1;
        return parse(cookie, line.data(), int(line.size()), nullptr, count);
    };
}

std::u16string Repeat(const std::u16string& text, int times)
{
    std::u16string out;
    for (int k = 0; k < times; ++k)
        out += text;
    return out;
}

std::string Name(int type)
{
    return QString::fromUtf16(TextTypeTable()[type].name).toStdString();
}

/// Takes the pass over the line in pieces of random size, colouring a random part that the pass
/// has settled after each piece, then random and edge parts once it is complete; every part
/// against the whole line's blocks, and the end cookie against the whole line's.
void CheckLine(const std::string& where, LineParser parse, quint32 cookie, const std::u16string& line, int step,
               int lag, std::mt19937& random)
{
    const ParsedLine whole = RunParser(parse, cookie, line);
    const int length = int(line.size());
    LineParseCheckpoints checkpoints(cookie, step, lag);
    const LineParseCheckpoints::Parse run = ParserOn(parse, line);
    // An ASSERT inside a lambda leaves only the lambda, so the code after a call has to ask
    // HasFatalFailure itself before it goes on.
    const auto checkPart = [&](int first, int last) {
        std::vector<TextColorBlock> blocks;
        ASSERT_TRUE(checkpoints.Color(run, first, last, blocks)) << where << " part " << first << ".." << last;
        // Compares positions and colour indices; BlockText leaves the background out. ExpectedPart
        // includes the block already in effect at first, so Color has to deliver that one too,
        // even when it starts far before the part.
        ASSERT_EQ(BlockText(blocks), BlockText(ExpectedPart(whole.blocks, first, last)))
            << where << " part " << first << ".." << last << (checkpoints.Complete() ? "" : " (pass under way)");
    };
    int pieces = 0;
    while (!checkpoints.Complete()) {
        // Between 1 and three times the step: with step 16 that is 1 to 48, so a piece can be
        // smaller than a step or span several.
        checkpoints.Advance(run, 1 + int(random() % unsigned(3 * step)));
        const int settled = std::min(checkpoints.SettledUpTo(), length + 1);
        if (settled > 0) {
            const int first = int(random() % unsigned(settled));
            // The part ends within the settled range: with settled 10 and first 7 the remainder is
            // 0 to 2, so last is 8, 9 or 10. Nothing beyond settled is asked for while the pass is
            // under way.
            checkPart(first, first + 1 + int(random() % unsigned(settled - first)));
            if (testing::Test::HasFatalFailure())
                return;
        }
        // Turns a pass that has stopped moving into a failure instead of an endless loop. An empty
        // line still gets two pieces.
        ASSERT_LE(++pieces, length + 2) << where << ": the pass moves on";
    }
    ASSERT_EQ(checkpoints.EndCookie(), whole.cookie) << where;
    // The edges: the line with the position after it, its first code unit, that last position
    // alone, and an empty part beyond the end, for which ExpectedPart returns just the line's last
    // block.
    std::vector<std::pair<int, int>> parts = {{0, length + 1}, {0, 1}, {length, length + 1}, {INT_MAX, INT_MAX}};
    for (int k = 0; k < 6 && length > 0; ++k) {
        const int first = int(random() % unsigned(length));
        // last can lie up to 59 past the end of the line, so parts that overrun it are covered
        // too.
        parts.push_back({first, first + 1 + int(random() % 60)});
    }
    for (const auto& [first, last] : parts) {
        checkPart(first, last);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

/// Lines whose constructs run across many states of a pass with a small step: open comments,
/// strings, tags, entities, sections and long words, in the languages that have them.
std::vector<std::u16string> CrossingLines()
{
    // 132 code units, and the long word below has 90, so with a step of 16 a construct holding
    // either one spans at least five steps.
    const std::u16string words = Repeat(u"alpha beta ", 12);
    const std::u16string longWord = Repeat(u"w", 90);
    return {
        u"int a; /* " + words + u" */ b = \"" + words + u"\" + " + longWord + u" (1); // " + words,
        u"#define X(a) " + words + u" /* " + words + u"\\",
        u"c = '" + words + u"' + 0x" + Repeat(u"F", 60) + u" + 1.5e" + Repeat(u"3", 50) + u" \\",
        u"<a href=\"" + words + u"\" title='" + words + u"'>" + words + u"&" + longWord + u"; <!-- " + words
            + u" --> <" + longWord + u" " + longWord + u"=1>",
        u"<?php $" + longWord + u" = \"" + words + u"\"; /* " + words + u" */ echo(" + longWord + u"); # " + words
            + u" ?>",
        u"<% Dim " + longWord + u" ' " + words + u" %> <b>" + words,
        u"x = '" + words + u"' # " + words,
        u"{ " + words + u" } (* " + words + u" *) " + longWord + u"(" + words + u")",
        u"a { margin: " + words + u"; color: " + longWord + u" red } /* " + words,
        u"TEXT " + words,
        u"  GOTO " + words,
        u"[" + words + u"] " + longWord + u"=" + words,
        u"(defun " + longWord + u" (" + words + u") ;| " + words + u" |; (" + longWord + u" 1)) ; " + words,
        Repeat(u" ", 200) + longWord + Repeat(u" ", 200) + u"(",
    };
}

TEST(LineParseCheckpoints, PartsColouredFromTheStatesAreThoseOfTheWholeLine)
{
    std::mt19937 random(20261218);
    const std::vector<std::u16string> lines = CrossingLines();
    for (int type = 0; type < kTextTypeCount; ++type) {
        const LineParser parse = TextTypeTable()[type].parseLine;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            for (const quint32 cookie : {0u, 0x4u, 0x8u, 0x2u, 0x80u}) {
                // A lag of half the step, then the smallest step with no lag, then a lag several
                // times the step. With 14 lines and five cookies that makes 210 checks for one
                // parser.
                for (const auto& [step, lag] : {std::pair{16, 8}, std::pair{1, 0}, std::pair{7, 40}}) {
                    const std::string where = Name(type) + " / crossing line " + std::to_string(k) + " / cookie "
                                              + std::to_string(cookie) + " / step " + std::to_string(step) + " lag "
                                              + std::to_string(lag);
                    CheckLine(where, parse, cookie, lines[k], step, lag, random);
                    // CheckLine gives up by returning, so without this the loops would run on and
                    // bury the first failure under later ones.
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST(LineParseCheckpoints, RandomAndHostileLinesInEveryParser)
{
    std::mt19937 random(4242);
    const std::u16string alphabet = u"\"'\\/*#!;|:{}[]()<>?%&$@=-+.,_ aZ09\tx\u00A0defunTEXT";
    for (int round = 0; round < 120; ++round) {
        const std::u16string line = RandomLine(random, alphabet, 160);
        for (int type = 0; type < kTextTypeCount; ++type) {
            const quint32 cookie = kStartCookies[random() % std::size(kStartCookies)];
            const int step = 1 + int(random() % 9);
            const int lag = int(random() % 6);
            CheckLine("random line " + std::to_string(round) + " / " + Name(type), TextTypeTable()[type].parseLine,
                      cookie, line, step, lag, random);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LineParseCheckpoints, AnEditKeepsTheStatesBeforeItAndTheRestIsParsedAgain)
{
    std::mt19937 random(777);
    const std::vector<std::u16string> lines = CrossingLines();
    const std::u16string inserts[] = {u"\"", u"/*", u"*/", u"'", u"<!--", u"-->", u"x", u"(", u"  ", u"\\", u"{", u"}"};
    for (int round = 0; round < 300; ++round) {
        const int type = int(random() % unsigned(kTextTypeCount));
        const LineParser parse = TextTypeTable()[type].parseLine;
        std::u16string line = lines[random() % lines.size()];
        const quint32 cookie = kStartCookies[random() % std::size(kStartCookies)];
        const int step = 1 + int(random() % 20);
        const int lag = int(random() % 30);
        LineParseCheckpoints checkpoints(cookie, step, lag);
        const LineParseCheckpoints::Parse run = ParserOn(parse, line);
        // One checkpoints object goes through four edits. The first may find the pass unfinished;
        // the later ones find it complete, since the loop below runs it to its end each time.
        for (int edit = 0; edit < 4; ++edit) {
            // The pass stands anywhere when the line changes: complete, or part of the way.
            checkpoints.Advance(run, int(random() % unsigned(line.size() + 10)));
            const int at = int(random() % unsigned(line.size() + 1));
            if (random() % 2)
                line.insert(std::size_t(at), inserts[random() % std::size(inserts)]);
            else
                line.erase(std::size_t(at), std::size_t(random() % 5));
            // Has to follow the change before the next Advance or Color, since the states kept
            // from here on still describe the old text.
            checkpoints.ForgetFrom(at);
            const std::string where = Name(type) + " / round " + std::to_string(round) + " / edit at "
                                      + std::to_string(at);
            // Holds even for an edit at the very end or an erase of zero code units: the pass has
            // to run again to reach the end cookie.
            ASSERT_FALSE(checkpoints.Complete()) << where;
            // For an edit at 50 the pass may stand at 49 at most. For an edit at 0 or 1 the limit
            // is 1, which leaves only the line's start.
            ASSERT_LT(checkpoints.Reached(), std::max(1, at)) << where << ": no state kept at or after the edit";
            const ParsedLine whole = RunParser(parse, cookie, line);
            while (!checkpoints.Complete())
                checkpoints.Advance(run, 1 + int(random() % unsigned(2 * step)));
            ASSERT_EQ(checkpoints.EndCookie(), whole.cookie) << where;
            for (int k = 0; k < 5; ++k) {
                const int first = int(random() % unsigned(line.size() + 1));
                const int last = first + 1 + int(random() % 50);
                std::vector<TextColorBlock> blocks;
                ASSERT_TRUE(checkpoints.Color(run, first, last, blocks));
                ASSERT_EQ(BlockText(blocks), BlockText(ExpectedPart(whole.blocks, first, last)))
                    << where << " part " << first << ".." << last;
            }
        }
    }
}

TEST(LineParseCheckpoints, AnEditFarOutKeepsTheStatesBeforeIt)
{
    const std::u16string line = Repeat(u"value = call(x, 0x1F); ", 100);
    const LineParseCheckpoints::Parse run = ParserOn(TextTypeTable()[4].parseLine, line);   // C
    LineParseCheckpoints checkpoints(0, 16, 8);
    while (!checkpoints.Complete())
        checkpoints.Advance(run, 1000);
    const int before = checkpoints.StateCount();
    const int at = int(line.size()) - 100;
    checkpoints.ForgetFrom(at);
    // The line has 100 * 23 = 2300 code units and the edit is at 2200. The 100 after it hold 100 /
    // 16 = 6 whole steps; with two more allowed, at most 8 states may go.
    EXPECT_GE(checkpoints.StateCount(), before - 100 / 16 - 2);
    // The pass must resume close to the edit: at most one step, kLookAhead and one code unit
    // before it, here 2183 less kLookAhead.
    EXPECT_GE(checkpoints.Reached(), at - 16 - LineParseCheckpoints::kLookAhead - 1);
}

TEST(LineParseCheckpoints, APartFarOutOnALongLineReadsAboutAStepThePartAndTheLag)
{
    // Lines of 2,000,000 code units whose whole far part lies inside one construct opened near
    // the start, and one of ordinary code.
    const int size = 2000000;
    struct Case {
        const char* why;
        int type;
        std::u16string head;
        std::u16string body;
        std::u16string tail = {};
    };
    const Case cases[] = {
        {"C code", 4, u"", u"while (count < 0x1F) { value = \"text\" + value; } "},
        {"a C block comment from the start", 4, u"x /* ", u"inside the comment "},
        {"a C word as long as the line, a function name", 4, u"", u"w", u"("},
        {"an HTML attribute value", 9, u"<a href=\"", u"still the value "},
        {"a Pascal brace comment", 16, u"{ ", u"comment text "},
        {"a Python string after a backslash", 19, u"s = 'abc ", u"in the string "},
        {"a CSS property value", 6, u"a { margin: ", u"unknown words "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::u16string line = c.head;
        while (int(line.size()) < size)
            line += c.body;
        // The filling may overshoot by less than one body; cutting back by the tail's length makes
        // the finished line exactly size long. In the function-name case that is 1,999,999 times w
        // and then the parenthesis.
        line.resize(std::size_t(size) - c.tail.size());
        line += c.tail;
        const LineParser parse = TextTypeTable()[c.type].parseLine;
        const LineParseCheckpoints::Parse run = ParserOn(parse, line);
        LineParseCheckpoints checkpoints;
        while (!checkpoints.Complete())
            checkpoints.Advance(run, 1 << 20);
        for (const int far : {size / 2 + 77, size - 500}) {
            const int first = far;
            const int last = far + 200;
            std::vector<TextColorBlock> blocks;
            // ParseSteps is a running total that the pass above has already raised, so only the
            // difference across Color is measured.
            const quint64 before = syntax_detail::ParseSteps();
            ASSERT_TRUE(checkpoints.Color(run, first, last, blocks));
            const quint64 steps = syntax_detail::ParseSteps() - before;
            // Eight reads for each code unit of a step, the part and the lag. The line's length
            // does not enter, whereas a parse from the line's start would read about a million
            // code units or more to get to either part.
            const quint64 bound = 8 * quint64(LineParseCheckpoints::kStep + 200 + LineParseCheckpoints::kLateLag);
            EXPECT_LE(steps, bound) << "code units read to colour 200 at " << far;
            // The same part from the line's start.
            std::vector<TextColorBlock> expected;
            {
                // The window gathers the blocks for first to last while the parse itself gets no
                // array, which spares the room for the blocks of 2,000,000 code units. The braces
                // end the window before expected is compared.
                TextColorBlockWindow window(first, last, expected);
                int count = 1;
                parse(0, line.data(), size, nullptr, count);
            }
            EXPECT_EQ(BlockText(blocks), BlockText(expected)) << "at " << far;
        }
    }
}

} // namespace
