#pragma once
// One folder's entries with their own status, for the walks that must never follow a symbolic
// link below the folder they were given. Names stay in the file system's bytes, so names that
// are not valid UTF-8 are handled like any other.
#include <QtCore/QByteArray>

#include <sys/stat.h>
#include <vector>

namespace plat {
class FolderReader;
}

struct DirEntry {
    QByteArray name;
    struct stat st;   // of the entry itself (a link is described, not followed)
    bool isFolder() const { return S_ISDIR(st.st_mode); }
};

/// The entries of folder but "." and "..", in the order the file system lists them; an entry
/// that vanishes while it is read is left out. followLink: the folder itself may be reached
/// through a link. Returns 0, or the errno of a folder that cannot be read.
int ReadDirEntries(const QByteArray& folder, bool followLink, std::vector<DirEntry>& out);
/// An entry that was listed but whose status could not be read (other than by vanishing).
struct DirEntryFailure {
    QByteArray name;
    int error;
};

/// ReadDirEntries of a folder the caller holds open (the descriptor stays the caller's and is
/// read from its start), so that a walk relative to descriptors never re-resolves a path.
/// sawDotDot (when given) tells whether the listing held "..". unreadable (when given)
/// receives the entries left out because their status could not be read, so that a walk can
/// report them instead of passing over them in silence.
int ReadDirEntriesAt(int folderFd, std::vector<DirEntry>& out, bool* sawDotDot = nullptr,
                     std::vector<DirEntryFailure>* unreadable = nullptr);
/// ReadDirEntriesAt of the folder a reader has just opened, read through that reader: no
/// duplicate descriptor to make and close.
int ReadDirEntriesOf(plat::FolderReader& reader, std::vector<DirEntry>& out, bool* sawDotDot = nullptr);
/// ReadDirEntries without the error: an unreadable folder has no entries.
std::vector<DirEntry> ReadDirEntries(const QByteArray& folder, bool followLink);
/// folder + "/" + name, without doubling a trailing "/".
QByteArray ChildPath(const QByteArray& folder, const QByteArray& name);
