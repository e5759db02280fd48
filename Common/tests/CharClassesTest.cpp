// Word characters, system error texts and the nested wait cursor with its status texts.
#include "Common/text/CharClasses.h"
#include "Common/feedback/Messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// One character with the answer expected from each of the three classifiers; why becomes the trace
// text when a row fails.
struct CharCase {
    char16_t c;
    bool word;
    bool wordStart;
    bool space;
    const char* why;
};

// Below 128 the rows accept letters, digits and the underscore as word characters. The word and
// word-start answers differ for the digit alone, and no row is both a space and a word character.
TEST(CharClasses, WordStartWordAndSpaceByTable)
{
    const CharCase cases[] = {
        {u'_', true, true, false, "underscore joins words"},
        {u'7', true, false, false, "a digit continues but never starts a word"},
        {u'a', true, true, false, "ASCII letter"},
        {u'Z', true, true, false, "ASCII capital"},
        {u'-', false, false, false, "hyphen separates words"},
        {u' ', false, false, true, "blank"},
        {u'\t', false, false, true, "tab"},
        {u'\n', false, false, true, "line feed"},
        {u'\v', false, false, true, "vertical tab"},
        {u'\f', false, false, true, "form feed"},
        {u'\r', false, false, true, "carriage return"},
        {0x7F, false, false, false, "DEL is below 128 and no letter"},
        {0x80, true, true, false, "every code from 128 up counts"},
        {0xB0, true, true, false, "the degree sign counts as a word character"},
        {0x416, true, true, false, "Cyrillic letter"},
        {0x4E2D, true, true, false, "CJK ideograph"},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IsWordChar(QChar(c.c)), c.word);
        EXPECT_EQ(IsWordStartChar(QChar(c.c)), c.wordStart);
        EXPECT_EQ(IsSpaceChar(QChar(c.c)), c.space);
    }
}

TEST(CharClasses, SameTextNoCase)
{
    EXPECT_TRUE(IsSameTextNoCase(QStringLiteral("Edit"), QStringLiteral("eDIT")));
    // The comparison covers the whole text, so a common beginning is not enough.
    EXPECT_FALSE(IsSameTextNoCase(QStringLiteral("Edit"), QStringLiteral("Edit2")));
}

TEST(SystemErrorText, KnownCodeKeepsLineBreakUnknownGivesQuestionMark)
{
    const QString notFound = FormatSystemError(ENOENT);
    // The expectation is built from strerror itself, so it holds in whatever language the system
    // words its messages.
    EXPECT_EQ(notFound, QString::fromLocal8Bit(std::strerror(ENOENT)) + u'\n');
    // Numbers without a system message, negative ones included, give the bare question mark with
    // no line break after it.
    EXPECT_EQ(FormatSystemError(987654), QStringLiteral("?"));
    EXPECT_EQ(FormatSystemError(-3), QStringLiteral("?"));
}

} // namespace
