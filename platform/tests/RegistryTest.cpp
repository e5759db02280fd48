/*
 * Checks the registry from its public calls down to the text of the hive files. The usual path is
 * to write through Registry, drop the cached trees with resetCache() and query again, so that the
 * file and not memory gives the answer. Tests on the RegistryTest fixture get a temporary registry
 * each, while the link and special-file tests make one per case. Other tests go below the public
 * calls: they parse, format and merge trees directly, or act as another program by writing or
 * renaming hive files themselves. The counters for tree steps and hive rewrites keep running, so
 * tests compare their values before and after the work.
 */
#include "platform/PlatformLog.h"
#include "platform/PathEncoding.h"
#include "platform/PartFile.h"
#include "testsupport/PartFiles.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryHive.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

// AddressSanitizer reserves far more address space than a memory limit leaves. GCC says it is
// on with __SANITIZE_ADDRESS__, clang (before 17) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZANDREL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test has an #if of its own because a preprocessor without __has_feature could not
// parse the call, even behind a defined() in the same condition. RegistrySpecialFiles uses the
// macro to leave out its memory limit.
#define ZANDREL_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;
// This root has no hive of its own in these tests: it shows Software\Classes of the user laid over
// Software\Classes of the machine, and a write to it ends up in one of those two hives.
constexpr RegRoot CR = RegRoot::ClassesRoot;
const QByteArray kHeader = "Varrick registry, format 1\n";

// The text ends at its first NUL, as any C string does, so a test that needs a NUL inside a string
// has to add it as QChar(0).
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// The value, or one of type None when the query fails.
RegValue query(RegRoot root, const QString& key, const QString& name)
{
    // After a failure a fresh RegValue is returned and not v, so nothing a failed query may have
    // left in v can reach a comparison.
    RegValue v;
    return Registry::queryValue(root, key, name, v) == RegOk ? v : RegValue();
}

// Looks at the text alone, not at the type or at whether the query succeeded. Use query() where a
// missing value or a wrong type has to be told apart.
QString text(RegRoot root, const QString& key, const QString& name)
{
    return query(root, key, name).text;
}

using testsupport::readFile;
using testsupport::writeFile;

// Names, values and texts that a careless file format would lose.
const QString kTricky = S("quote \" back\\slash ] [x] %u0041 %% \n\r\t \x01\x7f Grüße 日本 😀 ") + QChar(0) +
                        QChar(0xD800) + u'x' + QChar(0xDC00);

// gtest builds a new fixture for each test, so no test sees keys left by another. The member is
// set up before the test body runs and stays until after it, which is why bodies may change the
// XDG variables and still ask it for configHome().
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
    // The key exists already, as "Software". Creating it again must succeed and must not take over
    // the new spelling, which the enumKeys check on the top key shows.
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
    // If "/" separated keys as well, the two writes above would have made a key "a" with a sub-key
    // "b", and this key would exist.
    EXPECT_FALSE(Registry::keyExists(CU, S("K\\a")));
    EXPECT_EQ(text(CU, S("K\\a/b"), S("x\\y")), S("backslash"));
    EXPECT_EQ(text(CU, S("K\\a/b"), S("x/y")), S("slash"));

    // "\" separates keys, so an empty part is a bad name; and keys nest at most 512 deep.
    const QString deepest = S("k\\").repeated(511) + S("k");
    // 511 times "k\" and a last "k" name 512 nested keys, the deepest path allowed. The last entry
    // of the bad list adds one more and so asks for 513.
    ASSERT_EQ(Registry::setValue(CU, deepest, S("v"), RegValue::fromDWord(1)), RegOk);
    for (const QString& bad : {S("K\\\\x"), S("\\K"), S("K\\"), deepest + S("\\k")}) {
        // The longest bad path has 1025 characters, so the trace shows only the start of it.
        SCOPED_TRACE(bad.left(20).toStdString());
        EXPECT_EQ(Registry::createKey(CU, bad), RegInvalidParameter);
        EXPECT_EQ(Registry::setValue(CU, bad, S("v"), RegValue::fromDWord(1)), RegInvalidParameter);
        RegValue v;
        EXPECT_EQ(Registry::queryValue(CU, bad, S("v"), v), RegInvalidParameter);
    }
    // A copy may not make the tree deeper than that either: the file would not read back.
    EXPECT_EQ(Registry::copyTree(CU, S("k"), CU, S("Copy\\k")), RegInvalidParameter);
    // The depth has to be checked before anything is made: a refused copy may not leave an empty
    // target key behind.
    EXPECT_FALSE(Registry::keyExists(CU, S("Copy")));
    // Sections 0 to 2 of the path are "k\k\k", so the third key goes with all below it and two
    // levels stay. Copied below "Copy" they make three, far within the limit.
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
    // The table lists the types with their edge values. kTricky ends with two halves of surrogate
    // pairs parted by an "x"; neither half has a valid UTF-8 form, so the file must escape them to
    // bring them back unchanged.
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
    // In a key path a backslash would split the name in two, so it becomes a slash. The other odd
    // characters stay and go through the escapes for key names, which differ from those for quoted
    // text.
    QString trickyKey = kTricky;
    trickyKey.replace(u'\\', u'/');
    const QString key = S("Software\\") + trickyKey;
    QStringList names;
    for (const auto& c : cases) {
        ASSERT_EQ(Registry::setValue(CU, key, c.name, c.value), RegOk) << c.why;
        names << c.name;
    }
    ASSERT_EQ(Registry::createKey(CU, S("Software\\Empty key")), RegOk);
    // An empty path means the top of the hive, which can hold values although it has no name of
    // its own.
    ASSERT_EQ(Registry::setValue(CU, QString(), S("At the top"), RegValue::fromDWord(5)), RegOk);

    Registry::resetCache();
    for (const auto& c : cases)
        EXPECT_EQ(query(CU, key, c.name), c.value) << c.why;
    // Values come back in the order they were created, the default value with its empty name among
    // them, so the list must equal the names in table order.
    EXPECT_EQ(Registry::enumValues(CU, key), names);
    EXPECT_EQ(Registry::enumKeys(CU, S("Software")), (QStringList{S("Empty key"), trickyKey}));
    EXPECT_EQ(query(CU, QString(), S("At the top")), RegValue::fromDWord(5));

    // The checks so far would pass with any format that reads back what it wrote. These look at
    // the bytes, because people are meant to read and edit the file.
    const QByteArray file = readFile(Registry::hiveFile(CU), "<missing>");
    EXPECT_TRUE(file.startsWith(kHeader)) << "the file names its format";
    // The newlines on both sides make sure that this is a whole line and not part of a longer one.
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
        // The last case nests 200001 keys in a single line. It has to come back as an ordinary
        // error with its line number, and not exhaust the stack or memory on the way.
        const reg::ParseResult r = reg::parseHive(c.text);
        EXPECT_FALSE(r.error.isEmpty()) << c.why;
        EXPECT_EQ(r.errorLine, c.line) << c.why;
    }

    // A file of no bytes needs no header, whereas a file with any key in it does, as the first
    // case of the table shows.
    const reg::ParseResult empty = reg::parseHive(QByteArray());
    EXPECT_TRUE(empty.error.isEmpty()) << "an empty file is an empty hive";
    // The header need not be the first line of the file: a comment may stand before it. trimmed()
    // takes the line feed off kHeader so that the line can end in CRLF like the others.
    const reg::ParseResult edited = reg::parseHive("; by hand\r\n" + kHeader.trimmed() + "\r\n\r\n  [K]  \r\n\"a\"=dword:2a\r\n");
    EXPECT_TRUE(edited.error.isEmpty()) << "comments, blank lines, CRLF and blanks around lines are fine";
    ASSERT_NE(edited.top.find({S("K")}), nullptr);
    // Dword digits are hexadecimal, so 2a reads as 2 * 16 + 10 = 42. Asking for "A" finds the
    // value written as "a", since the parsed tree ignores case too.
    EXPECT_EQ(*edited.top.find({S("K")})->value(S("A")), RegValue::fromDWord(42));
}

TEST_F(RegistryTest, SubKeysAreSortedAndValuesKeepTheirCreationOrder)
{
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_x", "Zeta"})
        ASSERT_EQ(Registry::createKey(CU, S("Order\\") + S(name)), RegOk);
    for (const char* name : {"z", "a", "M"})
        ASSERT_EQ(Registry::setValue(CU, S("Order"), S(name), RegValue::fromDWord(1)), RegOk);
    // "A" is the same name as "a", so this changes the existing value. It neither adds a fourth
    // value nor moves the old one.
    ASSERT_EQ(Registry::setValue(CU, S("Order"), S("A"), RegValue::fromDWord(2)), RegOk); // stays in place
    // The values were created as z, a, M. Deleting z leaves a, M, and setting it again appends it,
    // which gives a, M, z.
    ASSERT_EQ(Registry::deleteValue(CU, S("Order"), S("z")), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Order"), S("z"), RegValue::fromDWord(3)), RegOk); // new again: last

    Registry::resetCache();
    // The order ignores case: "Alpha" and "ALPHA2" stand together before "beta". The place of "_x"
    // shows which case is compared: "_" is 0x5F, after "Z" (0x5A) but before "a" (0x61), so it
    // comes first only when letters are taken as lower case.
    EXPECT_EQ(Registry::enumKeys(CU, S("Order")),
              (QStringList{S("_x"), S("Alpha"), S("ALPHA2"), S("beta"), S("gamma"), S("Zeta")}));
    EXPECT_EQ(Registry::enumValues(CU, S("Order")), (QStringList{S("a"), S("M"), S("z")}));
    // A missing key gives an empty list, the same answer as a key with nothing in it. keyExists()
    // is the call that tells them apart.
    EXPECT_TRUE(Registry::enumKeys(CU, S("Missing")).isEmpty());
    EXPECT_TRUE(Registry::enumValues(CU, S("Missing")).isEmpty());
}

TEST_F(RegistryTest, DeleteKeyRefusesSubKeysDeleteTreeDoesNot)
{
    // Writing a value makes the keys on the way, so A and A\B exist after this call although
    // nothing created them by name.
    ASSERT_EQ(Registry::setValue(CU, S("A\\B\\C"), S("v"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("A\\D")), RegOk);
    // The steps work on one tree and depend on their order: "already gone" relies on the step that
    // deleted the leaf, and the last step on the one that deleted the tree.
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
        // The reset after each step makes the check read the file, so a refused delete that had
        // still changed the file would be seen here.
        Registry::resetCache();
        EXPECT_EQ(Registry::enumKeys(CU, S("A")), s.keysOfA) << s.why;
    }
    // The lists above cannot show this: enumKeys() is empty both for a key without sub-keys and
    // for one that is gone.
    EXPECT_FALSE(Registry::keyExists(CU, S("A")));
    EXPECT_EQ(Registry::deleteValue(CU, S("A"), S("v")), RegNotFound);
}

TEST_F(RegistryTest, CopyTreeMergesIntoTheTargetWithinAndAcrossRoots)
{
    ASSERT_EQ(Registry::setValue(CU, S("Src"), S("v1"), RegValue::fromString(S("new"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Src"), S("v2"), RegValue::fromDWord(2)), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Src\\Sub\\Deep"), S("d"), RegValue::fromString(S("deep"))), RegOk);
    // The target spells the name "V1" and the source "v1". The copy has to find them equal,
    // replace the data and keep the target's spelling and place, hence the order V1, keep, v2
    // below.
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
    // This key would exist if the copy had included its own target.
    EXPECT_FALSE(Registry::keyExists(CU, S("Src\\Sub\\Copy\\Sub\\Copy")));
    EXPECT_EQ(text(CU, S("Src"), S("v1")), S("new"));

    // A missing source is tried within one root and across two, and in neither case may the target
    // key be left behind.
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
    // Each step starts from what the earlier ones left, and keysOfP is the full list after it, so
    // a refused rename must show the same keys as the step before.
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
        // Renaming to the same name in another case is allowed: the key that holds the name is the
        // key itself. Only a sibling with that name makes the call fail, and the new spelling is
        // then stored, as "NEW" after "New" shows.
        EXPECT_EQ(Registry::renameKey(CU, S(s.key), S(s.newName)), s.rc) << s.why;
        Registry::resetCache();
        EXPECT_EQ(Registry::enumKeys(CU, S("P")), s.keysOfP) << s.why;
    }
    // The value and the sub-key were made under "Old". Finding them under "NEW" after two renames
    // shows that contents move along with the key.
    EXPECT_EQ(query(CU, S("P\\NEW"), S("v")), RegValue::fromDWord(7));
    EXPECT_TRUE(Registry::keyExists(CU, S("P\\NEW\\Sub")));
}

TEST_F(RegistryTest, ClassesRootReadsTheUserOverTheMachine)
{
    // Both strings are the same path. The two names only help to see which hive a line is about.
    const QString lm = S("Software\\Classes\\"), cu = S("Software\\Classes\\");
    ASSERT_EQ(Registry::setValue(LM, lm + S(".txt"), QString(), RegValue::fromString(S("txtfile"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, lm + S(".txt"), S("Shared"), RegValue::fromString(S("machine"))), RegOk);
    ASSERT_EQ(Registry::setValue(LM, lm + S(".lm"), QString(), RegValue::fromString(S("lm"))), RegOk);
    // The user's key is spelled ".TXT" and the machine's ".txt". They are one key in the merged
    // view, which shows the user's spelling in the list of keys below.
    ASSERT_EQ(Registry::setValue(CU, cu + S(".TXT"), QString(), RegValue::fromString(S("user"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, cu + S(".cu"), QString(), RegValue::fromString(S("cu"))), RegOk);

    EXPECT_EQ(text(CR, S(".txt"), QString()), S("user")) << "the user's value wins";
    EXPECT_EQ(text(CR, S(".txt"), S("Shared")), S("machine")) << "the machine's shows where the user has none";
    EXPECT_EQ(Registry::enumKeys(CR, QString()), (QStringList{S(".cu"), S(".lm"), S(".TXT")}));
    // The default value exists in both hives but is listed once; "Shared" comes from the machine's
    // key.
    EXPECT_EQ(Registry::enumValues(CR, S(".txt")), (QStringList{QString(), S("Shared")}));
    EXPECT_TRUE(Registry::keyExists(CR, S(".lm")));

    // A copy out of the classes root takes the merged view, so the new key gets the user's default
    // value together with the machine's "Shared".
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
    // Both hives have the key, and one call removes only the user's. That is why the default value
    // changes to "txtfile" instead of disappearing.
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
    // The first absolute entry of XDG_CONFIG_DIRS is the one that counts: "/m1:/m2" gives /m1,
    // while "rel:/m2/" passes over "rel" and gives /m2, its closing slash not doubled in the path.
    for (const auto& c : cases) {
        c.home ? qputenv("XDG_CONFIG_HOME", c.home) : qunsetenv("XDG_CONFIG_HOME");
        c.dirs ? qputenv("XDG_CONFIG_DIRS", c.dirs) : qunsetenv("XDG_CONFIG_DIRS");
        // hiveFile() is asked again with no reset in between, so it has to work out the path from
        // the environment of the moment.
        EXPECT_EQ(Registry::hiveFile(CU), c.user) << c.why;
        EXPECT_EQ(Registry::hiveFile(LM), c.machine) << c.why;
    }
}

TEST_F(RegistryTest, ReadsFollowTheEnvironmentAndOtherWritersWithoutReset)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromString(S("first"))), RegOk);
    testsupport::TempDir other;
    // The user's hive is now another file, which does not exist yet. The key from the first file
    // must not show through from a cached tree.
    qputenv("XDG_CONFIG_HOME", plat::encodePath(other.path()));
    EXPECT_FALSE(Registry::keyExists(CU, S("K")));
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromString(S("second"))), RegOk);
    qputenv("XDG_CONFIG_HOME", plat::encodePath(m_registry.configHome()));
    // Back at the first folder its own value must appear, not "second": what was read for one file
    // may not answer for another.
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
        // Builds and formats the tree without going through Registry, so nothing in this process
        // hears of the change and only the file itself can give it away.
        reg::Key top;
        top.makePath({S("K")}).setValue(S("v"), RegValue::fromDWord(value));
        const QString temp = file + S(".other-") + QString::number(++unique);
        writeFile(temp, reg::formatHive(top));
        // The two entries are the access and the modification time. Both are fixed, so each file
        // written here carries the same time.
        const struct timespec tick[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(temp).constData(), tick, 0), 0);
        ASSERT_EQ(::rename(plat::encodePath(temp).constData(), plat::encodePath(file).constData()), 0);
    };
    writeAsAnotherProgram(0);
    // Each round writes twice on purpose. The file just read still exists while the first
    // replacement is made; only the rename frees its inode, which the second replacement may then
    // get. Round 1 expects 3 * 1 - 3 = 0, then writes 1 and 3; round 2 expects 3, then writes 4
    // and 6; round 60 ends with 180.
    for (quint32 round = 1; round <= 60; ++round) {
        EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(3 * round - 3)) << "round " << round;
        writeAsAnotherProgram(3 * round - 2);
        writeAsAnotherProgram(3 * round);
    }
    // A write re-reads what the others left, so it keeps their value beside its own.
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("mine"), RegValue::fromDWord(1)), RegOk);
    Registry::resetCache();
    // 180 is what the other program wrote last. Had the write started from an older cached tree,
    // an earlier number would have come back into the file.
    EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(180));
}

TEST_F(RegistryTest, HiveFilesOfTheUserArePrivate)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::setValue(LM, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    // The mask keeps the permission bits and drops the file type. A path that cannot be examined
    // gives -1, which equals none of the expected modes.
    auto mode = [](const QString& path) {
        struct stat st;
        return ::stat(plat::encodePath(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const QString user = Registry::hiveFile(CU);
    EXPECT_EQ(mode(user), 0600);
    EXPECT_EQ(mode(QFileInfo(user).path()), 0700);
    EXPECT_EQ(mode(Registry::hiveFile(LM)), 0644);
    // The lock file stays beside the hive after a write, so it belongs in the list; any other name
    // there would be something the write left over.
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
    // Gathers what the files set aside contain, not what they are called, because their names
    // depend on the time at which they were made.
    auto asides = [&] {
        QList<QByteArray> contents;
        for (const QString& name : QDir(folder).entryList({S("HKCU.reg.bad-*")}, QDir::Files, QDir::Name))
            contents << readFile(folder + u'/' + name, "<missing>");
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
    // Names of files set aside end in the time down to the second. Taking the names for two
    // seconds in a row keeps the clash even if the clock moves on before the write below.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& t : {now, now.addSecs(1)})
        writeFile(file + S(".bad-") + t.toString(S("yyyyMMdd-HHmmss")), "earlier " + t.toString().toUtf8());
    const QList<QByteArray> before = asides();
    const QByteArray bad2 = "not a hive at all\n";
    // This also wipes out the hive that held "New", which is why that key must be missing at the
    // end: the next write starts from an empty tree.
    writeFile(file, bad2);
    ASSERT_EQ(Registry::setValue(CU, S("Other"), S("v"), RegValue::fromDWord(2)), RegOk);
    EXPECT_EQ(log.lines().size(), 2);
    const QList<QByteArray> after = asides();
    // One more file, and each earlier content still among them: the new one has found a free name
    // instead of replacing a file that was there.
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
    // The hive's folder would now have to be made below a regular file, which no permission
    // allows. The writes must report this, while the read just finds nothing.
    qputenv("XDG_CONFIG_HOME", plat::encodePath(blocker));
    EXPECT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegAccessDenied);
    EXPECT_EQ(Registry::createKey(CU, S("K")), RegAccessDenied);
    EXPECT_FALSE(Registry::keyExists(CU, S("K")));
    // The file in the way may not be removed or replaced to make room for the folder.
    EXPECT_EQ(readFile(blocker, "<missing>"), "x");
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST_F(RegistryTest, WriteIntoAReadOnlyFolderIsDenied)
{
    testsupport::LogCapture log;
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    const QByteArray folder = plat::encodePath(QFileInfo(Registry::hiveFile(CU)).path());
    // 0500 lets the owner list and enter the folder but not create, rename or delete anything in
    // it, which replacing the hive would need.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    {
        // Root is not held back by permission bits, so as root the write would succeed and the
        // test would fail. The guard covers this block alone; the mode is restored after it.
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
    // This is the state after a writer died before its rename: the hive is whole, and a temp file
    // with a broken last line lies beside it. A second leftover of the kind used for part files is
    // planted as well.
    const QString stale = Registry::hiveFile(CU) + S(".tmp-Ab12Cd");
    writeFile(stale, kHeader + "[K]\n\"v\"=sz:\"half-writ");
    const QString stalePart = testsupport::PlantStalePartFile(QFileInfo(Registry::hiveFile(CU)).path());
    Registry::resetCache();
    // Reading has to go by the hive's own name alone. The half-written text is malformed and would
    // give no value at all.
    EXPECT_EQ(text(CU, S("K"), S("v")), S("old"));
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("w"), RegValue::fromString(S("new"))), RegOk);
    // A successful write clears both leftovers away, and the old value is still there beside the
    // new one afterwards.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(stalePart));
    Registry::resetCache();
    EXPECT_EQ(text(CU, S("K"), S("v")), S("old"));
    EXPECT_EQ(text(CU, S("K"), S("w")), S("new"));
}

/// Runs the command line tool; its exit code (-1 when it did not end normally) and output.
int runTool(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(S(VARRICK_REG_PATH), args);
    // A tool that hangs counts as failed after 30 seconds. out is then left as it was, so callers
    // should check the exit code first.
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    // A crash also gives -1, so it can never be taken for one of the tool's own exit codes.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST_F(RegistryTest, ToolRegistersAppPathsAndEditsValues)
{
    const QString appPaths = S("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tabrith.exe");
    ASSERT_EQ(runTool({S("app-path"), S("Tabrith"), S("/opt/suite/bin/Tabrith")}), 0);
    // The tool ran as a process of its own, so this read, made with no reset, also has to notice a
    // change from outside. "Path" below is the program's folder, taken from the path given.
    EXPECT_EQ(text(LM, appPaths, QString()), S("/opt/suite/bin/Tabrith"));
    EXPECT_EQ(text(LM, appPaths, S("Path")), S("/opt/suite/bin"));

    // The tool accepts a hexadecimal number here and get prints the value in decimal: 0x2a goes in
    // and 42 comes out.
    ASSERT_EQ(runTool({S("set"), S("HKCU"), S("Software\\T"), S("n"), S("dword"), S("0x2a")}), 0);
    EXPECT_EQ(query(CU, S("Software\\T"), S("n")), RegValue::fromDWord(42));
    // The empty argument after "n"'s place names the default value, and the empty last one is a
    // string of the list. Neither may be dropped as if it had not been given.
    ASSERT_EQ(runTool({S("set"), S("HKCU"), S("Software\\T"), QString(), S("multi"), S("a"), QString()}), 0);
    EXPECT_EQ(query(CU, S("Software\\T"), QString()), RegValue::fromMultiString({S("a"), QString()}));
    QByteArray out;
    ASSERT_EQ(runTool({S("get"), S("HKCU"), S("Software\\T"), S("N")}, &out), 0);
    EXPECT_EQ(out, "42\n");
    ASSERT_EQ(runTool({S("delete-value"), S("HKCU"), S("Software\\T"), S("n")}), 0);
    // Only the default value is left, and it is listed under its empty name.
    EXPECT_EQ(Registry::enumValues(CU, S("Software\\T")), QStringList{QString()});
    ASSERT_EQ(runTool({S("delete-tree"), S("HKCU"), S("Software\\T")}), 0);
    EXPECT_FALSE(Registry::keyExists(CU, S("Software\\T")));

    // Exit code 2 stands for arguments the tool cannot use, 1 for a request that was understood
    // but that the registry did not fulfil. A bad key name is of the second kind.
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
        EXPECT_EQ(runTool(f.args), f.exitCode) << f.why;
}

// get prints a value itself, list as the hive file has it; neither may stop at a NUL.
TEST_F(RegistryTest, ToolPrintsValuesHoldingNulsWhole)
{
    const QString nul(QChar(0));
    const QString key = S("Software\\T");
    // The NUL is added as a QString, because S() would end the text there.
    ASSERT_EQ(Registry::setValue(CU, key, S("text"), RegValue::fromString(S("a") + nul + S("b"))), RegOk);
    ASSERT_EQ(Registry::setValue(CU, key, S("expand"), RegValue::fromString(nul + S("%HOME%"), RegType::ExpandString)), RegOk);
    ASSERT_EQ(Registry::setValue(CU, key, S("multi"), RegValue::fromMultiString({S("x") + nul + S("y"), S("z")})), RegOk);
    ASSERT_EQ(Registry::createKey(CU, key + S("\\sub") + nul + S("100%")), RegOk);
    // The expected outputs with a NUL need their length spelled out, or the literal would end at
    // it: "a", NUL, "b" and the newline are 4 bytes, and NUL, "%HOME%" and the newline are 8.
    const struct {
        const char* why;
        QStringList args;
        QByteArray out;
    } cases[] = {
        {"a text, NUL and all", {S("get"), S("HKCU"), key, S("text")}, QByteArray("a\0b\n", 4)},
        {"an expandable text starting with NUL", {S("get"), S("HKCU"), key, S("expand")}, QByteArray("\0%HOME%\n", 8)},
        {"each string of a multi-string whole", {S("get"), S("HKCU"), key, S("multi")}, QByteArray("x\0y\nz\n", 6)},
        {"list writes keys and values as the file does",
         {S("list"), S("HKCU"), key},
         "sub%u0000100%%\\\n"
         "\"text\"=sz:\"a\\u0000b\"\n"
         "\"expand\"=expand:\"\\u0000%HOME%\"\n"
         "\"multi\"=multi:\"x\\u0000y\",\"z\"\n"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        EXPECT_EQ(runTool(c.args, &out), 0) << c.why;
        EXPECT_EQ(out, c.out) << c.why;
    }
}

// Key lines may come in any order (a hive edited or merged by hand). Reading must not move
// every earlier sub-key for each new one: the work is counted in tree steps (name comparisons
// and sub-key moves), which must stay in the order of n log n; n^2 would be 100 times more.
TEST(RegistryTree, ReadingAndMergingTakeNLogNStepsInAnyOrder)
{
    constexpr int kKeys = 20000;
    // 4 * 20000 * log2(20000) is about 1.14 million steps. Inserting reversed keys one by one at
    // the front of a sorted list would move 20000 * 19999 / 2, about 200 million, so the factor 4
    // leaves room without hiding such a pattern.
    const quint64 budget = quint64(4 * kKeys * std::log2(double(kKeys)));
    // Odd numbers give "Key" and even ones "kEY", so a comparison that minded case would sort them
    // into two blocks. The five digits with leading zeros make the order of names that of the
    // numbers: 7 is "Key00007".
    auto keyName = [](int i) {
        return QStringLiteral("%1%2").arg(i % 2 ? S("Key") : S("kEY")).arg(i, 5, 10, QChar(u'0'));
    };
    // Nested, key i goes below "Group" and i % 200, which makes 200 parents with 100 keys each.
    // Shuffled lines then jump from parent to parent, so a shortcut for keys that follow each
    // other below one parent does not help.
    auto hiveText = [&](const std::vector<int>& order, bool nested) {
        QByteArray text = kHeader;
        for (int i : order) {
            const QString group = nested ? S("Group") + QString::number(i % 200) + u'\\' : QString();
            text += "[Root\\" + (group + keyName(i)).toUtf8() + "]\n\"v\"=dword:" + QByteArray::number(i, 16) + "\n";
        }
        return text;
    };
    std::vector<int> ascending(kKeys);
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> shuffled = ascending;
    // A fixed seed gives the same order on each run, so the number of steps does not vary from one
    // run to the next.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240607));

    const struct {
        const char* why;
        const std::vector<int>& order;
        bool nested;
    } cases[] = {
        {"sorted", ascending, false},
        {"reversed", descending, false},
        {"shuffled", shuffled, false},
        {"shuffled over many parents", shuffled, true},
        {"reversed over many parents", descending, true},
    };
    for (const auto& c : cases) {
        const QByteArray text = hiveText(c.order, c.nested);
        const quint64 before = reg::treeSteps();
        const reg::ParseResult parsed = reg::parseHive(text);
        // Taken before the checks, because the parsing and formatting in them may add steps of
        // their own.
        const quint64 steps = reg::treeSteps() - before;
        ASSERT_TRUE(parsed.error.isEmpty()) << c.why << ": " << parsed.error.toStdString();
        EXPECT_LE(steps, budget) << c.why;
        // The ascending text with the same nesting serves as the reference, so equal output means
        // that neither keys nor values were lost or misplaced by the order of the lines.
        EXPECT_EQ(reg::formatHive(parsed.top), reg::formatHive(reg::parseHive(hiveText(ascending, c.nested)).top))
            << c.why << ": the order of the lines does not change the tree";
    }

    // Merging two trees whose sub-keys interleave: one pass, not an insert per key.
    reg::Key even, odd;
    // Even numbers go into one tree and odd ones into the other, so each key of the second tree
    // belongs between two of the first. That is the worst case for a merge that inserts key by
    // key.
    for (int i = 0; i < kKeys; ++i)
        (i % 2 ? odd : even).makeChild(keyName(i)).setValue(S("v"), RegValue::fromDWord(quint32(i)));
    const quint64 before = reg::treeSteps();
    reg::mergeKey(even, odd, true);
    EXPECT_LE(reg::treeSteps() - before, budget) << "merge";
    // Counted before the lookups: 10000 keys from each side and no duplicates.
    ASSERT_EQ(even.children.size(), size_t(kKeys));
    for (int i = 0; i < kKeys; ++i) {
        const reg::Key* k = even.child(keyName(i));
        ASSERT_NE(k, nullptr) << i;
        EXPECT_EQ(*k->value(S("v")), RegValue::fromDWord(quint32(i)));
    }
    // Looking names up depends on the children being sorted by nameLess, so the merged list must
    // keep that order and not just hold the right keys.
    EXPECT_TRUE(std::is_sorted(even.children.begin(), even.children.end(),
                               [](const reg::Key& a, const reg::Key& b) { return reg::nameLess(a.name, b.name); }));
}

/// What the link at path holds ("" when it is no link).
QString linkTarget(const QString& path)
{
    char target[4096];
    // readlink() puts no NUL at the end, so the length it returns is needed to build the string;
    // on an error it returns -1, which gives the empty result.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

/// The entries of a folder whose names contain part.
QStringList entriesWith(const QString& folder, const QString& part)
{
    // QDir leaves out names that start with a dot unless Hidden is given, and links to nothing,
    // FIFOs and the like unless System is. Without the two flags a leftover could be missed and
    // the checks for "none" would pass.
    return QDir(folder).entryList({S("*") + part + S("*")}, QDir::Files | QDir::System | QDir::Hidden);
}

// Dotfile managers keep the hive in a repository of their own and link it into place. A write
// replaces the file at the end of the links, so the links stay links and the repository gets
// the new content; a malformed target is set aside beside itself.
TEST(RegistryLinks, AHiveThatIsALinkIsWrittenThroughAndStaysALink)
{
    const QByteArray old = kHeader + "[Old]\n\"v\"=dword:00000001\n";
    const struct {
        const char* why;
        QByteArray content; // of the target; empty: the target does not exist yet
        bool relative;      // the link holds a relative path
        bool chain;         // a link to a link to the target
        bool malformed;
    } cases[] = {
        {"absolute link", old, false, false, false},
        {"relative link", old, true, false, false},
        {"a chain of links", old, false, true, false},
        {"a link whose target is not there yet", QByteArray(), false, false, false},
        {"a link to a malformed hive", "not a hive\n", false, false, true},
    };
    for (const auto& c : cases) {
        testsupport::TempRegistry registry;
        testsupport::LogCapture log;
        const QString hive = Registry::hiveFile(CU);
        const QString varrick = QFileInfo(hive).path();
        const QString dotfiles = registry.configHome() + S("/dotfiles");
        const QString target = dotfiles + S("/HKCU.reg");
        ASSERT_TRUE(QDir().mkpath(varrick));
        ASSERT_TRUE(QDir().mkpath(dotfiles));
        // With no content the target is not made, so the link points to nothing and the write has
        // to create the file it names.
        if (!c.content.isEmpty())
            writeFile(target, c.content);
        // A relative link counts from the folder it lies in, not from the working directory: "..",
        // seen from the hive's folder, is the config home.
        QString linkTo = c.relative ? S("../dotfiles/HKCU.reg") : target;
        if (c.chain) {
            const QString middle = registry.configHome() + S("/middle.reg");
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(middle).constData()), 0);
            linkTo = middle;
        }
        ASSERT_EQ(::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(hive).constData()), 0);

        ASSERT_EQ(Registry::setValue(CU, S("New"), S("w"), RegValue::fromDWord(2)), RegOk) << c.why;
        // The second write starts from what the first left. Had the first replaced the link by a
        // file, this one would go into that file and the target would lack "x".
        ASSERT_EQ(Registry::setValue(CU, S("New"), S("x"), RegValue::fromDWord(3)), RegOk) << c.why;

        EXPECT_EQ(linkTarget(hive), linkTo) << c.why << ": the link was replaced";
        EXPECT_TRUE(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink()) << c.why;
        // The target is read by its own path and parsed directly, so the check does not depend on
        // how Registry follows links.
        const reg::ParseResult inTarget = reg::parseHive(readFile(target, "<missing>"));
        ASSERT_TRUE(inTarget.error.isEmpty()) << c.why;
        ASSERT_NE(inTarget.top.find({S("New")}), nullptr) << c.why << ": the target did not get the write";
        EXPECT_EQ(*inTarget.top.find({S("New")})->value(S("x")), RegValue::fromDWord(3)) << c.why;
        // "Old" must be there exactly when the target began as the valid hive. For the missing and
        // the malformed target it must not be.
        EXPECT_EQ(inTarget.top.find({S("Old")}) != nullptr, c.content == old) << c.why << ": earlier values stay";
        EXPECT_EQ(entriesWith(dotfiles, S(".bad-")).size(), c.malformed ? 1 : 0) << c.why;
        EXPECT_TRUE(entriesWith(dotfiles, S(".tmp-")).isEmpty()) << c.why;
        EXPECT_TRUE(entriesWith(varrick, S(".tmp-")).isEmpty()) << c.why;
        // Leftovers are looked for in both folders: the temp file belongs beside the target, but a
        // writer that ignored the link would have made it beside the link.
        EXPECT_TRUE(entriesWith(dotfiles, S(".zandrel-")).isEmpty()) << c.why;
        EXPECT_TRUE(entriesWith(varrick, S(".zandrel-")).isEmpty()) << c.why;
        Registry::resetCache();
        EXPECT_EQ(query(CU, S("New"), S("w")), RegValue::fromDWord(2)) << c.why;
    }
}

// A hive that is no regular file is not ours to read, move or replace: a FIFO would block every
// program, a link to /dev/zero would be read until memory runs out. Each case runs in a child
// process that a hang or a crash cannot take the tests down with; it reports what it saw.
TEST(RegistrySpecialFiles, AHiveThatIsNoRegularFileReadsAsEmptyAndRefusesWrites)
{
    // make puts the odd entry at the hive's path. elsewhere is a separate folder for what a link
    // points to, so the checks on the hive's own folder see just the link.
    struct Case {
        const char* why;
        std::function<void(const QString& hive, const QString& elsewhere)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const QString& hive, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0); }},
        {"a link to a FIFO",
         [](const QString& hive, const QString& elsewhere) {
             const QByteArray fifo = QFile::encodeName(elsewhere + S("/fifo"));
             ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
             ASSERT_EQ(::symlink(fifo.constData(), QFile::encodeName(hive).constData()), 0);
         }},
        {"a link to /dev/zero", [](const QString& hive, const QString&) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(hive).constData()), 0); }},
        {"a folder", [](const QString& hive, const QString&) { ASSERT_TRUE(QDir().mkpath(hive)); }},
    };
    for (const Case& c : cases) {
        testsupport::TempRegistry registry;
        testsupport::TempDir elsewhere;
        const QString hive = Registry::hiveFile(CU);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).path()));
        c.make(hive, elsewhere.path());
        struct stat before;
        // lstat() looks at the entry itself and not at what a link leads to, so comparing it later
        // shows whether the link was replaced.
        ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &before), 0);

        int results[2];
        ASSERT_EQ(::pipe(results), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(results[0]);
            ::alarm(120); // a read that blocks ends the child instead of the test run
#ifndef ZANDREL_TEST_UNDER_ASAN
            // 2 << 30 bytes are 2 GiB of address space, as soft and as hard limit. Reading
            // /dev/zero into memory then fails quickly instead of using up the machine's memory.
            const struct rlimit memory = {qint64(2) << 30, qint64(2) << 30};
            ::setrlimit(RLIMIT_AS, &memory); // a read without end fails soon
#endif
            QStringList logged;
            // From here on the child collects the log lines itself, so it can report how many
            // there were and whether they name the hive.
            plat::setLogSink([&](const QString& line) { logged << line; });
            QByteArray seen = "keys=" + QByteArray::number(Registry::enumKeys(CU, QString()).size());
            seen += " exists=" + QByteArray::number(Registry::keyExists(CU, S("K")));
            seen += " set=" + QByteArray::number(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)));
            seen += " create=" + QByteArray::number(Registry::createKey(CU, S("K")));
            {
                // Here the first write of a batch has to read the hive, so it is refused at once
                // like a write alone. The end of the scope then ends the batch with nothing to
                // write, and no further log line is expected.
                RegistryBatch batch;
                seen += " batch=" + QByteArray::number(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)));
            }
            seen += " after=" + QByteArray::number(Registry::keyExists(CU, S("K")));
            seen += " logged=" + QByteArray::number(logged.size());
            // A line without the hive's path adds words to the report, which then differs from the
            // expected text. The parent needs no check of its own for this.
            for (const QString& line : logged)
                seen += line.contains(hive) ? "" : " (a line without the file)";
            (void)!::write(results[1], seen.constData(), size_t(seen.size()));
            ::_exit(0);
        }
        ::close(results[1]);
        QByteArray seen;
        char buffer[512];
        // The parent has closed its write end, so read() returns 0 as soon as the child is gone,
        // even if the child died before it reported anything.
        for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, got);
        ::close(results[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Shown with the signal, since a child stopped by the alarm points to a read that blocks,
        // and another signal to a crash.
        EXPECT_TRUE(WIFEXITED(status)) << c.why << ": the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // One line when it is first read, one for each refused write.
        EXPECT_EQ(seen, "keys=0 exists=0 set=5 create=5 batch=5 after=0 logged=4") << c.why;

        struct stat after;
        ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &after), 0) << c.why;
        // The same inode and mode mean that the entry was neither moved away nor replaced, not
        // even by a new one of the same kind.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.why << ": the entry was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode) << c.why;
        const QString folder = QFileInfo(hive).path();
        EXPECT_TRUE(entriesWith(folder, S(".bad-")).isEmpty()) << c.why;
        EXPECT_TRUE(entriesWith(folder, S(".tmp-")).isEmpty()) << c.why;
        EXPECT_TRUE(entriesWith(folder, S(".zandrel-")).isEmpty()) << c.why;
    }
}

// A regular file over the size limit is no hive our programs wrote: it is set aside like a
// malformed one (even when its text would read). A write that would make the hive that large
// is refused, since the next read would set it aside.
TEST_F(RegistryTest, AHiveOverTheSizeLimitIsSetAsideAndNoWriteMakesOne)
{
    testsupport::LogCapture log;
    const QString file = Registry::hiveFile(CU);
    const QString folder = QFileInfo(file).path();
    const QByteArray valid = kHeader + "[K]\n\"v\"=dword:00000001\n";
    // The valid text, a semicolon, kMaxHiveSize - valid.size() times "x" and a newline come to two
    // bytes over the limit. The filling is one long comment, so the size is the only thing wrong
    // with the file.
    QByteArray big = valid + ';' + QByteArray(reg::kMaxHiveSize - valid.size(), 'x') + '\n';
    ASSERT_GT(big.size(), reg::kMaxHiveSize);
    writeFile(file, big);

    EXPECT_FALSE(Registry::keyExists(CU, S("K")));
    const QStringList asides = entriesWith(folder, S(".bad-"));
    ASSERT_EQ(asides.size(), 1);
    // The whole file was kept, not just the part up to the limit.
    EXPECT_EQ(QFileInfo(folder + u'/' + asides[0]).size(), big.size());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains(file)) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].contains(QString::number(reg::kMaxHiveSize))) << log.lines()[0].toStdString();
    big.clear();

    ASSERT_EQ(Registry::setValue(CU, S("K"), S("small"), RegValue::fromDWord(1)), RegOk);
    const QByteArray before = readFile(file, "<missing>");
    // The raw bytes are only about a third of the limit, but the file holds binary data as longer
    // hex text, and that takes the hive past it. The size that counts is that of the formatted
    // text.
    EXPECT_EQ(Registry::setValue(CU, S("K"), S("huge"), RegValue::fromBinary(QByteArray(reg::kMaxHiveSize / 3 + 1, 'x'))),
              RegAccessDenied);
    EXPECT_EQ(readFile(file, "<missing>"), before);
    Registry::resetCache();
    // The refused value may not stay in the registry either: only "small" is left after reading
    // the file again.
    EXPECT_EQ(Registry::enumValues(CU, S("K")), QStringList{S("small")});
}

// Values that belong together are written in one rewrite: one lock, one temp file, one fsync,
// one rename per hive, counted by the hive layer.
TEST_F(RegistryTest, WritesOfABatchAreOneRewritePerHive)
{
    auto setMany = [](RegRoot root, const QString& key, int count, int base = 0) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(Registry::setValue(root, key, S("v%1").arg(i), RegValue::fromDWord(quint32(base + i))), RegOk);
    };
    // The cases run in order on one registry, and several build on "Group" from the second case.
    // Moving one or adding a write to "Group" changes the counts of those that follow.
    const struct {
        const char* why;
        std::function<void()> writes;
        bool batch;
        quint64 rewrites;
    } cases[] = {
        {"twenty values alone", [&] { setMany(CU, S("Alone"), 20); }, false, 20},
        {"twenty values in a batch", [&] { setMany(CU, S("Group"), 20); }, true, 1},
        {"a batch inside the batch joins it",
         [&] {
             setMany(CU, S("Nested"), 5);
             {
                 // The inner batch's commit() answers RegOk, yet the writes go out only with the
                 // outer one. The 15 values therefore still make one rewrite.
                 RegistryBatch inner;
                 setMany(CU, S("Nested\\Inner"), 5);
                 EXPECT_EQ(inner.commit(), RegOk);
             }
             setMany(CU, S("Nested\\After"), 5);
         },
         true, 1},
        {"both hives: one rewrite each",
         [&] {
             setMany(CU, S("Both"), 5);
             setMany(LM, S("Both"), 5);
         },
         true, 2},
        {"values as they are already", [&] { setMany(CU, S("Group"), 20); }, true, 0},
        {"the last value taken away and put back as it was",
         [&] {
             // v19 is the last value. Deleted and set again it returns to the end, so the
             // formatted hive is the same as before and the file need not be written.
             ASSERT_EQ(Registry::deleteValue(CU, S("Group"), S("v19")), RegOk);
             ASSERT_EQ(Registry::setValue(CU, S("Group"), S("v19"), RegValue::fromDWord(19)), RegOk);
         },
         true, 0},
        {"a key rebuilt as it was",
         [&] {
             ASSERT_EQ(Registry::deleteTree(CU, S("Group")), RegOk);
             setMany(CU, S("Group"), 20);
         },
         true, 0},
        {"a key rebuilt with its values in another order is written",
         [&] {
             ASSERT_EQ(Registry::deleteTree(CU, S("Group")), RegOk);
             // Same names and same numbers, but created from v19 down to v0. Values keep their
             // creation order in the file, so this is a change.
             for (int i = 19; i >= 0; --i)
                 ASSERT_EQ(Registry::setValue(CU, S("Group"), S("v%1").arg(i), RegValue::fromDWord(quint32(i))), RegOk);
         },
         true, 1},
        {"a value taken away and put back goes last: the file changes",
         [&] {
             ASSERT_EQ(Registry::deleteValue(CU, S("Group"), S("v3")), RegOk);
             ASSERT_EQ(Registry::setValue(CU, S("Group"), S("v3"), RegValue::fromDWord(3)), RegOk);
         },
         true, 1},
        {"every kind of write",
         [&] {
             ASSERT_EQ(Registry::createKey(CU, S("Kinds\\Made")), RegOk);
             setMany(CU, S("Kinds\\Src"), 3);
             ASSERT_EQ(Registry::copyTree(CU, S("Kinds\\Src"), CU, S("Kinds\\Copy")), RegOk);
             ASSERT_EQ(Registry::renameKey(CU, S("Kinds\\Copy"), S("Renamed")), RegOk);
             ASSERT_EQ(Registry::deleteValue(CU, S("Kinds\\Renamed"), S("v0")), RegOk);
             ASSERT_EQ(Registry::deleteTree(CU, S("Kinds\\Src")), RegOk);
             ASSERT_EQ(Registry::deleteKey(CU, S("Kinds\\Made")), RegOk);
             // Neither hive has the class yet, so it is made among the user's classes. That is the
             // hive the other writes here go to, which keeps the count at one.
             ASSERT_EQ(Registry::setValue(CR, S(".kind"), QString(), RegValue::fromString(S("user class"))), RegOk);
         },
         true, 1},
    };
    for (const auto& c : cases) {
        const quint64 before = reg::hiveRewrites();
        {
            // The batch ends with this scope, and its destructor does the rewrite. The counter
            // therefore has to be read after the closing brace.
            std::optional<RegistryBatch> batch;
            if (c.batch)
                batch.emplace();
            c.writes();
        }
        EXPECT_EQ(reg::hiveRewrites() - before, c.rewrites) << c.why;
    }

    Registry::resetCache();
    // Batches may not lose writes while saving rewrites. In the groups of five, v4 is the last
    // value; in "Group" it has been rebuilt twice.
    for (const char* key : {"Alone", "Group", "Nested", "Nested\\Inner", "Nested\\After", "Both"})
        EXPECT_EQ(query(CU, S(key), S("v4")), RegValue::fromDWord(4)) << key;
    EXPECT_EQ(query(LM, S("Both"), S("v4")), RegValue::fromDWord(4));
    EXPECT_EQ(Registry::enumKeys(CU, S("Kinds")), QStringList{S("Renamed")});
    EXPECT_EQ(Registry::enumValues(CU, S("Kinds\\Renamed")), (QStringList{S("v1"), S("v2")}));
    EXPECT_EQ(text(CU, S("Software\\Classes\\.kind"), QString()), S("user class"));
}

// Inside a batch each write answers as it would alone, and this thread's reads see the writes;
// the file, and so every other program, sees them only when the batch ends.
TEST_F(RegistryTest, WritesInABatchAnswerAsAloneAndOnlyThisThreadSeesThemEarly)
{
    ASSERT_EQ(Registry::setValue(CU, S("P\\Child"), S("v"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::createKey(CU, S("P\\Other")), RegOk);
    const QString file = Registry::hiveFile(CU);
    const QByteArray before = readFile(file, "<missing>");
    {
        RegistryBatch batch;
        // The steps run in order within one batch: "OTHER" is refused while P\Other exists, and
        // the same rename works once the tree has been deleted. A refused step does not end the
        // batch.
        const struct {
            const char* why;
            std::function<long()> write;
            long rc;
        } steps[] = {
            {"a new value", [] { return Registry::setValue(CU, S("P"), S("n"), RegValue::fromDWord(7)); }, RegOk},
            {"a value that is not there", [] { return Registry::deleteValue(CU, S("P"), S("missing")); }, RegNotFound},
            {"a key with sub-keys", [] { return Registry::deleteKey(CU, S("P")); }, RegKeyHasChildren},
            {"a bad key name", [] { return Registry::createKey(CU, S("P\\\\x")); }, RegInvalidParameter},
            {"a taken name", [] { return Registry::renameKey(CU, S("P\\Child"), S("OTHER")); }, RegAccessDenied},
            {"a key removed earlier in the batch", [] { return Registry::deleteTree(CU, S("P\\Other")); }, RegOk},
            {"and so gone now", [] { return Registry::deleteKey(CU, S("P\\Other")); }, RegNotFound},
            {"its name is free now", [] { return Registry::renameKey(CU, S("P\\Child"), S("Other")); }, RegOk},
        };
        for (const auto& s : steps)
            EXPECT_EQ(s.write(), s.rc) << s.why;
        EXPECT_EQ(query(CU, S("P"), S("n")), RegValue::fromDWord(7)) << "this thread reads its batch";
        EXPECT_EQ(Registry::enumKeys(CU, S("P")), QStringList{S("Other")});
        EXPECT_EQ(readFile(file, "<missing>"), before) << "the file waits for the end";
        // It starts out with type None and stays so if the query finds nothing. The thread is
        // joined on the same line, so the check after it cannot run too early.
        RegValue seenByAnother;
        std::thread([&] { Registry::queryValue(CU, S("P"), S("n"), seenByAnother); }).join();
        EXPECT_EQ(seenByAnother.type, RegType::None) << "another thread reads the file";
    }
    // After the batch the file gives the same answers as the reads inside it did, including the
    // renamed key with its old value.
    Registry::resetCache();
    EXPECT_EQ(query(CU, S("P"), S("n")), RegValue::fromDWord(7));
    EXPECT_EQ(Registry::enumKeys(CU, S("P")), QStringList{S("Other")});
    EXPECT_EQ(query(CU, S("P\\Other"), S("v")), RegValue::fromDWord(1));
}

// At its end a batch re-reads the file and makes its writes again on it: what another program
// wrote meanwhile stays, and a write that no longer applies is left out.
TEST_F(RegistryTest, ABatchKeepsWhatAnotherProgramWroteMeanwhile)
{
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("gone"), RegValue::fromDWord(1)), RegOk);
    ASSERT_EQ(Registry::setValue(CU, S("Shared"), S("x"), RegValue::fromDWord(1)), RegOk);
    const QString file = Registry::hiveFile(CU);
    {
        RegistryBatch batch;
        ASSERT_EQ(Registry::setValue(CU, S("K"), S("mine"), RegValue::fromDWord(2)), RegOk);
        ASSERT_EQ(Registry::deleteTree(CU, S("Shared")), RegOk);
        // The value still exists when this is accepted, but in the file that replaces the hive
        // below it is missing. When made again at the end, the write therefore creates it anew.
        ASSERT_EQ(Registry::setValue(CU, S("K"), S("gone"), RegValue::fromDWord(3)), RegOk);
        // Another program rewrites the hive: a value of its own, "Shared" back with more in it,
        // and K's "gone" removed.
        reg::Key theirs;
        // This tree is built from nothing, so K holds just "theirs". Once the rename is done,
        // neither "gone" nor the "x" of "Shared" is in the file.
        theirs.makePath({S("K")}).setValue(S("theirs"), RegValue::fromDWord(4));
        theirs.makePath({S("Shared")}).setValue(S("y"), RegValue::fromDWord(5));
        theirs.makePath({S("Untouched")}).setValue(S("z"), RegValue::fromDWord(6));
        writeFile(file + S(".other"), reg::formatHive(theirs));
        ASSERT_EQ(::rename(QFile::encodeName(file + S(".other")).constData(), QFile::encodeName(file).constData()), 0);
        EXPECT_EQ(batch.commit(), RegOk);
    }
    Registry::resetCache();
    // The order shows how the result came about: "theirs" was in the file, then the batch's two
    // writes were made on it in their own order, "mine" before "gone".
    EXPECT_EQ(Registry::enumValues(CU, S("K")), (QStringList{S("theirs"), S("mine"), S("gone")}));
    EXPECT_EQ(query(CU, S("K"), S("gone")), RegValue::fromDWord(3));
    EXPECT_FALSE(Registry::keyExists(CU, S("Shared"))) << "the batch's delete comes after their write";
    // The batch did nothing to this key, so the final rewrite has to carry it over from the file
    // it re-read.
    EXPECT_EQ(query(CU, S("Untouched"), S("z")), RegValue::fromDWord(6));
}

// The final rewrite can fail although every write of the batch was accepted: commit() says
// so, the failure is logged, and the file is left as it was.
TEST_F(RegistryTest, AFailedFinalRewriteIsReportedAndChangesNothing)
{
    testsupport::LogCapture log;
    ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(1)), RegOk);
    const QString file = Registry::hiveFile(CU);
    const QByteArray file8 = QFile::encodeName(file);
    const QByteArray aside = file8 + ".kept";
    // The two ways to end a batch differ in who hears of a failure: commit() returns it, while the
    // destructor can only leave it in the log, which both passes check.
    for (const bool explicitCommit : {true, false}) {
        SCOPED_TRACE(explicitCommit ? "commit()" : "destructor");
        const int logged = int(log.lines().size());
        {
            RegistryBatch batch;
            ASSERT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(2)), RegOk);
            // The hive becomes something that no write may replace before the batch ends.
            ASSERT_EQ(::rename(file8.constData(), aside.constData()), 0);
            // A folder now stands where the hive was. It is no regular file, so the final rewrite
            // must refuse to touch it, although the write above was accepted.
            ASSERT_EQ(::mkdir(file8.constData(), 0700), 0);
            if (explicitCommit) {
                EXPECT_EQ(batch.commit(), RegAccessDenied);
            }
        }
        EXPECT_GT(log.lines().size(), logged);
        EXPECT_TRUE(QFileInfo(file).isDir());
        // rmdir() works only on an empty folder, so it also shows that nothing was put inside. The
        // real hive then moves back for the next pass.
        ASSERT_EQ(::rmdir(file8.constData()), 0);
        ASSERT_EQ(::rename(aside.constData(), file8.constData()), 0);
        Registry::resetCache();
        // Still 1: the 2 was accepted in memory but never reached the file.
        EXPECT_EQ(query(CU, S("K"), S("v")), RegValue::fromDWord(1));
    }

    // A batch whose first write to a hive meets a file it may not replace fails that write.
    ASSERT_EQ(::rename(file8.constData(), aside.constData()), 0);
    ASSERT_EQ(::mkdir(file8.constData(), 0700), 0);
    RegistryBatch batch;
    // Unlike in the loop above, the folder is there before the batch first needs the hive, so the
    // problem is known at once. A refused write is not kept for later, which leaves commit()
    // nothing that could fail.
    EXPECT_EQ(Registry::setValue(CU, S("K"), S("v"), RegValue::fromDWord(3)), RegAccessDenied);
    EXPECT_EQ(batch.commit(), RegOk) << "nothing was left to write";
    ::rmdir(file8.constData());
}

} // namespace
