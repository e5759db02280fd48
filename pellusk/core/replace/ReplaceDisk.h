#pragma once
// The calls through which a replace changes the disk, each on a name in a folder held open: a
// path is never resolved from the root again between the read of a file, the check before its
// rename and the rename itself, and no folder is ever reached through a symbolic link (every
// folder below the one given is opened with O_NOFOLLOW | O_DIRECTORY). A folder swapped for a
// link meanwhile therefore fails the open (ELOOP or ENOTDIR) instead of leading elsewhere, and a
// folder moved away meanwhile is still the one that was read.
//
// The local disk is ReplaceDisk::Local(); a test derives from ReplaceDisk to make a call fail or
// to act between two calls (another program's write, a kill). Every int result is 0 or an errno.
#include "platform/PartFile.h"
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <sys/stat.h>

namespace pellusk {

/// A folder held open, with its path for messages (never opened again by it).
struct HeldFolder {
    plat::UniqueFd fd;
    QString path;
    dev_t device = 0;   ///< the file system it lies on
    /// The path of name in this folder, for messages.
    QString PathOf(const QByteArray& name) const;
};

class ReplaceDisk {
public:
    virtual ~ReplaceDisk() = default;
    /// The local disk.
    static ReplaceDisk& Local();

    /// Opens the folder at path as given (a link on the way, and at its end, is followed: the
    /// user named it). The status of the folder goes into out.device.
    virtual int OpenGivenFolder(const QString& path, HeldFolder& out);
    /// Opens the sub-folder name of folder, never through a link: ELOOP or ENOTDIR when name is
    /// a link or no folder.
    virtual int OpenFolder(const HeldFolder& folder, const QByteArray& name, HeldFolder& out);
    /// Makes the sub-folder name of folder (EEXIST when something has that name).
    virtual int MakeFolder(const HeldFolder& folder, const QByteArray& name);
    /// The status of name in folder, a link not followed.
    virtual int Stamp(const HeldFolder& folder, const QByteArray& name, struct stat& st);

    /// A new part file in folder (platform/PartFile.h: made exclusively, held while it lives).
    virtual int CreatePart(const HeldFolder& folder, plat::PartFile& part);
    /// Writes all of bytes into the part, which holds nothing yet. A write that finds the disk
    /// full is made once more when files replaced before had their room still to free (their
    /// closes on the closing threads, platform/base/LateClose.h).
    virtual int WritePart(plat::PartFile& part, const QByteArray& bytes);
    /// Gives the part the permission bits mode and, when timesNs is given, the access and
    /// modification times timesNs[0] and [1] (Unix time in nanoseconds). Nothing is synced.
    virtual int FinishPart(plat::PartFile& part, mode_t mode, const std::int64_t* timesNs);
    /// Everything written so far to the file system that folder lies on reaches the disk: the
    /// data of every part and the entries made (one syncfs).
    virtual int SyncFileSystem(const HeldFolder& folder);
    /// Renames from over to in folder, in one step that leaves to either old or new. With
    /// noReplace, EEXIST when to exists (nothing changed).
    virtual int Rename(const HeldFolder& folder, const QByteArray& from, const QByteArray& to, bool noReplace);
};

/// Opens the folder reached from start by names (one name a level), making the ones that are
/// missing, never through a link: 0 or the errno, and errorText names the folder that failed.
int OpenFolderBelow(ReplaceDisk& disk, const HeldFolder& start, const QList<QByteArray>& names, HeldFolder& out,
                    QString* errorText);

} // namespace pellusk
