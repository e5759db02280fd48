// Path splitting, editor file names, file facts, exclusive files, processes, the clipboard and
// locale numbers.
#include "Common/files/CoreFileTools.h"
#include "platform/Process.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A mark no path in these tests contains. It tells an output that was left alone from one that was
// set to an empty text.
const QString kUntouched = QStringLiteral("<untouched>");

// The rows fix which outputs are written: the folder when the path has a separator, the extension
// when a dot counts, and the name in every row, even if empty. A caller that wants a default for a
// missing part can therefore set it beforehand.
TEST(SplitPathPartsTest, AllThreeOutputsByTable)
{
    struct {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
        const char16_t* extension;
        const char* why;
    } cases[] = {
        {u"//hi/", u"//hi", u"", u"<untouched>", "a trailing separator leaves no name"},
        {u"//hi/a.a", u"//hi", u"a", u"a", "folder, name and extension"},
        {u"a.hi", u"<untouched>", u"a", u"hi", "no folder: the folder output is left alone"},
        {u"a.b.hi", u"<untouched>", u"a.b", u"hi", "only the last dot marks the extension"},
        {u"/", u"/", u"", u"<untouched>", "the root"},
        {u"/a.txt", u"/", u"a", u"txt", "a name right below the root"},
        {u"/d.x/file", u"/d.x", u"file", u"<untouched>", "a dot in a folder is no extension"},
        {u".txt", u"<untouched>", u".txt", u"<untouched>", "the first character is never taken for a dot"},
        {u"/x/.txt", u"/x", u"", u"txt", "a dot right after the separator is examined"},
        {u"a:b.c", u"<untouched>", u"a:b", u"c", "a colon is an ordinary character here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Set afresh for each row, since a value left by the row before would hide an output that
        // was not written.
        QString folder = kUntouched;
        QString name = kUntouched;
        QString extension = kUntouched;
        SplitPathParts(QString::fromUtf16(c.path), &folder, &name, &extension);
        EXPECT_EQ(folder, QString::fromUtf16(c.folder));
        EXPECT_EQ(name, QString::fromUtf16(c.name));
        EXPECT_EQ(extension, QString::fromUtf16(c.extension));
    }
}

// Whether the name loses its extension depends on the caller asking for the extension: with a null
// extension output "file.txt" stays whole, otherwise it splits into "file" and "txt". Null is
// accepted for outputs that are not wanted.
TEST(SplitPathPartsTest, NameAloneKeepsItsExtension)
{
    QString name;
    SplitPathParts(QStringLiteral("x/file.txt"), nullptr, &name, nullptr);
    EXPECT_EQ(name, QStringLiteral("file.txt"));
    QString extension;
    SplitPathParts(QStringLiteral("x/file.txt"), nullptr, &name, &extension);
    EXPECT_EQ(name, QStringLiteral("file"));
    EXPECT_EQ(extension, QStringLiteral("txt"));
    EXPECT_EQ(GetFolderOfPath(QStringLiteral("/a/b/c.d")), QStringLiteral("/a/b"));
    EXPECT_EQ(GetFolderOfPath(QString()), QString());
}

TEST(PathTexts, ExtensionsValidNamesAndSmallHelpers)
{
    QString p = QStringLiteral("/a/b.TXT");
    // False means nothing was appended, because the path already ends in the extension when case
    // is ignored. The path keeps its own capitals.
    EXPECT_FALSE(AppendExtension(p, QStringLiteral("txt")));
    EXPECT_EQ(p, QStringLiteral("/a/b.TXT"));
    p = QStringLiteral("/a/b");
    EXPECT_TRUE(AppendExtension(p, QStringLiteral("txt")));
    EXPECT_EQ(p, QStringLiteral("/a/b.txt"));

    EXPECT_TRUE(EndsWithNoCase(QStringLiteral("Report.PDF"), QStringLiteral(".pdf")));
    // An empty ending counts as no match, unlike QString::endsWith, which accepts it.
    EXPECT_FALSE(EndsWithNoCase(QStringLiteral("Report.PDF"), QString()));
    // Thirteen characters are replaced one for one, so the length stays the same and neighbouring
    // parts do not run together.
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a\\b'c/d:e?f\"g<h>i|j*k\tl\rm\nn")),
              QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_l_m_n"));
    // Both ends count: 7 - 3 + 1 = 5. A reversed range gives 0, not a negative count.
    EXPECT_EQ(CountCharsBetween(3, 7), 5);
    EXPECT_EQ(CountCharsBetween(7, 3), 0);

    QString a(300, u'a');
    QString b = QStringLiteral("b");
    SwapStrings(a, b);
    EXPECT_EQ(a, QStringLiteral("b"));
    EXPECT_EQ(b.size(), 300) << "no 199-character limit";
    QString r = QStringLiteral("a-b-c");
    ReplaceCharInPlace(r, u'-', u'+');
    EXPECT_EQ(r, QStringLiteral("a+b+c"));
}

TEST(EditorFileNames, PositionsAndParts)
{
    // Without an extension the result is the length of the path, here 11, so cutting the path at
    // the result is valid either way.
    EXPECT_EQ(FindExtensionPos(QStringLiteral("/dir.x/file")), 11) << "the dot lies before the last separator";
    // Differs from SplitPathParts, which takes a name such as ".txt" at the very start of the path
    // as having no extension.
    EXPECT_EQ(FindExtensionPos(QStringLiteral(".profile")), 0) << "a leading dot is found";
    EXPECT_EQ(FindExtensionPos(QString()), 0);
    // The position just after the last separator: in "/a/b.c" that separator is at 2, so the name
    // begins at 3. Without a separator the name begins at 0.
    EXPECT_EQ(FindNamePos(QStringLiteral("/a/b.c")), 3);
    EXPECT_EQ(FindNamePos(QStringLiteral("b.c")), 0);
    EXPECT_EQ(GetFileExtension(QStringLiteral("a.b.txt")), QStringLiteral("txt"));
    EXPECT_EQ(GetFileExtension(QStringLiteral("/x/.profile")), QStringLiteral("profile"));
    EXPECT_EQ(GetFileExtension(QStringLiteral("/x.d/name")), QString());
    EXPECT_EQ(GetPathWithoutExtension(QStringLiteral("/x/a.b.c")), QStringLiteral("/x/a.b"));
    EXPECT_EQ(GetTitlePart(QStringLiteral("/x/a.b.c")), QStringLiteral("a.b"));
    EXPECT_EQ(GetNamePart(QStringLiteral("/x/a.b.c")), QStringLiteral("a.b.c"));

    // The flag decides whether the separator after the folder is kept. The root is a separator
    // itself and so is the same both ways, a bare name gets the current folder ".", and an empty
    // path stays empty instead of turning into "./".
    struct {
        const char16_t* path;
        bool keep;
        const char16_t* expected;
    } folders[] = {
        {u"/file.txt", false, u"/"},
        {u"/file.txt", true, u"/"},
        {u"/dir/file.txt", false, u"/dir"},
        {u"/dir/file.txt", true, u"/dir/"},
        {u"file.txt", false, u"."},
        {u"file.txt", true, u"./"},
        {u"", true, u""},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(QString::fromUtf16(c.path).toStdString() + (c.keep ? " keep" : " drop"));
        EXPECT_EQ(GetFolderPart(QString::fromUtf16(c.path), c.keep), QString::fromUtf16(c.expected));
    }
}

TEST(FileFacts, ExistenceTimesAndSizesKeep64Bits)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The time lies above 2147483647, the largest signed 32-bit value, so a narrower type anywhere
    // on the way would change it.
    tree.file(QStringLiteral("a.txt"), "abc").mtime(QStringLiteral("a.txt"), 4102444800LL);   // 2100-01-01
    tree.folder(QStringLiteral("sub"));

    EXPECT_TRUE(FileExists(tree.path(QStringLiteral("a.txt"))));
    // A folder counts as existing too, so a true answer does not say that the path can be opened
    // as a file.
    EXPECT_TRUE(FileExists(tree.path(QStringLiteral("sub"))));
    EXPECT_FALSE(FileExists(tree.path(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));

    EXPECT_EQ(GetFileStatTime(tree.path(QStringLiteral("a.txt"))), 4102444800LL) << "no 2038 cut";
    EXPECT_EQ(GetFileStatTime(tree.path(QStringLiteral("missing"))), 0);
    EXPECT_EQ(GetFindFileSize(tree.path(QStringLiteral("a.txt"))), 3);

    // A sparse file of 5 GiB takes no space but shows whether the size keeps its high bits.
    QFile big(tree.path(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The size is 5368709120 bytes; cut to 32 bits it would read as 1 GiB, which the comparison
    // below would catch.
    ASSERT_TRUE(big.resize(5LL << 30));
    big.close();
    EXPECT_EQ(GetFindFileSize(big.fileName()), 5LL << 30);

    SYSTEMTIME written;
    SYSTEMTIME created;
    SYSTEMTIME accessed;
    // Asserted, because the three structures are not initialised and hold nothing readable if the
    // call fails.
    ASSERT_TRUE(GetFileTimesLocal(tree.path(QStringLiteral("a.txt")), &written, &created, &accessed));
    // Qt converts the same instant, so the test holds in any time zone; west of Greenwich the
    // local year is still 2099.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(4102444800LL).toLocalTime();
    EXPECT_EQ(written.wYear, local.date().year());
    EXPECT_EQ(written.wHour, local.time().hour());
    EXPECT_FALSE(GetFileTimesLocal(tree.path(QStringLiteral("missing")), &written));
}

TEST(FileFacts, FirstMatchingNameAndFolderChains)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("b.log")).file(QStringLiteral("a.log")).file(QStringLiteral("c.txt"));
    QString name;
    // "a.log" is found although "b.log" was created first, so the order of creation does not
    // decide. The result is the name alone, without the folder.
    ASSERT_TRUE(FindFirstFileName(dir.file(QStringLiteral("*.log")), name));
    EXPECT_EQ(name, QStringLiteral("a.log"));
    ASSERT_TRUE(FindFirstFileName(dir.file(QStringLiteral("?.txt")), name));
    EXPECT_EQ(name, QStringLiteral("c.txt"));
    EXPECT_FALSE(FindFirstFileName(dir.file(QStringLiteral("*.doc")), name));

    const QString deep = dir.file(QStringLiteral("x/y/z"));
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(CreateFolderPath(deep)) << "an existing chain is fine";
    tree.file(QStringLiteral("plain"));
    EXPECT_FALSE(CreateFolderPath(dir.file(QStringLiteral("plain/below")))) << "a file blocks the chain";
}

TEST(ExclusiveFiles, SecondOpenerIsRefused)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("lock.dat"));
    // The descriptor stays open across the next two calls on purpose: the refusal of the second
    // opener is tested while this one holds the file.
    const int fd = CreateFileExclusive(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CreateFileExclusive(path, GENERIC_READ, OPEN_EXISTING), -1) << "held exclusively";
    EXPECT_EQ(CreateFileExclusive(path, GENERIC_WRITE, CREATE_NEW), -1) << "CREATE_NEW on an existing file";

    // The results count bytes, not characters: two UTF-16 units make 4 and the single digit makes
    // 2.
    EXPECT_EQ(WriteStringToHandle(QStringLiteral("A\u00e9"), fd), 4);
    EXPECT_EQ(WriteFormattedToHandle(fd, QStringLiteral("%d"), 7), 2);
    ::close(fd);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length 6 is given because the text contains zero bytes that would end it early. The
    // literal is split before the 7, as "\07" would be read as one octal escape. The low byte
    // comes first in each unit.
    EXPECT_EQ(f.readAll(), QByteArray("A\0\xe9\0" "7\0", 6)) << "UTF-16 code units, no terminator";

    const int again = CreateFileExclusive(path, GENERIC_READ, OPEN_EXISTING);
    EXPECT_GE(again, 0) << "free again once closed";
    ::close(again);
    // OPEN_EXISTING does not create the file, so a missing one gives -1.
    EXPECT_EQ(CreateFileExclusive(dir.file(QStringLiteral("none")), GENERIC_READ, OPEN_EXISTING), -1);
}

TEST(FreeSpaceAndTimeTexts, Forms)
{
    testsupport::TempDir dir;
    QString text;
    // The divisor also picks the form: 1 gives whole bytes, 1024 one decimal with "K" and 1048576
    // one decimal with "MB". Patterns are used because the free space can change between calls.
    ASSERT_TRUE(GetFreeDiskSpaceText(dir.path(), 1, text));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ bytes available$")).match(text).hasMatch()) << text.toStdString();
    ASSERT_TRUE(GetFreeDiskSpaceText(dir.path(), 1024, text));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\dK available$")).match(text).hasMatch()) << text.toStdString();
    ASSERT_TRUE(GetFreeDiskSpaceText(dir.path(), 1048576, text));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d MB available$")).match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(GetFreeDiskSpaceText(dir.file(QStringLiteral("missing")), 1, text));

    EXPECT_EQ(TimeToText(nullptr), QStringLiteral("---"));
    const std::int64_t t = 1700000000;
    const QString shown = TimeToText(&t);
    // The exact wording depends on locale and time zone, so the test asks just for a text other
    // than the mark for a null pointer.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, QStringLiteral("---"));
}

TEST(Processes, ArgumentsArriveWholeAndExitCodeAfterTheEnd)
{
    testsupport::TempDir dir;
    const QString out = dir.file(QStringLiteral("out.txt"));
    // Holds quotes, a blank, a semicolon, a command substitution and a percent sign, each of which
    // a shell or a command line parser could act on.
    const QString awkward = QStringLiteral("a \"b\" -c; $(x) %1");
    // After the script, "sh" becomes $0, the awkward text $1 and the output path $2. The script
    // sleeps after writing so that the first exit code query finds it still running.
    auto process = StartProgram(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\"; sleep 0.3; exit 3"),
                                 QStringLiteral("sh"), awkward, out});
    ASSERT_NE(process, nullptr);
    int code = 99;
    EXPECT_FALSE(GetProcessExitCode(*process, code)) << "still running";
    EXPECT_EQ(code, 99) << "code untouched while it runs";
    // Reaps the process; without the wait the next query could still report it as running.
    ASSERT_TRUE(process->waitForFinished(10000));
    ASSERT_TRUE(GetProcessExitCode(*process, code));
    EXPECT_EQ(code, 3);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), awkward) << "one argument, never split or interpreted";

    EXPECT_EQ(StartProgram(dir.file(QStringLiteral("no-such-program")), {}), nullptr);
}

TEST(Processes, AdministratorIsEffectiveRoot)
{
    EXPECT_EQ(IsUserAdministrator(), ::geteuid() == 0);
}

TEST(Numbers, FourDecimalsAndUnitSteps)
{
    // A difference of 0.00001 vanishes at four decimals and counts as equal; 0.0002 remains and
    // gives the sign of first minus second.
    EXPECT_EQ(CompareToFourDecimals(1.00001f, 1.00002f), 0);
    EXPECT_EQ(CompareToFourDecimals(1.0001f, 1.0003f), -1);
    EXPECT_EQ(CompareToFourDecimals(2.5f, 2.4f), 1);

    EXPECT_FLOAT_EQ(SnapToUnitStep(1.0f, 1.0f), 1.0f) << "a length on a step stays";
    // For unit 2 the step is 0.0078125, which is 1/128. So 0.01 is 1.28 steps and snaps to one,
    // while 0.014 is 1.79 steps and snaps to two, 0.015625.
    EXPECT_FLOAT_EQ(SnapToUnitStep(0.0078125f * 3, 2.0f), 0.0078125f * 3);
    EXPECT_FLOAT_EQ(SnapToUnitStep(0.01f, 2.0f), 0.0078125f) << "to the nearer step below";
    EXPECT_FLOAT_EQ(SnapToUnitStep(0.014f, 2.0f), 0.015625f) << "to the nearer step above";
    EXPECT_NEAR(SnapToUnitStep(0.05f, 25.4f), 0.03937f, 1e-6) << "millimetre steps";
    // 2/72 is 0.027778, which would miss this tolerance, so point lengths follow steps rounded to
    // four decimals.
    EXPECT_NEAR(SnapToUnitStep(0.03f, 72.0f), 0.0278f, 1e-6) << "point steps";
}

TEST(Numbers, LocaleFormatting)
{
    // Fixed locales keep the expected texts independent of the machine's settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // The value 0.125 is exact in binary, so those rows test a true tie: rounding half to even
    // would give 0.12 instead of 0.13. With keepZeros off, 1234.5 at two decimals loses its last
    // zero and becomes "1.234,5".
    struct {
        double value;
        int decimals;
        bool grouping;
        bool keepZeros;
        const QLocale* locale;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {1234567.891, 2, true, true, &us, u"1,234,567.89", "grouped"},
        {123456, 0, true, true, &us, u"123,456", "six digits: no separator in front"},
        {1234567.891, 2, false, true, &us, u"1234567.89", "without grouping"},
        {0.125, 2, false, true, &us, u"0.13", "a half rounds up"},
        {-0.125, 2, false, true, &us, u"-0.13", "and a negative half rounds away from zero too"},
        {1.5, 3, false, false, &us, u"1.5", "trailing zeros removed"},
        {2.0, 2, false, false, &us, u"2", "and then the separator"},
        {-0.001, 2, false, false, &us, u"0", "no minus before a rounded zero"},
        {1234.5, 2, true, false, &de, u"1.234,5", "the locale's separators"},
        {3.14159, -1, false, true, &us, u"3.14", "-1: the default number of decimals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FormatNumberForLocale(c.value, c.decimals, c.grouping, c.keepZeros, *c.locale),
                  QString::fromUtf16(c.expected));
    }
}

TEST(Folders, ProgramFolderAndUserFolders)
{
    EXPECT_EQ(GetModuleFileFolder(), QCoreApplication::applicationDirPath());
    QString folder;
    ASSERT_TRUE(GetUserProfileFolder(folder));
    EXPECT_EQ(folder, qEnvironmentVariable("HOME"));
    ASSERT_TRUE(GetAppDataFolder(folder));
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(IsLocalPath(QDir::tempPath()));
    // A path that does not exist yet gets an answer as well, so a target can be tested before it
    // is created.
    EXPECT_TRUE(IsLocalPath(QDir::tempPath() + QStringLiteral("/not/there/yet")));
}

} // namespace
