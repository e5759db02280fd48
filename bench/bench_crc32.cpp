// bench_crc32: the checksum of a whole file as the folder compare computes it (GetFileCRC32),
// against zlib's crc32 over the same bytes already in memory, and against the plain loop that
// reads the file and feeds crc32 in turn.
//
//   bench_crc32 [megabytes (default 1024)]
//
// The file is made in a temporary folder below $TMPDIR, read once to warm the cache, and
// removed at the end. Each figure is the best of five runs.
#include "platform/PathEncoding.h"
#include "zandrel/model/FileChecksum.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

template <typename F>
double bestOf(F run)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

quint32 crcOf(const char* data, size_t size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // crc32 takes at most 4 GB a call; feed it in large pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    for (size_t done = 0; done < size; done += kPiece) {
        const size_t piece = std::min(kPiece, size - done);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data + done), static_cast<uInt>(piece));
    }
    return static_cast<quint32>(crc);
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: bench_crc32 [megabytes]\n");
        return 2;
    }
    const size_t size = static_cast<size_t>(megabytes) << 20;
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX"));
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = base.path() + QStringLiteral("/big.bin");
    std::vector<char> bytes(size);
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QByteArray encoded = plat::encodePath(path);

    quint32 inMemory = 0, readLoop = 0, model = 0;
    const double memoryTime = bestOf([&] { inMemory = crcOf(bytes.data(), size); });
    const double loopTime = bestOf([&] {
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(64 * 1024);
        uLong crc = ::crc32(0L, Z_NULL, 0);
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        ::close(fd);
        readLoop = static_cast<quint32>(crc);
    });
    const double modelTime = bestOf([&] {
        if (GetFileCRC32(path, model) != 0)
            std::fprintf(stderr, "GetFileCRC32 failed\n");
    });
    if (model != inMemory || readLoop != inMemory)
        std::fprintf(stderr, "checksums differ: %08x %08x %08x\n", inMemory, readLoop, model);

    std::printf("CRC-32 of a %ld MB file (warm cache), best of %d\n", megabytes, kRuns);
    std::printf("  zlib crc32 over the bytes in memory      %8.3f s  %5.2f\n", memoryTime, 1.0);
    std::printf("  read() and crc32 in turn, 64 KB pieces   %8.3f s  %5.2f\n", loopTime, loopTime / memoryTime);
    std::printf("  GetFileCRC32                             %8.3f s  %5.2f\n", modelTime, modelTime / memoryTime);
    return 0;
}
