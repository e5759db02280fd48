#pragma once
// Two folders, a backup base and a registry of the test's own, with helpers to make files of a
// given content and time and to read back what the previews list.
#include "Common/files/FileCopy.h"
#include "Common/files/LocalFileSystem.h"
#include "platform/FileInfo.h"
#include "platform/PartFile.h"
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

/// A tree snapshot without the unfinished copies a killed run leaves (the suite's own part files,
/// platform/PartFile.h).
inline QMap<QString, QByteArray> UserFiles(const QString& root)
{
    QMap<QString, QByteArray> tree = testsupport::treeContents(root);
    for (auto it = tree.begin(); it != tree.end();)
        it = plat::isOwnPartFile(root + it.key()) ? tree.erase(it) : std::next(it);
    return tree;
}

/// After a run that may have stopped or failed part way (one-side copies off): each file of
/// either folder holds its content of before the run or the other side's (the newer one), no
/// file came or went, each file that changed is in the run's backup with its old content, and
/// restoring the run gives back both trees as they were, byte for byte.
inline void ExpectOldOrNewAndRestorable(SyncBackupStore& store, const QString& stamp, const QString& one,
                                        const QString& two, const QMap<QString, QByteArray>& before1,
                                        const QMap<QString, QByteArray>& before2)
{
    const QMap<QString, QByteArray> after[2] = {UserFiles(one), UserFiles(two)};
    const QMap<QString, QByteArray>* before[2] = {&before1, &before2};
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(after[side].keys(), before[side]->keys()) << "side " << side + 1;
        for (auto it = after[side].begin(); it != after[side].end(); ++it) {
            const QByteArray old = before[side]->value(it.key());
            if (it.value() == old)
                continue;
            EXPECT_EQ(it.value(), before[1 - side]->value(it.key())) << qPrintable(it.key()) << " is neither old nor new";
            EXPECT_EQ(testsupport::readFile(store.RunFolder(stamp) + QStringLiteral("/Dir%1").arg(side + 1) + it.key()), old)
                << qPrintable(it.key()) << " changed without its backup";
        }
    }
    QStringList failures;
    EXPECT_EQ(store.Restore(stamp, failures), 0) << qPrintable(failures.join(u'\n'));
    EXPECT_EQ(UserFiles(one), before1);
    EXPECT_EQ(UserFiles(two), before2);
}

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
