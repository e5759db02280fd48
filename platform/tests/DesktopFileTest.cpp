/*
 * Checks writing and reading of desktop entries against exact text and by round trip. Exec lines
 * are tested alone first: desktopExecLine joins a program and its arguments into one line, and
 * parseDesktopExecLine splits it back into words. The file tests then go through writeDesktopFile
 * and readDesktopFile in a temporary folder of their own and compare entries with expectSameEntry.
 * Hand-written text covers spellings that other programs use, and a failed file call must return
 * false with a message.
 */
#include "platform/DesktopFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// EXPECT rather than ASSERT lets one run report each field that differs. A field added to
// DesktopEntry goes unchecked in the round trips below until it is compared here too.
void expectSameEntry(const plat::DesktopEntry& a, const plat::DesktopEntry& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.icon, b.icon);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.arguments, b.arguments);
    EXPECT_EQ(a.workingDir, b.workingDir);
    EXPECT_EQ(a.mimeTypes, b.mimeTypes);
    EXPECT_EQ(a.noDisplay, b.noDisplay);
    EXPECT_EQ(a.url, b.url);
}

} // namespace

// Quoting has two layers, which parsing undoes in reverse order. Inside double quotes a backslash
// goes before a quote, backtick, dollar or backslash; then the value is escaped as a string, which
// doubles each backslash. So C:\dir becomes C:\\dir inside the quotes and C:\\\\dir in the file.
TEST(DesktopFile, ExecLineQuotesEscapesAndRoundTrips)
{
    struct Case {
        QString program;
        QStringList arguments;
        QString expected;   // as it stands after "Exec=" in the file
        const char* why;
    };
    const QString prog = QStringLiteral("/usr/bin/prog");
    // A percent sign is doubled unless the whole argument is a field code: %f stays %f, while 100%
    // becomes 100%% and --file=%f becomes --file=%%f. A newline or tab gets the string layer
    // alone, so it shows as a single backslash and a letter.
    const Case cases[] = {
        {prog, {QStringLiteral("-x"), QStringLiteral("%f")}, QStringLiteral("/usr/bin/prog -x %f"),
         "plain words and a field code"},
        {QStringLiteral("/opt/My App/prog"), {QStringLiteral("%F")}, QStringLiteral("\"/opt/My App/prog\" %F"),
         "space in the program"},
        {prog, {QStringLiteral("%u"), QStringLiteral("%U")}, QStringLiteral("/usr/bin/prog %u %U"),
         "URL field codes"},
        {prog, {QStringLiteral("a\"b")}, QStringLiteral(R"(/usr/bin/prog "a\\"b")"),
         "quote: escaped in quotes, then the backslash escaped as a string"},
        {prog, {QStringLiteral("$HOME")}, QStringLiteral(R"(/usr/bin/prog "\\$HOME")"), "dollar"},
        {prog, {QStringLiteral("C:\\dir")}, QStringLiteral(R"(/usr/bin/prog "C:\\\\dir")"), "backslash"},
        {prog, {QStringLiteral("`id`")}, QStringLiteral(R"(/usr/bin/prog "\\`id\\`")"), "backticks"},
        {prog, {QStringLiteral("it's")}, QStringLiteral(R"(/usr/bin/prog "it's")"), "single quote"},
        {prog, {QStringLiteral("100%")}, QStringLiteral("/usr/bin/prog 100%%"), "literal percent"},
        {prog, {QStringLiteral("--file=%f")}, QStringLiteral("/usr/bin/prog --file=%%f"),
         "a field code inside a word is text"},
        {prog, {QStringLiteral("%f x")}, QStringLiteral("/usr/bin/prog \"%%f x\""), "quoted text with percent"},
        {QStringLiteral("/bin/%F"), {}, QStringLiteral("/bin/%%F"), "the program is never a field code"},
        {prog, {QStringLiteral("")}, QStringLiteral("/usr/bin/prog \"\""), "empty argument stays one"},
        {prog, {QStringLiteral("a\nb"), QStringLiteral("c\td")}, QStringLiteral(R"(/usr/bin/prog "a\nb" "c\td")"),
         "newline and tab"},
        {prog, {QStringLiteral("\u00dcn\u00efc\u00f8d\u00e9 \u30d5\u30a1\u30a4\u30eb")},
         QStringLiteral("/usr/bin/prog \"\u00dcn\u00efc\u00f8d\u00e9 \u30d5\u30a1\u30a4\u30eb\""), "non-ASCII"},
        {prog, {QStringLiteral("a\" -OUT:\"x")}, QStringLiteral(R"(/usr/bin/prog "a\\" -OUT:\\"x")"),
         "a file name that tries to close the quotes stays one argument"},
        {prog, {QStringLiteral(";rm -rf ~|&<>*?#()")}, QStringLiteral("/usr/bin/prog \";rm -rf ~|&<>*?#()\""),
         "shell characters are quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString line = plat::desktopExecLine(c.program, c.arguments);
        EXPECT_EQ(line, c.expected);
        QStringList words;
        // ASSERT leaves the test at the first line that does not parse, as its words would mean
        // nothing.
        ASSERT_TRUE(plat::parseDesktopExecLine(line, words));
        // The program is word 0. Comparing the lists also catches an empty argument that got lost
        // and a doubled percent sign that was not halved.
        EXPECT_EQ(words, QStringList{c.program} + c.arguments);
    }
}

TEST(DesktopFile, ParsesExecLinesOfOtherWriters)
{
    struct Case {
        QString exec;
        bool ok;
        QStringList words;
        const char* why;
    };
    // String escapes are undone before the line is split. So \s turns into a blank that separates
    // words, and just prog is left. In "a\\x" the first pass leaves a\x, where the backslash stays
    // because x needs no escape. In "a\\" it leaves \", an escaped quote, so the quoted part has
    // no end.
    const Case cases[] = {
        {QStringLiteral("  prog   a \t b  "), true, {"prog", "a", "b"}, "runs of blanks"},
        {QStringLiteral("prog \"a\"b"), true, {"prog", "ab"}, "quoted part joined to the word"},
        {QStringLiteral(R"(prog "a\\x")"), true, {"prog", "a\\x"}, "a backslash before another character is itself"},
        {QStringLiteral("prog \\s"), true, {"prog"}, "\\s is a space"},
        {QStringLiteral("prog \"unterminated"), false, {}, "unclosed quote"},
        {QStringLiteral(R"(prog "a\\")"), false, {}, "the closing quote is escaped"},
        {QStringLiteral(""), true, {}, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Filled beforehand so the comparison shows that the parser replaces old contents, also on
        // failure: the rows with ok false expect an empty list.
        QStringList words{QStringLiteral("stale")};
        EXPECT_EQ(plat::parseDesktopExecLine(c.exec, words), c.ok);
        EXPECT_EQ(words, c.words);
    }
}

TEST(DesktopFile, WrittenFileReadsBackEqual)
{
    testsupport::TempDir dir;
    plat::DesktopEntry entry;
    entry.name = QStringLiteral("Compare \u00e9l\u00e8ves");
    // The reader skips blanks after the equals sign, so the leading ones survive only if the
    // writer escapes them. The semicolon is ordinary text here, unlike in the MIME type list.
    entry.comment = QStringLiteral("  leading blanks; a\\b\ttab");
    entry.icon = QStringLiteral("/opt/icons/app.png");
    entry.program = QStringLiteral("/opt/Zandrel App/Zandrel");
    entry.arguments = {QStringLiteral("-left"), QStringLiteral("a\" -OUT:\"x"), QStringLiteral("%F")};
    entry.workingDir = QStringLiteral("/home/u/my files");
    // A semicolon separates list items, so the one inside odd;type has to be escaped; otherwise
    // three types would be read back instead of two.
    entry.mimeTypes = {QStringLiteral("text/plain"), QStringLiteral("odd;type")};
    entry.noDisplay = true;

    const QString path = dir.file(QStringLiteral("zandrel.desktop"));
    QString error;
    ASSERT_TRUE(plat::writeDesktopFile(path, entry, &error)) << error.toStdString();
    // The group header has to start at byte 0, with no comment or byte order mark before it.
    EXPECT_TRUE(readFile(path).startsWith("[Desktop Entry]\n"));

    plat::DesktopEntry back;
    ASSERT_TRUE(plat::readDesktopFile(path, back, &error)) << error.toStdString();
    expectSameEntry(back, entry);

    plat::DesktopEntry link;
    link.type = QStringLiteral("Link");
    link.name = QStringLiteral("Help");
    link.url = QStringLiteral("https://example.invalid/help?a=1&b=2");
    // Goes to the same path, so replacing an existing entry is covered as well.
    ASSERT_TRUE(plat::writeDesktopFile(path, link));
    // back still holds the application entry, so equality with link also needs the reader to reset
    // fields the file does not set, such as program and mimeTypes.
    ASSERT_TRUE(plat::readDesktopFile(path, back));
    expectSameEntry(back, link);
    // Hidden files are listed too, as a leftover with a leading dot would otherwise go unseen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zandrel.desktop"})
        << "no temporary file is left beside it";
}

TEST(DesktopFile, ValuesCannotAddKeysOrGroups)
{
    testsupport::TempDir dir;
    plat::DesktopEntry entry;
    // Written raw, these line breaks would give further Exec keys and a new group. They have to be
    // escaped so that the whole name stays on one line.
    entry.name = QStringLiteral("x\nExec=/bin/evil\n[Desktop Action a]\nExec=/bin/evil");
    entry.program = QStringLiteral("/usr/bin/prog");
    entry.arguments = {QStringLiteral("a\nExec=/bin/evil")};
    const QString path = dir.file(QStringLiteral("a.desktop"));
    ASSERT_TRUE(plat::writeDesktopFile(path, entry));

    // Looks at the raw lines, since reading the file back could pass over a stray line and hide
    // it.
    const QList<QByteArray> lines = readFile(path).split('\n');
    int execLines = 0;
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.startsWith("[Desktop Action"));
        execLines += line.startsWith("Exec=") ? 1 : 0;
    }
    // The one line is the entry's own program. The values hold the text Exec=/bin/evil three
    // times, but it may not begin a line.
    EXPECT_EQ(execLines, 1);
    plat::DesktopEntry back;
    ASSERT_TRUE(plat::readDesktopFile(path, back));
    // The line breaks must come back, so dropping or replacing them on writing would fail here.
    expectSameEntry(back, entry);
}

TEST(DesktopFile, ReadsFilesOfOtherWriters)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("other.desktop"));
    // The byte order mark must go before the header can match, and the CR before the last argument
    // can equal %f. Name[de] is a different key from Name. The action group repeats Name and Exec
    // later, so a reader that ignored groups would end with New Window.
    writeFile(path,
              "\xef\xbb\xbf[Desktop Entry]\r\n"
              "# made elsewhere, with a byte order mark and CR LF\r\n"
              "Version=1.0\r\n"
              "Type = Application\r\n"
              "Name=Viewer\r\n"
              "Name[de]=Betrachter\r\n"
              "Exec=/usr/bin/viewer --open %f\r\n"
              "MimeType=image/png;image/jpeg\r\n"
              "NoDisplay=false\r\n"
              "\r\n"
              "[Desktop Action new]\r\n"
              "Name=New Window\r\n"
              "Exec=/usr/bin/viewer --new\r\n");
    plat::DesktopEntry entry;
    QString error;
    ASSERT_TRUE(plat::readDesktopFile(path, entry, &error)) << error.toStdString();
    EXPECT_EQ(entry.type, QStringLiteral("Application"));
    EXPECT_EQ(entry.name, QStringLiteral("Viewer"));
    EXPECT_EQ(entry.program, QStringLiteral("/usr/bin/viewer"));
    EXPECT_EQ(entry.arguments, (QStringList{"--open", "%f"}));
    // The list has no closing semicolon, yet its last item counts.
    EXPECT_EQ(entry.mimeTypes, (QStringList{"image/png", "image/jpeg"}));
    EXPECT_FALSE(entry.noDisplay);
}

TEST(DesktopFile, ReadFailures)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* content;   // null: no file
        const char* why;
    };
    // Keys count only under their own group, however well formed they are. Bad quoting in Exec
    // fails the whole read instead of leaving the program empty.
    const Case cases[] = {
        {"missing.desktop", nullptr, "no file"},
        {"plain.desktop", "Name=x\nExec=/bin/true\n", "keys without the group"},
        {"other.desktop", "[Desktop Action x]\nExec=/bin/true\n", "another group only"},
        {"quote.desktop", "[Desktop Entry]\nName=x\nExec=/bin/prog \"open\n", "malformed Exec quoting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = dir.file(QString::fromLatin1(c.name));
        if (c.content)
            writeFile(path, c.content);
        plat::DesktopEntry entry;
        // Fresh for each row, so a message from the row before cannot pass for a new one.
        QString error;
        EXPECT_FALSE(plat::readDesktopFile(path, entry, &error));
        EXPECT_FALSE(error.isEmpty());
    }

    plat::DesktopEntry entry;
    entry.name = QStringLiteral("x");
    QString error;
    EXPECT_FALSE(plat::writeDesktopFile(dir.file(QStringLiteral("no/such/folder/a.desktop")), entry, &error));
    EXPECT_FALSE(error.isEmpty());
}
