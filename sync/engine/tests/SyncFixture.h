#pragma once
// Two folders, a backup base and a registry of the test's own, with helpers to make files of a
// given content and time and to read back what the previews list.
#include "Common/files/LocalFileSystem.h"
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncEngine.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

namespace synctest {

/// A fixed moment far from now, so that no file time is taken for "just written".
inline constexpr qint64 kBaseSeconds = 1700000000;

class SyncFixture : public ::testing::Test {
protected:
    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    QString one = dir.file("one");
    QString two = dir.file("two");
    QString base = dir.file("backups");
    testsupport::TreeBuilder left{one};
    testsupport::TreeBuilder right{two};
    FileSystem& fs = LocalFileSystem::Instance();
    SyncBackupStore store{fs, base};

    void SetUp() override
    {
        left.folder(QString());
        right.folder(QString());
    }
    SyncOptions Options(int direction = kSyncBothWays, bool oneSide = false) const
    {
        SyncOptions options;
        options.folder1 = one;
        options.folder2 = two;
        options.backup = true;
        options.direction = direction;
        options.oneSide = oneSide;
        return options;
    }
    /// A file with content whose modification time is kBaseSeconds + offset (and nanoseconds).
    static void Put(testsupport::TreeBuilder& side, const QString& relative, const QByteArray& content,
                    qint64 offset, qint64 nanoseconds = 0)
    {
        side.file(relative, content);
        ASSERT_TRUE(plat::setFileTimes(side.path(relative), plat::toFileTime(kBaseSeconds + offset, nanoseconds)));
    }
};

/// The paths a preview lists: the text after "NNN: " of each numbered line.
inline QSet<QString> ListedPaths(const SyncReport& report)
{
    QSet<QString> paths;
    for (const QString& line : report.text.split(QStringLiteral("\r\n"))) {
        if (line.size() > 5 && line[3] == u':' && line[4] == u' ' && line.left(3).toInt() > 0)
            paths.insert(line.mid(5));
    }
    return paths;
}

/// The files whose content differs between two snapshots of a tree (or that are new), as
/// root + relative paths the way the previews show them.
inline QSet<QString> ChangedFiles(const QString& root, const QMap<QString, QByteArray>& before,
                                  const QMap<QString, QByteArray>& after)
{
    QSet<QString> changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it.value() != "<dir>" && (!before.contains(it.key()) || before.value(it.key()) != it.value()))
            changed.insert(plat::displayPath(root + it.key()));
    return changed;
}

} // namespace synctest
