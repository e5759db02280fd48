// The sandbox that main() (testsupport/Sandbox.h) puts every test program in, seen from a second run of
// this program: a probe reports where the environment, Qt and the platform layer point.
#include "platform/Registry.h"
#include "platform/PathEncoding.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFolder.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// The parent test sets these two variables in the child's environment: the file the probe writes
// its report to, and the folder its link points at.
const char kProbeOut[] = "ZANDREL_SANDBOX_PROBE_OUT";
const char kProbeOutside[] = "ZANDREL_SANDBOX_PROBE_OUTSIDE";

// Run only by SandboxTest below, in a child process.
TEST(SandboxProbe, DISABLED_Report)
{
    QFile out(qEnvironmentVariable(kProbeOut));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One "key=value" line for each entry. The parent cuts at the first "=", so a value may itself
    // contain one, but a line break in a value would split the entry.
    auto report = [&](const char* key, const QString& value) { out.write(key + ("=" + value.toUtf8()) + '\n'); };
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        report(name, qEnvironmentVariable(name));
    report("homePath", QDir::homePath());
    report("tempPath", QDir::tempPath());
    report("config", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    report("data", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    report("cache", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    report("desktop", QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    report("HKCU", plat::Registry::hiveFile(plat::RegRoot::CurrentUser));
    report("HKLM", plat::Registry::hiveFile(plat::RegRoot::LocalMachine));
    report("private temp", plat::privateTempFolder());
    report("send to", plat::specialFolder(plat::SpecialFolder::SendTo));
    out.write("platform=" + QGuiApplication::platformName().toUtf8() + '\n');

    // What a careless test may leave behind: a read-only folder with a file in it, and a link
    // to a folder outside the sandbox.
    const QString locked = QDir::tempPath() + u"/locked"_s;
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile(locked + u"/file"_s).open(QIODevice::WriteOnly);
    // The file is created before this, because mode 0500 takes away the right to add or remove
    // entries. An ordinary user can delete the folder's contents only after giving write
    // permission back.
    ASSERT_EQ(::chmod(plat::encodePath(locked).constData(), 0500), 0);
    ASSERT_EQ(::symlink(qgetenv(kProbeOutside).constData(), plat::encodePath(QDir::tempPath() + u"/outside"_s).constData()), 0);
}

TEST(Sandbox, IsolatesEveryUserFolderAndIsRemovedAfterwards)
{
    testsupport::TempDir dir;
    const QString outside = dir.file(u"outside"_s);
    QDir().mkpath(outside);
    // This file shows at the end whether the cleanup went through the probe's link: it must
    // survive the removal of the sandbox.
    QFile(outside + u"/keep"_s).open(QIODevice::WriteOnly);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kProbeOut), dir.file(u"report"_s));
    env.insert(QString::fromLatin1(kProbeOutside), outside);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s); // as a desktop session may have it
    // A value inherited from the session must not reach the child, since the last checks expect
    // its sandbox to be gone.
    env.remove(u"ZANDREL_KEEP_SANDBOX"_s);
    QProcess probe;
    probe.setProcessEnvironment(env);
    // The program starts itself again, so the child goes through the same main(). The probe is
    // disabled to keep it out of ordinary runs, hence the flag beside the filter.
    probe.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=SandboxProbe.DISABLED_Report"_s});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    // A failed assertion in the probe makes the child exit with a nonzero code, and the test
    // framework's message about it is on standard output.
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardOutput().toStdString();

    QFile in(dir.file(u"report"_s));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QMap<QString, QString> seen;
    for (const QByteArray& line : in.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Skips lines without a key, such as the empty piece that split() gives after the last
        // line break.
        if (eq > 0)
            seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    EXPECT_EQ(seen.value(u"platform"_s), u"offscreen"_s) << "tests run headless whatever the session says";

    // The sandbox is taken to be the parent of the child's HOME: with HOME=/tmp/x/home it is
    // /tmp/x. The assertion after it stops the test when HOME was not reported, before a
    // meaningless prefix is compared.
    const QString sandbox = QFileInfo(seen.value(u"HOME"_s)).path();
    ASSERT_TRUE(sandbox.startsWith(u'/')) << qPrintable(sandbox);
    EXPECT_NE(sandbox, QFileInfo(qEnvironmentVariable("HOME")).path()) << "each run has a sandbox of its own";
    // The platform name is the one entry that is no path, so it must leave the map before the
    // loop.
    seen.remove(u"platform"_s);
    // The slash added to the prefix keeps a sibling from passing: /tmp/xy/data begins with /tmp/x
    // but not with /tmp/x/.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_TRUE(it.value().startsWith(sandbox + u'/')) << qPrintable(it.key()) << " is " << qPrintable(it.value());

    struct stat st;
    // The child has ended by now, so its cleanup has run. lstat failing means that nothing of that
    // name is left, not even a link.
    EXPECT_NE(::lstat(plat::encodePath(sandbox).constData(), &st), 0) << "the sandbox is left behind";
    EXPECT_TRUE(QFile::exists(outside + u"/keep"_s)) << "removing the sandbox followed a link out of it";
}

} // namespace
