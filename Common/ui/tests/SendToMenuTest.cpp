// The Send To entries: which files of the SendTo folder are listed, under which names, targets
// and arguments, and with which icon.
#include "Common/ui/SendToMenu.h"

#include "Common/system/Shortcuts.h"
#include "Common/ui/StandardIcons.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

/// The colour of an icon's middle pixel at the menu's size.
QColor CentreColour(const QIcon& icon)
{
    // An icon with no pixmap gives a null image, for which pixelColor returns an invalid colour,
    // so the caller's comparison fails instead of crashing.
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// QIcon has no equality operator, so two icons are compared by the pixels they draw at 16 x 16.
QImage MenuImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

// Each test starts with an empty Send To folder and a small icon theme, and changes state the
// whole process shares: the folder itself and QIcon's static theme settings. SetUp saves those
// settings before replacing them and TearDown puts them back.
class SendToMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sendTo = GetSendToFolder();
        ASSERT_FALSE(sendTo.isEmpty());
        // The folder is the test program's: what an earlier test put there goes.
        QDir(sendTo).removeRecursively();
        // The tests write shortcuts straight into this folder, so it has to exist again after the
        // removal.
        ASSERT_TRUE(QDir().mkpath(sendTo));
        // The file is there to be a target that exists. Its name matters too: the theme below has
        // an icon called packer.
        tree.file("bin/packer", "#!/bin/sh\n");
        program = tree.path("bin/packer");
        // An icon theme of the test's own, which knows one program: "packer" (green). The
        // machine's themes are out of reach, whatever it has installed.
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        savedFallback = QIcon::fallbackThemeName();
        // The index declares one directory of fixed 16-pixel icons. A lookup of "packer" therefore
        // ends at 16x16/apps/packer.png, while any other program name finds nothing in this theme.
        tree.file("icons/suitetest/index.theme",
                  "[Icon Theme]\nName=suitetest\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        ImageFile("icons/suitetest/16x16/apps/packer.png", Qt::green);
        QIcon::setThemeSearchPaths({tree.path("icons")});
        QIcon::setFallbackThemeName(QStringLiteral("suitetest"));
        QIcon::setThemeName(QStringLiteral("suitetest"));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setFallbackThemeName(savedFallback);
        QIcon::setThemeName(savedTheme);
        QDir(sendTo).removeRecursively();
    }

    /// A 16-pixel image file of one colour below the test's folder.
    QString ImageFile(const QString& relative, Qt::GlobalColor color)
    {
        // An opaque format and a lossless file type let the colour read back later equal the one
        // filled in here exactly.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(color);
        const QString path = tree.path(relative);
        // QImage::save creates no folders, so the part before the last slash is made first. EXPECT
        // is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QDir().mkpath(path.left(path.lastIndexOf(u'/'))));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    testsupport::TempDir dir;
    // Initialised from dir.path(), so dir must stay declared above it.
    testsupport::TreeBuilder tree{dir.path()};
    QString sendTo;
    QString program;
    QStringList savedPaths;
    QString savedTheme;
    QString savedFallback;
};

// Names come from the file names: a shortcut loses its .desktop ending, a plain file keeps its
// extension. The order is case-sensitive, which puts "notes.sh" after "ZandrelMultiRename".
TEST_F(SendToMenuTest, ShortcutsWhoseTargetExistsAndPlainFilesAreListedInNameOrder)
{
    ASSERT_EQ(CreateShortcut(program, {"--level", "9"}, "Packer", sendTo + "/Packer.desktop", true), ShortcutOk);
    // This target is never created, so "Gone" must be missing from both listings.
    ASSERT_EQ(CreateShortcut(tree.path("bin/nothing"), {}, "Gone", sendTo + "/Gone.desktop", true), ShortcutOk);
    // It shares its target with Packer, which stays in both listings, so the target cannot be what
    // WithoutMultiRename filters by. The description "MR" must not appear as the name.
    ASSERT_EQ(CreateShortcut(program, {}, "MR", sendTo + "/ZandrelMultiRename.desktop", true), ShortcutOk);
    testsupport::TreeBuilder folder(sendTo);
    // Of these only notes.sh may be listed; the dot file, the two special extensions and the
    // subfolder are there to be skipped.
    folder.file(".hidden", "x").file("Docs.mydocs", "x").file("Mail.MAPIMail", "x").file("notes.sh", "x").folder("sub");

    struct Case {
        SendToListing listing;
        QStringList names;
    };
    const Case cases[] = {
        {SendToListing::All, {"Packer", "ZandrelMultiRename", "notes.sh"}},
        {SendToListing::WithoutMultiRename, {"Packer", "notes.sh"}},
    };
    for (const Case& c : cases) {
        const std::vector<struct_SendTo> entries = ListSendTo(c.listing);
        QStringList names;
        for (const struct_SendTo& entry : entries) {
            // Indexes are counted after filtering, without gaps: notes.sh is 2 in the full listing
            // and 1 without the multi-rename entry.
            EXPECT_EQ(entry.nIndex, int(names.size()));
            names << entry.strName;
        }
        EXPECT_EQ(names, c.names);
        // entries[0] and back() are undefined on an empty vector, so the test has to stop here.
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].strTarget, program);
        EXPECT_EQ(entries[0].strArguments, QStringList({"--level", "9"}));
        EXPECT_EQ(entries.back().strTarget, sendTo + "/notes.sh") << "a plain file is its own target";
        EXPECT_TRUE(entries.back().strArguments.isEmpty());
    }
}

// Each entry's icon in the menu: the shortcut's own image file or theme name, else the theme's
// icon of its program, else the style's file icon.
TEST_F(SendToMenuTest, TheMenuShowsTheIconOfEachEntry)
{
    const QString red = ImageFile("red.png", Qt::red);
    // The leading letters A to D fix the listing order, so that entry i can be matched with
    // expected[i] below.
    ASSERT_EQ(CreateShortcut(program, {}, "Own", sendTo + "/A own.desktop", true, red), ShortcutOk);
    ASSERT_EQ(CreateShortcut(program, {}, "Program", sendTo + "/B program.desktop", true), ShortcutOk);
    // The target exists, but the theme has no icon named "other", which leaves the style's file
    // icon.
    tree.file("bin/other", "#!/bin/sh\n");
    ASSERT_EQ(CreateShortcut(tree.path("bin/other"), {}, "Other", sendTo + "/C other.desktop", true), ShortcutOk);
    testsupport::TreeBuilder(sendTo).file("D plain.txt", "x");
    const std::vector<struct_SendTo> entries = ListSendTo(SendToListing::All);
    ASSERT_EQ(entries.size(), 4u);

    QWidget parent;
    QMenu* menu = BuildSendToMenu(entries, &parent);
    EXPECT_EQ(menu->title(), "Send To");
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    const QImage standard = MenuImage(CachedStandardIcon(QApplication::style(), QStyle::SP_FileIcon));
    ASSERT_FALSE(standard.isNull());
    struct Expected {
        const char* text;
        QColor colour;   // invalid: the style's file icon
    };
    const Expected expected[] = {
        {"A own", QColor(Qt::red)},
        {"B program", QColor(Qt::green)},
        {"C other", QColor()},
        {"D plain.txt", QColor()},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(actions[i]->text(), expected[i].text);
        // The command is the first Send To command plus the entry's position: "C other" carries
        // kSendToFirstCommand + 2.
        EXPECT_EQ(actions[i]->data().toInt(), kSendToFirstCommand + i);
        ASSERT_FALSE(actions[i]->icon().isNull());
        if (expected[i].colour.isValid())
            EXPECT_EQ(CentreColour(actions[i]->icon()), expected[i].colour);
        else
            EXPECT_EQ(MenuImage(actions[i]->icon()), standard);
    }
}

TEST_F(SendToMenuTest, AnIconThatCannotBeHadGivesWayToTheNextChoice)
{
    const QImage standard = MenuImage(CachedStandardIcon(QApplication::style(), QStyle::SP_FileIcon));
    // In the third case the target has no icon, so green can only come from the location; in the
    // fourth the location fails and green comes from the target's file name.
    const struct {
        QString location;
        QString target;
        QColor colour;   // invalid: the style's file icon
    } cases[] = {
        {"/no/such/icon.png", "/no/such/program", QColor()},
        {"no-such-theme-icon", "/no/such/program", QColor()},
        {"packer", "/no/such/program", QColor(Qt::green)},   // a theme name of its own
        {"/no/such/icon.png", "/usr/bin/packer", QColor(Qt::green)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.location + u' ' + c.target));
        const QIcon icon = SendToIcon(c.location, c.target);
        if (c.colour.isValid())
            EXPECT_EQ(CentreColour(icon), c.colour);
        else
            EXPECT_EQ(MenuImage(icon), standard);
    }
}

} // namespace
