// The disk of the undo engine: a folder moved to another file system goes file by file, and
// nothing that another program writes into it while it moves is lost.
#include "zandrel/undo/UndoDisk.h"

#include "Common/files/FileCopy.h"
#include "platform/PathEncoding.h"
#include "testsupport/CrossDevice.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

const char* const kFolders[] = {"", "/sub", "/sub/deeper", "/other"};
/// The writer of its own stops here at the latest, whatever the pace of the move.
constexpr int kMostWrites = 400;

/// Writes a file into a folder the way a program that keeps its files whole does: complete
/// under a name of its own outside, then renamed in. True when it arrived in the folder.
bool writeInto(const QString& scratch, const QString& folder, const QString& name, const QByteArray& content)
{
    const QByteArray temp = plat::encodePath(scratch + QStringLiteral("/part"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    ::close(fd);
    if (written && ::rename(temp.constData(), plat::encodePath(folder + u'/' + name).constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

TEST(UndoDisk, AFolderMovedAcrossFileSystemsLosesNothingWrittenIntoItMeanwhile)
{
    testsupport::TempDir dir;
    const QString otherFileSystem = testsupport::OtherFileSystemFolder(dir.path());
    std::optional<testsupport::TempDir> other;
    if (!otherFileSystem.isEmpty())
        other.emplace(otherFileSystem);
    const struct {
        const char* why;
        bool standIn;        // the platform's stand-in for a second file system, else a real one
        bool writerThread;   // another program writes at its own pace, else before each file moves
    } cases[] = {
        {"stand-in, a write before each file", true, false},
        {"stand-in, a writer of its own", true, true},
        {"a real second file system, a writer of its own", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.standIn && !other) {
            std::cout << "no second file system here: " << c.why << " left out\n";
            continue;
        }
        testsupport::TempDir place;
        testsupport::TreeBuilder tree(place.path());
        tree.folder("scratch");
        for (int i = 0; i < 60; ++i)
            tree.file(QStringLiteral("src%1/f%2").arg(QString::fromLatin1(kFolders[i % 4])).arg(i), QByteArray::number(i));
        const QString source = tree.path("src");
        const QString target = c.standIn ? tree.path("moved") : other->file(QStringLiteral("moved-%1").arg(::getpid()));
        const QMap<QString, QByteArray> before = testsupport::treeContents(source);

        QStringList written;   // relative to the source
        int round = 0;
        const auto writeOne = [&] {
            const QString name = QStringLiteral("%1/w%2").arg(QString::fromLatin1(kFolders[round % 4])).arg(round);
            if (writeInto(tree.path("scratch"), source + QString::fromLatin1(kFolders[round % 4]), name.mid(name.lastIndexOf(u'/') + 1),
                          "written " + name.toUtf8()))
                written << name;
            ++round;
        };
        std::optional<testsupport::CrossDevice> standIn;
        if (c.standIn) {
            standIn.emplace([&](const QByteArray&) {
                if (!c.writerThread)
                    writeOne();
            });
        }
        std::atomic<bool> moving{true};
        std::thread writer;
        if (c.writerThread) {
            writer = std::thread([&] {
                while (moving.load() && round < kMostWrites)
                    writeOne();
            });
        }
        LocalFileSystem disk;
        const int result = disk.MoveNoReplace(source, target);
        moving.store(false);
        if (writer.joinable())
            writer.join();
        standIn.reset();

        const QMap<QString, QByteArray> left = testsupport::treeContents(source);
        const QMap<QString, QByteArray> arrived = testsupport::treeContents(target);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(arrived.value(it.key()), it.value()) << it.key().toStdString();
        int stayed = 0;
        for (const QString& name : written) {
            EXPECT_EQ(left.contains(name) + arrived.contains(name), 1) << name.toStdString();
            EXPECT_EQ(left.value(name, arrived.value(name)), "written " + name.toUtf8()) << name.toStdString();
            stayed += left.contains(name) ? 1 : 0;
        }
        // The move succeeds only when the whole folder went; else it fails, and what stayed
        // is under the old name.
        EXPECT_EQ(result == 0, !QFileInfo::exists(source)) << result;
        EXPECT_EQ(result == 0, stayed == 0) << result;
        if (!c.writerThread) {
            EXPECT_EQ(result, ENOTEMPTY);
        }
    }
}

TEST(UndoDisk, AFileWrittenToWhileItMovesToAnotherFileSystemStays)
{
    // A line appended while the file's content crosses is not in the copy: the file stays, with
    // it, and the move fails.
    const struct {
        const char* why;
        const char* from;
        const char* to;
        const char* logAt;   // where the log would have arrived
    } cases[] = {
        {"the file itself", "src/growing.log", "moved.log", "moved.log"},
        {"in a folder", "src", "moved", "moved/growing.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir place;
        testsupport::TreeBuilder tree(place.path());
        tree.file("src/growing.log", "first lines\n").file("src/other", "o");
        const QByteArray log = plat::encodePath(tree.path("src/growing.log"));
        int appended = 0;
        testsupport::CrossDevice other({}, [&](const QByteArray& source) {
            if (source.endsWith("growing.log") && appended++ == 0) {
                const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                EXPECT_EQ(::write(fd, "last line\n", 10), 10);
                ::close(fd);
            }
        });
        RealUndoDisk disk;
        EXPECT_EQ(disk.MoveNoReplace(tree.path(QString::fromLatin1(c.from)), tree.path(QString::fromLatin1(c.to))),
                  kSourceChangedError);
        EXPECT_EQ(appended, 1);
        EXPECT_EQ(tree.read("src/growing.log"), QByteArray("first lines\nlast line\n"));
        EXPECT_EQ(disk.Kind(tree.path(QString::fromLatin1(c.logAt))), -1) << "no copy without the last line";
    }
}

}   // namespace
