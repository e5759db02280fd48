#pragma once
// The calls through which a replace changes the disk, each on a name in a folder held open
// (platform/HeldFolder.h, the suite's one way to the disk): a path is never resolved from the
// root again between the read of a file, the check before its rename and the rename itself, and
// no folder below the one given is ever reached through a symbolic link. A folder swapped for a
// link meanwhile therefore fails the open (ELOOP or ENOTDIR) instead of leading elsewhere, and a
// folder moved away meanwhile is still the one that was read.
//
// The local disk is ReplaceDisk::Local(); a test derives from ReplaceDisk to make a call fail or
// to act between two calls (another program's write, a kill). Every int result is 0 or an errno.
#include "platform/HeldFolder.h"
#include "platform/PartFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <sys/stat.h>

namespace pellusk {

class ReplaceDisk {
public:
    virtual ~ReplaceDisk() = default;
    /// The local disk.
    static ReplaceDisk& Local();

    /// The folder at relative below folder ("/" between names), the ones missing on the way
    /// made, never through a link (ELOOP or ENOTDIR where one stands).
    virtual int MakeFolders(const plat::HeldFolder& folder, const QString& relative, plat::HeldFolder& out);
    /// The status of name in folder, a link not followed.
    virtual int Stamp(const plat::HeldFolder& folder, const QByteArray& name, struct stat& st);

    /// Removes the part files that killed writers left in folder (PartFile.h): once a run, before
    /// its first part file there.
    virtual void RemoveStaleParts(const plat::HeldFolder& folder);
    /// A new part file in folder (PartFile.h: made exclusively, marked as the suite's, held while
    /// it lives), the folder's stale ones removed already (RemoveStaleParts).
    virtual int CreatePart(const plat::HeldFolder& folder, plat::PartFile& part);
    /// Writes all of bytes into the part, which holds nothing yet. A write that finds the disk
    /// full is made once more when files replaced before had their room still to free (their
    /// closes on the closing threads, platform/base/LateClose.h).
    virtual int WritePart(plat::PartFile& part, const QByteArray& bytes);
    /// Gives the part the permission bits mode and, when timesNs is given, the access and
    /// modification times timesNs[0] and [1] (Unix time in nanoseconds). Nothing is synced.
    virtual int FinishPart(plat::PartFile& part, mode_t mode, const std::int64_t* timesNs);

    /// Everything written so far to the file system that folder lies on reaches the disk: the
    /// data of every part and the entries made (one syncfs).
    virtual int SyncFileSystem(const plat::HeldFolder& folder);
    /// Renames from over to in folder, in one step that leaves to either old or new. With
    /// noReplace, EEXIST when to exists (nothing changed).
    virtual int Rename(const plat::HeldFolder& folder, const QByteArray& from, const QByteArray& to, bool noReplace);
};

} // namespace pellusk
