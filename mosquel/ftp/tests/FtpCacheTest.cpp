#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <map>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

TEST(FtpCacheTest, PathMapping)
{
    // The folder is not created here: the mapping has to work from the text of the paths alone.
    const QString cache = QStringLiteral("/x/Session/h;u");
    EXPECT_EQ(FtpPath2CachePath(QStringLiteral("/pub/a.txt"), cache), QStringLiteral("/x/Session/h;u/pub/a.txt"));
    // A trailing slash of the remote path is dropped, so a folder and a file map to the same form
    // of local path.
    EXPECT_EQ(FtpPath2CachePath(QStringLiteral("/pub/"), cache), QStringLiteral("/x/Session/h;u/pub"));
    EXPECT_EQ(GetFtpPathFromLocalPath(QStringLiteral("/x/Session/h;u/pub/a.txt"), cache, false), QStringLiteral("/pub/a.txt"));
    // With true as last argument the result is a folder path ending in a slash, and the cache
    // folder itself becomes the site's root "/". A local path outside the cache folder, as "/x"
    // below, gives an empty string instead of a remote path.
    EXPECT_EQ(GetFtpPathFromLocalPath(cache, cache, true), QStringLiteral("/"));
    EXPECT_EQ(GetFtpPathFromLocalPath(QStringLiteral("/x/Session/h;u/pub"), cache, true), QStringLiteral("/pub/"));
    EXPECT_EQ(GetFtpPathFromLocalPath(QStringLiteral("/x"), cache, true), QString());
    // The two functions take their arguments in opposite order, root first here and remote path
    // first in the Ex form. They also differ in the end of the result: this one drops the trailing
    // slash, the Ex form keeps it.
    EXPECT_EQ(FtpPathToLocalPath(QStringLiteral("/r"), QStringLiteral("a/b/")), QStringLiteral("/r/a/b"));
    EXPECT_EQ(FtpPathToLocalPathEx(QStringLiteral("a/b/"), QStringLiteral("/r/")), QStringLiteral("/r/a/b/"));
    // No remote path reaches outside the cache folder.
    for (const char* hostile : {"/../../etc/passwd", "/pub/../../x", "/..", "/a/\r\n/b"}) {
        // An empty result is the sign of refusal, so a caller has to test for it before using the
        // path. The last sample has no ".." at all: an element made of a line break is enough to
        // be refused.
        EXPECT_EQ(FtpPath2CachePath(QString::fromLatin1(hostile), cache), QString()) << hostile;
        EXPECT_EQ(FtpPathToLocalPath(cache, QString::fromLatin1(hostile)), QString()) << hostile;
        EXPECT_EQ(FtpPathToLocalPathEx(QString::fromLatin1(hostile), cache), QString()) << hostile;
    }
    // The result has three values: -1 for a null text, 0 for no match and 1 for a match. An empty
    // prefix counts as no match, and -1 is true in a plain condition, so callers have to compare
    // with a number.
    EXPECT_EQ(StartsWithNoCase(QString(), QStringLiteral("a")), -1);
    EXPECT_EQ(StartsWithNoCase(QStringLiteral("abc"), QString()), 0);
    EXPECT_EQ(StartsWithNoCase(QStringLiteral("$MOSQUELx"), QStringLiteral("$mosquel")), 1);
    EXPECT_EQ(StartsWithNoCase(QStringLiteral("x$mosquel"), QStringLiteral("$mosquel")), 0);
}

TEST(FtpCacheTest, ACacheFolderNameIsOnePathElement)
{
    // The folder name is the server, ";" and the login, with slash, backslash, percent sign and
    // line break written as % and two hex digits. Encoding the percent sign itself keeps a login
    // "a/b", which gives "a%2Fb", apart from one that is literally "a%2Fb", which gives "a%252Fb".
    // The server ".." is harmless as a name because the ";" is added even for an empty login.
    struct Case {
        const char* server;
        const char* login;
        const char* name;
    } cases[] = {
        {"ftp.example.com", "anonymous", "ftp.example.com;anonymous"},
        {"h", "../../x", "h;..%2F..%2Fx"},
        {"h", "a/b", "h;a%2Fb"},
        {"h", "a\\b%", "h;a%5Cb%25"},
        {"..", "", "..;"},
        {"h", "line\nbreak", "h;line%0Abreak"},
    };
    // Collects the names so that the size check after the loop notices two cases that end in the
    // same folder.
    QSet<QString> seen;
    for (const Case& c : cases) {
        const QString name = CacheFolderName(QString::fromLatin1(c.server), QString::fromLatin1(c.login));
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_TRUE(IsSafeRemoteName(name)) << c.login;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), int(std::size(cases))) << "two logins never share a cache folder";
}

TEST(FtpCacheTest, PlaceholderNames)
{
    TempDir dir;
    // The name holds the separator itself, so a parser that splits at the first ";" would take "a"
    // for the name and "b.txt" for the size.
    const QString file = dir.file(QStringLiteral("a;b.txt"));
    // A date in the year form has no time of day and becomes midnight: month 01, day 05, year
    // 2009, then 0000.
    const QString time = FormatListDate(QStringLiteral("Jan"), QStringLiteral("5"), QStringLiteral("2009"));
    const QString placeholder = GetPlaceholderPrefix(file) + QStringLiteral("1234;") + time;
    EXPECT_EQ(placeholder, dir.file(QStringLiteral("$mosquela;b.txt;1234;010520090000")));
    ASSERT_TRUE(CreateEmptyFile(file));
    ASSERT_TRUE(CreateEmptyFile(placeholder));
    EXPECT_EQ(FindPlaceholderFile(file), placeholder);
    EXPECT_EQ(FindPlaceholderInFolder(dir.path(), QStringLiteral("a;b.txt")), placeholder);
    EXPECT_EQ(GetSizeFromPlaceholderName(placeholder), 1234);
    QString sizeText, timeText;
    ParsePlaceholderName(QStringLiteral("$mosquela;b.txt;1234;010520090000"), &sizeText, &timeText);
    EXPECT_EQ(sizeText, QStringLiteral("1,234"));
    EXPECT_EQ(timeText, QStringLiteral("01/05/2009 00:00"));
    qint64 size = -1;
    // True tells that the size came from a placeholder, 1234 here, while the file itself is empty.
    EXPECT_TRUE(GetCachedFileSize(file, &size));
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(CountPlaceholders(dir.path()), 1);

    const QString big = GetPlaceholderPrefix(dir.file(QStringLiteral("big"))) + QStringLiteral("5000000000;010520090000");
    ASSERT_TRUE(CreateEmptyFile(big));
    EXPECT_EQ(GetSizeFromPlaceholderName(big), 5000000000LL) << "above 32 bits";
    // The name spells a size of 1, yet the answer is 0, because no such file was created in the
    // folder.
    EXPECT_EQ(GetSizeFromPlaceholderName(dir.file(QStringLiteral("$mosquelnone;1;010520090000"))), 0) << "missing";

    TreeBuilder(dir.path()).file(QStringLiteral("full.bin"), "12345");
    // False is no failure here: the file holds real content, there is no placeholder for it, and
    // size still receives the 5 bytes found on disk.
    EXPECT_FALSE(GetCachedFileSize(dir.file(QStringLiteral("full.bin")), &size));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(DeletePlaceholders(file), 1);
    EXPECT_EQ(FindPlaceholderFile(file), QString());

    // A remote name may hold ";", "*" and "?": the placeholders of other files whose names begin
    // the same are neither found nor deleted for it.
    const QString others[] = {GetPlaceholderPrefix(dir.file(QStringLiteral("x;1"))) + QStringLiteral("7;") + time,
                              GetPlaceholderPrefix(dir.file(QStringLiteral("x*"))) + QStringLiteral("8;") + time,
                              GetPlaceholderPrefix(dir.file(QStringLiteral("x"))) + QStringLiteral("bad;") + time};
    for (const QString& other : others)
        ASSERT_TRUE(CreateEmptyFile(other));
    const QString own = GetPlaceholderPrefix(dir.file(QStringLiteral("x"))) + QStringLiteral("9;") + time;
    ASSERT_TRUE(CreateEmptyFile(own));
    EXPECT_EQ(FindPlaceholderFile(dir.file(QStringLiteral("x"))), own);
    EXPECT_EQ(DeletePlaceholders(dir.file(QStringLiteral("x"))), 1);
    // Taken as a pattern, "x?" would match the placeholder of "x*" and delete it; taken literally,
    // it has no placeholder, so the count is 0.
    EXPECT_EQ(DeletePlaceholders(dir.file(QStringLiteral("x?"))), 0);
    for (const QString& other : others)
        EXPECT_TRUE(PathExists(other)) << other.toStdString();
    EXPECT_EQ(FindPlaceholderFile(dir.file(QStringLiteral("x*"))), others[1]);
}

TEST(FtpCacheTest, PlaceholderEntriesAreTakenApartFromTheRight)
{
    // The last field has to be twelve digits and the one before it the size; whatever is left
    // after the prefix is the name. So "$mosquelx;;1;010520090000" gives the time, then the size
    // 1, then the name "x;". Bookkeeping names share the prefix but lack these fields and are no
    // placeholders.
    struct Case {
        const char* entry;
        bool placeholder;
        const char* name;
        qint64 size;
        const char* time12;
    } cases[] = {
        {"$mosquela;b.txt;1234;010520090000", true, "a;b.txt", 1234, "010520090000"},
        {"$mosquelbig;5000000000;123120231259", true, "big", 5000000000LL, "123120231259"},
        {"$mosquelx;;1;010520090000", true, "x;", 1, "010520090000"},
        {"$mosquelzero;007;010520090000", true, "zero", 7, "010520090000"},
        {"$mosquelmosquelupdated", false, "", 0, ""},
        {"$mosqueldummy01", false, "", 0, ""},
        {"$mosquel;1;010520090000", false, "", 0, ""},          // no name
        {"$mosquelx;;010520090000", false, "", 0, ""},          // no size
        {"$mosquelx;1a;010520090000", false, "", 0, ""},        // a size that is no number
        {"$mosquelx;-1;010520090000", false, "", 0, ""},
        {"$mosquelx;1;01052009000", false, "", 0, ""},          // eleven digits of time
        {"$mosquelx;1;0105200900001", false, "", 0, ""},        // thirteen
        {"$mosquelx;1;01/05/200900", false, "", 0, ""},
        {"$mosquelx;99999999999999999999;010520090000", false, "", 0, ""}, // beyond 64 bits
        {"$MOSQUELx;1;010520090000", false, "", 0, ""},         // the prefix is written as the cache writes it
        {"x;1;010520090000", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        // The outputs start with values no entry yields, so that a refused entry which still wrote
        // to name or size is noticed.
        QString name = QStringLiteral("unchanged"), time12 = QStringLiteral("unchanged");
        qint64 size = -5;
        EXPECT_EQ(ParsePlaceholderEntry(QString::fromUtf8(c.entry), &name, &size, &time12), c.placeholder) << c.entry;
        if (!c.placeholder) {
            EXPECT_EQ(name, QStringLiteral("unchanged")) << c.entry;
            EXPECT_EQ(size, -5) << c.entry;
            continue;
        }
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.entry;
        EXPECT_EQ(size, c.size) << c.entry;
        EXPECT_EQ(time12, QString::fromUtf8(c.time12)) << c.entry;
    }

    // The time is the local time of the twelve digits; a date that does not exist is 0.
    EXPECT_EQ(PlaceholderFileTime(QStringLiteral("010520091345")),
              plat::dateTimeToFileTime(QDateTime(QDate(2009, 1, 5), QTime(13, 45))));
    // In turn: month 13 with day 32, 30 February, hour 25, year 0, and a text that is too short. A
    // caller must take 0 as "no time" and not as a date.
    for (const char* invalid : {"133220090000", "023020090000", "010520092500", "010500000000", "0105"})
        EXPECT_EQ(PlaceholderFileTime(QString::fromUtf8(invalid)), 0) << invalid;
}

TEST(FtpCacheTest, MarkersAndDummies)
{
    TempDir dir;
    // The last argument asks for the two dummy files, which a folder gets here because it holds no
    // file. The trailing slash of "/a/" does not reach the returned path.
    const QString onlyFolders = MakeCacheFolder(dir.path(), QStringLiteral("/a/"), true);
    EXPECT_EQ(onlyFolders, dir.file(QStringLiteral("a")));
    EXPECT_TRUE(PathExists(onlyFolders + QStringLiteral("/$mosqueldummy01")));
    EXPECT_TRUE(PathExists(onlyFolders + QStringLiteral("/$mosqueldummy02")));
    // The folder has to hold its file before MakeCacheFolder runs, as that is what keeps the
    // dummies out.
    TreeBuilder(dir.path()).file(QStringLiteral("b/file"), "x");
    MakeCacheFolder(dir.path(), QStringLiteral("/b"), true);
    EXPECT_FALSE(PathExists(dir.file(QStringLiteral("b/$mosqueldummy01")))) << "a folder with a file gets no dummies";
    // A path that leaves the cache folder is refused with an empty result, and the next line
    // checks that nothing was created on the way.
    EXPECT_EQ(MakeCacheFolder(dir.path(), QStringLiteral("/../out"), true), QString());
    EXPECT_FALSE(PathExists(dir.file(QStringLiteral("../out"))));
    EXPECT_FALSE(IsFolderUpdated(onlyFolders));
    // The marker can be written through a path with a trailing slash and is found through the path
    // without it.
    EXPECT_TRUE(CreateUpdatedFile(onlyFolders + u'/'));
    EXPECT_TRUE(IsFolderUpdated(onlyFolders));
}

TEST(FtpCacheTest, TransferType)
{
    // The last argument 0 lets the extension decide: 1 for a listed one, 2 for any other or for a
    // name without extension. With 1 or 2 the extension no longer counts, as "a.htm" asked with 2
    // and "a.png" asked with 1 show.
    EXPECT_EQ(GetFtpTransferType(QStringLiteral("readme"), kTextFileExtensions, 0), 2);
    EXPECT_EQ(GetFtpTransferType(QStringLiteral("INDEX.HTM"), kTextFileExtensions, 0), 1);
    EXPECT_EQ(GetFtpTransferType(QStringLiteral("a.htm"), kTextFileExtensions, 2), 2);
    EXPECT_EQ(GetFtpTransferType(QStringLiteral("a.png"), kTextFileExtensions, 1), 1);
    EXPECT_EQ(GetFtpTransferType(QStringLiteral("a.png"), kTextFileExtensions, 0), 2);
    EXPECT_FALSE(IsExtensionInList(QStringLiteral("x.tx"), kTextFileExtensions)) << "whole extensions only";
    // Lists asked one after the other: each answer is that of its own list, an entry counting
    // only between two ";".
    struct Case {
        // The extension is looked for with a ";" on both sides, so in "txt;c;h" only "c" is found.
        // That also lets the extension "x;y" match the list ";x;y;". The case of the name does not
        // matter, but list entries have to be in lower case, as ";TXT;" does not take "a.txt". An
        // empty extension matches nothing.
        const char* list;
        const char* name;
        bool in;
    } cases[] = {
        {";txt;c;", "a.c", true},   {";txt;c;", "A.TXT", true}, {";txt;c;", "a.h", false},
        {";h;", "a.c", false},      {";h;", "a.h", true},       {"txt;c", "a.txt", false},
        {"txt;c", "a.c", false},    {"txt;c;h", "a.c", true},   {";x;y;", "a.x;y", true},
        {";txt;", "txt", false},    {";txt;", "a.", false},     {";TXT;", "a.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExtensionInList(QString::fromUtf8(c.name), QString::fromUtf8(c.list)), c.in) << c.list << " " << c.name;
}

/// A cancel button the test presses.
class TestProgress : public ProgressSink {
public:
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString&, qint64 delta) override
    {
        stepped += delta;
        return cancelled;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return cancelled; }
    // Reported by both StepIt() and IsCancelled(), so that the builder sees the cancel whichever
    // of the two it asks.
    bool cancelled = false;
    qint64 stepped = 0;
};

/// The cache built from listings given as text; downloads come from a map of remote files.
class CacheBuildTest : public ::testing::Test {
protected:
    CacheBuildTest()
        : session(&trace)
        , builder(session)
    {
        // The cache folder lies one level below the temporary folder, so that an entry which
        // climbs out by one level lands where a test can see it.
        session.m_strCacheFolder = cacheRoot.file(QStringLiteral("h;u"));
        plat::makeFolderPath(session.m_strCacheFolder);
        connection = std::make_unique<net::FtpClient>(); // stands for a live connection
        // Plays the part of the transfer: it returns 1 after writing the file and -1 when the path
        // is unknown or marked as failing, in which case no local file is written. The request is
        // recorded before that decision, so downloads also holds the failed attempts.
        builder.SetDownloader([this](FtpConnectionPtr&, const QString& remote, const QString& local, qint64, int) {
            downloads << remote;
            auto it = remoteFiles.find(remote);
            if (it == remoteFiles.end() || failing.contains(remote))
                return -1;
            // TreeBuilder takes paths relative to its root, so the absolute local path is given
            // relative to "/" by dropping its first character.
            TreeBuilder(QStringLiteral("/")).file(local.mid(1), it->second);
            return 1;
        });
    }
    QString cached(const QString& relative) const { return session.m_strCacheFolder + u'/' + relative; }
    // Lists the cache folder itself when relative is empty. The names are sorted by character
    // code, which puts "$" before ".", then upper case, then lower case; expected lists have to be
    // written in that order.
    QStringList cachedNames(const QString& relative = QString()) const
    {
        QStringList names;
        for (const DirEntry& e : ReadDirEntries(plat::encodePath(relative.isEmpty() ? session.m_strCacheFolder : cached(relative)), false))
            names << plat::decodePath(e.name);
        names.sort();
        return names;
    }
    // Lists the site's root without descending, so a listed sub-folder is only created and gets
    // its dummies. The default limit of 10240 bytes decides between download and placeholder. The
    // result is 1 for a listing that went in, even when single downloads failed.
    int build(const QByteArray& listing, qint64 limit = 10240, ProgressSink* progress = nullptr, bool force = false)
    {
        return builder.BuildCacheFromListing(connection, progress, QStringLiteral("/"), listing, &count, limit, false, force);
    }

    // The order of these members matters: they are constructed from top to bottom, session takes
    // the address of trace, and builder is made from session. They are destroyed in reverse, so
    // trace outlives both.
    TempDir cacheRoot;
    TraceLines trace;
    CFtpSession session;
    CFtpCacheBuilder builder;
    FtpConnectionPtr connection;
    std::map<QString, QByteArray> remoteFiles;
    QSet<QString> failing;
    QStringList downloads;
    int count = 0;
};

TEST_F(CacheBuildTest, SizeLimitDecidesDownloadOrPlaceholder)
{
    // The limit is inclusive: 10240 bytes are still downloaded, while 10241 bytes leave an empty
    // "large" and a placeholder that carries the real size.
    remoteFiles[QStringLiteral("/small")] = QByteArray(10240, 's');
    remoteFiles[QStringLiteral("/large")] = QByteArray(10241, 'l');
    const QByteArray listing("-rw-r--r-- 1 o g 10240 Jan 5 2009 small\r\n"
                             "-rw-r--r-- 1 o g 10241 Jan 5 2009 large\r\n"
                             "drwxr-xr-x 2 o g 4096 Jan 5 2009 sub\r\n");
    EXPECT_EQ(build(listing), 1);
    EXPECT_EQ(downloads, QStringList{QStringLiteral("/small")});
    EXPECT_EQ(GetFileSize64(cached(QStringLiteral("small"))), 10240);
    EXPECT_EQ(GetFileSize64(cached(QStringLiteral("large"))), 0);
    EXPECT_TRUE(PathExists(cached(QStringLiteral("$mosquellarge;10241;010520090000"))));
    EXPECT_TRUE(PathExists(cached(QStringLiteral("sub/$mosqueldummy01"))));
    // The downloaded copy must carry the listed date rather than the time of the download. The
    // file time is converted to seconds because that is the unit ParseListDate returns.
    plat::FileTime written = 0;
    ASSERT_TRUE(GetFileLastWriteTime(cached(QStringLiteral("small")), written));
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(written, seconds, nanoseconds);
    EXPECT_EQ(seconds, ParseListDate(QStringLiteral("Jan"), QStringLiteral("5"), QStringLiteral("2009")));

    downloads.clear();
    EXPECT_EQ(build(listing), 1);
    EXPECT_TRUE(downloads.isEmpty()) << "an unchanged folder downloads nothing the second time";
    EXPECT_EQ(build(listing, 10240, nullptr, true), 1);
    EXPECT_EQ(downloads, QStringList{QStringLiteral("/small")}) << "force downloads again";
}

TEST_F(CacheBuildTest, VanishedEntriesGoBookkeepingStays)
{
    remoteFiles[QStringLiteral("/a.txt")] = "a";
    // Neither "b.txt" nor "gone" is in the listing, so both have to go, the folder with its
    // content. The marker and ".dotfolder" are not listed either but stay. "Docs" and "docs" hold
    // different files, so that merging them on the way would show.
    TreeBuilder(session.m_strCacheFolder)
        .file(QStringLiteral("b.txt"), "old")
        .file(QStringLiteral("$mosquelmosquelupdated"))
        .file(QStringLiteral("gone/inner"), "x")
        .file(QStringLiteral(".dotfolder/keep"), "x")
        .file(QStringLiteral("Docs/x"), "upper")
        .file(QStringLiteral("docs/y"), "lower");
    EXPECT_EQ(build("-rw-r--r-- 1 o g 1 Jan 5 2009 a.txt\r\n"
                    "drwxr-xr-x 2 o g 1 Jan 5 2009 Docs\r\n"
                    "drwxr-xr-x 2 o g 1 Jan 5 2009 docs\r\n"),
              1);
    EXPECT_EQ(cachedNames(), (QStringList{QStringLiteral("$mosquelmosquelupdated"), QStringLiteral(".dotfolder"),
                                          QStringLiteral("Docs"), QStringLiteral("a.txt"), QStringLiteral("docs")}));
    EXPECT_EQ(cachedNames(QStringLiteral("Docs")), QStringList{QStringLiteral("x")}) << "names differing in case are two folders";
    EXPECT_EQ(cachedNames(QStringLiteral("docs")), QStringList{QStringLiteral("y")});
}

TEST_F(CacheBuildTest, EmptyDotOnlyAndCancelledListings)
{
    TreeBuilder(session.m_strCacheFolder).file(QStringLiteral("$mosqueldummy01")).file(QStringLiteral("$mosqueldummy02")).file(QStringLiteral("kept"), "k");
    // An empty reply gives -1, while one that holds just the dot entries and a summary gives -99,
    // so a caller can tell no listing from an empty folder. The file "kept" is in neither of them
    // and still survives.
    EXPECT_EQ(build(QByteArray()), -1);
    EXPECT_EQ(build("drwxr-xr-x 2 o g 1 Jan 5 2009 .\r\ndrwxr-xr-x 2 o g 1 Jan 5 2009 ..\r\ntotal 0\r\n"), -99);
    EXPECT_EQ(cachedNames(), QStringList{QStringLiteral("kept")}) << "only the dummies went";

    TestProgress progress;
    // The cancel is set before the call, so nothing of the listing goes in. "kept" is missing from
    // that listing, and deleting it would mistake an interrupted run for a file that vanished from
    // the site.
    progress.cancelled = true;
    EXPECT_EQ(build("-rw-r--r-- 1 o g 1 Jan 5 2009 other\r\n", 10240, &progress), 0);
    EXPECT_EQ(cachedNames(), QStringList{QStringLiteral("kept")}) << "a cancelled listing deletes nothing";

    FtpConnectionPtr none;
    // A null connection is refused with -1 although the listing is passed in as text.
    EXPECT_EQ(builder.BuildCacheFromListing(none, nullptr, QStringLiteral("/"), "x", nullptr, -1, false, false), -1);
}

TEST_F(CacheBuildTest, HostileNamesStayInsideAndAreTraced)
{
    const QByteArray listing("-rw-r--r-- 1 o g 5 Jan 5 2009 ../../escaped\r\n"
                             "-rw-r--r-- 1 o g 5 Jan 5 2009 a/../../escaped2\r\n"
                             "drwxr-xr-x 2 o g 5 Jan 5 2009 ../up\r\n"
                             "lrwxrwxrwx 1 o g 5 Jan 5 2009 loop -> .\r\n"
                             "-rw-r--r-- 1 o g 5/ Jan 5 2009 sizeslash\r\n"
                             "-rw-r--r-- 1 o g 5 Jan 5/ 2009 dayslash\r\n"
                             "-rw-r--r-- 1 o g 5 Jan 5 2009 cr\rx\r\n"
                             "-rw-r--r-- 1 o g 5 Jan 5 2009 ok\r\n");
    // The limit 0 turns the 5 bytes of "ok" into a placeholder without a download. The call
    // descends into folders, which makes "loop" telling: following a link to "." would list the
    // same folder again without end.
    const int result = builder.BuildCacheFromListing(connection, nullptr, QStringLiteral("/"), listing, &count, 0, true, false);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cachedNames(), (QStringList{QStringLiteral("$mosquelok;5;010520090000"), QStringLiteral("loop"), QStringLiteral("ok")}));
    EXPECT_EQ(cachedNames(QStringLiteral("loop")), (QStringList{QStringLiteral("$mosqueldummy01"), QStringLiteral("$mosqueldummy02")}))
        << "a link is a folder that is never listed";
    // From the cache folder, "../up" and "a/../../escaped2" both lead into the temporary folder,
    // where they would stand beside "h;u" and raise the count above 1.
    EXPECT_TRUE(ReadDirEntries(plat::encodePath(cacheRoot.path()), false).size() == 1) << "nothing beside the cache folder";
    int refused = 0;
    for (const TraceLine& line : trace.lines())
        refused += line.text.contains(QStringLiteral("Refused the listed entry")) ? 1 : 0;
    EXPECT_EQ(refused, 5) << "each refused name is traced (the size and day with a slash are no entries)";
}

TEST_F(CacheBuildTest, ASubFolderWhoseListingFailsKeepsItsDummies)
{
    // A listing that descends makes a sub-folder without dummies, as its own listing follows at
    // once; when that listing does not go in, the folder gets them as any other.
    const QByteArray listing("drwxr-xr-x 2 o g 0 Jan 5 2009 sub\r\n"
                             "-rw-r--r-- 1 o g 5 Jan 5 2009 ok\r\n");
    TreeBuilder(session.m_strCacheFolder).folder(QStringLiteral("old"));
    // The client of the fixture was never connected, so the listing of "sub" cannot be fetched and
    // the folder is left without content of its own.
    builder.BuildCacheFromListing(connection, nullptr, QStringLiteral("/"), listing, &count, 0, true, false);
    EXPECT_EQ(cachedNames(QStringLiteral("sub")), (QStringList{QStringLiteral("$mosqueldummy01"), QStringLiteral("$mosqueldummy02")}));
}

TEST_F(CacheBuildTest, StandInsAreFilesOfTheirOwn)
{
    // Placeholders are only read by name and may share one empty inode; each stand-in is a file
    // of its own: writing into one, or setting its time, changes no other cache entry.
    QByteArray listing;
    // The sizes run from 20000 to 20039, above the default limit, so nothing is downloaded. The
    // size carries the number of the file: "f7" has 20007 bytes, which lets the loop below check
    // that a placeholder holds the size of its own file.
    for (int i = 0; i < 40; ++i)
        listing += "-rw-r--r-- 1 o g " + QByteArray::number(20000 + i) + " Jan 5 2009 f" + QByteArray::number(i) + "\r\n";
    ASSERT_EQ(build(listing), 1);
    std::map<ino_t, int> inodes;
    int standIns = 0, placeholders = 0;
    for (const QString& name : cachedNames()) {
        struct stat st {};
        ASSERT_EQ(::lstat(plat::encodePath(cached(name)).constData(), &st), 0) << qPrintable(name);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << qPrintable(name);
        EXPECT_EQ(st.st_size, 0) << qPrintable(name);
        QString remote, time12;
        qint64 size = 0;
        if (ParsePlaceholderEntry(name, &remote, &size, &time12)) {
            ++placeholders;
            EXPECT_EQ(size, 20000 + remote.mid(1).toInt()) << qPrintable(name);
            continue;
        }
        // What has the prefix but did not parse as a placeholder is bookkeeping and counts as
        // neither kind.
        if (name.startsWith(kPlaceholderPrefix))
            continue;
        ++standIns;
        // A link count of 1 means that no other name leads to this file. Placeholders are left out
        // of this check, as they may share an inode.
        EXPECT_EQ(st.st_nlink, 1u) << qPrintable(name);
        ++inodes[st.st_ino];
    }
    EXPECT_EQ(standIns, 40);
    EXPECT_EQ(placeholders, 40);
    EXPECT_EQ(inodes.size(), 40u) << "one inode per stand-in";
    // If "f0" shared its inode with another entry, that entry would now show 12 bytes too, and the
    // loop below would find it.
    TreeBuilder(session.m_strCacheFolder).file(QStringLiteral("f0"), "written into");
    for (const QString& name : cachedNames()) {
        if (name != u"f0") {
            EXPECT_EQ(GetFileSize64(cached(name)), 0) << qPrintable(name);
        }
    }
    EXPECT_EQ(CountPlaceholders(session.m_strCacheFolder), 40);
    // Removing one name must leave the other 39, even where several placeholders are names of the
    // same inode.
    EXPECT_EQ(DeletePlaceholders(cached(QStringLiteral("f1"))), 1);
    EXPECT_EQ(CountPlaceholders(session.m_strCacheFolder), 39) << "a placeholder goes alone";
}

TEST_F(CacheBuildTest, FailedDownloadsLeavePlaceholders)
{
    remoteFiles[QStringLiteral("/good")] = "good";
    remoteFiles[QStringLiteral("/bad")] = "bad";
    failing.insert(QStringLiteral("/bad"));
    EXPECT_EQ(build("-rw-r--r-- 1 o g 4 Jan 5 2009 good\r\n-rw-r--r-- 1 o g 3 Jan 5 2009 bad\r\n"), 1)
        << "the folder lists; the file that did not arrive stands as not downloaded";
    // The failed path is reported as a remote path, so a caller can ask for it again. On disk the
    // file looks like one that was over the limit: empty, with a placeholder of 3 bytes.
    EXPECT_EQ(builder.FailedDownloads(), QStringList{QStringLiteral("/bad")});
    EXPECT_EQ(GetFileSize64(cached(QStringLiteral("bad"))), 0);
    EXPECT_TRUE(PathExists(cached(QStringLiteral("$mosquelbad;3;010520090000"))));
    EXPECT_EQ(GetFileSize64(cached(QStringLiteral("good"))), 4);
}

// Listing a folder again keeps the stand-in and placeholder of a file that did not change (the
// same files, not made anew) and replaces those of a file whose size or time changed.
TEST_F(CacheBuildTest, ListingAgainKeepsUnchangedPlaceholders)
{
    // The files of the first listing get an old time, which a file made anew would not have.
    constexpr std::time_t kOld = 1000000000;
    const auto age = [this](const QString& name) {
        const timespec times[2] = {{kOld, 0}, {kOld, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(cached(name)).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(name);
    };
    // Gives -1 for a missing file, which cannot be mistaken for kOld.
    const auto modified = [this](const QString& name) {
        struct stat st {};
        return ::lstat(plat::encodePath(cached(name)).constData(), &st) == 0 ? st.st_mtim.tv_sec : std::time_t(-1);
    };
    const QByteArray listing("-rw-r--r-- 1 o g 20000 Jan 5 2009 same\r\n-rw-r--r-- 1 o g 30000 Jan 5 2009 grows\r\n");
    EXPECT_EQ(build(listing), 1);
    const QStringList first = cachedNames();
    age(QStringLiteral("same"));
    age(QStringLiteral("$mosquelsame;20000;010520090000"));
    // A stand-in that is not empty any more (a download of old) is emptied again.
    TreeBuilder(session.m_strCacheFolder).file(QStringLiteral("grows"), "partial");

    EXPECT_EQ(build(listing), 1);
    EXPECT_EQ(cachedNames(), first);
    EXPECT_EQ(modified(QStringLiteral("same")), kOld) << "the stand-in was left as it was";
    EXPECT_EQ(modified(QStringLiteral("$mosquelsame;20000;010520090000")), kOld) << "the placeholder was left as it was";
    EXPECT_EQ(GetFileSize64(cached(QStringLiteral("grows"))), 0);

    // Each file changes in one respect, "same" in its day and "grows" in its size, so either
    // difference alone has to renew the placeholder.
    EXPECT_EQ(build("-rw-r--r-- 1 o g 20000 Jan 6 2009 same\r\n-rw-r--r-- 1 o g 40000 Jan 5 2009 grows\r\n"), 1);
    EXPECT_EQ(cachedNames(), (QStringList{QStringLiteral("$mosquelgrows;40000;010520090000"), QStringLiteral("$mosquelsame;20000;010620090000"),
                                          QStringLiteral("grows"), QStringLiteral("same")}))
        << "a changed size or time leaves one placeholder, the new one";
    EXPECT_TRUE(downloads.isEmpty());
}

// A stand-in's own time is when it was made. When that falls within the minute the listing gives
// (a file put on the site just before it was listed, or changed in the minute its stand-in was
// made), the stand-in is still no copy of the file: its placeholder stays or is renewed, and the
// file reads with its listed size. An empty file that a failed download left without a
// placeholder is fetched again.
TEST_F(CacheBuildTest, AStandInMadeWithinTheListedMinuteIsNoCopy)
{
    // The clock is read once and the other texts are derived from it, so they name the same minute
    // even when it passes during the test. At 13:45 on 5 January 2009 thisMinute would be "1 5
    // 13:45" and thisMinute12 "010520091345".
    const QDateTime now = QDateTime::currentDateTime();
    const QTime minute(now.time().hour(), now.time().minute());
    const QByteArray today = QByteArray::number(now.date().month()) + ' ' + QByteArray::number(now.date().day()) + ' ';
    const QByteArray thisMinute = today + minute.toString(QStringLiteral("HH:mm")).toLatin1();
    const QString thisMinute12 = now.toString(QStringLiteral("MMddyyyy")) + minute.toString(QStringLiteral("HHmm"));
    // Splits at single spaces into month, day, and year or time, so a date given to it needs
    // exactly one space between its parts.
    const auto listedTime = [](const QByteArray& date) {
        const QList<QByteArray> parts = date.split(' ');
        return ParseListDate(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]), QString::fromLatin1(parts[2]));
    };
    struct Case {
        const char* what;
        QByteArray firstDate;
        qint64 firstSize;
        QByteArray secondDate;   // the stand-in is given a time one second into this minute
        qint64 secondSize;
        QString placeholder;     // the one placeholder after the second listing
    } cases[] = {
        {"the file unchanged", thisMinute, 20000, thisMinute, 20000, QStringLiteral("$mosquelf;20000;") + thisMinute12},
        {"the file unchanged (year form)", "1 5 2009", 20000, "1 5 2009", 20000, QStringLiteral("$mosquelf;20000;010520090000")},
        {"the file changed in that minute", "1 5 2009", 20000, thisMinute, 30000, QStringLiteral("$mosquelf;30000;") + thisMinute12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case starts with an empty cache folder, as a placeholder left by the case before could
        // otherwise satisfy or spoil the check.
        DeleteDirectory(session.m_strCacheFolder);
        plat::makeFolderPath(session.m_strCacheFolder);
        ASSERT_EQ(build("-rw-r--r-- 1 o g " + QByteArray::number(c.firstSize) + ' ' + c.firstDate + " f\r\n"), 1);
        const timespec times[2] = {{time_t(listedTime(c.secondDate) + 1), 0}, {time_t(listedTime(c.secondDate) + 1), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(cached(QStringLiteral("f"))).constData(), times, 0), 0);

        EXPECT_EQ(build("-rw-r--r-- 1 o g " + QByteArray::number(c.secondSize) + ' ' + c.secondDate + " f\r\n"), 1);
        EXPECT_EQ(cachedNames(), (QStringList{c.placeholder, QStringLiteral("f")}));
        qint64 size = 0;
        EXPECT_TRUE(GetCachedFileSize(cached(QStringLiteral("f")), &size));
        EXPECT_EQ(size, c.secondSize);
    }
    EXPECT_TRUE(downloads.isEmpty());

    // What a failed download left: an empty file without placeholder, made in the listed minute.
    DeleteDirectory(session.m_strCacheFolder);
    plat::makeFolderPath(session.m_strCacheFolder);
    remoteFiles[QStringLiteral("/small")] = "content";
    failing.insert(QStringLiteral("/small"));
    const QByteArray small = "-rw-r--r-- 1 o g 7 " + thisMinute + " small\r\n";
    EXPECT_EQ(build(small), 1);
    EXPECT_EQ(builder.FailedDownloads(), QStringList{QStringLiteral("/small")});
    // The failed download left a placeholder, which has to go to reach the state under test: an
    // empty file, dated to the listed minute, with nothing that marks it as not downloaded.
    ASSERT_EQ(DeletePlaceholders(cached(QStringLiteral("small"))), 1);
    const timespec times[2] = {{time_t(listedTime(thisMinute)), 0}, {time_t(listedTime(thisMinute)), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(cached(QStringLiteral("small"))).constData(), times, 0), 0);
    // The download may succeed now, and the earlier request is forgotten, so the list checked
    // below holds just what the second listing asked for.
    failing.clear();
    downloads.clear();
    EXPECT_EQ(build(small), 1);
    EXPECT_EQ(downloads, QStringList{QStringLiteral("/small")});
    EXPECT_EQ(TreeBuilder(session.m_strCacheFolder).read(QStringLiteral("small")), QByteArray("content"));
}

// Random listings over a random earlier cache, with downloads that fail at random: every
// listed file ends as its content or as an empty file with its placeholder, every listed folder
// exists, bookkeeping names stay, and nothing is left of what the listing no longer holds.
TEST_F(CacheBuildTest, RandomListingsLoseNothingListed)
{
    // The fixed seed gives the same sequence of listings in each run, so a failure with its round
    // number can be repeated.
    QRandomGenerator random(4711);
    // The cache folder is not cleared between rounds: what one round leaves is the earlier cache
    // of the next. Only the remote side starts anew.
    for (int round = 0; round < 40; ++round) {
        remoteFiles.clear();
        failing.clear();
        QByteArray listing;
        QSet<QString> files, folders;
        // A date of its own per round, so that no earlier round's copy counts as current.
        const QByteArray date = " Mar " + QByteArray::number(round % 28 + 1) + ' ' + QByteArray::number(1990 + round) + ' ';
        // The upper bound is exclusive, so this gives 1 to 11 entries. Their names come from just
        // eight, n0 to n7, so names return from round to round, and a name that was a file may
        // come back as a folder. Repeats within a round are skipped.
        const int entries = random.bounded(1, 12);
        for (int i = 0; i < entries; ++i) {
            const QString name = QStringLiteral("n%1").arg(random.bounded(8));
            if (files.contains(name) || folders.contains(name))
                continue;
            if (random.bounded(4) == 0) {
                folders.insert(name);
                listing += "drwxr-xr-x 2 o g 0" + date + name.toUtf8() + "\r\n";
                continue;
            }
            // Sizes and the limit below are both drawn from 0 to 39, so files fall on either side
            // of the limit and empty ones occur.
            const int size = random.bounded(0, 40);
            files.insert(name);
            // The letter depends on the position in the listing, so content stored under a wrong
            // name differs from what is expected unless the file is empty.
            remoteFiles[u'/' + name] = QByteArray(size, char('a' + i));
            if (random.bounded(3) == 0)
                failing.insert(u'/' + name);
            listing += "-rw-r--r-- 1 o g " + QByteArray::number(size) + date + name.toUtf8() + "\r\n";
        }
        // What an earlier listing may have left: files, folders and bookkeeping.
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("n%1").arg(random.bounded(8));
            // Leaves alone what earlier rounds put there; only free names get an old file or an
            // old folder with a file in it.
            if (PathExists(cached(name)))
                continue;
            if (random.bounded(2))
                TreeBuilder(session.m_strCacheFolder).file(name, "old");
            else
                TreeBuilder(session.m_strCacheFolder).file(name + QStringLiteral("/inner"), "old");
        }
        TreeBuilder(session.m_strCacheFolder).file(QStringLiteral("$mosquelmosquelupdated"));
        // Stand-ins of earlier rounds whose own time, as may happen, falls within the listed minute.
        const qint64 listedTime = ParseListDate(QStringLiteral("Mar"), QString::number(round % 28 + 1), QString::number(1990 + round));
        for (const QString& name : cachedNames()) {
            // Picks about half of the empty files that have a placeholder; folders, downloaded
            // content and bookkeeping names keep their times.
            if (name.startsWith(kPlaceholderPrefix) || GetFileSize64(cached(name)) != 0 || FindPlaceholderFile(cached(name)).isEmpty()
                || random.bounded(2) == 0)
                continue;
            // The listed time is a midnight, so 0 to 2 seconds later is still within its minute.
            const time_t t = time_t(listedTime + random.bounded(3));
            const timespec times[2] = {{t, 0}, {t, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(cached(name)).constData(), times, 0), 0);
        }
        const qint64 limit = random.bounded(0, 40);
        build(listing, limit);
        for (const QString& name : files) {
            const QByteArray content = remoteFiles[u'/' + name];
            ASSERT_EQ(GetPathType(cached(name)), 1) << name.toStdString() << " round " << round;
            // The same inclusive limit as in the builder: a file of exactly limit bytes is
            // expected to be downloaded, unless its download was set to fail.
            const bool downloaded = !failing.contains(u'/' + name) && content.size() <= limit;
            if (downloaded) {
                EXPECT_EQ(TreeBuilder(session.m_strCacheFolder).read(name), content) << round;
            } else {
                EXPECT_EQ(GetFileSize64(cached(name)), 0) << round;
                // An empty remote file may stand as an empty copy; any other keeps a placeholder.
                EXPECT_TRUE(content.isEmpty() || !FindPlaceholderFile(cached(name)).isEmpty()) << name.toStdString() << " round " << round;
                // The listed size has to be readable whichever way the file stands: from its
                // placeholder, or as 0 for an empty remote file without one. Starting at -1 shows
                // a call that sets nothing.
                qint64 size = -1;
                GetCachedFileSize(cached(name), &size);
                EXPECT_EQ(size, content.size()) << name.toStdString() << " round " << round;
            }
        }
        for (const QString& name : folders)
            EXPECT_TRUE(IsDirectory(cached(name))) << round;
        // The reverse check: apart from names with the prefix, an entry that this round did not
        // list must be gone, whether it came from an earlier round or from the old files added
        // above.
        for (const QString& name : cachedNames()) {
            if (name.startsWith(kPlaceholderPrefix))
                continue;
            EXPECT_TRUE(files.contains(name) || folders.contains(name)) << name.toStdString() << " round " << round;
        }
        EXPECT_TRUE(PathExists(cached(QStringLiteral("$mosquelmosquelupdated"))));
    }
}

} // namespace
