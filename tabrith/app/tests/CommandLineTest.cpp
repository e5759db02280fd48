// The command line: switches by the suite's rule, the paths, what a hand-over may carry, and the
// values of "-LINE:" and the replace switches.
#include "tabrith/app/TabrithCommandLine.h"

#include "Common/log/ProgramLog.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Shows an unset value as a text of its own, so that a switch given with nothing after its colon
// stays distinct from one not given.
QString Value(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("<unset>");
}

TEST(TabrithCommandLineTest, SwitchesAndPaths)
{
    // Each row holds the arguments, the expected paths and the three switch values. An empty
    // expected path stands for one that depends on the current directory.
    struct Case {
        QStringList args;
        QStringList paths;
        QString line, replace, replaceBy;
    } cases[] = {
        {{"/a", "/b", "/c"}, {"/a", "/b", "/c"}, "<unset>", "<unset>", "<unset>"},
        {{"-line:12", "/a"}, {"/a"}, "12", "<unset>", "<unset>"},
        {{"/LINE:3\"x\"1", "/a"}, {"/a"}, "3\"x\"1", "<unset>", "<unset>"},
        {{"--LINE:7", "/a"}, {"/a"}, "7", "<unset>", "<unset>"},
        // A name without its colon is an ignored switch, never the path "/LINE".
        {{"/LINE", "-LINE", "-LINEX", "/a"}, {"/a"}, "<unset>", "<unset>", "<unset>"},
        {{"-REPLACE:\"a\"", "-ReplaceBy:\"b\"", "/a"}, {"/a"}, "<unset>", "\"a\"", "\"b\""},
        {{"-REPLACEBY:\"b\"", "/a"}, {"/a"}, "<unset>", "<unset>", "\"b\""},
        {{"-unknown", "/a"}, {"/a"}, "<unset>", "<unset>", "<unset>"},
        // "--" ends the switches: what follows is a path even when it looks like one.
        {{"--", "-LINE:4", "/a"}, {"", "/a"}, "<unset>", "<unset>", "<unset>"},
    };
    for (const Case& c : cases) {
        const TabrithCommandLine parsed = ParseTabrithCommandLine(c.args);
        const QString what = c.args.join(' ');
        EXPECT_EQ(Value(parsed.line), c.line) << qPrintable(what);
        EXPECT_EQ(Value(parsed.replace), c.replace) << qPrintable(what);
        EXPECT_EQ(Value(parsed.replaceBy), c.replaceBy) << qPrintable(what);
        ASSERT_EQ(parsed.paths.size(), c.paths.size()) << qPrintable(what);
        for (int i = 0; i < c.paths.size(); ++i) {
            // After "--", "-LINE:4" is a relative path and becomes a full path under whatever
            // directory the test runs in, so for it only the number of paths is checked.
            if (!c.paths[i].isEmpty()) {
                EXPECT_EQ(parsed.paths[i], c.paths[i]) << qPrintable(what);
            }
        }
    }
}

TEST(TabrithCommandLineTest, EachSwitchIsLoggedWithItsOwnText)
{
    testsupport::TempDir dir;
    // The log settings are globals shared by the whole process. They are put back right after the
    // parse, before the first ASSERT that could leave the test early.
    const QString savedFile = g_szLogFile;
    const bool savedEnabled = g_bLogEnabled;
    const bool savedStamp = g_bLogTimestamp;
    g_szLogFile = dir.file("Tabrith.log");
    g_bLogEnabled = true;
    g_bLogTimestamp = false;
    // "/x" is none of the known names and so counts as a path: it adds no "Checking cmd flags..."
    // line, but it does appear in the closing line.
    ParseTabrithCommandLine({"-REPLACE:\"a\"", "/REPLACEBY:\"b\"", "/x"});
    g_szLogFile = savedFile;
    g_bLogEnabled = savedEnabled;
    g_bLogTimestamp = savedStamp;

    QFile log(dir.file("Tabrith.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The closing line repeats the arguments as they were typed, "/" or "-" included, with a space
    // after each one, hence the space at its end.
    EXPECT_EQ(lines, QStringList({"Parsing cmd args...", "Checking cmd flags...",
                                  "[-REPLACE:\"a\"] flag found. Setting the internal cmd to [\"a\"]...",
                                  "Checking cmd flags...",
                                  "[/REPLACEBY:\"b\"] flag found. Setting the internal cmd to [\"b\"]...",
                                  "cmd args = -REPLACE:\"a\" /REPLACEBY:\"b\" /x "}));
}

TEST(TabrithCommandLineTest, PathsBecomeFullPaths)
{
    testsupport::TempDir dir;
    const QString current = QDir::currentPath();
    // Relative paths are resolved against the current directory during the parse, so it is changed
    // just around that call and restored before anything is checked.
    QDir::setCurrent(dir.path());
    // The test creates neither "sub" nor the two files: the full paths come from the text alone,
    // with "sub/.." folded away.
    const TabrithCommandLine parsed = ParseTabrithCommandLine({"--", "-LINE:4", "sub/../b.txt"});
    QDir::setCurrent(current);
    EXPECT_EQ(parsed.paths, QStringList({dir.file("-LINE:4"), dir.file("b.txt")}));
}

TEST(TabrithCommandLineTest, AHandOverCarriesPathsAndTheLineOnly)
{
    TabrithCommandLine commandLine;
    // The second path has a name that begins with "-", as a file given after "--" can have.
    commandLine.paths = QStringList({"/a", "/x/-b"});
    // Both replace values are set so that their absence from the list below shows they were
    // dropped, not merely missing.
    commandLine.replace = "\"x\"";
    commandLine.replaceBy = "\"y\"";
    EXPECT_EQ(HandOverArguments(commandLine), QStringList({"--", "/a", "/x/-b"}));
    commandLine.line = "5";
    EXPECT_EQ(HandOverArguments(commandLine), QStringList({"-LINE:5", "--", "/a", "/x/-b"}));
    // Read back, the hand-over gives the same paths and line.
    const TabrithCommandLine back = ParseTabrithCommandLine(HandOverArguments(commandLine));
    EXPECT_EQ(back.paths, commandLine.paths);
    EXPECT_EQ(Value(back.line), "5");
    EXPECT_FALSE(back.replace.has_value());
}

TEST(TabrithCommandLineTest, LineAndReplaceValues)
{
    struct Case {
        QString value;
        int line;
        QString text;
        int flags;
    } cases[] = {
        {"12", 11, "", 0},
        {"", 0, "", 0},
        {"0", 0, "", 0},
        {"3\"abc\"5", 2, "abc", 5},
        {"\"a \"quoted\" b\"2", 0, "a \"quoted\" b", 2},
        {"4\"only one quote", 3, "", 0},
        {"\"\"", 0, "", 0},
    };
    for (const Case& c : cases) {
        const LineRequest request = ParseLineRequest(c.value);
        EXPECT_EQ(request.line, c.line) << qPrintable(c.value);
        EXPECT_EQ(request.findText, c.text) << qPrintable(c.value);
        EXPECT_EQ(request.flags, c.flags) << qPrintable(c.value);
    }
}

} // namespace
