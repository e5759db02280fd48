#include "perforce/PerforceCommands.h"

#include "testsupport/PerforceStandIn.h"

#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SealedSecret.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using reporttest::PerforceStandIn;

/// The program log written to a file of the test's own while it lives.
class LogToFile {
public:
    // The initializers copy the old log path and switch before the body overwrites them, so the
    // destructor can put both back.
    explicit LogToFile(const QString& path) : m_file(g_szLogFile), m_enabled(g_bLogEnabled)
    {
        g_szLogFile = path;
        g_bLogEnabled = true;
    }
    ~LogToFile()
    {
        g_szLogFile = m_file;
        g_bLogEnabled = m_enabled;
    }
    // A copy would restore the globals on its own destruction, possibly while the first object is
    // still in use.
    LogToFile(const LogToFile&) = delete;
    LogToFile& operator=(const LogToFile&) = delete;

private:
    QString m_file;
    bool m_enabled;
};

QByteArray ReadAll(const QString& path)
{
    QByteArray bytes;
    plat::readWholeFile(path, bytes);
    return bytes;
}

PerforceConnection Connection()
{
    // The values hold characters that a shell or a variable expansion would act on, such as ";",
    // "&", "$HOME" and "%PATH%", so that kind of handling on the way to p4 changes the recorded
    // lines.
    return {QStringLiteral("my ws;&|"), QStringLiteral("ssl:perforce:1666"), QStringLiteral("jo"),
            QStringLiteral("pa55 $HOME %PATH% \"q\"")};
}

QList<QByteArray> ConnectionLines(const QByteArray& port = "ssl:perforce:1666")
{
    // These lines mirror Connection() and have to change with it. Only the port is a parameter,
    // for the test in which it is removed.
    return {"P4CLIENT=my ws;&|", "P4PORT=" + port, "P4USER=jo", "P4PASSWD=pa55 $HOME %PATH% \"q\""};
}

class PerforceRunTest : public ::testing::Test {
protected:
    /// Runs the job with the output going to a file of the test's; returns the calls that ran.
    std::vector<PerforceCallResult> Run(const PerforceJob& job)
    {
        // Without O_TRUNC, and with O_APPEND, a second Run() in the same test adds to the file
        // instead of replacing it.
        const int fd = ::open(plat::encodePath(output.file(QStringLiteral("p4.txt"))).constData(),
                              O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
        // ASSERT_GE cannot be used in a function that returns a value, so a failed open is
        // recorded and the run still goes ahead.
        EXPECT_GE(fd, 0);
        std::vector<PerforceCallResult> results = RunPerforceCommands(job, fd);
        ::close(fd);
        return results;
    }
    QByteArray Output() { return ReadAll(output.file(QStringLiteral("p4.txt"))); }

    testsupport::TempRegistry registry;
    testsupport::TempDir output;
    PerforceStandIn p4;
};

// One call per file with exactly these arguments, the connection in the environment; a name
// that is not valid UTF-8 and one that looks like shell syntax or a variable reach p4 as they are.
TEST_F(PerforceRunTest, ACheckOutEditsEachFileOnce)
{
    // The byte 0xFE never occurs in valid UTF-8, so the name reaches p4 unchanged only if decoding
    // and encoding a path preserve such bytes.
    const QString odd = plat::decodePath(QByteArray("q\xFE $(x);&.txt"));
    PerforceJob job;
    job.connection = Connection();
    job.checkOut = true;
    // The job itself sets P4USER for the child, so an expansion of %P4USER% would have a value to
    // put in and would be noticed.
    job.files = {QStringLiteral("/l/d/a b.txt"), QStringLiteral("/l/%P4USER%/") + odd};
    const std::vector<PerforceCallResult> results = Run(job);
    ASSERT_EQ(results.size(), 2u);
    for (const PerforceCallResult& result : results) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.startError, QString());
    }

    const QList<PerforceStandIn::Call> calls = p4.calls();
    // The calls are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arguments, (QList<QByteArray>{"edit", "/l/d/a b.txt"}));
    EXPECT_EQ(calls[1].arguments, (QList<QByteArray>{"edit", "/l/%P4USER%/q\xFE $(x);&.txt"}));
    for (const PerforceStandIn::Call& call : calls)
        EXPECT_EQ(call.environment, ConnectionLines());
    // Both calls write to the one descriptor, so the file holds a line for each, in order.
    EXPECT_EQ(Output(), "p4 stand-in: edit done\np4 stand-in: edit done\n");
    // isNull() is true for an unset variable but not for an empty one, so this also rules out a
    // P4PASSWD left behind empty.
    EXPECT_TRUE(qgetenv("P4PASSWD").isNull()) << "the password is in the child's environment only";
}

TEST_F(PerforceRunTest, ACheckInSubmitsEachFileWithTheOptionsAndTheDescriptionAsTyped)
{
    PerforceJob job;
    job.connection = Connection();
    job.connection.port.clear();
    job.checkOut = false;
    // The extra blanks must leave just "-f" and "revertunchanged", while the description below has
    // to arrive as one argument with its blanks and quotes.
    job.submitOptions = QStringLiteral("  -f   revertunchanged ");
    job.submitDescription = QStringLiteral("fix \"quotes\" & 100% | done");
    job.files = {QStringLiteral("/w/one.c"), QStringLiteral("/w/two.c")};
    // An empty port clears the variable that this program's environment may carry.
    testsupport::ScopedEnv port("P4PORT", "from-the-starter");
    EXPECT_EQ(Run(job).size(), 2u);

    const QList<PerforceStandIn::Call> calls = p4.calls();
    ASSERT_EQ(calls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].arguments, (QList<QByteArray>{"submit", "-f", "revertunchanged", "-d",
                                                         "fix \"quotes\" & 100% | done", plat::encodePath(job.files[i])}));
        // An inherited port would show as "from-the-starter" and one merely set to nothing as an
        // empty value; "<unset>" is expected because the variable is removed.
        EXPECT_EQ(calls[i].environment, ConnectionLines("<unset>"));
    }
}

TEST_F(PerforceRunTest, AMissingClientIsLoggedAndThePasswordNever)
{
    testsupport::ScopedEnv path("PATH", plat::encodePath(output.file(QStringLiteral("nowhere"))));
    const QString log = output.file(QStringLiteral("log.txt"));
    // As a local, this is destroyed before the fixture's members, so the old log path is back
    // before the output folder object goes away.
    LogToFile logging(log);
    PerforceJob job;
    job.connection = Connection();
    job.files = {QStringLiteral("/w/one.c")};
    const std::vector<PerforceCallResult> results = Run(job);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].exitCode, -1);
    EXPECT_TRUE(p4.calls().isEmpty());
    EXPECT_TRUE(Output().startsWith("CreateProcess() failed. ")) << Output().constData();
    // Running the job logs nothing by itself; this call writes the failure line looked for below.
    LogPerforceResults(results);
    const QByteArray logged = ReadAll(log);
    EXPECT_TRUE(logged.contains("CreateProcess() failed.")) << logged.constData();
    // "pa55" is just the beginning of the password in Connection(), so a password cut short in the
    // log is caught too.
    EXPECT_FALSE(logged.contains("pa55")) << logged.constData();
}

TEST(PerforceArguments, CheckOutAndCheckIn)
{
    // The options and the description are given here but must not appear, since a check-out uses
    // the file alone.
    EXPECT_EQ(PerforceArguments(true, QStringLiteral("-f"), QStringLiteral("d"), QStringLiteral("/a b")),
              (QStringList{QStringLiteral("edit"), QStringLiteral("/a b")}));
    // Empty options must not leave an empty argument between "submit" and "-d".
    EXPECT_EQ(PerforceArguments(false, QString(), QStringLiteral("d e"), QStringLiteral("/f")),
              (QStringList{QStringLiteral("submit"), QStringLiteral("-d"), QStringLiteral("d e"), QStringLiteral("/f")}));
}

// ---- Settings ----------------------------------------------------------------------------------

const QString kSettings = QStringLiteral("Settings");

class PerforceSettingsTest : public ::testing::Test {
protected:
    // Reads the stored bytes directly, so a test can look for a text whatever key it was written
    // under.
    QByteArray Hive() { return ReadAll(plat::Registry::hiveFile(plat::RegRoot::CurrentUser)); }
    testsupport::TempRegistry registry;
};

TEST_F(PerforceSettingsTest, ThePasswordIsStoredSealedOnly)
{
    PerforceSettings settings;
    settings.workspaces = {QStringLiteral("ws1"), QStringLiteral("ws2")};
    settings.port = QStringLiteral("1666");
    settings.user = QStringLiteral("jo");
    settings.password = QStringLiteral("pa55word");
    // Saved as for a check-out, so the submit values are not written and the load below has to
    // return their defaults.
    settings.Save(false);
    EXPECT_TRUE(IsSealedSecret(GetProfileString(kSettings, QStringLiteral("P4PASSWD"))));
    EXPECT_FALSE(Hive().contains("pa55word"));
    // The stored list ends in ";" as well; loading it must not produce a third, empty workspace.
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("P4CLIENT")), QStringLiteral("ws1;ws2;"));

    const PerforceSettings loaded = PerforceSettings::Load();
    EXPECT_EQ(loaded.workspaces, settings.workspaces);
    EXPECT_EQ(loaded.port, QStringLiteral("1666"));
    EXPECT_EQ(loaded.user, QStringLiteral("jo"));
    EXPECT_EQ(loaded.password, QStringLiteral("pa55word"));
    EXPECT_EQ(loaded.submitOptions, QStringLiteral("-f revertunchanged"));
    EXPECT_EQ(loaded.submitDescription, QStringLiteral("description for changes"));
}

// A value stored in the clear (by hand, or by a program that did not seal it) is no password
// and does not stay in the settings.
TEST_F(PerforceSettingsTest, AClearTextPasswordIsNotUsedAndIsErased)
{
    WriteProfileString(kSettings, QStringLiteral("P4PASSWD"), QStringLiteral("cleartext"));
    // Loading is also what erases the value, so the hive must be searched after this line.
    EXPECT_EQ(PerforceSettings::Load().password, QString());
    EXPECT_FALSE(Hive().contains("cleartext"));
}

TEST_F(PerforceSettingsTest, SubmitValuesAreSavedForACheckInOnly)
{
    PerforceSettings settings;
    settings.submitOptions = QStringLiteral("-r");
    settings.submitDescription = QStringLiteral("say \"hi\"");
    settings.Save(false);
    // The fallback "<absent>" tells a value that was never written from one stored empty.
    EXPECT_EQ(GetProfileString(kSettings, QStringLiteral("p4 submit options"), QStringLiteral("<absent>")),
              QStringLiteral("<absent>"));
    settings.Save(true);
    const PerforceSettings loaded = PerforceSettings::Load();
    EXPECT_EQ(loaded.submitOptions, QStringLiteral("-r"));
    EXPECT_EQ(loaded.submitDescription, QStringLiteral("say \"hi\""));
}

TEST(PerforceWorkspaces, SplitJoinAndMoveToTop)
{
    // The middle piece is a single blank and the last one is empty; both are dropped.
    EXPECT_EQ(SplitWorkspaces(QStringLiteral("a; ;b;")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(SplitWorkspaces(QString()), QStringList());
    EXPECT_EQ(JoinWorkspaces({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a;b;"));
    QStringList list{QStringLiteral("one"), QStringLiteral("Two"), QStringLiteral("three")};
    // "two" matches "Two" without regard to case, so the list keeps its three entries and takes
    // the new spelling.
    MoveWorkspaceToTop(list, QStringLiteral("two"));
    EXPECT_EQ(list, (QStringList{QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("three")}));
    // Nothing equals "new", so no entry is removed and the list grows from three to four.
    MoveWorkspaceToTop(list, QStringLiteral("new"));
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.first(), QStringLiteral("new"));
}

TEST(PerforceEnvironmentValue, UnsetEmptyAndUnexpanded)
{
    struct Case {
        QByteArray value;
        QString expected;
    } const cases[] = {
        {"ws", QStringLiteral("ws")},
        {"", QString()},
        {"%P4CLIENT%", QString()},
        {"%p4client%", QString()},
    };
    for (const Case& c : cases) {
        // The object lives for one pass of the loop, so each case sets its own value.
        testsupport::ScopedEnv env("P4CLIENT", c.value);
        EXPECT_EQ(PerforceEnvironmentValue(QStringLiteral("P4CLIENT")), c.expected) << c.value.constData();
    }
    testsupport::ScopedEnv env("P4CLIENT", "");
    ::unsetenv("P4CLIENT");
    // The cases above cover an empty value; here the variable does not exist at all, and the
    // result must be the same.
    EXPECT_EQ(PerforceEnvironmentValue(QStringLiteral("P4CLIENT")), QString());
}

} // namespace
