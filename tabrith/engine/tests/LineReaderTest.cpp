// Reading, splitting and classing the lines of two files, and the option-aware line compare.
#include "tabrith/engine/base/LineReader.h"
#include "tabrith/engine/EngineText.h"

#include <gtest/gtest.h>

#include <QtCore/QList>

#include <random>
#include <vector>

namespace {

// The order of the members matters: the table rows fill them by position, so {0, true} is mode 0
// with ignoreCase.
struct Options {
    int mode = 0;   // white-space mode
    bool ignoreCase = false;
    bool ignoreLineEnds = false;
};

// Turns the one mode number into the engine's separate switches. Modes 1 and 2 also set
// lengthVaries, because lines of different length can then be equal, as "a  b\n" (5 bytes) and "a
// b\n" (4 bytes) are in mode 1. Ignoring case alone leaves the length as it is.
EngineOptions engineOptions(const Options& in)
{
    EngineOptions o;
    o.ignoreSpaceChange = in.mode == 1;
    o.ignoreAllSpace = in.mode == 2;
    o.lengthVaries = in.mode != 0;
    o.ignoreCase = in.ignoreCase;
    o.ignoreLineEnds = in.ignoreLineEnds;
    return o;
}

bool textsEqual(const QByteArray& a, const QByteArray& b, const Options& in)
{
    // CompareLineTexts takes no options argument, so they have to be in place while it runs. The
    // object needs a name: an unnamed temporary would be gone before the next statement.
    ScopedEngineOptions placed(engineOptions(in));
    return CompareLineTexts(a.constData(), a.size(), b.constData(), b.size()) == 0;
}

struct ReadPair {
    EngineFile files[2];
    int binary = 0;
};

/// Reads two byte strings as the two files of a run.
void readPair(ReadPair& pair, const QByteArray& left, const QByteArray& right, const EngineOptions& o = {},
              bool shared = false)
{
    ScopedEngineOptions placed(o);
    SetEngineFileBytes(pair.files[0], left);
    // A shared second file gets no bytes of its own, only the two flags, and the right argument is
    // not used.
    if (shared) {
        pair.files[1].hasFile = true;
        pair.files[1].sharesBuffer = true;
    } else {
        SetEngineFileBytes(pair.files[1], right);
    }
    pair.binary = ReadEngineFiles(pair.files, false);
}

} // namespace

TEST(CompareLineTexts, TableOfCases)
{
    struct Case {
        QByteArray a, b;
        Options options;
        bool equal;
        const char* why;
    };
    const Case cases[] = {
        {"abc\n", "abc\n", {}, true, "same bytes"},
        {"abc\n", "abd\n", {}, false, "one byte differs"},
        {"ABC\n", "abc\n", {}, false, "case counts by default"},
        {"ABC\n", "abc\n", {0, true}, true, "mode 0 with ignoreCase"},
        {"a  b\n", "a b\n", {1}, true, "mode 1: two spaces equal one"},
        {"a  b\n", "a b\n", {0}, false, "mode 0: white space counts"},
        {"a\tb\n", "a b\n", {1}, true, "mode 1: a tab run is a space"},
        {"a \n", "a\n", {1}, false, "mode 1: trailing run on one side only"},
        {"a \n", "a\n", {2}, true, "mode 2: trailing space does not count"},
        {"a \n", "a  \n", {1}, true, "mode 1: trailing runs of different length"},
        {"a\t\n", "a \n", {1}, true, "mode 1: trailing runs of different kind"},
        {"ab\n", "a b\n", {1}, false, "mode 1: a run against none"},
        {"ab\n", "a b\n", {2}, true, "mode 2: no white space counts"},
        {" a\n", "a\n", {1}, false, "mode 1: leading run on one side"},
        {"  a\n", "\ta\n", {1}, true, "mode 1: leading runs"},
        {"a\r\n", "a\n", {2}, false, "mode 2 keeps CR and LF"},
        {"a \r\n", "a\n", {2}, false, "mode 2: the CR of CR LF still counts"},
        {"x", "x\n", {1}, false, "a line without its LF against one with it"},
        {QByteArrayLiteral("a\0x\n"), QByteArrayLiteral("a\0y\n"), {0, true}, false, "a NUL byte does not end the compare"},
        {QByteArrayLiteral("A\0b\n"), QByteArrayLiteral("a\0B\n"), {0, true}, true, "NUL bytes inside equal lines"},
        {"Ab c", "aB  C", {1, true}, true, "case and white-space change together"},
    };
    // Equality must not depend on which text comes first, so both orders are tried. This matters
    // most where one text runs out before the other, as with "a \n" and "a\n".
    for (const Case& c : cases) {
        EXPECT_EQ(textsEqual(c.a, c.b, c.options), c.equal) << c.why;
        EXPECT_EQ(textsEqual(c.b, c.a, c.options), c.equal) << c.why << " (exchanged)";
    }
}

TEST(ReadEngineFiles, EmptyFilesHaveNoLines)
{
    ReadPair p;
    readPair(p, "", "");
    EXPECT_EQ(p.binary, 0);
    for (const EngineFile& f : p.files) {
        EXPECT_EQ(f.hashedLines, 0);
        EXPECT_EQ(f.prefixLines, 0);
        EXPECT_EQ(f.missingNewline, 0);
        // An empty file gets no LF appended, unlike a file whose last line lacks one.
        EXPECT_EQ(f.bufferedBytes, 0);
    }
}

TEST(ReadEngineFiles, MissingFinalLineEnd)
{
    {
        ReadPair p;
        readPair(p, "a\nb", "a\nc\n");
        EXPECT_EQ(p.files[0].missingNewline, 1);
        EXPECT_TRUE(p.files[0].appendedNewline);
        // The appended LF counts as buffered: "a\nb" has 3 bytes and becomes 4.
        EXPECT_EQ(p.files[0].bufferedBytes, 4);
        EXPECT_EQ(p.files[1].missingNewline, 0);
        EXPECT_EQ(QByteArray(p.files[0].data(), 4), QByteArray("a\nb\n"));
    }
    {
        EngineOptions o;
        o.ignoreBlankLines = 1;
        ReadPair p;
        readPair(p, "a\nb", "a\nc\n", o);
        EXPECT_EQ(p.files[0].missingNewline, 0) << "ignoring blank lines: the appended LF is b's line end";
        // The two fields are independent: appendedNewline tells that the buffer grew by an LF,
        // missingNewline whether the file still counts as lacking its final line end.
        EXPECT_TRUE(p.files[0].appendedNewline);
    }
    {
        ReadPair p;
        readPair(p, "a\rb\r", "");
        EXPECT_EQ(p.files[0].missingNewline, 1) << "a last line ending in a lone CR lacks its final line end";
    }
}

TEST(ReadEngineFiles, BinaryOnlyForNulInFirst8192Bytes)
{
    // The two NULs stand on either side of the limit: index 8191 is the last of the first 8192
    // bytes, index 8192 the first one past them. At 9000 bytes both files reach beyond it.
    QByteArray early(9000, 'x');
    early[8191] = '\0';
    QByteArray late(9000, 'x');
    late[8192] = '\0';

    ReadPair a;
    readPair(a, early, "text\n");
    EXPECT_EQ(a.binary, 1);
    ReadPair b;
    readPair(b, "text\n", early);
    EXPECT_EQ(b.binary, 1) << "the second file is tested too";
    ReadPair c;
    readPair(c, late, "text\n");
    EXPECT_EQ(c.binary, 0);

    EngineOptions text;
    text.alwaysText = 1;
    ReadPair d;
    readPair(d, early, "text\n", text);
    EXPECT_EQ(d.binary, 0) << "alwaysText skips the test";

    ReadPair e;
    // readPair always passes false for the second argument of ReadEngineFiles, so the files are
    // set up by hand here to pass true. The result is 1 although both files are plain text.
    ScopedEngineOptions placed{EngineOptions{}};
    SetEngineFileBytes(e.files[0], "a\n");
    SetEngineFileBytes(e.files[1], "a\n");
    EXPECT_EQ(ReadEngineFiles(e.files, true), 1) << "pretend-binary";
}

TEST(ReadEngineFiles, SharedBufferIsAllIdenticalStart)
{
    ReadPair p;
    readPair(p, "one\ntwo\nthree", {}, {}, true);
    EXPECT_EQ(p.binary, 0);
    // The last line "three" has no LF but still belongs to the identical start, since both sides
    // lack it alike. Nothing is left to hash.
    EXPECT_EQ(p.files[0].prefixLines, 3);
    EXPECT_EQ(p.files[1].prefixLines, 3);
    EXPECT_EQ(p.files[0].hashedLines, 0);
    EXPECT_EQ(p.files[1].hashedLines, 0);
    EXPECT_EQ(p.files[1].missingNewline, 1);
    EXPECT_EQ(p.files[0].data(), p.files[1].data()) << "one buffer";
}

TEST(ReadEngineFiles, IdenticalStartAndEndAreSetAside)
{
    ReadPair p;
    // All lines are two bytes long. "1" and "2" form the identical start, "4" and "5" the
    // identical end, which leaves "3" on the left and "X", "Y" on the right to be hashed.
    readPair(p, "1\n2\n3\n4\n5\n", "1\n2\nX\nY\n4\n5\n");
    EXPECT_EQ(p.files[0].prefixLines, 2);
    EXPECT_EQ(p.files[1].prefixLines, 2);
    EXPECT_EQ(p.files[0].hashedLines, 1);
    EXPECT_EQ(p.files[1].hashedLines, 2);
    // Hashed line 0 is file line 2; the line after the last hashed one starts the end region.
    EXPECT_EQ(p.files[0].lineStart(0), 4);
    EXPECT_EQ(p.files[0].lineStart(1), 6);
    EXPECT_EQ(p.files[0].lineStart(-2), 0);
    EXPECT_EQ(p.files[1].lineStart(2), 8);

    EngineOptions horizon;
    // With one line kept on either side of the change, the left hashes "2", "3", "4" and the right
    // "2", "X", "Y", "4".
    horizon.horizonLines = 1;
    ReadPair h;
    readPair(h, "1\n2\n3\n4\n5\n", "1\n2\nX\nY\n4\n5\n", horizon);
    EXPECT_EQ(h.files[0].prefixLines, 1) << "one identical line kept on each side";
    EXPECT_EQ(h.files[0].hashedLines, 3);
    EXPECT_EQ(h.files[1].hashedLines, 4);
}

TEST(ReadEngineFiles, EndRegionStartsAtALineStart)
{
    // The bytes "c\n" match at the end, but the region may only begin at a line start.
    ReadPair p;
    // After the common "a\n", the equal bytes "c\n" begin in the middle of "xc\n" and "yc\n". Both
    // lines are therefore hashed whole and get different classes.
    readPair(p, "a\nxc\n", "a\nyc\n");
    EXPECT_EQ(p.files[0].prefixLines, 1);
    EXPECT_EQ(p.files[0].hashedLines, 1);
    EXPECT_EQ(p.files[1].hashedLines, 1);
    EXPECT_NE(p.files[0].classes[0], p.files[1].classes[0]);
}

TEST(ReadEngineFiles, MissingLineEndOnOneSideKeepsLastLinesApart)
{
    ReadPair p;
    // With its appended LF the left buffer holds the same bytes as the right one, so comparing
    // buffers alone would find the files identical and hide the difference in the final line end.
    readPair(p, "a\nx", "a\nx\n");
    EXPECT_EQ(p.files[0].prefixLines, 1) << "the appended LF is not part of the identical start";
    ASSERT_EQ(p.files[0].hashedLines, 1);
    ASSERT_EQ(p.files[1].hashedLines, 1);
    EXPECT_NE(p.files[0].classes[0], p.files[1].classes[0]) << "compared lengths 1 and 2 in mode 0";
}

TEST(ReadEngineFiles, CrOnlyLineEndsAreHashedWhole)
{
    ReadPair p;
    readPair(p, "a\rb\rc\r", "a\rX\rc\r");
    // The equal first and last lines are not set aside when the files hold no LF: all three lines
    // are hashed, and the equal ones are matched by their classes instead.
    EXPECT_EQ(p.files[0].prefixLines, 0);
    EXPECT_EQ(p.files[0].hashedLines, 3);
    EXPECT_EQ(p.files[1].hashedLines, 3);
    EXPECT_EQ(p.files[0].classes[0], p.files[1].classes[0]);
    EXPECT_NE(p.files[0].classes[1], p.files[1].classes[1]);
    EXPECT_EQ(p.files[0].classes[2], p.files[1].classes[2]);
}

TEST(ReadEngineFiles, ClassesAreSharedByBothFiles)
{
    ReadPair p;
    // The first lines differ and so do the last ones, so nothing is set aside and all three lines
    // on each side get a class.
    readPair(p, "a\nb\na\n", "b\na\nc\n");
    ASSERT_EQ(p.files[0].hashedLines, 3);
    ASSERT_EQ(p.files[1].hashedLines, 3);
    const auto& c0 = p.files[0].classes;
    const auto& c1 = p.files[1].classes;
    EXPECT_EQ(c0[0], c0[2]);
    EXPECT_EQ(c0[0], c1[1]);
    EXPECT_EQ(c0[1], c1[0]);
    EXPECT_NE(c1[2], c0[0]);
    EXPECT_NE(c1[2], c0[1]);
    for (LineIndex c : c0)
        EXPECT_GT(c, 0) << "class 0 is never given to a line";
    // The limit is one past the highest class: "a", "b" and "c" take three classes, and class 0
    // stays unused.
    EXPECT_EQ(p.files[0].classLimit, 4);
    EXPECT_EQ(p.files[1].classLimit, 4);
}

TEST(ReadEngineFiles, LineEndsTakePartUnlessIgnored)
{
    ReadPair p;
    // The differing first lines keep the start from being set aside, while "z\n" goes to the
    // identical end. That leaves two hashed lines, with the "a" line at index 1.
    readPair(p, "x\na\r\nz\n", "y\na\nz\n");
    ASSERT_EQ(p.files[0].hashedLines, 2);
    EXPECT_NE(p.files[0].classes[1], p.files[1].classes[1]) << "CR LF against LF";

    EngineOptions o;
    o.ignoreLineEnds = 1;
    ReadPair q;
    readPair(q, "x\na\r\nz\n", "y\na\nz\n", o);
    // Still two hashed lines: the "a" lines differ in their bytes and are not set aside even with
    // line ends ignored. Only their classes agree.
    ASSERT_EQ(q.files[0].hashedLines, 2);
    EXPECT_EQ(q.files[0].classes[1], q.files[1].classes[1]);

    ReadPair r;
    readPair(r, "y\nz", "x\nz\n", o);
    ASSERT_EQ(r.files[0].hashedLines, 2);
    EXPECT_EQ(r.files[0].classes[1], r.files[1].classes[1]) << "a final line without line end, line ends ignored";
}

TEST(ReadEngineFiles, TheLastLineWithoutItsLineEndIsNoLineEndedByALoneCr)
{
    // "a\r" at the end of a file without line end compares as the bytes "a\r", as a line "a"
    // ended by a lone CR does; yet one holds a CR and the other a line end, and they stay apart.
    // Two such last lines are one class.
    ReadPair p;
    // "x\n" is set aside. What remains is the last line "a\r" on the left, and "a\r" followed by
    // "b\n" on the right.
    readPair(p, "x\na\r", "x\na\rb\n");
    ASSERT_EQ(p.files[0].hashedLines, 1);
    ASSERT_EQ(p.files[1].hashedLines, 2);
    EXPECT_NE(p.files[0].classes[0], p.files[1].classes[0]);

    EngineOptions wholeFiles;
    wholeFiles.horizonLines = 1;   // the equal last lines are not set aside
    ReadPair q;
    readPair(q, "x\na\r", "y\na\r", wholeFiles);
    ASSERT_EQ(q.files[0].hashedLines, 2);
    EXPECT_EQ(q.files[0].classes[1], q.files[1].classes[1]);
}

namespace {

/// Where a file's lines start between from and to, one byte at a time: a line ends at LF or
/// at a CR that no LF follows.
std::vector<BytePos> referenceLineStarts(const QByteArray& bytes, BytePos from, BytePos to)
{
    std::vector<BytePos> starts;
    BytePos p = from;
    while (p < to) {
        // The start is stored before the line is scanned, so a last line without a line end is
        // listed too, and an empty range gives no starts.
        starts.push_back(p);
        while (p < to) {
            const char c = bytes[qsizetype(p++)];
            // p already stands on the byte after c. The look-ahead is bounded by the whole buffer
            // and not by to, so a CR LF is not split where the range ends. In "a\r\nb" the CR at 1
            // sees the LF at 2 and goes on, which gives the starts 0 and 3.
            if (c == '\n' || (c == '\r' && (p >= bytes.size() || bytes[qsizetype(p)] != '\n')))
                break;
        }
    }
    return starts;
}

} // namespace

TEST(ReadEngineFiles, LinesAndClassesMatchAByteAtATimeReference)
{
    // Lines of every length around the eight-byte steps of the scan, with CR, LF and CR LF
    // ends anywhere in a step, and files with and without their last line end. Two hashed
    // lines share a class exactly when their compared bytes are equal and either both or
    // neither are a last line without its line end.
    std::mt19937 rng(5150);
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    auto randomLine = [&] {
        // The CR in the alphabet means that one generated piece can hold several lines, so the
        // number of pieces is not the number of lines.
        static const char alphabet[] = {'a', 'b', ' ', '\r'};
        QByteArray line;
        // A quarter of the texts have 0 to 2 characters, the others 0 to 19, which spans more than
        // two steps of eight bytes.
        const int length = below(4) == 0 ? below(3) : below(20);
        for (int i = 0; i < length; ++i)
            line += alphabet[below(4)];
        // A piece ending in CR can be followed by one that is only "\n"; the two then join into a
        // single CR LF.
        static const char* const ends[] = {"\n", "\r\n", "\r"};
        return line + ends[below(3)];
    };
    for (int n = 0; n < 1500; ++n) {
        // Drawing two thirds of the lines from six fixed ones makes repeated lines common, without
        // which shared classes would hardly be tested.
        QList<QByteArray> pool;
        for (int i = 0; i < 6; ++i)
            pool.append(randomLine());
        QByteArray left, right;
        const int lines = below(30);
        for (int i = 0; i < lines; ++i) {
            const QByteArray line = below(3) ? pool[below(6)] : randomLine();
            left += line;
            // Four of five pieces are the same on both sides, so identical starts and ends of
            // varying length arise as well.
            right += below(5) ? line : randomLine();
        }
        // Taking off one byte removes an LF or a lone CR, but turns a final CR LF into a CR.
        if (!left.isEmpty() && below(3) == 0)
            left.chop(1);
        if (!right.isEmpty() && below(3) == 0)
            right.chop(1);

        ReadPair p;
        readPair(p, left, right);
        ASSERT_EQ(p.binary, 0);
        // The text alone is not enough: "a\r" may be a line ended by a lone CR or a last line
        // without its line end, and these need different classes.
        struct Key {
            QByteArray text;
            bool trimmed;
            bool operator==(const Key&) const = default;
        };
        // The list covers both files, because they share their classes, and starts afresh for each
        // pair, because class numbers mean nothing across runs.
        std::vector<std::pair<Key, ClassId>> seen;
        for (const EngineFile& f : p.files) {
            const QByteArray buffer(f.data(), qsizetype(f.bufferedBytes));
            // The reference stops at suffixBegin, since the lines of the identical end are counted
            // neither in prefixLines nor in hashedLines.
            const std::vector<BytePos> expected = referenceLineStarts(buffer, 0, f.suffixBegin);
            ASSERT_EQ(LineIndex(expected.size()), f.prefixLines + f.hashedLines) << "case " << n;
            // Starts at -prefixLines, so the lines set aside at the start are checked too. The
            // count check above keeps the index into expected in range.
            for (LineIndex i = -f.prefixLines; i < f.hashedLines; ++i)
                ASSERT_EQ(f.lineStart(i), expected[size_t(i + f.prefixLines)]) << "case " << n << " line " << i;
            for (LineIndex i = 0; i < f.hashedLines; ++i) {
                // The end of the last line leaves out an appended LF.
                const BytePos start = f.lineStart(i);
                const BytePos end = f.lineStart(i + 1);
                // The last hashed line is the file's last line only if the identical end is empty,
                // that is if suffixBegin equals bufferedBytes. Otherwise the missing line end
                // belongs to a line in that end region.
                const bool trimmed = f.missingNewline && i == f.hashedLines - 1 && f.suffixBegin == f.bufferedBytes;
                const Key key{buffer.mid(qsizetype(start), qsizetype(end - start)), trimmed};
                const ClassId c = f.classes[size_t(i)];
                // Comparing the two equalities with each other checks both directions: equal lines
                // must share a class, and different lines must not.
                for (const auto& [otherKey, otherClass] : seen)
                    ASSERT_EQ(otherKey == key, otherClass == c)
                        << "case " << n << ": " << key.text.toPercentEncoding().toStdString() << " trimmed " << key.trimmed
                        << " against " << otherKey.text.toPercentEncoding().toStdString() << " trimmed " << otherKey.trimmed
                        << "\nleft " << left.toPercentEncoding().toStdString() << "\nright "
                        << right.toPercentEncoding().toStdString();
                seen.push_back({key, c});
            }
        }
    }
}

TEST(ReadEngineFiles, LineEndBytesAreCountedExactly)
{
    // The count runs a word at a time in rounds of 255 words: lengths around a word and around
    // a round, and bytes whose low seven bits are those of CR or LF (0x8A, 0x8D), which a
    // careless word test takes for line ends.
    struct Case {
        int length;
        const char* alphabet;
        const char* why;
    };
    // With words of eight bytes a round is 255 * 8 = 2040 bytes. 2039 bytes are 254 words and 7
    // bytes, and 4100 bytes are two rounds and 20 bytes.
    const Case cases[] = {
        {0, "\n", "empty"},
        {1, "\r", "one byte"},
        {7, "\n\ra", "less than a word"},
        {8, "\n\r", "one word of line ends"},
        {9, "\n\ra\x8A", "a word and a byte"},
        {2039, "\n\ra\x8A\x8D", "a round less a byte"},
        {2040, "\n\n\n\n\r", "exactly a round, nearly all line ends"},
        {2041, "\n\ra\x8A\x8D", "a round and a byte"},
        {4100, "\x8A\x8D\n", "two rounds and a tail"},
        {5000, "\x8A\x8D\x0B\x0C", "no line end at all"},
    };
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        // Built from a C string, so an alphabet cannot contain a NUL; this also keeps the files
        // from being taken for binary. Repeating a character in it raises its share.
        const QByteArray alphabet(c.alphabet);
        QByteArray bytes;
        std::int64_t expected = 0;
        for (int i = 0; i < c.length; ++i) {
            const char b = alphabet[qsizetype(rng() % unsigned(alphabet.size()))];
            bytes += b;
            // CR and LF are counted as bytes, not as line ends, so a CR LF adds 2.
            expected += (b == '\n' || b == '\r') ? 1 : 0;
        }
        ReadPair p;
        // The two bytes put in front shift the same data against the word steps and add exactly
        // one LF, hence expected + 1 for the right file.
        readPair(p, bytes, QByteArray("x\n") + bytes);
        ASSERT_EQ(p.binary, 0) << c.why;
        // An LF appended by the reader is not counted: the 5000-byte row has no line end of its
        // own and still expects 0.
        EXPECT_EQ(p.files[0].lineEndBytes, expected) << c.why;
        EXPECT_EQ(p.files[1].lineEndBytes, expected + 1) << c.why;
    }
}
