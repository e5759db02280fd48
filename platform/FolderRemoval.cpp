/*
 * Removes trees depth first with a loop instead of recursion. removeTreeAt() opens the folder
 * through openFolderToEmpty(), has removeFolderContents() empty it and then removes it by name.
 * Inside the loop, pending runs parallel to the cursor's levels: it grows with a successful
 * enter() and shrinks with leave(), so its last list belongs to the current folder. An entry that
 * cannot be removed is reported and passed over, while a failed way back up ends the walk.
 */
#include "platform/FolderRemoval.h"

#include "platform/FolderCursor.h"
#include "platform/FolderReader.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

struct Entry {
    QByteArray name;
    bool isFolder;
};

// A folder whose own bits keep its owner from listing or emptying it gets them.
void makeEmptiable(int folderFd)
{
    struct stat st;
    // Only the owner's bits are added: 0555 becomes 0755. A failed change is ignored here and
    // shows up when an entry cannot be listed or removed.
    if (::fstat(folderFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folderFd, (st.st_mode & 07777) | S_IRWXU);
}

// The entries of the open folder; false (errno in error) when the listing failed.
bool listFolder(int folderFd, std::vector<Entry>& entries, int& error)
{
    FolderReader reader = FolderReader::ofDescriptor(folderFd);
    if (!reader.isOpen()) {
        error = reader.openError();
        return false;
    }
    // The whole listing is copied before anything is removed, since d is valid only until the next
    // call. Entries whose type cannot be found out are left out.
    while (const dirent* d = reader.next()) {
        const int folder = reader.isFolder(d);
        if (folder >= 0)
            entries.push_back({QByteArray(d->d_name), folder == 1});
    }
    error = reader.readError();
    return error == 0;
}

} // namespace

int openFolderToEmpty(int folderFd, const char* name)
{
    int fd = openFolderNoFollow(folderFd, name);
    if (fd < 0 && errno == EACCES) {
        struct stat st;
        // Opening for listing needs the read bit, so a folder with mode 0311 is set to 0711 and
        // tried once more. Otherwise EACCES is put back, as these calls may have overwritten
        // errno.
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
            && ::fchmodat(folderFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0)
            fd = openFolderNoFollow(folderFd, name);
        else
            errno = EACCES;
    }
    return fd;
}

bool removeFolderContents(int folderFd, const RemovalFailure& onFailure)
{
    FolderCursor cursor;
    const auto fail = [&](int error, const QByteArray& name) {
        if (onFailure)
            onFailure(error, cursor.relativePath(name));
    };
    // What is left to remove, per level of the cursor.
    std::vector<std::vector<Entry>> pending(1);
    int error = cursor.start(UniqueFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)));
    if (error == 0) {
        makeEmptiable(cursor.fd());
        listFolder(cursor.fd(), pending.back(), error);
    }
    if (error != 0) {
        fail(error, {});
        // A listing that broke off may still have given names; those are removed, but the result
        // stays false.
        if (pending.back().empty())
            return false;
    }
    bool complete = error == 0;
    for (;;) {
        std::vector<Entry>& entries = pending.back();
        if (!entries.empty()) {
            const Entry entry = std::move(entries.back());
            entries.pop_back();
            if (entry.isFolder) {
                UniqueFd sub(openFolderToEmpty(cursor.fd(), entry.name.constData()));
                if (sub.get() >= 0) {
                    error = cursor.enter(std::move(sub), entry.name);
                    if (error == 0) {
                        makeEmptiable(cursor.fd());
                        // This may move the outer vector's lists, so the reference entries must
                        // not be used after it; the next round takes it afresh.
                        pending.emplace_back();
                        if (!listFolder(cursor.fd(), pending.back(), error)) {
                            complete = false;
                            fail(error, {});
                        }
                    } else {
                        complete = false;
                        fail(error, entry.name);
                    }
                    continue;
                }
                if (errno != ENOTDIR && errno != ELOOP) {
                    if (errno != ENOENT) {
                        complete = false;
                        fail(errno, entry.name);
                    }
                    continue;
                }
                // Replaced by a file or a link since the listing: removed as what it is now.
            }
            if (::unlinkat(cursor.fd(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
                complete = false;
                fail(errno, entry.name);
            }
            continue;
        }
        if (cursor.depth() == 0)
            break;
        // Back up to the parent, which must still be the folder the walk came from.
        const QByteArray name = cursor.name();
        // The name was copied first because leave() pops the level that holds it. Without a
        // confirmed parent, removing by name could hit another folder, so the walk stops.
        if ((error = cursor.leave()) != 0) {
            fail(error, {});
            return false;
        }
        pending.pop_back();
        // A folder that still holds something fails here too: if a/b/f cannot be removed, a/b/f,
        // a/b and a are each reported.
        if (::unlinkat(cursor.fd(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            complete = false;
            fail(errno, name);
        }
    }
    return complete;
}

int removeTreeAt(int folderFd, const char* name, const RemovalFailure& onFailure)
{
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        const UniqueFd folder(openFolderToEmpty(folderFd, name));
        if (folder.get() < 0)
            return errno;
        // The result can be ignored: whatever is left makes the removal below fail, and that errno
        // is returned.
        removeFolderContents(folder.get(), onFailure);
    }
    return ::unlinkat(folderFd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

} // namespace plat
