/*
 * Makes the entries of a test's folder tree and reads them back, with system calls on the disk or
 * through a TreeTarget when one was given. Each building call joins its relative path to the root,
 * takes one of the two ways and returns the builder, so a chain goes on after a failure that was
 * recorded. Files and links get their parent folders first, while mtime and mode need an entry
 * that is already there. Adding an entry to a folder on the disk changes that folder's
 * modification time, so a folder's mtime is set after its contents are made.
 */
#include "testsupport/TreeBuilder.h"

#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

QString TreeBuilder::path(const QString& relative) const
{
    return relative.isEmpty() ? m_root : m_root + u'/' + relative;
}

static bool makeParentOnDisk(const QString& full)
{
    const QString parent = plat::parentPath(full);
    if (parent.isEmpty() || plat::makeFolderPath(parent))
        return true;
    ADD_FAILURE() << "cannot make folder " << qPrintable(parent) << ": " << std::strerror(errno);
    return false;
}

// Opens path for writing from its start, emptied; -1 (with a test failure) when it cannot.
static plat::UniqueFd openForWriting(const QString& path)
{
    // The umask takes its bits from 0666 for a new file; a file already there keeps its mode and
    // only loses its content.
    plat::UniqueFd fd(::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        ADD_FAILURE() << "cannot write " << qPrintable(path) << ": " << std::strerror(errno);
    return fd;
}

void writeFile(const QString& path, const QByteArray& content)
{
    // The failure is already recorded there, as it is by openForWriting, so this returns without a
    // second message.
    if (!makeParentOnDisk(path))
        return;
    const plat::UniqueFd fd = openForWriting(path);
    if (fd.get() >= 0 && plat::writeToDescriptor(fd.get(), content.constData(), content.size()) != 0)
        ADD_FAILURE() << "cannot write " << qPrintable(path) << ": " << std::strerror(errno);
}

QByteArray readFile(const QString& path)
{
    return readFile(path, QByteArray());
}

QByteArray readFile(const QString& path, const QByteArray& whenUnreadable)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang the test.
    const plat::UniqueFd fd(::open(plat::encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QByteArray content;
    if (fd.get() < 0 || plat::readFromDescriptor(fd.get(), -1, content) != 0)
        return whenUnreadable;
    return content;
}

bool TreeBuilder::makeParent(const QString& full) const
{
    if (!m_target)
        return makeParentOnDisk(full);
    const QString parent = plat::parentPath(full);
    if (parent.isEmpty() || m_target->makeFolders(parent))
        return true;
    ADD_FAILURE() << "cannot make folder " << qPrintable(parent);
    return false;
}

TreeBuilder& TreeBuilder::file(const QString& relative, const QByteArray& content)
{
    if (!m_target) {
        writeFile(path(relative), content);
    } else if (makeParent(path(relative)) && !m_target->writeFile(path(relative), content)) {
        ADD_FAILURE() << "cannot write " << qPrintable(path(relative));
    }
    return *this;
}

// A xorshift generator keeping the low byte of each state: the same seed gives the same bytes, and
// a shorter pattern is the beginning of a longer one. The seed is multiplied modulo 2^32, so
// negative seeds work too.
QByteArray TreeBuilder::pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u ^ static_cast<quint32>(seed * 2654435761u);
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state & 0xff);
    }
    return bytes;
}

TreeBuilder& TreeBuilder::sizedFile(const QString& relative, qint64 size, int seed)
{
    const QString full = path(relative);
    // A target takes the content in one piece, so the whole file is put together in memory, by the
    // same steps as on the disk below, to give equal bytes both ways.
    if (m_target) {
        QByteArray content;
        content.reserve(size);
        const qint64 chunk = 1 << 20;
        // The 7 spare bytes leave room for the largest shift: a full chunk taken from offset 6
        // ends at chunk + 6, still inside the block.
        const QByteArray block = pattern(chunk + 7, seed);
        for (qint64 done = 0, index = 0; done < size; ++index) {
            const qint64 n = qMin(chunk, size - done);
            content.append(block.constData() + index % 7, n);
            done += n;
        }
        return file(relative, content);
    }
    if (!makeParent(full))
        return *this;
    const plat::UniqueFd fd = openForWriting(full);
    if (fd.get() < 0)
        return *this;
    // Only one block is held in memory, whatever the size. A file of 2.5 MiB is written as 1 MiB
    // from offset 0, 1 MiB from offset 1 and 0.5 MiB from offset 2. Up to 1 MiB the file equals
    // pattern(size, seed); beyond that the block starts again, shifted.
    const qint64 chunk = 1 << 20;
    const QByteArray block = pattern(chunk + 7, seed);
    // Each megabyte starts (index mod 7) bytes into the block, so a big file is no simple repeat.
    for (qint64 done = 0, index = 0; done < size; ++index) {
        const qint64 n = qMin(chunk, size - done);
        const qint64 offset = index % 7;
        if (plat::writeToDescriptor(fd.get(), block.constData() + offset, n) != 0) {
            ADD_FAILURE() << "short write to " << qPrintable(full);
            break;
        }
        done += n;
    }
    return *this;
}

TreeBuilder& TreeBuilder::folder(const QString& relative)
{
    if (m_target) {
        if (!m_target->makeFolders(path(relative)))
            ADD_FAILURE() << "cannot make folder " << qPrintable(path(relative));
        return *this;
    }
    if (!plat::makeFolderPath(path(relative)))
        ADD_FAILURE() << "cannot make folder " << qPrintable(path(relative)) << ": " << std::strerror(errno);
    return *this;
}

TreeBuilder& TreeBuilder::symlink(const QString& relative, const QString& target)
{
    const QString full = path(relative);
    if (!makeParent(full))
        return *this;
    if (m_target) {
        if (!m_target->makeSymlink(full, target))
            ADD_FAILURE() << "cannot link " << qPrintable(full);
        return *this;
    }
    // The target is neither resolved nor checked, so a dangling link can be made.
    if (::symlink(plat::encodePath(target).constData(), plat::encodePath(full).constData()) != 0)
        ADD_FAILURE() << "cannot link " << qPrintable(full) << ": " << std::strerror(errno);
    return *this;
}

TreeBuilder& TreeBuilder::mtime(const QString& relative, qint64 unixSeconds)
{
    if (m_target) {
        if (!m_target->setTimes(path(relative), unixSeconds))
            ADD_FAILURE() << "cannot set time of " << qPrintable(path(relative));
        return *this;
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = unixSeconds;
    // Whole seconds only, so that the time does not carry a fraction the caller did not give.
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, plat::encodePath(path(relative)).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "cannot set time of " << qPrintable(path(relative)) << ": " << std::strerror(errno);
    return *this;
}

TreeBuilder& TreeBuilder::mtime(const QString& relative, const QDateTime& when)
{
    return mtime(relative, when.toSecsSinceEpoch());
}

TreeBuilder& TreeBuilder::mode(const QString& relative, unsigned int mode)
{
    if (m_target) {
        if (!m_target->setMode(path(relative), mode))
            ADD_FAILURE() << "cannot chmod " << qPrintable(path(relative));
        return *this;
    }
    // Unlike mtime, chmod follows a link and changes what it points to. The umask plays no part,
    // so the mode is set as given.
    if (::chmod(plat::encodePath(path(relative)).constData(), mode) != 0)
        ADD_FAILURE() << "cannot chmod " << qPrintable(path(relative)) << ": " << std::strerror(errno);
    return *this;
}

QByteArray TreeBuilder::read(const QString& relative) const
{
    return m_target ? m_target->readFile(path(relative)) : readFile(path(relative));
}

} // namespace testsupport
