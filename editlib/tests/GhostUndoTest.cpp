/*
 * Exercises undo and redo in a buffer whose ghost lines may be rearranged between an edit and its
 * undo. Typing goes through typeAt, which wraps one insertion in an undo group, and rearrange
 * replaces all ghost lines as a rescan would. Records find their place by real line, so they still
 * apply afterwards. Other tests follow the saved position, which decides whether the buffer counts
 * as modified, and check that the plain and the ghost history hold matching records.
 */
#include "editlib/buffer/GhostTextBuffer.h"

#include "BufferTestUtil.h"

#include <gtest/gtest.h>

namespace {

using edittest::describe;
using edittest::fill;
using edittest::realText;
using edittest::RecordingView;

// Makes the insertion a group of its own or, with merge set, a part of the group before it, so
// that one Undo takes both back.
void typeAt(CGhostTextBuffer& buffer, int line, int ch, const QString& text, bool merge = false,
            int action = UndoActionTyping)
{
    buffer.BeginUndoGroup(merge);
    int endLine = 0;
    int endChar = 0;
    buffer.InsertText(nullptr, line, ch, text, endLine, endChar, action);
    buffer.CloseUndoGroup(nullptr);
}

/// A rescan: every ghost line goes, and new ones come at the given apparent lines.
void rearrange(CGhostTextBuffer& buffer, std::initializer_list<int> ghostLines)
{
    // The lines are applied in order, each counting the ghost lines already added. With {0, 0, 3}
    // on three real lines, the 3 means the second real line, which the first two ghost lines moved
    // down from 1.
    buffer.DeleteGhostLines();
    for (const int line : ghostLines)
        buffer.AddGhostLines(nullptr, line);
}

TEST(GhostUndo, UndoFindsTheRealLineAfterGhostLinesMoved)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "b\n", "c"});
    typeAt(buffer, 1, 1, u"x"_qs);
    rearrange(buffer, {0, 0, 3});   // ~ ~ a ~ bx c
    ASSERT_EQ(describe(buffer), QStringLiteral("~|~|a\\n|~|bx\\n|c"));
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("~|~|a\\n|~|b\\n|c"));
    EXPECT_EQ(position, TextPosition({1, 4}));
    ASSERT_TRUE(buffer.Redo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("~|~|a\\n|~|bx\\n|c"));
    EXPECT_EQ(position, TextPosition({2, 4}));
}

TEST(GhostUndo, TypingOnAGhostLineIsUndoneToAGhostLine)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "~", "~", "b"});
    typeAt(buffer, 1, 0, u"x"_qs);
    ASSERT_EQ(describe(buffer), QStringLiteral("a\\n|x\\r\\n|~|b"));
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|~|b"));
    EXPECT_FALSE(buffer.IsModified());
    ASSERT_TRUE(buffer.Redo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|x\\r\\n|~|b"));
}

// The removed text is "b\n". Put back after "a", it splits the line into "ab\n" and a rest without
// text. Keeping that rest as a real line would add an empty line to the text, so it becomes a
// ghost line.
TEST(GhostUndo, UndoOfADeletionOverGhostLinesMakesTheRestGhostLines)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab\n", "~", "~", "cd"});
    buffer.DeleteText(nullptr, 0, 1, 2, 0);   // from a real line into a ghost line
    ASSERT_EQ(describe(buffer), QStringLiteral("a\\r\\n|cd"));
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    // One real line was touched; the re-inserted line end leaves a ghost line after it.
    EXPECT_EQ(describe(buffer), QStringLiteral("ab\\n|~|cd"));
    // One of the two ghost lines came back, not both. What undo must restore exactly is the real
    // text.
    EXPECT_EQ(realText(buffer), QStringLiteral("ab\ncd"));
    // The end of the text put back: after its line end, at the start of the ghost line.
    EXPECT_EQ(position, TextPosition({0, 1}));
}

TEST(GhostUndo, UndoRecreatesAGhostLineThatARescanRemoved)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "~", "~", "b"});
    buffer.DeleteText(nullptr, 1, 0, 2, 0);   // ghost to ghost: nothing of the text goes
    ASSERT_EQ(describe(buffer), QStringLiteral("a\\n|~|b"));
    rearrange(buffer, {});
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|b"));
}

TEST(GhostUndo, AGroupIsUndoneAndRedoneAsOneStep)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    typeAt(buffer, 0, 2, u"x"_qs);
    typeAt(buffer, 0, 3, u"y"_qs, true);
    typeAt(buffer, 0, 4, u"z"_qs, true);
    ASSERT_EQ(describe(buffer), QStringLiteral("abxyz"));
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("ab"));
    EXPECT_FALSE(buffer.CanUndo());
    // Tells the action of the step just undone, so it has an answer even when nothing is left to
    // undo.
    EXPECT_EQ(buffer.GetUndoActionCode(), int(UndoActionTyping));
    ASSERT_TRUE(buffer.Redo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("abxyz"));
    EXPECT_FALSE(buffer.CanRedo());
    // Behind the last insertion redone: "z" went in at character 4, which gives 5.
    EXPECT_EQ(position, TextPosition({5, 0}));
}

// The buffer is unmodified when the undo position equals the saved one. Saved at 2, it goes to 3
// by typing, back to 2 and 1 by undo, and to 2 again by redo.
TEST(GhostUndo, ModifiedFollowsTheSavedPosition)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    typeAt(buffer, 0, 0, u"1"_qs);
    typeAt(buffer, 0, 0, u"2"_qs);
    buffer.MarkSaved();
    typeAt(buffer, 0, 0, u"3"_qs);
    EXPECT_TRUE(buffer.IsModified());
    TextPosition position;
    buffer.Undo(nullptr, position);
    EXPECT_FALSE(buffer.IsModified());
    buffer.Undo(nullptr, position);
    EXPECT_TRUE(buffer.IsModified());
    buffer.Redo(nullptr, position);
    EXPECT_FALSE(buffer.IsModified());
}

// Five groups of one record exceed the limit of 3, so the oldest go, and with them the way back to
// the loaded state at position 0. The saved position becomes -1, which no undo position can equal.
TEST(GhostUndo, AfterTheSavedStepWasTrimmedUndoNeverClearsModified)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    buffer.SetUndoLimit(3);
    for (int k = 0; k < 5; ++k)
        typeAt(buffer, 0, 0, QString::number(k));
    EXPECT_EQ(buffer.GetSavedPosition(), -1);
    TextPosition position;
    while (buffer.CanUndo()) {
        ASSERT_TRUE(buffer.Undo(nullptr, position));
        EXPECT_TRUE(buffer.IsModified());
    }
}

// Typing after an undo drops the redo part, so the saved position must be forgotten with it. Kept
// as the bare number 2, it would match again as soon as the undo position returned to 2.
TEST(GhostUndo, ASavedStateInADroppedRedoPartIsNeverReachedAgain)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    typeAt(buffer, 0, 0, u"1"_qs);
    typeAt(buffer, 0, 0, u"2"_qs);
    buffer.MarkSaved();   // saved at 2: "21ab"
    TextPosition position;
    buffer.Undo(nullptr, position);
    typeAt(buffer, 0, 0, u"x"_qs);   // the redo part with the saved state goes
    typeAt(buffer, 0, 0, u"y"_qs);
    buffer.Undo(nullptr, position);   // position 2 again, but "x1ab" is not what was saved
    EXPECT_EQ(buffer.GetUndoPosition(), 2);
    EXPECT_EQ(describe(buffer), QStringLiteral("x1ab"));
    EXPECT_TRUE(buffer.IsModified());
}

TEST(GhostUndo, AMismatchDiscardsTheHistoryAndLeavesTheBufferModified)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    typeAt(buffer, 0, 2, u"x"_qs);
    typeAt(buffer, 0, 3, u"y"_qs, true);
    // The "x" is changed behind the history's back.
    buffer.DeleteText(nullptr, 0, 2, 0, 3, UndoActionNone, false);
    int endLine = 0;
    int endChar = 0;
    // The last argument, false, keeps this edit out of the history, as in the deletion before it.
    // The record of "x" stays while the text it refers to changes.
    buffer.InsertText(nullptr, 0, 2, u"X", endLine, endChar, UndoActionNone, false);
    ASSERT_EQ(describe(buffer), QStringLiteral("abXy"));
    TextPosition position;
    // The records of a group are undone newest first. "y" is found at character 3 and removed;
    // then the record of "x" finds "X" at 2 and Undo fails. The part already undone is not put
    // back.
    EXPECT_FALSE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("abX"));   // "y" was undone before the mismatch
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_EQ(buffer.GetGhostUndoRecordCount(), 0);
    // The undo position is 0, as the saved position was, but the text differs from the file's:
    // the buffer stays modified and no later undo may call it unmodified.
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(buffer.GetSavedPosition(), -1);
    // Undoing this new step leads back to position 0, where a saved position still at 0 would make
    // the buffer unmodified.
    typeAt(buffer, 0, 0, u"z"_qs);
    buffer.Undo(nullptr, position);
    EXPECT_TRUE(buffer.IsModified());
}

// The limit drops whole groups, because the rest of a cut group would undo as half a step. The
// ninth record pushes out the group of 3, which leaves 9 - 3 = 6. Both histories must drop the
// same records, as they are compared index by index.
TEST(GhostUndo, PlainAndGhostRecordsStayInStepAtTheLimit)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    buffer.SetUndoLimit(8);
    typeAt(buffer, 0, 0, u"a"_qs);
    typeAt(buffer, 0, 0, u"b"_qs, true);
    typeAt(buffer, 0, 0, u"c"_qs, true);   // a group of 3
    typeAt(buffer, 0, 0, u"d"_qs);
    for (const QChar c : QStringView(u"efgh"))
        typeAt(buffer, 0, 0, QString(c), true);   // a group of 5: 8 records
    const QString before = describe(buffer);
    typeAt(buffer, 0, 0, u"i"_qs);   // the first group goes, from both histories
    ASSERT_EQ(buffer.GetUndoRecordCount(), 6);
    ASSERT_EQ(buffer.GetGhostUndoRecordCount(), 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(buffer.GetUndoRecord(k).text, buffer.GetGhostUndoRecord(k).text) << k;
        EXPECT_EQ(buffer.GetUndoRecord(k).startsGroup(), buffer.GetGhostUndoRecord(k).startsGroup()) << k;
    }
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), before);
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    // "a", "b" and "c" of the dropped group stay in the text, since no record is left to remove
    // them.
    EXPECT_EQ(describe(buffer), QStringLiteral("cbaab"));
    EXPECT_FALSE(buffer.CanUndo());
}

TEST(GhostUndo, ViewsAreToldOfEveryChangeAndTheStepEnd)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab\n", "c"});
    RecordingView view;
    buffer.AttachView(&view);
    buffer.BeginUndoGroup();
    int endLine = 0;
    int endChar = 0;
    buffer.InsertText(&view, 0, 1, u"x\ny"_qs, endLine, endChar, UndoActionPaste);
    buffer.CloseUndoGroup(&view);
    // Closing the group has told the view of the step, with its action and inserted text.
    ASSERT_EQ(view.afterEdits.size(), 1u);
    EXPECT_EQ(view.afterEdits[0].action, int(UndoActionPaste));
    EXPECT_EQ(view.afterEdits[0].text, QStringLiteral("x\ny"));
    // Cleared so that the first notice below comes from the undo and not from the insertion.
    view.notices.clear();
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(&view, position));
    ASSERT_FALSE(view.notices.empty());
    EXPECT_EQ(view.notices[0].flags, 0x3u);
    EXPECT_EQ(view.notices[0].contextStart, TextPosition({1, 0}));
    EXPECT_EQ(view.notices[0].contextEnd, TextPosition({1, 1}));
}

TEST(GhostUndo, ALoneCrLineAndAnLfLineComeBackAsTwoLines)
{
    // Removed together, "a" CR and an empty LF line read as "a" CR LF; put back as one line,
    // every real line below would move up one and older records would land on the wrong line.
    CGhostTextBuffer buffer;
    fill(buffer, {"a\r", "\n", "x\n", "b"});
    typeAt(buffer, 3, 1, u"z"_qs);
    buffer.DeleteText(nullptr, 0, 0, 2, 0);
    ASSERT_EQ(describe(buffer), QStringLiteral("x\\n|bz"));
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\r|\\n|x\\n|bz"));
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\r|\\n|x\\n|b"));
    EXPECT_FALSE(buffer.IsModified());
}

// The action can still be asked for once the step is undone and the history has nothing left to
// undo, so a caller can react to the kind of step after Undo returns.
TEST(GhostUndo, CopyAcrossIsKnownAfterItsUndo)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"ab"});
    typeAt(buffer, 0, 0, u"q"_qs, false, UndoActionCopyAcross);
    TextPosition position;
    buffer.Undo(nullptr, position);
    EXPECT_EQ(buffer.GetUndoActionCode(), int(UndoActionCopyAcross));
}

} // namespace
