#include "zandrel/model/FileChecksum.h"
#include "zandrel/model/Crc32.h"

#include "Common/files/LocalFileSystem.h"

#include "Common/files/FileHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A cache of a few hundred thousand files is a few tens of megabytes; beyond a million entries
// it starts again rather than grow without end.
constexpr qsizetype kMaxCacheEntries = 1000000;

// A file of kCrcPiecesFrom bytes or more is checksummed by up to this many threads at once.
constexpr int kPieceThreads = 4;

uLong addToCrc(uLong sum, const char* data, qint64 size)
{
    return Crc32Update(static_cast<std::uint32_t>(sum), data, static_cast<std::size_t>(size));
}

// The checksum of a big file in pieces on a few threads, each reading its pieces at their
// offsets, joined with crc32_combine: several cores read and checksum at once. 0, or the errno
// of a failed read (EIO for a file that ends before expected).
int checksumInPieces(OpenedFile& file, qint64 expected, uLong& sum)
{
    constexpr qint64 kPieceSize = 8 << 20;
    constexpr qint64 kBufferSize = 256 << 10;
    const qint64 pieces = (expected + kPieceSize - 1) / kPieceSize;
    std::vector<uLong> crcs(static_cast<size_t>(pieces), 0);
    std::atomic<qint64> nextPiece{0};
    std::atomic<int> failure{0};
    auto work = [&] {
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        for (qint64 piece = nextPiece++; piece < pieces && failure == 0; piece = nextPiece++) {
            const qint64 begin = piece * kPieceSize;
            const qint64 end = qMin(begin + kPieceSize, expected);
            uLong crc = ::crc32(0L, Z_NULL, 0);
            for (qint64 at = begin; at < end;) {
                const qint64 got = file.ReadAt(buffer.get(), qMin(kBufferSize, end - at), at);
                if (got <= 0) {
                    failure = got < 0 ? static_cast<int>(-got) : EIO;
                    return;
                }
                crc = addToCrc(crc, buffer.get(), got);
                at += got;
            }
            crcs[static_cast<size_t>(piece)] = crc;
        }
    };
    const int helpers = static_cast<int>(qMin<qint64>(pieces, kPieceThreads) - 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (failure != 0)
        return failure;
    for (qint64 piece = 0; piece < pieces; ++piece) {
        const qint64 length = qMin(kPieceSize, expected - piece * kPieceSize);
        sum = ::crc32_combine(sum, crcs[static_cast<size_t>(piece)], static_cast<z_off_t>(length));
    }
    return 0;
}

// Reads the file from where it stands into sum, in reads of at most kChunk bytes, up to limit
// bytes (below 0: to the end); total counts the bytes read. 0, or the errno of a failed read.
template <qint64 kChunk>
int checksumInTurn(OpenedFile& file, qint64 limit, qint64 expected, uLong& sum, qint64& total)
{
    // The buffer lives on the stack of the thread that reads: the first blocks of a file need
    // only their own few pages of it, which a worker thread touches once (every page of a
    // bigger frame is touched on entry, a page fault each on a fresh thread).
    char buffer[kChunk];
    // With the size known, the read that would only find the end is left out: the checksum is of
    // the file as it was when it was opened.
    while (expected < 0 || total < expected) {
        const qint64 want = limit < 0 ? kChunk : qMin(kChunk, limit - total);
        if (want <= 0)
            break;
        const qint64 got = file.Read(buffer, expected < 0 ? want : qMin(want, expected - total));
        if (got < 0)
            return static_cast<int>(-got);
        if (got == 0)
            break;
        sum = addToCrc(sum, buffer, got);
        total += got;
    }
    return 0;
}

int checksumOpenFile(OpenedFile& file, bool firstBlocksOnly, qint64 expectedSize, quint32& crc)
{
    const qint64 limit = firstBlocksOnly ? kCrcFirstBlocksBytes : -1;
    const qint64 expected = expectedSize < 0 ? -1 : (limit < 0 ? expectedSize : qMin(expectedSize, limit));
    uLong sum = ::crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    if (!firstBlocksOnly && expected >= kCrcPiecesFrom && file.CanReadAt()) {
        if (const int error = checksumInPieces(file, expected, sum))
            return error;
        total = expected;
    } else if (const int error = firstBlocksOnly
                                     ? checksumInTurn<kCrcFirstBlocksBytes>(file, limit, expected, sum, total)
                                     : checksumInTurn<64 * 1024>(file, limit, expected, sum, total)) {
        return error;
    }
    // A file that ended before the size it had when it was opened was cut short while it was
    // read (or the read stopped early): its checksum would not be the file's.
    if (expected >= 0 && total < expected)
        return EIO;
    crc = static_cast<quint32>(sum);
    return 0;
}

} // namespace

int ComputeFileCRC32(FileSystem& source, const QString& path, bool firstBlocksOnly, quint32& crc)
{
    ChecksumCache once;
    return once.Compute(source, path, firstBlocksOnly, crc);
}

int GetFileCRC32(const QString& path, quint32& crc)
{
    return ComputeFileCRC32(LocalFileSystem::Instance(), path, false, crc);
}

int GetFileCRC32FirstBlocks(const QString& path, quint32& crc)
{
    return ComputeFileCRC32(LocalFileSystem::Instance(), path, true, crc);
}

int ChecksumCache::Compute(FileSystem& source, const QString& path, bool firstBlocksOnly, quint32& crc,
                           bool listedRegular)
{
    crc = 0;
    int error = 0;
    std::unique_ptr<OpenedFile> file = source.OpenListedFile(path, listedRegular, error);
    return computeOpened(std::move(file), error, firstBlocksOnly, crc);
}

int ChecksumCache::Compute(OpenedFolder& folder, const QString& name, bool firstBlocksOnly, quint32& crc,
                           bool listedRegular, qint64 listedSize)
{
    crc = 0;
    if (ReadsListedStart(firstBlocksOnly, listedRegular, listedSize)) {
        // One byte more than a file shorter than the first blocks was listed with: a read that
        // returns exactly the listed size has found the file's end where the listing saw it. A
        // file that is shorter now, or that the read finds no regular file, or a link, is
        // opened and looked at below.
        const qint64 want = qMin(listedSize + 1, kCrcFirstBlocksBytes);
        const qint64 fits = qMin(listedSize, kCrcFirstBlocksBytes);
        const char* data = nullptr;
        const qint64 got = folder.ReadListedFileStart(name, want, &data);
        if (got == fits) {
            uLong sum = ::crc32(0L, Z_NULL, 0);
            crc = static_cast<quint32>(addToCrc(sum, data, got));
            return 0;
        }
    }
    int error = 0;
    std::unique_ptr<OpenedFile> file = folder.OpenListedFile(name, listedRegular, error);
    return computeOpened(std::move(file), error, firstBlocksOnly, crc);
}

int ChecksumCache::computeOpened(std::unique_ptr<OpenedFile> file, int error, bool firstBlocksOnly, quint32& crc)
{
    if (!file)
        return error ? error : ENOENT;
    FileIdentity identity;
    const bool identified = file->Identify(identity);
    const quint64 digest = identified ? digestOf(identity) : 0;
    if (identified && find(digest, firstBlocksOnly, crc))
        return 0;
    quint32 sum = 0;
    const int result = checksumOpenFile(*file, firstBlocksOnly, identified ? identity.size : -1, sum);
    if (result != 0)
        return result;
    crc = sum;
    if (identified)
        store(digest, firstBlocksOnly, sum);
    return 0;
}

void ChecksumCache::Clear()
{
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        std::vector<Slot>().swap(shard.table);
        shard.used = 0;
    }
}

qsizetype ChecksumCache::Size() const
{
    qsizetype used = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        used += shard.used;
    }
    return used;
}

namespace {

// Slots kept free: a table at most 7/8 full.
qsizetype capacityFor(qsizetype entries)
{
    return std::max<qsizetype>(8, entries + entries / 7 + 1);
}

quint64 mixDigest(quint64 h, quint64 value)
{
    // 64x64->128 multiply folded to 64 bits: every input bit reaches every output bit.
    const unsigned __int128 product = static_cast<unsigned __int128>(h ^ value ^ 0xa0761d6478bd642fULL)
                                      * 0xe7037ed1a0b428dbULL;
    return static_cast<quint64>(product) ^ static_cast<quint64>(product >> 64);
}

} // namespace

void ChecksumCache::Reserve(qsizetype entries)
{
    // Digests spread evenly over the shards; a little more than the even share (four standard
    // deviations) keeps a shard from growing on the way.
    entries = std::min(entries, kMaxCacheEntries) / kShards;
    const qsizetype share = entries + 4 * static_cast<qsizetype>(std::sqrt(double(entries))) + 8;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (capacityFor(share) > qsizetype(shard.table.size()))
            shard.rebuild(capacityFor(share));
    }
}

quint64 ChecksumCache::digestOf(const FileIdentity& identity)
{
    quint64 h = 0x8ebc6af09c88c6e3ULL;
    h = mixDigest(h, identity.device);
    h = mixDigest(h, identity.inode);
    h = mixDigest(h, static_cast<quint64>(identity.size));
    h = mixDigest(h, static_cast<quint64>(identity.modified));
    h = mixDigest(h, static_cast<quint64>(identity.changed));
    h &= ~kFlags;
    return h ? h : (kFlags + 1);
}

qsizetype ChecksumCache::Shard::slotFor(quint64 digest) const
{
    const auto capacity = static_cast<quint64>(table.size());
    // The high half of the digest scaled onto the table: no power-of-two size needed.
    auto index = static_cast<qsizetype>(((digest >> 32) * capacity) >> 32);
    while (table[index].tag != 0 && (table[index].tag & ~kFlags) != digest)
        index = (index + 1 == qsizetype(capacity)) ? 0 : index + 1;
    return index;
}

void ChecksumCache::Shard::rebuild(qsizetype capacity)
{
    std::vector<Slot> old(static_cast<size_t>(capacity));
    old.swap(table);
    for (const Slot& slot : old)
        if (slot.tag != 0)
            table[slotFor(slot.tag & ~kFlags)] = slot;
}

bool ChecksumCache::find(quint64 digest, bool firstBlocksOnly, quint32& crc) const
{
    const Shard& shard = shardOf(digest);
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.table.empty())
        return false;
    const Slot& slot = shard.table[shard.slotFor(digest)];
    if (!(slot.tag & (firstBlocksOnly ? kHasFirst : kHasWhole)))
        return false;
    crc = firstBlocksOnly ? slot.first : slot.whole;
    return true;
}

void ChecksumCache::store(quint64 digest, bool firstBlocksOnly, quint32 crc)
{
    Shard& shard = shardOf(digest);
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.used >= kMaxCacheEntries / kShards) {
        std::vector<Slot>().swap(shard.table);
        shard.used = 0;
    }
    if (capacityFor(shard.used + 1) > qsizetype(shard.table.size()))
        shard.rebuild(std::max(capacityFor(shard.used + 1), qsizetype(shard.table.size()) * 2));
    Slot& slot = shard.table[shard.slotFor(digest)];
    if (slot.tag == 0) {
        slot.tag = digest;
        ++shard.used;
    }
    if (firstBlocksOnly) {
        slot.tag |= kHasFirst;
        slot.first = crc;
    } else {
        slot.tag |= kHasWhole;
        slot.whole = crc;
    }
}
