// The message-compiler, message-table, XML resource and key-value readers.
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsReaders.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace rcstest;

// Feeds small hand-written files to the line reader and to the reader of each format, then walks
// the resulting list from head to tail to check ids, values and order. The option passed to a
// reader decides the shape of that list: the merge reads here keep file order and the lines
// between entries, while the missing-id, value and format reads hold entries alone. Several tests
// put the parts of an entry back together with FillTemplate, which shows that nothing of the
// source was lost. The RESX tests also cover the way back, from list to file.
class OtherReadersTest : public ::testing::Test {
protected:
    // Passes the text through CrLf before writing it, so tests that depend on exact line ends or
    // bytes call writeFile themselves. The same name gives the same path again within one test.
    QString Write(const char* name, const QByteArray& text)
    {
        const QString path = m_dir.file(name);
        testsupport::writeFile(path, CrLf(text));
        return path;
    }
    // GoogleTest builds a new fixture for each test, so files are not shared between tests.
    testsupport::TempDir m_dir;
};

TEST_F(OtherReadersTest, LinesOfPlainAsciiAreThoseOfDecodedText)
{
    // A plain ASCII file is split from its bytes; with a byte-order mark the same text is
    // decoded first. Both give the same lines.
    auto lines = [](const QString& path) {
        QStringList out;
        RcsLineReader in;
        // A failed open gives a marker line, so it cannot pass for a file without lines.
        if (!in.open(path))
            return QStringList{"<cannot open>"};
        QString raw, trimmed;
        // Joining both forms with a bar lets one comparison cover the line as it stood and its
        // trimmed text.
        while (in.next(raw, trimmed))
            out += raw + u'|' + trimmed;
        return out;
    };
    // Mixes lone CR, lone LF, CR LF and runs of CR before LF, with and without an end on the last
    // line. The last item needs its length of 5 because a plain literal would stop at the zero
    // byte.
    const QByteArray contents[] = {"a\r\n b \r\r\n\r\nc\rd\n\r", "x", "", "\n\n", "a\r", "\r\r\n", "a\r\r\r\nb\n",
                                   QByteArray(" z\0\r\n", 5)};
    for (const QByteArray& text : contents) {
        const QString plain = m_dir.file("plain.rc"), marked = m_dir.file("marked.rc");
        testsupport::writeFile(plain, text);
        testsupport::writeFile(marked, "\xef\xbb\xbf" + text);
        EXPECT_EQ(lines(plain), lines(marked)) << text.toHex().toStdString();
    }
    // The loop above only shows that both paths agree; this fixes what they agree on. CR CR LF
    // ends one line without leaving an empty one, and the raw text keeps its spaces but not the
    // final CR.
    testsupport::writeFile(m_dir.file("plain.rc"), "a\r\r\nb\r\n  c  \r");
    EXPECT_EQ(lines(m_dir.file("plain.rc")), (QStringList{"a|a", "b|b", "  c  |c"}));
}

TEST_F(OtherReadersTest, McMessageOfTwoLinesIsOneValue)
{
    const QString path = Write("a.mc", "MessageIdTypedef=DWORD\n"
                                       "MessageId=0x1\nSymbolicName=MSG_A\nLanguage=English\nFirst line.\nSecond line.\n.\n"
                                       "MessageId=0x2\nLanguage=English\nNo name.\n.\n");
    RcsList list;
    ASSERT_EQ(ReadMcFile(path, RcsOptStringValues, list), 1);
    // The second entry of the file comes first here: MessageId sorts before MSG_A only when case
    // is ignored, since a capital S has a lower code than a small e.
    ASSERT_EQ(list.size(), 2);
    // An entry without a symbolic name is known by its id, not by an empty name.
    EXPECT_EQ(list.head()->strId, "MessageId=0x2");
    EXPECT_EQ(list.tail()->strId, "MSG_A");
    // The lines of the text are joined with a newline, and the single dot that ends the message is
    // not part of the value.
    EXPECT_EQ(list.tail()->strValue, "First line.\nSecond line.");

    RcsList merged;
    ASSERT_EQ(ReadMcFile(path, RcsOptMerge, merged), 1);
    // The header line stays as a verbatim line; the entries carry their templates.
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged.head()->strSource, "MessageIdTypedef=DWORD");
    const RcsLink* a = merged.head()->pNext;
    // Filling the id and value into the template gives back the source entry, down to its closing
    // dot. Unlike the value read above, this list follows the file, so MSG_A comes before the
    // unnamed entry.
    EXPECT_EQ(FillTemplate(a->strDetail, a->strId, a->strValue),
              "MessageId=0x1\nSymbolicName=MSG_A\nLanguage=English\nFirst line.\nSecond line.\n.");
    const RcsLink* b = merged.tail();
    EXPECT_EQ(FillTemplate(b->strDetail, b->strId, b->strValue), "MessageId=0x2\nLanguage=English\nNo name.\n.");
}

TEST_F(OtherReadersTest, McHeaderValueOverSeveralLinesStaysAHeader)
{
    // The second line has an equals sign of its own, yet it belongs to the open parenthesis and
    // must not become an entry.
    const QString path = Write("a.mc", "SeverityNames=(Success=0x0:S\n   Error=0x3:E\n  )\n"
                                       "MessageId=1\nSymbolicName=M\nLanguage=English\nText\n.\n");
    RcsList list;
    ASSERT_EQ(ReadMcFile(path, RcsOptMissingIds, list), 1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.head()->strId, "M");
}

TEST_F(OtherReadersTest, UnrecognisedLineAsksOnce)
{
    // Yes lets the read go on and end with 99 instead of the usual 1; No ends it with -1.
    const struct {
        int answer;
        int result;
    } cases[] = {{IDYES, 99}, {IDNO, -1}};
    for (const auto& c : cases) {
        testsupport::DialogAnswers answers;
        answers.answer(c.answer, "CMessageBoxDialog", "Line #:3");
        const QString path = Write("a.txt", "; comment\n[S]\nbareword\nother bare word\nk=v\n");
        RcsList list;
        EXPECT_EQ(ReadKeyValueFile(path, ";", "=", RcsOptMerge, list), c.result);
        EXPECT_EQ(answers.seen().size(), 1);
        if (c.result == -1) {
            EXPECT_TRUE(list.isEmpty());
        } else {
            // After Yes all five lines are in the list, the comment and both bare lines included.
            EXPECT_EQ(list.size(), 5);
        }
    }
}

TEST_F(OtherReadersTest, ARefusedDisplayReadFreesWhatItHeld)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDNO, "CMessageBoxDialog", "Line #:3");
    // A section and a pair come before the refused third line, so the reader has already taken in
    // content when No arrives, and the list must still end up empty.
    const QString path = Write("a.txt", "[S]\nk=v\nbareword\n");
    RcsList list;
    EXPECT_EQ(ReadKeyValueFile(path, ";", "=", RcsOptSideBySide, list), -1);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(OtherReadersTest, KeyValueLines)
{
    // The prefix runs up to and including the delimiter, so prefix and value together give the raw
    // line again. The key is trimmed but the value keeps its leading space, and delimiters at the
    // start are passed over: "==x=y" has the key x.
    const struct {
        const char* raw;
        const char* delimiter;
        bool ok;
        const char* key;
        const char* value;
        const char* prefix;
    } cases[] = {
        {"Greeting = Hello", "=", true, "Greeting", " Hello", "Greeting ="},
        {"  Key=", "=", true, "Key", "", "  Key="},
        {"a:=b", ":=", true, "a", "b", "a:="},
        {"==x=y", "=", true, "x", "y", "==x="},
        {"bare", "=", false, "", "", ""},
    };
    for (const auto& c : cases) {
        QString key, value, prefix;
        EXPECT_EQ(SplitKeyValueLine(c.raw, c.delimiter, key, value, prefix), c.ok) << c.raw;
        if (!c.ok)
            continue;
        EXPECT_EQ(key, c.key) << c.raw;
        EXPECT_EQ(value, c.value) << c.raw;
        EXPECT_EQ(prefix, c.prefix) << c.raw;
    }
    const QString path = Write("a.ini", "first=0\n[S]\nb=2\na=1\n");
    RcsList list;
    ASSERT_EQ(ReadKeyValueFile(path, ";", "=", RcsOptMissingIds, list), 1);
    EXPECT_EQ(list.head()->strSection, "");   // before the first section
    // In the file b stands before a; the list sorts the keys within their section.
    EXPECT_EQ(list.head()->pNext->strId, "a");
    RcsList display;
    ASSERT_EQ(ReadKeyValueFile(path, ";", "=", RcsOptSideBySide, display), 1);
    QStringList ids;
    for (const RcsLink* p = display.head(); p; p = p->pNext)
        ids += p->strId;
    // A display read keeps the section line as an entry in its place, with the sorted keys of that
    // section after it.
    EXPECT_EQ(ids, (QStringList{"first", "[S]", "a", "b"}));
}

TEST_F(OtherReadersTest, MtxEntries)
{
    const QString path = Write("a.mtx", "Version=1\n[MESSAGES]\nName=A\nMessage=Hello %s\n\nName=B\nMessage=Bye\n"
                                        "Context=Menu\n[STYLES]\nS=1\n");
    RcsList format;
    ASSERT_EQ(ReadMtxFile(path, RcsOptCheckFormat, format), 1);
    ASSERT_EQ(format.size(), 2);
    // Without a context line the message gets the two tabs alone.
    EXPECT_EQ(format.head()->strValue, "Message=Hello %s\t\t");
    // The context line follows the message after two tabs, so both travel as one value. Version
    // and the STYLES section give no entries in this mode.
    EXPECT_EQ(format.tail()->strValue, "Message=Bye\t\tContext=Menu");
    RcsList merge;
    ASSERT_EQ(ReadMtxFile(path, RcsOptMerge, merge), 1);
    QStringList lines;
    // An empty strKind marks a line carried over as it stood, whose text is in strSource; other
    // links are rebuilt from their template.
    for (const RcsLink* p = merge.head(); p; p = p->pNext)
        lines += p->strKind.isEmpty() ? p->strSource : FillTemplate(p->strDetail, p->strId, p->strValue);
    EXPECT_EQ(lines.join('\n'), "Version=1\n[MESSAGES]\nName=A\nMessage=Hello %s\n\nName=B\nMessage=Bye\nContext=Menu\n"
                                "[STYLES]\nS=1");
    RcsList none;
    // Without a [MESSAGES] section the name and message lines are not entries, and the read still
    // succeeds with an empty list.
    const QString without = Write("b.mtx", "Name=A\nMessage=x\n");
    ASSERT_EQ(ReadMtxFile(without, RcsOptMissingIds, none), 1);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(OtherReadersTest, ResxEntries)
{
    // Entries stand in the order b, a, c and the assembly elements in the order Z, A, one of them
    // between entries, so sorting and gathering both show.
    const QString path = Write("a.resx", "<root>\n  <resheader name=\"version\">\n    <value>2.0</value>\n  </resheader>\n"
                                         "  <assembly alias=\"Z\" name=\"Z.dll\" />\n"
                                         "  <data name=\"b\" xml:space=\"preserve\">\n    <value/>\n  </data>\n"
                                         "  <data name=\"a\">\n    <value>x</value>\n    <comment>c</comment>\n  </data>\n"
                                         "  <assembly alias=\"A\" name=\"A.dll\" />\n"
                                         "  <data name=\"c\">\n    <value><![CDATA[1 </value> 2]]></value>\n  </data>\n"
                                         "</root>\n");
    RcsList list;
    ResxText text;
    ASSERT_EQ(ReadResxFile(path, list, text), 1);
    ASSERT_EQ(list.size(), 3);
    // The empty value element ends its own entry: the next entry is not swallowed.
    EXPECT_EQ(list.head()->strId, "<data name=\"a\"");
    EXPECT_EQ(list.head()->strValue, "x");
    EXPECT_EQ(list.head()->strDetail, "<comment>c</comment>");
    EXPECT_EQ(list.head()->pNext->strValue, "");
    // The id ends at the closing quote of the name, and strKind holds the rest of the opening tag,
    // so the two joined give the tag back.
    EXPECT_EQ(list.head()->pNext->strKind, " xml:space=\"preserve\">");
    // The closing tag inside the CDATA section is text and must not end the value.
    EXPECT_EQ(list.tail()->strValue, "<![CDATA[1 </value> 2]]>");
    // Two assembly elements stand sorted after the last resheader.
    EXPECT_TRUE(text.header.endsWith("</resheader>\n  <assembly alias=\"A\" name=\"A.dll\" />\n"
                                     "  <assembly alias=\"Z\" name=\"Z.dll\" />\n"));
    EXPECT_EQ(text.trailer, "</root>\n");
    // Writing uses CR LF and spells the empty element with a space, though the source had none.
    EXPECT_TRUE(ResxSortedText(text, list)
                    .contains("  <data name=\"b\" xml:space=\"preserve\">\r\n    <value />\r\n  </data>\r\n"));

    const QString empty = m_dir.file("empty.resx");
    testsupport::writeFile(empty, {});
    RcsList none;
    // A file of no bytes has a result of its own, 10, apart from the 1 of a normal read.
    EXPECT_EQ(ReadResxFile(empty, none, text), 10);
}

TEST_F(OtherReadersTest, ResxEntriesWrittenInPiecesAreTheWholeText)
{
    // Entries of every shape (empty value, comment, leading element) and text beyond ASCII,
    // a surrogate pair among it, in lists that end within the first piece and far beyond it.
    const QString head = QStringLiteral("<root>\r\n  <resheader name=\"r\" />\r\n");
    const QString tail = QStringLiteral("</root>\r\n");
    for (const int count : {0, 1, 40, 3000}) {
        RcsList list;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            // The three remainders make the shapes overlap: entry 0 has a comment and a leading
            // element, entry 10 an empty value with a comment, and entry 220, reached only by the
            // longest list, all three.
            const QString value = i % 7 == 3 ? QString() : QStringLiteral("Wert \u00e9\u4e2d \U0001F600 ") + n;
            AppendRcsLink(NewRcsLink({}, QStringLiteral("<data name=\"k") + n + u'"', value, QStringLiteral(">"),
                                     i % 5 == 0 ? QStringLiteral("<comment>c</comment>") : QString(),
                                     i % 11 == 0 ? QStringLiteral("<!-- before -->") : QString()),
                          list);
        }
        const QByteArray whole = ResxEntriesText(head, list, tail).toUtf8();
        const QString path = m_dir.file("entries.resx");
        // The path is the same for each count, so passing true must also discard what the round
        // before left there.
        ASSERT_TRUE(WriteResxEntries(path, head, list, tail, true)) << count;
        EXPECT_TRUE(testsupport::readFile(path) == whole) << count;
        // Not rewritten: a file with text is added to.
        ASSERT_TRUE(WriteResxEntries(path, head, list, tail, false)) << count;
        EXPECT_TRUE(testsupport::readFile(path) == whole + whole) << count;
    }
    RcsList none;
    // A missing folder is not created; the write reports failure.
    EXPECT_FALSE(WriteResxEntries(m_dir.file("no/such/folder/x.resx"), head, none, tail, true));
}

} // namespace
