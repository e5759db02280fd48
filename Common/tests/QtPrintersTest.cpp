// The gtest printers of Qt's text types (testsupport/QtPrinters.h), which every failure message
// of a text comparison goes through.
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPrintersTest, TextsPrintQuotedWithTheUnreadablePartsEscaped)
{
    struct Case {
        // Kept as std::string, so a failed check here is not itself printed through the Qt
        // printers under test.
        std::string printed;
        const char* expected;
        const char* why;
    };
    // The byte array is given its length of 4 because a zero byte would otherwise end it after the
    // "a". Its ff prints as an escape, since bytes carry no encoding, while the accented letter of
    // a text stays readable. The lone surrogate is followed by an x to show that the escape ends
    // after four digits.
    const Case cases[] = {
        {testing::PrintToString(QStringLiteral("abc")), "\"abc\"", "plain text"},
        {testing::PrintToString(QString()), "\"\"", "null text"},
        {testing::PrintToString(QStringLiteral("a\tb\r\n\"c\"\\")), "\"a\\tb\\r\\n\\\"c\\\"\\\\\"", "escapes"},
        {testing::PrintToString(QString(QChar(1))), "\"\\x01\"", "another control character"},
        {testing::PrintToString(QStringLiteral(u"\u00e9\U0001F600")), "\"\xc3\xa9\xf0\x9f\x98\x80\"",
         "beyond ASCII as UTF-8, a surrogate pair as one character"},
        {testing::PrintToString(QString(QChar(0xd800)) + u'x'), "\"\\uD800x\"", "a lone surrogate by its code"},
        {testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("b\n")}), "{ \"a\", \"b\\n\" }",
         "a list"},
        {testing::PrintToString(QStringList()), "{}", "an empty list"},
        {testing::PrintToString(QByteArray("a\0\xff\n", 4)), "\"a\\x00\\xff\\n\"", "bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.printed, c.expected) << c.why;
}

} // namespace
