/*
 * Checks where each special folder lies when HOME and the XDG variables point into a temp folder,
 * and when it is created. The first test asks for all paths without creation, then again with the
 * create flag set, and the order matters because the second round leaves folders behind. The
 * second test makes creation impossible and expects an empty path.
 */
#include "platform/SpecialFolders.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using plat::SpecialFolder;

TEST(SpecialFolders, FoldersFollowTheXdgVariables)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("HOME", plat::encodePath(dir.file(u"home"_s)));
    testsupport::ScopedEnv data("XDG_DATA_HOME", plat::encodePath(dir.file(u"data"_s)));
    // The value ends in a slash on purpose; the AppData case expects the path without it.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", plat::encodePath(dir.file(u"config"_s) + u'/'));

    struct Case {
        SpecialFolder which;
        QString expected;
        const char* why;
    };
    const Case cases[] = {
        {SpecialFolder::Home, dir.file(u"home"_s), "home"},
        {SpecialFolder::LocalAppData, dir.file(u"data"_s), "the user's data folder"},
        {SpecialFolder::AppData, dir.file(u"config"_s), "the user's config folder, without trailing /"},
        {SpecialFolder::SendTo, dir.file(u"data/Varrick/SendTo"_s), "a folder of our own"},
        // The desktop has no Start menu: shortcuts made for one stay in a folder of our own
        // instead of showing up in the desktop's application menu.
        {SpecialFolder::StartMenu, dir.file(u"data/Varrick/Start Menu"_s), "a folder of our own"},
        {SpecialFolder::Programs, dir.file(u"data/Varrick/Start Menu/Programs"_s), "inside the Start menu"},
    };
    // This round must finish before any folder is made: creating data/Varrick/SendTo also creates
    // data, and the LocalAppData check would then find it.
    for (const Case& c : cases) {
        EXPECT_EQ(plat::specialFolder(c.which), c.expected) << c.why;
        EXPECT_FALSE(QFileInfo::exists(c.expected)) << c.why << ": made without being asked";
    }
    for (const Case& c : cases) {
        EXPECT_EQ(plat::specialFolder(c.which, true), c.expected) << c.why;
        EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.why;
    }
    // Just the place below home is checked for these two, not the exact name. The slash in "home/"
    // rules out home itself as the answer.
    for (SpecialFolder which : {SpecialFolder::Desktop, SpecialFolder::Documents}) {
        const QString path = plat::specialFolder(which, true);
        EXPECT_TRUE(path.startsWith(dir.file(u"home/"_s))) << qPrintable(path);
        EXPECT_TRUE(QFileInfo(path).isDir()) << qPrintable(path);
    }
}

TEST(SpecialFolders, AFolderThatCannotBeMadeGivesEmpty)
{
    testsupport::TempDir dir;
    // Opening for writing creates an empty regular file. With XDG_DATA_HOME naming that file, no
    // folder can be made beneath it.
    QFile(dir.file(u"file"_s)).open(QIODevice::WriteOnly);
    testsupport::ScopedEnv data("XDG_DATA_HOME", plat::encodePath(dir.file(u"file"_s)));
    EXPECT_EQ(plat::specialFolder(SpecialFolder::SendTo, true), QString());
}

} // namespace
