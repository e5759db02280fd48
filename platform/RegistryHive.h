#pragma once
// One hive file on disk: cached reads and locked, atomic rewrites.
//
// A write takes an advisory lock (flock on "<hive>.lock"), re-reads the file, applies its
// change, writes a part file (PartFile.h, created exclusively and held) beside the file, fsyncs
// it, renames it over the file and fsyncs the folder. When the hive is a symbolic link (as
// dotfile managers make it), the file is the one at the end of its links: the temp file goes
// beside that and is renamed over it, so the link stays. Readers never lock: they see the old
// or the new file whole. Temp files left by a writer that died (part files, and the
// "<file>.tmp-XXXXXX" of earlier versions) are ignored, and removed by the next write.
//
// A malformed hive, and a regular file larger than kMaxHiveSize, is logged (file and line or
// reason), renamed to "<file>.bad-YYYYMMDD-HHMMSS" (never over an earlier one) and treated as
// empty. It is never overwritten: when it cannot be moved aside, writes fail.
//
// A hive that is no regular file (a FIFO, a device, a folder) is never opened for reading
// (nor waited for), never moved and never replaced: it is logged once, read as empty, and
// writes fail with RegAccessDenied.
//
// Batches: between beginBatch() and the matching endBatch() the changes of this thread are
// applied to a view of the hive of this thread's own (reads of this thread see it) and kept;
// the outermost endBatch() re-reads each hive changed under its lock, applies the changes again
// in their order and rewrites it once.
#include "RegistryFile.h"

#include <functional>
#include <memory>

namespace plat::reg {

/// The largest hive file read or written: a bigger one is no hive our programs made.
constexpr qint64 kMaxHiveSize = qint64(64) * 1024 * 1024;

struct HiveFile {
    QString path;
    bool userPrivate = true; // the user's own hive: folder 0700, file 0600 (else 0755, 0644)
};

/// The hive's tree as the file holds it now (empty when the file is missing or unreadable), or
/// as this thread's batch sees it. Parsed trees are cached by the file's device, inode, size
/// and modification time.
std::shared_ptr<const Key> readHive(const HiveFile& hive);

/// What a change returns when it succeeded without changing anything (no rewrite).
constexpr long kUnchanged = -1;

/// Under the hive's lock, re-reads the file and calls change on its tree; when change returns
/// RegOk the file is replaced by the changed tree. Returns RegOk for RegOk and kUnchanged,
/// RegAccessDenied when the file system refuses, or change's own error. A change returns an
/// error only before it has changed the tree, and may be called again on a newer tree (by a
/// batch), so it holds what it needs by value.
/// Inside a batch of this thread, the change is applied to the batch's view and kept for the
/// batch's end; the result is change's own. Only its first change of a hive checks the file
/// (folder, lock, kind of file) as a write alone would.
long modifyHive(const HiveFile& hive, const std::function<long(Key&)>& change);

/// Opens a batch level of this thread.
void beginBatch();
/// Closes a batch level; at the outermost one, writes every hive the batch changed (one rewrite
/// each). Returns RegOk, or the first failure of those writes (logged; that hive's file is left
/// as it was). A change that no longer applies to the file as it is then is skipped.
long endBatch();

/// How many times this process has replaced a hive file, for tests that count rewrites.
quint64 hiveRewrites();

/// Forgets all cached trees.
void dropHiveCache();

} // namespace plat::reg
