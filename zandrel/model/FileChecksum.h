#pragma once
// CRC-32 checksums of file contents (the common CRC-32 of IEEE 802.3, as zlib computes it): of
// the whole file, or of its first three 4096-byte blocks.
//
// The compare reads a side (listings too) through its FileSystem, so that a test can put
// failures in or keep the files in memory. A checksum that cannot be finished (the file does
// not open, a read fails, the file ends before the size it had when it was opened) is an
// error, never a checksum of part of the file.
//
// Only regular files are read: the type is known before the open, so that a pipe (whose open
// would release a writer waiting for a reader) or a device is never opened at all.
#include "Common/files/FileSystem.h"

#include "platform/FileInfo.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

/// Bytes of the first blocks that the short checksum covers.
inline constexpr qint64 kCrcFirstBlocksBytes = 3 * 4096;
/// A whole file from this size on is checksummed in pieces, by several threads at once, when
/// its OpenedFile can read at offsets.
inline constexpr qint64 kCrcPiecesFrom = 64 << 20;

/// Checksum of the whole file into crc. 0 on success; otherwise the errno of the failure and
/// crc 0.
int GetFileCRC32(const QString& path, quint32& crc);
/// The same over at most the first kCrcFirstBlocksBytes of the file.
int GetFileCRC32FirstBlocks(const QString& path, quint32& crc);

/// Checksums by file, so that an unchanged file (same FileIdentity: the same file, not written
/// since) is read once however often a pair is compared again, under whatever path. Several
/// threads may compute through one cache at once.
class ChecksumCache {
public:
    /// Checksum of path through source (whole file, or the first blocks). 0 or an errno as
    /// GetFileCRC32; failures are not cached. listedRegular: the listing of the file's folder saw
    /// it as a regular file of its own (FileSystem::OpenListedFile).
    int Compute(FileSystem& source, const QString& path, bool firstBlocksOnly, quint32& crc,
                bool listedRegular = false);
    /// The same for the entry name of a folder held open (FileSystem::OpenFolderForFiles), as
    /// the pass over a folder's files opens them. listedSize: the size the listing saw (below
    /// 0: not known). The first blocks of a file listed as a regular file of its own, with its
    /// size, are read in one go where the folder can (OpenedFolder::ReadListedFileStart) and
    /// taken when the read finds the file as listed; then the cache is left out (the file's
    /// identity is not read: the read costs less than the look that would find it).
    int Compute(OpenedFolder& folder, const QString& name, bool firstBlocksOnly, quint32& crc, bool listedRegular,
                qint64 listedSize = -1);
    /// True when Compute for a folder held open first tries the one-go read of the file's start
    /// that leaves the cache out (it looks at the cache only when that read does not find the
    /// file as listed).
    static bool ReadsListedStart(bool firstBlocksOnly, bool listedRegular, qint64 listedSize)
    {
        return firstBlocksOnly && listedRegular && listedSize > 0;
    }
    void Clear();
    qsizetype Size() const;
    /// Makes room for entries files in all without growing on the way: a growing table holds
    /// its old and its new storage at once.
    void Reserve(qsizetype entries);

private:
    /// One file state: a 64-bit digest of its identity (device, inode, size and both times)
    /// with the two low bits telling which checksums the slot holds, 0 for a free slot. A
    /// digest stands for a file state with odds of a false match far below those of two
    /// different files having one CRC-32, and takes 16 bytes a file where the identity itself
    /// takes 40.
    struct Slot {
        quint64 tag = 0;
        quint32 whole = 0;
        quint32 first = 0;
    };
    static constexpr quint64 kHasWhole = 1;
    static constexpr quint64 kHasFirst = 2;
    static constexpr quint64 kFlags = kHasWhole | kHasFirst;
    static quint64 digestOf(const FileIdentity& identity);

    /// A part of the table with a lock of its own: the workers that checksum pairs side by
    /// side rarely wait for one another.
    struct Shard {
        mutable std::mutex mutex;
        std::vector<Slot> table;
        qsizetype used = 0;
        /// The slot holding digest, or the free slot where it goes (open addressing, linear
        /// probe). Called with the lock held.
        qsizetype slotFor(quint64 digest) const;
        void rebuild(qsizetype capacity);
    };
    static constexpr int kShards = 16;
    Shard& shardOf(quint64 digest) const { return m_shards[(digest >> 2) % kShards]; }
    int computeOpened(std::unique_ptr<OpenedFile> file, int error, bool firstBlocksOnly, quint32& crc);
    /// By the digest of a FileIdentity (digestOf), worked out once for the look and the store.
    bool find(quint64 digest, bool firstBlocksOnly, quint32& crc) const;
    void store(quint64 digest, bool firstBlocksOnly, quint32 crc);

    mutable std::array<Shard, kShards> m_shards;
};

/// Reads the file through source and computes its checksum (no cache).
int ComputeFileCRC32(FileSystem& source, const QString& path, bool firstBlocksOnly, quint32& crc);
