// Replace-all over a buffer: literal texts with and without case and whole words, the editor's
// regular expressions with group references, and one undo step for all of it.
#include "tabrith/main/ReplaceAll.h"

#include "editlib/buffer/GhostTextBuffer.h"

#include <gtest/gtest.h>

namespace {

void Fill(CSlateTextBuffer& buffer, const QString& text)
{
    // Leaves the buffer unmodified, so that IsModified later speaks of the replacement alone. The
    // undo test also needs this filling to stay out of the undo history, since it expects CanUndo
    // to be false after a single Undo.
    buffer.InitNew(0);
    int endLine = 0, endChar = 0;
    buffer.InsertText(nullptr, 0, 0, text, endLine, endChar, 0, false);
    buffer.SetModified(false);
}

QString Text(const CSlateTextBuffer& buffer)
{
    QStringList lines;
    for (int line = 0; line < buffer.GetLineCount(); ++line)
        lines << buffer.GetLineText(line).toString();
    // Joining with '|' keeps line ends visible; Cases turns the '\n' of its expected texts into
    // the same sign.
    return lines.join(u'|');
}

TEST(ReplaceAllTest, Cases)
{
    // Every case starts from "cat Cat\ncatalog cat", which holds four matches when case is
    // ignored. Matching case drops "Cat" and whole words drop the one in "catalog", so each gives
    // 3.
    struct Case {
        QString find, replacement;
        int flags;
        int count;
        QString result;
    } cases[] = {
        {"cat", "dog", 0, 4, "dog dog\ndogalog dog"},
        {"cat", "dog", FIND_MATCH_CASE, 3, "dog Cat\ndogalog dog"},
        {"cat", "dog", FIND_WHOLE_WORD, 3, "dog dog\ncatalog dog"},
        {"(c)at", "\\1o", FIND_REGEXP | FIND_MATCH_CASE, 3, "co Cat\ncoalog co"},
        {"<cat>", "[\\0]", FIND_REGEXP, 3, "[cat] [Cat]\ncatalog [cat]"},
        {"cat", "", 0, 4, " \nalog "},
        {"", "x", 0, 0, "cat Cat\ncatalog cat"},
        {"*a", "x", FIND_REGEXP, -1, "cat Cat\ncatalog cat"},
    };
    for (const Case& c : cases) {
        CSlateTextBuffer buffer;
        Fill(buffer, "cat Cat\ncatalog cat");
        EXPECT_EQ(ReplaceAllInBuffer(buffer, nullptr, c.find, c.replacement, c.flags), c.count) << qPrintable(c.find);
        EXPECT_EQ(Text(buffer), QString(c.result).replace(u'\n', u'|')) << qPrintable(c.find);
        // Covers 0 and -1 as well: a run that replaces nothing must not mark the buffer as
        // modified.
        EXPECT_EQ(buffer.IsModified(), c.count > 0) << qPrintable(c.find);
    }
}

TEST(ReplaceAllTest, OneUndoStepAndNothingOnAReadOnlyBuffer)
{
    CGhostTextBuffer buffer;
    Fill(buffer, "a a\na");
    // The replacement contains the searched text, so a search that went over inserted text again
    // would count more than 3.
    ASSERT_EQ(ReplaceAllInBuffer(buffer, nullptr, "a", "bb", 0), 3);
    EXPECT_EQ(Text(buffer), "bb bb|bb");
    TextPosition position;
    ASSERT_TRUE(buffer.Undo(nullptr, position));
    EXPECT_EQ(Text(buffer), "a a|a");
    EXPECT_FALSE(buffer.CanUndo());

    buffer.SetReadOnly(true);
    // The undo has brought the matches back, so the 0 comes from the read-only state alone.
    EXPECT_EQ(ReplaceAllInBuffer(buffer, nullptr, "a", "b", 0), 0);
    EXPECT_EQ(Text(buffer), "a a|a");
}

} // namespace
