// The compare and its report, the merge and extract drivers and their writers: the rules of
// each, on small files made for the case.
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsSourceText.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/text/TextFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>

#include <random>

#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using namespace rcstest;

constexpr std::uint32_t kDialog = RcsOptEvenQuotesOk | RcsOptResxUtf8Copy;

class CompareMergeTest : public ::testing::Test {
protected:
    QString Write(const char* name, const QByteArray& text, bool crlf = true)
    {
        const QString path = m_dir.file(name);
        testsupport::writeFile(path, crlf ? CrLf(text) : text);
        return path;
    }
    int Compare(const QString& one, const QString& two, std::uint32_t option)
    {
        return CompareResourceFiles(one, two, ";", "=", "%", {}, m_out, option | kDialog);
    }
    int Merge(const QString& reference, const QString& target, std::uint32_t option)
    {
        return MergeResourceFiles(reference, target, ";", "=", m_out, option | kDialog);
    }
    QString Output() const { return QString::fromUtf8(testsupport::readFile(m_out)); }

    FixedClock m_clock;
    testsupport::TempDir m_dir;
    QString m_out = m_dir.file("out.txt");
};

TEST_F(CompareMergeTest, SpecifierExtraction)
{
    const struct {
        const char* text;
        const char* specifiers;
    } cases[] = {
        {"Save %s? %d%% done", "%s%d"},
        {"%1!d! of %2", "%1!d!%2"},
        {"%-10.3lf", "%-10.3lf"},
        {"%I64u bytes, %Iu", "%I64u%I"},   // a lone "I" is the conversion
        {"%.x and %:a", "%x%:a"},
        {"100%", ""},
        {"%%s", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractPrintfSpecifiers(c.text, '%'), c.specifiers) << c.text;
    EXPECT_EQ(ExtractPairedSpecifiers("{0} of {{1}} and {1:N2}", '{', '}'), "{0}{1:N2}");
    EXPECT_EQ(CompareFormatSpecifiers("%", "\"%s here\"", "\"here %s\""), "");
    EXPECT_EQ(CompareFormatSpecifiers("%", "\"%s\"", "\"%d\""), "[%s] vs. [%d]");
    EXPECT_EQ(CompareFormatSpecifiers("{}", "{0} {1}", "{1} {0}"), "[{0}{1}] vs. [{1}{0}]");
    const struct {
        const char* a;
        const char* b;
        bool evenOk;
        const char* text;
    } quotes[] = {
        {"\"a\"", "\"\"a\"\"", true, ""},
        {"\"a\"", "\"\"a\"\"", false, "[2] vs. [4]"},
        {"\"\"\"", "\"\"", true, "[3] vs. [2]"},
    };
    for (const auto& q : quotes)
        EXPECT_EQ(CompareQuoteCounts(q.a, q.b, q.evenOk), q.text) << q.a;
}

TEST_F(CompareMergeTest, InputErrorsComeBeforeAnyFile)
{
    const QString a = Write("a.rc", "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n");
    const struct {
        QString one, two, out;
        int result;
    } cases[] = {
        {"", a, m_out, 11},
        {a, "", m_out, 21},
        {a, a, "", 10},
        {m_dir.file("none.rc"), a, m_out, -1},
        {a, m_dir.file("none.rc"), m_out, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareResourceFiles(c.one, c.two, ";", "=", "%", {}, c.out, RcsOptMissingIds | kDialog), c.result);
    EXPECT_FALSE(QFile::exists(m_out));
}

TEST_F(CompareMergeTest, IdenticalScriptsGiveTheHeadOnly)
{
    const QString a = Write("a.rc", "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n");
    EXPECT_EQ(Compare(a, a, RcsOptMissingIds), 0);
    const QString rule = QString(77, '=');
    const QString head = rule + "\n" + FixedClock::kText + "\nComparing " + a + " (aka RCS1)\nand " + a
                         + " (aka RCS2)\n\tTo Detect Missing Resource ID\n" + rule + "\n\n\n";
    EXPECT_EQ(Output(), head);
    // A second compare into the same file appends a second report.
    EXPECT_EQ(Compare(a, a, RcsOptMissingIds), 0);
    EXPECT_EQ(Output(), head + head);
}

TEST_F(CompareMergeTest, AnUnreadableFirstScriptIsAnError)
{
    const QString a = Write("a.rc", "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n");
    QDir().mkdir(m_dir.file("folder.rc"));
    EXPECT_EQ(Compare(m_dir.file("folder.rc"), a, RcsOptMissingIds), 10);
}

TEST_F(CompareMergeTest, ReportEntries)
{
    const QString one = Write("1.rc", "IDD_ONLY DIALOG 0,0,1,1\nBEGIN\n  PUSHBUTTON \"Go\",IDC_GO,1,2,3,4\nEND\n"
                                      "STRINGTABLE\nBEGIN\n IDS_A \"Hallo %s\"\n IDS_Q \"\"\"x\"\n IDS_CASE \"abc\"\nEND\n");
    const QString two = Write("2.rc", "STRINGTABLE\nBEGIN\n IDS_A \"Hello %d\"\n IDS_Q \"\"\"\"x\"\n IDS_CASE \"ABC\"\n"
                                      " IDS_NEW \"new\"\n IDS_NEWF \"new %s\"\nEND\n");
    EXPECT_EQ(Compare(one, two, RcsOptMissingIds), 1);
    // A dialog only in Rcs #1 is reported control by control, without its header.
    EXPECT_TRUE(Output().contains("Only in RC1: (Section:DIALOG:IDD_ONLY)\nDIALOG:IDD_ONLY\tIDC_GO\t\"Go\"\tPUSHBUTTON\t\n\n"));
    EXPECT_FALSE(Output().contains("_DIALOG_HEADER"));
    EXPECT_TRUE(Output().contains("Only in RC2: (Id:IDS_NEWF)\nSTRING\tIDS_NEWF\t\"new %s\"\tSTRING\t\n\n"));
    QFile::remove(m_out);

    EXPECT_EQ(Compare(one, two, RcsOptCheckFormat), 1);
    EXPECT_TRUE(Output().contains("Diff Format found: RC1 vs RC2:\tSTRING\tIDS_A\nBad Formats:\t[%s] vs. [%d]\n"
                                  "RC#1:\t\"Hallo %s\"\nRC#2:\t\"Hello %d\"\n\n"));
    EXPECT_TRUE(Output().contains("Different # of double-quotes:\t[4] vs. [5]\n"));
    // In the format check a string only in Rcs #2 is reported only with a specifier.
    EXPECT_TRUE(Output().contains("IDS_NEWF"));
    EXPECT_FALSE(Output().contains("IDS_NEW\t"));
    QFile::remove(m_out);

    EXPECT_EQ(Compare(one, two, RcsOptStringValues), 1);
    EXPECT_TRUE(Output().contains("Diff Value found: RC1 vs RC2:\nSTRING\tIDS_A\tSTRING\t\n\"Hallo %s\"\n\"Hello %d\"\n\n"));
    // Values that differ in case only are the same.
    EXPECT_FALSE(Output().contains("IDS_CASE"));
}

TEST_F(CompareMergeTest, ResxPairWithOtherVersionsWarnsOnceAndReports)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDOK, "CMessageBoxDialog", "have a different version format.");
    const QString one = Write("1.resx", "<root>\n<resheader name=\"version\"><value>1.0</value></resheader>\n"
                                        "<data name=\"a\"><value>x</value></data>\n</root>\n");
    const QString two = Write("2.resx", "<root>\n<resheader name=\"version\"><value>2.0</value></resheader>\n"
                                        "<data name=\"b\"><value>y</value></data>\n</root>\n");
    EXPECT_EQ(Compare(one, two, RcsOptMissingIds), 1);
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(Output().contains("Only in RC1:"));
    EXPECT_TRUE(QFile::exists(m_dir.file("1_utf8.resx")));
}

TEST_F(CompareMergeTest, ResxCopyNeverReplacesAnotherFileUnasked)
{
    const QString one = Write("1.resx", "<root>\n<data name=\"a\"><value>x</value></data>\n</root>\n");
    const QString copy = m_dir.file("1_utf8.resx");
    testsupport::writeFile(copy, "someone else's file");
    {
        testsupport::DialogAnswers answers;
        answers.answer(IDNO, "CMessageBoxDialog", "already exists");
        EXPECT_EQ(Compare(one, one, RcsOptMissingIds), 0);
        EXPECT_EQ(testsupport::readFile(copy), "someone else's file");
    }
    testsupport::DialogAnswers answers;
    answers.answer(IDYES, "CMessageBoxDialog", "already exists");
    EXPECT_EQ(Compare(one, one, RcsOptMissingIds), 0);
    EXPECT_TRUE(testsupport::readFile(copy).startsWith("<root>"));
    // The copy that is there now is the one this run would write: no question any more.
    EXPECT_EQ(Compare(one, one, RcsOptMissingIds), 0);
}

TEST_F(CompareMergeTest, RcMergeKeepsTheReferenceOrder)
{
    const QString reference = Write("en.rc", "STRINGTABLE\nBEGIN\n IDS_Z \"Zed\"\n IDS_A \"A\"\n IDS_M \"Em\"\nEND\n");
    const QString target = Write("de.rc", "STRINGTABLE\nBEGIN\n IDS_A \"Ah\"\n IDS_Z \"Zett\"\n IDS_OLD \"Alt\"\nEND\n");
    EXPECT_EQ(Merge(reference, target, RcsOptMerge), 1);
    EXPECT_TRUE(Output().endsWith("STRINGTABLE\r\nBEGIN\r\n"
                                  "    IDS_Z                     \"Zett\"\r\n"
                                  "    IDS_A                     \"Ah\"\r\n"
                                  "    IDS_M                     \"Em\"\r\n"
                                  "END\r\n"));
    QFile::remove(m_out);
    EXPECT_EQ(Merge(reference, target, RcsOptMerge | RcsOptRcs1Extras), 1);
    EXPECT_TRUE(Output().endsWith("    IDS_M                     \"Em\"\r\n    IDS_OLD                   \"Alt\"\r\nEND\r\n"));
    // Merging twice into one file appends a second block.
    EXPECT_EQ(Merge(reference, target, RcsOptMerge | RcsOptRcs1Extras), 1);
    EXPECT_EQ(Output().count("STRINGTABLE\r\nBEGIN"), 2);
}

TEST_F(CompareMergeTest, StringAndMenuLines)
{
    EXPECT_EQ(FormatStringLine(QString(25, 'I'), "\"t\""), "    " + QString(25, 'I') + " \"t\"");
    EXPECT_EQ(FormatStringLine(QString(26, 'I'), "\"t\""), "    " + QString(26, 'I') + "\n" + QString(30, ' ') + "\"t\"");
    const QString item = FormatMenuItem("MENUITEM", "\"&Clear\"", "ID_CLEAR", "^&File^&Recent", "MENU:IDR_M", "// add");
    EXPECT_EQ(item, QString("    MENUITEM \"&Clear\",").leftJustified(44) + QString("ID_CLEAR").leftJustified(36)
                        + "// add under POPUP \"&File\" -> POPUP \"&Recent\"");
    EXPECT_TRUE(FormatMenuItem("MENUITEM", "\"x\"", "ID_X", "", "MENU:IDR_M", "//").endsWith("ID_X" + QString(32, ' ') + "// under MENU:IDR_M"));
}

TEST_F(CompareMergeTest, ExtractOfIdenticalFilesWritesNothing)
{
    const QByteArray files[][2] = {
        {"a.rc", "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n"},
        {"a.mc", "MessageId=1\nSymbolicName=M\nLanguage=English\nText\n.\n"},
        {"a.ini", "[S]\nk=v\n"},
        {"a.mtx", "[MESSAGES]\nName=A\nMessage=x\n"},
        {"a.resx", "<root>\n<data name=\"a\"><value>x</value></data>\n</root>\n"},
    };
    for (const auto& f : files) {
        const QString path = Write(f[0].constData(), f[1]);
        EXPECT_EQ(Merge(path, path, RcsOptExtract | RcsOptRcs1Extras), 0) << f[0].constData();
        EXPECT_FALSE(QFile::exists(m_out)) << f[0].constData();
    }
}

TEST_F(CompareMergeTest, KeyValueMergeKeepsLinesAndSections)
{
    const QString reference = Write("en.ini", "; strings\n[A]\nTitle=Tool\nEmpty=\n\n[B]\nk=v\n");
    const QString target = Write("de.ini", "[a]\ntitle=Werkzeug\n[B]\nk=w\n[Only]\nx=1\n");
    EXPECT_EQ(Merge(reference, target, RcsOptMerge | RcsOptRcs1Extras), 1);
    // The key keeps its delimiter with an empty value; a section only the target has comes
    // with its section line; keys match ignoring case.
    EXPECT_TRUE(Output().endsWith("; strings\r\n[A]\r\nTitle=Werkzeug\r\nEmpty=\r\n\r\n[B]\r\nk=w\r\n[Only]\r\nx=1\r\n\r\n"))
        << qPrintable(Output());
    QFile::remove(m_out);
    // Extract: a key only in the reference, without its section line when both have it.
    const QString more = Write("en2.ini", "[A]\nTitle=Tool\nNew=1\n[C]\nc=3\n");
    EXPECT_EQ(Merge(more, target, RcsOptExtract), 1);
    EXPECT_TRUE(Output().endsWith("=\r\nNew=1\r\n[C]\r\nc=3\r\n\r\n")) << qPrintable(Output());
    QFile::remove(m_out);
    // Each section line of the target takes away one of the reference's of that text (ignoring
    // case), the first still there: a third [A] stays.
    const QString repeated = Write("en3.ini", "[A]\n[a]\nz=1\n[A]\ny=2\n[D]\n");
    const QString twice = Write("de3.ini", "[a]\n[A]\n");
    EXPECT_EQ(Merge(repeated, twice, RcsOptExtract), 1);
    EXPECT_TRUE(Output().endsWith("=\r\nz=1\r\n[A]\r\ny=2\r\n[D]\r\n\r\n")) << qPrintable(Output());
}

TEST_F(CompareMergeTest, KeyValueLinesAreWrittenAsKeyDelimiterAndValue)
{
    // The key trimmed, the delimiter, then the value with the blanks it had after the delimiter,
    // whatever blanks stood around the key in either file.
    const struct {
        const char* reference;
        const char* target;
        const char* line;
    } cases[] = {
        {"k2 = World", "k2 = Welt", "k2= Welt"},
        {"k2=World", "  k2   =Welt", "k2=Welt"},
        {"  k2  =  World", "k2=Welt", "k2=Welt"},
        {"k2 = World", "k2 =  Welt ", "k2=  Welt"},
    };
    for (const auto& c : cases) {
        const QString reference = Write("en.ini", QByteArray("[S]\n") + c.reference + "\nk3 = only here\n");
        const QString target = Write("de.ini", QByteArray("[S]\n") + c.target + "\n");
        QFile::remove(m_out);
        EXPECT_EQ(Merge(reference, target, RcsOptMerge), 1) << c.reference;
        EXPECT_TRUE(Output().contains("\r\n[S]\r\n" + QString::fromLatin1(c.line) + "\r\nk3= only here\r\n"))
            << c.reference << " / " << c.target << "\n" << qPrintable(Output());
    }
}

TEST_F(CompareMergeTest, McEntriesWithoutSymbolicNameMergeByTheirId)
{
    const QString reference = Write("en.mc", "MessageId=0x1\nLanguage=English\nHello.\n.\n");
    const QString target = Write("de.mc", "MessageId=0x1\nLanguage=German\nHallo.\n.\n");
    EXPECT_EQ(Merge(reference, target, RcsOptMerge), 1);
    EXPECT_TRUE(Output().endsWith("MessageId=0x1\r\nLanguage=English\r\nHallo.\r\n.\r\n\r\n")) << qPrintable(Output());
}

TEST_F(CompareMergeTest, ProcessedFilesFollowOneRule)
{
    // _1 is Rcs #1 (the target), _2 the reference, for every format.
    const struct {
        const char* reference;
        const char* target;
        const char* name;
    } files[] = {
        {"STRINGTABLE\nBEGIN\n IDS_A \"REF\"\nEND\n", "STRINGTABLE\nBEGIN\n IDS_A \"TGT\"\nEND\n", "p.rc"},
        {"[S]\nREF=1\n", "[S]\nTGT=1\n", "p.ini"},
    };
    for (const auto& f : files) {
        const QString name = QString::fromLatin1(f.name);
        const QString reference = Write(("en" + name).toLatin1().constData(), f.reference);
        const QString target = Write(("de" + name).toLatin1().constData(), f.target);
        m_out = m_dir.file("o" + name);
        Merge(reference, target, RcsOptMerge | RcsOptRcs1Extras);
        EXPECT_TRUE(testsupport::readFile(GetProcessedFileName1(m_out)).contains("TGT")) << f.name;
        EXPECT_TRUE(testsupport::readFile(GetProcessedFileName2(m_out)).contains("REF")) << f.name;
    }
}

TEST_F(CompareMergeTest, TheSideBySideFilesAreWrittenOneInputAtATimeAndOnlyWhenBothCanBeRead)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"p.ini", "[S]\nFIRST=1\n", "[S]\nSECOND=1\n"},
        {"p.rc", "STRINGTABLE\nBEGIN\n IDS_A \"FIRST\"\nEND\n", "STRINGTABLE\nBEGIN\n IDS_A \"SECOND\"\nEND\n"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString first = Write(("a" + name).toLatin1().constData(), c.first);
        const QString second = Write(("b" + name).toLatin1().constData(), c.second);
        m_out = m_dir.file("o" + name);
        EXPECT_EQ(CompareResourceFiles(first, second, ";", "=", "%", {}, m_out, RcsOptSideBySide), RcsReadOk) << c.name;
        EXPECT_TRUE(testsupport::readFile(GetProcessedFileName1(m_out)).contains("FIRST")) << c.name;
        EXPECT_TRUE(testsupport::readFile(GetProcessedFileName2(m_out)).contains("SECOND")) << c.name;
        QFile::remove(GetProcessedFileName1(m_out));
        QFile::remove(GetProcessedFileName2(m_out));
        // A second input that cannot be read: no processed file of the first stays behind.
        const QString unreadable = m_dir.file("folder" + name);
        QDir().mkpath(unreadable);
        EXPECT_EQ(CompareResourceFiles(first, unreadable, ";", "=", "%", {}, m_out, RcsOptSideBySide), RcsReadCannotOpen)
            << c.name;
        EXPECT_FALSE(QFile::exists(GetProcessedFileName1(m_out))) << c.name;
        EXPECT_FALSE(QFile::exists(GetProcessedFileName2(m_out))) << c.name;
    }
}

TEST_F(CompareMergeTest, SourceTextTakesOutTheCrOfEachCrLf)
{
    struct Case {
        QByteArray bytes;
        QString text;
        bool crlf;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n", true},
        {"a\nb\n", "a\nb\n", false},
        {"a\r\r\nb", "a\r\nb", true},         // only the CR right before the LF goes
        {"a\rb", "a\rb", true},                  // no line feed: CR LF is written
        {"a\r\nb\nc\r", "a\nb\nc\r", true},      // mixed: CR LF wins
        {QByteArray("a\0b\r\n", 5), QString("a") + QChar(0) + "b\n", true},
        {"\xef\xbb\xbf\xc3\xa4\r\n\xc3\xa4", "\u00e4\n\u00e4", true},
        {QByteArray("\xff\xfe" "a\0\r\0\n\0", 8), "a\n", true},
    };
    for (const Case& c : cases) {
        const QString path = Write("source.txt", c.bytes, false);
        RcsSourceText source;
        ASSERT_TRUE(ReadRcsSourceText(path, source));
        EXPECT_EQ(source.text, c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(source.crlf, c.crlf) << c.bytes.toHex().toStdString();
    }
}

TEST_F(CompareMergeTest, CrLfAppendedAsTheWholeTextWouldBe)
{
    for (const QString& text : {QString(), QString("\n"), QString("\r\n"), QString("\r"), QString("a\nb\r\nc\n\n"),
                                QString("\n\r\n\r\r\n\n"), QString("a")}) {
        QString out = QStringLiteral("x\r");
        AppendCrLf(out, text);
        EXPECT_EQ(out, QStringLiteral("x\r") + ToCrLf(text)) << text.toStdString();
    }
}

TEST_F(CompareMergeTest, OutputInPiecesWritesWhatOneWriteWould)
{
    // CR LF pairs, lone CRs and LFs, letters outside the code page and surrogate pairs in a
    // random row, long enough for several pieces: a piece that ended inside a pair would show.
    const QStringList tokens{"a", "b", "\r\n", "\r", "\n", "\u4e2d", QString::fromUcs4(U"\U0001F600")};
    std::mt19937 random(5);
    QString whole;
    while (whole.size() < 900000)
        whole += tokens[int(random() % tokens.size())];
    for (const bool crlf : {false, true}) {
        for (const bool rewrite : {false, true}) {
            const QString one = m_dir.file("one.txt"), pieces = m_dir.file("pieces.txt");
            testsupport::writeFile(one, "old\n");
            testsupport::writeFile(pieces, "old\n");
            ASSERT_TRUE(AppendAnsiText(one, whole, crlf, rewrite));
            RcsAnsiOutput out(pieces, crlf, rewrite);
            // Text added a character at a time, so that a piece could end at any one of them.
            for (const QChar c : whole)
                out += QString(c);
            ASSERT_TRUE(out.finish());
            EXPECT_EQ(testsupport::readFile(pieces), testsupport::readFile(one)) << crlf << rewrite;
            EXPECT_GT(testsupport::readFile(one).size(), 2 << 18);   // written in several pieces
        }
    }
    // Nothing added still makes the file; a folder in the way is an error.
    RcsAnsiOutput empty(m_dir.file("empty.txt"), true, false);
    EXPECT_TRUE(empty.finish());
    EXPECT_TRUE(QFile::exists(m_dir.file("empty.txt")));
    QDir().mkpath(m_dir.file("folder"));
    RcsAnsiOutput blocked(m_dir.file("folder"), true, false);
    blocked += QStringLiteral("x\n");
    EXPECT_FALSE(blocked.finish());
}

TEST_F(CompareMergeTest, LargeOutputsAreWrittenAsOneEncodingOfTheWholeText)
{
    // Surrogate pairs, lone surrogates and letters outside ASCII in a random row, long enough
    // for many pieces: a pair split between two pieces would be written as two replacements.
    const QStringList tokens{"a", "\r\n", "\u00e4", "\u4e2d", QString::fromUcs4(U"\U0001F600"), QString(QChar(0xD800)),
                             QString(QChar(0xDC00))};
    std::mt19937 random(9);
    for (const TextEncoding encoding : {TE_UTF8, TE_UTF16LE, TE_UTF16BE}) {
        for (const bool withBom : {false, true}) {
            QString text;
            const qsizetype size = 100000 + qsizetype(random() % 100000);
            while (text.size() < size)
                text += tokens[int(random() % tokens.size())];
            const QString path = m_dir.file("large.txt");
            // Written anew, then appended to (no second mark).
            testsupport::writeFile(path, "old");
            ASSERT_TRUE(WriteRcsOutput(path, encoding, withBom, text, true));
            // Compared as a whole: a difference in megabytes of bytes is not printed.
            EXPECT_TRUE(testsupport::readFile(path) == EncodeText(encoding, text, withBom)) << encoding << withBom;
            ASSERT_TRUE(WriteRcsOutput(path, encoding, withBom, text, false));
            EXPECT_TRUE(testsupport::readFile(path) == EncodeText(encoding, text, withBom) + EncodeText(encoding, text, false))
                << encoding << withBom;
        }
    }
}

TEST_F(CompareMergeTest, AFullDiskFailsALargeOutput)
{
    const QString folder = m_dir.file("small");
    QDir().mkpath(folder);
    testsupport::SmallFileSystem disk(folder, 256 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    // Outputs of random sizes well within the room there is or well beyond it, so that the
    // disk fills up in a different piece of each; what fits is written whole.
    std::mt19937 random(13);
    for (int round = 0; round < 16; ++round) {
        const QString path = folder + QStringLiteral("/out%1.resx").arg(round);
        const TextEncoding encoding = round % 4 < 2 ? TE_UTF8 : TE_UTF16LE;
        const bool fits = round % 2 == 0;
        const qsizetype bytes = fits ? qsizetype(20000 + random() % 130000) : qsizetype(300000 + random() % 300000);
        const QString text(bytes / (encoding == TE_UTF8 ? 1 : 2), u'x');
        EXPECT_EQ(WriteRcsOutput(path, encoding, false, text, true), fits) << bytes;
        if (fits) {
            EXPECT_TRUE(testsupport::readFile(path) == EncodeText(encoding, text, false));
        }
        QFile::remove(path);
        // The same for a RESX text written a run of entries at a time.
        RcsList list;
        for (qsizetype made = 0; made < bytes; made += 60)
            AppendRcsLink(NewRcsLink({}, QStringLiteral("<data name=\"%1\"").arg(made), QStringLiteral("v"), ">"), list);
        const QByteArray whole = ResxEntriesText({}, list, {}).toUtf8();
        EXPECT_EQ(WriteResxEntries(path, {}, list, {}, true), fits) << whole.size();
        if (fits) {
            EXPECT_TRUE(testsupport::readFile(path) == whole);
        }
        QFile::remove(path);
    }
}

TEST_F(CompareMergeTest, OutputsAreTheUsersAloneAndNeverFollowALink)
{
    const QString reference = Write("en.rc", "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n");
    const QString target = Write("de.rc", "STRINGTABLE\nBEGIN\n IDS_A \"b\"\nEND\n");
    ASSERT_EQ(Merge(reference, target, RcsOptMerge), 1);
    for (const QString& path : {m_out, GetProcessedFileName1(m_out), GetProcessedFileName2(m_out)}) {
        struct stat st {};
        ASSERT_EQ(::stat(plat::encodePath(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u) << qPrintable(path);
    }
    // An output name planted as a link to another file: nothing is written there.
    const QString victim = Write("victim.txt", "keep");
    const QString planted = m_dir.file("planted.txt");
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_EQ(MergeResourceFiles(reference, target, ";", "=", planted, RcsOptMerge | kDialog), 10);
    EXPECT_EQ(testsupport::readFile(victim), CrLf("keep"));
}

} // namespace
