// The shell integration that "-Reg" writes and "-Unreg" takes away, in a home of the test's own.
#include "zandrel/app/ShellRegistration.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/system/DesktopIntegration.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;
namespace DI = DesktopIntegration;

namespace {

// An empty name reads the default value of the key. The marker "<missing>" keeps an absent value
// apart from one that is stored but empty, which a plain empty string could not do.
QString StringValue(RegRoot root, const QString& key, const QString& name = QString())
{
    RegValue value;
    return Registry::queryValue(root, key, name, value) == plat::RegOk ? value.text : QStringLiteral("<missing>");
}

// Gives each test its own registry, data folder and program folder, plus a fixed MIME table, so
// registration neither depends on nor changes the user's real home.
class ShellRegistrationTest : public ::testing::Test {
protected:
    ShellRegistrationTest()
    {
        // The resolver is shared by the whole process. The fixed table makes the MIME types
        // independent of the machine; an extension it does not list yields an empty string. Note
        // that "cc" and "cpp" share one type.
        previousResolver = DI::SetMimeResolver([](const QString& extension) {
            static const QMap<QString, QString> types{
                {"c", "text/x-csrc"},  {"cc", "text/x-c++src"}, {"cpp", "text/x-c++src"}, {"txt", "text/plain"},
                {"html", "text/html"}, {"xml", "application/xml"}, {"bat", "application/x-bat"}};
            return types.value(extension);
        });
        // Each program gets a small stub file and an App Paths key whose default value is the full
        // path of that stub, which is where registration finds the program.
        for (const char* name : {"Zandrel", "Tabrith", "Mosquel", "Tolvery", "Pellusk", "Brisnal"}) {
            const QString path = programs.file(name);
            testsupport::writeFile(path, "#!/bin/sh\n");
            Registry::setValue(RegRoot::LocalMachine, AppPathsKey(QString::fromLatin1(name) + ".exe"), QString(),
                               RegValue::fromString(path));
        }
        // Only Zandrel.exe also gets the install folder. ZandrelUpdate has no key of its own, so
        // its path has to be built from this value.
        Registry::setValue(RegRoot::LocalMachine, AppPathsKey("Zandrel.exe"), "Path",
                           RegValue::fromString(programs.path()));
    }
    // Without this the fixed table would stay in force for other tests in the same process.
    ~ShellRegistrationTest() override { DI::SetMimeResolver(previousResolver); }

    QString Data(const QString& relative) const { return data.file(relative); }
    QString Config(const QString& relative) const { return registry.configHome() + '/' + relative; }
    // Takes a snapshot of the configuration and data trees as one map from file to content. The
    // prefixes keep equal relative paths of the two trees apart; without them one file would hide
    // the other.
    QMap<QString, QByteArray> Home() const
    {
        QMap<QString, QByteArray> home;
        const auto config = testsupport::treeContents(registry.configHome());
        for (auto it = config.begin(); it != config.end(); ++it)
            home.insert("config" + it.key(), it.value());
        const auto dataTree = testsupport::treeContents(data.path());
        for (auto it = dataTree.begin(); it != dataTree.end(); ++it)
            home.insert("data" + it.key(), it.value());
        return home;
    }
    // Returns text so that a single comparison can tell a stored "0" from "<missing>", a
    // difference that matters for switches that removal keeps or deletes.
    QString Dword(const QString& name) const
    {
        RegValue value;
        return Registry::queryValue(RegRoot::CurrentUser, QString::fromUtf16(kShellMenuKey), name, value) == plat::RegOk
            ? QString::number(value.number)
            : QStringLiteral("<missing>");
    }
    // Writes to the key that Dword reads. A switch has to be set before registration runs for it
    // to have a say in what is written.
    void SetSwitch(const char* name, quint32 value)
    {
        Registry::setValue(RegRoot::CurrentUser, QString::fromUtf16(kShellMenuKey), name, RegValue::fromDWord(value));
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir data;
    // This must stay below the data folder, since its initialiser reads that folder's path.
    // Members are destroyed in reverse order, so the variable is restored before the folder goes.
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", plat::encodePath(data.path())};
    testsupport::TempDir programs;
    DI::MimeResolver previousResolver;
};

// Registers into a home already in use, checks the registry and the desktop files, then removes
// everything and compares the home with the snapshot taken before.
TEST_F(ShellRegistrationTest, RegisterThenUnregisterLeavesTheHomeAsItWas)
{
    // A home in use: settings of the suite, a file type of another program, another program's
    // MIME defaults and desktop entry.
    Registry::setValue(RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Settings", "FontName",
                       RegValue::fromString("Tahoma"));
    Registry::setValue(RegRoot::CurrentUser, "Software\\Varrick\\Tabrith\\Settings", "TabSize", RegValue::fromDWord(4));
    Registry::setValue(RegRoot::ClassesRoot, ".txt", QString(), RegValue::fromString("txtfile"));
    Registry::setValue(RegRoot::ClassesRoot, "txtfile\\shell\\open\\command", QString(), RegValue::fromString("edit %1"));
    // The comment line, the blanks around one equals sign and the second group are there on
    // purpose: removal has to give the file back byte for byte, not merely with the same meaning.
    const QByteArray mimeApps = "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\nimage/png = eog.desktop\n"
                                "\n[Added Associations]\ntext/x-csrc=kate.desktop;\n";
    testsupport::writeFile(Config("mimeapps.list"), mimeApps);
    testsupport::writeFile(Data("applications/gedit.desktop"), "[Desktop Entry]\nName=gedit\n");
    // The snapshot comes after the whole preparation and before the first registration, so any
    // later difference stems from registering or removing.
    const auto before = Home();

    RegisterShellIntegration(true);

    // Registry entries.
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, "Tabrith.exe\\shell\\open\\command"),
              '"' + programs.file("Tabrith") + "\" \"%1\"");
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt"), "Tabrith.exe");
    // The former class of ".txt" is kept as a backup for removal to restore. ".c" had no class
    // before, so it must get no backup.
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt", "DefaultBackup"), "txtfile");
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".c"), "Tabrith.exe");
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".c", "DefaultBackup"), "<missing>");
    // Batch files keep a class of their own and only gain an edit verb, instead of being taken
    // over by Tabrith as ".txt" is.
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".bat"), "batfile");
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, "batfile\\shell\\editWithTabrith"), "Edit with Tabrith");
    EXPECT_EQ(StringValue(RegRoot::CurrentUser, "SOFTWARE\\Classes\\Drive\\shell\\Zandrel\\command"),
              '"' + programs.file("Zandrel") + "\" %1");
    EXPECT_EQ(StringValue(RegRoot::CurrentUser, "SOFTWARE\\Classes\\Directory\\shell\\Zandrel Synchronize\\command"),
              '"' + programs.file("Zandrel") + "\" \"%1\" /Sync");
    EXPECT_EQ(ReadExtsForOpen(), QString::fromUtf16(DI::kDefaultOpenExtensions));
    EXPECT_EQ(ReadExtsForView(), QString::fromUtf16(DI::kDefaultViewExtensions));
    // No switch was set in this test, so registration itself must have stored the default of 1.
    EXPECT_EQ(Dword("SearchOnDir"), "1");

    // The desktop.
    const QByteArray list = testsupport::readFile(Config("mimeapps.list"));
    // The suite's entry goes in front and gedit.desktop stays behind it, so the user's earlier
    // choice is still listed.
    EXPECT_TRUE(list.contains("\ntext/plain=varrick-tabrith.desktop;gedit.desktop;\n")) << list.constData();
    EXPECT_TRUE(list.contains("\ntext/x-c++src=varrick-tabrith.desktop;\n")) << list.constData();
    EXPECT_TRUE(list.contains("\n[Added Associations]\ntext/x-csrc=kate.desktop;\n")) << "another group untouched";
    plat::DesktopEntry entry;
    ASSERT_TRUE(plat::readDesktopFile(Data("applications/varrick-tabrith.desktop"), entry));
    EXPECT_EQ(entry.program, programs.file("Tabrith"));
    // The extensions c, cc, cpp and txt give three types rather than four, because cc and cpp
    // resolve to the same one.
    EXPECT_EQ(entry.mimeTypes, QStringList({"text/x-csrc", "text/x-c++src", "text/plain"}));
    EXPECT_FALSE(entry.noDisplay);
    for (const char* name : {"zandrel", "mosquel", "tolvery", "pellusk", "brisnal"})
        EXPECT_TRUE(QFileInfo::exists(Data(QString("applications/varrick-%1.desktop").arg(name)))) << name;
    const QByteArray folderMenu = testsupport::readFile(Data("kio/servicemenus/varrick-zandrel-folders.desktop"));
    EXPECT_TRUE(folderMenu.contains("MimeType=inode/directory;\nActions=zandrel;mosquel;sync;search;\n"))
        << folderMenu.constData();
    EXPECT_TRUE(QFileInfo::exists(Data("kio/servicemenus/varrick-tabrith-edit.desktop")));
    for (const char* script : {"Zandrel", "Mosquel - Zandrel for FTP", "Zandrel Synchronize...", "Zandrel Search...",
                               "Edit with Tabrith"})
        EXPECT_TRUE(QFileInfo(Data(QString("nautilus/scripts/") + script)).isExecutable()) << script;
    for (const char* link : {"Zandrel PDF Rendition", "Tabrith", "Tolvery", "Zandrel Search", "Zandrel Brisnal"})
        EXPECT_TRUE(QFileInfo::exists(Data(QString("Varrick/SendTo/%1.desktop").arg(link)))) << link;
    ASSERT_TRUE(plat::readDesktopFile(
        Data("Varrick/Start Menu/Programs/Zandrel/Zandrel Updates Configuration.desktop"), entry));
    EXPECT_EQ(entry.program, programs.file("ZandrelUpdate")) << "the install folder and the name, with a separator";

    RegisterShellIntegration(false);

    const auto after = Home();
    // The file lists are compared first, which catches files left behind as well as files lost.
    // The loop then names the file whose content differs.
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(testsupport::readFile(Config("mimeapps.list")), mimeApps);
}

TEST_F(ShellRegistrationTest, AnEmptyHomeIsEmptyAgainAfterRemoval)
{
    // The hive file stays (a fresh one is written with the user's first setting anyway);
    // nothing else may be left behind.
    Registry::setValue(RegRoot::CurrentUser, "Software\\Other", "x", RegValue::fromDWord(1));
    const auto before = Home();
    RegisterShellIntegration(true);
    // The second registration is deliberate: one removal has to undo both.
    RegisterShellIntegration(true);
    RegisterShellIntegration(false);
    EXPECT_EQ(Home(), before);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, "Software\\Varrick"));
}

// On the second run ".txt" already belongs to Tabrith.exe. Backing that up would overwrite
// "txtfile", and removal could no longer restore the user's own class.
TEST_F(ShellRegistrationTest, RegisteringTwiceKeepsTheFirstBackup)
{
    Registry::setValue(RegRoot::ClassesRoot, ".txt", QString(), RegValue::fromString("txtfile"));
    RegisterShellIntegration(true);
    RegisterShellIntegration(true);
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt", "DefaultBackup"), "txtfile");
    // The three lines are those for text/x-csrc, text/x-c++src and text/plain; a second
    // registration that added its entry again would raise the count.
    EXPECT_EQ(testsupport::readFile(Config("mimeapps.list")).count("varrick-tabrith.desktop"), 3) << "one line per MIME type";
    RegisterShellIntegration(false);
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt"), "txtfile");
    // The backup goes once it has been restored, so that a later registration starts afresh.
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt", "DefaultBackup"), "<missing>");
}

TEST_F(ShellRegistrationTest, SwitchesDecideVerbsAndShortcuts)
{
    SetSwitch("SearchOnDir", 0);
    SetSwitch("PdfRenditionSendTo", 0);
    SetSwitch("ZandrelOnDir", 0);
    // A shortcut from an earlier registration is already there. With its switch off, it is not
    // enough to skip writing it; the old file has to be deleted.
    testsupport::writeFile(Data("Varrick/SendTo/Zandrel PDF Rendition.desktop"), "[Desktop Entry]\nName=old\n");
    RegisterShellIntegration(true);

    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, "SOFTWARE\\Classes\\Directory\\shell\\Zandrel Search"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, "SOFTWARE\\Classes\\Drive\\shell\\Zandrel Search"));
    EXPECT_FALSE(QFileInfo::exists(Data("nautilus/scripts/Zandrel Search...")));
    EXPECT_FALSE(QFileInfo::exists(Data("Varrick/SendTo/Zandrel PDF Rendition.desktop")));
    EXPECT_TRUE(QFileInfo::exists(Data("Varrick/SendTo/Tabrith.desktop")));
    // ZandrelOnDir is only stored: registration writes the verb all the same.
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, "SOFTWARE\\Classes\\Directory\\shell\\Zandrel\\command"));
    EXPECT_TRUE(QFileInfo::exists(Data("nautilus/scripts/Zandrel")));
    EXPECT_EQ(Dword("ZandrelOnDir"), "0");
    // SyncOnDir was never set, so the 1 comes from registration storing the default it used.
    EXPECT_EQ(Dword("SyncOnDir"), "1") << "a missing switch is stored as read";

    // The preferences' apply honours every folder switch.
    RegisterShellMenus();
    // Registration had written this script in spite of the switch, so RegisterShellMenus must
    // remove it again and not just leave it out.
    EXPECT_FALSE(QFileInfo::exists(Data("nautilus/scripts/Zandrel")));
    const QByteArray menu = testsupport::readFile(Data("kio/servicemenus/varrick-zandrel-folders.desktop"));
    // Of the full set zandrel, mosquel, sync and search, the two whose switches are 0 drop out and
    // the others keep their order.
    EXPECT_TRUE(menu.contains("Actions=mosquel;sync;\n")) << menu.constData();

    // Removal keeps the switches that differ from the default.
    RegisterShellIntegration(false);
    // SearchOnDir holds 0, the user's own choice, and survives. SyncOnDir holds the default of 1,
    // so it is deleted and reads as missing.
    EXPECT_EQ(Dword("SearchOnDir"), "0");
    EXPECT_EQ(Dword("SyncOnDir"), "<missing>");
    // The folder itself has to go as well as the files in it, since it did not exist before
    // registration.
    EXPECT_FALSE(QFileInfo::exists(Data("kio")));
}

TEST_F(ShellRegistrationTest, StoredListsAreCheckedBeforeTheyNameAnything)
{
    // The list holds two good entries, an empty one, one with path separators and one with a
    // blank. Only "c" and "txt" may become registry keys.
    DI::StoreExtensionListValue(QString::fromUtf16(DI::kExtsForOpen), "c;;../../evil;a b;txt;");
    // The capture starts before registration, because the refusals are logged while the stored
    // list is being read.
    testsupport::LogCapture log;
    RegisterShellIntegration(true);
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".c"), "Tabrith.exe");
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt"), "Tabrith.exe");
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".."));
    EXPECT_TRUE(log.lines().contains("Extension refused: \"../../evil\"")) << qPrintable(log.lines().join('\n'));
    EXPECT_TRUE(log.lines().contains("Extension refused: \"a b\""));
    // The cleaned list replaces the stored one, so the refused entries do not come back at the
    // next registration.
    EXPECT_EQ(ReadExtsForOpen(), "c;txt;") << "the list used is stored";
}

TEST_F(ShellRegistrationTest, WithoutTheTextCompareProgramFileTypesStay)
{
    // The stub file stays on disk and only its key goes, so this also shows that registration
    // looks a program up by its key.
    Registry::deleteTree(RegRoot::LocalMachine, AppPathsKey("Tabrith.exe"));
    Registry::setValue(RegRoot::ClassesRoot, ".txt", QString(), RegValue::fromString("txtfile"));
    RegisterShellIntegration(true);
    EXPECT_EQ(StringValue(RegRoot::ClassesRoot, ".txt"), "txtfile");
    EXPECT_FALSE(QFileInfo::exists(Config("mimeapps.list")));
    EXPECT_FALSE(QFileInfo::exists(Data("Varrick/SendTo/Tabrith.desktop"))) << "no shortcut to another program";
    // The extension list is stored even though there was no program to take over the file types.
    EXPECT_EQ(ReadExtsForView(), QString::fromUtf16(DI::kDefaultViewExtensions));
}

TEST_F(ShellRegistrationTest, FolderScriptHandsTheFolderOverAsOneArgument)
{
    // A program path with a blank and a quote, and a folder name that looks like a switch.
    const QString program = programs.file("it's a \"prog\"");
    const QString out = programs.file("args.txt");
    // The stub prints each argument in its own brackets, so a folder name split at its blanks
    // would show up as several pairs.
    testsupport::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out.toUtf8() + "'\n");
    // The script starts this file directly, which needs the execute permission for the owner.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Replaces the path set by the fixture. It has to be done before the menus are written, so
    // that the script is generated for this program.
    Registry::setValue(RegRoot::LocalMachine, AppPathsKey("Zandrel.exe"), QString(), RegValue::fromString(program));
    RegisterShellMenus();

    QProcess run;
    // QProcess passes the name as one argument without a shell in between, so any splitting or
    // expansion could only happen inside the script.
    run.start(Data("nautilus/scripts/Zandrel Synchronize..."), {"-rf /x; $(y)"});
    ASSERT_TRUE(run.waitForFinished(10000));
    // The "--" comes before the folder so that a name starting with "-rf" is taken as a path and
    // not as a switch, and "$(y)" must arrive unexpanded.
    EXPECT_EQ(testsupport::readFile(out), "[-Sync][--][-rf /x; $(y)]");
}

TEST_F(ShellRegistrationTest, ScriptsOfOthersAreLeftAlone)
{
    // The file has the name registration would use but the user's own content, so registering must
    // not overwrite it and removing must not delete it.
    testsupport::writeFile(Data("nautilus/scripts/Zandrel"), "#!/bin/sh\necho mine\n");
    RegisterShellIntegration(true);
    RegisterShellIntegration(false);
    EXPECT_EQ(testsupport::readFile(Data("nautilus/scripts/Zandrel")), "#!/bin/sh\necho mine\n");
}

TEST_F(ShellRegistrationTest, TheProgramRegistersAndEndsWithoutAMessage)
{
    // Records the dialogs that are shown; the empty list at the end proves that neither run put up
    // a message.
    testsupport::DialogAnswers answers;
    {
        // Each run has its own block, so the first application object is gone before the second is
        // made. The two runs also cover both the dash and the slash form of a switch.
        CZandrelApp app;
        EXPECT_FALSE(StartProgram(app, {"-Reg"}).Runs());
    }
    EXPECT_EQ(ReadExtsForView(), QString::fromUtf16(DI::kDefaultViewExtensions));
    {
        CZandrelApp app;
        EXPECT_FALSE(StartProgram(app, {"/Unreg"}).Runs());
    }
    EXPECT_EQ(ReadExtsForView(), "");
    EXPECT_TRUE(answers.seen().isEmpty());
}

} // namespace
