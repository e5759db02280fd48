/*
 * Exercises the replace on real files and checks three things: the count or failure code it
 * returns, the bytes left in the file, and the backup under "_$pelluskbackup". Tests of files go
 * through one fixture, whose folder holds both the text files and the backup folder, so a listing
 * of it also shows leftovers. Expected bytes are worked out apart from the replace, by plain byte
 * or string substitution. Tables run their cases in a loop over one path, so a backup must be
 * removed before the next case. The last test works on bytes in memory and touches no file.
 */
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/ReplaceInFile.h"
#include "pellusk/core/match/EncodedTextFile.h"

#include "MatchTestFiles.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/PartFiles.h"
#include "testsupport/ScopedAnsiCodePage.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pellusk;
using matchtest::Encoded;
using matchtest::ReadBytes;

// Uses lstat, so a symbolic link is reported itself and not its target. A failed call marks the
// test as failed but does not end it; the caller then gets the zeroed struct.
struct stat statusOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(plat::encodePath(path).constData(), &st), 0) << qPrintable(path);
    return st;
}

class ReplaceInFileTest : public ::testing::Test {
protected:
    QString BackupFolder() const { return files.Path(QStringLiteral("_$pelluskbackup")); }
    // The backup folder need not exist yet: most tests leave it, and a subfolder such as "sub/" in
    // the relative path, for the replace to make. Both paths are set because the backup path has
    // to lie below the backup folder, a rule a later test breaks on purpose.
    ReplaceOptions WithBackup(const QString& relative) const
    {
        ReplaceOptions options;
        options.backupFolder = BackupFolder();
        options.backupPath = BackupFolder() + u'/' + relative;
        return options;
    }

    matchtest::MatchFiles files;
};

// One file in one encoding: only the bytes of the matches change, whatever the line ends, the
// mark and the bytes that do not decode; the backup is the original byte for byte.
struct RoundTrip {
    const char* why;
    int codePage;          // the ANSI code page during the case
    QByteArray original;
    // Both are without a mark, since they are looked for and put in the middle of the file.
    QByteArray searchBytes, replaceBytes;   // the search and replacement texts in the file's encoding
};

// Holds the term four times: twice on one line, once after a lone \r, which does not end a line,
// and once at the very end with no line end after it. The é stands on a line without a match, so a
// needless recoding of that line would show.
QByteArray mixedLines(TextEncoding encoding, bool bom, const QString& term)
{
    return Encoded(encoding,
                   QStringLiteral("keep \u00E9 this\r\n") + term + QStringLiteral(" and ") + term +
                       QStringLiteral("\nno match\rstill one line ") + term + QStringLiteral("\r\n\r\n\nlast ") + term,
                   bom);
}

TEST_F(ReplaceInFileTest, OnlyTheMatchedBytesChangeInEveryEncoding)
{
    const QString search = QStringLiteral("f\u00F6o"), replacement = QStringLiteral("<\u00FC\u00FC>");
    std::vector<RoundTrip> cases;
    {
        // The bytes of both cases are built while 1252 is the page. The second case then runs
        // under 65001 with bytes that are not valid UTF-8: ö is the single byte F6 there.
        const testsupport::ScopedAnsiCodePage western(1252);
        cases.push_back({"ANSI in the Western page", 1252, mixedLines(TE_ANSI, false, search),
                         Encoded(TE_ANSI, search, false), Encoded(TE_ANSI, replacement, false)});
        cases.push_back({"ANSI where that page is UTF-8: legacy bytes stay in the Western page", 65001,
                         mixedLines(TE_ANSI, false, search), Encoded(TE_ANSI, search, false),
                         Encoded(TE_ANSI, replacement, false)});
    }
    cases.push_back({"ANSI where that page is UTF-8, text valid UTF-8", 65001, mixedLines(TE_UTF8, false, search),
                     search.toUtf8(), replacement.toUtf8()});
    // \xC3 opens a two-byte sequence, but "(" cannot continue it, and \xFF and \xFE never occur in
    // UTF-8. The first bad byte shares a line with a fifth match, the others stand on a line that
    // has none; all must come through unchanged.
    cases.push_back({"UTF-8 with mark, a byte that does not decode on a changed and an unchanged line", 1252,
                     mixedLines(TE_UTF8, true, search) + "\n\xC3( " + search.toUtf8() + "\n\xFF\xFE\n",
                     search.toUtf8(), replacement.toUtf8()});
    cases.push_back({"UTF-8 by its XML declaration", 1252,
                     "<?xml version=\"1.0\"?>\r\n" + mixedLines(TE_UTF8, false, search), search.toUtf8(),
                     replacement.toUtf8()});
    for (const TextEncoding encoding : {TE_UTF16LE, TE_UTF16BE}) {
        cases.push_back({"UTF-16 with mark", 1252, mixedLines(encoding, true, search), Encoded(encoding, search, false),
                         Encoded(encoding, replacement, false)});
        // The "!" is one byte after whole two-byte units, so it forms no character and must still
        // be there after the replace.
        cases.push_back({"UTF-16 with mark and an odd last byte", 1252, mixedLines(encoding, true, search) + "!",
                         Encoded(encoding, search, false), Encoded(encoding, replacement, false)});
    }
    cases.push_back({"UTF-16 LE without mark", 1252, mixedLines(TE_UTF16LE, false, search),
                     Encoded(TE_UTF16LE, search, false), Encoded(TE_UTF16LE, replacement, false)});

    int index = 0;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.why);
        const testsupport::ScopedAnsiCodePage page(c.codePage);
        const QString name = QStringLiteral("f%1.txt").arg(index++);
        const QString path = files.Write(name, c.original);
        QByteArray expected = c.original;
        // The substitution is made on raw bytes, with no decoding. In 1252, for example, 66 F6 6F
        // becomes 3C FC FC 3E, and everything around it keeps its value while the file grows by
        // one byte a match.
        expected.replace(c.searchBytes, c.replaceBytes);
        // Guards the case itself: if the search bytes were not in the original, an untouched file
        // would pass as a correct result.
        ASSERT_NE(expected, c.original);
        QString error;
        // The result counts matches, not lines: 4 for a plain mixedLines text, though two of them
        // share a line, and 5 where a further match was appended.
        EXPECT_EQ(ReplaceInFile(path, search, replacement, kSearchMatchCase, WithBackup("sub/" + name), &error),
                  c.original.count(c.searchBytes))
            << qPrintable(error);
        EXPECT_EQ(ReadBytes(path), expected);
        EXPECT_EQ(ReadBytes(BackupFolder() + "/sub/" + name), c.original);
    }
    // Each case has its own file name, so the folder holds one entry per case and one more for the
    // backup folder: 11 for the ten cases.
    EXPECT_EQ(matchtest::Names(files.Folder()).size(), cases.size() + 1) << "no temporary file stays";
}

TEST_F(ReplaceInFileTest, TableOfReplacements)
{
    struct {
        const char* why;
        QByteArray before;
        QString search, replacement;
        int flags;
        // Matches replaced, not lines changed: "aaa" with "a" to "aa" gives 3 and six letters.
        // Were the inserted text searched again, the count would be higher or the search would not
        // end.
        int count;
        QByteArray after;
    } cases[] = {
        {"the text is found in the line as read, never in what was put in", "aaa\n", "a", "aa", kSearchMatchCase, 3,
         "aaaaaa\n"},
        {"^ holds at each line's start only", "aaa\naaa\n", "^a", "b", kSearchMatchCase | kSearchRegex, 2,
         "baa\nbaa\n"},
        {"a regex replaces its whole match, groups or not", "1xayb2 xaayb", "x{a+}y{b}", "Z",
         kSearchMatchCase | kSearchRegex, 2, "1Z2 Z"},
        {"$ holds before the line end, which stays", "ab\r\nab\n", "b$", "X", kSearchMatchCase | kSearchRegex, 2,
         "aX\r\naX\n"},
        {"the replacement is literal", "a.b\n", "{b}", "\\0", kSearchMatchCase | kSearchRegex, 1, "a.\\0\n"},
        {"without match case A..Z fold", "FOO Foo foo\n", "foo", "x", 0, 3, "x x x\n"},
        {"whole words", "cat cats cat_ cat.\n", "cat", "dog", kSearchMatchCase | kSearchWholeWord, 2,
         "dog cats cat_ dog.\n"},
        {"the empty replacement", "a-b-c", "-", "", kSearchMatchCase, 2, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = files.Write("t.txt", c.before);
        // Called without options, so these cases ask for no backup, and rewriting t.txt at the top
        // of the loop is enough to start afresh.
        EXPECT_EQ(ReplaceInFile(path, c.search, c.replacement, c.flags), c.count);
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

// A file is replaced only when its encoding can store the replacement: a character its code
// page lacks would be written as "?", and the file would say something the user never asked for.
TEST_F(ReplaceInFileTest, AReplacementTheFileCannotStoreLeavesTheFileAsItWas)
{
    const QString delta = QStringLiteral("\u0394");   // Greek, in code page 1253 but not in 1252
    struct {
        const char* why;
        int codePage;
        TextEncoding encoding;
        QString text, replacement;
        int count;   // kReplaceCannotStore: left as it was
    } cases[] = {
        {"a character the Western page lacks", 1252, TE_ANSI, "one two two\n", delta, kReplaceCannotStore},
        {"the same character where the page has it", 1253, TE_ANSI, "one two two\n", delta, 2},
        {"a character the page has", 1252, TE_ANSI, "one two\n", QStringLiteral("\u00E9\u20AC"), 1},
        {"a lone surrogate in UTF-8", 1252, TE_UTF8, "one two\n", QStringLiteral("x") + QChar(0xD800), kReplaceCannotStore},
        {"any character in UTF-8", 1252, TE_UTF8, "one two\n", delta + QStringLiteral("\U0001F600"), 1},
        {"any character in UTF-16", 1252, TE_UTF16LE, "one two\n", delta, 1},
        {"no match: nothing to say about the replacement", 1252, TE_ANSI, "one three\n", delta, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const testsupport::ScopedAnsiCodePage page(c.codePage);
        // Without support for the page, the outcome would say nothing about the replacement, so
        // the test ends here.
        ASSERT_TRUE(plat::isCodePageSupported(c.codePage));
        // The texts are plain ASCII, whose bytes are the same in ANSI and UTF-8; the mark is what
        // tells the two apart here.
        const QByteArray before = Encoded(c.encoding, c.text, c.encoding != TE_ANSI);
        const QString path = files.Write("t.txt", before);
        QString error;
        EXPECT_EQ(ReplaceInFile(path, "two", c.replacement, kSearchMatchCase, WithBackup("t.txt"), &error), c.count);
        // The whole expected text is encoded again in the file's own encoding and compared, mark
        // included. With é€ in 1252, "two" must turn into the bytes E9 80.
        if (c.count > 0) {
            QString expected = c.text;
            expected.replace(QStringLiteral("two"), c.replacement);
            EXPECT_EQ(ReadBytes(path), Encoded(c.encoding, expected, c.encoding != TE_ANSI));
            EXPECT_EQ(ReadBytes(BackupFolder() + "/t.txt"), before);
        } else {
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_FALSE(QFile::exists(BackupFolder() + "/t.txt")) << "no backup of a file left as it was";
        }
        if (c.count == kReplaceCannotStore) {
            EXPECT_TRUE(error.contains(QStringLiteral("cannot store"))) << qPrintable(error);
            // For a code page file the message has to name the page that lacks the character, such
            // as 1252.
            if (c.encoding == TE_ANSI) {
                EXPECT_TRUE(error.contains(QString::number(c.codePage))) << qPrintable(error);
            }
        }
        // A replace keeps a backup that is already there, so one left by this case would fail the
        // next one's checks.
        QFile::remove(BackupFolder() + "/t.txt");
    }
}

TEST_F(ReplaceInFileTest, AZeroByteAnywhereButInUtf16MakesABinaryThatIsNeverWritten)
{
    // The encoding probe sees the head only; the replace reads the whole file and sees the rest.
    const QByteArray textHead = QByteArray("key line\n").repeated(1000);
    struct {
        const char* why;
        // Values with a zero byte are built with an explicit length, because a QByteArray made
        // from a plain C string would end at that byte.
        QByteArray before;
        int count;
    } cases[] = {
        {"8-bit text with a zero byte in its tail", textHead + QByteArray("\0key", 4), 0},
        {"UTF-8 with its mark and a zero byte in its tail", "\xEF\xBB\xBF" + textHead + QByteArray("key\0", 4), 0},
        {"a zero byte as the last byte", textHead + QByteArray(1, '\0'), 0},
        {"UTF-16, made of zero bytes", Encoded(TE_UTF16LE, QStringLiteral("key line\nkey\n"), true), 2},
        {"8-bit text without any", textHead, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = files.Write("t.txt", c.before);
        EXPECT_EQ(ReplaceInFile(path, "key", "new", kSearchMatchCase, WithBackup("t.txt")), c.count);
        // Checks both directions at once: the bytes are the same exactly when the count is 0, so a
        // reported replace that wrote nothing fails too.
        EXPECT_EQ(ReadBytes(path) == c.before, c.count == 0);
        EXPECT_EQ(QFile::exists(BackupFolder() + "/t.txt"), c.count > 0) << "a backup only of a file replaced";
        QFile::remove(BackupFolder() + "/t.txt");
    }
}

TEST_F(ReplaceInFileTest, AFileWithoutAMatchIsLeftAloneAndItsEarlierBackupStays)
{
    const QString path = files.Write("f.txt", "nothing here\n");
    ASSERT_EQ(::mkdir(plat::encodePath(BackupFolder()).constData(), 0755), 0);
    const QString earlier = files.Write("_$pelluskbackup/f.txt", "the original of an earlier run\n");
    const struct stat before = statusOf(path);
    EXPECT_EQ(ReplaceInFile(path, "absent", "x", kSearchMatchCase, WithBackup("f.txt")), 0);
    const struct stat after = statusOf(path);
    // Equal bytes alone would not show that the file was left alone. A new file renamed over it
    // would have another inode, and a rewrite in place would move the modification time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadBytes(earlier), QByteArray("the original of an earlier run\n"));
    EXPECT_EQ(ReadBytes(path), QByteArray("nothing here\n"));
}

// Only what the suite made and no live writer holds goes: a part file a killed replace left
// (marked as the suite's), never one a running writer holds, nor a user's file that merely has
// the name of one.
TEST_F(ReplaceInFileTest, AReplaceRemovesWhatAKilledReplaceLeftBesideItsFilesOnly)
{
    const QString path = files.Write("f.txt", "one two\n");
    QString staleLink;
    const QString stale = testsupport::PlantStalePartFile(files.Folder(), &staleLink);
    // Declared in the test's scope so that it is still held while the replace runs; closing it
    // earlier would make it no different from a file whose writer has gone.
    plat::PartFile running;
    ASSERT_EQ(running.create(files.Folder()), 0);
    // The third name has the very shape the suite uses, so a clean-up that went by names alone
    // would delete a user's file.
    const QStringList users{files.Write(".zandrel-1.part", "a user's"), files.Write(".zandrel-cafe.part", "a user's"),
                            files.Write(".zandrel-0123456789abcdef.part", "a user's, named as the suite names")};
    const QString userLink = files.Path(".zandrel-beef.link");
    ASSERT_EQ(::symlink("f.txt", plat::encodePath(userLink).constData()), 0);

    EXPECT_EQ(ReplaceInFile(path, "two", "three", kSearchMatchCase, WithBackup("f.txt")), 1);
    EXPECT_EQ(ReadBytes(path), QByteArray("one three\n"));
    EXPECT_FALSE(QFile::exists(stale)) << "left by a writer that died";
    // Asks for the link itself: exists() follows a link and would also be false for one that
    // merely leads nowhere.
    EXPECT_FALSE(QFileInfo(staleLink).isSymLink()) << "the link its part file guarded";
    EXPECT_TRUE(QFile::exists(running.path())) << "held by a writer that runs";
    for (const QString& user : users)
        EXPECT_TRUE(QFile::exists(user)) << user.toStdString();
    EXPECT_TRUE(QFileInfo(userLink).isSymLink());
}

TEST_F(ReplaceInFileTest, ASecondRunIntoAKeptBackupFolderKeepsTheFirstOriginal)
{
    // A second replace in the same tree, with the backup folder of the first kept, must not put
    // the already-changed file over the copy of the original.
    const QString path = files.Write("f.txt", "one two\n");
    EXPECT_EQ(ReplaceInFile(path, "two", "three", kSearchMatchCase, WithBackup("f.txt")), 1);
    // By now the file reads "one three" and its backup place is taken by "one two". The second run
    // still succeeds, but leaves that copy as it is.
    EXPECT_EQ(ReplaceInFile(path, "three", "four", kSearchMatchCase, WithBackup("f.txt")), 1);
    EXPECT_EQ(ReadBytes(path), QByteArray("one four\n"));
    EXPECT_EQ(ReadBytes(BackupFolder() + "/f.txt"), QByteArray("one two\n"));
}

TEST_F(ReplaceInFileTest, ABackupPlaceTakenByAnythingButAFileStopsTheReplace)
{
    const QString path = files.Write("f.txt", "one two\n");
    ASSERT_EQ(::mkdir(plat::encodePath(BackupFolder()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(plat::encodePath(BackupFolder() + "/f.txt").constData(), 0755), 0);
    // A folder stands where the backup should go. The failure must come before the file is
    // written, as its bytes are compared next.
    EXPECT_EQ(ReplaceInFile(path, "two", "three", kSearchMatchCase, WithBackup("f.txt")), kReplaceBackupFailed);
    EXPECT_EQ(ReadBytes(path), QByteArray("one two\n"));
}

TEST_F(ReplaceInFileTest, AReadOnlyFileIsReplacedAndStaysReadOnly)
{
    const QString path = files.Write("f.txt", "one two\n");
    ASSERT_EQ(::chmod(plat::encodePath(path).constData(), 0444), 0);
    // Taken after the chmod and before the replace, as it is the state the backup is compared
    // with.
    const struct stat original = statusOf(path);
    EXPECT_EQ(ReplaceInFile(path, "two", "three", kSearchMatchCase, WithBackup("f.txt")), 1);
    EXPECT_EQ(ReadBytes(path), QByteArray("one three\n"));
    // The mask drops the file type from st_mode and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0444u);
    // The backup is a copy: the original's bits and modification time.
    const struct stat backup = statusOf(BackupFolder() + "/f.txt");
    EXPECT_EQ(backup.st_mode & 07777, 0444u);
    EXPECT_EQ(backup.st_mtim.tv_sec, original.st_mtim.tv_sec);
    // Nanoseconds are compared as well, so a copy that kept the time to the whole second would
    // fail.
    EXPECT_EQ(backup.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
}

TEST_F(ReplaceInFileTest, NothingIsWrittenThroughASymbolicLink)
{
    matchtest::MatchFiles outside;
    const QString target = outside.Write("t.txt", "abc\n");
    const QString link = files.Path("link.txt");
    ASSERT_EQ(::symlink(plat::encodePath(target).constData(), plat::encodePath(link).constData()), 0);
    QString error;
    // The target does contain "b", so going through the link would have changed it; the link is
    // refused as a file that cannot be opened.
    EXPECT_EQ(ReplaceInFile(link, "b", "x", kSearchMatchCase, {}, &error), kReplaceCannotOpen);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(target), QByteArray("abc\n"));

    // Nor is a backup written where a link below the backup folder leads.
    const QString path = files.Write("f.txt", "abc\n");
    ASSERT_EQ(::mkdir(plat::encodePath(BackupFolder()).constData(), 0755), 0);
    ASSERT_EQ(::symlink(plat::encodePath(outside.Folder()).constData(),
                        plat::encodePath(BackupFolder() + "/sub").constData()), 0);
    // This time the file is an ordinary one with a match, and only the way to its backup passes
    // through a link. Without a backup the file must stay as it was.
    EXPECT_EQ(ReplaceInFile(path, "b", "x", kSearchMatchCase, WithBackup("sub/f.txt"), &error), kReplaceBackupFailed);
    EXPECT_EQ(ReadBytes(path), QByteArray("abc\n"));
    EXPECT_EQ(matchtest::Names(outside.Folder()), QStringList{"t.txt"});

    // No link is involved here: the backup path simply does not lie below the backup folder, and
    // that alone must stop the replace.
    ReplaceOptions elsewhere;
    elsewhere.backupFolder = BackupFolder();
    elsewhere.backupPath = outside.Path("f.txt");
    EXPECT_EQ(ReplaceInFile(path, "b", "x", kSearchMatchCase, elsewhere), kReplaceBackupFailed);
    EXPECT_EQ(matchtest::Names(outside.Folder()), QStringList{"t.txt"});
}

TEST_F(ReplaceInFileTest, AStopBeforeTheWriteLeavesEverything)
{
    const QString path = files.Write("f.txt", "abc\n");
    // Set before the call, although the text has a match. A stop gives 0, the same answer as no
    // match, and the listing shows that not even the backup folder was made.
    std::atomic<bool> stop{true};
    ReplaceOptions options = WithBackup("f.txt");
    options.interrupt = &stop;
    EXPECT_EQ(ReplaceInFile(path, "b", "x", kSearchMatchCase, options), 0);
    EXPECT_EQ(ReadBytes(path), QByteArray("abc\n"));
    EXPECT_EQ(matchtest::Names(files.Folder()), QStringList{"f.txt"});
}

TEST_F(ReplaceInFileTest, AFileThatCannotBeReadIsMinusOne)
{
    EXPECT_EQ(ReplaceInFile(files.Path("missing"), "a", "b", 0), kReplaceCannotOpen);
    // A folder gives the same code as a missing path.
    EXPECT_EQ(ReplaceInFile(files.Folder(), "a", "b", 0), kReplaceCannotOpen);
}

} // namespace

namespace {

TEST(ReplaceInContentTest, WithoutAReplacementTheContentIsTheBytesAsTheyWere)
{
    // A pattern that does not compile, a stop, a text that is absent: the bytes come back whole.
    const QByteArray bytes = "one two\r\nthree\n";
    std::atomic<bool> stop{true};
    struct {
        const char* why;
        QString search;
        int flags;
        const std::atomic<bool>* interrupt;
    } cases[] = {
        {"a pattern that does not compile", "(two", kSearchRegex, nullptr},
        {"a stop", "two", kSearchMatchCase, &stop},
        {"an absent text", "four", kSearchMatchCase, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EncodedTextFile file;
        file.OpenBytes(bytes);
        // Starts with other text, so a call that returned early without filling it in would be
        // noticed.
        QByteArray content = "stale";
        // All three causes give 0, so a caller cannot tell a bad pattern from an absent text by
        // the count.
        EXPECT_EQ(ReplaceInContent(file, c.search, "x", c.flags, c.interrupt, content), 0);
        EXPECT_EQ(content, bytes);
    }
}

} // namespace
