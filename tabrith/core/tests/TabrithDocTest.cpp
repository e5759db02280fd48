#include "DocTestUtil.h"

#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "tabrith/engine/LineDiff.h"
#include "testsupport/ScopedAnsiCodePage.h"

#include <sys/stat.h>

namespace {

using DocOpenTest = DocFixture;

TEST_F(DocOpenTest, IdenticalFilesHaveNoBlockAndNoGhostLines)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\nb\n"), write("r.txt", "a\nb\n"));
    EXPECT_FALSE(doc.GetDiffList().HasSignificant());
    EXPECT_EQ(doc.GetBuffer(true).GetLineCount(), 3);
    EXPECT_EQ(doc.GetBuffer(false).GetLineCount(), 3);
    EXPECT_EQ(doc.GetDiffCounterText(), QStringLiteral("Identical"));
}

TEST_F(DocOpenTest, GhostLinesFaceTheLinesOfTheOtherSide)
{
    struct Case {
        const char* left;
        const char* right;
        DiffOpCode op;
        int leftGhosts;     // ghost lines in the left pane
        int rightGhosts;
        int leftGhostFirstFromPaneLast; // leftGhostFirst - leftPaneLast, when the left has ghosts
    } cases[] = {
        {"a\nb\nc", "a\nx\ny\nb\nc", DO_ADDED, 2, 0, -1},       // two extra right lines
        {"a\nx\ny\nb\nc", "a\nb\nc", DO_REMOVED, 0, 2, 0},
        {"a\nl1\nl2\nz", "a\nr1\nr2\nr3\nr4\nz", DO_CHANGED, 2, 0, -1}, // ghosts at the end of the block
    };
    for (const Case& c : cases) {
        CTabrithDoc doc;
        open(doc, write("l.txt", c.left), write("r.txt", c.right));
        const CDiffTextBuffer& left = doc.GetBuffer(true);
        const CDiffTextBuffer& right = doc.GetBuffer(false);
        ASSERT_EQ(left.GetLineCount(), right.GetLineCount()) << c.left;
        EXPECT_EQ(left.GetLineCount() - left.GetRealLineCount(), c.leftGhosts) << c.left;
        EXPECT_EQ(right.GetLineCount() - right.GetRealLineCount(), c.rightGhosts) << c.left;
        ASSERT_EQ(doc.GetDiffList().GetSize(), 1) << c.left;
        const DiffRangeInfo& block = *doc.GetDiffList().GetAt(0);
        EXPECT_EQ(block.op, c.op);
        EXPECT_EQ(block.leftPaneFirst, block.rightPaneFirst);
        if (c.leftGhosts) {
            EXPECT_EQ(block.leftGhostFirst, block.leftPaneLast + 1 - c.leftGhosts) << c.left;
            for (int line = block.leftGhostFirst; line <= block.leftPaneLast; ++line)
                EXPECT_TRUE(left.IsGhostLine(line)) << c.left << " line " << line;
        }
        // Every line facing a ghost line is a marked line of the block.
        for (int line = block.leftPaneFirst; line <= block.leftPaneLast; ++line) {
            const CDiffTextBuffer& real = left.IsGhostLine(line) ? right : left;
            EXPECT_TRUE(real.GetLineFlags(line) & LineFlagDiff) << c.left << " line " << line;
        }
        // Equal lines after the block face each other.
        for (int line = block.leftPaneLast + 1; line < left.GetLineCount(); ++line)
            EXPECT_EQ(left.GetLineText(line), right.GetLineText(line)) << c.left << " line " << line;
    }
}

TEST_F(DocOpenTest, LastLineEndingInLoneCrAlignsWithTheBuffer)
{
    // The buffer reads the lone CR as a line end (an empty line follows); the compare must not
    // count it as a missing line end and widen the block past the buffer's lines.
    struct Case {
        const char* left;
        const char* right;
    } cases[] = {{"a\nx\r", "a\nx\r\n"}, {"a\nx\r", "a\nx\r"}, {"x\r", "y\n"}};
    for (const Case& c : cases) {
        CTabrithDoc doc;
        open(doc, write("l.txt", c.left), write("r.txt", c.right));
        const CDiffTextBuffer& left = doc.GetBuffer(true);
        const CDiffTextBuffer& right = doc.GetBuffer(false);
        EXPECT_EQ(left.GetLineCount(), right.GetLineCount()) << c.left;
        EXPECT_EQ(left.GetLineCount() - left.GetRealLineCount(), 0) << c.left << ": no ghost line needed";
        EXPECT_EQ(right.GetLineCount() - right.GetRealLineCount(), 0) << c.left;
        for (int i = 0; i < doc.GetDiffList().GetSize(); ++i)
            EXPECT_LT(doc.GetDiffList().GetAt(i)->leftPaneLast, left.GetLineCount()) << c.left;
    }
}

TEST_F(DocOpenTest, MarklessUnicodeSidesAreComparedAsText)
{
    // UTF-8 known only from the XML declaration, Cyrillic text: the temporary copies are UCS-2
    // and must carry their mark, or the compare takes the pair for binary data.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const QString words = QStringLiteral(u"\u043f\u0440\u0438\u0432\u0435\u0442").repeated(40);
    const QByteArray left = head + (words + u'\n' + words + u'\n').toUtf8();
    const QByteArray right = head + (words + u'\n' + words + QStringLiteral(u"\u043c") + u'\n').toUtf8();
    CTabrithDoc doc;
    open(doc, write("l.xml", left), write("r.xml", right));
    EXPECT_EQ(doc.GetBuffer(true).GetEncoding(), kEncodingUtf8);
    EXPECT_TRUE(doc.GetBuffer(true).IsMarkless());
    ASSERT_EQ(doc.GetDiffList().CountSignificant(), 1);
    EXPECT_EQ(doc.GetDiffList().GetAt(0)->leftFirst, 2);
}

TEST_F(DocOpenTest, SidesInTwoCodePagesAreComparedAsText)
{
    // Where ANSI is UTF-8, a file that is not UTF-8 is read in code page 1252: the same text in
    // UTF-8 on the other side is no difference, although its bytes are others.
    const testsupport::ScopedAnsiCodePage ansi(plat::kCpUtf8);
    const struct {
        const char* why;
        QByteArray left;
        QByteArray right;
        int block;   // the one block's first line, -1 for none
    } cases[] = {
        {"1252 against UTF-8", "caf\xE9\nx\n", "caf\xC3\xA9\nx\n", -1},
        {"1252 against UTF-8 with a mark", "caf\xE9\nx\n", "\xEF\xBB\xBF" "caf\xC3\xA9\nx\n", -1},
        {"UTF-8 against 1252", "\xE2\x82\xAC 1\nx\n", "\x80 1\ny\n", 1},
        {"two files in 1252", "caf\xE9\nx\n", "caf\xE9\ny\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CTabrithDoc doc;
        open(doc, write("l.txt", c.left), write("r.txt", c.right));
        EXPECT_FALSE(doc.GetBuffer(true).GetReadOnly());
        EXPECT_FALSE(doc.GetBuffer(false).GetReadOnly());
        ASSERT_EQ(doc.GetDiffList().CountSignificant(), c.block < 0 ? 0 : 1);
        if (c.block >= 0) {
            EXPECT_EQ(doc.GetDiffList().GetAt(0)->leftFirst, c.block);
        }
        // After an edit the compare goes through the temporary copies.
        int endLine = 0, endChar = 0;
        ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x\n"), endLine, endChar));
        ASSERT_TRUE(doc.GetBuffer(false).InsertText(nullptr, 0, 0, QStringLiteral("x\n"), endLine, endChar));
        doc.RescanAndRefresh(true);
        ASSERT_EQ(doc.GetDiffList().CountSignificant(), c.block < 0 ? 0 : 1);
        if (c.block >= 0) {
            EXPECT_EQ(doc.GetDiffList().GetAt(0)->leftFirst, c.block + 1);
        }
    }
}

TEST_F(DocOpenTest, NonRegularFilesAreRefusedBeforeReading)
{
    const QString fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(plat::encodePath(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");
    const QString other = write("r.txt", "x\n");
    for (const QString& side : {fifo, dir.file("folder"), QStringLiteral("/dev/zero")}) {
        answers.answer(IDOK, kBoxKind, QStringLiteral("not a regular file"));
        CTabrithDoc doc;
        EXPECT_EQ(doc.OpenDocuments(side, other, 0, 0, 0, 0), 2) << side.toStdString();
        EXPECT_EQ(answers.unusedAnswers(), 0) << side.toStdString();
    }
}

// The two sides are read at the same time; what the user sees stays that of reading them in
// turn: one message, for the first side that failed, and no right side beside a left one that
// could not be read.
TEST_F(DocOpenTest, SideThatCannotBeReadIsTheOnlyOneReported)
{
    const QString fifo = dir.file("side-pipe");
    ASSERT_EQ(::mkfifo(plat::encodePath(fifo).constData(), 0600), 0);
    const QString good = write("good.txt", "one\ntwo\nthree\n");
    const QString missing = dir.file("missing.txt");
    struct Case {
        QString left, right, message;
        int leftLines, rightLines;
    } cases[] = {
        {missing, good, QStringLiteral("No such file"), 1, 1},
        {good, missing, QStringLiteral("No such file"), 4, 1},
        {fifo, good, QStringLiteral("not a regular file"), 1, 1},
        {good, fifo, QStringLiteral("not a regular file"), 4, 1},
        {missing, fifo, QStringLiteral("No such file"), 1, 1},
    };
    for (const Case& c : cases) {
        const std::string what = (c.left + QStringLiteral(" | ") + c.right).toStdString();
        const int seenBefore = int(answers.seen().size());
        answers.answer(IDOK, kBoxKind, c.message);
        CTabrithDoc doc;
        EXPECT_EQ(doc.OpenDocuments(c.left, c.right, 0, 0, 0, 0), 2) << what;
        EXPECT_EQ(answers.unusedAnswers(), 0) << what;
        EXPECT_EQ(int(answers.seen().size()) - seenBefore, 1) << what << ": one message only";
        EXPECT_EQ(doc.GetBuffer(true).GetLineCount(), c.leftLines) << what;
        EXPECT_EQ(doc.GetBuffer(false).GetLineCount(), c.rightLines) << what;
        // Still usable: the next open of a good pair compares.
        open(doc, good, write("other.txt", "one\n2\nthree\n"));
        EXPECT_EQ(doc.GetDiffList().CountSignificant(), 1) << what;
    }
}

TEST_F(DocOpenTest, BinaryPairIsReportedAndTheDocumentStaysUsable)
{
    answers.answer(IDOK, kBoxKind, QStringLiteral("Binary files"));
    CTabrithDoc doc;
    EXPECT_EQ(doc.OpenDocuments(write("a.bin", QByteArray("a\0b\n", 4)), write("b.bin", QByteArray("a\0c\n", 4)), 0, 0,
                                0, 0),
              1);
    EXPECT_EQ(answers.unusedAnswers(), 0);
    open(doc, write("l.txt", "a\n"), write("r.txt", "b\n"));
    EXPECT_EQ(doc.GetDiffList().CountSignificant(), 1);
}

TEST_F(DocOpenTest, MissingRightSideComparesAgainstNothingWithoutMarks)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\nb\n"), QString());
    EXPECT_EQ(doc.GetSideState(false), SIDE_NO_FILE);
    const CDiffTextBuffer& left = doc.GetBuffer(true);
    for (int line = 0; line < left.GetLineCount(); ++line)
        EXPECT_FALSE(left.GetLineFlags(line) & LineFlagDiff) << line;
    DiffCompareOptions options;
    doc.GetDriver().GetOptions(options);
    EXPECT_EQ(options.ignoreBlankLines, 0) << "blank lines ignored for that compare only";
}

TEST_F(DocOpenTest, RescanAfterEditRebuildsGhostLines)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\nb\nc\n"), write("r.txt", "a\nx\ny\nb\nc\n"));
    CDiffTextBuffer& left = doc.GetBuffer(true);
    int endLine = 0, endChar = 0;
    // Insert the two missing lines into the left: the sides become equal.
    ASSERT_TRUE(left.InsertText(nullptr, 0, 1, QStringLiteral("\nx\ny"), endLine, endChar));
    EXPECT_EQ(doc.RescanAndRefresh(false), 0);
    EXPECT_FALSE(doc.GetDiffList().HasSignificant());
    EXPECT_EQ(left.GetLineCount(), left.GetRealLineCount());
    EXPECT_EQ(left.GetLineCount(), doc.GetBuffer(false).GetLineCount());
}

TEST_F(DocOpenTest, TemporaryCopyThatCannotBeWrittenStopsTheRescan)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\n"), write("r.txt", "b\n"));
    int endLine = 0, endChar = 0;
    ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, QString(4000, u'x') + u'\n', endLine, endChar));
    answers.answer(IDOK, kBoxKind, QStringLiteral("Temporary files could not be created"));
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(doc.RescanAndRefresh(false), 3) << "a cut copy must not be compared";
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(doc.RescanAndRefresh(false), 0);
    EXPECT_EQ(doc.GetDiffList().CountSignificant(), 1);
}

TEST_F(DocOpenTest, DisabledRescanSkipsUnforcedRescans)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\n"), write("r.txt", "b\n"));
    doc.OnCommand(ID_DISABLE_REFRESH);
    EXPECT_TRUE(doc.IsCommandChecked(ID_DISABLE_REFRESH));
    EXPECT_EQ(doc.RescanAndRefresh(false), 1);
    EXPECT_EQ(doc.RescanAndRefresh(true), 0);
}

TEST_F(DocOpenTest, FileChangedBehindTheDocumentIsNamed)
{
    CTabrithDoc doc;
    const QString right = write("r.txt", "b\n");
    open(doc, write("l.txt", "a\n"), right);
    write("r.txt", "changed on disk\n");
    answers.answer(IDOK, kBoxKind, right);
    EXPECT_EQ(doc.RescanAndRefresh(true), 0);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(DocOpenTest, RescanComparesTheBufferNotTheFileOnDisk)
{
    CTabrithDoc doc;
    const QString right = write("r.txt", "b\n");
    open(doc, write("l.txt", "a\n"), right);
    // Equal to the left on disk, same size (possibly within the same second, so the warning
    // may or may not come): the compare must still see the buffer's text.
    write("r.txt", "a\n");
    answers.always(IDOK, kBoxKind, right);
    EXPECT_EQ(doc.RescanAndRefresh(true), 0);
    EXPECT_EQ(doc.GetDiffList().CountSignificant(), 1);
}

TEST_F(DocOpenTest, IgnoreWhitespaceCommandTogglesBetweenOffAndAll)
{
    theOptions.StoreInt(OPT::IGNORE_SPACE, 1);
    CTabrithDoc doc;
    open(doc, write("l.txt", "a b\n"), write("r.txt", "a  b\n"));
    EXPECT_TRUE(doc.IsCommandChecked(ID_OPTIONS_IGNORE_WHITESPACE));
    doc.OnCommand(ID_OPTIONS_IGNORE_WHITESPACE);
    EXPECT_EQ(theOptions.GetIntValue(OPT::IGNORE_SPACE), 0);
    EXPECT_EQ(doc.GetDiffList().CountSignificant(), 1);
    doc.OnCommand(ID_OPTIONS_IGNORE_WHITESPACE);
    EXPECT_EQ(theOptions.GetIntValue(OPT::IGNORE_SPACE), 2);
    EXPECT_EQ(doc.GetDiffList().CountSignificant(), 0);
}

TEST_F(DocOpenTest, LineDiffSelectionCoversTheChangedCharacters)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "abcde\nsame\n"), write("r.txt", "abXde\nsame\n"));
    CTabrithDoc::Selection left, right;
    doc.GetLineDiffSelection(0, left, right);
    EXPECT_EQ(left, (CTabrithDoc::Selection{2, 0, 3, 0}));
    EXPECT_EQ(right, (CTabrithDoc::Selection{2, 0, 3, 0}));
    doc.GetLineDiffSelection(1, left, right);
    EXPECT_EQ(left, (CTabrithDoc::Selection{0, 1, 0, 1}));
}

TEST_F(DocOpenTest, DifferencesInsideALineFollowEditsOfEitherSideTheOptionsAndRescans)
{
    // The bounds a pane asks for at every paint are kept; each step changes what they depend
    // on, and every line's bounds must then be those of its texts as they are now.
    CTabrithDoc doc;
    open(doc, write("l.txt", "same\nabcdefgh\nend one\n"), write("r.txt", "same\nabXdefgh\nend two\n"));
    const auto expectCurrent = [&](const char* why) {
        DiffCompareOptions options;
        doc.GetDriver().GetOptions(options);
        for (int line = 0; line < doc.GetBuffer(true).GetLineCount(); ++line) {
            int want[4] = {-1, -1, -1, -1};
            stringdiffs::FindDiffBounds(doc.GetLineText(line, true), doc.GetLineText(line, false), !options.ignoreCase,
                                        options.whitespaceMode, want[0], want[2], want[1], want[3]);
            int got[4];
            doc.GetCharDiffBounds(line, got[0], got[1], got[2], got[3]);
            EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(want, want + 4)) << why << ", line " << line;
        }
    };
    int first, last, rightFirst, rightLast;
    doc.GetCharDiffBounds(1, first, last, rightFirst, rightLast);
    EXPECT_EQ(std::vector<int>({first, last, rightFirst, rightLast}), std::vector<int>({2, 2, 2, 2}));
    expectCurrent("as opened");

    doc.SetAutoRescan(false);   // the edits below leave the line places as they are
    int endLine = 0, endChar = 0;
    CDiffTextBuffer& left = doc.GetBuffer(true);
    CDiffTextBuffer& right = doc.GetBuffer(false);
    ASSERT_TRUE(left.DeleteText(nullptr, 1, 2, 1, 3));
    ASSERT_TRUE(left.InsertText(nullptr, 1, 2, u"x", endLine, endChar));
    expectCurrent("the left line changed in place");
    ASSERT_TRUE(right.DeleteText(nullptr, 2, 4, 2, 7));
    ASSERT_TRUE(right.InsertText(nullptr, 2, 4, u"one", endLine, endChar));
    expectCurrent("the right line made equal in place");

    DiffCompareOptions options;
    doc.GetDriver().GetOptions(options);
    options.ignoreCase = true;
    doc.GetDriver().SetOptions(options);
    expectCurrent("case ignored");
    options.ignoreCase = false;
    options.whitespaceMode = 2;
    doc.GetDriver().SetOptions(options);
    expectCurrent("white space ignored");

    doc.SetAutoRescan(true);
    ASSERT_TRUE(left.InsertText(nullptr, 0, 0, u"new first line\n", endLine, endChar));
    ASSERT_EQ(doc.RescanAndRefresh(true), 0);
    expectCurrent("after a line above them and a rescan");
}

} // namespace
