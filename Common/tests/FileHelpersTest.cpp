/*
 * Checks the general file helpers: size and time texts, existence and kind, deleting, copying,
 * moving and emptying files, temporary names, path and text manipulation, and the warning about
 * illegal characters. Most tests run tables of cases, with the boundaries of each rule among them.
 * The fixture gives each test a temporary folder and a builder that fills it, and results are read
 * back from the file system, not taken from return values alone. Some tests change global state,
 * namely the log stamp, an environment variable and the message box handler, and put it back
 * before they end.
 */
#include "Common/files/FileHelpers.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/TextFormat.h"

#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The helpers show times in local time, so the expected moments are built from local time as well.
// The expected texts then hold in whatever time zone the machine is set to.
qint64 localSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch();
}

// Describes a link itself and not its target. If the path cannot be read, the structure stays all
// zero, so a check of its mode or type fails instead of reading random values.
struct stat lstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(plat::encodePath(path).constData(), &st);
    return st;
}

// m_tree is built from the path of m_dir, so the order of these two members matters.
class FileHelpersTest : public ::testing::Test {
protected:
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree{m_dir.path()};
};

} // namespace

TEST_F(FileHelpersTest, SizeTexts)
{
    struct Case {
        qint64 size;
        const char* expected;
    };
    // 64-bit constants, because 5 * GB and everything in TB would overflow an int.
    const qint64 KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
    // Bytes and kilobytes are whole numbers, cut and not rounded: 1536 / 1024 = 1.5 gives "1 KB",
    // and one byte less than a megabyte is still "1023 KB". From megabytes on there are two
    // decimals.
    const Case cases[] = {
        {-1, "-1 bytes"},          // a file that cannot be opened
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1 KB"},            // whole kilobytes
        {MB - 1, "1023 KB"},
        {MB + MB / 2, "1.50 MB"},
        {5 * GB, "5.00 GB"},
        {3 * TB, "3.00 TB"},
        {1024 * TB, "1024.00 TB"}, // TB is the last unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileSizeText(c.size), QLatin1String(c.expected)) << c.size;

    qint64 size = 0;
    // A missing file yields -1 in the output as well as in the text, so a caller can test the
    // number and need not parse the text.
    EXPECT_EQ(GetFileSizeText(m_dir.file(QStringLiteral("missing")), size), QStringLiteral("-1 bytes"));
    EXPECT_EQ(size, -1);
    m_tree.sizedFile(QStringLiteral("f"), 1536);
    EXPECT_EQ(GetFileSizeText(m_tree.path(QStringLiteral("f")), size), QStringLiteral("1 KB"));
    EXPECT_EQ(size, 1536);
    EXPECT_EQ(GetFileSize64(m_dir.path()), -1);   // a folder has no file size
}

// Here a value exactly at a unit's size still uses the smaller unit, unlike FormatFileSizeText,
// which already turns 1024 into "1 KB".
TEST(TotalSizeTextTest, UnitsChangeOnlyAboveTheirSize)
{
    struct Case {
        quint64 total;
        const char* text;
    } cases[] = {
        {0, "0 bytes (0 bytes)"},
        {1024, "1024 bytes (1,024 bytes)"},
        {1536, "1.5 KB (1,536 bytes)"},
        {1025, "1.0 KB (1,025 bytes)"},
        {1048576, "1024 KB (1,048,576 bytes)"},
        {3 * 1048576 + 262144, "3.25 MB (3,407,872 bytes)"},
        {(quint64(1) << 40) * 2, "2 TB (2,199,023,255,552 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTotalSizeText(c.total), c.text) << c.total;
}

TEST_F(FileHelpersTest, TimeTexts)
{
    // Every field of this time except the year is below 10, so the cases also check the leading
    // zeros.
    m_tree.file(QStringLiteral("t")).mtime(QStringLiteral("t"), localSeconds(2026, 3, 2, 9, 5, 7));
    const QString path = m_tree.path(QStringLiteral("t"));
    struct Case {
        bool seconds, yearFirst;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, "2026/03/02 09:05:07"},
        {true, false, "03/02/2026 09:05:07"},
        {false, true, "2026/03/02 09:05"},
        {false, false, "03/02/2026 09:05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileTimeText(path, c.seconds, c.yearFirst), QLatin1String(c.expected));
    EXPECT_TRUE(GetFileTimeText(m_dir.file(QStringLiteral("missing")), true, true).isEmpty());
    EXPECT_TRUE(GetFileTimeText(QString(), true, true).isEmpty());

    plat::FileTime time = 0;
    ASSERT_TRUE(GetFileLastWriteTime(path, time));
    // A FileTime counts from a start of its own. Taking away the Unix epoch, expressed in the same
    // scale, leaves seconds that can be compared with those the file was given.
    EXPECT_EQ(FileTimeToSeconds(time) - FileTimeToSeconds(plat::kUnixEpochAsFileTime), localSeconds(2026, 3, 2, 9, 5, 7));
}

// The result is the sign of the first file's time minus the second's. With tolerance, differences
// of up to and including 5 seconds count as equal in both directions, and 6 is the first that does
// not.
TEST_F(FileHelpersTest, CompareFileTimes)
{
    const qint64 base = localSeconds(2026, 3, 2, 9, 0, 0);
    struct Case {
        const char* why;
        qint64 secondsLater;
        bool tolerance;
        int expected;
    };
    const Case cases[] = {
        {"same time", 0, false, 0},
        {"one second without tolerance", 1, false, 1},
        {"one second earlier without tolerance", -1, false, -1},
        {"five seconds with tolerance", 5, true, 0},
        {"five seconds earlier with tolerance", -5, true, 0},
        {"six seconds with tolerance", 6, true, 1},
        {"six seconds earlier with tolerance", -6, true, -1},
    };
    m_tree.file(QStringLiteral("b")).mtime(QStringLiteral("b"), base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Only "a" gets a new time in each round; "b" keeps the base time.
        m_tree.file(QStringLiteral("a")).mtime(QStringLiteral("a"), base + c.secondsLater);
        EXPECT_EQ(CompareFileTimes(m_tree.path(QStringLiteral("a")), m_tree.path(QStringLiteral("b")), c.tolerance),
                  c.expected);
    }
    // A file without a readable time also compares as 0, so a caller that must know whether both
    // files exist has to check that separately.
    EXPECT_EQ(CompareFileTimes(m_dir.file(QStringLiteral("missing")), m_tree.path(QStringLiteral("b")), false), 0);
}

TEST_F(FileHelpersTest, ExistenceAndKind)
{
    m_tree.file(QStringLiteral("file")).folder(QStringLiteral("dir"))
        .symlink(QStringLiteral("dangling"), QStringLiteral("nowhere"))
        .symlink(QStringLiteral("dirlink"), QStringLiteral("dir"));
    struct Case {
        const char* name;
        bool exists;
        int type;
        bool canOpen;
    };
    // The types are 1 for a file, 0 for a folder and -1 for nothing. A link to a folder counts as
    // that folder, but a link that leads nowhere is still an entry and counts as a file.
    const Case cases[] = {
        {"file", true, 1, true},
        {"dir", true, 0, false},
        {"missing", false, -1, false},
        {"dangling", true, 1, true},   // an entry that a delete can remove
        {"dirlink", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_tree.path(QLatin1String(c.name));
        EXPECT_EQ(PathExists(path), c.exists);
        EXPECT_EQ(GetPathType(path), c.type);
        EXPECT_EQ(IsDirectory(path), c.type == 0);
        EXPECT_EQ(CanOpenFile(path), c.canOpen);
    }
    EXPECT_FALSE(PathExists(QString()));
    EXPECT_EQ(GetPathType(QString()), -1);

    // Preset to a value no file can have, so the 77 must come from the call. A folder then resets
    // it to 0 and still counts as existing.
    qint64 size = -5;
    m_tree.sizedFile(QStringLiteral("sized"), 77);
    EXPECT_TRUE(GetFileSizeIfExists(m_tree.path(QStringLiteral("sized")), size));
    EXPECT_EQ(size, 77);
    EXPECT_TRUE(GetFileSizeIfExists(m_tree.path(QStringLiteral("dir")), size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(GetFileSizeIfExists(m_tree.path(QStringLiteral("missing")), size));

    // The output is written only when the cleaned path differs from the one given. A caller
    // therefore has to preset it or be ready for its old content after a result of true.
    QString actual = QStringLiteral("unchanged");
    EXPECT_TRUE(GetActualPathName(m_tree.path(QStringLiteral("dir")), actual));
    EXPECT_EQ(actual, QStringLiteral("unchanged"));
    // "dir/../file" shortens to "file", so this time the output is filled in.
    EXPECT_TRUE(GetActualPathName(m_tree.path(QStringLiteral("dir/../file")), actual));
    EXPECT_EQ(actual, m_tree.path(QStringLiteral("file")));
    EXPECT_FALSE(GetActualPathName(m_tree.path(QStringLiteral("missing")), actual));
}

TEST_F(FileHelpersTest, DeleteFileForce)
{
    m_tree.file(QStringLiteral("ro"), "x").mode(QStringLiteral("ro"), 0444);
    EXPECT_TRUE(IsReadOnlyFile(m_tree.path(QStringLiteral("ro"))));
    EXPECT_TRUE(DeleteFileForce(m_tree.path(QStringLiteral("ro"))));
    EXPECT_FALSE(PathExists(m_tree.path(QStringLiteral("ro"))));
    // Success means that no such file is there afterwards, so a file that never existed and an
    // empty path both count as deleted.
    EXPECT_TRUE(DeleteFileForce(m_tree.path(QStringLiteral("never-was"))));
    EXPECT_TRUE(DeleteFileForce(QString()));

    // A link goes, what it leads to stays.
    m_tree.file(QStringLiteral("target"), "keep").symlink(QStringLiteral("link"), QStringLiteral("target"));
    EXPECT_TRUE(DeleteFileForce(m_tree.path(QStringLiteral("link"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("target")), QByteArray("keep"));
    // A folder is no file.
    m_tree.folder(QStringLiteral("dir"));
    // The refusal matters to callers that pass on unchecked paths: a folder must not vanish
    // through a function meant for files.
    EXPECT_FALSE(DeleteFileForce(m_tree.path(QStringLiteral("dir"))));
}

TEST_F(FileHelpersTest, CopyFileEx2)
{
    // A time well in the past, so that a copy stamped with the moment of copying could not match
    // it by chance.
    const qint64 when = localSeconds(2024, 5, 6, 7, 8, 9);
    m_tree.file(QStringLiteral("src"), "new content").mtime(QStringLiteral("src"), when).mode(QStringLiteral("src"), 0640);
    m_tree.file(QStringLiteral("ro-target"), "old").mode(QStringLiteral("ro-target"), 0444);

    // Over a read-only target.
    ASSERT_TRUE(CopyFileEx2(m_tree.path(QStringLiteral("src")), m_tree.path(QStringLiteral("ro-target"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("ro-target")), QByteArray("new content"));
    // The mask takes in the special bits too. The copy has the source's 0640 and not the 0444 of
    // the file it replaced, so neither the old mode nor a default one survives.
    EXPECT_EQ(lstatOf(m_tree.path(QStringLiteral("ro-target"))).st_mode & 07777, 0640u);
    EXPECT_EQ(lstatOf(m_tree.path(QStringLiteral("ro-target"))).st_mtime, when);

    // Into a folder chain that does not exist yet.
    ASSERT_TRUE(CopyFileEx2(m_tree.path(QStringLiteral("src")), m_tree.path(QStringLiteral("a/b/c/copy"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("a/b/c/copy")), QByteArray("new content"));

    // A link is copied as a link.
    m_tree.symlink(QStringLiteral("link"), QStringLiteral("src"));
    ASSERT_TRUE(CopyFileEx2(m_tree.path(QStringLiteral("link")), m_tree.path(QStringLiteral("link-copy"))));
    // symLinkTarget gives an absolute path even for a relative link, hence the full path on the
    // right. If the content had been copied, the result would be no link and this text would be
    // empty.
    EXPECT_EQ(QFileInfo(m_tree.path(QStringLiteral("link-copy"))).symLinkTarget(), m_tree.path(QStringLiteral("src")));

    // A missing source fails and leaves nothing behind.
    EXPECT_FALSE(CopyFileEx2(m_tree.path(QStringLiteral("missing")), m_tree.path(QStringLiteral("x"))));
    // Has to be read right after the failed copy, since any later system call may change errno.
    EXPECT_EQ(errno, ENOENT);
    // Looks for unfinished copies by the start of their name. The name begins with a dot, so the
    // listing needs the Hidden flag to see them.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral(".zandrel*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
    EXPECT_FALSE(PathExists(m_tree.path(QStringLiteral("x"))));
}

TEST_F(FileHelpersTest, MoveFileReplace)
{
    m_tree.file(QStringLiteral("a"), "A").file(QStringLiteral("b"), "B");
    EXPECT_TRUE(MoveFileReplace(m_tree.path(QStringLiteral("a")), m_tree.path(QStringLiteral("b"))));
    EXPECT_FALSE(PathExists(m_tree.path(QStringLiteral("a"))));
    EXPECT_EQ(m_tree.read(QStringLiteral("b")), QByteArray("A"));
    // "a" was moved away above, so this is a move without a source.
    EXPECT_FALSE(MoveFileReplace(m_tree.path(QStringLiteral("a")), m_tree.path(QStringLiteral("c"))));
}

TEST_F(FileHelpersTest, EmptyAndTruncatedFiles)
{
    // The missing folders "x" and "x/y" are made along the way.
    EXPECT_TRUE(CreateEmptyFile(m_tree.path(QStringLiteral("x/y/new"))));
    EXPECT_EQ(QFileInfo(m_tree.path(QStringLiteral("x/y/new"))).size(), 0);
    m_tree.file(QStringLiteral("full"), "content");
    // An existing file is not an error; it loses its content.
    EXPECT_TRUE(CreateEmptyFile(m_tree.path(QStringLiteral("full"))));
    EXPECT_EQ(QFileInfo(m_tree.path(QStringLiteral("full"))).size(), 0);

    struct Case {
        const char* why;
        int size;
        quint32 limit;
        bool emptied;
    };
    // A file is emptied when its size is equal to or above the limit: 100 bytes at a limit of 100
    // go, 99 stay.
    const Case cases[] = {
        {"at the limit", 100, 100, true},
        {"below the limit", 99, 100, false},
        {"a limit of 0 empties any file", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.sizedFile(QStringLiteral("t"), c.size);
        EXPECT_EQ(TruncateFileIfTooBig(m_tree.path(QStringLiteral("t")), c.limit), c.emptied);
        EXPECT_EQ(QFileInfo(m_tree.path(QStringLiteral("t"))).size(), c.emptied ? 0 : c.size);
    }
    // Emptying must not create the file. A missing one gives false and stays missing, even with
    // the limit of 0.
    EXPECT_FALSE(TruncateFileIfTooBig(m_tree.path(QStringLiteral("missing")), 0));
    EXPECT_FALSE(PathExists(m_tree.path(QStringLiteral("missing"))));
}

TEST_F(FileHelpersTest, TemporaryNamesAreCreatedExclusively)
{
    const QString folder = GetTempFolder(false);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(folder, plat::privateTempFolder());

    // The extension may be given with or without its dot. Both forms have to end in ".ps" with a
    // single dot, which the loop below checks.
    const QString a = MakeTempFileNameWithPrefix(QStringLiteral("PSTMP"), QStringLiteral("ps"));
    const QString b = MakeTempFileNameWithPrefix(QStringLiteral("PSTMP"), QStringLiteral(".ps"));
    // Each file is removed at the end of its round, because the folder is the user's temporary
    // folder and is not cleaned up with the fixture.
    for (const QString& name : {a, b}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(folder + QStringLiteral("/PSTMP")));
        EXPECT_TRUE(name.endsWith(QStringLiteral(".ps")));
        EXPECT_FALSE(name.endsWith(QStringLiteral("..ps")));
        // The name is taken: the file exists, private to the user.
        EXPECT_EQ(lstatOf(name).st_mode & 0777, 0600u);
        EXPECT_TRUE(S_ISREG(lstatOf(name).st_mode));
        QFile::remove(name);
    }
    // Both names were made before either file was removed, so they had to differ.
    EXPECT_NE(a, b);

    // A global that MakeTempPSFileName puts in front of its names. It is cleared again before the
    // first check, so a failing check cannot leave it set for other tests.
    g_szLogStamp = QStringLiteral("1213_111304");
    const QString ps = MakeTempPSFileName(QStringLiteral("/some.folder/report.doc"));
    const QString other = MakeTempPSFileName(QStringLiteral("/some.folder/noextension"));
    g_szLogStamp.clear();
    // The name is made of the stamp, eight digits and the document's extension, as in 1213_111304_
    // followed by the digits and "_doc.ps". The folder is escaped because its path may hold
    // characters with a meaning in a pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/1213_111304_\\d{8}_doc\\.ps$")
                                       .arg(QRegularExpression::escape(folder)))
                    .match(ps)
                    .hasMatch())
        << ps.toStdString();
    // Only a dot of the name starts an extension, not one of a folder above it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/1213_111304_\\d{8}\\.ps$").arg(QRegularExpression::escape(folder)))
                    .match(other)
                    .hasMatch())
        << other.toStdString();
    EXPECT_TRUE(PathExists(ps));
    QFile::remove(ps);
    QFile::remove(other);
}

TEST_F(FileHelpersTest, PathTexts)
{
    EXPECT_TRUE(GetLongFullPathName(QString()).isEmpty());
    // The dots are resolved in the text, so "a" need not exist.
    EXPECT_EQ(GetLongFullPathName(m_dir.path() + QStringLiteral("/a/../b")), m_dir.path() + QStringLiteral("/b"));
    EXPECT_EQ(GetLongFullPathName(QStringLiteral("rel")), QDir::currentPath() + QStringLiteral("/rel"));
    {
        // The braces limit the variable to this one check. It stands for the whole folder, written
        // between percent signs as on Windows.
        const testsupport::ScopedEnv env("ZANDREL_TEST_FOLDER", plat::encodePath(m_dir.path()));
        EXPECT_EQ(GetLongFullPathName(QStringLiteral("%ZANDREL_TEST_FOLDER%/x")), m_dir.path() + QStringLiteral("/x"));
    }

    struct Level {
        const char* path;
        const char* name;
        int result;
        const char* expected;
    };
    // ".." takes away the last level and any other name adds one. The result is -1, with the path
    // left as it was, when there is no level to take away. An empty path stays empty and an empty
    // name adds nothing, both with result 0. Below the root no second slash appears: "/" and "c"
    // give "/c".
    const Level levels[] = {
        {"/a/b", "..", 0, "/a"},
        {"/a/b", "c", 0, "/a/b/c"},
        {"/a", "..", 0, "/"},
        {"/", "..", -1, "/"},       // the root has no parent
        {"a", "..", -1, "a"},       // no level to remove
        {"/", "c", 0, "/c"},
        {"", "c", 0, ""},
        {"/a", "", 0, "/a"},
    };
    for (const Level& l : levels) {
        SCOPED_TRACE(std::string(l.path) + " " + l.name);
        QString path = QLatin1String(l.path);
        EXPECT_EQ(ChangePathLevel(path, QLatin1String(l.name)), l.result);
        EXPECT_EQ(path, QLatin1String(l.expected));
    }

    struct Suffix {
        const char* name;
        const char* expected;
    };
    // The suffix goes before the last dot of the file name, so "name.tar.gz" becomes
    // "name.tar_x.gz". Without a dot in the name it goes at the end.
    const Suffix suffixes[] = {
        {"/x/name.txt", "/x/name_x.txt"},
        {"/a.b/name", "/a.b/name_x"},   // the dot lies in a folder name
        {"name.tar.gz", "name.tar_x.gz"},
        {"name", "name_x"},
    };
    for (const Suffix& s : suffixes)
        EXPECT_EQ(AddSuffixBeforeExtension(QLatin1String(s.name), QStringLiteral("_x")), QLatin1String(s.expected));

    struct Trailing {
        const char* path;
        const char* expected;
    };
    // Just one slash is taken off, so "/a/b//" keeps one. The root keeps its slash, since without
    // it the path would be empty.
    for (const Trailing& t : {Trailing{"/a/b/", "/a/b"}, Trailing{"/a/b//", "/a/b/"}, Trailing{"/", "/"}, Trailing{"", ""}}) {
        QString path = QLatin1String(t.path);
        RemoveTrailingBackslash(path);
        EXPECT_EQ(path, QLatin1String(t.expected));
    }

    EXPECT_EQ(GetFileNameFromPath(QStringLiteral("/a/b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(GetFileNameFromPath(QStringLiteral("b.txt")), QStringLiteral("b.txt"));

    // Quotes go only as a pair. In a text that is a single quote, the first and the last character
    // are the same one, so it must not be taken for a pair; two quotes in a row leave an empty
    // text.
    for (const auto& [in, out] : {std::pair{"\"quoted\"", "quoted"}, std::pair{"\"one end", "\"one end"},
                                  std::pair{"\"", "\""}, std::pair{"\"\"", ""}}) {
        QString text = QLatin1String(in);
        StripQuotes(text);
        EXPECT_EQ(text, QLatin1String(out));
    }
}

TEST_F(FileHelpersTest, TextHelpers)
{
    // The groups are counted from the right, so "1234" gets its comma after the 1, and six digits
    // do not get one in front.
    for (const auto& [in, out] : {std::pair{"", ""}, std::pair{"123", "123"}, std::pair{"1234", "1,234"},
                                  std::pair{"1234567", "1,234,567"}, std::pair{"123456", "123,456"}})
        EXPECT_EQ(InsertThousandsSeparators(QLatin1String(in)), QLatin1String(out));
    // The grouped count of every size column: the sign stays in front of the groups.
    for (const auto& [count, text] : {std::pair<qint64, const char*>{0, "0"}, {999, "999"}, {1000, "1,000"},
                                      {-999, "-999"}, {-1000, "-1,000"}, {-123456, "-123,456"},
                                      {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
                                      {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"}})
        EXPECT_EQ(GroupedCountText(count), QLatin1String(text)) << count;

    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    // The limit counts the characters kept and the three dots come on top, so a limit of 8 gives
    // 11 characters. The flag chooses whether the start or the end is kept. A text of exactly 8
    // characters is returned whole.
    EXPECT_EQ(AbbreviateText(twenty, 8, true), QStringLiteral("abcdefgh..."));
    EXPECT_EQ(AbbreviateText(twenty, 8, false), QStringLiteral("...mnopqrst"));
    EXPECT_EQ(AbbreviateText(QStringLiteral("abcdefgh"), 8, true), QStringLiteral("abcdefgh"));

    struct Tokens {
        const char* text;
        int expected;
    };
    // Each character of the second argument separates on its own, which is why "a b;c" has 3
    // parts. Empty parts between, before or after separators are not counted.
    for (const Tokens& t : {Tokens{"", 0}, Tokens{"a", 1}, Tokens{"a;b", 2}, Tokens{";;a;;b;;", 2}, Tokens{";;;", 0},
                            Tokens{"a b;c", 3}})
        EXPECT_EQ(CountTokens(QLatin1String(t.text), QStringLiteral("; ")), t.expected) << t.text;

    EXPECT_EQ(GetStringCodeSum(QStringLiteral("ab")), 97 + 98);
    // The sum does not depend on the order of the characters, so equal sums do not mean equal
    // texts.
    EXPECT_EQ(GetStringCodeSum(QStringLiteral("ba")), GetStringCodeSum(QStringLiteral("ab")));
    // 70000 * 65535 = 4587450000 does not fit into 32 bits. The sum has to wrap as an unsigned
    // number, which leaves 292482704, because overflow of a signed int is undefined.
    EXPECT_EQ(GetStringCodeSum(QString(70000, QChar(0xFFFF))), static_cast<int>(quint32(70000) * 0xFFFFu));

    // Letters are sorted without regard to case, and a tie is settled with the capital first. The
    // list starts with "b" before "B", so a sort that merely kept equal entries in place would
    // fail. The descending order is the exact reverse.
    QStringList list{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("C")};
    SortStringArray(list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("C")}));
    SortStringArray(list, false);
    EXPECT_EQ(list, (QStringList{QStringLiteral("C"), QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")}));

    // Code 0 means no error and gives an empty text, not a message of success.
    EXPECT_TRUE(GetSystemErrorText(0).isEmpty());
    EXPECT_EQ(GetSystemErrorText(ENOENT), QStringLiteral("No such file or directory"));
}

TEST_F(FileHelpersTest, IllegalFileNameCharacters)
{
    const QString warning = QStringLiteral("A file name can't contain any of the following characters:\n\t\\/:*?\"<>|");
    testsupport::DialogAnswers answers;
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    EXPECT_EQ(RemoveIllegalFileNameChars(QStringLiteral("a?b:c"), false), QStringLiteral("abc"));
    // The flag only decides whether the user is told; the characters are removed either way.
    EXPECT_TRUE(answers.seen().isEmpty());
    EXPECT_EQ(RemoveIllegalFileNameChars(QStringLiteral("a?b:c"), true), QStringLiteral("abc"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, warning);
    EXPECT_EQ(answers.seen()[0].style, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(RemoveIllegalFileNameChars(QStringLiteral("clean.txt"), true), QStringLiteral("clean.txt"));
    // The count is still 1, because a name with nothing to remove shows no box even when the flag
    // is on.
    EXPECT_EQ(answers.seen().size(), 1);

    // A program's own message box shows the warning too.
    QStringList shown;
    // The handler that was set before is returned, so that it can be put back. The lambda refers
    // to the local list, so it must not stay installed after this test.
    const AppMessageBoxHandler previous = SetAppMessageBoxHandler([&](const QString& text, const QString&, unsigned, int) {
        shown << text;
        return IDOK;
    });
    RemoveIllegalFileNameChars(QStringLiteral("a|b"), true);
    SetAppMessageBoxHandler(previous);
    EXPECT_EQ(shown, QStringList{warning});
    EXPECT_EQ(answers.seen().size(), 1) << "the handler, not the default box, was asked";
}

TEST_F(FileHelpersTest, VersionAndDiskSpace)
{
    // The file starts like a program but is not one. The first two bytes must not be enough for
    // the version reader, which has to give an empty text, as it does for a missing file.
    m_tree.file(QStringLiteral("plain.exe"), "MZ but no program");
    EXPECT_TRUE(GetFileVersionText(m_tree.path(QStringLiteral("plain.exe")), false).isEmpty());
    EXPECT_TRUE(GetFileVersionText(m_tree.path(QStringLiteral("missing.exe")), true).isEmpty());

    EXPECT_GT(GetDiskFreeSpace64(m_dir.path()), 0);
    EXPECT_GT(GetDiskFreeSpace64(QString()), 0);   // the temporary folder's
    // A folder that does not exist gives 0, the same answer as a full disk. Only an empty path
    // falls back to another folder.
    EXPECT_EQ(GetDiskFreeSpace64(m_dir.file(QStringLiteral("missing/folder"))), 0);
}
