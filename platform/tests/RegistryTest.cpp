#include "platform/PlatformLog.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

namespace {

constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;
constexpr RegRoot CR = RegRoot::ClassesRoot;
const QByteArray kHeader = "Varrick registry, format 1\n";

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// The value, or one of type None when the query fails.
RegValue query(RegRoot root, const QString& key, const QString& name)
{
    RegValue v;
    return Registry::queryValue(root, key, name, v) == RegOk ? v : RegValue();
}

QString text(RegRoot root, const QString& key, const QString& name)
{
    return query(root, key, name).text;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using testsupport::writeFile;

// Names, values and texts that a careless file format would lose.
const QString kTricky = S("quote \" back\\slash ] [x] %u0041 %% \n\r\t \x01\x7f Grüße 日本 😀 ") + QChar(0) +
                        QChar(0xD800) + u'x' + QChar(0xDC00);

class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempRegistry m_registry;
};

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheCaseTheyWereCreatedWith)
{
    ASSERT_EQ(Registry::setValue(CU, S("Software\\Varrick\\MixedCase"), S("ValueName"), RegValue::fromDWord(1)), RegOk);
    EXPECT_EQ(query(CU, S("SOFTWARE\\varrick\\mixedCASE"), S("VALUENAME")), RegValue::fromDWord(1));
    EXPECT_TRUE(Registry::keyExists(CU, S("software\\VARRICK")));

    // Writing through other spellings changes the value but not the stored names.
    ASSERT_EQ(Registry::setValue(CU, S("software\\varrick\\mixedcase"), S("valuename"), RegValue::fromDWord(2)), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("SOFTWARE")), RegOk);
    Registry::resetCache();
    EXPECT_EQ(Registry::enumKeys(CU, QString()), QStringList{S("Software")});
    EXPECT_EQ(Registry::enumKeys(CU, S("Software\\Varrick")), QStringList{S("MixedCase")});
    EXPECT_EQ(Registry::enumValues(CU, S("Software\\Varrick\\MixedCase")), QStringList{S("ValueName")});
    EXPECT_EQ(query(CU, S("Software\\Varrick\\MixedCase"), S("ValueName")), RegValue::fromDWord(2));
}

TEST_F(RegistryTest, KeyNamesMayHoldSlashesAndValueNamesBackslashesToo)
{
    ASSERT_EQ(Registry::setValue(CU, S("K\\a/b"), S("x\\y"), RegValue::fromString(S("backslash"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("K\\a/b"), S("x/y"), RegValue::fromString(S("slash"))), RegOk);
    Registry::resetCache();
    EXPECT_EQ(Registry::enumKeys(CU, S("K")), QStringList{S("a/b")});
    EXPECT_FALSE(Registry::keyExists(CU, S("K\\a")));
    EXPECT_EQ(text(CU, S("K\\a/b"), S("x\\y")), S("backslash"));
    EXPECT_EQ(text(CU, S("K\\a/b"), S("x/y")), S("slash"));

    // "\" separates keys, so an empty part is a bad name; and keys nest at most 512 deep.
    const QString deepest = S("k\\").repeated(511) + S("k");
    ASSERT_EQ(Registry::setValue(CU, deepest, S("v"), RegValue::fromDWord(1)), RegOk);
    for (const QString& bad : {S("K\\\\x"), S("\\K"), S("K\\"), deepest + S("\\k")}) {
        SCOPED_TRACE(bad.left(20).toStdString());
        EXPECT_EQ(Registry::createKey(CU, bad), RegInvalidParameter);
        EXPECT_EQ(Registry::setValue(CU, bad, S("v"), RegValue::fromDWord(1)), RegInvalidParameter);
        RegValue v;
        EXPECT_EQ(Registry::queryValue(CU, bad, S("v"), v), RegInvalidParameter);
    }
    // A copy may not make the tree deeper than that either: the file would not read back.
    EXPECT_EQ(Registry::copyTree(CU, S("k"), CU, S("Copy\\k")), RegInvalidParameter);
    EXPECT_FALSE(Registry::keyExists(CU, S("Copy")));
    ASSERT_EQ(Registry::deleteTree(CU, deepest.section(u'\\', 0, 2)), RegOk); // "k\\k" stays
    ASSERT_EQ(Registry::copyTree(CU, S("k"), CU, S("Copy\\k")), RegOk);
    Registry::resetCache();
    EXPECT_TRUE(Registry::keyExists(CU, S("Copy\\k\\k")));
}

TEST_F(RegistryTest, EveryKindOfValueComesBackFromTheFile)
{
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const struct {
        const char* why;
        QString name;
        RegValue value;
    } cases[] = {
        {"plain text", S("Plain"), RegValue::fromString(S("hello"))},
        {"empty text", S("Empty"), RegValue::fromString(QString())},
        {"quotes, escapes, brackets, controls, NUL, non-ASCII, broken surrogates", kTricky,
         RegValue::fromString(kTricky)},
        {"blanks at both ends", S("  padded "), RegValue::fromString(S("  x  "))},
        {"the default value has the empty name", QString(), RegValue::fromString(S("default"))},
        {"expandable text", S("Expand"), RegValue::fromString(S("%HOME%/bin"), RegType::ExpandString)},
        {"expandable text may be tricky too", S("Expand2"), RegValue::fromString(kTricky, RegType::ExpandString)},
        {"smallest dword", S("D0"), RegValue::fromDWord(0)},
        {"largest dword", S("DMax"), RegValue::fromDWord(0xffffffffu)},
        {"largest qword", S("QMax"), RegValue::fromQWord(~quint64(0))},
        {"empty binary", S("B0"), RegValue::fromBinary({})},
        {"every byte", S("B256"), RegValue::fromBinary(everyByte)},
        {"no strings", S("M0"), RegValue::fromMultiString({})},
        {"one empty string", S("M1"), RegValue::fromMultiString({QString()})},
        {"empty strings between and at the end", S("M4"), RegValue::fromMultiString({S("a"), QString(), S("b"), QString()})},
        {"commas and quotes in strings", S("MQ"), RegValue::fromMultiString({S("x,y"), S("\""), S("\",\""), kTricky})},
        {"slash and backslash in a value name", S("a/b\\c"), RegValue::fromString(S("slashes"))},
    };
    QString trickyKey = kTricky;
    trickyKey.replace(u'\\', u'/');
    const QString key = S("Software\\") + trickyKey;
    QStringList names;
    for (const auto& c : cases) {
        ASSERT_EQ(Registry::setValue(CU, key, c.name, c.value), RegOk) << c.why;
        names << c.name;
    }
    ASSERT_EQ(Registry::createKey(CU, S("Software\\Empty key")), RegOk);
    ASSERT_EQ(Registry::setValue(CU, QString(), S("At the top"), RegValue::fromDWord(5)), RegOk);

    Registry::resetCache();
    for (const auto& c : cases)
        EXPECT_EQ(query(CU, key, c.name), c.value) << c.why;
    EXPECT_EQ(Registry::enumValues(CU, key), names);
    EXPECT_EQ(Registry::enumKeys(CU, S("Software")), (QStringList{S("Empty key"), trickyKey}));
    EXPECT_EQ(query(CU, QString(), S("At the top")), RegValue::fromDWord(5));

    const QByteArray file = readFile(Registry::hiveFile(CU));
    EXPECT_TRUE(file.startsWith(kHeader)) << "the file names its format";
    EXPECT_TRUE(file.contains("\n\"Plain\"=sz:\"hello\"\n")) << "simple values read as plain text";
    EXPECT_TRUE(file.contains(S("Grüße 日本").toUtf8())) << "non-ASCII stays readable";
}

TEST_F(RegistryTest, MalformedTextIsRejectedWithItsLine)
{
    const struct {
        const char* why;
        QByteArray text;
        int line;
    } cases[] = {
        {"no header", "[Key]\n", 1},
        {"a newer format", "Varrick registry, format 2\n", 1},
        {"a value before any key", kHeader + "\"a\"=sz:\"x\"\n", 2},
        {"unterminated quote", kHeader + "[K]\n\"a\"=sz:\"x\n", 3},
        {"unknown escape", kHeader + "[K]\n\"a\"=sz:\"\\q\"\n", 3},
        {"short \\u escape", kHeader + "[K]\n\"a\"=sz:\"\\u12\"\n", 3},
        {"text after the value", kHeader + "[K]\n\"a\"=sz:\"x\"y\n", 3},
        {"not a number", kHeader + "[K]\n\"a\"=dword:xyz\n", 3},
        {"dword with nine digits", kHeader + "[K]\n\"a\"=dword:123456789\n", 3},
        {"half a byte", kHeader + "[K]\n\"a\"=hex:1\n", 3},
        {"trailing comma", kHeader + "[K]\n\"a\"=multi:\"a\",\n", 3},
        {"unknown type", kHeader + "[K]\n\"a\"=text:\"a\"\n", 3},
        {"no \"=\"", kHeader + "[K]\n\"a\"\n", 3},
        {"empty key name", kHeader + "[A\\\\B]\n", 2},
        {"key line without \"]\"", kHeader + "[A\n", 2},
        {"bad % escape in a key name", kHeader + "[A%zz]\n", 2},
        {"invalid UTF-8", kHeader + "[K]\n\"\xff\"=sz:\"\"\n", 3},
        {"a key path deeper than keys may nest", kHeader + "[" + QByteArray("k\\").repeated(200000) + "k]\n", 2},
    };
    for (const auto& c : cases) {
        const reg::ParseResult r = reg::parseHive(c.text);
        EXPECT_FALSE(r.error.isEmpty()) << c.why;
        EXPECT_EQ(r.errorLine, c.line) << c.why;
    }

    const reg::ParseResult empty = reg::parseHive(QByteArray());
    EXPECT_TRUE(empty.error.isEmpty()) << "an empty file is an empty hive";
    const reg::ParseResult edited = reg::parseHive("; by hand\r\n" + kHeader.trimmed() + "\r\n\r\n  [K]  \r\n\"a\"=dword:2a\r\n");
    EXPECT_TRUE(edited.error.isEmpty()) << "comments, blank lines, CRLF and blanks around lines are fine";
    ASSERT_NE(edited.top.find({S("K")}), nullptr);
    EXPECT_EQ(*edited.top.find({S("K")})->value(S("A")), RegValue::fromDWord(42));
}

TEST_F(RegistryTest, SubKeysAreSortedAndValuesKeepTheirCreationOrder)
{
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_x", "Zeta"})
        ASSERT_EQ(Registry::createKey(CU, S("Order\\") + S(name)), RegOk);
    for (const char* name : {"z", "a", "M"})
        ASSERT_EQ(Registry::setValue(CU, S("Order"), S(name), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Order"), S("A"), RegValue::fromDWord(2)), RegOk); // stays in place
    ASSERT_EQ(Registry::deleteValue(CU, S("Order"), S("z")), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Order"), S("z"), RegValue::fromDWord(3)), RegOk); // new again: last

    Registry::resetCache();
    EXPECT_EQ(Registry::enumKeys(CU, S("Order")),
              (QStringList{S("_x"), S("Alpha"), S("ALPHA2"), S("beta"), S("gamma"), S("Zeta")}));
    EXPECT_EQ(Registry::enumValues(CU, S("Order")), (QStringList{S("a"), S("M"), S("z")}));
    EXPECT_TRUE(Registry::enumKeys(CU, S("Missing")).isEmpty());
    EXPECT_TRUE(Registry::enumValues(CU, S("Missing")).isEmpty());
}

TEST_F(RegistryTest, DeleteKeyRefusesSubKeysDeleteTreeDoesNot)
{
    ASSERT_EQ(Registry::setValue(CU, S("A\\B\\C"), S("v"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("A\\D")), RegOk);
    const struct {
        const char* why;
        bool tree;
        const char* key;
        long rc;
        QStringList keysOfA; // afterwards
    } steps[] = {
        {"a key with sub-keys stays", false, "A", RegKeyHasChildren, {S("B"), S("D")}},
        {"a leaf goes", false, "a\\b\\c", RegOk, {S("B"), S("D")}},
        {"already gone", false, "A\\B\\C", RegNotFound, {S("B"), S("D")}},
        {"the hive's top cannot be deleted", false, "", RegInvalidParameter, {S("B"), S("D")}},
        {"nor its whole tree", true, "", RegInvalidParameter, {S("B"), S("D")}},
        {"a tree goes with everything below", true, "A", RegOk, {}},
        {"a missing tree", true, "A", RegNotFound, {}},
    };
    for (const auto& s : steps) {
        const QString key = S(s.key);
        EXPECT_EQ(s.tree ? Registry::deleteTree(CU, key) : Registry::deleteKey(CU, key), s.rc) << s.why;
        Registry::resetCache();
        EXPECT_EQ(Registry::enumKeys(CU, S("A")), s.keysOfA) << s.why;
    }
    EXPECT_FALSE(Registry::keyExists(CU, S("A")));
    EXPECT_EQ(Registry::deleteValue(CU, S("A"), S("v")), RegNotFound);
}

TEST_F(RegistryTest, CopyTreeMergesIntoTheTargetWithinAndAcrossRoots)
{
    ASSERT_EQ(Registry::setValue(CU, S("Src"), S("v1"), RegValue::fromString(S("new"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Src"), S("v2"), RegValue::fromDWord(2)), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Src\\Sub\\Deep"), S("d"), RegValue::fromString(S("deep"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, S("Dst"), S("V1"), RegValue::fromString(S("old"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, S("Dst"), S("keep"), RegValue::fromString(S("kept"))), RegOk);

    ASSERT_EQ(Registry::copyTree(CU, S("Src"), LM, S("Dst")), RegOk);
    Registry::resetCache();
    EXPECT_EQ(Registry::enumValues(LM, S("Dst")), (QStringList{S("V1"), S("keep"), S("v2")}));
    EXPECT_EQ(text(LM, S("Dst"), S("v1")), S("new")) << "values at the target are overwritten";
    EXPECT_EQ(text(LM, S("Dst"), S("keep")), S("kept")) << "others stay";
    EXPECT_EQ(text(LM, S("Dst\\Sub\\Deep"), S("d")), S("deep")) << "sub-keys come along";

    // Into its own sub-tree: the source as it was before the copy.
    ASSERT_EQ(Registry::copyTree(CU, S("Src"), CU, S("Src\\Sub\\Copy")), RegOk);
    EXPECT_EQ(text(CU, S("Src\\Sub\\Copy\\Sub\\Deep"), S("d")), S("deep"));
    EXPECT_FALSE(Registry::keyExists(CU, S("Src\\Sub\\Copy\\Sub\\Copy")));
    EXPECT_EQ(text(CU, S("Src"), S("v1")), S("new"));

    EXPECT_EQ(Registry::copyTree(CU, S("Missing"), CU, S("X")), RegNotFound);
    EXPECT_EQ(Registry::copyTree(CU, S("Missing"), LM, S("X")), RegNotFound);
    EXPECT_FALSE(Registry::keyExists(CU, S("X")));
    EXPECT_FALSE(Registry::keyExists(LM, S("X")));
}

TEST_F(RegistryTest, RenameKeepsContentsAndRefusesATakenName)
{
    ASSERT_EQ(Registry::setValue(CU, S("P\\Old"), S("v"), RegValue::fromDWord(7)), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("P\\Old\\Sub")), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("P\\Other")), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("P\\Zed")), RegOk);
    const struct {
        const char* why;
        const char* key;
        const char* newName;
        long rc;
        QStringList keysOfP; // afterwards
    } steps[] = {
        {"moves to its sorted place", "P\\Old", "New", RegOk, {S("New"), S("Other"), S("Zed")}},
        {"a sibling has the name in another case", "P\\New", "OTHER", RegAccessDenied, {S("New"), S("Other"), S("Zed")}},
        {"its own name in another case", "P\\new", "NEW", RegOk, {S("NEW"), S("Other"), S("Zed")}},
        {"missing key", "P\\Gone", "X", RegNotFound, {S("NEW"), S("Other"), S("Zed")}},
        {"a name holding \"\\\"", "P\\NEW", "a\\b", RegInvalidParameter, {S("NEW"), S("Other"), S("Zed")}},
        {"an empty name", "P\\NEW", "", RegInvalidParameter, {S("NEW"), S("Other"), S("Zed")}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Registry::renameKey(CU, S(s.key), S(s.newName)), s.rc) << s.why;
        Registry::resetCache();
        EXPECT_EQ(Registry::enumKeys(CU, S("P")), s.keysOfP) << s.why;
    }
    EXPECT_EQ(query(CU, S("P\\NEW"), S("v")), RegValue::fromDWord(7));
    EXPECT_TRUE(Registry::keyExists(CU, S("P\\NEW\\Sub")));
}

TEST_F(RegistryTest, ClassesRootReadsTheUserOverTheMachine)
{
    const QString lm = S("Software\\Classes\\"), cu = S("Software\\Classes\\");
    ASSERT_EQ(Registry::setValue(LM, lm + S(".txt"), QString(), RegValue::fromString(S("txtfile"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, lm + S(".txt"), S("Shared"), RegValue::fromString(S("machine"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, lm + S(".lm"), QString(), RegValue::fromString(S("lm"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, cu + S(".TXT"), QString(), RegValue::fromString(S("user"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, cu + S(".cu"), QString(), RegValue::fromString(S("cu"))), RegOk);

    EXPECT_EQ(text(CR, S(".txt"), QString()), S("user")) << "the user's value wins";
    EXPECT_EQ(text(CR, S(".txt"), S("Shared")), S("machine")) << "the machine's shows where the user has none";
    EXPECT_EQ(Registry::enumKeys(CR, QString()), (QStringList{S(".cu"), S(".lm"), S(".TXT")}));
    EXPECT_EQ(Registry::enumValues(CR, S(".txt")), (QStringList{QString(), S("Shared")}));
    EXPECT_TRUE(Registry::keyExists(CR, S(".lm")));

    ASSERT_EQ(Registry::copyTree(CR, S(".txt"), CU, S("Merged")), RegOk);
    EXPECT_EQ(text(CU, S("Merged"), QString()), S("user"));
    EXPECT_EQ(text(CU, S("Merged"), S("Shared")), S("machine"));

    // Writes go where the key is, the user's classes first; new keys to the user's.
    ASSERT_EQ(Registry::setValue(CR, S(".lm"), S("New"), RegValue::fromDWord(1)), RegOk);
    EXPECT_EQ(query(LM, lm + S(".lm"), S("New")), RegValue::fromDWord(1));
    ASSERT_EQ(Registry::setValue(CR, S(".txt"), S("New"), RegValue::fromDWord(2)), RegOk);
    EXPECT_EQ(query(CU, cu + S(".txt"), S("New")), RegValue::fromDWord(2));
    ASSERT_EQ(Registry::createKey(CR, S("brand-new")), RegOk);
    EXPECT_TRUE(Registry::keyExists(CU, cu + S("brand-new")));
    EXPECT_FALSE(Registry::keyExists(LM, lm + S("brand-new")));

    // Deletes remove the user's first, the machine's where the user has none.
    EXPECT_EQ(Registry::deleteValue(CR, S(".txt"), S("Shared")), RegOk);
    EXPECT_EQ(query(LM, lm + S(".txt"), S("Shared")).type, RegType::None);
    EXPECT_EQ(Registry::deleteValue(CR, S(".txt"), S("Shared")), RegNotFound);
    EXPECT_EQ(Registry::deleteTree(CR, S(".txt")), RegOk);
    EXPECT_EQ(text(CR, S(".txt"), QString()), S("txtfile")) << "the machine's key shows again";
    EXPECT_EQ(Registry::deleteTree(CR, QString()), RegInvalidParameter);
}

TEST_F(RegistryTest, HiveFilesFollowTheXdgVariables)
{
    const struct {
        const char* why;
        const char* home;    // nullptr: unset
        const char* dirs;    // nullptr: unset
        QString user, machine;
    } cases[] = {
        {"set", "/h/cfg", "/m1:/m2", S("/h/cfg/Varrick/HKCU.reg"), S("/m1/Varrick/HKLM.reg")},
        {"unset: ~/.config and /etc/xdg", nullptr, nullptr, QDir::homePath() + S("/.config/Varrick/HKCU.reg"),
         S("/etc/xdg/Varrick/HKLM.reg")},
        {"relative entries do not count", "rel", "rel:/m2/", QDir::homePath() + S("/.config/Varrick/HKCU.reg"),
         S("/m2/Varrick/HKLM.reg")},
    };
    for (const auto& c : cases) {
        c.home ? qputenv("XDG_CONFIG_HOME", c.home) : qunsetenv("XDG_CONFIG_HOME");
        c.dirs ? qputenv("XDG_CONFIG_DIRS", c.dirs) : qunsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(Registry::hiveFile(CU), c.user) << c.why;
        EXPECT_EQ(Registry::hiveFile(LM), c.machine) << c.why;
    }
}

TEST_F(RegistryTest, ReadsFollowTheEnvironmentAndOtherWritersWithoutReset)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromString(S("first"))), RegOk);
    testsupport::TempDir other;
    qputenv("XDG_CONFIG_HOME", plat::encodePath(other.path()));
    EXPECT_FALSE(Registry::keyExists(CU, S("K")));
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromString(S("second"))), RegOk);
    qputenv("XDG_CONFIG_HOME", plat::encodePath(m_registry.configHome()));
    EXPECT_EQ(text(CU, S("K"), S("v")), S("first"));

    // Another program rewrote the file in place.
    writeFile(Registry::hiveFile(CU), kHeader + "[K]\n\"v\"=sz:\"edited by hand\"\n");
    EXPECT_EQ(text(CU, S("K"), S("v")), S("edited by hand"));
}

// Other programs replace the hive by renaming a new file over it; the file system soon gives a
// freed inode number to a new file, and a coarse clock gives writes close together one
// modification time. Reads must still see the latest file, never a tree cached for an earlier
// one that had the same inode, size and time.
TEST_F(RegistryTest, ReadsFollowOtherWritersWhenInodesAndTimesRepeat)
{
    const QString file = Registry::hiveFile(CU);
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(0)), RegOk);
    int unique = 0;
    // As another program writes: a temp file renamed over the hive, all at one clock tick.
    auto writeAsAnotherProgram = [&](quint32 value) {
        reg::Key top;
        top.makePath({S("K")}).setValue(S("v"), RegValue::fromDWord(value));
        const QString temp = file + S(".other-") + QString::number(++unique);
        writeFile(temp, reg::formatHive(top));
        const struct timespec tick[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(temp).constData(), tick, 0), 0);
        ASSERT_EQ(::rename(plat::encodePath(temp).constData(), plat::encodePath(file).constData()), 0);
    };
    writeAsAnotherProgram(0);
    for (quint32 round = 1; round <= 60; ++round) {
        EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(3 * round - 3)) << "round " << round;
        writeAsAnotherProgram(3 * round - 2);
        writeAsAnotherProgram(3 * round);
    }
    // A write re-reads what the others left, so it keeps their value beside its own.
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("mine"), RegValue::fromDWord(1)), RegOk);
    Registry::resetCache();
    EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(180));
}

TEST_F(RegistryTest, HiveFilesOfTheUserArePrivate)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::setValue(LM, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    auto mode = [](const QString& path) {
        struct stat st;
        return ::stat(plat::encodePath(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const QString user = Registry::hiveFile(CU);
    EXPECT_EQ(mode(user), 0600);
    EXPECT_EQ(mode(QFileInfo(user).path()), 0700);
    EXPECT_EQ(mode(Registry::hiveFile(LM)), 0644);
    EXPECT_EQ(QDir(QFileInfo(user).path()).entryList(QDir::Files), (QStringList{S("HKCU.reg"), S("HKCU.reg.lock")}))
        << "no temp file is left behind";
}

TEST_F(RegistryTest, MalformedHiveIsKeptAsideAndReadAsEmpty)
{
    testsupport::LogCapture log;
    const QString file = Registry::hiveFile(CU);
    const QString folder = QFileInfo(file).path();
    const QByteArray bad = kHeader + "[Key]\n\"v\"=dword:zz\n";
    writeFile(file, bad);
    auto asides = [&] {
        QList<QByteArray> contents;
        for (const QString& name : QDir(folder).entryList({S("HKCU.reg.bad-*")}, QDir::Files, QDir::Name))
            contents << readFile(folder + u'/' + name);
        return contents;
    };

    EXPECT_FALSE(Registry::keyExists(CU, S("Key")));
    EXPECT_TRUE(Registry::enumKeys(CU, QString()).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains(file)) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].contains(S("line 3"))) << log.lines()[0].toStdString();
    EXPECT_EQ(asides(), QList<QByteArray>{bad});
    EXPECT_FALSE(QFile::exists(file));

    // A write that meets a malformed file keeps it too, never over an earlier one: names for
    // this second and the next are taken already.
    ASSERT_EQ(Registry::setValue(CU, S("New"), S("v"), RegValue::fromDWord(1)), RegOk);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& t : {now, now.addSecs(1)})
        writeFile(file + S(".bad-") + t.toString(S("yyyyMMdd-HHmmss")), "earlier " + t.toString().toUtf8());
    const QList<QByteArray> before = asides();
    const QByteArray bad2 = "not a hive at all\n";
    writeFile(file, bad2);
    ASSERT_EQ(Registry::setValue(CU, S("Other"), S("v"), RegValue::fromDWord(2)), RegOk);
    EXPECT_EQ(log.lines().size(), 2);
    const QList<QByteArray> after = asides();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const QByteArray& content : before + QList<QByteArray>{bad2})
        EXPECT_TRUE(after.contains(content)) << content.toStdString();
    Registry::resetCache();
    EXPECT_FALSE(Registry::keyExists(CU, S("New")));
    EXPECT_EQ(query(CU, S("Other"), S("v")), RegValue::fromDWord(2));
}

TEST_F(RegistryTest, WriteBelowARegularFileIsDenied)
{
    testsupport::LogCapture log;
    const QString blocker = m_registry.configHome() + S("/blocker");
    writeFile(blocker, "x");
    qputenv("XDG_CONFIG_HOME", plat::encodePath(blocker));
    EXPECT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegAccessDenied);
    EXPECT_EQ(Registry::createKey(CU, S("K")), RegAccessDenied);
    EXPECT_FALSE(Registry::keyExists(CU, S("K")));
    EXPECT_EQ(readFile(blocker), "x");
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST_F(RegistryTest, WriteIntoAReadOnlyFolderIsDenied)
{
    testsupport::LogCapture log;
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    const QByteArray folder = plat::encodePath(QFileInfo(Registry::hiveFile(CU)).path());
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    {
        const testsupport::WithoutRootFileAccess ordinary;
        EXPECT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(2)), RegAccessDenied);
    }
    ::chmod(folder.constData(), 0700);
    Registry::resetCache();
    EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(1));
}

TEST_F(RegistryTest, TempFileOfAKilledWriterIsIgnoredAndCleanedUp)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromString(S("old"))), RegOk);
    const QString stale = Registry::hiveFile(CU) + S(".tmp-Ab12Cd");
    writeFile(stale, kHeader + "[K]\n\"v\"=sz:\"half-writ");
    Registry::resetCache();
    EXPECT_EQ(text(CU, S("K"), S("v")), S("old"));
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("w"), RegValue::fromString(S("new"))), RegOk);
    EXPECT_FALSE(QFile::exists(stale));
    Registry::resetCache();
    EXPECT_EQ(text(CU, S("K"), S("v")), S("old"));
    EXPECT_EQ(text(CU, S("K"), S("w")), S("new"));
}

TEST_F(RegistryTest, ToolRegistersAppPathsAndEditsValues)
{
    auto run = [](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.start(S(VARRICK_REG_PATH), args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString appPaths = S("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tabrith.exe");
    ASSERT_EQ(run({S("app-path"), S("Tabrith"), S("/opt/suite/bin/Tabrith")}), 0);
    EXPECT_EQ(text(LM, appPaths, QString()), S("/opt/suite/bin/Tabrith"));
    EXPECT_EQ(text(LM, appPaths, S("Path")), S("/opt/suite/bin"));

    ASSERT_EQ(run({S("set"), S("HKCU"), S("Software\\T"), S("n"), S("dword"), S("0x2a")}), 0);
    EXPECT_EQ(query(CU, S("Software\\T"), S("n")), RegValue::fromDWord(42));
    ASSERT_EQ(run({S("set"), S("HKCU"), S("Software\\T"), QString(), S("multi"), S("a"), QString()}), 0);
    EXPECT_EQ(query(CU, S("Software\\T"), QString()), RegValue::fromMultiString({S("a"), QString()}));
    QByteArray out;
    ASSERT_EQ(run({S("get"), S("HKCU"), S("Software\\T"), S("N")}, &out), 0);
    EXPECT_EQ(out, "42\n");
    ASSERT_EQ(run({S("delete-value"), S("HKCU"), S("Software\\T"), S("n")}), 0);
    EXPECT_EQ(Registry::enumValues(CU, S("Software\\T")), QStringList{QString()});
    ASSERT_EQ(run({S("delete-tree"), S("HKCU"), S("Software\\T")}), 0);
    EXPECT_FALSE(Registry::keyExists(CU, S("Software\\T")));

    const struct {
        const char* why;
        QStringList args;
        int exitCode;
    } failures[] = {
        {"relative program path", {S("app-path"), S("X"), S("bin/X")}, 2},
        {"missing value", {S("get"), S("HKCU"), S("Software"), S("missing")}, 1},
        {"bad number", {S("set"), S("HKCU"), S("K"), S("n"), S("dword"), S("abc")}, 2},
        {"unknown root", {S("list"), S("HKXX")}, 2},
        {"unknown command", {S("frobnicate")}, 2},
        {"bad key name", {S("set"), S("HKCU"), S("K\\\\L"), S("n"), S("sz"), S("x")}, 1},
    };
    for (const auto& f : failures)
        EXPECT_EQ(run(f.args), f.exitCode) << f.why;
}

} // namespace
