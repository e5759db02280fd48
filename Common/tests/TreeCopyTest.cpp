// The local disk's folder copy (LocalFileSystem::CopyTree) copies the small files of a folder on
// several threads at once. Random trees with files that cannot be read, target names that
// cannot be replaced and a Cancel at a random file: every file at the target is either the
// source's whole (content, mode bits, time) or left as it was, nothing half-written stays, and
// only what failed or came after the Cancel is missing.
#include "Common/files/LocalFileSystem.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

struct SourceFile {
    QString relative;   // below the source root; the name alone is unique in the tree
    QByteArray content;
    unsigned mode = 0644;
    qint64 mtime = 0;
    bool unreadable = false;   // mode 000: the copy cannot open it
    bool blocked = false;      // a folder with an entry in it stands at the target's name
    bool oldAtTarget = false;  // the target holds an older file of that name
};

int rounds()
{
    const int asked = std::atoi(qgetenv("ZANDREL_TREECOPY_ROUNDS").constData());
    return asked > 0 ? asked : 12;
}

struct stat treeCopyLstatOf(const QString& path)
{
    struct stat st {};
    if (::lstat(plat::encodePath(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

} // namespace

TEST(LocalTreeCopy, RandomTreesWithFaultsLoseNothing)
{
    for (int round = 0; round < rounds(); ++round) {
        const quint32 seed = 7001u + quint32(round);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        QRandomGenerator rng(seed);
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());

        std::vector<SourceFile> files;
        const QStringList folders = {QString(), QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("c")};
        const int count = 40 + int(rng.bounded(120));
        for (int i = 0; i < count; ++i) {
            SourceFile file;
            const QString& folder = folders[int(rng.bounded(folders.size()))];
            file.relative = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("f%1.dat").arg(i);
            // Mostly small files (copied side by side), now and then one past a chunk (copied on
            // the walk's own thread, between the others).
            const qint64 size = rng.bounded(60) == 0 ? (1 << 20) + rng.bounded(5000) : rng.bounded(9000);
            file.content.resize(size);
            for (qint64 b = 0; b < size; ++b)
                file.content[b] = char('a' + (i + b) % 23);
            const unsigned modes[] = {0644, 0600, 0755, 0444};
            file.mode = modes[rng.bounded(4)];
            file.mtime = 1500000000 + rng.bounded(100000000);
            file.unreadable = rng.bounded(25) == 0;
            file.blocked = !file.unreadable && rng.bounded(30) == 0;
            file.oldAtTarget = !file.blocked && rng.bounded(4) == 0;
            tree.file(QStringLiteral("src/") + file.relative, file.content)
                .mtime(QStringLiteral("src/") + file.relative, file.mtime)
                .mode(QStringLiteral("src/") + file.relative, file.unreadable ? 0 : file.mode);
            if (file.blocked)
                tree.file(QStringLiteral("dst/") + file.relative + QStringLiteral("/inside"), "keep");
            if (file.oldAtTarget)
                tree.file(QStringLiteral("dst/") + file.relative, "old " + file.relative.toUtf8());
            files.push_back(file);
        }
        const int cancelAt = rng.bounded(3) == 0 ? 1 + int(rng.bounded(count)) : -1;

        QStringList told;   // new names as the copy tells them, in its order
        bool stopSaid = false;
        bool partial = false;
        int result = 0;
        {
            testsupport::WithoutRootFileAccess noRoot;   // the unreadable files stay unreadable
            result = LocalFileSystem::Instance().CopyTree(
                tree.path(QStringLiteral("src")), tree.path(QStringLiteral("dst")), false, &partial,
                [&](const TreeCopyProgress& progress) {
                    if (progress.name.isEmpty() || (!told.isEmpty() && told.back() == progress.name))
                        return false;
                    told.append(progress.name);
                    stopSaid = told.size() == cancelAt;
                    return stopSaid;
                },
                nullptr);
        }

        bool anyFault = false;
        for (const SourceFile& file : files)
            anyFault = anyFault || file.unreadable || file.blocked;
        if (stopSaid) {
            EXPECT_EQ(result, ECANCELED);
        } else {
            EXPECT_EQ(result, anyFault ? EIO : 0);
        }

        // Every file told before the stop was copied unless it had a fault; the one the stop came
        // at and every one not told was not.
        std::map<QString, int> toldAt;
        for (int i = 0; i < told.size(); ++i)
            toldAt[told[i]] = i + 1;
        for (const SourceFile& file : files) {
            const QString name = file.relative.section(u'/', -1);
            const QString target = tree.path(QStringLiteral("dst/") + file.relative);
            const struct stat st = treeCopyLstatOf(target);
            const bool reached = toldAt.count(name) && (!stopSaid || toldAt[name] < cancelAt);
            const bool copied = reached && !file.unreadable && !file.blocked;
            SCOPED_TRACE(file.relative.toStdString());
            if (copied) {
                ASSERT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(testsupport::readFile(target), file.content);
                EXPECT_EQ(st.st_mode & 07777, file.mode);
                EXPECT_EQ(st.st_mtim.tv_sec, file.mtime);
            } else if (file.blocked) {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(testsupport::readFile(target + QStringLiteral("/inside")), "keep");
            } else if (file.oldAtTarget) {
                EXPECT_EQ(testsupport::readFile(target), "old " + file.relative.toUtf8());
            } else {
                EXPECT_EQ(st.st_mode, 0u) << "nothing at the target";
            }
        }
        // No partial copy under a temporary name anywhere.
        QDirIterator walk(tree.path(QStringLiteral("dst")), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            EXPECT_FALSE(walk.fileName().startsWith(QStringLiteral(".zandrel-"))) << path.toStdString();
        }
        for (const SourceFile& file : files) {
            if (file.unreadable)
                tree.mode(QStringLiteral("src/") + file.relative, 0644);   // so that the folder goes
        }
    }
}
