#include "Common/files/TreeTransfer.h"

#include "Common/files/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Permission bits and times of a copied or moved folder, set once its content is in (adding
// entries changes a folder's time; a read-only mode would refuse them).
void KeepFolderAttributes(int targetFd, const struct stat& source)
{
    ::fchmod(targetFd, source.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(targetFd, times);
}


namespace {
// Files handed to the copy threads before the walk waits for them: enough to keep the threads
// busy, few enough that the progress told stays close to the copy.
constexpr size_t kQueuedCopies = 64;
} // namespace

void TreeTransfer::queueCopy(const DirEntry& entry)
{
    if (m_queued.size() == kQueuedCopies)
        finishQueuedCopies();
    m_queued.push_back({entry, 0});
    QueuedCopy* queued = &m_queued.back();
    const int sourceFd = m_source.fd(), targetFd = m_target.fd();
    m_pool->Submit([queued, sourceFd, targetFd] {
        queued->error = CopyEntryReplacingAt(sourceFd, queued->entry.name, targetFd, queued->entry.name);
    });
}

void TreeTransfer::finishQueuedCopies()
{
    if (m_queued.empty())
        return;
    m_pool->WaitAll();
    for (const QueuedCopy& queued : m_queued) {
        if (queued.error == 0) {
            ++copied;
            afterParallelCopy(queued.entry);
        } else {
            fail(queued.error, sourcePath(queued.entry.name));
        }
    }
    m_queued.clear();
}

void TreeTransfer::list(Level& level)
{
    std::vector<DirEntryFailure> unreadable;
    if (const int err = ReadDirEntriesAt(m_source.fd(), level.entries, nullptr, &unreadable))
        fail(err, sourcePath({}));
    // An entry whose status cannot be read would otherwise be left out of a copy that calls
    // itself complete.
    for (const DirEntryFailure& entry : unreadable)
        fail(entry.error, sourcePath(entry.name));
}

bool TreeTransfer::enterFolder(const DirEntry& entry)
{
    // Private while it fills; it gets the source's bits at the end. A name taken by a file or a
    // link at the target stops this folder: nothing is written through a link.
    bool created = ::mkdirat(m_target.fd(), entry.name.constData(), 0700) == 0;
    if (!created && errno != EEXIST) {
        fail(errno, targetPath(entry.name));
        return false;
    }
    if (const int err = m_target.enter(entry.name)) {
        fail(err == ELOOP ? EEXIST : err, targetPath(entry.name));
        if (created)
            ::unlinkat(m_target.fd(), entry.name.constData(), AT_REMOVEDIR);
        return false;
    }
    if (const int err = m_source.enter(entry.name)) {
        fail(err, sourcePath(entry.name));
        if (m_target.leave() != 0) {
            stop();
            return false;
        }
        if (created)
            ::unlinkat(m_target.fd(), entry.name.constData(), AT_REMOVEDIR);
        return false;
    }
    ++copied;
    m_levels.push_back({{}, 0, created, entry.st});
    list(m_levels.back());
    return true;
}

bool TreeTransfer::leaveFolder()
{
    const Level& level = m_levels.back();
    if (level.created)
        KeepFolderAttributes(m_target.fd(), level.sourceStat);
    const QByteArray name = m_source.name();
    const int sourceErr = m_source.leave(), targetErr = m_target.leave();
    if (sourceErr || targetErr) {
        // Moved away meanwhile: the walk cannot know where it stands any more.
        fail(sourceErr ? sourceErr : targetErr, sourceErr ? sourcePath(name) : targetPath(name));
        return false;
    }
    m_levels.pop_back();
    if (m_mode == Mode::Move && ::unlinkat(m_source.fd(), name.constData(), AT_REMOVEDIR) != 0)
        fail(errno, sourcePath(name));
    return true;
}

int TreeTransfer::transfer(const DirEntry& entry)
{
    if (m_mode == Mode::Move)
        return MoveEntryReplacingAt(m_source.fd(), entry.name, m_target.fd(), entry.name);
    return CopyEntryReplacingAt(m_source.fd(), entry.name, m_target.fd(), entry.name);
}

void TreeTransfer::run(plat::UniqueFd source, plat::UniqueFd target)
{
    if (const int err = m_source.start(std::move(source))) {
        fail(err, m_sourceRoot);
        return;
    }
    if (const int err = m_target.start(std::move(target))) {
        fail(err, m_targetRoot);
        return;
    }
    if (m_mode == Mode::Copy && copyThreads() > 1) {
        m_pool = std::make_unique<WorkerPool>(copyThreads(), WorkerPool::Order::OldestFirst);
        m_queued.reserve(kQueuedCopies);
    }
    m_levels.push_back({});
    list(m_levels.back());
    for (;;) {
        Level& level = m_levels.back();
        if (m_stopped) {
            for (const Level& l : m_levels)
                if (l.next < l.entries.size())
                    stoppedEarly = true;
            for (Level& l : m_levels)
                l.next = l.entries.size();
        }
        if (level.next >= level.entries.size()) {
            finishQueuedCopies();
            if (m_levels.size() == 1 || !leaveFolder())
                return;
            continue;
        }
        const DirEntry& entry = level.entries[level.next++];
        if (!wanted(entry))
            continue;
        if (entry.isFolder()) {
            finishQueuedCopies();
            enterFolder(entry);
            continue;
        }
        int err = 0;
        if (m_pool && S_ISREG(entry.st.st_mode) && entry.st.st_size <= kParallelCopyMax) {
            err = beforeParallelCopy(entry);
            if (err == 0)
                queueCopy(entry);
        } else {
            finishQueuedCopies();
            err = transfer(entry);
            if (err == 0)
                ++copied;
        }
        if (err == ECANCELED)
            stoppedEarly = true, stop();
        else if (err != 0)
            fail(err, sourcePath(entry.name));
        if (stopRequested())
            stop();
    }
}

// The folder at path (lexically normal, absolute), opened without following a link at it;
// with parents, missing folders above and at it are created first. created tells whether it
// is new.
plat::UniqueFd OpenTargetFolder(const QByteArray& path, bool& created, int& error)
{
    created = false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (::lstat(path.constData(), &st) == 0) {
            error = EEXIST;   // a file, or a link that would lead the copy elsewhere
            return plat::UniqueFd();
        }
        if (!plat::makeFolderPath(plat::decodePath(path))) {
            error = errno != 0 ? errno : EACCES;
            return plat::UniqueFd();
        }
        created = true;
    }
    plat::UniqueFd fd(plat::openFolderNoFollow(AT_FDCWD, path.constData()));
    if (fd.get() < 0)
        error = errno == ELOOP ? EEXIST : errno;
    return fd;
}

