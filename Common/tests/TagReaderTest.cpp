/*
 * Exercises a pull reader that walks tags in a byte range, and the entity and string conversions
 * used with it. A test puts its text in a Bytes block, takes a reader over it, moves with Next or
 * FindTag, and then asks for the name, attributes or text of the current tag. The reader works on
 * pointers into the block, so the block has to outlive it. The scan flags decide whether listed
 * HTML elements are treated as having no content, which changes what a search can reach.
 */
#include "Common/text/TagReader.h"

#include "Common/system/LazyFunctionTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr unsigned kHtml = CTagReader::kNoCase | CTagReader::kHtml;   // the engine's HTML scan
constexpr unsigned kXml = 0;                                          // its XML scan

// The bytes in a heap block of exactly their size, so that a read past the end is a read
// past the block.
struct Bytes {
    // size is declared before data and so is set first, which the allocation relies on. The block
    // has no terminating zero; an empty text gets one byte, but the reader's range over it stays
    // empty.
    explicit Bytes(const QByteArray& text) : size(text.size()), data(new char[size_t(qMax<qsizetype>(size, 1))])
    {
        std::copy(text.cbegin(), text.cend(), data.get());
    }
    CTagReader reader(unsigned flags) const { return CTagReader(data.get(), data.get() + size, flags); }
    qsizetype size;
    std::unique_ptr<char[]> data;
};

// The attribute value of the first tag named tag, or "<none>" when the tag is not found.
QByteArray findAttribute(const QByteArray& text, unsigned flags, const char* tag, const char* attribute)
{
    Bytes bytes(text);
    CTagReader reader = bytes.reader(flags);
    reader.FindTag(tag);
    if (!reader.More())
        return "<none>";
    QByteArray fallback("<default>");
    return reader.GetAttribute(attribute, &fallback);
}

} // namespace

TEST(TagReaderTest, FindsTagsAndAttributes)
{
    struct Case {
        const char* why;
        QByteArray text;
        unsigned flags;
        const char* tag;
        const char* attribute;
        QByteArray expected;
    };
    // The meta sits two levels down, in html and head. In exact mode a search stays on its level
    // and steps over html with its content; in HTML mode html and head have no content, so the
    // meta is on the same level.
    const QByteArray page = "<html><head><title>t</title>"
                            "<meta content='text/html; charset=utf-8' http-equiv=Content-Type></head>"
                            "<body><p>x</body></html>";
    const QList<Case> cases = {
        {"HTML: html and head count as closed, so the meta inside them is found", page, kHtml, "meta", "content",
         "text/html; charset=utf-8"},
        {"an unquoted value after a quoted one", page, kHtml, "meta", "http-equiv", "Content-Type"},
        {"exact mode skips the whole html element", page, kXml, "meta", "content", "<none>"},
        {"names without regard to case in HTML mode", "<META CHARSET=\"x\">", kHtml, "meta", "charset", "x"},
        {"exact names in XML mode", "<META CHARSET=\"x\">", kXml, "meta", "charset", "<none>"},
        {"a comment holding < and > is passed over whole", "<!-- <meta charset=bad> --><meta charset=good>", kXml,
         "meta", "charset", "good"},
        {"a marked section is passed over whole", "<![CDATA[ <meta charset=bad> ]]><meta charset=good>", kXml, "meta",
         "charset", "good"},
        {"a declaration with an internal subset", "<!DOCTYPE x [ <!ENTITY e \"<>\"> ]><meta charset=ok>", kXml, "meta",
         "charset", "ok"},
        {"the XML declaration", "<?xml version=\"1.0\" encoding='ISO-8859-1'?>\n<root/>", kXml, "?xml", "encoding",
         "ISO-8859-1"},
        {"a processing instruction is passed over up to ?>", "<?xml version=\"1.0\" a='>'?><root a=\"1\"/>", kXml,
         "root", "a", "1"},
        {"the end tag of a listed element does not end the search", "<p>x</p>\n<meta charset=late>", kHtml, "meta",
         "charset", "late"},
        {"an empty element without blank before /> is not the name", "<meta/><meta charset=a>", kXml, "meta",
         "charset", "a"},
        {"a missing attribute gives the default", "<meta charset=a>", kXml, "meta", "content", "<default>"},
        {"= with blanks around it", "<meta charset = \"a b\" >", kXml, "meta", "charset", "a b"},
        {"a quoted value without = pairs with the name before it", "<meta charset \"v\">", kXml, "meta", "charset",
         "v"},
        {"... or with the name after it", "<meta a=1 \"v\" charset>", kXml, "meta", "charset", "v"},
        {"an unterminated quote runs to the end", "<meta content=\"abc", kXml, "meta", "content", "abc"},
        {"an unterminated comment hides the rest", "<!-- <meta charset=x>", kXml, "meta", "charset", "<none>"},
        {"an element left open hides the rest in exact mode", "<a><meta charset=x>", kXml, "meta", "charset",
         "<none>"},
        {"the end of a level stops the search", "<a></a></b><meta charset=x>", kXml, "meta", "charset", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findAttribute(c.text, c.flags, c.tag, c.attribute), c.expected) << c.why;
}

TEST(TagReaderTest, DefaultTextOfAMissingAttribute)
{
    Bytes bytes("<meta charset=a>");
    CTagReader reader = bytes.reader(kXml);
    reader.FindTag("meta");
    const QByteArray none = reader.GetAttribute("content", nullptr);
    EXPECT_TRUE(none.isEmpty());
    // isEmpty is true for a null QByteArray as well, so this second check is what separates the
    // two.
    EXPECT_FALSE(none.isNull()) << "a string, empty for a null default";
}

TEST(TagReaderTest, EnumeratesAttributes)
{
    Bytes bytes("<a x=1 y=\"2\" flag z='3' w=\"\">text");
    CTagReader reader = bytes.reader(kXml);
    // A new reader stands before the first tag, so Next has to come before any question about a
    // tag.
    reader.Next();
    QList<QPair<QByteArray, QByteArray>> seen;
    QByteArray value;
    // With a null name GetAttribute steps through the attributes: it returns the name and writes
    // the value through the pointer, which in a lookup by name supplies the default. The loop must
    // test the name, since w has an empty value and is still an attribute.
    for (QByteArray name = reader.GetAttribute(nullptr, &value); !name.isNull();
         name = reader.GetAttribute(nullptr, &value))
        seen.append({name, value});
    // Five names give four pairs: "flag" is followed by z instead of a value, so it is dropped and
    // z takes the 3.
    const QList<QPair<QByteArray, QByteArray>> expected = {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"w", ""}};
    EXPECT_EQ(seen, expected) << "a name without value is replaced by the next name";
    EXPECT_TRUE(reader.GetAttribute(nullptr, &value).isNull()) << "stays at the end";
}

TEST(TagReaderTest, WalksLevels)
{
    Bytes bytes("<?xml version='1.0'?><root a=\"1\"><child k='>'>te<i>x</i>t</child><empty/><!-- c -->"
                "<![CDATA[d]]></root>tail");
    CTagReader reader = bytes.reader(kXml);
    reader.Next();
    EXPECT_EQ(reader.GetTagName(), "?xml");
    reader.Next();
    EXPECT_EQ(reader.GetTagName(), "root");
    EXPECT_EQ(reader.GetTagText(), "root a=\"1\"");
    // Next moves between siblings, so the tags inside root are reached only after entering it.
    // ASSERT, because the checks below depend on being inside.
    ASSERT_TRUE(reader.EnterChildren());

    reader.Next();
    EXPECT_EQ(reader.GetTagName(), "child");
    EXPECT_EQ(reader.GetTagText(), "child k='>'") << "a quoted > does not end the tag";
    EXPECT_EQ(reader.GetInnerText(), "te<i>x</i>t");
    // Steps over the whole child element, including the nested <i>, to its next sibling.
    reader.Next();
    EXPECT_EQ(reader.GetOuterText(), "<empty/>");
    reader.Next();
    // Comments and marked sections count as tags of their own, named by the two characters after
    // "<".
    EXPECT_EQ(reader.GetTagName(), "!-");
    reader.Next();
    EXPECT_EQ(reader.GetTagName(), "![");
    reader.Next();
    EXPECT_FALSE(reader.More()) << "at the end tag of root";
    // The first Leave returns from root's content to the top level; the second has no level left
    // to leave and says so.
    EXPECT_TRUE(reader.Leave());
    EXPECT_FALSE(reader.Leave());

    Bytes element("<p><b>bold</b> text</p>");
    CTagReader outer = element.reader(kXml);
    outer.Next();
    // The outer text runs to the matching </p>, past the end tag of the nested <b>.
    EXPECT_EQ(outer.GetOuterText(), "<p><b>bold</b> text</p>");

    Bytes listed("<br><p>x");
    CTagReader html = listed.reader(kHtml);
    html.Next();
    EXPECT_FALSE(html.EnterChildren()) << "a listed element has no content in HTML mode";
    // After the refused entry the reader is no longer on a tag, although <p> follows in the text.
    EXPECT_FALSE(html.More());
}

TEST(TagReaderTest, HtmlEmptyElementList)
{
    const char* const* list = CTagReader::HtmlEmptyElements();
    // The list ends with a null pointer, so its length is found by walking it.
    int count = 0;
    while (list[count])
        ++count;
    EXPECT_EQ(count, 36);
    EXPECT_STREQ(list[0], "area");
    EXPECT_STREQ(list[35], "wbr");

    struct Case {
        QByteArray text;
        qsizetype expected;
        const char* why;
    };
    // The texts start at the name itself, without "<". The result is the length of the matched
    // name, or 0 for no match, and the name must be followed by a character that ends it: "br>"
    // gives 2, while "br" at the end of the range gives 0.
    const QList<Case> cases = {
        {"br>", 2, "a name before >"},
        {"BR ", 2, "without regard to case in HTML mode"},
        {"basefont=", 8, "the first listed name that matches in full"},
        {"br/", 0, "/ does not end a name"},
        {"br", 0, "a name at the very end of the range"},
        {"bra>", 0, "a longer name"},
    };
    for (const Case& c : cases) {
        Bytes bytes(c.text);
        const CTagReader reader = bytes.reader(kHtml);
        EXPECT_EQ(reader.IsHtmlEmptyElement(list, 0), c.expected) << c.why;
    }
}

TEST(TagReaderTest, HostileInputEndsInsideTheRange)
{
    // Most of these break off in the middle of a construct. The one with zero bytes needs an
    // explicit length, as a plain literal would stop at the first zero; its tenth byte is the
    // literal's own terminator.
    const QList<QByteArray> inputs = {
        "",
        "<",
        "</",
        "]>",
        "<!",
        "<!-",
        "<?",
        "<![",
        "<!DOCTYPE [ [ [ '",
        "<a><a><a><a><a><a",
        "<a b=\"<\" c='>' d=",
        QByteArray("<\0a\0>\0<\0/", 10),
        "<p></br></p></meta",
        "<x></",
        "<!-->",
        "<a/><b/></",
        "=\"'<>[]/",
        QByteArray(1000, '<'),
        QByteArray(1000, '>'),
        "<" + QByteArray(500, '"'),
    };
    for (const QByteArray& input : inputs) {
        for (unsigned flags : {kXml, kHtml}) {
            SCOPED_TRACE(input.left(40).toStdString());
            Bytes bytes(input);
            CTagReader reader = bytes.reader(flags);
            reader.FindTag("meta");
            EXPECT_LE(reader.Position(), bytes.size);
            // The search has moved the first reader, so the walk starts again with a fresh one.
            CTagReader walker = bytes.reader(flags);
            // Counts tags and attributes together, so that a reader that stops advancing fails the
            // test instead of hanging it. The longest input has 1000 bytes, which leaves ten steps
            // for each byte.
            int guard = 0;
            for (walker.Next(); walker.More() && guard < 10000; walker.Next(), ++guard) {
                QByteArray value;
                // The counter goes up only when an attribute was found. If it reaches the limit
                // here, the outer loop adds one more and stops, and the check after it fails.
                while (!walker.GetAttribute(nullptr, &value).isNull() && ++guard < 10000) {
                }
                walker.GetTagName();
                walker.GetTagText();
                // Each successful entry is paired with a Leave, so the walk carries on at the
                // level it came from.
                if (walker.EnterChildren())
                    walker.Leave();
            }
            EXPECT_LT(guard, 10000) << "the walk ends";
            EXPECT_LE(walker.Position(), bytes.size);
            CTagReader texts = bytes.reader(flags);
            texts.Next();
            // The texts are asked for without checking More first: on inputs such as "" there is
            // no tag, and the answer must still fit the range.
            EXPECT_LE(texts.GetInnerText().size(), bytes.size);
            texts.Next();
            EXPECT_LE(texts.GetOuterText().size(), bytes.size);
        }
    }
}

TEST(TagReaderTest, DecodesEntities)
{
    // Just "copy" is added here; the five predefined names decode without being set.
    CEntityMap map;
    map.Set(QStringLiteral("copy"), QStringLiteral("\u00A9"));
    struct Case {
        QString text;
        QString expected;
        const char* why;
    };
    // A reference that cannot be decoded stays in the text as written. For U+1F600 the offset F600
    // above 10000 splits into D83D and DE00; cutting the number to 16 bits would give U+F600
    // instead.
    const QList<Case> cases = {
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'", "the predefined five"},
        {"&copy; 2026", "\u00A9 2026", "an entity of the table"},
        {"&#65;&#x42;", "AB", "decimal and hexadecimal references"},
        {"&#x1F600;", QString::fromUcs4(U"\U0001F600"), "beyond U+FFFF: a surrogate pair, not U+F600"},
        {"&#128512;", QString::fromUcs4(U"\U0001F600"), "the same in decimal"},
        {"&#x10FFFF;", QString::fromUcs4(U"\U0010FFFF"), "the last code point"},
        {"&#x110000;", "&#x110000;", "beyond the last code point: left"},
        {"&#xD800;", "&#xD800;", "a surrogate is no character"},
        {"&#0;", "&#0;", "nor is 0"},
        {"&#99999999999999999999999;", "&#99999999999999999999999;", "a long number does not wrap"},
        {"&#;&#x;&#12a;&#X41;", "&#;&#x;&#12a;&#X41;", "numbers that do not parse"},
        {"&nbsp;", "&nbsp;", "a name not in the table"},
        {"a & b", "a & b", "no ; after &"},
        {"&amp;lt;", "&lt;", "a replacement is not decoded again"},
        {"&foo &lt;", "&foo <", "a failed name does not swallow the next entity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEntities(c.text, map), c.expected) << c.why;

    EXPECT_EQ(EncodeEntities(QStringLiteral("<a href=\"x\">&'")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&apos;"));
    const QString mixed = QStringLiteral("1 < 2 & \"x\" > 'y'");
    // The round trip holds because a bare & is encoded too, so nothing in the encoded text can be
    // mistaken for an entity of the original.
    EXPECT_EQ(DecodeEntities(EncodeEntities(mixed), map), mixed);
}

// Decoding is one pass over the text, also where every "&" looks for a far ";" (a text of a
// million such took minutes when each one searched and copied the rest of the text).
TEST(TagReaderTest, DecodesLongTextsInOnePass)
{
    CEntityMap map;
    map.Set(QStringLiteral("a-long-entity-name"), QStringLiteral("!"));
    constexpr qsizetype kCount = 1000000;
    // A million & share one ; at the end. Searching anew from each & would take about 500000
    // million character steps.
    const QString lone = QString(kCount, u'&') + QStringLiteral(";");
    EXPECT_EQ(DecodeEntities(lone, map), lone) << "no name between an & and the ; is in the table";
    QString names;
    // 125000 pieces of 7 characters, none with a ;, so the first & of the text finds its nearest ;
    // in the "&lt;" added after the loop.
    for (qsizetype i = 0; i < kCount / 8; ++i)
        names += QStringLiteral("&x y z ");
    names += QStringLiteral("&lt;&a-long-entity-name;&#33;");
    // The three entities at the end have 4, 20 and 5 characters, together the 29 cut off here, and
    // decode to "<", "!" and "!". What comes before them stays unchanged.
    EXPECT_EQ(DecodeEntities(names, map), names.chopped(29) + QStringLiteral("<!!"));
}

TEST(TagReaderTest, ReadsEntityDeclarations)
{
    // The other element is never closed, so in exact mode the rest of the text, with the nbsp
    // declaration, counts as its content and is not on the level being read.
    Bytes bytes("<!ENTITY copy \"&#169;\"><!ENTITY % pe 'p'><other x='1'><!ENTITY nbsp \"\xC2\xA0\">");
    CTagReader reader = bytes.reader(kXml);
    CCharsetConverter converter;
    ASSERT_TRUE(converter.Open("UTF-16LE", "UTF-8"));
    // Built with false, the map holds nothing but the declarations read, so the count can be
    // compared exactly.
    CEntityMap map(false);
    map.AddDeclarations(reader, converter);
    EXPECT_EQ(map.Count(), 2) << "the other element holds the last declaration";
    QString value;
    EXPECT_TRUE(map.Lookup(QStringLiteral("copy"), value));
    // The value is stored as written; the reference inside it is not decoded when the declaration
    // is read.
    EXPECT_EQ(value, QStringLiteral("&#169;"));
    // The % of a parameter entity is not part of its key.
    EXPECT_TRUE(map.Lookup(QStringLiteral("pe"), value));
    EXPECT_EQ(value, QStringLiteral("p"));
    EXPECT_FALSE(map.Lookup(QStringLiteral("Copy"), value)) << "keys are exact";
}

TEST(TagReaderTest, StringConversions)
{
    // The bytes 3D D8 are the unit D83D with its low byte first. The explicit lengths keep the
    // zero byte of "h" from ending the literal.
    EXPECT_EQ(BytesToWideText(QByteArray("h\0\x3D\xD8", 4), 1200), QString::fromUtf16(u"h\xD83D", 2))
        << "code page 1200: the units as they are, a lone surrogate included";
    EXPECT_EQ(WideTextToBytes(QString::fromUtf16(u"h\xD83D", 2), 1200), QByteArray("h\0\x3D\xD8", 4));
    EXPECT_EQ(BytesToWideText("caf\xC3\xA9", 65001), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(WideTextToBytes(QStringLiteral("caf\u00E9"), 28591), QByteArray("caf\xE9"));
    // The second argument is a set of characters, not a prefix: both layers of quotes go from
    // either end, whatever their order. A text made up of such characters ends up empty.
    EXPECT_EQ(TrimCharacters(QStringLiteral("\"'value'\""), QStringLiteral("'\"")), QStringLiteral("value"));
    EXPECT_EQ(TrimCharacters(QStringLiteral("''"), QStringLiteral("'")), QString());
}
