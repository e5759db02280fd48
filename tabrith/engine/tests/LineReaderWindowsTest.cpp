// Reading a pair from paths in windows against reading the same bytes given in memory: every
// value the line reader sets and the change script must come out alike, for every option set,
// with windows so small that lines, CR LF pairs and the horizon's lines straddle them, and with
// the bytes given back overwritten so that any later read of them changes the result.
#include "ReadSnapshot.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

using enginetest::firstDifference;
using enginetest::RunSnapshot;
using enginetest::takeRunOfBytes;
using enginetest::takeRunOfPaths;

namespace {

/// Puts settings in place for a test and the previous ones back at its end.
class ScopedStreamSettings {
public:
    // m_saved is initialised before the body runs, so it holds the settings that were in place
    // before s replaces them. Nested objects must end in reverse order, as block scope ensures, or
    // the wrong settings come back.
    explicit ScopedStreamSettings(const EngineStreamSettings& s) : m_saved(CurrentEngineStreamSettings())
    {
        CurrentEngineStreamSettings() = s;
    }
    ~ScopedStreamSettings() { CurrentEngineStreamSettings() = m_saved; }

private:
    EngineStreamSettings m_saved;
};

// A window of 1 byte splits every CR LF pair. wholeReadBelow is 0 so that even an empty or
// one-byte pair goes through the windows; mismatch() reports a text pair that was read whole.
EngineStreamSettings tinyWindows(std::int64_t window)
{
    EngineStreamSettings s;
    s.windowBytes = window;
    s.wholeReadBelow = 0;
    s.poisonReleased = true;
    return s;
}

/// Every combination of the options that change how lines are read, split or compared.
std::vector<EngineOptions> allOptionSets()
{
    std::vector<EngineOptions> sets;
    // 192 is 64 combinations of six on/off options times three white space modes. For example, 77
    // = 64 + 8 + 4 + 1 gives mode 1 with ignoreCase, ignoreBlankLines and output style 3.
    for (int bits = 0; bits < 192; ++bits) {
        EngineOptions o;
        o.outputStyle = (bits & 1) ? 3 : 0;
        o.horizonLines = (bits & 2) ? 2 : 0;
        o.ignoreBlankLines = (bits >> 2) & 1;
        o.ignoreCase = (bits >> 3) & 1;
        o.ignoreLineEnds = (bits >> 4) & 1;
        o.alwaysText = (bits >> 5) & 1;
        // The loop ends at 191, and 191 >> 6 is 2, so the two white space options are never set
        // together.
        const int mode = bits >> 6;   // 0, 1, 2
        o.ignoreSpaceChange = mode == 1;
        o.ignoreAllSpace = mode == 2;
        // These two fields are derived from the others and must follow them: lengthVaries is set
        // by either white space mode, ignoreSomeChanges by any option that makes different lines
        // count as equal. An option of that kind added here belongs in the second expression too.
        o.lengthVaries = mode != 0;
        o.ignoreSomeChanges = mode != 0 || o.ignoreBlankLines || o.ignoreCase || o.ignoreLineEnds;
        sets.push_back(o);
    }
    return sets;
}

std::string describe(const EngineOptions& o)
{
    std::ostringstream out;
    out << "style " << o.outputStyle << " horizon " << o.horizonLines << " space " << o.ignoreSpaceChange
        << o.ignoreAllSpace << " blank " << o.ignoreBlankLines << " case " << o.ignoreCase << " eol "
        << o.ignoreLineEnds << " text " << o.alwaysText;
    return out.str();
}

std::string printable(const QByteArray& bytes)
{
    // Percent encoding makes line ends and control bytes visible in a failure message, while
    // spaces stay as they are: CR LF comes out as %0D%0A.
    return bytes.toPercentEncoding(" ").toStdString();
}

class LineReaderWindows : public ::testing::Test {
protected:
    // dir must stay declared before left and right, since their initialisers call it and members
    // are initialised in order of declaration.
    testsupport::TempDir dir;
    const QString left = dir.file(QStringLiteral("left.txt"));
    const QString right = dir.file(QStringLiteral("right.txt"));

    /// Reads the pair both ways under o and reports where they differ, or that the pair was
    /// not read in windows although it is text.
    std::string mismatch(const QByteArray& l, const QByteArray& r, const EngineOptions& o)
    {
        // The options stay in place for both runs, so the way of reading is the only difference
        // between them. The caller must already have written l and r to the left and right paths.
        ScopedEngineOptions placed(o);
        const RunSnapshot expected = takeRunOfBytes(l, r);
        bool streamed = false;
        const RunSnapshot got = takeRunOfPaths(left, right, streamed);
        std::string why = firstDifference(got, expected);
        // The way of reading is checked only when all fields agree, so a difference in a field is
        // reported first. A binaryResult of 0 means text, and then both sides must have been read
        // in windows.
        if (why.empty() && streamed != (expected.binaryResult == 0))
            why = streamed ? "a binary pair was read in windows" : "a text pair was read whole";
        return why;
    }
};

} // namespace

TEST_F(LineReaderWindows, GivesWhatTheWholeReadGives)
{
    const QByteArray longLine(40, 'q');
    QByteArray nulLate(9000, 'x');
    // Index 8600 lies beyond the first 8192 bytes, so this NUL must not make the file binary, in
    // contrast to the case with a NUL at index 1.
    nulLate[8600] = '\0';
    nulLate += "\nend\n";
    struct Case {
        QByteArray left, right;
        const char* why;
    };
    // Each pair aims at one edge. In "a\nb\nb\nb\n" against "a\nb\n" the identical start already
    // uses up all 4 bytes of the right file, yet a compare from the end would match its last 3
    // bytes again, so it has to stop at the start's end. Texts with a NUL need QByteArrayLiteral,
    // because a QByteArray made from a plain literal ends at the first NUL.
    const Case cases[] = {
        {"ab\r\ncd\r\nef\r\nXX\r\ngh\r\nij\r\n", "ab\r\ncd\r\nef\r\nYY\r\ngh\r\nij\r\n", "CR LF pairs on every window edge"},
        {"a\rb\rc\rX\rd\re\r", "a\rb\rc\rY\rd\re\r", "lone CR line ends"},
        {"a\r\rb\r\nX\r\r\nc\n", "a\r\rb\r\nY\r\r\nc\n", "CR CR LF runs"},
        {"ab\rX\n", "ab\rY\n", "a CR just before the difference"},
        {"ab\r\nX\n", "ab\rY\n", "CR LF against a lone CR"},
        {longLine + "\n" + longLine + "X\n" + longLine + "\n", longLine + "\n" + longLine + "Y\n" + longLine + "\n",
         "lines longer than a window"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nX\n6\n7\n8\n9\n", "the horizon's lines on both sides"},
        {"a\nb\nc", "a\nb\nc\n", "missing final LF on the left"},
        {"a\nx\nc\n", "a\ny\nc", "missing final LF on the right, a change before it"},
        {"a\nb\nX", "a\nb\nY", "missing final LF on both sides"},
        {"a\nb", "a\nb", "identical, both without final LF"},
        {"a\nb\nc\n", "a\nb\nc\n", "identical"},
        {"a\nb\n", "a\nb\nc\nd\n", "the left is the start of the right"},
        {"a\nb\nc\nd\n", "c\nd\n", "the right is the end of the left"},
        {"a\nb", "a\nbc\n", "the left without LF is the start of the right"},
        {"a\nb\nb\nb\n", "a\nb\n", "the end compare bounded by the identical start"},
        {"a\nxc\n", "a\nyc\n", "equal bytes at the end that start inside a line"},
        {"", "", "both empty"},
        {"", "a\n", "left empty"},
        {"a\n\nb\n", "", "right empty"},
        {"a", "b", "one byte each"},
        {"\n", "\n", "one LF each"},
        {"\r", "\n", "CR against LF"},
        {"a", "a", "one equal byte without LF"},
        {"a\n\n\nb\n", "a\nb\n\n", "blank lines only"},
        {"A b\t\n  c \r\n", "a  B\nc\n", "case, white space and line ends"},
        {QByteArrayLiteral("a\0b\nc\n"), "a\nc\n", "a NUL in the first 8192 bytes: binary unless text is forced"},
        {"x\n", QByteArrayLiteral("x\n\0"), "a NUL at the end of the right file"},
        {nulLate, nulLate + "more\n", "a NUL beyond the first 8192 bytes"},
    };
    const std::vector<EngineOptions> optionSets = allOptionSets();
    for (const Case& c : cases) {
        // The files are written once per case: the 4 windows and 192 option sets, 768 compares in
        // all, only read them.
        testsupport::writeFile(left, c.left);
        testsupport::writeFile(right, c.right);
        // With 4096 each pair except the one built on nulLate fits in a single window, so the
        // plain path is covered along with the split ones.
        for (std::int64_t window : {1, 3, 8, 4096}) {
            ScopedStreamSettings settings(tinyWindows(window));
            for (const EngineOptions& o : optionSets) {
                const std::string why = mismatch(c.left, c.right, o);
                ASSERT_EQ(why, "") << c.why << ", window " << window << ", " << describe(o);
            }
        }
    }
}

TEST_F(LineReaderWindows, RandomPairsWithSharedStartsAndEnds)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing case
    // number comes up again in the next run. Adding or removing a draw changes all the cases after
    // it.
    std::mt19937 rng(20261214);
    // Gives 0 to n - 1; n must be above 0. The plain remainder is used because the results of the
    // standard distributions may differ between library implementations.
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    static const char* const pieces[] = {"a", "b", " ", "\t", "A", "\r", "\n", "\r\n", "\n\n", "xyz"};
    // The number of pieces is drawn once, from 0 to maxPieces, so empty texts occur too.
    // Neighbouring pieces can join into new line ends, as "\r" followed by "\n" does.
    auto text = [&](int maxPieces) {
        QByteArray t;
        for (int i = below(maxPieces + 1); i > 0; --i)
            t += pieces[below(10)];
        return t;
    };
    const std::vector<EngineOptions> optionSets = allOptionSets();
    for (int n = 0; n < 3000; ++n) {
        const QByteArray start = text(30);
        const QByteArray end = text(30);
        // Only the short middles are drawn separately. They may also come out equal or empty,
        // which makes the identical start longer or the two files the same.
        QByteArray l = start + text(6) + end;
        QByteArray r = start + text(6) + end;
        // In about a quarter of the cases a side loses its last byte. That removes a final LF,
        // turns a final CR LF into a lone CR, or shifts the end so that it no longer matches the
        // other side's.
        if (below(4) == 0 && !l.isEmpty())
            l.chop(1);
        if (below(4) == 0 && !r.isEmpty())
            r.chop(1);
        testsupport::writeFile(left, l);
        testsupport::writeFile(right, r);
        ScopedStreamSettings settings(tinyWindows(1 + below(12)));
        // One option set is drawn per pair, since running all 192 on each of 3000 pairs would take
        // 576000 compares.
        const EngineOptions& o = optionSets[size_t(below(int(optionSets.size())))];
        const std::string why = mismatch(l, r, o);
        ASSERT_EQ(why, "") << "case " << n << ", " << describe(o) << "\nleft " << printable(l) << "\nright " << printable(r);
    }
}

TEST_F(LineReaderWindows, AFileChangedBetweenThePassesIsReadWhole)
{
    const QByteArray base = "s1\ns2\ns3\nmiddle\ne1\ne2\ne3\n";
    struct Case {
        bool changeLeft;
        qsizetype newSize;   // shorter than base: truncated; longer: appended to
        const char* why;
    };
    // base has 25 bytes: 9 of identical start, 7 for the middle line and 9 of identical end. A
    // size of 12 therefore cuts the left file to "s1\ns2\ns3\nmid", inside the differing line.
    const Case cases[] = {
        {true, base.size() + 5, "the left grew"},
        {true, 12, "the left shrank into the middle"},
        {true, 0, "the left was emptied"},
        {false, base.size() + 40, "the right grew"},
        {false, base.size() - 3, "the right lost its end"},
    };
    for (const Case& c : cases) {
        // replace() works in place, so it is given a copy and base stays as it is for the next
        // case. Both words have 6 letters, which keeps the two files the same length.
        const QByteArray other = QByteArray(base).replace("middle", "MIDDLE");
        const QByteArray changed = c.newSize <= base.size() ? base.left(c.newSize)
                                                            : base + QByteArray(c.newSize - base.size(), 'z');
        testsupport::writeFile(left, base);
        testsupport::writeFile(right, other);
        EngineStreamSettings s = tinyWindows(4);
        const QString path = c.changeLeft ? left : right;
        // The hook rewrites one file after the first pass has seen the old bytes. It captures path
        // and changed by reference; both are declared before the settings object below, so they
        // outlive the time in which the hook is in place.
        s.betweenPasses = [&] { testsupport::writeFile(path, changed); };
        ScopedStreamSettings settings(s);
        ScopedEngineOptions placed{EngineOptions{}};
        // The result must be that of the bytes on disk after the change. When the right file
        // changes, it is replaced by a cut or extended base, so the "MIDDLE" line is gone from the
        // expected pair as well.
        const RunSnapshot expected = c.changeLeft ? takeRunOfBytes(changed, other) : takeRunOfBytes(base, changed);
        bool streamed = true;
        const RunSnapshot got = takeRunOfPaths(left, right, streamed);
        EXPECT_EQ(firstDifference(got, expected), "") << c.why;
        EXPECT_FALSE(streamed) << c.why;
    }
}

TEST_F(LineReaderWindows, OnlyTheLinesBetweenTheIdenticalStartAndEndHoldMemory)
{
    // Default windows and pages really given back: the buffers keep the differing middle and
    // at most a page at each edge of what was given back.
    QByteArray start, end;
    // Gives about 1 MB of identical start and 0.9 MB of identical end around a middle of 12 bytes
    // on the left and 22 on the right, so pages that were kept by mistake stand out clearly.
    for (int i = 0; i < 60000; ++i) {
        start += "start line " + QByteArray::number(i) + '\n';
        end += "end line " + QByteArray::number(i) + '\n';
    }
    const QByteArray l = start + "left middle\n" + end;
    const QByteArray r = start + "right middle\nand more\n" + end;
    testsupport::writeFile(left, l);
    testsupport::writeFile(right, r);
    ScopedEngineOptions placed{EngineOptions{}};
    const RunSnapshot expected = takeRunOfBytes(l, r);

    // ReadEngineFiles is called directly here because takeRunOfPaths keeps its EngineFile objects
    // to itself, and the buffers must still exist when their pages are counted.
    EngineFile files[2];
    files[0].name = EnginePath(left);
    files[1].name = EnginePath(right);
    files[0].hasFile = files[1].hasFile = true;
    ASSERT_EQ(ReadEngineFiles(files, false), 0);
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const EngineFile& f : files) {
        ASSERT_TRUE(f.streamed);
        // Rounded up, since mincore writes one byte for each page begun: with pages of 4096 bytes,
        // 10000 bytes need 3 entries.
        const size_t pages = size_t((f.bufferedBytes + page - 1) / page);
        std::vector<unsigned char> resident(pages);
        // mincore fails unless the address is at the start of a page, so this also requires the
        // buffer to begin on one. The cast is needed only for its parameter type; the buffer is
        // not written.
        ASSERT_EQ(::mincore(const_cast<char*>(f.data()), size_t(f.bufferedBytes), resident.data()), 0);
        // Only the lowest bit of each entry tells whether the page is resident; the other bits are
        // reserved and must be masked off.
        const long held = long(std::count_if(resident.begin(), resident.end(), [](unsigned char v) { return v & 1; }));
        // With 4096-byte pages and a 12-byte middle the limit is 16396 bytes, which allows 4
        // resident pages.
        EXPECT_LE(held * page, (f.suffixBegin - f.prefixEnd) + 4 * page) << "of " << f.bufferedBytes << " bytes";
    }
    bool streamed = false;
    EXPECT_EQ(firstDifference(takeRunOfPaths(left, right, streamed), expected), "");
    EXPECT_TRUE(streamed);
}

TEST_F(LineReaderWindows, LongLinesHashedAsTheyAreReadGiveWhatTheWholeReadGives)
{
    // Lines from 12 bytes on are hashed as they come and given back; a compare of two such
    // lines of one hash reads them from the files again.
    const QByteArray longA = "int value = 1 + 2;  return\tvalue;";
    const QByteArray longB = "int  value = 1 + 2; return value;\t";
    struct Case {
        QByteArray left, right;
        const char* why;
    };
    // Each pair has a long line outside the identical start and end on at least one side. In the
    // lone CR case the first long line belongs to the identical start, and it is the left file's
    // second one that gets hashed as it is read.
    const Case cases[] = {
        {longA + longA + longA, "int\nshort\n", "one long line without line end against a short file"},
        {"X\n" + longA + "\nq\n", "Y\nr\n" + longA + "\n", "equal long lines on both sides: their texts are compared"},
        {"s\n" + longA + "\nX\n", "s\n" + longB + "\nY\n", "long lines equal only when white space is ignored"},
        {"s\n" + longA.toUpper() + "\r\nX\r\n", "s\n" + longA + "\r\nY\r\n", "equal but for case, CR LF ends"},
        {"s\r" + longA + "\rX\r" + longA + "\r", "s\r" + longA + "\rY\r", "lone CR line ends"},
        {longA + "\r", longB + "\r\n", "a long last line ended by a CR against CR LF"},
        {"a\n" + longA + "\n" + longB + "\n" + longA, "b\n" + longB + "\n" + longA, "long lines next to each other"},
    };
    const std::vector<EngineOptions> optionSets = allOptionSets();
    for (const Case& c : cases) {
        testsupport::writeFile(left, c.left);
        testsupport::writeFile(right, c.right);
        for (std::int64_t window : {1, 5, 4096}) {
            EngineStreamSettings s = tinyWindows(window);
            s.streamedLineBytes = 12;
            ScopedStreamSettings settings(s);
            // This separate read shows that the case reaches the code under test. Without it, a
            // pair whose long lines all fell into the identical start or end would pass the
            // compares below and prove nothing.
            EngineFile files[2];
            files[0].name = EnginePath(left);
            files[1].name = EnginePath(right);
            files[0].hasFile = files[1].hasFile = true;
            ScopedEngineOptions plain{EngineOptions{}};
            ASSERT_EQ(ReadEngineFiles(files, false), 0) << c.why;
            EXPECT_FALSE(files[0].streamedLines.empty() && files[1].streamedLines.empty())
                << c.why << ": no line was hashed as it was read";
            for (const EngineOptions& o : optionSets) {
                const std::string why = mismatch(c.left, c.right, o);
                ASSERT_EQ(why, "") << c.why << ", window " << window << ", " << describe(o);
            }
        }
    }

    std::mt19937 rng(20260401);
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    // Two spaces stand here in place of the double LF, which makes for longer lines and more white
    // space differences.
    static const char* const pieces[] = {"a", "b", " ", "\t", "A", "\r", "\n", "\r\n", "xyz", "  "};
    auto text = [&](int maxPieces) {
        QByteArray t;
        for (int i = below(maxPieces + 1); i > 0; --i)
            t += pieces[below(10)];
        return t;
    };
    for (int n = 0; n < 2000; ++n) {
        const QByteArray shared = text(40);
        // Unlike in the test of shared starts and ends, the shared text lies between parts drawn
        // separately. It therefore mostly falls into the hashed range at different offsets, where
        // equal long lines have to be found by hash and then compared.
        const QByteArray l = text(10) + shared + text(40);
        const QByteArray r = text(10) + shared + text(40);
        testsupport::writeFile(left, l);
        testsupport::writeFile(right, r);
        EngineStreamSettings s = tinyWindows(1 + below(12));
        // The limit is 2 to 11 bytes, low enough that lines of only a few pieces are hashed as
        // they are read.
        s.streamedLineBytes = 2 + below(10);
        ScopedStreamSettings settings(s);
        const EngineOptions& o = optionSets[size_t(below(int(optionSets.size())))];
        const std::string why = mismatch(l, r, o);
        ASSERT_EQ(why, "") << "case " << n << ", " << describe(o) << "\nleft " << printable(l) << "\nright " << printable(r);
    }
}

TEST_F(LineReaderWindows, ALongLineIsNeverHeldWhole)
{
    // Default settings, pages really given back: of a one-line file of 24 MB against a short
    // file only a few pages stay, and the compare is the whole read's.
    QByteArray line;
    // No piece contains a line end, so the text stays one line. The number in each piece is the
    // offset at which it begins, so no two pieces are the same.
    while (line.size() < 24 * 1024 * 1024)
        line += "value = value * 31 + text[" + QByteArray::number(line.size()) + "];\t";
    const QByteArray shortFile = "value\nsecond line\n";
    testsupport::writeFile(left, line);
    testsupport::writeFile(right, shortFile);
    ScopedEngineOptions placed{EngineOptions{}};
    const RunSnapshot expected = takeRunOfBytes(line, shortFile);

    EngineFile files[2];
    files[0].name = EnginePath(left);
    files[1].name = EnginePath(right);
    files[0].hasFile = files[1].hasFile = true;
    ASSERT_EQ(ReadEngineFiles(files, false), 0);
    const EngineFile& f = files[0];
    ASSERT_TRUE(f.streamed);
    // The whole file must be recorded as a single streamed line, not as several parts.
    EXPECT_EQ(f.streamedLines.size(), 1u);
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t pages = size_t((f.bufferedBytes + page - 1) / page);
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(const_cast<char*>(f.data()), size_t(f.bufferedBytes), resident.data()), 0);
    const long held = long(std::count_if(resident.begin(), resident.end(), [](unsigned char v) { return v & 1; }));
    // 1 MiB is 256 pages of 4096 bytes, while the buffer spans more than 6144. The test's own copy
    // in line is not counted, because mincore is asked only about the file's buffer.
    EXPECT_LE(held * page, 1 << 20) << "of " << f.bufferedBytes << " bytes";

    bool streamed = false;
    EXPECT_EQ(firstDifference(takeRunOfPaths(left, right, streamed), expected), "");
    EXPECT_TRUE(streamed);
}

TEST_F(LineReaderWindows, FilesThatCannotBeReadFailAsInAWholeRead)
{
    const QString folder = dir.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir.file(QStringLiteral("huge"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size is exactly the limit, so this also checks that the limit itself is already
        // refused.
        ASSERT_TRUE(f.resize(kMaxEngineFileSize));   // sparse: no disk space used
    }
    // The right file can be read, so each failure must come from the left path.
    testsupport::writeFile(right, "text\n");
    struct Case {
        QString path;
        EngineFailure kind;
        QString why;
    };
    // The missing file's reason is the system's own text for ENOENT, so the expected message
    // follows the platform instead of being spelled out here.
    const Case cases[] = {
        {dir.file(QStringLiteral("missing")), EngineFailure::ReadFailed, qt_error_string(ENOENT)},
        {folder, EngineFailure::OpenFailed, QStringLiteral("not a file")},
        {huge, EngineFailure::TooLarge, QStringLiteral("file is too large to compare (2 GiB or more)")},
    };
    ScopedStreamSettings settings(tinyWindows(4));
    ScopedEngineOptions placed{EngineOptions{}};
    for (const Case& c : cases) {
        EngineFile files[2];
        files[0].name = EnginePath(c.path);
        files[1].name = EnginePath(right);
        files[0].hasFile = files[1].hasFile = true;
        try {
            ReadEngineFiles(files, false);
            // Reached only when the read did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << qPrintable(c.path) << " was read";
        } catch (const EngineFatalError& e) {
            EXPECT_EQ(e.kind(), c.kind) << qPrintable(c.path);
            // The message must be the path, a colon and a space, then the reason, so that the user
            // can tell which file failed.
            EXPECT_EQ(EngineText(e.text()), c.path + QStringLiteral(": ") + c.why);
        }
    }
}
