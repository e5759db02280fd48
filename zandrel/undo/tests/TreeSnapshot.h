#pragma once
// What a folder tree holds, for comparing before and after: every entry below a root by its
// path relative to the root, a folder as "<dir>", a file as its content, with the file's
// modification time. Undo backups ("$diffundo...") are listed apart.
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

struct SnapshotEntry {
    bool folder = false;
    QByteArray content;
    std::int64_t mtimeNs = 0;
    bool operator==(const SnapshotEntry&) const = default;
};

struct TreeSnapshot {
    QMap<QString, SnapshotEntry> entries;   ///< not below a backup
    QStringList backups;                    ///< relative paths of backup entries (not descended)
    /// Contents of every file, backups included, with where they lie.
    QMap<QByteArray, QStringList> contentPlaces;
};

TreeSnapshot TakeSnapshot(const QString& root);
/// Lines "path: what differs" between two snapshots' entries (empty when equal).
QStringList SnapshotDifferences(const TreeSnapshot& before, const TreeSnapshot& after, bool withTimes = true);
