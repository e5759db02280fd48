// The rules of a paste without a view: the names a copy takes, whole leading paths and the
// characters a new name may not hold.
#include "zandrel/ops/FileOpsRules.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

TEST(CopyNameTest, TakesTheFirstFreeCopyName)
{
    struct Case {
        const char* name;
        QStringList taken;
        QString expected;
    } cases[] = {
        {"free", {}, "report.txt"},
        {"first copy", {"report.txt"}, "report - Copy.txt"},
        {"numbered", {"report.txt", "report - Copy.txt"}, "report - Copy (1).txt"},
        {"gap is used", {"report.txt", "report - Copy.txt", "report - Copy (2).txt"}, "report - Copy (1).txt"},
    };
    // The gap row has "report - Copy (2).txt" taken but "(1)" free and expects "(1)": numbers are
    // tried from the lowest up, not from one past the highest in use.
    for (const Case& c : cases) {
        const QSet<QString> taken(c.taken.begin(), c.taken.end());
        EXPECT_EQ(NextCopyName("report", "txt", [&](const QString& n) { return taken.contains(n); }), c.expected)
            << c.name;
    }
}

TEST(CopyNameTest, SplitsAtTheLastDotForFoldersToo)
{
    // Only the last dot splits, so "a.tar.gz" gives "a.tar" and "gz". A name with no dot stays
    // whole as the base, with an empty extension.
    struct Case {
        const char* name;
        const char* base;
        const char* ext;
    } cases[] = {{"release.2", "release", "2"}, {"a.tar.gz", "a.tar", "gz"}, {"Makefile", "Makefile", ""}};
    for (const Case& c : cases) {
        QString base, ext;
        SplitNameExtension(c.name, base, ext);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
    }
    QString base, ext;
    SplitNameExtension("release.2", base, ext);
    // A taken folder name goes through both helpers like a file's, so the copy mark lands before
    // the last dot: "release" and "2" become "release - Copy.2".
    EXPECT_EQ(NextCopyName(base, ext, [](const QString& n) { return n == "release.2"; }), "release - Copy.2");
}

TEST(CopyNameTest, GivesUpAfterAHundredTakenNamesInsteadOfReusingOne)
{
    int asked = 0;
    const QString name = NextCopyName("x", "txt", [&](const QString&) {
        ++asked;
        return true;
    });
    EXPECT_TRUE(name.isEmpty()) << "every name is taken: none may be overwritten";
    // The plain name is asked once and then kMaxCopyNames copy names, which bounds the search even
    // when the callback never reports a free one.
    EXPECT_EQ(asked, 1 + kMaxCopyNames);

    // "x - Copy" is the first copy name and "(1)" the second, so "(99)" is the hundredth. The
    // empty extension also shows that no dot is appended.
    const QString last = NextCopyName("x", "", [](const QString& n) { return n != "x - Copy (99)"; });
    EXPECT_EQ(last, "x - Copy (99)") << "the hundredth tried name is still taken when free";
}

TEST(PathRuleTest, WholeLeadingPathsOnly)
{
    // A shared prefix is not enough: "/database" starts with "/data" but goes on without a
    // separator. Case counts, a trailing slash on the folder changes nothing, and an empty path
    // lies in no folder.
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/data", "/data", true},          {"/data/x", "/data", true},      {"/data/x/y", "/data/", true},
        {"/database", "/data", false},     {"/database/x", "/data", false}, {"/dat", "/data", false},
        {"/Data/x", "/data", false},       {"/x", "/", true},               {"", "/data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameOrInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(PathRuleTest, IllegalNameCharacters)
{
    for (const char* bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_TRUE(HasIllegalNameCharacter(bad)) << bad;
    for (const char* good : {"a b", "a.b", "Ünïcode", "a&b", "a-b_c"})
        EXPECT_FALSE(HasIllegalNameCharacter(good)) << good;
}

} // namespace
