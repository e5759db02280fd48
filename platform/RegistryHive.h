#pragma once
// One hive file on disk: cached reads and locked, atomic rewrites.
//
// A write takes an advisory lock (flock on "<hive>.lock"), re-reads the file, applies its one
// change, writes "<hive>.tmp-XXXXXX" (created exclusively), fsyncs it, renames it over the
// hive and fsyncs the folder. Readers never lock: they see the old or the new file whole.
// Temp files left by a writer that died are ignored, and removed by the next write.
//
// A malformed hive is logged (file and line), renamed to "<hive>.bad-YYYYMMDD-HHMMSS" (never
// over an earlier one) and treated as empty. It is never overwritten: when it cannot be moved
// aside, writes fail.
#include "RegistryFile.h"

#include <functional>
#include <memory>

namespace plat::reg {

struct HiveFile {
    QString path;
    bool userPrivate = true; // the user's own hive: folder 0700, file 0600 (else 0755, 0644)
};

/// The hive's tree as the file holds it now (empty when the file is missing or unreadable).
/// Parsed trees are cached by the file's device, inode, size and modification time.
std::shared_ptr<const Key> readHive(const HiveFile& hive);

/// What a change returns when it succeeded without changing anything (no rewrite).
constexpr long kUnchanged = -1;

/// Under the hive's lock, re-reads the file and calls change on its tree; when change returns
/// RegOk the file is replaced by the changed tree. Returns RegOk for RegOk and kUnchanged,
/// RegAccessDenied when the file system refuses, or change's own error.
long modifyHive(const HiveFile& hive, const std::function<long(Key&)>& change);

/// Forgets all cached trees.
void dropHiveCache();

} // namespace plat::reg
