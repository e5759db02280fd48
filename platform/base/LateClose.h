#pragma once
// Closing a descriptor late, on closing threads of the process's own.
//
// A file replaced by a rename loses its last name there, and the kernel frees its blocks inside
// that rename: for a file of some hundred kilobytes this costs more than copying its
// replacement. A descriptor held on the old file keeps it alive past the rename; closed on a
// background thread, it frees the blocks there, while the caller goes on to the next file. The
// free mostly waits on the disk (on a disk mounted with discard, for the discard of the freed
// range), so several closing threads free several files at once.
// Nothing is kept: the old content is gone from the folder at the rename, and the blocks are
// freed at the latest when the process ends.

namespace plat {

/// Opens the entry name of the folder folderFd (never following a link) for nothing but holding
/// it: -1 when there is none. To be handed to closeLate or closed.
int holdEntryAt(int folderFd, const char* name);

/// Closes fd on a closing thread. At most kLateCloseLimit descriptors wait at a time: past
/// that the call waits until one has been closed, so that a long run of replacements never
/// holds more descriptors than that. fd < 0 is ignored.
void closeLate(int fd);
constexpr int kLateCloseLimit = 64;

/// The number of descriptors closed on the closing threads so far.
unsigned long long lateClosesDone();

/// Waits until every descriptor handed to closeLate so far has been closed. True when one was
/// still open: a write that found the disk full may find room now.
bool waitForLateCloses();
/// The same for a write that began when lateClosesDone() was `since`: true also when a
/// descriptor was closed after that, since its room may have come back only after the write
/// found the disk full, and before this wait began.
bool waitForLateCloses(unsigned long long since);

} // namespace plat
