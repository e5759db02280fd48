/*
 * Creates desktop files in the user's Send To and Programs folders, reads them back, and checks
 * how help addresses are built and opened. A shortcut goes out through one of the update functions
 * or CreateShortcut() and comes back through ResolveShortcut(), so arguments are compared after a
 * full round trip through the file's quoting. The help test puts its own xdg-open first in PATH
 * and reads what that script recorded.
 */
#include "Common/system/Shortcuts.h"

#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "platform/SpecialFolders.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

// Builds the expected path from the platform's folder lookup, so the tests do not fix where that
// folder lies.
QString sendTo(const QString& name)
{
    return plat::specialFolder(plat::SpecialFolder::SendTo) + u'/' + name;
}

} // namespace

TEST(ShortcutsTest, SendToShortcutKeepsEveryArgumentWhole)
{
    // Arguments with blanks, quotes, a leading "-" and a "%" must come back exactly as given.
    const QStringList arguments{QStringLiteral("-SENDTO"), QStringLiteral("a \"quoted\" name"),
                                QStringLiteral("50% off"), QStringLiteral("--")};
    ASSERT_EQ(UpdateSendToShortcut(QStringLiteral("/opt/zandrel/bin/Tabrith"), arguments,
                                   QStringLiteral("Compare text files"), QStringLiteral("Tabrith"), true,
                                   QStringLiteral("/no/such/icon.png"), 3),
              ShortcutOk);
    const QString link = sendTo(QStringLiteral("Tabrith.desktop"));
    ASSERT_TRUE(QFileInfo::exists(link));

    plat::DesktopEntry entry;
    ASSERT_TRUE(plat::readDesktopFile(link, entry));
    EXPECT_EQ(entry.comment, QStringLiteral("Compare text files"));
    EXPECT_TRUE(entry.icon.isEmpty()) << "an icon file that does not exist is not set";

    // Starts with a value that must be replaced, as the index does with -1, so a call that reports
    // success without filling its results is noticed.
    QString target = QStringLiteral("stale");
    QStringList readBack;
    int iconIndex = -1;
    ASSERT_EQ(ResolveShortcut(link, target, readBack, iconIndex), ShortcutOk);
    EXPECT_EQ(target, QStringLiteral("/opt/zandrel/bin/Tabrith"));
    EXPECT_EQ(readBack, arguments);
    // The shortcut was made with icon index 3, but the index read back is 0.
    EXPECT_EQ(iconIndex, 0);

    // Create false only deletes.
    EXPECT_EQ(UpdateSendToShortcut(QString(), {}, QString(), QStringLiteral("Tabrith"), false), ShortcutOk);
    EXPECT_FALSE(QFileInfo::exists(link));
    // When the link is gone, the target still held from the first call must be cleared, so a
    // caller cannot start an old program by mistake.
    EXPECT_EQ(ResolveShortcut(link, target, readBack, iconIndex), ShortcutFileNotFound);
    EXPECT_TRUE(target.isEmpty());
}

TEST(ShortcutsTest, LinkNamesStayInsideTheirFolder)
{
    struct Case {
        const char* name;
        const char* file;
        const char* why;
    };
    // A name is cut to its last path part before the extension is settled, so "../../escape"
    // becomes escape.desktop inside the folder. The check for an existing .desktop ending ignores
    // case and leaves the spelling alone.
    const Case cases[] = {
        {"Zandrel.lnk", "Zandrel.desktop", "the other platform's extension is replaced"},
        {"Brisnal.DESKTOP", "Brisnal.DESKTOP", "already a desktop file"},
        {"../../escape", "escape.desktop", "only the last path part counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(UpdateSendToShortcut(QStringLiteral("/bin/true"), {}, QString(), QString::fromUtf8(c.name), true),
                  ShortcutOk);
        const QString file = sendTo(QString::fromUtf8(c.file));
        EXPECT_TRUE(QFileInfo::exists(file));
        QFile::remove(file);
    }
    EXPECT_EQ(UpdateSendToShortcut(QStringLiteral("/bin/true"), {}, QString(), QString(), true), ShortcutInvalidArg);
    // Cutting to the last part does not help here, as ".." is itself the last part, so the name is
    // refused. The group in the next call may have several levels, but not ones that climb out of
    // the menu folder.
    EXPECT_EQ(UpdateSendToShortcut(QStringLiteral("/bin/true"), {}, QString(), QStringLiteral(".."), true),
              ShortcutInvalidArg);
    EXPECT_EQ(UpdateStartMenuShortcut(QStringLiteral("/bin/true"), {}, QString(), QStringLiteral("Zandrel"),
                                      QStringLiteral("Varrick/../../.."), true),
              ShortcutInvalidArg);
}

TEST(ShortcutsTest, StartMenuShortcutGoesIntoItsGroupAndEmptyTargetMeansThisProgram)
{
    // The group becomes a folder below Programs, and the empty target is replaced by the path of
    // the running program, here the test itself.
    ASSERT_EQ(UpdateStartMenuShortcut(QString(), {}, QStringLiteral("Folder compare"), QStringLiteral("Zandrel"),
                                      QStringLiteral("Varrick Zandrel"), true),
              ShortcutOk);
    const QString link =
        plat::specialFolder(plat::SpecialFolder::Programs) + QStringLiteral("/Varrick Zandrel/Zandrel.desktop");
    QString target;
    QStringList arguments;
    int iconIndex = 0;
    ASSERT_EQ(ResolveShortcut(link, target, arguments, iconIndex), ShortcutOk);
    EXPECT_EQ(target, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(arguments.isEmpty());
}

TEST(ShortcutsTest, CreateShortcutRejectsAnEmptyLinkAndExpandsVariables)
{
    testsupport::TempDir dir;
    EXPECT_EQ(CreateShortcut(QStringLiteral("/bin/true"), {}, QString(), QString(), true), ShortcutInvalidArg);

    {
        // The variable exists just within this block, around the call that expands it. The check
        // afterwards uses the real path, so it would fail if the name between the percent signs
        // had been taken literally.
        const testsupport::ScopedEnv links("ZANDREL_TEST_LINKS", plat::encodePath(dir.path()));
        EXPECT_EQ(CreateShortcut(QStringLiteral("/bin/true"), {}, QString(),
                                 QStringLiteral("%ZANDREL_TEST_LINKS%/deep/folder/True.desktop"), true),
                  ShortcutOk);
    }
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("deep/folder/True.desktop"))))
        << "the link's folder chain is created";
}

TEST(ShortcutsTest, OnlineHelpAddressStaysOnTheHelpSite)
{
    const QString base = QString::fromUtf16(kOnlineHelpBase);
    struct Case {
        const char* page;
        const char* anchor;
        const char* expectedTail;   // after the base address
        const char* why;
    };
    // The page is added behind the base address as a path. The colon of "http:" turns into %3A, so
    // it cannot act as a scheme, and "?" and "#" in a page turn into %3F and %23, so they cannot
    // end the path early. The one "#" left is the one before the anchor.
    const Case cases[] = {
        {"Zandrel.htm", "", "Zandrel.htm", "page alone"},
        {"Zandrel.htm", "_5.6_Filter", "Zandrel.htm#_5.6_Filter", "anchor gets a \"#\""},
        {"Appendix.htm", "#_a_hotkeys", "Appendix.htm#_a_hotkeys", "a \"#\" is not doubled"},
        {"//evil.example/x", "", "//evil.example/x", "a page cannot name another host"},
        {"http://evil.example/", "", "http%3A//evil.example/", "nor another scheme"},
        {"a?b#c", "x y", "a%3Fb%23c#x%20y", "query and fragment characters are encoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString address = OnlineHelpAddress(QString::fromUtf8(c.page), QString::fromUtf8(c.anchor));
        EXPECT_EQ(address, base + QString::fromUtf8(c.expectedTail));
        // Parses the finished address as a browser would, so the host and scheme are checked apart
        // from the text comparison above.
        const QUrl url(address);
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QUrl(base).host());
    }
}

TEST(ShortcutsTest, OnlineHelpIsOpenedWithTheAddressAsOneArgument)
{
    // A stand-in xdg-open records its arguments, one per line.
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("args.txt"));
    const QString script = dir.file(QStringLiteral("xdg-open"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes to a temporary name and then renames it, so the record is either absent or
        // complete.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                    .arg(record)
                    .toLocal8Bit());
        // The file must be executable to be found through PATH, and the block closes it before the
        // start, because Linux refuses to run a file that is open for writing.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    testsupport::StartedPrograms starts;
    {
        // The folder goes in front of the old PATH, so this script is found before an installed
        // xdg-open while the script itself still finds mv.
        const testsupport::ScopedEnv path("PATH", plat::encodePath(dir.path()) + ':' + qgetenv("PATH"));
        OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_a_hotkeys"));
    }

    const auto started = starts.take(QStringLiteral("xdg-open"), 0);
    ASSERT_TRUE(started) << "xdg-open was not started";
    // Opening the help does not wait for the program, so the record is read after the script has
    // ended.
    ASSERT_TRUE(testsupport::StartedPrograms::waitForEnd(started->pid));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "xdg-open was not started";
    // One line in the record means one argument: the "#" and what follows it were not split off or
    // dropped on the way.
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()),
              QString::fromUtf16(kOnlineHelpBase) + QStringLiteral("Zandrel.htm#_a_hotkeys\n"));
}
