/*
 * Checks how file types are tied to programs: through extension lists, the MIME defaults file,
 * registry associations, edit verbs and a file manager's service menu. The tests of defaults,
 * associations and verbs make a change, look at the stored state, then take the change back and
 * expect what was there before. Undoing thus depends on what the first call left behind, such as a
 * backup value, so the order of the calls matters. The service menu is checked by parsing the
 * written command again instead of comparing its escaped text.
 */
#include "Common/system/DesktopIntegration.h"

#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace DI = DesktopIntegration;
using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

} // namespace

// The accepted rows use ASCII letters, digits, '+', '-' and '_'. The length limit lies between the
// two alphabet rows: 16 characters pass and 17 do not. The leading dot is not part of an
// extension, and ';' could not be allowed because it separates the items of a list.
TEST(DesktopIntegrationTest, ExtensionRule)
{
    const struct {
        const char* extension;
        bool valid;
    } cases[] = {
        {"c", true},          {"vcxproj", true},  {"c++", true},       {"x-y_Z9", true},
        {"abcdefghijklmnop", true},                {"abcdefghijklmnopq", false},
        {"", false},          {".c", false},      {"a b", false},      {"../x", false},
        {"a/b", false},       {"a\\b", false},    {"a;b", false},      {"a=b", false},
        {"\xc3\xa9", false},  {"*", false},       {"a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DI::IsValidExtension(QString::fromUtf8(c.extension)), c.valid) << c.extension;
}

TEST(DesktopIntegrationTest, ListsSkipEmptyItemsAndRefuseOthersWithALogLine)
{
    testsupport::LogCapture log;
    // The empty items from the leading and doubled semicolons vanish silently. The three refused
    // items are logged in list order, and the good ones after them are still taken.
    EXPECT_EQ(DI::ParseExtensionList(";c;;cpp;.h;a b;..;txt"), QStringList({"c", "cpp", "txt"}));
    EXPECT_EQ(log.lines(), QStringList({"Extension refused: \".h\"", "Extension refused: \"a b\"",
                                        "Extension refused: \"..\""}));
    // Every item is followed by a semicolon, the last one too. Parsing the text again skips the
    // empty item this leaves at the end.
    EXPECT_EQ(DI::JoinExtensionList({"c", "cpp"}), "c;cpp;");
    EXPECT_EQ(DI::JoinExtensionList({}), "");
}

// Each case sets two types, drops one, then drops both. A type that already has a line gets our
// entry in front with the other programs kept behind it, even the blank after '='; a type without
// one gets a new line at the end of the group. Lines in other groups are not touched, though they
// name the same types.
TEST(DesktopIntegrationTest, MimeDefaultsChangeOnlyOurOwnLinesAndComeBackByteForByte)
{
    testsupport::TempRegistry registry;
    const QString list = DI::MimeAppsListPath();
    const QString id = QStringLiteral("varrick-tabrith.desktop");
    const struct {
        const char* name;
        QByteArray original;  // empty: no file
        QByteArray expected;
    } cases[] = {
        {"no file", {}, "[Default Applications]\ntext/plain=varrick-tabrith.desktop;\ntext/x-csrc=varrick-tabrith.desktop;\n"},
        {"other groups only", "[Added Associations]\ntext/plain=kate.desktop;\n",
         "[Added Associations]\ntext/plain=kate.desktop;\n[Default Applications]\n"
         "text/plain=varrick-tabrith.desktop;\ntext/x-csrc=varrick-tabrith.desktop;\n"},
        {"another program first",
         "# comment\n[Default Applications]\ntext/plain= gedit.desktop;kate.desktop\nimage/png=eog.desktop;\n\n"
         "[Added Associations]\ntext/x-csrc=kate.desktop;\n",
         "# comment\n[Default Applications]\ntext/plain= varrick-tabrith.desktop;gedit.desktop;kate.desktop\n"
         "image/png=eog.desktop;\ntext/x-csrc=varrick-tabrith.desktop;\n\n"
         "[Added Associations]\ntext/x-csrc=kate.desktop;\n"},
        {"already ours", "[Default Applications]\ntext/plain=varrick-tabrith.desktop;\n",
         "[Default Applications]\ntext/plain=varrick-tabrith.desktop;\ntext/x-csrc=varrick-tabrith.desktop;\n"},
    };
    for (const auto& c : cases) {
        // A file left by the case before would otherwise stand in for "no file".
        QFile::remove(list);
        if (!c.original.isEmpty())
            testsupport::writeFile(list, c.original);
        ASSERT_TRUE(DI::SetMimeDefaults(id, {"text/plain", "text/x-csrc"})) << c.name;
        EXPECT_EQ(testsupport::readFile(list, "<missing>"), c.expected) << c.name;
        EXPECT_EQ(DI::MimeDefaultsOf(id), QStringList({"text/plain", "text/x-csrc"})) << c.name;

        // Fewer types: only the line of the type dropped changes.
        ASSERT_TRUE(DI::SetMimeDefaults(id, {"text/x-csrc"})) << c.name;
        // The list passed is the complete set wanted, so leaving out text/plain withdraws it.
        EXPECT_EQ(DI::MimeDefaultsOf(id), QStringList({"text/x-csrc"})) << c.name;

        ASSERT_TRUE(DI::SetMimeDefaults(id, {})) << c.name;
        // Here the original line was our own entry, so withdrawing it does not bring the original
        // file back: nothing remains and the file goes. The other cases must end byte for byte as
        // they began, including having no file.
        if (QByteArray(c.name) == "already ours") {
            EXPECT_EQ(testsupport::readFile(list, "<missing>"), "<missing>") << "our own lines alone leave no file";
        } else {
            EXPECT_EQ(testsupport::readFile(list, "<missing>"), c.original.isEmpty() ? QByteArray("<missing>") : c.original) << c.name;
        }
    }
}

TEST(DesktopIntegrationTest, OpenAssociationsKeepAndRestoreThePreviousType)
{
    testsupport::TempRegistry registry;
    // An empty value name addresses the key's default value, which holds the file type of the
    // extension.
    Registry::setValue(RegRoot::ClassesRoot, ".txt", QString(), RegValue::fromString("txtfile"));
    Registry::setValue(RegRoot::ClassesRoot, ".cc", QString(), RegValue::fromString("Zandrel.exe"));
    Registry::setValue(RegRoot::ClassesRoot, ".h", "Content Type", RegValue::fromString("text/plain"));

    DI::UpdateOpenAssociations({"txt", "c", "cc", "h"}, {});
    // By now .txt names Tabrith.exe. Backing that up would overwrite "txtfile" and leave nothing
    // to restore.
    DI::UpdateOpenAssociations({"txt"}, {});  // a second time keeps the first backup
    // Gives a failed query a text of its own, so a missing value cannot pass for an empty one.
    auto value = [](const char* key, const char* name = "") {
        RegValue v;
        return Registry::queryValue(RegRoot::ClassesRoot, key, name, v) == plat::RegOk ? v.text : QString("<missing>");
    };
    EXPECT_EQ(value(".txt"), "Tabrith.exe");
    EXPECT_EQ(value(".txt", "DefaultBackup"), "txtfile");
    EXPECT_EQ(value(".c", "DefaultBackup"), "<missing>");
    EXPECT_EQ(value(".cc", "DefaultBackup"), "<missing>") << "never a backup naming one of the suite";

    // The first list adds and the second removes. On removal .txt gets its type back from the
    // backup, which is then deleted; .c and .cc have no backup and lose their value, and .h keeps
    // its key because of its other value.
    DI::UpdateOpenAssociations({}, {"txt", "c", "cc", "h"});
    EXPECT_EQ(value(".txt"), "txtfile");
    EXPECT_EQ(value(".txt", "DefaultBackup"), "<missing>");
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".c")) << "a key left empty goes";
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".cc"));
    EXPECT_EQ(value(".h", "Content Type"), "text/plain") << "other values stay";
    EXPECT_EQ(value(".h"), "<missing>");
}

TEST(DesktopIntegrationTest, EditVerbsRefuseFileTypesThatAreNoName)
{
    testsupport::TempRegistry registry;
    // A backslash separates levels in a key path, so this type used as a key name would lead away
    // from the key meant for it.
    Registry::setValue(RegRoot::ClassesRoot, ".xml", QString(), RegValue::fromString("..\\..\\Software"));
    Registry::setValue(RegRoot::ClassesRoot, ".html", QString(), RegValue::fromString("htmlfile"));
    Registry::setValue(RegRoot::ClassesRoot, "htmlfile", QString(), RegValue::fromString("HTML Document"));
    testsupport::LogCapture log;
    // Covers three starting points: a type that is refused, an existing type that gets the verb
    // added, and an extension with no type, for which "batfile" is created.
    DI::UpdateEditVerbs({"xml", "html", "bat"}, {}, "\"/opt/Tabrith\" \"%1\"");
    EXPECT_TRUE(log.lines().contains("File type refused: \"..\\..\\Software\"")) << qPrintable(log.lines().join('\n'));
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, "Software"));
    EXPECT_TRUE(Registry::keyExists(RegRoot::ClassesRoot, "htmlfile\\shell\\editWithTabrith\\command"));
    EXPECT_TRUE(Registry::keyExists(RegRoot::ClassesRoot, "batfile\\shell\\editWithTabrith\\command"));

    DI::UpdateEditVerbs({}, {"html", "bat"}, QString());
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, "htmlfile\\shell"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, "batfile"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::ClassesRoot, ".bat")) << "the type made for the verb goes with it";
    EXPECT_TRUE(Registry::keyExists(RegRoot::ClassesRoot, ".html")) << "a type that was there stays named";
}

// The program paths hold a blank, a dollar sign, quotes, a backslash and a percent sign, which
// have a meaning of their own in an Exec line. Each must come back unchanged after writing and
// parsing.
TEST(DesktopIntegrationTest, ServiceMenuCommandReadsBackAsTheProgramAndItsArguments)
{
    testsupport::TempRegistry registry;
    testsupport::TempDir data;
    // Points the user's data folder at the temporary one before the menu is written, and does so
    // after data exists, since its path is needed here.
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", plat::encodePath(data.path())};
    const char* programs[] = {"/opt/tabrith/bin/Tabrith", "/opt/my tools/Tabrith", "/opt/a$HOME/Tabrith",
                              "/opt/say \"hi\"/Tabrith", "/opt/back\\slash/Tabrith", "/opt/100%/Tabrith"};
    for (const char* program : programs) {
        DI::FileManagerAction action;
        action.id = QStringLiteral("edit");
        action.label = QStringLiteral("Edit it");
        action.programPath = QString::fromUtf8(program);
        action.arguments = {QStringLiteral("--"), QStringLiteral("%F")};
        ASSERT_TRUE(DI::ApplyFileManagerActions(QStringLiteral("menu"), {QStringLiteral("text/plain")}, {action}))
            << program;
        const QByteArray menu = testsupport::readFile(DI::ServiceMenuFolder() + QStringLiteral("/menu.desktop"));
        const qsizetype group = menu.indexOf("[Desktop Action edit]\n");
        // The search starts at the action's group, so an Exec line of an earlier group is not
        // taken. The line break in the pattern ties the match to the start of a line.
        const qsizetype exec = menu.indexOf("\nExec=", group);
        ASSERT_TRUE(group >= 0 && exec > group) << menu.constData();
        // "\nExec=" is six characters long, so this is the first character of the value.
        const qsizetype start = exec + 6;
        const QByteArray value = menu.mid(start, menu.indexOf('\n', start) - start);
        QStringList words;
        ASSERT_TRUE(plat::parseDesktopExecLine(QString::fromUtf8(value), words)) << value.constData();
        // Three words exactly: a path with a blank must not split, and "%F" must still be the
        // placeholder for the files, not an escaped percent sign.
        EXPECT_EQ(words, QStringList({action.programPath, "--", "%F"})) << value.constData();
    }
}
