/*
 * Exercises a buffer in which apparent line numbers count ghost lines and real line numbers leave
 * them out. The tests load lines, then map numbers, edit, add or remove ghost lines, or save and
 * restore positions, and compare the outcome with exact values or with the short form from
 * describe(). InsertText and DeleteText take the line before the character, while a TextPosition
 * is written {character, line}. Load mode 0 makes added line ends CR LF and mode 1 makes them LF,
 * which the expected strings depend on.
 */
#include "editlib/buffer/GhostTextBuffer.h"

#include "BufferTestUtil.h"

#include <gtest/gtest.h>

namespace {

using edittest::describe;
using edittest::fill;
using edittest::RecordingView;

TEST(GhostTextBuffer, MappingWithGhostLinesBetweenRealLines)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"r0\r\n", "~", "~", "r1"});
    const int realOf[] = {0, 1, 1, 1};
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(buffer.ApparentToRealLine(line), realOf[line]) << line;
    EXPECT_EQ(buffer.RealToApparentLine(0), 0);
    EXPECT_EQ(buffer.RealToApparentLine(1), 3);
    EXPECT_EQ(buffer.RealToApparentLine(2), 4);    // past the real lines: the line count
    // Negative real lines give -1, here and from ApparentLineFromOffset; they are not moved to the
    // first line.
    EXPECT_EQ(buffer.RealToApparentLine(-1), -1);
    int offset = -1;
    EXPECT_EQ(buffer.RealLineAndGhostOffset(1, offset), 1);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(buffer.RealLineAndGhostOffset(3, offset), 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(buffer.ApparentLineFromOffset(1, 2), 1);
    EXPECT_EQ(buffer.ApparentLineFromOffset(1, 1), 2);
    // 3 - 5 would be -2, so the result stops at 1, the first ghost line of the run.
    EXPECT_EQ(buffer.ApparentLineFromOffset(1, 5), 1);   // never onto the run before
    EXPECT_EQ(buffer.ApparentLineFromOffset(-3, 0), -1);
    EXPECT_EQ(buffer.GetApparentLastRealLine(), 3);
}

TEST(GhostTextBuffer, MappingWithGhostLinesAtTheEndAndTheStart)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"r0\r\n", "r1", "~", "~"});
    int offset = -1;
    EXPECT_EQ(buffer.RealLineAndGhostOffset(3, offset), 2);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(buffer.ApparentLineFromOffset(2, 1), 3);
    EXPECT_EQ(buffer.ApparentLineFromOffset(2, 9), 2);   // not onto the last real line
    EXPECT_EQ(buffer.ApparentToRealLine(3), 2);
    EXPECT_EQ(buffer.ApparentLineFromOffset(1, 1), 1);   // inside a run the offset means nothing

    fill(buffer, {"~", "~", "r0"});
    EXPECT_EQ(buffer.RealLineAndGhostOffset(0, offset), 0);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(buffer.ApparentLineFromOffset(0, 2), 0);
    EXPECT_EQ(buffer.ApparentLineFromOffset(0, 3), 0);

    fill(buffer, {"~", "~"});   // no real lines at all
    EXPECT_EQ(buffer.ApparentToRealLine(1), 0);
    EXPECT_EQ(buffer.RealToApparentLine(0), 0);
    EXPECT_EQ(buffer.ApparentLineFromOffset(0, 1), 0);
    EXPECT_EQ(buffer.RealLineAndGhostOffset(1, offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(buffer.GetApparentLastRealLine(), -1);
}

TEST(GhostTextBuffer, MappingFollowsEditsWithoutARebuild)
{
    // Many lines, so the line store uses many chunks; ghost lines every seventh line.
    CGhostTextBuffer buffer;
    // Loads as fill() does: ghost lines go in empty and without a line end, and get their flag
    // after FinishLoad.
    buffer.FreeAll();
    for (int k = 0; k < 5000; ++k) {
        if (k % 7 == 3)
            buffer.AppendLoadedLine(QStringView(), QStringView());
        else
            buffer.AppendLoadedLine(QString::number(k), u"\n");
    }
    buffer.FinishLoad(1);
    for (int k = 3; k < 5000; k += 7)
        buffer.SetLineFlag(k, LineFlagGhost, true, false, false);
    int endLine = 0;
    int endChar = 0;
    buffer.InsertText(nullptr, 100, 0, u"a\nb\nc\n", endLine, endChar);
    buffer.DeleteText(nullptr, 2000, 0, 2600, 0);
    buffer.AddGhostLines(nullptr, 40);
    int real = 0;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        // The count of real lines above is also the number of the next real line, so one counter
        // serves ghost and real lines alike.
        ASSERT_EQ(buffer.ApparentToRealLine(line), real) << line;
        if (!buffer.IsGhostLine(line)) {
            ASSERT_EQ(buffer.RealToApparentLine(real), line);
            ++real;
        }
    }
    EXPECT_EQ(buffer.GetRealLineCount(), real);
}

// One insertion at an apparent line. realLinesInserted is how many more real lines the buffer has
// afterwards, whether they came from ghost lines or are new.
struct GhostEditCase {
    const char* why;
    std::initializer_list<const char*> lines;
    int line;
    int ch;
    const char* text;
    const char* expected;
    int realLinesInserted;
};

TEST(GhostTextBuffer, InsertTextOnGhostLinesKeepsTheLinesBelowInPlace)
{
    // A ghost line turned real needs a line end if a real line follows. If it becomes the last
    // real line it has none, and the line above gains one, as "a" does in the second case.
    const GhostEditCase cases[] = {
        {"one character makes the ghost line real, with a line end", {"a\n", "~", "~", "b"}, 1, 0, "x",
         "a\\n|x\\r\\n|~|b", 1},
        {"one character on the last line makes it the last real line", {"a", "~"}, 1, 0, "x", "a\\r\\n|x", 1},
        {"three lines onto the first of three ghost lines", {"a\n", "~", "~", "~", "b"}, 1, 0, "p\nq\nr",
         "a\\n|p\\n|q\\n|r\\r\\n|b", 3},
        {"a single line end keeps the next ghost line", {"a\n", "~", "~", "b"}, 1, 0, "\n", "a\\n|\\n|~|b", 1},
        {"two lines ending in a line end", {"a\n", "~", "~", "~", "b"}, 1, 0, "p\nq\n", "a\\n|p\\n|q\\n|~|b", 2},
        {"a line end at the end of the last real line makes the ghost line after it real", {"a\n", "b", "~"}, 1, 1,
         "\n", "a\\n|b\\n|", 1},
        {"text on a real line is as in the plain buffer", {"ab\n", "~", "c"}, 0, 1, "x\ny", "ax\\n|yb\\n|~|c", 1},
    };
    for (const GhostEditCase& c : cases) {
        SCOPED_TRACE(c.why);
        CGhostTextBuffer buffer;
        fill(buffer, c.lines, 0);
        int endLine = 0;
        int endChar = 0;
        ASSERT_TRUE(buffer.InsertText(nullptr, c.line, c.ch, QString::fromUtf8(c.text), endLine, endChar));
        EXPECT_EQ(describe(buffer), QString::fromUtf8(c.expected));
        // One insertion makes one record in each history, even when it also added a line end or
        // turned several ghost lines real.
        ASSERT_EQ(buffer.GetGhostUndoRecordCount(), 1);
        EXPECT_EQ(buffer.GetGhostUndoRecord(0).realLinesInserted, c.realLinesInserted);
        EXPECT_EQ(buffer.GetUndoRecordCount(), 1);
    }
}

// One deletion. realLinesRemoved counts the real lines the range touches, not those that vanish:
// taking "b" out of the last real line gives 1 although the empty line stays.
struct GhostDeleteCase {
    const char* why;
    std::initializer_list<const char*> lines;
    TextPosition start;
    TextPosition end;
    const char* expected;
    int realLinesRemoved;
    const char* removedText;
};

// Ghost lines in the range add nothing to the removed text. When a range runs from a real line
// into a ghost line, the real line loses its own line end and gets a new one in the load mode's
// style: "ab\n" less "b\n" becomes "a\r\n".
TEST(GhostTextBuffer, DeleteTextAcrossGhostLines)
{
    const GhostDeleteCase cases[] = {
        {"ghost line to ghost line leaves a ghost line", {"a\n", "~", "~", "b"}, {0, 1}, {0, 2}, "a\\n|~|b", 0, ""},
        {"real line into a ghost line leaves a real line", {"ab\n", "~", "c"}, {1, 0}, {0, 1}, "a\\r\\n|c", 1,
         "b\n"},
        {"real to real over ghost lines takes only real text", {"ab\r\n", "~", "cd"}, {1, 0}, {1, 2}, "ad", 2,
         "b\r\nc"},
        {"the whole text of the last real line", {"a\n", "b", "~"}, {0, 1}, {1, 1}, "a\\n||~", 1,
         "b"},
        {"the line end before the last real line", {"a\n", "b"}, {1, 0}, {0, 1}, "ab", 2, "\n"},
    };
    for (const GhostDeleteCase& c : cases) {
        SCOPED_TRACE(c.why);
        CGhostTextBuffer buffer;
        fill(buffer, c.lines, 0);
        ASSERT_TRUE(buffer.DeleteText(nullptr, c.start.y, c.start.x, c.end.y, c.end.x));
        EXPECT_EQ(describe(buffer), QString::fromUtf8(c.expected));
        // Ghost line to ghost line makes a record too, with empty text and no real lines.
        ASSERT_EQ(buffer.GetGhostUndoRecordCount(), 1);
        EXPECT_EQ(buffer.GetGhostUndoRecord(0).realLinesRemoved, c.realLinesRemoved);
        EXPECT_EQ(buffer.GetGhostUndoRecord(0).text, QString::fromUtf8(c.removedText));
        EXPECT_EQ(buffer.GetUndoRecord(0).text, QString::fromUtf8(c.removedText));
    }
}

TEST(GhostTextBuffer, LineEndRuleHoldsAfterEveryEdit)
{
    // The last real line has no line end and every other real line has one, whatever the edit.
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "~", "b\n", "~", "c", "~"}, 1);
    int endLine = 0;
    int endChar = 0;
    // "c" was the last real line, so it has to gain a "\n" when "z" comes after it.
    buffer.InsertText(nullptr, 5, 0, u"z", endLine, endChar);   // on the ghost line past the end
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|b\\n|~|c\\n|z"));
    // Takes the "\n" of "c" together with "z", which leaves "c" as the last real line without a
    // line end.
    buffer.DeleteText(nullptr, 4, 1, 5, 1);
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|b\\n|~|c"));
    buffer.DeleteText(nullptr, 2, 0, 4, 0);
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|c"));
}

TEST(GhostTextBuffer, TextWithEolModeLeavesGhostLinesOut)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"r0\n", "~", "r1"});
    QString text;
    // Mode 0 writes each line end as CR LF and -1 keeps the buffer's own. The ghost line on 1 adds
    // no line end in either mode.
    buffer.GetTextWithEolMode(0, 0, 2, 2, text, 0);
    EXPECT_EQ(text, QStringLiteral("r0\r\nr1"));
    buffer.GetTextWithEolMode(0, 0, 2, 2, text, -1);
    EXPECT_EQ(text, QStringLiteral("r0\nr1"));
    buffer.GetTextWithEolMode(0, 1, 2, 1, text, -1);
    EXPECT_EQ(text, QStringLiteral("0\nr"));
}

TEST(GhostTextBuffer, GhostLinesComeAndGoWithoutTouchingTheText)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "b"});
    RecordingView view;
    buffer.AttachView(&view);
    // The ghost line goes in above the given apparent line. After this call there are 3 lines, so
    // the next call with 3 appends at the end.
    EXPECT_TRUE(buffer.AddGhostLines(&view, 1));
    EXPECT_TRUE(buffer.AddGhostLines(&view, 3));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|~|b|~"));
    EXPECT_FALSE(buffer.IsModified());   // ghost lines never reach the file
    ASSERT_EQ(view.notices.size(), 2u);
    EXPECT_EQ(view.notices[0].flags, 0x3u);
    EXPECT_EQ(view.notices[0].contextEnd, TextPosition({0, 2}));
    buffer.DeleteGhostLines();
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|b"));
    EXPECT_FALSE(buffer.IsModified());
    buffer.DeleteGhostLines();
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|b"));
    // Read-only refuses ghost lines as well, although they are not part of the text.
    buffer.SetReadOnly(true);
    EXPECT_FALSE(buffer.AddGhostLines(&view, 0));
    EXPECT_FALSE(buffer.InsertEmptyLine(&view, 0));
    EXPECT_FALSE(buffer.RemoveLines(&view, 0, 1));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|b"));
}

TEST(GhostTextBuffer, RemoveLinesTellsTheLastLineWhenTheEndWentAway)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"a\n", "b\n", "c"});
    RecordingView view;
    buffer.AttachView(&view);
    // Removing zero lines succeeds, but no view is told.
    EXPECT_TRUE(buffer.RemoveLines(&view, 1, 0));
    EXPECT_TRUE(view.notices.empty());
    EXPECT_TRUE(buffer.RemoveLines(&view, 1, 2));
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].line, 0);
    EXPECT_EQ(view.notices[0].contextEnd, TextPosition({0, 3}));
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_TRUE(buffer.InsertEmptyLine(&view, 1));
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|"));
}

TEST(GhostTextBuffer, SavedPositionsSurviveANewArrangementOfGhostLines)
{
    CGhostTextBuffer buffer;
    fill(buffer, {"~", "~", "r0\n", "~", "r1\n", "r2"});
    const CGhostTextBuffer::SavedPosition onGhostBeforeFirst = buffer.SavePosition({0, 1});
    const CGhostTextBuffer::SavedPosition onReal = buffer.SavePosition({2, 4});
    const CGhostTextBuffer::SavedPosition none = buffer.SavePosition({-1, -1});
    buffer.DeleteGhostLines();
    buffer.AddGhostLines(nullptr, 0);
    buffer.AddGhostLines(nullptr, 0);
    buffer.AddGhostLines(nullptr, 0);
    buffer.AddGhostLines(nullptr, 4);
    buffer.AddGhostLines(nullptr, 4);
    // ~ ~ ~ r0 ~ ~ r1 r2
    EXPECT_EQ(buffer.RestorePosition(onGhostBeforeFirst), TextPosition({0, 2}));
    EXPECT_EQ(buffer.RestorePosition(onReal), TextPosition({2, 6}));
    EXPECT_EQ(buffer.RestorePosition(none), TextPosition());
    // A last change on a ghost line before the first real line (real line 0, offset 2) is a
    // position, not "none".
    buffer.SetLastChangePos(0, 1);
    const CGhostTextBuffer::SavedPosition lastChange = buffer.SavePosition(buffer.GetLastChangePos());
    buffer.DeleteGhostLines();
    buffer.AddGhostLines(nullptr, 0);
    buffer.AddGhostLines(nullptr, 0);
    const TextPosition restored = buffer.RestorePosition(lastChange);
    EXPECT_EQ(restored, TextPosition({0, 0}));
    // Past the end: the end of the last line.
    const CGhostTextBuffer::SavedPosition beyond{3, 9, 0};
    // The character is cut to 2, the length of "r2".
    EXPECT_EQ(buffer.RestorePosition(beyond), TextPosition({2, buffer.GetLineCount() - 1}));
}

} // namespace
