// Saves of one side after random edits, with random things done to the file between the load
// and the save: moved away and another file put in its place, a link planted at its name
// (leading outside or nowhere), removed, cut short, extended, written in place, or its folder
// made read-only. Whatever happens, every file in the folder holds exactly what it held before
// the save, except the one file a successful save replaced, which holds exactly the edited
// bytes; the outside file changes only when the user agreed to replace it; no temporary file
// stays; and the side is unmodified exactly when it was saved.
// ZANDREL_BRISNAL_SEQUENCES=<n> runs more sequences, ZANDREL_BRISNAL_SEED=<n> one of them alone.
#include "brisnal/core/HexPair.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/WithoutRootFileAccess.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDirIterator>
#include <QtCore/QMap>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisnal {
namespace {

QByteArray Enc(const QString& path)
{
    return plat::encodePath(path);
}

QByteArray ReadFile(const QString& path)
{
    PieceBuffer buffer;
    if (!buffer.OpenFile(path))
        return "<unreadable>";
    return buffer.Bytes(0, buffer.size());
}

/// Every entry below folder: a link by its text, a file by its content.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        if (::lstat(Enc(path).constData(), &status) != 0)
            continue;
        const QString name = path.mid(folder.size() + 1);
        if (S_ISLNK(status.st_mode)) {
            char text[4096];
            const ssize_t n = ::readlink(Enc(path).constData(), text, sizeof text);
            out.insert(name, "link:" + QByteArray(text, qsizetype(std::max<ssize_t>(n, 0))));
        } else if (S_ISREG(status.st_mode)) {
            out.insert(name, "file:" + ReadFile(path));
        }
    }
    return out;
}

/// A file of random bytes; now and then a large one with holes.
QByteArray RandomContent(QRandomGenerator& random, bool& sparse)
{
    sparse = random.bounded(4) == 0;
    const qsizetype size = sparse ? qsizetype(2 << 20) + qsizetype(random.bounded(70000))
                                  : qsizetype(random.bounded(3000));
    QByteArray bytes(size, '\0');
    if (sparse) {
        for (int chunk = 0; chunk < 3; ++chunk) {
            const qsizetype at = qsizetype(random.bounded(quint32(size)));
            for (qsizetype i = at; i < std::min(size, at + 5000); ++i)
                bytes[i] = char(random.bounded(256));
        }
    } else {
        for (char& b : bytes)
            b = char(random.bounded(256));
    }
    return bytes;
}

/// Writes bytes as a sparse file: runs of zeros of a block or more stay holes.
void WriteSparseFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(Enc(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    constexpr qsizetype kBlock = 4096;
    for (qsizetype at = 0; at < bytes.size(); at += kBlock) {
        const QByteArray block = bytes.mid(at, kBlock);
        if (block.count('\0') != block.size()) {
            ASSERT_EQ(::pwrite(fd, block.constData(), size_t(block.size()), at), block.size());
        }
    }
    ASSERT_EQ(::ftruncate(fd, bytes.size()), 0);
    ::close(fd);
}

void Edit(QRandomGenerator& random, PieceBuffer& buffer, QByteArray& model)
{
    for (int n = 1 + int(random.bounded(5)); n > 0; --n) {
        const qint64 at = qint64(random.bounded(quint32(model.size() + 1)));
        switch (random.bounded(3)) {
        case 0:
            if (at < model.size()) {
                const char byte = char(random.bounded(256));
                buffer.Overwrite(at, static_cast<unsigned char>(byte));
                model[at] = byte;
            }
            break;
        case 1: {
            QByteArray bytes(1 + int(random.bounded(40)), '\0');
            for (char& b : bytes)
                b = char(random.bounded(256));
            buffer.Insert(at, bytes);
            model.insert(at, bytes);
            break;
        }
        default: {
            const qint64 count = 1 + qint64(random.bounded(300));
            buffer.Remove(at, count);
            if (at < model.size())
                model.remove(at, std::min<qint64>(count, model.size() - at));
            break;
        }
        }
    }
}

enum class Fault { None, Swapped, LinkOutside, LinkNowhere, Removed, Cut, Extended, WrittenInPlace, ReadOnlyFolder };
constexpr int kFaults = 9;

const char* FaultName(Fault fault)
{
    static const char* const names[] = {"none", "swapped", "link outside", "link nowhere", "removed",
                                        "cut", "extended", "written in place", "read-only folder"};
    return names[int(fault)];
}

void RunSequence(quint32 seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    testsupport::TempDir dir;
    QDir().mkpath(dir.file("work"));
    QDir().mkpath(dir.file("outside"));
    const QString path = dir.file("work/s.bin");
    const QString outside = dir.file("outside/secret");
    testsupport::writeFile(outside, "secret");

    bool sparse = false;
    QByteArray model = RandomContent(random, sparse);
    sparse ? WriteSparseFile(path, model) : testsupport::writeFile(path, model);
    HexPair pair;
    ASSERT_TRUE(pair.LoadSide(kLeft, path));

    for (int step = 0; step < 6; ++step) {
        Edit(random, pair.Buffer(kLeft), model);
        pair.SetModified(kLeft, true);
        const Fault fault = Fault(random.bounded(kFaults));
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << FaultName(fault));
        QByteArray onDisk = ReadFile(path);
        switch (fault) {
        case Fault::None:
        case Fault::ReadOnlyFolder:
            break;
        case Fault::Swapped:
            ::unlink(Enc(path + ".old").constData());
            ASSERT_EQ(::rename(Enc(path).constData(), Enc(path + ".old").constData()), 0);
            testsupport::writeFile(path, "put in its place");
            break;
        case Fault::LinkOutside:
        case Fault::LinkNowhere:
            ::unlink(Enc(path + ".old").constData());
            ASSERT_EQ(::rename(Enc(path).constData(), Enc(path + ".old").constData()), 0);
            ASSERT_EQ(::symlink(Enc(fault == Fault::LinkOutside ? outside : outside + ".none").constData(),
                                Enc(path).constData()),
                      0);
            break;
        case Fault::Removed:
            ASSERT_EQ(::unlink(Enc(path).constData()), 0);
            break;
        case Fault::Cut:
            ASSERT_EQ(::truncate(Enc(path).constData(), off_t(random.bounded(quint32(onDisk.size() + 1)))), 0);
            if (ReadFile(path).size() == onDisk.size()) {
                ASSERT_EQ(::truncate(Enc(path).constData(), off_t(onDisk.size() + 1)), 0);
            }
            break;
        case Fault::Extended: {
            const int fd = ::open(Enc(path).constData(), O_WRONLY | O_APPEND);
            ASSERT_EQ(::write(fd, "tail", 4), 4);
            ::close(fd);
            break;
        }
        case Fault::WrittenInPlace: {
            // Another program's write, dated so that it shows even within the clock's tick.
            const int fd = ::open(Enc(path).constData(), O_WRONLY);
            if (!onDisk.isEmpty()) {
                ASSERT_EQ(::pwrite(fd, "w", 1, off_t(random.bounded(quint32(onDisk.size())))), 1);
            }
            const timespec times[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
            ASSERT_EQ(::futimens(fd, times), 0);
            ::close(fd);
            break;
        }
        }
        const QMap<QString, QByteArray> before = Snapshot(dir.path());
        // A side that no longer holds any byte of the loaded file loses nothing by its change.
        bool fromFile = false;
        for (const PieceBuffer::Extent& e : pair.Buffer(kLeft).Extents())
            fromFile = fromFile || e.fileOffset >= 0;

        QString text;
        SaveResult result;
        bool agreed = false;
        if (fault == Fault::ReadOnlyFolder) {
            ASSERT_EQ(::chmod(Enc(dir.file("work")).constData(), 0555), 0);
            {
                testsupport::WithoutRootFileAccess asUser;
                result = pair.SaveSide(kLeft, &text);
            }
            ::chmod(Enc(dir.file("work")).constData(), 0755);
        } else {
            result = pair.SaveSide(kLeft, &text);
            if (result == SaveResult::NotTheLoadedFile && random.bounded(2) == 0) {
                agreed = true;
                result = pair.SaveSide(kLeft, &text, true);
            }
        }

        SaveResult wanted = SaveResult::Saved;
        if (fault == Fault::Cut || fault == Fault::Extended || fault == Fault::WrittenInPlace)
            wanted = SaveResult::SourceChanged;
        else if (fault == Fault::ReadOnlyFolder)
            wanted = SaveResult::Failed;
        else if (fault != Fault::None && !agreed)
            wanted = SaveResult::NotTheLoadedFile;
        if (wanted == SaveResult::SourceChanged && !fromFile)
            wanted = SaveResult::Saved;
        ASSERT_EQ(int(result), int(wanted)) << qPrintable(text);

        QMap<QString, QByteArray> expected = before;
        if (result == SaveResult::Saved) {
            const QString replaced = fault == Fault::LinkOutside ? QStringLiteral("outside/secret") : QStringLiteral("work/s.bin");
            expected.insert(replaced, "file:" + model);
            EXPECT_FALSE(pair.IsModified(kLeft));
            EXPECT_EQ(pair.Buffer(kLeft).Bytes(0, pair.Buffer(kLeft).size()), model);
        } else {
            EXPECT_TRUE(pair.IsModified(kLeft));
        }
        const QMap<QString, QByteArray> after = Snapshot(dir.path());
        EXPECT_EQ(after.keys(), expected.keys()) << "nothing added or left behind";
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_TRUE(after.value(it.key()) == it.value()) << qPrintable(it.key());
        if (::testing::Test::HasFailure())
            return;

        if (result != SaveResult::Saved || fault == Fault::LinkOutside) {
            // Start again from a plain file at the name, as a user who opens the file again.
            ::unlink(Enc(path).constData());
            model = RandomContent(random, sparse);
            sparse ? WriteSparseFile(path, model) : testsupport::writeFile(path, model);
            ASSERT_TRUE(pair.LoadSide(kLeft, path));
        }
    }
}

TEST(HexSavePropertyTest, SavesWithTheFileChangedBetweenLoadAndSave)
{
    const QByteArray only = qgetenv("ZANDREL_BRISNAL_SEED");
    if (!only.isEmpty()) {
        RunSequence(quint32(only.toUInt()));
        return;
    }
    const int sequences = qEnvironmentVariableIsSet("ZANDREL_BRISNAL_SEQUENCES")
                              ? qEnvironmentVariableIntValue("ZANDREL_BRISNAL_SEQUENCES")
                              : 40;
    for (int seed = 1; seed <= sequences && !::testing::Test::HasFailure(); ++seed)
        RunSequence(quint32(seed));
}

} // namespace
} // namespace brisnal
