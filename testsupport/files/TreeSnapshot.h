#pragma once
// What a folder tree holds, for comparing before and after: every entry below a root by its
// path relative to the root, a folder as "<dir>", a file as its content, a symbolic link as its
// target (never followed), each with its permission bits and, for a file or link, its
// modification time. Undo backups ("$diffundo...") are listed apart.
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

struct SnapshotEntry {
    bool folder = false;
    QByteArray content;         ///< a file's bytes; empty for a folder or link
    QByteArray link;            ///< a symbolic link's target as written; empty otherwise
    unsigned mode = 0;          ///< permission bits
    /// Of a file or link; 0 for a folder, whose time moves with every name set aside in it and
    /// put back.
    std::int64_t mtimeNs = 0;
    bool operator==(const SnapshotEntry&) const = default;
};

struct TreeSnapshot {
    QMap<QString, SnapshotEntry> entries;   ///< not below a backup
    QStringList backups;                    ///< relative paths of backup entries (not descended)
    /// What every file holds and every link points at (SnapshotKey), backups included, with
    /// where it lies.
    QMap<QByteArray, QStringList> contentPlaces;
};

namespace testsupport {
class MemoryFileSystem;
}

/// The snapshot of root on the disk, or in memory when given.
TreeSnapshot TakeSnapshot(const QString& root, testsupport::MemoryFileSystem* memory = nullptr);
/// The key of an entry in contentPlaces: a file's content, "-> " and a link's target.
QByteArray SnapshotKey(const SnapshotEntry& entry);
/// Lines "path: what differs" between two snapshots' entries (empty when equal): "missing",
/// "added", "changed" (kind, content or link target), "other mode", "other time".
QStringList SnapshotDifferences(const TreeSnapshot& before, const TreeSnapshot& after, bool withTimes = true);
