/*
 * Checks the path functions as pure text operations: taking a path apart, joining, trailing
 * separators, normalizing, and replacing %NAME% variables. The paths in the tables need not exist,
 * since the expected results follow from the text alone. Each test walks a table of inputs and
 * expected values, and a failure names its row. Only the last test depends on outside state, the
 * environment variables it sets for itself.
 */
#include "platform/Paths.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(Paths, PartsOfAPath)
{
    struct Case {
        QString path;
        QString parent;
        QString name;
        QString ext;
        QString base;
        const char* why;
    };
    // A null QString compares equal to an empty one, so {} in a row means "no such part" without
    // telling the two apart. The name "a." shows that extension and base name do not always add up
    // to the name: the dot belongs to neither.
    const Case cases[] = {
        {u"/home/u/a.txt"_s, u"/home/u"_s, u"a.txt"_s, u"txt"_s, u"a"_s, "ordinary file"},
        {u"/a.txt"_s, u"/"_s, u"a.txt"_s, u"txt"_s, u"a"_s, "a file in the root has the root as folder"},
        {u"/"_s, u"/"_s, {}, {}, {}, "the root has no name"},
        {u"/home/u/"_s, u"/home"_s, u"u"_s, {}, u"u"_s, "a trailing separator is ignored"},
        {u"/home//u"_s, u"/home"_s, u"u"_s, {}, u"u"_s, "doubled separators"},
        {u"a.txt"_s, {}, u"a.txt"_s, u"txt"_s, u"a"_s, "no folder part"},
        {u"d/.bashrc"_s, u"d"_s, u".bashrc"_s, {}, u".bashrc"_s, "a dot file has no extension"},
        {u"d/a.tar.gz"_s, u"d"_s, u"a.tar.gz"_s, u"gz"_s, u"a.tar"_s, "only the last extension"},
        {u"d.dir/name"_s, u"d.dir"_s, u"name"_s, {}, u"name"_s, "a dot in the folder is no extension"},
        {u"d/a."_s, u"d"_s, u"a."_s, {}, u"a"_s, "empty extension"},
        {u"d/.."_s, u"d"_s, u".."_s, {}, u".."_s, "parent entry"},
        {{}, {}, {}, {}, {}, "empty path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::parentPath(c.path), c.parent) << c.why;
        EXPECT_EQ(plat::fileName(c.path), c.name) << c.why;
        EXPECT_EQ(plat::extension(c.path), c.ext) << c.why;
        EXPECT_EQ(plat::baseName(c.path), c.base) << c.why;
        // splitPath must agree with parentPath and fileName on every row, so that callers may use
        // either.
        QString folder;
        QString name;
        plat::splitPath(c.path, folder, name);
        EXPECT_EQ(folder, c.parent) << c.why;
        EXPECT_EQ(name, c.name) << c.why;
    }
}

TEST(Paths, JoiningAndSeparators)
{
    struct Case {
        QString a;
        QString b;
        QString joined;
    };
    // Exactly one separator ends up between the parts, whichever side brings one: "/home/" and
    // "/u" give "/home/u". An empty part adds no separator, so joining nothing and "u" stays
    // relative.
    const Case joins[] = {
        {u"/home"_s, u"u"_s, u"/home/u"_s},
        {u"/home/"_s, u"u"_s, u"/home/u"_s},
        {u"/home/"_s, u"/u"_s, u"/home/u"_s},
        {u"/"_s, u"etc"_s, u"/etc"_s},
        {{}, u"u"_s, u"u"_s},
        {u"/home"_s, {}, u"/home"_s},
    };
    for (const Case& c : joins)
        EXPECT_EQ(plat::joinPath(c.a, c.b), c.joined) << qPrintable(c.a) << " + " << qPrintable(c.b);

    struct Trailing {
        QString path;
        QString removed;
        QString added;
    };
    // Adding a separator does nothing where one is already present, so "//" stays as it is, while
    // removing takes away the whole run. An empty path stays empty in both directions; a separator
    // added to it would turn it into the root.
    const Trailing trailing[] = {
        {u"/"_s, u"/"_s, u"/"_s},            // the root never becomes ""
        {u"//"_s, u"/"_s, u"//"_s},
        {u"/home/"_s, u"/home"_s, u"/home/"_s},
        {u"/home//"_s, u"/home"_s, u"/home//"_s},
        {u"/home"_s, u"/home"_s, u"/home/"_s},
        {u"rel"_s, u"rel"_s, u"rel/"_s},
        {{}, {}, {}},
    };
    for (const Trailing& c : trailing) {
        EXPECT_EQ(plat::removeTrailingSeparator(c.path), c.removed) << qPrintable(c.path);
        EXPECT_EQ(plat::addTrailingSeparator(c.path), c.added) << qPrintable(c.path);
    }

    // A relative path has no root, which is reported as an empty string, and an empty path does
    // not count as the root.
    EXPECT_EQ(plat::rootOf(u"/home"_s), u"/"_s);
    EXPECT_EQ(plat::rootOf(u"home"_s), QString());
    EXPECT_TRUE(plat::isRoot(u"/"_s));
    EXPECT_TRUE(plat::isRoot(u"//"_s));
    EXPECT_FALSE(plat::isRoot(u"/home"_s));
    EXPECT_FALSE(plat::isRoot(QString()));
    EXPECT_EQ(plat::toNativeSeparators(u"sub\\dir\\a.txt"_s), u"sub/dir/a.txt"_s);
}

// Since only the text counts, ".." cancels the part before it without asking whether that part is
// a link. In "a/../../x" the first ".." removes a, the second finds nothing left and must stay,
// giving "../x"; in an absolute path such a ".." is dropped.
TEST(Paths, NormalizeTakesOutDotsByTheTextAlone)
{
    struct Case {
        QString path;
        QString normal;
        const char* why;
    };
    const Case cases[] = {
        {u"/."_s, u"/"_s, "the root with a dot is the root"},
        {u"/./"_s, u"/"_s, "and with a trailing separator"},
        {u"/tmp/.."_s, u"/"_s, "up from a folder of the root"},
        {u"/bin/../"_s, u"/"_s, "up with a trailing separator"},
        {u"/.."_s, u"/"_s, "nothing lies above the root"},
        {u"/../etc"_s, u"/etc"_s, "so the part after it stays below the root"},
        {u"/d/lnk/."_s, u"/d/lnk"_s, "a link with a dot is the link itself"},
        {u"/d/lnk/./"_s, u"/d/lnk"_s, "also with a trailing separator"},
        {u"/a/b/../c"_s, u"/a/c"_s, "up in the middle"},
        {u"//a///b//"_s, u"/a/b"_s, "runs of separators"},
        {u"a/./b"_s, u"a/b"_s, "relative"},
        {u"a/.."_s, u"."_s, "a relative path that comes to nothing"},
        {u"../x"_s, u"../x"_s, "a relative path keeps the way up it cannot resolve"},
        {u"a/../../x"_s, u"../x"_s, "also after a part it removed"},
        {u"/a/.../b"_s, u"/a/.../b"_s, "three dots are a name"},
        {u"/a/..b/.c"_s, u"/a/..b/.c"_s, "names that begin with dots"},
        {QString(), QString(), "empty"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::normalizePath(c.path), c.normal) << c.why;
}

TEST(Paths, ExpandEnvironment)
{
    // The variables have to be in place before the loop calls expandEnvironment, and these objects
    // live until the test ends.
    testsupport::ScopedEnv a("ZANDREL_TEST_A", "/opt/a");
    testsupport::ScopedEnv empty("ZANDREL_TEST_EMPTY", "");
    testsupport::ScopedEnv percent("ZANDREL_TEST_PCT", "50%");
    struct Case {
        QString text;
        QString expected;
        const char* why;
    };
    // The row with "50%" shows why a value must not be scanned again. After the first replacement
    // the text reads "50%ZANDREL_TEST_A%"; a second look would find a complete variable in it and
    // give "50/opt/a".
    const Case cases[] = {
        {u"%ZANDREL_TEST_A%/bin"_s, u"/opt/a/bin"_s, "a known name"},
        {u"%zandrel_test_a%/bin"_s, u"/opt/a/bin"_s, "names match without regard to case, as written for Windows"},
        {u"x%ZANDREL_TEST_EMPTY%y"_s, u"xy"_s, "an empty value"},
        {u"%ZANDREL_NOT_SET%/x"_s, u"%ZANDREL_NOT_SET%/x"_s, "an unknown name stays as written"},
        {u"100%% sure"_s, u"100%% sure"_s, "%% is kept"},
        {u"50% off"_s, u"50% off"_s, "a lone percent"},
        {u"%ZANDREL_TEST_PCT%ZANDREL_TEST_A%"_s, u"50%ZANDREL_TEST_A%"_s, "a value is not expanded again"},
        {u"%ZANDREL_TEST_A%%ZANDREL_TEST_A%"_s, u"/opt/a/opt/a"_s, "two in a row"},
        {u"no variables"_s, u"no variables"_s, "plain text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::expandEnvironment(c.text), c.expected) << c.why;
}

} // namespace
