// The change script: properties on random inputs (it turns the left file into the right one,
// pairs only lines the options make equal, and is as short as a brute-force LCS allows where
// no heuristic applies), plus the edge cases that matter.
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QHash>

#include <algorithm>
#include <functional>
#include <random>

using namespace enginetest;

namespace {

QByteArray lineEndStripped(const QByteArray& line)
{
    // Must be tested before the single characters, or "a\r\n" would lose only its "\n" and keep a
    // "\r" that "a\n" does not have.
    if (line.endsWith("\r\n"))
        return line.left(line.size() - 2);
    if (line.endsWith('\n') || line.endsWith('\r'))
        return line.left(line.size() - 1);   // a final lone CR is a line end too
    return line;
}

bool isSpaceByte(char c)
{
    // The range from tab to carriage return includes the two line-end characters, so callers that
    // mean only blanks within a line must exclude them. Bytes above 127 fall outside it whether
    // char is signed or not.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// What the options leave of a line: two lines are equal exactly when their keys are.
struct Equivalence {
    int mode = 0;
    bool ignoreCase = false;
    bool ignoreLineEnds = false;

    // Follows the driver in setting `lengthVaries` for both white-space modes, since lines of
    // different length can then be equal.
    EngineOptions options() const
    {
        EngineOptions o;
        o.ignoreSpaceChange = mode == 1;
        o.ignoreAllSpace = mode == 2;
        o.lengthVaries = mode != 0;
        o.ignoreCase = ignoreCase;
        o.ignoreLineEnds = ignoreLineEnds;
        return o;
    }

    // An independent and simple model of the engine's line compare, for tests to check against.
    // The line end goes first, then case, then white space; with the line end gone, a trailing run
    // reaches the end of the text by itself.
    QByteArray key(const QByteArray& line) const
    {
        QByteArray text = ignoreLineEnds ? lineEndStripped(line) : line;
        if (ignoreCase)
            text = text.toLower();
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A run may start only at a blank and not at a line end, so "a\n" keeps its "\n" as an
            // ordinary character in modes 1 and 2.
            const bool runStart = isSpaceByte(c) && c != '\n' && c != '\r';
            if (mode == 2 && runStart)
                continue;
            if (mode == 1 && runStart) {
                // A run counts as one space, or as nothing when it reaches the end of the
                // compared text (swallowing the line end).
                qsizetype j = i;
                while (j < text.size() && isSpaceByte(text[j]))
                    ++j;
                // In mode 1 "a \n" gives "a", because the run from the space reaches past the "\n"
                // to the end. "a  b\n" gives "a b\n", as its run stops at "b".
                if (j == text.size())
                    break;
                out.append(' ');
                // One before the first character after the run, because the loop adds one again
                // before it goes on.
                i = j - 1;
                continue;
            }
            out.append(c);
        }
        return out;
    }
};

QList<QByteArray> keysOf(const QList<QByteArray>& lines, const Equivalence& eq)
{
    QList<QByteArray> keys;
    for (const QByteArray& l : lines)
        keys.append(eq.key(l));
    return keys;
}

/// Length of the longest common subsequence.
qsizetype lcsLength(const QList<QByteArray>& a, const QList<QByteArray>& b)
{
    // Two rows are enough, since a cell needs only its left, upper and upper-left neighbours.
    // Column 0 stays 0 in both, which stands for an empty `b`.
    std::vector<qsizetype> row(size_t(b.size() + 1), 0), prev(size_t(b.size() + 1), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            row[size_t(j)] = a[i - 1] == b[j - 1] ? prev[size_t(j - 1)] + 1 : std::max(prev[size_t(j)], row[size_t(j - 1)]);
        std::swap(row, prev);
    }
    // After the last swap the finished row is in `prev`. If `a` is empty the loop never runs and
    // the zeros give the right answer, 0.
    return prev[size_t(b.size())];
}

/// Checks that the changes are ordered, in range, and that the lines outside them pair up
/// equal (by key) in order. Returns the number of changed lines.
::testing::AssertionResult scriptPairs(const EngineRun& run, const QList<QByteArray>& leftKeys,
                                       const QList<QByteArray>& rightKeys, LineIndex& changedLines)
{
    // The next line on each side that is not yet accounted for. Both only move forward, so each
    // line is used once, either in a change or in a pair.
    LineIndex i = 0, j = 0;
    changedLines = 0;
    auto pairUp = [&](LineIndex leftEnd, LineIndex rightEnd) -> ::testing::AssertionResult {
        // Lines between two changes are paired one to one, so the stretches must be equally long.
        // This also keeps `j` in range in the loop, which tests only `i`.
        if (leftEnd - i != rightEnd - j)
            return ::testing::AssertionFailure() << "unequal unchanged stretches at " << i << "/" << j;
        for (; i < leftEnd; ++i, ++j) {
            if (leftKeys[i] != rightKeys[j])
                return ::testing::AssertionFailure()
                    << "unequal lines paired: left " << i << " right " << j;
        }
        return ::testing::AssertionSuccess();
    };
    for (const FileChange& c : run.changes) {
        if (c.left < i || c.right < j || c.deleted + c.inserted == 0)
            return ::testing::AssertionFailure() << "changes out of order or empty";
        // Has to come before `pairUp`, which uses these positions to index the keys without a
        // check of its own.
        if (c.left + c.deleted > leftKeys.size() || c.right + c.inserted > rightKeys.size())
            return ::testing::AssertionFailure() << "change beyond the end";
        if (auto r = pairUp(c.left, c.right); !r)
            return r;
        i = c.left + c.deleted;
        j = c.right + c.inserted;
        changedLines += c.deleted + c.inserted;
    }
    // The lines after the last change must pair up too. Without any change this compares the two
    // files as a whole.
    return pairUp(leftKeys.size(), rightKeys.size());
}

/// True when some line's class occurs more than five times in the other file: the discard
/// pass may then set aside lines that could pair, and the script need not be shortest.
bool mayDiscardPairable(const QList<QByteArray>& a, const QList<QByteArray>& b)
{
    QHash<QByteArray, int> ca, cb;
    for (const auto& k : a)
        ++ca[k];
    for (const auto& k : b)
        ++cb[k];
    for (auto it = ca.cbegin(); it != ca.cend(); ++it) {
        // Errs on the careful side: a line that occurs six times in `a` counts even if `b` does
        // not have it. Lines found only in `b` can be left out, since they pair with nothing.
        if (cb.value(it.key()) > 5 || it.value() > 5)
            return true;
    }
    return false;
}

// All choices come from one random stream, so adding or removing a single draw changes every file
// after it. The standard fixes the numbers of mt19937 but not how the distribution uses them, so a
// seed may give other files with another library.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return below(100) < percent; }

    /// A file of lines drawn from a pool; the right file is often an edit of the left one.
    std::pair<QByteArray, QByteArray> pair(const std::function<QByteArray()>& line, int maxLines)
    {
        QList<QByteArray> left;
        const int n = below(maxLines + 1);
        for (int i = 0; i < n; ++i)
            left.append(line());
        QList<QByteArray> right;
        if (chance(70)) {
            for (const QByteArray& l : left) {
                // Of ten values, 0 drops the line, 1 puts a new line before it and keeps it, 2
                // replaces it, and the other seven copy it. About three lines in ten are therefore
                // edited.
                const int r = below(10);
                if (r == 0)
                    continue;                 // delete
                if (r == 1)
                    right.append(line());     // insert before
                right.append(r == 2 ? line() : l);
            }
            if (chance(30))
                right.append(line());
        } else {
            const int m = below(maxLines + 1);
            for (int i = 0; i < m; ++i)
                right.append(line());
        }
        return {joinLines(left), joinLines(right)};
    }

    QByteArray joinLines(const QList<QByteArray>& lines)
    {
        QByteArray text;
        for (const QByteArray& l : lines)
            text += l;
        // If the last line ends in "\r\n", half of these cases remove only the "\n". The text then
        // ends in a lone "\r", the form that `lineEndStripped` treats as a line end.
        if (!text.isEmpty() && chance(20))
            text.chop(text.endsWith("\r\n") && chance(50) ? 2 : 1);   // no final line end
        return text;
    }

private:
    std::mt19937 m_rng;
};

// Returns its count through the reference because ASSERT macros need a function that returns void.
// They leave only this function, so the caller goes on after a failure.
void checkRandomCases(const Equivalence& eq, const std::function<QByteArray(Generator&)>& lineOf, unsigned seed,
                      int cases, int& minimalChecked)
{
    Generator gen(seed);
    for (int n = 0; n < cases; ++n) {
        auto [a, b] = gen.pair([&] { return lineOf(gen); }, 24);
        const EngineRun run = runEngine(a, b, eq.options());
        ASSERT_EQ(run.binaryResult, 0);
        // The texts are split again instead of keeping the generated lists, because joining may
        // have cut the end of the last line.
        const QList<QByteArray> la = splitLines(a), lb = splitLines(b);
        const QList<QByteArray> ka = keysOf(la, eq), kb = keysOf(lb, eq);
        LineIndex changed = 0;
        ASSERT_TRUE(scriptPairs(run, ka, kb, changed)) << "case " << n << "\nleft:\n"
                                                        << a.toStdString() << "\nright:\n" << b.toStdString();
        if (!mayDiscardPairable(ka, kb)) {
            ++minimalChecked;
            // Each common line saves one deletion and one insertion. Two files of 4 lines with 3
            // in common need 4 + 4 - 2 * 3 = 2 changed lines.
            EXPECT_EQ(changed, ka.size() + kb.size() - 2 * lcsLength(ka, kb))
                << "not a shortest script, case " << n << "\nleft:\n" << a.toStdString() << "\nright:\n"
                << b.toStdString();
        }
    }
}

} // namespace

TEST(EditScript, RandomScriptsAreValidAndShortest)
{
    int minimalChecked = 0;
    const auto plainLine = [](Generator& g) {
        // Kept between calls so that many lines in a row draw from the same number of words, from
        // 1 to 14. Few words give many repeats, many words give lines without a partner. A new
        // size is drawn for about one line in 40.
        static int alphabet = 1;
        if (g.below(40) == 0)
            alphabet = 1 + g.below(14);
        return QByteArray("L") + QByteArray::number(g.below(alphabet)) + (g.chance(10) ? "\r\n" : "\n");
    };
    checkRandomCases(Equivalence{}, plainLine, 20240601u, 3000, minimalChecked);
    // The shortest-script check is skipped for cases with many repeats. This bound fails the test
    // if a change to the generator makes it skip most of them.
    EXPECT_GT(minimalChecked, 1500) << "too few cases were free of the discard heuristic";
}

TEST(EditScript, OptionsChangeExactlyWhatTheySay)
{
    // Lines that differ only in case, white space or line end, so that every option matters.
    const auto variantLine = [](Generator& g) {
        // The empty word gives blank lines, and "ab cd" has a space inside that can be doubled
        // below. Leading and trailing blanks are added separately, since the modes treat the end
        // of a line differently.
        static const char* words[] = {"ab", "cd", "ab cd", "x", ""};
        QByteArray w = words[g.below(5)];
        if (g.chance(30))
            w = w.toUpper();
        QByteArray line;
        if (g.chance(15))
            line += g.chance(50) ? " " : "\t";
        for (char c : w) {
            line += c;
            if (c == ' ' && g.chance(40))
                line += g.chance(50) ? " " : "\t";
        }
        if (g.chance(15))
            line += g.chance(50) ? " " : "  ";
        return line + (g.chance(30) ? "\r\n" : "\n");
    };
    const Equivalence sets[] = {
        {0, false, false}, {0, true, false}, {1, false, false}, {2, false, false},
        {0, false, true},  {1, true, true},  {2, true, false},  {2, false, true},
    };
    // Each set of options gets its own seed, so the sets do not all run on the same files.
    unsigned seed = 77;
    for (const Equivalence& eq : sets) {
        SCOPED_TRACE(testing::Message() << "mode " << eq.mode << " case " << eq.ignoreCase << " eol " << eq.ignoreLineEnds);
        int minimalChecked = 0;
        checkRandomCases(eq, variantLine, seed++, 500, minimalChecked);
        EXPECT_GT(minimalChecked, 50);
    }
}

TEST(EditScript, LargeInputsStayValidUnderTheHeuristics)
{
    struct Big {
        const char* why;
        QList<QByteArray> left, right;
    };
    std::mt19937 rng(4242);
    auto rnd = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<Big> bigs;

    {   // Many scattered changes over few classes: no discards, cost beyond the give-up limit.
        Big b{"scattered, few classes", {}, {}};
        for (int i = 0; i < 4000; ++i)
            b.left.append("c" + QByteArray::number(rnd(30)) + "\n");
        for (int i = 0; i < 4000; ++i)
            b.right.append("c" + QByteArray::number(rnd(30)) + "\n");
        bigs.push_back(b);
    }
    {   // Blocks of unique lines in another order: long snakes and a high cost.
        Big b{"moved blocks", {}, {}};
        std::vector<int> order(60);
        for (int k = 0; k < 60; ++k)
            order[size_t(k)] = k;
        std::shuffle(order.begin(), order.end(), rng);
        for (int k = 0; k < 60; ++k)
            for (int i = 0; i < 30; ++i)
                b.left.append("b" + QByteArray::number(k) + "_" + QByteArray::number(i) + "\n");
        for (int k : order)
            for (int i = 0; i < 30; ++i)
                b.right.append("b" + QByteArray::number(k) + "_" + QByteArray::number(i) + "\n");
        bigs.push_back(b);
    }
    {   // A long file with a low density of changes and frequent repeated lines.
        Big b{"sparse edits", {}, {}};
        // Every seventh line is the same "}", 2858 of them in 20000, while the others are unique.
        for (int i = 0; i < 20000; ++i)
            b.left.append(i % 7 == 0 ? QByteArray("}\n") : "line " + QByteArray::number(i) + "\n");
        b.right = b.left;
        for (int k = 0; k < 600; ++k) {
            // Drawn anew from the present size, because each removal or insertion changes it.
            const int at = rnd(int(b.right.size()));
            if (rnd(2))
                b.right.removeAt(at);
            else
                b.right.insert(at, "new " + QByteArray::number(k) + "\n");
        }
        bigs.push_back(b);
    }

    {   // Lines swapped far apart in a repetitive file: the changes survive discarding and
        // long equal stretches lie between them, so the speed heuristic cuts the search.
        Big b{"swapped lines", {}, {}};
        // Gives 1000 different lines with 20 copies of each, well above the five at which lines
        // may be discarded.
        for (int i = 0; i < 20000; ++i)
            b.left.append("v" + QByteArray::number(i % 1000) + "\n");
        b.right = b.left;
        for (int k = 0; k < 700; ++k)
            std::swap(b.right[rnd(20000)], b.right[rnd(20000)]);
        bigs.push_back(b);
    }

    for (const Big& b : bigs) {
        QByteArray a, c;
        for (const auto& l : b.left)
            a += l;
        for (const auto& l : b.right)
            c += l;
        const EngineRun run = runEngine(a, c);
        LineIndex changed = 0;
        // The lines serve as their own keys: with default options two lines are equal exactly when
        // their bytes are.
        EXPECT_TRUE(scriptPairs(run, b.left, b.right, changed)) << b.why;
        // Only an upper limit, since the heuristics may miss the shortest script. Deleting all of
        // the left file and inserting all of the right one is the worst that is valid.
        EXPECT_LE(changed, b.left.size() + b.right.size());
    }
}

TEST(EditScript, DiagonalSearchSplitsOnAShortestPath)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 400; ++n) {
        const int k = 2 + int(rng() % 5);
        std::vector<ClassId> x(1 + rng() % 30), y(1 + rng() % 30);
        for (auto& v : x)
            v = 1 + ClassId(rng() % k);
        for (auto& v : y)
            v = 1 + ClassId(rng() % k);
        // The search is only asked for ranges whose first and last lines differ.
        while (!x.empty() && !y.empty() && x.front() == y.front())
            x.erase(x.begin()), y.erase(y.begin());
        while (!x.empty() && !y.empty() && x.back() == y.back())
            x.pop_back(), y.pop_back();
        // Stripping the equal ends can use up one side. Nothing is left to split then, so the case
        // is skipped.
        if (x.empty() || y.empty())
            continue;
        DiagonalSearch search(x.data(), LineIndex(x.size()), y.data(), LineIndex(y.size()), true);
        // The last argument is true here and false in the give-up test below. Only with true must
        // the split lie on a shortest path.
        const SplitPoint p = search.FindSplitPoint(0, LineIndex(x.size()), 0, LineIndex(y.size()), true);
        // Checked with ASSERT because the middles are used below to cut the vectors without
        // another range check.
        ASSERT_GE(p.leftMiddle, 0);
        ASSERT_LE(p.leftMiddle, LineIndex(x.size()));
        ASSERT_GE(p.rightMiddle, 0);
        ASSERT_LE(p.rightMiddle, LineIndex(y.size()));
        auto asKeys = [](const std::vector<ClassId>& v, size_t from, size_t to) {
            QList<QByteArray> keys;
            for (size_t i = from; i < to; ++i)
                keys.append(QByteArray::number(v[i]));
            return keys;
        };
        const qsizetype whole = lcsLength(asKeys(x, 0, x.size()), asKeys(y, 0, y.size()));
        const qsizetype low = lcsLength(asKeys(x, 0, size_t(p.leftMiddle)), asKeys(y, 0, size_t(p.rightMiddle)));
        const qsizetype high = lcsLength(asKeys(x, size_t(p.leftMiddle), x.size()), asKeys(y, size_t(p.rightMiddle), y.size()));
        // No line can pair across the split, so the halves reach the full length only if the split
        // lies on a shortest path. For 1 2 against 2 3 the whole is 1: a split after left 1 and
        // right 0 gives 0 + 1, while one after left 2 and right 0 gives 0 + 0.
        EXPECT_EQ(low + high, whole) << "case " << n;
    }
}

TEST(EditScript, GiveUpHeuristicStillSplitsInsideTheBox)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 300; ++n) {
        // At least two long, so that the first and last elements set below are different ones.
        std::vector<ClassId> x(2 + rng() % 40), y(2 + rng() % 40);
        for (auto& v : x)
            v = 1 + ClassId(rng() % 3);
        for (auto& v : y)
            v = 1 + ClassId(rng() % 3);
        // The search proper is only asked for ranges whose ends differ.
        x.front() = 10;
        y.front() = 11;
        x.back() = 12;
        y.back() = 13;
        DiagonalSearch search(x.data(), LineIndex(x.size()), y.data(), LineIndex(y.size()), true);
        // The lowest useful limit makes the search give up almost at once, even on ranges this
        // small.
        search.setTooExpensive(1);
        const SplitPoint p = search.FindSplitPoint(0, LineIndex(x.size()), 0, LineIndex(y.size()), false);
        const LineIndex sum = p.leftMiddle + p.rightMiddle;
        EXPECT_GE(p.leftMiddle, 0);
        EXPECT_LE(p.leftMiddle, LineIndex(x.size()));
        EXPECT_GE(p.rightMiddle, 0);
        EXPECT_LE(p.rightMiddle, LineIndex(y.size()));
        // A split at either corner would hand the whole range on as one half, and a recursion over
        // the halves would never end.
        EXPECT_GT(sum, 0) << "progress";
        EXPECT_LT(sum, LineIndex(x.size() + y.size())) << "progress";
        EXPECT_NE(p.lowMinimal, p.highMinimal) << "one half is searched minimally";
    }
}

TEST(EditScript, TooExpensiveGrowsWithTheInput)
{
    std::vector<ClassId> v(100000, 1);
    // 20 lines need only three shifts, and 2 to the power of 3 is 8. The lower bound of 256
    // applies instead.
    EXPECT_EQ(DiagonalSearch(v.data(), 10, v.data(), 10, true).tooExpensive(), 256);
    // 200000 lines: nine two-bit shifts bring the sum to zero.
    EXPECT_EQ(DiagonalSearch(v.data(), 100000, v.data(), 100000, true).tooExpensive(), 512);
}

TEST(EditScript, EdgeCases)
{
    struct Case {
        QByteArray left, right;
        std::vector<FileChange> expected;
        const char* why;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb\n", {}, "identical texts: no script"},
        {"", "", {}, "two empty files"},
        {"", "a\nb\nc\n", {{0, 0, 0, 3}}, "left empty: one insertion of every line"},
        {"a\nb\n", "", {{0, 2, 0, 0}}, "right empty: one deletion of every line"},
        {"m\na\nb\nc\n", "a\nb\nc\nm\n", {{0, 1, 0, 0}, {4, 0, 3, 1}}, "a moved line: a deletion and an insertion"},
        {"a\nb\nc\n", "a\nb\nb\nc\n", {{2, 0, 2, 1}}, "an inserted duplicate slides as far forward as it goes"},
        {"x\ny\n", "p\nq\n", {{0, 2, 0, 2}}, "all different: one change"},
        {"a\nx", "a\nx\n", {{1, 1, 1, 1}}, "last line without line end differs from one with it"},
    };
    for (const Case& c : cases) {
        const EngineRun run = runEngine(c.left, c.right);
        EXPECT_EQ(run.changes, c.expected) << c.why;
    }
}

TEST(EditScript, SlidingJoinsARunInTheOtherFile)
{
    // The deleted "b" could stand before or after the other "b"; it is placed where the
    // insertion of "X" is, so that the change reads as one block.
    const EngineRun run = runEngine("a\nb\nb\nc\nd\n", "a\nb\nc\nX\nd\n");
    LineIndex changed = 0;
    EXPECT_TRUE(scriptPairs(run, splitLines("a\nb\nb\nc\nd\n"), splitLines("a\nb\nc\nX\nd\n"), changed));
    // The two files have a, b, c and d in common, so 5 + 5 - 2 * 4 = 2 lines change: one "b" goes
    // and "X" comes.
    EXPECT_EQ(changed, 2);
}

TEST(EditScript, BinaryFilesAreComparedByBytes)
{
    const QByteArray bin("ab\0cd", 5);
    const QByteArray other("ab\0ce", 5);
    const QByteArray longer("ab\0cde", 6);
    // For binary files the result is 1 when all bytes are equal and -1 when they are not, while 0
    // stands for a compare by lines. No changes are listed in either binary case.
    EXPECT_EQ(runEngine(bin, bin).binaryResult, 1);
    EXPECT_TRUE(runEngine(bin, bin).changes.empty());
    EXPECT_EQ(runEngine(bin, other).binaryResult, -1);
    EXPECT_EQ(runEngine(bin, longer).binaryResult, -1);
    EXPECT_EQ(runEngine("text\n", bin).binaryResult, -1);
}

TEST(EditScript, BlankLineChangesAreIgnorable)
{
    EngineOptions ibl;
    ibl.ignoreBlankLines = 1;
    struct Case {
        QByteArray left, right;
        bool ignorable;
        const char* why;
    };
    const Case cases[] = {
        {"a\n\nb\n", "a\nb\n", true, "an empty line"},
        {"a\n\r\nb\n", "a\nb\n", true, "a line of only CR LF"},
        {"a\n\n\n\nb\n", "a\nb\n\n", true, "empty lines on both sides"},
        {"a\n \nb\n", "a\nb\n", false, "a line holding one space is not blank"},
        {"a\n\nb\n", "a\nc\n", false, "blank and non-blank lines together"},
    };
    for (const Case& c : cases) {
        const EngineRun with = runEngine(c.left, c.right, ibl);
        // Without a change the loop below would find nothing that is not ignorable, and the case
        // would pass without testing anything.
        ASSERT_FALSE(with.changes.empty()) << c.why;
        bool anyNotIgnorable = false;
        for (const FileChange& ch : with.changes)
            anyNotIgnorable |= !ch.ignorable;
        EXPECT_EQ(!anyNotIgnorable, c.ignorable) << c.why;
        // Blank lines change only how a change is classed, not where it is.
        const EngineRun without = runEngine(c.left, c.right);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(with.changes.size(), without.changes.size()) << c.why;
        for (size_t i = 0; i < with.changes.size(); ++i) {
            FileChange w = with.changes[i];
            // Cleared so that the comparison covers the position and the counts only. The flag is
            // the one thing the option may change.
            w.ignorable = false;
            EXPECT_EQ(w, without.changes[i]) << c.why;
            EXPECT_FALSE(without.changes[i].ignorable) << "nothing is ignorable without the option";
        }
    }
}

TEST(EditScript, ToFileLinesAddsTheIdenticalStart)
{
    // The engine is called directly here, so its shared options have to be put in place first.
    // They hold until the end of the test.
    ScopedEngineOptions placed{EngineOptions{}};
    EngineFile files[2];
    SetEngineFileBytes(files[0], "x\ny\nz\n");
    SetEngineFileBytes(files[1], "x\nY\nz\n");
    int binary = 0;
    std::vector<ChangeRecord> script = CompareLineFiles(files, binary);
    ASSERT_EQ(script.size(), 1u);
    // The equal first line "x" is set aside before the compare, so "y" is index 0 in the script
    // although it is the second line of the file.
    EXPECT_EQ(script[0].leftLine, 0) << "hashed-line index";
    LineIndex first = 0, last = 0;
    ToFileLines(files[0], script[0].leftLine, script[0].leftLine + script[0].deletedCount - 1, first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    const HunkLines h = ClassifyHunk(script[0], files);
    EXPECT_EQ(h.deletes, 1);
    EXPECT_EQ(h.inserts, 1);
    EXPECT_EQ(h.leftLast, h.leftFirst);
}
