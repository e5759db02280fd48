/*
 * Tests the file association dialog in its open and view modes, and ApplyFileAssociations, which
 * turns a change of lists into registry values, MIME defaults, desktop files and file manager
 * actions. Each test acts on the dialog from a scripted step and then looks at what was written.
 * The fixture supplies temporary configuration, data and program folders and a fixed
 * extension-to-type table. Snapshots of the two home folders taken before and after show whether
 * anything was left behind or altered.
 */
#include "tabrith/dialogs/FilesAssociation.h"

#include "DialogTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/DesktopIntegration.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace DI = DesktopIntegration;
using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;
using tabrithdialogs::ScriptedDialogs;

namespace {

// The marker keeps an absent value apart from an empty one.
QString Value(const QString& key, const QString& name = QString(), RegRoot root = RegRoot::ClassesRoot)
{
    RegValue value;
    return Registry::queryValue(root, key, name, value) == plat::RegOk ? value.text : QStringLiteral("<missing>");
}

class FilesAssociationTest : public ::testing::Test {
protected:
    FilesAssociationTest()
    {
        // A fixed table makes the types independent of the MIME database of the machine. "cc" and
        // "cpp" share one type on purpose of the checks below, and an extension outside the table,
        // such as "rb", gives an empty string.
        previousResolver = DI::SetMimeResolver([](const QString& extension) {
            static const QMap<QString, QString> types{{"c", "text/x-csrc"}, {"cc", "text/x-c++src"},
                                                      {"cpp", "text/x-c++src"}, {"txt", "text/plain"},
                                                      {"html", "text/html"}, {"bat", "application/x-bat"}};
            return types.value(extension);
        });
        testsupport::writeFile(tabrith, "#!/bin/sh\n");
        // Registers the stand-alone script written above as the program, which is why the tests
        // expect its path in the desktop entry and in the verb commands.
        Registry::setValue(RegRoot::LocalMachine, AppPathsKey("Tabrith.exe"), QString(), RegValue::fromString(tabrith));
    }
    // The resolver is shared by the whole process, so it must not stay set after the test.
    ~FilesAssociationTest() override { DI::SetMimeResolver(previousResolver); }

    QMap<QString, QByteArray> Home() const
    {
        QMap<QString, QByteArray> home;
        // The prefixes keep files with the same relative path in the two folders apart in one map.
        for (const auto& [prefix, root] : {std::pair{QString("config"), registry.configHome()}, {"data", data.path()}}) {
            const auto tree = testsupport::treeContents(root);
            for (auto it = tree.begin(); it != tree.end(); ++it)
                home.insert(prefix + it.key(), it.value());
        }
        return home;
    }
    QString Stored(const char16_t* name) const
    {
        return Value(QString::fromUtf16(DI::kTabrithSettingsKey), QString::fromUtf16(name), RegRoot::CurrentUser);
    }
    // Runs the dialog; step acts on it while it is open and gives the answer.
    int Run(AssociationMode mode, const std::function<int(CFilesAssociation&)>& step)
    {
        CFilesAssociation dialog(mode);
        // The step holds references to the local dialog and to the caller's function, both of
        // which live until DoModal returns.
        dialogs.on("CFilesAssociation", [&](const plat::DialogRequest&) { return step(dialog); });
        return dialog.DoModal();
    }
    static void Type(CFilesAssociation& dialog, const QString& text)
    {
        dialog.ExtensionEdit()->setText(text);
        dialog.OnAddExtension();
    }

    // Members are initialised in this order, and some need earlier ones: dataHome takes its path
    // from data, and tabrith is a file in programs.
    testsupport::TempRegistry registry;
    testsupport::TempDir data;
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", plat::encodePath(data.path())};
    testsupport::TempDir programs;
    QString tabrith = programs.file("Tabrith");
    DI::MimeResolver previousResolver;
    ScriptedDialogs dialogs;
};

TEST_F(FilesAssociationTest, OpenListAppliedThenEmptiedLeavesTheHomeAsItWas)
{
    // An unrelated setting, an existing class for .txt and existing MIME defaults are put in place
    // first, so that the final snapshot proves restoration and not merely deletion.
    Registry::setValue(RegRoot::CurrentUser, "Software\\Varrick\\Tabrith\\Settings", "TabSize", RegValue::fromDWord(4));
    Registry::setValue(RegRoot::ClassesRoot, ".txt", QString(), RegValue::fromString("txtfile"));
    const QByteArray mimeApps = "[Default Applications]\ntext/plain=gedit.desktop;\nimage/png=eog.desktop;\n";
    testsupport::writeFile(registry.configHome() + "/mimeapps.list", mimeApps);
    const auto before = Home();

    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      EXPECT_TRUE(dialog.Explanation().endsWith(QString::fromUtf16(DI::kDefaultOpenExtensions)));
                      EXPECT_TRUE(dialog.Rows().isEmpty());
                      // Five entries leave two rows: "txt" and "c", the latter trimmed. "TXT" is
                      // refused as a duplicate regardless of case and ".h" for its dot, each with
                      // a message, while the empty text is passed over silently.
                      Type(dialog, "txt");
                      Type(dialog, "  c ");
                      Type(dialog, "TXT");
                      Type(dialog, ".h");
                      Type(dialog, "");
                      EXPECT_TRUE(dialog.ExtensionEdit()->text().isEmpty());
                      return IDOK;
                  }),
              IDOK);
    EXPECT_EQ(dialogs.messages(), QStringList({"\"TXT\" already exists in the list. Ignored...",
                                               "\".h\" is not a file extension: use at most 16 letters, digits, \"_\", "
                                               "\"+\" or \"-\", without a dot. Ignored..."}));
    EXPECT_EQ(Stored(DI::kExtsForOpen), "c;txt;") << "the newest row first, every item followed by \";\"";
    EXPECT_EQ(Value(".txt"), "Tabrith.exe");
    // The previous class is kept beside the new one, so that removing the association can bring it
    // back.
    EXPECT_EQ(Value(".txt", "DefaultBackup"), "txtfile");
    EXPECT_EQ(Value(".c"), "Tabrith.exe");
    EXPECT_EQ(DI::MimeDefaultsOf("varrick-tabrith.desktop"), QStringList({"text/plain", "text/x-csrc"}));
    EXPECT_TRUE(testsupport::readFile(registry.configHome() + "/mimeapps.list", "<missing>").contains("text/plain=varrick-tabrith.desktop;gedit.desktop;"));
    plat::DesktopEntry entry;
    ASSERT_TRUE(plat::readDesktopFile(data.file("applications/varrick-tabrith.desktop"), entry));
    // The entry's types follow the rows, c before txt, unlike the defaults read back above, where
    // text/plain comes first.
    EXPECT_EQ(entry.mimeTypes, QStringList({"text/x-csrc", "text/plain"}));
    EXPECT_EQ(entry.program, tabrith);
    EXPECT_TRUE(entry.noDisplay) << "an entry of the associations alone stays out of the menus";

    // Reopened: the stored list is read back; all removed and applied.
    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      EXPECT_EQ(dialog.Rows(), QStringList({"c", "txt"}));
                      // Emptying the list and confirming must undo the whole first run, including
                      // the class "txtfile" and the old place of the other editor in
                      // mimeapps.list.
                      dialog.OnRemoveAll();
                      return IDOK;
                  }),
              IDOK);
    EXPECT_EQ(Home(), before);
}

TEST_F(FilesAssociationTest, OnlyTheExtensionsTakenOutLoseTheirAssociation)
{
    // The arguments are the new list, the list applied before, and true for the open list.
    // Extensions found only in the previous list are taken back.
    ApplyFileAssociations("c;cc;cpp;bat;", "", true);
    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      dialog.List()->topLevelItem(0)->setSelected(true);  // c
                      dialog.List()->topLevelItem(3)->setSelected(true);  // bat
                      dialog.OnRemoveSelected();
                      EXPECT_EQ(dialog.Rows(), QStringList({"cc", "cpp"}));
                      return IDOK;
                  }),
              IDOK);
    // The key did not exist before the association, so it has to disappear and not just lose its
    // value.
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".c"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".bat"));
    EXPECT_EQ(Value(".cc"), "Tabrith.exe");
    EXPECT_EQ(Value(".cpp"), "Tabrith.exe");
    // "cc" and "cpp" resolve to the same type, which is listed once; the types of "c" and "bat"
    // are gone.
    EXPECT_EQ(DI::MimeDefaultsOf("varrick-tabrith.desktop"), QStringList({"text/x-c++src"}));

    // Reset and apply: what was stored but is no default goes.
    ApplyFileAssociations("cc;cpp;rb;", "cc;cpp;", true);
    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      dialog.OnResetDefaults();
                      EXPECT_EQ(DI::JoinExtensionList(dialog.Rows()), QString::fromUtf16(DI::kDefaultOpenExtensions));
                      return IDOK;
                  }),
              IDOK);
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".rb"));
    EXPECT_EQ(Value(".c"), "Tabrith.exe");
    EXPECT_EQ(Stored(DI::kExtsForOpen), QString::fromUtf16(DI::kDefaultOpenExtensions));
}

TEST_F(FilesAssociationTest, CloseWritesNothing)
{
    const auto before = Home();
    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      // The row exists only in the open dialog, so closing with IDCANCEL must
                      // leave both folders identical.
                      Type(dialog, "txt");
                      return IDCANCEL;
                  }),
              IDCANCEL);
    EXPECT_EQ(Home(), before);
}

TEST_F(FilesAssociationTest, ViewListGetsTheEditVerbAndTheFileManagerAction)
{
    // .html already has a class with a description, so the verb must be added to that class. .bat
    // has none, and a class "batfile" is expected to be made for it.
    Registry::setValue(RegRoot::ClassesRoot, ".html", QString(), RegValue::fromString("htmlfile"));
    Registry::setValue(RegRoot::ClassesRoot, "htmlfile", QString(), RegValue::fromString("HTML Document"));
    EXPECT_EQ(Run(AssociationMode::View,
                  [&](CFilesAssociation& dialog) {
                      EXPECT_TRUE(dialog.Explanation().endsWith("bat;reg;html;xml;ipr;"));
                      Type(dialog, "bat");
                      Type(dialog, "html");
                      return IDOK;
                  }),
              IDOK);
    // Program path and file placeholder are quoted separately, so that blanks in either do not
    // split the command.
    const QString command = '"' + tabrith + "\" \"%1\"";
    EXPECT_EQ(Value("Applications\\Tabrith.exe\\shell\\open\\command"), command);
    EXPECT_EQ(Value("htmlfile\\shell\\editWithTabrith"), "Edit with Tabrith");
    EXPECT_EQ(Value("htmlfile\\shell\\editWithTabrith\\command"), command);
    EXPECT_EQ(Value(".bat"), "batfile");
    EXPECT_EQ(Value("batfile\\shell\\editWithTabrith\\command"), command);
    EXPECT_EQ(Stored(DI::kExtsForView), "html;bat;");
    const QByteArray menu = testsupport::readFile(data.file("kio/servicemenus/varrick-tabrith-edit.desktop"), "<missing>");
    // The types follow the stored order "html;bat;", the newest row first.
    EXPECT_TRUE(menu.contains("MimeType=text/html;application/x-bat;\n")) << menu.constData();
    EXPECT_TRUE(QFileInfo(data.file("nautilus/scripts/Edit with Tabrith")).isExecutable());

    // A verb command written before is kept for new verbs.
    Registry::setValue(RegRoot::ClassesRoot, "Applications\\Tabrith.exe\\shell\\open\\command", QString(),
                       RegValue::fromString("\"/opt/other\" \"%1\""));
    // Only "txt" is new compared with the previous list, so its verb shows which command new verbs
    // receive: the one now stored under the program's open key.
    ApplyFileAssociations("html;bat;txt;", "html;bat;", false);
    EXPECT_EQ(Value("txtfile\\shell\\editWithTabrith\\command"), "\"/opt/other\" \"%1\"");

    // Emptying the list removes the verb and the shell key left empty by it, but keeps the class
    // and description that were there before. The key of .bat, the action files and the stored
    // list vanish entirely.
    ApplyFileAssociations("", "html;bat;txt;", false);
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, "htmlfile\\shell"));
    EXPECT_EQ(Value("htmlfile"), "HTML Document");
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".bat"));
    EXPECT_FALSE(QFileInfo::exists(data.file("kio")));
    EXPECT_FALSE(QFileInfo::exists(data.file("nautilus")));
    EXPECT_EQ(Stored(DI::kExtsForView), "<missing>");
}

TEST_F(FilesAssociationTest, StoredListsAreCheckedBeforeTheyNameAKey)
{
    // The middle item contains dots and backslashes, which in a key name would lead to another
    // place in the registry. It must be dropped on reading, and confirming then stores the cleaned
    // list "c;txt;".
    Registry::setValue(RegRoot::CurrentUser, QString::fromUtf16(DI::kTabrithSettingsKey), "ExtsForOpen",
                       RegValue::fromString("c;..\\..\\Software\\x;txt;"));
    EXPECT_EQ(Run(AssociationMode::Open,
                  [&](CFilesAssociation& dialog) {
                      EXPECT_EQ(dialog.Rows(), QStringList({"c", "txt"}));
                      return IDOK;
                  }),
              IDOK);
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, "."));
    EXPECT_EQ(Stored(DI::kExtsForOpen), "c;txt;");
}

} // namespace
