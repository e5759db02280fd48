/*
 * Lists a folder and pairs each name with its own status. The entry points differ in how the
 * reader comes about (opened by path, made from a descriptor, or already open) and then share one
 * loop. Entries are appended to the caller's vector, which is not cleared first, and those read
 * before an error stay in it.
 */
#include "Common/files/DirEntries.h"

#include "platform/FolderReader.h"

#include <cerrno>
#include <fcntl.h>

namespace {

int readAll(plat::FolderReader& reader, std::vector<DirEntry>& out, std::vector<DirEntryFailure>* unreadable = nullptr)
{
    if (!reader.isOpen())
        return reader.openError();
    while (const dirent* d = reader.next()) {
        DirEntry entry;
        entry.name = QByteArray(d->d_name);
        // The lookup goes through the open folder, so renaming that folder meanwhile cannot lead
        // it elsewhere. ENOENT means the entry vanished after it was listed, which is not reported
        // as a failure.
        if (::fstatat(reader.fd(), d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0)
            out.push_back(std::move(entry));
        else if (unreadable && errno != ENOENT)
            unreadable->push_back({std::move(entry.name), errno});
    }
    return reader.readError();
}

} // namespace

int ReadDirEntries(const QByteArray& folder, bool followLink, std::vector<DirEntry>& out)
{
    plat::FolderReader reader(folder, followLink);
    return readAll(reader, out);
}

int ReadDirEntriesAt(int folderFd, std::vector<DirEntry>& out, bool* sawDotDot,
                     std::vector<DirEntryFailure>* unreadable)
{
    plat::FolderReader reader = plat::FolderReader::ofDescriptor(folderFd);
    const int err = readAll(reader, out, unreadable);
    if (sawDotDot)
        *sawDotDot = reader.sawDotDot();
    return err;
}

int ReadDirEntriesOf(plat::FolderReader& reader, std::vector<DirEntry>& out, bool* sawDotDot)
{
    const int err = readAll(reader, out);
    if (sawDotDot)
        *sawDotDot = reader.sawDotDot();
    return err;
}

std::vector<DirEntry> ReadDirEntries(const QByteArray& folder, bool followLink)
{
    std::vector<DirEntry> entries;
    ReadDirEntries(folder, followLink, entries);
    return entries;
}

QByteArray ChildPath(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}
