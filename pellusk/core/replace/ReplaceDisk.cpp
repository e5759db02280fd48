/*
 * Carries out a replace's disk changes through descriptors of open folders and part files, so no
 * call here starts from a full path. Errors travel up as return values: direct system calls hand
 * back errno, the helpers their own result. Nothing but SyncFileSystem forces data to the disk,
 * which leaves the order of writing, syncing and renaming to the caller.
 */
#include "pellusk/core/replace/ReplaceDisk.h"

#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/base/LateClose.h"

#include <cerrno>
#include <unistd.h>

namespace pellusk {

ReplaceDisk& ReplaceDisk::Local()
{
    static ReplaceDisk disk;
    return disk;
}

int ReplaceDisk::MakeFolders(const plat::HeldFolder& folder, const QString& relative, plat::HeldFolder& out)
{
    int error = 0;
    out = relative.isEmpty() ? folder : folder.makeFolders(relative, error);
    return error;
}

int ReplaceDisk::Stamp(const plat::HeldFolder& folder, const QByteArray& name, struct stat& st)
{
    return folder.status(name, st);
}

void ReplaceDisk::RemoveStaleParts(const plat::HeldFolder& folder)
{
    plat::removeStalePartFilesAt(folder.fd());
}

int ReplaceDisk::CreatePart(const plat::HeldFolder& folder, plat::PartFile& part)
{
    return part.createAt(folder.fd(), true);
}

int ReplaceDisk::WritePart(plat::PartFile& part, const QByteArray& bytes)
{
    // Read before the first write, so that a close ending while that write is failing still counts
    // as later than this mark.
    const unsigned long long closedBefore = plat::lateClosesDone();
    int error = part.write(bytes);
    // The files replaced before this one free their room on the closing threads: a disk that
    // seemed full may have room once they are through.
    if ((error == ENOSPC || error == EDQUOT) && plat::waitForLateCloses(closedBefore)) {
        // The failed write may have left some bytes and moved the offset. ftruncate leaves the
        // offset alone: after 4096 bytes written, a retry without lseek would begin at 4096 behind
        // a run of zeros.
        if (::ftruncate(part.fd(), 0) != 0 || ::lseek(part.fd(), 0, SEEK_SET) != 0)
            return errno;
        error = part.write(bytes);
    }
    return error;
}

int ReplaceDisk::FinishPart(plat::PartFile& part, mode_t mode, const std::int64_t* timesNs)
{
    if (::fchmod(part.fd(), mode) != 0)
        return errno;
    if (!timesNs)
        return 0;
    // In futimens order, access then modification; any write after this would move the
    // modification time again.
    const struct timespec times[2] = {plat::timespecOfUnixNanoseconds(timesNs[0]),
                                       plat::timespecOfUnixNanoseconds(timesNs[1])};
    return ::futimens(part.fd(), times) == 0 ? 0 : errno;
}

int ReplaceDisk::SyncFileSystem(const plat::HeldFolder& folder)
{
    return ::syncfs(folder.fd()) == 0 ? 0 : errno;
}

int ReplaceDisk::Rename(const plat::HeldFolder& folder, const QByteArray& from, const QByteArray& to, bool noReplace)
{
    return noReplace ? folder.renameNoReplace(from, folder, to) : folder.renameOver(from, folder, to);
}

} // namespace pellusk
