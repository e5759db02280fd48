#include "Common/system/ShellFolders.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

// The test program points the user's folders into its sandbox: the lookups name those.
TEST(ShellFoldersTest, UserFoldersComeFromTheDesktopsFolders)
{
    const QString data = plat::decodePath(std::getenv("XDG_DATA_HOME"));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(GetLocalAppDataFolder(), QDir::cleanPath(data));
    const QString documents = GetMyDocumentsFolder();
    EXPECT_EQ(documents, QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    EXPECT_FALSE(documents.endsWith(u'/'));
}
