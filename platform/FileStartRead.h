#pragma once
// Reading the start of many small files at the rate a folder compare needs them. Where the
// kernel offers a submission ring (io_uring), the open, the read and the close of a file go to
// it as one request from a ring of the calling thread's own, and the file never takes a slot in
// the process's descriptor table: every open and close of the table is done under one lock,
// which the threads of a compare would otherwise take in turn for every file, and three system
// calls become one. Where no ring is to be had (an old kernel, a sandbox that forbids rings), the
// caller goes its usual way.
#include <cstddef>

namespace plat {

/// Reads up to size bytes from the start of the file name in the folder dirFd (a descriptor of
/// the folder, O_PATH will do), in one read, into a buffer of the calling thread's ring: the
/// number of bytes read (fewer than size only where the file ends), or -errno; *data points at
/// the bytes until the thread's next call. The open follows no link at name (-ELOOP), never
/// waits (O_NONBLOCK) and takes no controlling terminal. The kind of the file is not looked at:
/// the caller has listed a regular file of its own under name and takes a result that does not
/// fit what it listed (the file is shorter, or the read failed) for a file that changed, which
/// it then looks at its usual way.
///
/// -ENOSYS: this thread has no ring (none to be had, or turned off); nothing was opened.
long readFileStartAt(int dirFd, const char* name, size_t size, const char** data);

/// Turns the rings of the whole process off (false) or on again; on by default. Tests run the
/// usual path through this.
void setFileStartRingsEnabled(bool enabled);

/// True when the calling thread has a ring (made on the first call if need be).
bool fileStartRingAvailable();

} // namespace plat
