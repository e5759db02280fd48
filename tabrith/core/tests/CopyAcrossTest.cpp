/*
 * Copies difference blocks from one side of an open document to the other and checks the real
 * text, the block list and the undo history afterwards. Each test writes two small files, opens
 * them as a pair and drives the document directly; a wrong copy shows up in the joined text of the
 * lines that are not ghosts. After an undo or a direct edit the block list is out of date, so the
 * tests rescan before they rely on it again.
 */
#include "DocTestUtil.h"

namespace {

using CopyAcrossTest = DocFixture;

struct Pair {
    const char* left;
    const char* right;
};

// The two texts of a pair must differ in a significant way, because the loop first asserts that
// there is something to copy. Each pair runs in both directions, so a block of one line against
// four is also tried as four against one.
const Pair kPairs[] = {
    {"a\nb\nc\n", "a\nB\nc\nd\n"},                     // changed, then added at the end
    {"1\n2\n3\n4\n5\n", "1\n3\n5\n"},                   // two removed lines
    {"x\n", "p\nq\nr\ns\n"},                            // 1 against 4
    {"a\r\nb\r\nc", "a\nb\nc\n"},                       // line ends and the last line
    {"", "only right\n"},                               // empty side
    {"top\nsame\n", "same\n"},                          // block at line 0
    {"k\nv1\nv2\nv3\nk2\n", "k\nw\nk2\nextra"},          // 3 against 1, missing line end on one side
    {"", "x"},                                          // blocks that end at the buffer's last line
    {"a\nb", "a\nb\nc"},
    {"a", ""},
    {"a\n", "a"},
};

TEST_F(CopyAcrossTest, CopyingEveryBlockMakesTheSidesEqualAndOneUndoRestores)
{
    for (const Pair& p : kPairs) {
        for (const bool fromLeft : {true, false}) {
            SCOPED_TRACE(std::string(p.left) + " | " + p.right + (fromLeft ? " from left" : " from right"));
            CTabrithDoc doc;
            open(doc, write("l.txt", p.left), write("r.txt", p.right));
            const QString source = realText(doc, fromLeft);
            const QString destBefore = realText(doc, !fromLeft);
            ASSERT_TRUE(doc.GetDiffList().HasSignificant());

            EXPECT_EQ(doc.CopyAllDiffs(fromLeft), 0);
            EXPECT_EQ(realText(doc, !fromLeft), source);
            EXPECT_EQ(realText(doc, fromLeft), source);
            EXPECT_FALSE(doc.GetDiffList().HasSignificant());
            EXPECT_EQ(doc.GetDiffList().GetSize(), 0);
            EXPECT_FALSE(doc.GetBuffer(fromLeft).IsModified()) << "the source does not look edited";
            EXPECT_TRUE(doc.GetBuffer(!fromLeft).IsModified());

            // The whole copy is one step of the destination's history.
            EXPECT_TRUE(doc.Undo());
            // Undo gives back the destination's text; the rescan then compares the sides again, so
            // that the text is read from a document in its settled state.
            doc.RescanAndRefresh(false);
            EXPECT_EQ(realText(doc, !fromLeft), destBefore);
            EXPECT_EQ(realText(doc, fromLeft), source);
            EXPECT_FALSE(doc.GetBuffer(!fromLeft).IsModified());
            // A second undo that finds nothing shows that the blocks were not recorded as separate
            // steps, even for pairs with several of them.
            EXPECT_FALSE(doc.Undo()) << "nothing more to undo";
        }
    }
}

TEST_F(CopyAcrossTest, OneBlockCopiedThenSavedAndReopened)
{
    CTabrithDoc doc;
    const QString left = write("l.txt", "a\nB\nc\nd\ne\ng\n");
    const QString right = write("r.txt", "a\nb\nc\nd\ne\ng\nf\n");
    open(doc, left, right);
    ASSERT_EQ(doc.GetDiffList().GetSize(), 2);
    // An edit of the left first, then the first block from the right.
    int endLine = 0, endChar = 0;
    ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 3, 1, QStringLiteral("Z"), endLine, endChar));
    doc.RescanAndRefresh(false);
    ASSERT_EQ(doc.GetDiffList().CountSignificant(), 3);
    EXPECT_EQ(doc.CopyDiffAcross(false, false, 0, false), 0);
    EXPECT_TRUE(doc.OnFileSaveLeft());
    // Block 0 alone was copied: B has become b, while the typed dZ stays and f is not added.
    EXPECT_EQ(read(left), QByteArray("a\nb\nc\ndZ\ne\ng\n"));
    EXPECT_EQ(read(right), QByteArray("a\nb\nc\nd\ne\ng\nf\n"));

    CTabrithDoc again;
    open(again, left, right);
    EXPECT_EQ(again.GetDiffList().CountSignificant(), 2);
}

TEST_F(CopyAcrossTest, CopyAfterAnEditInsideTheBlockIsRefused)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\nB\nc\n"), write("r.txt", "a\nb\nc\n"));
    // Switches the automatic rescan off, so the block list still describes the text from before
    // the edit when the copy is asked for.
    doc.OnCommand(ID_DISABLE_REFRESH);
    int endLine = 0, endChar = 0;
    ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 1, 0, QStringLiteral("y"), endLine, endChar));
    answers.answer(IDOK, kBoxKind, QStringLiteral("not in synch"));
    doc.CopyDiffAcross(false, false, 0, false);
    // A used-up answer proves that the message appeared; without this check a silent refusal would
    // pass.
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(realText(doc, true), QStringLiteral("a\nyB\nc\n"));
    EXPECT_FALSE(doc.GetAutoRescan()) << "the switch is put back as it was";
}

TEST_F(CopyAcrossTest, ThreeSelectedBlocksAreOneUndoStep)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "1\nA\n2\nB\n3\nC\n4\nD\n"), write("r.txt", "1\na\n2\nb\n3\nc\n4\nd\n"));
    ASSERT_EQ(doc.GetDiffList().GetSize(), 4);
    // The range is zero-based and includes both ends: blocks 1 to 3 turn b, c and d into capitals,
    // and block 0 keeps its a.
    EXPECT_EQ(doc.CopyDiffRange(true, true, 1, 3), 0);
    EXPECT_EQ(realText(doc, false), QStringLiteral("1\na\n2\nB\n3\nC\n4\nD\n"));
    EXPECT_TRUE(doc.Undo());
    doc.RescanAndRefresh(false);
    EXPECT_EQ(realText(doc, false), QStringLiteral("1\na\n2\nb\n3\nc\n4\nd\n"));
}

TEST_F(CopyAcrossTest, UndoListNamesTheSideOfEachGroup)
{
    CTabrithDoc doc;
    open(doc, write("l.txt", "a\nB\n"), write("r.txt", "a\nb\n"));
    doc.CopyDiffAcross(true, true, 0, false);   // into the right
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
    EXPECT_EQ(doc.GetUndoPanes(), (std::vector<int>{0, 1}));
    // Position 2 lies behind both groups. Undo therefore takes back the typed x first and the copy
    // second, and one redo brings the copy back.
    EXPECT_EQ(doc.GetUndoPanePosition(), 2);
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(realText(doc, true), QStringLiteral("a\nB\n"));
    EXPECT_TRUE(doc.Undo());
    doc.RescanAndRefresh(false);
    EXPECT_EQ(realText(doc, false), QStringLiteral("a\nb\n"));
    EXPECT_TRUE(doc.Redo());
    EXPECT_EQ(realText(doc, false), QStringLiteral("a\nB\n"));
}

} // namespace
