/*
 * Checks how the default code page is chosen and how a file's encoding is guessed from its first
 * bytes and, on request, from a declaration in its content. SetDefaultCodepage stores a page, and
 * GuessFileEncoding falls back to it whenever the file names none that can be used. The tests give
 * the ANSI page (1253) and the default page (1250) different numbers, so a result tells which of
 * the two was used. Both are process-wide, and the fixture puts them back after each test.
 */
#include "textfile/DefaultCodepage.h"

#include "textfile/CharConversion.h"

#include "platform/CodePage.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

class DefaultCodepageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = GetDefaultCodepage();
        plat::setSystemAnsiCodePage(1253);
    }
    void TearDown() override
    {
        plat::setSystemAnsiCodePage(0);
        // Mode 2 stores the number it is given, so the page saved in SetUp comes back whatever
        // mode the test used.
        SetDefaultCodepage(2, m_saved);
    }

    TempDir m_dir;
    // Must stay declared after m_dir: members are initialised in the order of declaration, and the
    // builder takes its path from the folder.
    TreeBuilder m_tree{m_dir.path()};
    int m_saved = 0;
};

TEST_F(DefaultCodepageTest, ModesOfSetDefaultCodepage)
{
    // Apart from the second row each mode is given 1250, so a result of 1253 proves that the mode
    // ignored the argument.
    const struct {
        int mode;
        int codePage;
        int expected;
        const char* why;
    } cases[] = {
        {2, 1250, 1250, "the given code page"},
        {2, 0, 1253, "0 stands for the ANSI code page, stored as its number"},
        {1, 1250, 1253, "the locale's ANSI code page"},
        {0, 1250, 1253, "the system ANSI code page"},
        {7, 1250, 1253, "any other mode: the system ANSI code page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SetDefaultCodepage(c.mode, c.codePage), c.expected);
        EXPECT_EQ(GetDefaultCodepage(), c.expected);
    }
}

TEST_F(DefaultCodepageTest, GuessFromTheFirstBytes)
{
    SetDefaultCodepage(2, 1250);
    m_tree.folder(QStringLiteral("folder"));
    // The UCS-4 LE mark begins with the same FF FE as the UTF-16 LE mark, so the two zero bytes
    // after it have to be looked at too. A file of three bytes counts as 8-bit even when they are
    // a complete UTF-8 mark.
    const struct {
        const char* why;
        QString path;
        QByteArray bytes;
        int encoding;
    } cases[] = {
        {"UTF-8 mark", QStringLiteral("utf8.txt"), "\xEF\xBB\xBFtext", 3},
        {"UTF-16 LE mark", QStringLiteral("le.txt"), QByteArray("\xFF\xFEt\0", 4), 1},
        {"UTF-16 BE mark", QStringLiteral("be.txt"), QByteArray("\xFE\xFF\0t", 4), 2},
        {"UCS-4 LE mark is no UTF-16 mark", QStringLiteral("ucs4.txt"), QByteArray("\xFF\xFE\0\0t\0\0\0", 8), 0},
        {"8-bit text", QStringLiteral("plain.txt"), "plain text", 0},
        {"three bytes are too few", QStringLiteral("short.txt"), "\xEF\xBB\xBF", 0},
        {"UTF-16 without a mark is left to the reader", QStringLiteral("nomark.txt"), QByteArray("t\0e\0x\0t\0", 8), 0},
        {"missing file", QStringLiteral("missing.txt"), {}, 0},
        {"a folder", QStringLiteral("folder"), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Rows without bytes create nothing: the missing file stays missing and the folder stays a
        // folder.
        if (!c.bytes.isEmpty())
            m_tree.file(c.path, c.bytes);
        // Starting at -1 shows that both results are set even when the path cannot be read as a
        // file.
        int encoding = -1;
        int codePage = -1;
        GuessFileEncoding(m_tree.path(c.path), encoding, codePage, false);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(codePage, 1250);
    }
}

TEST_F(DefaultCodepageTest, GuessFromContentOnlyWhenAskedAndOnlyWhatCanBeUsed)
{
    SetDefaultCodepage(2, 1250);
    // A declared page counts only if it can serve for 8-bit text. Page 4711, an unknown charset
    // name and UTF-16 all leave the default 1250. A charset in an HTML meta tag needs the content
    // type beside it, as the difference between c.html and d.htm shows.
    const struct {
        const char* why;
        QString name;
        QByteArray bytes;
        int codePage;
    } cases[] = {
        {"resource script pragma", QStringLiteral("a.rc"), "// x\n#pragma code_page(1251)\n", 1251},
        {"pragma of a code page that does not exist", QStringLiteral("b.RC"), "#pragma code_page(4711)\n", 1250},
        {"HTML meta content type", QStringLiteral("c.html"),
         "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1257\"></head>", 1257},
        {"HTML meta of another kind", QStringLiteral("d.htm"), "<meta name=\"charset=koi8-r\" content=\"charset=koi8-r\">", 1250},
        {"XML encoding attribute", QStringLiteral("e.xml"), "<?xml version=\"1.0\" encoding='ISO-8859-5'?>\n<a/>", 28595},
        {"XML encoding of UTF-16 is no 8-bit code page", QStringLiteral("f.xsl"), "<?xml version=\"1.0\" encoding=\"utf-16\"?>", 1250},
        {"unknown charset name", QStringLiteral("g.xml"), "<?xml version=\"1.0\" encoding=\"no-such-set\"?>", 1250},
        {"charset given as a number", QStringLiteral("h.xml"), "<?xml version=\"1.0\" encoding=\"866\"?>", 866},
        {"other extensions give nothing", QStringLiteral("i.txt"), "<?xml version=\"1.0\" encoding=\"koi8-r\"?>", 1250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.file(c.name, c.bytes);
        int encoding = -1;
        int codePage = -1;
        GuessFileEncoding(m_tree.path(c.name), encoding, codePage, true);
        // Even a recognised declaration changes just the code page; the encoding stays 8-bit.
        EXPECT_EQ(encoding, 0);
        EXPECT_EQ(codePage, c.codePage);
        // The variables still hold the first result, for example 1251. The call without the
        // content switch must overwrite it with the default.
        GuessFileEncoding(m_tree.path(c.name), encoding, codePage, false);
        EXPECT_EQ(codePage, 1250);
    }
}

} // namespace
