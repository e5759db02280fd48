/*
 * Exercises CSlateTextBuffer through its public calls: a buffer is filled, a recording view is
 * attached, edits are made, and the text, the returned positions and the notices are compared.
 * Filling comes before attaching, so that the view records just the edits under test. Other tests
 * cover the contexts that shift positions after an edit, bookmarks and line ends. The later ones
 * follow undo records through grouping, trimming at the limit and the saved position, and the last
 * one loads very long lines.
 */
#include "editlib/buffer/SlateTextBuffer.h"

#include "BufferTestUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using edittest::describe;
using edittest::fill;
using edittest::RecordingView;

TEST(SlateTextBuffer, InitNewStartsOneEmptyLineAndResetsTheViews)
{
    CSlateTextBuffer buffer;
    RecordingView view;
    // Attached before InitNew, because the reset notice is part of what is checked.
    buffer.AttachView(&view);
    EXPECT_TRUE(buffer.InitNew(1));
    EXPECT_EQ(buffer.GetLineCount(), 1);
    EXPECT_EQ(buffer.GetLineLength(0), 0);
    EXPECT_EQ(buffer.GetFullLineLength(0), 0);
    EXPECT_EQ(buffer.GetCRLFMode(), 1);
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_EQ(buffer.GetLastChangePos(), TextPosition());
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].flags, unsigned(ChangeReset));
    // A reset concerns the whole text, so it names no line and carries no context to shift
    // positions with.
    EXPECT_EQ(view.notices[0].line, -1);
    EXPECT_FALSE(view.notices[0].hasContext);
    // One empty line means index 0 is the last valid one; an index past it throws instead of
    // returning a length.
    EXPECT_THROW(buffer.GetLineLength(1), std::invalid_argument);
}

struct InsertCase {
    const char* why;
    std::initializer_list<const char*> lines;
    int line;
    int ch;
    const char* text;
    const char* expected;
    TextPosition end;
    unsigned flags;
};

TEST(SlateTextBuffer, InsertTextSplitsAtEveryKindOfLineEnd)
{
    // In the first case the line "xy" is cut after x: "a" with its CR LF goes behind the x, and
    // "b" goes before the y, which keeps the old line end. In this table the flags are 0x3 where
    // the number of lines changes and 0x101 where it stays.
    const InsertCase cases[] = {
        {"CR LF inside the text splits the line", {"xy\r\n"}, 0, 1, "a\r\nb", "xa\\r\\n|by\\r\\n", {1, 1}, 0x3},
        {"a character at the end of a last line", {"ab"}, 0, 2, "c", "abc", {3, 0}, 0x101},
        {"a line end at the end of the last line adds an empty last line", {"ab"}, 0, 2, "c\n", "abc\\n|", {0, 1},
         0x3},
        {"a lone CR ends a line", {""}, 0, 0, "a\rb", "a\\r|b", {1, 1}, 0x3},
        {"a lone LF at the start of a line", {"ab\n", "cd"}, 0, 0, "\n", "\\n|ab\\n|cd", {0, 1}, 0x3},
        {"text ending with a line end before the old line end", {"ab\n", "cd"}, 0, 2, "z\r\n", "abz\\r\\n|\\n|cd",
         {0, 1}, 0x3},
        {"three pieces, the tail joins the last", {"1234"}, 0, 2, "a\nb\r\nc", "12a\\n|b\\r\\n|c34", {1, 2}, 0x3},
        {"CR then LF of two calls stay two line ends", {"x\r"}, 0, 1, "\n", "x\\n|\\r", {0, 1}, 0x3},
        {"an empty text changes nothing", {"ab\n", "c"}, 0, 1, "", "ab\\n|c", {1, 0}, 0x101},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.why);
        CSlateTextBuffer buffer;
        fill(buffer, c.lines);
        RecordingView view;
        buffer.AttachView(&view);
        // Start values that no case expects, so an end position left unwritten would fail the
        // comparison.
        int endLine = -5;
        int endChar = -5;
        ASSERT_TRUE(buffer.InsertText(&view, c.line, c.ch, QString::fromUtf8(c.text), endLine, endChar));
        EXPECT_EQ(describe(buffer), QString::fromUtf8(c.expected));
        // The call hands back line before column, while TextPosition takes the column first.
        EXPECT_EQ(TextPosition({endChar, endLine}), c.end);
        EXPECT_EQ(buffer.GetLastChangePos(), c.end);
        // Holds for the empty text too: it changes no character but still marks the buffer
        // modified and sends one notice.
        EXPECT_TRUE(buffer.IsModified());
        ASSERT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(view.notices[0].flags, c.flags);
        EXPECT_EQ(view.notices[0].line, c.line);
        // The source is the view passed to InsertText, which lets a view recognise its own edit.
        EXPECT_EQ(view.notices[0].source, &view);
        for (int line = 0; line < buffer.GetLineCount(); ++line)
            EXPECT_EQ(buffer.GetLineChars(line)[buffer.GetFullLineLength(line)], 0) << line;
    }
}

TEST(SlateTextBuffer, InsertContextEndsAtTheLastLineThatGotTextWhenNoLineWasAddedForTheEnd)
{
    // On a last line without line end, text that ends with a line end makes a new last line:
    // the context ends where the text does.
    CSlateTextBuffer buffer;
    fill(buffer, {"ab"});
    RecordingView view;
    buffer.AttachView(&view);
    int endLine = 0;
    int endChar = 0;
    buffer.InsertText(&view, 0, 2, u"x\n", endLine, endChar);
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].contextStart, TextPosition({2, 0}));
    EXPECT_EQ(view.notices[0].contextEnd, TextPosition({0, 1}));
}

// One deletion from start up to, but not including, end. Both are column first, then line.
struct DeleteCase {
    const char* why;
    std::initializer_list<const char*> lines;
    TextPosition start;
    TextPosition end;
    const char* expected;
    unsigned flags;
};

TEST(SlateTextBuffer, DeleteTextJoinsTheFirstAndLastLine)
{
    const DeleteCase cases[] = {
        {"across two lines: the last line's end stays", {"abc\r\n", "def\n"}, {2, 0}, {1, 1}, "abef\\n", 0x3},
        {"inside one line", {"abcd\n", "x"}, {1, 0}, {3, 0}, "ad\\n|x", 0x101},
        {"a whole line with its line end", {"a\n", "b\n", "c"}, {0, 1}, {0, 2}, "a\\n|c", 0x3},
        {"nothing", {"ab"}, {1, 0}, {1, 0}, "ab", 0x101},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.why);
        CSlateTextBuffer buffer;
        fill(buffer, c.lines);
        RecordingView view;
        buffer.AttachView(&view);
        // The call takes line before column, so y goes ahead of x in each pair.
        ASSERT_TRUE(buffer.DeleteText(&view, c.start.y, c.start.x, c.end.y, c.end.x));
        EXPECT_EQ(describe(buffer), QString::fromUtf8(c.expected));
        // Whatever the range covered, the last change is at its start, since that is where the
        // remaining text was joined.
        EXPECT_EQ(buffer.GetLastChangePos(), c.start);
        ASSERT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(view.notices[0].flags, c.flags);
        EXPECT_EQ(view.notices[0].line, c.start.y);
    }
}

TEST(SlateTextBuffer, ReadOnlyRefusesEditsAndTellsNoView)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"ab\n", "cd"});
    RecordingView view;
    buffer.AttachView(&view);
    // Set after the fill, so that the buffer has text which a refused edit could have damaged.
    buffer.SetReadOnly(true);
    int endLine = 0;
    int endChar = 0;
    EXPECT_FALSE(buffer.InsertText(&view, 0, 1, u"x\n", endLine, endChar));
    EXPECT_FALSE(buffer.DeleteText(&view, 0, 0, 1, 1));
    EXPECT_EQ(describe(buffer), QStringLiteral("ab\\n|cd"));
    EXPECT_TRUE(view.notices.empty());
    EXPECT_FALSE(buffer.IsModified());
    // A refused edit must leave no undo record either, or a later undo would try to take back
    // something that never happened.
    EXPECT_FALSE(buffer.CanUndo());
}

TEST(SlateTextBuffer, NoViewArgumentTellsNoView)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"ab"});
    RecordingView view;
    buffer.AttachView(&view);
    int endLine = 0;
    int endChar = 0;
    // The text does change here. Passing null keeps the notice from the attached view, so a caller
    // that edits this way has to bring its views up to date itself.
    buffer.InsertText(nullptr, 0, 1, u"x", endLine, endChar);
    buffer.DeleteText(nullptr, 0, 0, 0, 1);
    EXPECT_TRUE(view.notices.empty());
    buffer.DetachView(&view);
    // Naming a view as the source is not enough to get notices: it was detached above, so nothing
    // reaches it.
    buffer.InsertText(&view, 0, 1, u"x", endLine, endChar);
    EXPECT_TRUE(view.notices.empty());
}

// A position before and after a context has adjusted it, both column first, then line.
struct AdjustCase {
    const char* why;
    TextPosition before;
    TextPosition after;
};

TEST(SlateTextBuffer, InsertContextMovesPositionsAfterTheInsertionPoint)
{
    // Text inserted at (3, 2) ending at (1, 4).
    const CInsertContext context({3, 2}, {1, 4});
    const AdjustCase cases[] = {
        {"a line above", {7, 1}, {7, 1}},
        {"a line below moves down", {5, 3}, {5, 5}},
        {"after the point on its line", {5, 2}, {3, 4}},
        {"exactly at the point stays before the text", {3, 2}, {3, 2}},
        {"before the point", {1, 2}, {1, 2}},
    };
    for (const AdjustCase& c : cases) {
        // AdjustPosition changes its argument in place, so it works on a copy.
        TextPosition p = c.before;
        context.AdjustPosition(p);
        EXPECT_EQ(p, c.after) << c.why;
    }
}

TEST(SlateTextBuffer, DeleteContextMovesPositionsInsideTheRangeToItsStart)
{
    // Text removed from (3, 2) up to (1, 4).
    const CDeleteContext context({3, 2}, {1, 4});
    const AdjustCase cases[] = {
        {"a line above", {7, 1}, {7, 1}},
        {"a line below moves up", {5, 6}, {5, 4}},
        {"after the end on its line", {4, 4}, {6, 2}},
        {"exactly at the end", {1, 4}, {3, 2}},
        {"inside, on the first line", {5, 2}, {3, 2}},
        {"inside, on a middle line", {0, 3}, {3, 2}},
        {"inside, on the last line", {0, 4}, {3, 2}},
        {"before the start on its line", {2, 2}, {2, 2}},
    };
    for (const AdjustCase& c : cases) {
        TextPosition p = c.before;
        context.AdjustPosition(p);
        EXPECT_EQ(p, c.after) << c.why;
    }
}

TEST(SlateTextBuffer, NumberedBookmarkHasOneHolder)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"0\n", "1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8"});
    // The numbered bookmarks have a bit each, found by shifting the first one by the number.
    const quint32 bookmark3 = LineFlagNumberedBookmark << 3;
    buffer.SetLineFlag(2, bookmark3, true, true, false);
    RecordingView view;
    buffer.AttachView(&view);
    buffer.SetLineFlag(7, bookmark3, true, true, true);
    EXPECT_EQ(buffer.GetLineFlags(2), 0u);
    EXPECT_EQ(buffer.GetLineFlags(7), bookmark3);
    EXPECT_EQ(buffer.FindFlaggedLine(bookmark3), 7);
    // Two lines changed, so there are two notices: the line that lost the bookmark comes first,
    // then the one that got it.
    ASSERT_EQ(view.notices.size(), 2u);
    EXPECT_EQ(view.notices[0].line, 2);
    EXPECT_EQ(view.notices[1].line, 7);
    EXPECT_EQ(view.notices[0].flags, 0x300u);
    EXPECT_EQ(view.notices[1].flags, 0x300u);

    view.notices.clear();
    buffer.SetLineFlag(-1, LineFlagBookmark, true);   // no line holds it
    buffer.SetLineFlag(-1, bookmark3 | 1, false);     // not one bit
    buffer.SetLineFlag(4, bookmark3 | 1, true);       // not one bit, single holder
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(buffer.GetLineFlags(4), 0u);
    // With line -1 the call looks up the line that holds the bit, here 7, and clears it there.
    buffer.SetLineFlag(-1, bookmark3, false);
    EXPECT_EQ(buffer.FindFlaggedLine(bookmark3), -1);
    EXPECT_EQ(buffer.FindFlaggedLine(bookmark3 | 1), -1);
}

TEST(SlateTextBuffer, BookmarkNavigationWraps)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"0\n", "1\n", "2\n", "3\n", "4"});
    buffer.SetLineFlag(3, LineFlagBookmark, true, false, false);
    // The search begins behind the given line and comes to that line last of all. With a single
    // bookmark it therefore finds the starting line again instead of failing.
    EXPECT_EQ(buffer.NextBookmarkLine(3), 3);   // the only one, found again after wrapping
    EXPECT_EQ(buffer.PrevBookmarkLine(3), 3);
    EXPECT_EQ(buffer.NextBookmarkLine(4), 3);
    EXPECT_EQ(buffer.PrevBookmarkLine(1), 3);
    buffer.SetLineFlag(1, LineFlagBookmark, true, false, false);
    EXPECT_EQ(buffer.NextBookmarkLine(1), 3);
    // With bookmarks on 1 and 3 the search from 3 passes 4, wraps to 0 and stops at 1, before it
    // could get back to 3.
    EXPECT_EQ(buffer.NextBookmarkLine(3), 1);
    EXPECT_EQ(buffer.PrevBookmarkLine(3), 1);
    EXPECT_EQ(buffer.PrevBookmarkLine(2), 1);
}

TEST(SlateTextBuffer, EolTextForMode)
{
    const struct {
        int mode;
        const char* eol;
    } cases[] = {{0, "\r\n"}, {1, "\n"}, {2, "\r"}, {-1, "\r\n"}, {7, "\r\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(CSlateTextBuffer::GetEolTextForMode(c.mode), QString::fromUtf8(c.eol)) << c.mode;
}

TEST(SlateTextBuffer, ApplyEolModeChangesOnlyLinesWithALineEnd)
{
    CSlateTextBuffer buffer;
    // The closing argument is the line end mode, 1 for LF. Line "c" has that line end already, and
    // "d" has none and must not be given one.
    fill(buffer, {"a\r\n", "b\r", "c\n", "d"}, 1);
    EXPECT_TRUE(buffer.ApplyEolModeToAllLines());
    EXPECT_EQ(describe(buffer), QStringLiteral("a\\n|b\\n|c\\n|d"));
    EXPECT_TRUE(buffer.IsModified());
    // The result tells whether something was changed. A second pass finds each line end in place
    // already and returns false.
    EXPECT_FALSE(buffer.ApplyEolModeToAllLines());
}

TEST(SlateTextBuffer, GetTextJoinsWithTheGivenLineEnd)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"abc\n", "def\r", "ghi"});
    QString text;
    // The lines are stored with LF and CR, yet both joins come out as CR LF: the stored line ends
    // are not copied, and this is the one used when none is given.
    buffer.GetText(0, 1, 2, 2, text);
    EXPECT_EQ(text, QStringLiteral("bc\r\ndef\r\ngh"));
    const QString lf = QStringLiteral("\n");
    buffer.GetText(0, 1, 1, 1, text, &lf);
    EXPECT_EQ(text, QStringLiteral("bc\nd"));
    buffer.GetTextWithEolMode(1, 0, 2, 0, text, 2);
    EXPECT_EQ(text, QStringLiteral("def\r"));
}

TEST(SlateTextBuffer, ActionDescriptionsComeFromTheStringTable)
{
    CSlateTextBuffer buffer;
    QString text;
    EXPECT_TRUE(buffer.GetActionDescription(4, text));
    EXPECT_EQ(text, QStringLiteral("Typing"));
    EXPECT_TRUE(buffer.GetActionDescription(9, text));
    EXPECT_EQ(text, QStringLiteral("Delete"));
    EXPECT_TRUE(buffer.GetActionDescription(100, text));
    EXPECT_EQ(text, QStringLiteral("Unknown"));
    // Filled beforehand to show that a failing call leaves the caller's string alone.
    text = QStringLiteral("kept");
    EXPECT_FALSE(buffer.GetActionDescription(13, text));
    EXPECT_EQ(text, QStringLiteral("kept"));
}

// ---- undo records and groups ----

/// Types n characters at the end of line 0, each its own step unless merged.
void type(CSlateTextBuffer& buffer, int n, bool merge, ITextBufferView* view = nullptr)
{
    for (int k = 0; k < n; ++k) {
        buffer.BeginUndoGroup(merge);
        int endLine = 0;
        int endChar = 0;
        // The column is read anew each time, as every character makes the line one longer.
        // Successive insertions therefore never land before an earlier one.
        buffer.InsertText(view, 0, buffer.GetLineLength(0), u"x", endLine, endChar, UndoActionTyping);
        buffer.CloseUndoGroup(view);
    }
}

// Counts groups by the records that open one; a merged record continues the group before it and
// adds nothing.
int groupCount(const CSlateTextBuffer& buffer)
{
    int groups = 0;
    for (int k = 0; k < buffer.GetUndoRecordCount(); ++k)
        groups += buffer.GetUndoRecord(k).startsGroup() ? 1 : 0;
    return groups;
}

TEST(SlateTextBuffer, MergedTypingMakesOneGroup)
{
    CSlateTextBuffer buffer;
    fill(buffer, {""});
    EXPECT_TRUE(buffer.BeginUndoGroup(true));   // nothing to merge with: a new group
    buffer.CloseUndoGroup(nullptr);
    // The empty group above left no record behind, so the first character still opens a group
    // although merging was asked for, and the second joins it.
    type(buffer, 2, true);
    EXPECT_EQ(buffer.GetUndoRecordCount(), 2);
    EXPECT_EQ(groupCount(buffer), 1);
    type(buffer, 1, false);
    EXPECT_EQ(groupCount(buffer), 2);
}

TEST(SlateTextBuffer, CloseUndoGroupTellsTheViewItsLastRecord)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"ab"});
    RecordingView view;
    buffer.BeginUndoGroup();
    int endLine = 0;
    int endChar = 0;
    buffer.InsertText(&view, 0, 0, u"q", endLine, endChar, UndoActionPaste);
    // Column 1 is the "a", as the "q" inserted before it has moved it along.
    buffer.DeleteText(&view, 0, 1, 0, 2, UndoActionCut);
    EXPECT_TRUE(view.afterEdits.empty());   // the group is still open
    // The view was never attached: this call goes to the view passed in. It comes once for the
    // whole group and carries the group's last record, here the cut, not the paste.
    buffer.CloseUndoGroup(&view);
    ASSERT_EQ(view.afterEdits.size(), 1u);
    EXPECT_EQ(view.afterEdits[0].action, int(UndoActionCut));
    EXPECT_EQ(view.afterEdits[0].text, QStringLiteral("a"));
    EXPECT_EQ(buffer.GetUndoRecord(1).start, TextPosition({1, 0}));
    EXPECT_EQ(buffer.GetUndoRecord(1).end, TextPosition({0, -1}));
    EXPECT_FALSE(buffer.GetUndoRecord(1).isInsertion());
    EXPECT_TRUE(buffer.GetUndoRecord(0).isInsertion());
    EXPECT_EQ(buffer.GetUndoRecord(0).end, TextPosition({1, 0}));
}

TEST(SlateTextBuffer, PlainUndoAndRedoChangeNothing)
{
    CSlateTextBuffer buffer;
    fill(buffer, {"ab"});
    type(buffer, 1, false);
    // A value the buffer could not produce from its one short line, so a write to it would be
    // seen.
    TextPosition position{7, 7};
    EXPECT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_TRUE(buffer.Redo(nullptr, position));
    EXPECT_EQ(position, TextPosition({7, 7}));
    EXPECT_EQ(describe(buffer), QStringLiteral("abx"));
    // Both calls report success, yet the position still stands behind the single record: in this
    // class they move neither text nor undo position.
    EXPECT_EQ(buffer.GetUndoPosition(), 1);
}

TEST(SlateTextBuffer, LimitTrimsTheOldestWholeGroup)
{
    struct Case {
        const char* why;
        std::vector<int> groups;   // sizes, oldest first, at the limit
        int expectedRecords;       // after one more record in a new group
        int expectedSaved;         // saved position 0 before
    };
    // Trimming removes whole groups from the old end. With groups of 3 and 1021 the 1025th record
    // costs the first 3, which leaves 1021 + 1 = 1022. A single group of 1024 has to go
    // completely, so just the new record is left.
    const Case cases[] = {
        {"one group of the whole limit goes whole", {1024}, 1, -1},
        {"groups of 3 and 1021: the first three go", {3, 1021}, 1022, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CSlateTextBuffer buffer;
        fill(buffer, {""});
        for (const int size : c.groups) {
            type(buffer, 1, false);
            // The first record opened the group; the remaining size - 1 are merged into it.
            type(buffer, size - 1, true);
        }
        ASSERT_EQ(buffer.GetUndoRecordCount(), 1024);
        type(buffer, 1, false);
        EXPECT_EQ(buffer.GetUndoRecordCount(), c.expectedRecords);
        EXPECT_EQ(buffer.GetUndoPosition(), c.expectedRecords);
        // Saved position 0 is the state before the first record. Once that record is gone no undo
        // can lead back there, so it becomes -1.
        EXPECT_EQ(buffer.GetSavedPosition(), c.expectedSaved);
        // The oldest record left must open a group, or undo would start with half a step.
        EXPECT_TRUE(buffer.GetUndoRecord(0).startsGroup());
    }
}

TEST(SlateTextBuffer, LimitNeverCutsIntoTheGroupBeingRecorded)
{
    // One command of more records than the limit (a long replace, a big copy across) must
    // stay one whole step.
    CSlateTextBuffer buffer;
    fill(buffer, {""});
    buffer.SetUndoLimit(8);
    type(buffer, 3, false);
    // One open group takes 20 records at a limit of 8. The typed records may be dropped for it,
    // its own may not, so the count is allowed to pass the limit.
    buffer.BeginUndoGroup(false);
    for (int k = 0; k < 20; ++k) {
        int endLine = 0;
        int endChar = 0;
        buffer.InsertText(nullptr, 0, 0, u"y", endLine, endChar, UndoActionReplace);
    }
    buffer.CloseUndoGroup(nullptr);
    // The three old steps went; the long one is whole.
    EXPECT_EQ(buffer.GetUndoRecordCount(), 20);
    EXPECT_EQ(groupCount(buffer), 1);
    EXPECT_EQ(buffer.GetUndoRecord(0).action, int(UndoActionReplace));
    // The next step drops the long one whole.
    type(buffer, 1, false);
    EXPECT_EQ(buffer.GetUndoRecordCount(), 1);
    EXPECT_EQ(buffer.GetUndoRecord(0).action, int(UndoActionTyping));
}

TEST(SlateTextBuffer, SavedPositionFollowsTrimmingAndIsNoneWhenItsStepWent)
{
    CSlateTextBuffer buffer;
    fill(buffer, {""});
    buffer.SetUndoLimit(4);
    type(buffer, 3, false);
    buffer.MarkSaved();
    EXPECT_EQ(buffer.GetSavedPosition(), 3);
    type(buffer, 1, false);   // 4 records: at the limit
    type(buffer, 1, false);   // the oldest goes
    // Positions count records from the oldest one kept, so dropping one record moves the saved
    // position from 3 to 2.
    EXPECT_EQ(buffer.GetSavedPosition(), 2);
    type(buffer, 3, false);
    // Three more records drop three more: the saved position goes from 2 to 1 to 0, and then its
    // state can no longer be reached.
    EXPECT_EQ(buffer.GetSavedPosition(), -1);
}

TEST(SlateTextBuffer, UndoActionCodeAsksTheUndoPosition)
{
    CSlateTextBuffer buffer;
    fill(buffer, {""});
    type(buffer, 2, false);
    // Argument 1 asks for the step that undo would take back, 0 for the one redo would repeat.
    EXPECT_EQ(buffer.GetUndoActionCode(1), int(UndoActionTyping));
    EXPECT_THROW(buffer.GetUndoActionCode(0), std::invalid_argument);   // nothing to redo
    EXPECT_TRUE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
}

} // namespace

TEST(SlateTextBuffer, ALoadedLineOfMegabytesIsHeldOnceAndStaysEditable)
{
    // A reader hands its decoded lines over: one of megabytes keeps its characters where they
    // were decoded instead of a second copy, whatever line end it has; a short one is copied.
    struct Case {
        const char* why;
        qsizetype length;
        QString eol;
        bool kept;
    };
    // Just over the length from which the store takes a string over instead of copying it.
    const qsizetype big = LineStore::kAdoptedChars + 3;
    const Case cases[] = {
        {"a line of megabytes without line end", big, QString(), true},
        {"one ended by LF", big, QStringLiteral("\n"), true},
        {"one ended by CR LF", big, QStringLiteral("\r\n"), true},
        {"a short line", 40, QStringLiteral("\r\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QString text;
        text.reserve(c.length + 2);
        for (qsizetype i = 0; i < c.length; ++i)
            text += QChar(u'a' + char16_t(i % 26));
        // A plain QString copy would share its array with the string handed over below, so this
        // one is built from the characters.
        const QString expected(text.constData(), text.size());   // a copy of its own
        // Noted before the move, as text can't be asked afterwards. Comparing this address with
        // the line's tells whether the characters stayed where they were.
        const char16_t* decoded = reinterpret_cast<const char16_t*>(text.constData());
        CSlateTextBuffer buffer;
        // Loading has a fixed order: clear the buffer, append the lines, then finish.
        buffer.FreeAll();
        buffer.AppendLoadedLine(std::move(text), c.eol);
        buffer.AppendLoadedLine(QStringView(u"next"), QStringView());
        buffer.FinishLoad(0);
        ASSERT_EQ(buffer.GetLineCount(), 2);
        EXPECT_EQ(buffer.GetLineChars(0) == decoded, c.kept);
        EXPECT_EQ(buffer.GetLineText(0), expected);
        EXPECT_EQ(buffer.GetLineEol(0), c.eol);
        EXPECT_EQ(buffer.GetLineChars(0)[buffer.GetFullLineLength(0)], 0);
        EXPECT_EQ(buffer.GetLineText(1), QStringLiteral("next"));

        // Shrunk in place, then grown into an array of its own.
        int endLine = 0, endChar = 0;
        ASSERT_TRUE(buffer.DeleteText(nullptr, 0, 1, 0, 3));
        ASSERT_TRUE(buffer.InsertText(nullptr, 0, 0, u"XY", endLine, endChar));
        // Columns 1 and 2 were removed, then two characters put in front: "abcdef" would become
        // "XYadef".
        QString now = QStringLiteral("XY") + expected.left(1) + expected.mid(3);
        EXPECT_EQ(buffer.GetLineText(0), now);
        EXPECT_EQ(buffer.GetLineEol(0), c.eol);
        EXPECT_EQ(buffer.GetLineText(1), QStringLiteral("next"));

        // Typing on: characters at the end and in the middle, one at a time, the line growing
        // (and moving) as it fills.
        for (int k = 0; k < 300; ++k) {
            // Odd steps type at the end, even ones in the middle, so both plain appending and
            // moving the tail are covered while the line grows.
            const int at = k % 2 ? int(now.size()) : int(now.size()) / 2;
            const QChar typed(u'0' + char16_t(k % 10));
            ASSERT_TRUE(buffer.InsertText(nullptr, 0, at, QStringView(&typed, 1), endLine, endChar));
            now.insert(at, typed);
            ASSERT_EQ(endChar, at + 1);
        }
        EXPECT_EQ(buffer.GetLineText(0), now);
        EXPECT_EQ(buffer.GetLineEol(0), c.eol);
        EXPECT_EQ(buffer.GetLineChars(0)[buffer.GetFullLineLength(0)], 0);
        EXPECT_EQ(buffer.GetLineText(1), QStringLiteral("next"));
    }
}
