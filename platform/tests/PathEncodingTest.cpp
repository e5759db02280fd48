#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

TEST(PathEncoding, TextAndBytesOfValidNamesMapBothWays)
{
    struct Case {
        QString text;
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {QString(), QByteArray(), "empty"},
        {QStringLiteral("/tmp/a b/c.txt"), "/tmp/a b/c.txt", "ASCII with a blank"},
        {QString::fromUtf8("/d\xc3\xa9j\xc3\xa0/\xe2\x82\xac"), "/d\xc3\xa9j\xc3\xa0/\xe2\x82\xac", "UTF-8 of two and three bytes"},
        {QString::fromUtf8("\xf0\x9f\x98\x80.txt"), "\xf0\x9f\x98\x80.txt", "a character beyond the BMP (a surrogate pair)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(plat::encodePath(c.text), c.bytes);
        EXPECT_EQ(plat::decodePath(c.bytes), c.text);
    }
}
