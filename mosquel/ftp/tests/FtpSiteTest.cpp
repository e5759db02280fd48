/*
 * Checks the file that holds the FTP sites, from single strings up to whole lists with sealed
 * passwords. Small helpers build the expected bytes by hand, so the format is compared with
 * something other than the code that writes it. The tests edit a CSiteList, whose edits save at
 * once, and then load the same path into a second list to see what reached the disk. The sites
 * file lies in a temporary folder of each test, but the key that seals passwords is one file
 * shared by all of them, so the tests that damage it begin by deleting it.
 */
#include "mosquel/ftp/FtpSite.h"

#include "Common/system/SealedSecret.h"

#include "Common/files/FileHelpers.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// Does not report whether the read worked; the tests judge by the bytes they get.
QByteArray fileBytes(const QString& path)
{
    QByteArray bytes;
    plat::readWholeFile(path, bytes);
    return bytes;
}

// Puts a zero byte after each character, which is UTF-16 with the low byte first as long as the
// text is plain ASCII: "h" becomes 68 00.
QByteArray utf16(const char* text)
{
    QByteArray out;
    for (const char* c = text; *c; ++c)
        out.append(*c).append('\0');
    return out;
}

// Four bytes, the lowest first: 2121 is 0x0849 and becomes 49 08 00 00. The cast to unsigned comes
// before the shift so that a negative number gives its plain bit pattern.
QByteArray int32(qint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    return out;
}

// A string in the file's short form: the mark FF FE FF, one byte for the length in characters,
// then the UTF-16 text. It holds only for fewer than 255 characters, because the length byte FF
// announces the longer form.
QByteArray shortString(const char* text)
{
    return QByteArray("\xFF\xFE\xFF", 3) + char(qstrlen(text)) + utf16(text);
}

TEST(FtpSiteTest, ArchiveStrings)
{
    struct Case {
        // The lengths sit on both sides of each change of form. Up to 254 one byte is enough. From
        // 255 on, FF is followed by 16 bits, so 300 = 0x012C is stored as 2C 01. From 65534 on, FF
        // FF FF is followed by 32 bits.
        qsizetype length;
        QByteArray head;
    } cases[] = {
        {0, QByteArray("\xFF\xFE\xFF\x00", 4)},
        {254, QByteArray("\xFF\xFE\xFF\xFE", 4)},
        {255, QByteArray("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
        {300, QByteArray("\xFF\xFE\xFF\xFF\x2C\x01", 6)},
        {65533, QByteArray("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
        {65534, QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
    };
    for (const Case& c : cases) {
        // A letter outside ASCII, so that a writer falling back to 8-bit text would be noticed.
        const QString text(c.length, u'\u00e9');
        QByteArray bytes;
        WriteArchiveString(bytes, text);
        EXPECT_EQ(bytes.left(c.head.size()), c.head) << c.length;
        // The length counts characters but each takes two bytes: 300 characters make 6 + 600
        // bytes.
        EXPECT_EQ(bytes.size(), c.head.size() + 2 * c.length) << c.length;
        qsizetype pos = 0;
        QString back;
        ASSERT_TRUE(ReadArchiveString(bytes, pos, &back)) << c.length;
        EXPECT_EQ(back, text);
        // The position ends just behind the string. The fields of a record follow each other
        // without separators, so a wrong position would garble all that comes after.
        EXPECT_EQ(pos, bytes.size());
        // With one byte missing the read must fail instead of returning a shorter string. For the
        // empty string the missing byte is the length itself.
        bytes.chop(1);
        pos = 0;
        EXPECT_FALSE(ReadArchiveString(bytes, pos, &back)) << "cut short: " << c.length;
    }
    // The untagged 8-bit form is read too.
    qsizetype pos = 0;
    QString back;
    // No mark here: one length byte and then one byte per character. The literal is split in two
    // because the letters a, b and c are hex digits and would otherwise be read as part of the
    // escape.
    ASSERT_TRUE(ReadArchiveString(QByteArray("\x03" "abc"), pos, &back));
    EXPECT_EQ(back, QStringLiteral("abc"));
}

// Fixes the order and width of the fields, since files already on disk depend on it. A changed
// order fails here even if writer and reader still agree with each other.
TEST(FtpSiteTest, FileLayoutByteForByte)
{
    TempDir dir;
    CSiteList list(dir.file(QStringLiteral("SitesData.bin")));
    CFtpSite site;
    site.m_strHost = QStringLiteral("ftp.example.com");
    site.m_nRetries = 3;
    site.m_strLocalFolder = QStringLiteral("/home/u/www");
    site.m_strLogin = QStringLiteral("anonymous");
    site.m_strProfileName = QStringLiteral("Example");
    site.m_nPort = 2121;
    site.m_strInitialPath = QStringLiteral("/pub");
    site.m_nRetryDelay = 10;
    // A number without a meaning to the list, chosen other than zero so that it is seen to survive
    // loading and saving.
    site.m_nReserved = 77;
    site.m_bPassive = 1;
    site.m_nCacheLimit = 20480;
    ASSERT_EQ(list.AddSite(site), CSiteList::Edit::Done) << list.errorText().toStdString();
    // The marker string comes once, before the records. The password sits between profile name and
    // port, and an empty one stays an empty string without the sealed tag. Its bytes are given
    // with their length because the last one is zero and would end a C string.
    const QByteArray expected = shortString("StoreObject") + shortString("ftp.example.com") + int32(3) + shortString("/home/u/www")
                              + shortString("anonymous") + shortString("Example") + QByteArray("\xFF\xFE\xFF\x00", 4) + int32(2121)
                              + shortString("/pub") + int32(10) + int32(77) + int32(1) + int32(20480);
    EXPECT_EQ(fileBytes(dir.file(QStringLiteral("SitesData.bin"))), expected);
    struct stat status {};
    ASSERT_EQ(::stat(plat::encodePath(dir.file(QStringLiteral("SitesData.bin"))).constData(), &status), 0);
    // The file holds logins, so only its owner may read or write it. The mask takes away the bits
    // for the file type.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    CSiteList again(dir.file(QStringLiteral("SitesData.bin")));
    // false loads and true, used below, saves.
    ASSERT_TRUE(again.SerializeSites(false));
    ASSERT_EQ(again.sites().size(), 1u);
    EXPECT_EQ(again.sites()[0], site) << "the reserved number comes back unchanged";
    ASSERT_TRUE(again.SerializeSites(true));
    EXPECT_EQ(fileBytes(dir.file(QStringLiteral("SitesData.bin"))), expected) << "written back byte for byte";
}

TEST(FtpSiteTest, PasswordsAreSealedInTheFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SitesData.bin"));
    CSiteList list(path);
    const QString password = QStringLiteral("T0p-s\u00e9cret");
    for (int i = 0; i < 60; ++i) { // more than one 4096-byte buffer
        CFtpSite site;
        site.m_strProfileName = QStringLiteral("site %1").arg(i);
        site.m_strHost = QString(300, u'h'); // the 16-bit length form
        site.m_strPassword = password;
        ASSERT_EQ(list.AddSite(site), CSiteList::Edit::Done);
    }
    const QByteArray bytes = fileBytes(path);
    // The hosts alone take 60 * 300 * 2 = 36000 bytes, so the file spans several buffers and
    // strings fall across their borders.
    EXPECT_GT(bytes.size(), 4096 * 4);
    // The password is searched for both as UTF-8 and as the UTF-16 text the file uses for its
    // strings.
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
    EXPECT_TRUE(bytes.contains(utf16("sealed1:")));

    CSiteList again(path);
    ASSERT_TRUE(again.SerializeSites(false));
    ASSERT_EQ(again.sites().size(), 60u);
    for (const CFtpSite& site : again.sites())
        EXPECT_EQ(site.m_strPassword, password);

    struct Case {
        QString stored;
        QString plain;
        // Tells whether the text has the older form, which is what makes a list seal it again. It
        // is set by the form alone: "07010203zz" has it and still gives no password, while a
        // broken "sealed1:" text does not have it.
        bool legacy;
    } cases[] = {
        {QString(), QString(), false},
        {QStringLiteral("sealed1:00ff"), QString(), false},
        {QStringLiteral("sealed1:zz"), QString(), false},
        {QStringLiteral("plain text"), QString(), false},
        {EncryptLegacySitePassword(QStringLiteral("hunter2"), QByteArray("\x01\x02\x03", 3)), QStringLiteral("hunter2"), true},
        {EncryptLegacySitePassword(QStringLiteral("hunter2"), QByteArray("\x01\x02\x03", 3)).toUpper(), QStringLiteral("hunter2"), true},
        {QStringLiteral("07010203zz"), QString(), true},
        // Made apart from this code (SHA-1 of the key bytes, 40-bit RC4 key with eleven zero
        // bytes of salt, as the old writer's provider derived it).
        {QStringLiteral("0851d03dd85eaaa6fbf43ef0"), QStringLiteral("Secret99"), true},
        {QStringLiteral("08E879F317B35DBE96329DC8"), QStringLiteral("Secret99"), true},
    };
    for (const Case& c : cases) {
        bool legacy = false;
        // Text that cannot be opened gives an empty password and not the stored text, so it is not
        // sent to a server by mistake. Hex digits are accepted in either case.
        EXPECT_EQ(DecryptSitePassword(c.stored, &legacy), c.plain) << c.stored.toStdString();
        EXPECT_EQ(legacy, c.legacy) << c.stored.toStdString();
    }
    // The older form starts with a byte equal to the length of the password, 07 for "hunter2" as
    // 08 for "Secret99", and then the three key bytes.
    EXPECT_TRUE(EncryptLegacySitePassword(QStringLiteral("hunter2"), QByteArray("\x01\x02\x03", 3)).startsWith(QStringLiteral("07010203")));
}

TEST(FtpSiteTest, AnOlderPasswordIsResealedAtOnce)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SitesData.bin"));
    const QString legacy = EncryptLegacySitePassword(QStringLiteral("oldpass"), QByteArray("\xAB\xCD\xEF", 3));
    // A record built by hand in the field order of FileLayoutByteForByte, with the older text in
    // the place of the password. The list itself would only write the sealed form.
    QByteArray bytes = shortString("StoreObject") + shortString("h") + int32(1) + shortString("") + shortString("u")
                     + shortString("old") + shortString(legacy.toLatin1().constData()) + int32(21) + shortString("")
                     + int32(15) + int32(0) + int32(0) + int32(10240);
    TreeBuilder(dir.path()).file(QStringLiteral("SitesData.bin"), bytes);
    CSiteList list(path);
    // Loading is the only call made on the list, so the changed file read below was written by the
    // load itself.
    ASSERT_TRUE(list.SerializeSites(false)) << list.errorText().toStdString();
    ASSERT_EQ(list.sites().size(), 1u);
    EXPECT_EQ(list.sites()[0].m_strPassword, QStringLiteral("oldpass"));
    const QByteArray rewritten = fileBytes(path);
    // The search uses the UTF-16 form, which is how the text stood in the file; searching for the
    // 8-bit text would always come out clean.
    EXPECT_FALSE(rewritten.contains(utf16(legacy.toLatin1().constData()))) << "the older form is gone from the file";
    EXPECT_TRUE(rewritten.contains(utf16("sealed1:")));
}

TEST(FtpSiteTest, OddFiles)
{
    TempDir dir;
    struct Case {
        const char* why;
        QByteArray bytes;
        // Missing content is no error: an empty file or a foreign first string loads as an empty
        // list. Only a record that breaks off in the middle makes loading fail, and even then the
        // complete ones before it are kept.
        bool ok;
        size_t sites;
    } cases[] = {
        {"only the marker", shortString("StoreObject"), true, 0},
        {"another first string", shortString("Something"), true, 0},
        {"empty", QByteArray(), true, 0},
        {"a record cut short keeps the ones before",
         shortString("StoreObject") + shortString("h") + int32(1) + shortString("") + shortString("u") + shortString("one")
             + shortString("") + int32(21) + shortString("") + int32(15) + int32(0) + int32(0) + int32(10240) + shortString("h2"),
         false, 1},
    };
    for (const Case& c : cases) {
        TreeBuilder(dir.path()).file(QStringLiteral("s.bin"), c.bytes);
        CSiteList list(dir.file(QStringLiteral("s.bin")));
        EXPECT_EQ(list.SerializeSites(false), c.ok) << c.why;
        EXPECT_EQ(list.sites().size(), c.sites) << c.why;
    }
    // A file that does not exist counts as an empty list, which is what a first start finds.
    CSiteList missing(dir.file(QStringLiteral("none.bin")));
    EXPECT_TRUE(missing.SerializeSites(false));
    EXPECT_TRUE(missing.sites().empty());
}

TEST(FtpSiteTest, AddSaveRemove)
{
    TempDir dir;
    CSiteList list(dir.file(QStringLiteral("SitesData.bin")));
    auto named = [](const char* name, const char* host) {
        CFtpSite site;
        site.m_strProfileName = QString::fromLatin1(name);
        site.m_strHost = QString::fromLatin1(host);
        return site;
    };
    // Sites keep the order in which they were added, so index 0 is "b" in the calls below.
    EXPECT_EQ(list.AddSite(named("b", "hb")), CSiteList::Edit::Done);
    EXPECT_EQ(list.AddSite(named("a", "ha")), CSiteList::Edit::Done);
    EXPECT_EQ(list.AddSite(named("c", "hc")), CSiteList::Edit::Done);
    EXPECT_EQ(list.AddSite(named("B", "other")), CSiteList::Edit::DuplicateName) << "case ignored";
    EXPECT_EQ(list.AddSite(named("", "h")), CSiteList::Edit::EmptyName);
    // Index 0 is "b", and "A" is taken by the site at index 1 when case is ignored. The next line
    // gives the same site the name "B", which collides only with itself and is allowed.
    EXPECT_EQ(list.SaveSite(0, named("A", "hb")), CSiteList::Edit::DuplicateName) << "Save refuses another site's name too";
    EXPECT_EQ(list.SaveSite(0, named("B", "hb2")), CSiteList::Edit::Done) << "its own name in another case is fine";
    // An index outside the list is answered with NoSelection and changes nothing.
    EXPECT_EQ(list.SaveSite(7, named("x", "h")), CSiteList::Edit::NoSelection);
    EXPECT_EQ(list.RemoveSite(list.find(QStringLiteral("a"))), CSiteList::Edit::Done);

    // A second list reads the file, which shows that each accepted edit was saved and that the
    // refused ones left no trace.
    CSiteList again(dir.file(QStringLiteral("SitesData.bin")));
    ASSERT_TRUE(again.SerializeSites(false));
    ASSERT_EQ(again.sites().size(), 2u);
    // The site is now called "B"; find ignores case just as the check for duplicates does.
    EXPECT_EQ(again.sites()[size_t(again.find(QStringLiteral("b")))].m_strHost, QStringLiteral("hb2"));
    EXPECT_EQ(again.sites()[size_t(again.find(QStringLiteral("c")))].m_strHost, QStringLiteral("hc"));
    // -1 means not found.
    EXPECT_EQ(again.find(QStringLiteral("a")), -1);
}

TEST(FtpSiteTest, AFailedSaveIsReported)
{
    TempDir dir;
    TreeBuilder(dir.path()).file(QStringLiteral("blocker"), "a file where a folder should be");
    // The path leads through a plain file, so neither the folder nor the sites file can be made.
    // Unlike taking away permissions, this fails for the superuser too.
    CSiteList list(dir.file(QStringLiteral("blocker/SitesData.bin")));
    CFtpSite site;
    site.m_strProfileName = QStringLiteral("p");
    EXPECT_EQ(list.AddSite(site), CSiteList::Edit::SaveFailed);
    EXPECT_FALSE(list.errorText().isEmpty());
    EXPECT_EQ(list.sites().size(), 1u) << "the site stays in the list for another try";
}

} // namespace

TEST(FtpSiteTest, APasswordThatDoesNotOpenIsNamedWithItsReason)
{
    // Each case damages one thing after a site was saved with its password sealed; loading then
    // names the site and says why its password is empty, and the other site loads as it was.
    struct Case {
        const char* what;
        // Gets the path of the sites file. The cases that damage the key do not need it and ask
        // SecretKeyFile() instead.
        std::function<void(const QString& sites)> damage;
        QString reason; ///< part of the text
    } cases[] = {
        {"nothing", [](const QString&) {}, QString()},
        {"the key file readable by others",
         [](const QString&) { ::chmod(plat::encodePath(SecretKeyFile()).constData(), 0644); },
         QStringLiteral("may be read or written by other users")},
        {"the key file gone", [](const QString&) { DeleteFileForce(SecretKeyFile()); }, QStringLiteral("is missing")},
        {"the sealed text altered in the file",
         [](const QString& sites) {
             // Works on the first sealed text in the file. Only "work site" has a password, so
             // there is just the one.
             QByteArray bytes = fileBytes(sites);
             // The first hex digit after the tag of the first site's password, turned into another.
             const qsizetype at = bytes.indexOf(utf16("sealed1:")) + 2 * 8 + 2 * 30;
             // The position is 16 bytes for the eight characters of the tag plus 60 for thirty hex
             // digits. One digit is swapped for another, so the text remains valid hex of the same
             // length and fails at unsealing and not at parsing. The zero byte after the digit is
             // left as it is.
             bytes[at] = bytes[at] == '0' ? '1' : '0';
             TreeBuilder(sites.left(sites.lastIndexOf(u'/'))).file(QStringLiteral("SitesData.bin"), bytes);
         },
         QStringLiteral("was altered, or sealed under another key")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a key, whatever the case before did to it. Saving the first
        // password then makes a new one.
        DeleteFileForce(SecretKeyFile());
        TempDir dir;
        const QString path = dir.file(QStringLiteral("SitesData.bin"));
        {
            CSiteList list(path);
            CFtpSite site;
            site.m_strProfileName = QStringLiteral("work site");
            site.m_strPassword = QStringLiteral("s3cret-pass");
            ASSERT_EQ(list.AddSite(site), CSiteList::Edit::Done);
            // A second site without a password, to show that an empty field is not reported as a
            // problem.
            site.m_strProfileName = QStringLiteral("no password");
            site.m_strPassword.clear();
            ASSERT_EQ(list.AddSite(site), CSiteList::Edit::Done);
        }
        // The list that saved the sites is already gone, so what follows depends only on the
        // files.
        c.damage(path);
        CSiteList again(path);
        // A password that does not open is no failure of loading. It is reported through
        // PasswordProblems() and the sites remain usable.
        ASSERT_TRUE(again.SerializeSites(false)) << again.errorText().toStdString();
        ASSERT_EQ(again.sites().size(), 2u);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(again.PasswordProblems().isEmpty());
            EXPECT_EQ(again.sites()[0].m_strPassword, QStringLiteral("s3cret-pass"));
            continue;
        }
        ASSERT_EQ(again.PasswordProblems().size(), 1) << again.PasswordProblems().join(u'\n').toStdString();
        const QString problem = again.PasswordProblems().first();
        EXPECT_TRUE(problem.contains(QStringLiteral("\"work site\""))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.reason)) << problem.toStdString();
        EXPECT_TRUE(again.sites()[0].m_strPassword.isEmpty());
        EXPECT_TRUE(again.sites()[1].m_strPassword.isEmpty());
        ::chmod(plat::encodePath(SecretKeyFile()).constData(), 0600);
    }
}

// Guards against losing passwords for good: a site whose password does not open shows it empty,
// and saving that site must write back the stored text and not the empty one.
TEST(FtpSiteTest, APasswordThatDoesNotOpenIsKeptUntilANewOneIsEntered)
{
    DeleteFileForce(SecretKeyFile());
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SitesData.bin"));
    const auto site = [](const char* name, const char* password) {
        CFtpSite one;
        one.m_strProfileName = QString::fromLatin1(name);
        one.m_strHost = QStringLiteral("ftp.example.org");
        one.m_strPassword = QString::fromLatin1(password);
        return one;
    };
    {
        CSiteList list(path);
        ASSERT_EQ(list.AddSite(site("work", "s3cret-pass")), CSiteList::Edit::Done);
        ASSERT_EQ(list.AddSite(site("home", "home-pass")), CSiteList::Edit::Done);
        ASSERT_EQ(list.AddSite(site("spare", "spare-pass")), CSiteList::Edit::Done);
    }
    // The key is kept in memory so that it can be put back later. The check makes sure that the
    // saves above did create one.
    const QByteArray firstKey = fileBytes(SecretKeyFile());
    ASSERT_FALSE(firstKey.isEmpty());
    DeleteFileForce(SecretKeyFile()); // the key is away (a profile copied without it, say)

    {
        CSiteList list(path);
        ASSERT_TRUE(list.SerializeSites(false)) << list.errorText().toStdString();
        ASSERT_EQ(list.PasswordProblems().size(), 3);
        // Saves of every kind while the key is away: a new site with a password (which makes a
        // new key), a site changed without its password, a site given a new password.
        ASSERT_EQ(list.AddSite(site("new", "new-pass")), CSiteList::Edit::Done);
        // The copy carries an empty password because it could not be opened. Saving it with only
        // the port changed must therefore not be taken as a wish to clear the password.
        CFtpSite moved = list.sites()[0];
        moved.m_nPort = 2121;
        ASSERT_EQ(list.SaveSite(0, moved), CSiteList::Edit::Done);
        CFtpSite retyped = list.sites()[1];
        // A password typed in replaces the stored text and is sealed under the key that exists
        // now, the one made for "new".
        retyped.m_strPassword = QStringLiteral("typed-again");
        ASSERT_EQ(list.SaveSite(1, retyped), CSiteList::Edit::Done);
        // Index 3 is the site added a moment ago. Its password made the second key, and removing
        // it saves the file once more while the other passwords are still closed.
        ASSERT_EQ(list.RemoveSite(3), CSiteList::Edit::Done);
    }
    ASSERT_NE(fileBytes(SecretKeyFile()), firstKey) << "the saves made a key of their own";

    // The first key is put back: the passwords that were never replaced open again.
    TreeBuilder(SecretKeyFile().left(SecretKeyFile().lastIndexOf(u'/'))).file(QStringLiteral("secret.key"), firstKey);
    // The key is refused if other users may read it, as the test before this one shows, so the
    // mode is set whatever the helper created the file with.
    ASSERT_EQ(::chmod(plat::encodePath(SecretKeyFile()).constData(), 0600), 0);
    CSiteList again(path);
    ASSERT_TRUE(again.SerializeSites(false)) << again.errorText().toStdString();
    ASSERT_EQ(again.sites().size(), 3u);
    EXPECT_EQ(again.sites()[0].m_strPassword, QStringLiteral("s3cret-pass")) << "kept through a save of its site";
    EXPECT_EQ(again.sites()[0].m_nPort, 2121);
    EXPECT_EQ(again.sites()[2].m_strPassword, QStringLiteral("spare-pass")) << "kept through the saves of others";
    EXPECT_TRUE(again.sites()[1].m_strPassword.isEmpty()) << "the password typed meanwhile is the other key's";
    // Only "home" is left with a problem: its new password was sealed under the second key, which
    // the first one has just replaced.
    EXPECT_EQ(again.PasswordProblems().size(), 1);
}
