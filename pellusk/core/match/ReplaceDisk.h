#pragma once
// The steps by which a replace changes the disk, as calls a test can make fail (a full disk, an
// I/O error) or act between (another program removing the file). Local() does them on the disk.
// Every int result is 0 or an errno.
#include "platform/PartFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/stat.h>

namespace pellusk {

class ReplaceDisk {
public:
    virtual ~ReplaceDisk() = default;

    /// The status of path itself (a symbolic link is not followed).
    virtual int Status(const QString& path, struct stat& status);
    /// Makes one folder (mode 0777 less the umask); EEXIST when the name is taken.
    virtual int MakeFolder(const QString& path);
    /// Creates a new empty part file in folder (platform/PartFile.h: exclusively, mode 0600,
    /// held while it lives; stale ones of writers that died are removed first); temp owns it
    /// (and removes it unless released).
    virtual int CreateTemp(const QString& folder, plat::PartFile& temp);
    /// Writes all of bytes to the temporary file.
    virtual int Write(plat::PartFile& temp, const QByteArray& bytes);
    /// Gives the temporary file its permission bits and, when times is given, its access and
    /// modification times ([0] and [1]); then syncs it to the disk (temp still owns the name and
    /// holds the file until it is released).
    virtual int Finish(plat::PartFile& temp, mode_t mode, const struct timespec* times);
    /// Renames from over to, replacing what is there, and syncs the folder.
    virtual int Rename(const QString& from, const QString& to);

    /// The disk itself.
    static ReplaceDisk& Local();
};

} // namespace pellusk
