/*
 * Checks that a null string is refused and that text with a non-ASCII letter survives a copy and a
 * read.
 */
#include "Common/ui/Clipboard.h"

#include <gtest/gtest.h>

TEST(Clipboard, RoundTrip)
{
    EXPECT_EQ(GetUnicodeClipboardFormat(), 13u);
    EXPECT_FALSE(CopyTextToClipboard(QString()));
    ASSERT_TRUE(CopyTextToClipboard(QStringLiteral("copied \u00e9")));
    EXPECT_TRUE(IsClipboardTextAvailable());
    QString text;
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, QStringLiteral("copied \u00e9"));
}
