// The command line: switches, the filter switch, trailing separators and the one action a start
// takes.
#include "zandrel/app/CommandLine.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

// Makes folder the current folder while it lives.
class CurrentFolder {
public:
    // The initialiser stores the old folder before the body changes it. The current folder belongs
    // to the whole process, so a change left in place would reach later tests.
    explicit CurrentFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Being a destructor, this also runs when a failed ASSERT returns early from the test.
    ~CurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

struct SwitchCase {
    QStringList args;
    bool sync, config, pdf, saRename;
    QStringList paths;
    const char* why;
};

TEST(ZandrelCommandLine, SwitchesAndPaths)
{
    // Absolute paths also begin with '/', so that form is a switch only when the whole name
    // matches: "/SYNC" sets bSync, while "/Synchronise" stays in paths. "-Reg" stays a path here
    // because LoneRegistrationSwitch, not this parser, recognises it.
    const SwitchCase cases[] = {
        {{"-Sync", "/a", "/b"}, true, false, false, false, {"/a", "/b"}, "a switch before the paths"},
        {{"/a", "/SYNC", "/b"}, true, false, false, false, {"/a", "/b"}, "anywhere, any case, '/' form"},
        {{"-Sync", "-sync"}, true, false, false, false, {}, "repeating changes nothing"},
        {{"-Config", "-PDF", "-SARename"}, false, true, true, true, {}, "each its flag"},
        {{"-Sync/"}, true, false, false, false, {}, "a trailing separator goes before the compare"},
        {{"/tmp/a/", "/tmp/b"}, false, false, false, false, {"/tmp/a", "/tmp/b"}, "paths lose one trailing separator"},
        {{"/tmp/a//"}, false, false, false, false, {"/tmp/a/"}, "only one"},
        {{"/"}, false, false, false, false, {"/"}, "the root stays the root"},
        {{"-filter:258:cpp"}, false, false, false, false, {"-filter:258:cpp"}, "the filter switch in small letters is a path"},
        {{"-Unknown"}, false, false, false, false, {"-Unknown"}, "any other argument is a path"},
        {{"--", "-Sync"}, false, false, false, false, {"-Sync"}, "after -- nothing is a switch"},
        {{"/Synchronise"}, false, false, false, false, {"/Synchronise"}, "'/' is a switch only for a whole name"},
        {{"-Reg", "/tmp/x"}, false, false, false, false, {"-Reg", "/tmp/x"}, "-Reg with a path is taken as a path"},
    };
    for (const SwitchCase& c : cases) {
        const ZandrelCommandLine line = ParseZandrelCommandLine(c.args);
        EXPECT_EQ(line.bSync, c.sync) << c.why;
        EXPECT_EQ(line.bConfig, c.config) << c.why;
        EXPECT_EQ(line.bPdf, c.pdf) << c.why;
        EXPECT_EQ(line.bSARename, c.saRename) << c.why;
        EXPECT_EQ(line.paths, c.paths) << c.why;
        // This holds for each row, also for "-filter:258:cpp": unlike "-sync", the filter switch
        // is not matched in small letters.
        EXPECT_FALSE(line.bFilter) << c.why;
    }
}

TEST(ZandrelCommandLine, PathListForTheStandAloneRename)
{
    const ZandrelCommandLine line = ParseZandrelCommandLine({"-SARename", "/a", "/b/", "/c"});
    // Each path is followed by ';', the last one too, and "/b/" has already lost its separator in
    // the parse.
    EXPECT_EQ(line.PathList(), QStringLiteral("/a;/b;/c;"));
}

// hasFlags and hasExt tell a value that was not given from one that is zero or empty. "-FILTER"
// leaves both unset, so the stored settings stay, whereas "-FILTER:abc:cpp" does set the flags, to
// 0.
struct FilterCase {
    QString arg;
    bool hasFlags;
    quint32 flags;
    bool hasExt;
    QString ext;
    const char* why;
};

TEST(ZandrelCommandLine, FilterSwitch)
{
    // In the first row the text after the switch name splits at ':' into "258" and "CPP, h". The
    // second token becomes "cpp,h" without its blank and in small letters, and then ";cpp;h;",
    // with ';' in place of the comma and at both ends.
    const FilterCase cases[] = {
        {"-FILTER:258:CPP, h", true, 258, true, ";cpp;h;", "lower case, blanks removed, ';' around"},
        {"-FILTER:258:cpp, h,  txt", true, 258, true, ";cpp;h;txt;", "one argument with blanks"},
        {"/FILTER:512:c;h", true, 512, true, ";c;h;", "the '/' form"},
        {"-FILTER", false, 0, false, "", "alone: only the filter goes on"},
        {"-FILTER:256", true, 256, false, "", "fewer tokens change only what they hold"},
        {"-FILTER::256::cpp", true, 256, true, ";cpp;", "empty tokens are skipped"},
        {"-FILTER:abc:cpp", true, 0, true, ";cpp;", "a mode that is no number gives 0"},
        {"-FILTER:12x:cpp", true, 12, true, ";cpp;", "the number's leading digits count"},
        {"-FILTER:258:cpp/", true, 258, true, ";cpp;", "the trailing separator goes first"},
    };
    for (const FilterCase& c : cases) {
        const ZandrelCommandLine line = ParseZandrelCommandLine({c.arg});
        EXPECT_TRUE(line.bFilter) << c.why;
        EXPECT_TRUE(line.paths.isEmpty()) << c.why;
        // ASSERT ends the test on a mismatch, because reading an optional that holds no value is
        // undefined.
        ASSERT_EQ(line.nFilterFlags.has_value(), c.hasFlags) << c.why;
        if (c.hasFlags) {
            EXPECT_EQ(*line.nFilterFlags, c.flags) << c.why;
        }
        ASSERT_EQ(line.strFilterExt.has_value(), c.hasExt) << c.why;
        if (c.hasExt) {
            EXPECT_EQ(*line.strFilterExt, c.ext) << c.why;
        }
    }
}

TEST(ZandrelCommandLine, LoneRegistrationSwitch)
{
    // InitInstance asks this before it builds a window, and either registration result ends the
    // start at once. The switch must therefore be the sole argument and match as a whole name, in
    // any case: "-Register" and "/Regs" give None.
    EXPECT_EQ(LoneRegistrationSwitch({"-reg"}), RegistrationSwitch::Register);
    EXPECT_EQ(LoneRegistrationSwitch({"/REG"}), RegistrationSwitch::Register);
    EXPECT_EQ(LoneRegistrationSwitch({"-Unreg"}), RegistrationSwitch::Unregister);
    EXPECT_EQ(LoneRegistrationSwitch({"/unreg"}), RegistrationSwitch::Unregister);
    EXPECT_EQ(LoneRegistrationSwitch({"--Reg"}), RegistrationSwitch::Register) << "'--' leads a switch as '-' does";
    EXPECT_EQ(LoneRegistrationSwitch({"--unreg"}), RegistrationSwitch::Unregister);
    EXPECT_EQ(LoneRegistrationSwitch({"--"}), RegistrationSwitch::None) << "the end of the switches alone";
    EXPECT_EQ(LoneRegistrationSwitch({"/Regs"}), RegistrationSwitch::None);
    EXPECT_EQ(LoneRegistrationSwitch({"-Reg", "/tmp"}), RegistrationSwitch::None) << "not alone";
    EXPECT_EQ(LoneRegistrationSwitch({"-Register"}), RegistrationSwitch::None);
    EXPECT_EQ(LoneRegistrationSwitch({}), RegistrationSwitch::None);
}

// The plan depends on what the paths are on disk, so the fixture creates real text files, binary
// files and folders.
class StartPlanTest : public ::testing::Test {
protected:
    StartPlanTest() : tree(dir.path())
    {
        // The explicit length keeps the zero bytes. Without it QByteArray would stop at the first
        // one, and bin1, which begins with a zero, would be an empty file.
        tree.file("a.txt", "text a\n").file("b.txt", "text b\n").file("bin1", QByteArray("\x00\x01\x02\x03\x00\x05", 6));
        tree.file("bin2", QByteArray("\x7f\x00\x00\x01\x02", 5)).folder("f1").folder("f2");
    }
    // The path is only composed, not checked, so P("missing") names something that was never
    // created.
    QString P(const char* name) const { return dir.file(QString::fromLatin1(name)); }
    StartPlan Plan(const QStringList& args) const { return PlanStartAction(ParseZandrelCommandLine(args)); }

    // dir has to stay declared before tree: members are constructed in order of declaration, and
    // tree is built from dir.path().
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree;
};

TEST_F(StartPlanTest, PrecedenceOfTheActions)
{
    // In this and the next two checks the winning switch stands second, so the order of the
    // arguments does not decide. Together they give the ranking -Sync, -Config, -PDF, -SARename.
    EXPECT_EQ(Plan({"-Config", "-Sync"}).action, StartAction::Sync) << "-Sync comes first";
    EXPECT_EQ(Plan({"-PDF", "-Config"}).action, StartAction::Config);
    EXPECT_EQ(Plan({"-SARename", "-PDF", P("a.txt")}).action, StartAction::Pdf);
    EXPECT_EQ(Plan({"-SARename", P("a.txt"), P("b.txt"), P("f1")}).paths,
              QStringList({P("a.txt"), P("b.txt"), P("f1")}))
        << "the rename gets every path";
    const StartPlan sync = Plan({"-Sync", P("f1")});
    EXPECT_EQ(sync.action, StartAction::Sync);
    // The list holds a single entry. The start reads the second path with value(1), which yields
    // an empty string when the index is out of range.
    EXPECT_EQ(sync.paths, QStringList({P("f1")})) << "one folder: the second path is empty";
}

TEST_F(StartPlanTest, KindsOfPaths)
{
    // The first path decides the action, and the second is kept only when it is of the same kind.
    // For bin1 with a.txt the plan is {bin1} with binary true; in the opposite order it is {a.txt}
    // with binary false.
    struct Case {
        QStringList args;
        StartAction action;
        QStringList paths;
        bool binary;
        const char* why;
    } cases[] = {
        {{}, StartAction::EmptyList, {}, false, "no path"},
        {{P("missing")}, StartAction::EmptyList, {}, false, "a missing path alone: an empty list"},
        {{P("f1"), P("f2")}, StartAction::OpenFolders, {P("f1"), P("f2")}, false, "two folders"},
        {{P("f1"), P("a.txt")}, StartAction::OpenFolders, {P("f1")}, false, "folder and file: the folder only"},
        {{P("a.txt"), P("f1")}, StartAction::HandToSibling, {P("a.txt")}, false, "file and folder: the file only"},
        {{P("a.txt"), P("b.txt")}, StartAction::HandToSibling, {P("a.txt"), P("b.txt")}, false, "a text pair"},
        {{P("bin1"), P("a.txt")}, StartAction::HandToSibling, {P("bin1")}, true, "binary then text: the binary only"},
        {{P("a.txt"), P("bin1")}, StartAction::HandToSibling, {P("a.txt")}, false, "text then binary: the text only"},
        {{P("bin1"), P("bin2")}, StartAction::HandToSibling, {P("bin1"), P("bin2")}, true, "a binary pair"},
        {{P("f1"), P("missing")}, StartAction::OpenFolders, {P("f1")}, false, "a missing second path is dropped"},
        {{P("f1") + "/", P("f2")}, StartAction::OpenFolders, {P("f1"), P("f2")}, false, "trailing separator removed"},
    };
    for (const Case& c : cases) {
        const StartPlan plan = Plan(c.args);
        EXPECT_EQ(plan.action, c.action) << c.why;
        EXPECT_EQ(plan.paths, c.paths) << c.why;
        EXPECT_EQ(plan.bBinary, c.binary) << c.why;
    }
}

TEST_F(StartPlanTest, RelativePathsBecomeAbsolute)
{
    // A root kept as "f1" would mean another folder once the program runs elsewhere: the folder
    // history would hold it, and "..", which moves a root to its parent, would find none.
    const CurrentFolder current(dir.path());
    // The arguments are resolved against the current folder, which is now the fixture's folder:
    // "./f2/" loses its separator and its dot step and names the same folder as P("f2").
    struct Case {
        QStringList args;
        StartAction action;
        QStringList paths;
        const char* why;
    } cases[] = {
        {{"f1", "./f2/"}, StartAction::OpenFolders, {P("f1"), P("f2")}, "two folders below the current one"},
        {{"f1/../f2"}, StartAction::OpenFolders, {P("f2")}, "dot-dot steps are resolved"},
        {{"a.txt", "b.txt"}, StartAction::HandToSibling, {P("a.txt"), P("b.txt")}, "files too"},
        {{"missing"}, StartAction::EmptyList, {}, "a missing relative path: an empty list"},
    };
    for (const Case& c : cases) {
        const StartPlan plan = Plan(c.args);
        EXPECT_EQ(plan.action, c.action) << c.why;
        // The loop below uses one index for both lists, so their sizes must agree first.
        ASSERT_EQ(plan.paths.size(), c.paths.size()) << c.why;
        for (qsizetype i = 0; i < plan.paths.size(); ++i) {
            // This needs its own check: the comparison below resolves both sides, so a root left
            // as "f1" would pass it while the current folder is the fixture's.
            EXPECT_TRUE(QDir::isAbsolutePath(plan.paths[i])) << qPrintable(plan.paths[i]) << " " << c.why;
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link, and the current folder can then be spelled differently from
            // dir.path().
            EXPECT_EQ(QFileInfo(plan.paths[i]).canonicalFilePath(), QFileInfo(c.paths[i]).canonicalFilePath())
                << c.why;
        }
    }
}

} // namespace
