// Fuzz target for the line reader and the rest of a compare run, on two files made from one
// input. Build and run (clang with libFuzzer, ASan and UBSan):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZANDREL_FUZZ=ON && ninja -C build-fuzz tabrith_engine_fuzz && build-fuzz/tabrith/engine/tabrith_engine_fuzz -max_total_time=300 -max_len=65536
//
// Input layout: byte 0 holds option bits, byte 1 says where the rest is cut into the left
// and the right file. Every run checks what must hold for any input: the script stays inside
// both files, is in order, and pairs only lines of one class. The two files are also written
// to a temporary folder and read from there in windows of a few bytes, with the bytes given
// back overwritten and lines of a few bytes on hashed as they are read: the run must come out
// exactly as on the bytes given in memory.
#include "platform/PathEncoding.h"
#include "tabrith/engine/base/EditScript.h"
#include "tabrith/engine/LineDiff.h"
#include "tabrith/engine/tests/ReadSnapshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

/// The folder the files of every run are written to, made once and removed at exit.
const QString& fuzzFolder()
{
    static const QString folder = [] {
        QByteArray pattern = plat::encodePath(QDir::tempPath()) + "/tabrith-engine-fuzz-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { QDir(fuzzFolder()).removeRecursively(); });
        return plat::decodePath(pattern);
    }();
    return folder;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
}

/// Reads the pair from files in windows of window bytes, lines of streamedLine bytes on hashed
/// as they are read, and holds the run against the one on the same bytes in memory.
void checkReadInWindows(const QByteArray& left, const QByteArray& right, std::int64_t window, std::int64_t streamedLine)
{
    const QString l = fuzzFolder() + QStringLiteral("/left");
    const QString r = fuzzFolder() + QStringLiteral("/right");
    writeFile(l, left);
    writeFile(r, right);
    EngineStreamSettings& settings = CurrentEngineStreamSettings();
    const EngineStreamSettings saved = settings;
    settings.windowBytes = window;
    settings.streamedLineBytes = streamedLine;
    settings.wholeReadBelow = 0;
    settings.poisonReleased = true;
    const enginetest::RunSnapshot expected = enginetest::takeRunOfBytes(left, right);
    bool streamed = false;
    const enginetest::RunSnapshot got = enginetest::takeRunOfPaths(l, r, streamed);
    settings = saved;
    const std::string why = enginetest::firstDifference(got, expected);
    if (!why.empty())
        std::fprintf(stderr, "read in windows of %lld bytes: %s differs\n", static_cast<long long>(window), why.c_str());
    check(why.empty());
    check(streamed == (expected.binaryResult == 0));
}

void checkScript(const EngineFile (&files)[2], std::vector<ChangeRecord>& script)
{
    LineIndex i = 0, j = 0;
    auto pairUp = [&](LineIndex leftEnd, LineIndex rightEnd) {
        check(leftEnd - i == rightEnd - j);
        for (; i < leftEnd; ++i, ++j)
            check(files[0].classes[size_t(i)] == files[1].classes[size_t(j)]);
    };
    for (ChangeRecord& c : script) {
        check(c.deletedCount >= 0 && c.insertedCount >= 0 && c.deletedCount + c.insertedCount > 0);
        check(c.leftLine >= i && c.rightLine >= j);
        check(c.leftLine + c.deletedCount <= files[0].hashedLines);
        check(c.rightLine + c.insertedCount <= files[1].hashedLines);
        pairUp(c.leftLine, c.rightLine);
        i = c.leftLine + c.deletedCount;
        j = c.rightLine + c.insertedCount;
        const HunkLines h = ClassifyHunk(c, files);
        check(h.leftLast - h.leftFirst + 1 == c.deletedCount);
        check(h.rightLast - h.rightFirst + 1 == c.insertedCount);
    }
    pairUp(files[0].hashedLines, files[1].hashedLines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t bits = data[0];
    EngineOptions o;
    o.ignoreSpaceChange = bits & 1;
    o.ignoreAllSpace = (bits >> 1) & 1;
    o.ignoreCase = (bits >> 2) & 1;
    o.ignoreLineEnds = (bits >> 3) & 1;
    o.ignoreBlankLines = (bits >> 4) & 1;
    o.alwaysText = (bits >> 5) & 1;
    o.horizonLines = (bits >> 6) & 1;
    o.lengthVaries = o.ignoreSpaceChange || o.ignoreAllSpace;
    const bool shared = (bits >> 7) & 1;

    const char* body = reinterpret_cast<const char*>(data + 2);
    const std::size_t bodySize = size - 2;
    const std::size_t cut = bodySize * data[1] / 255;
    const QByteArray left(body, qsizetype(cut));
    const QByteArray right(body + cut, qsizetype(bodySize - cut));

    {
        ScopedEngineOptions placed(o);
        EngineFile files[2];
        SetEngineFileBytes(files[0], left);
        if (shared) {
            files[1].hasFile = true;
            files[1].sharesBuffer = true;
        } else {
            SetEngineFileBytes(files[1], right);
        }
        int binary = 0;
        std::vector<ChangeRecord> script = CompareLineFiles(files, binary);
        if (binary) {
            check(script.empty());
            check(binary == 1 || binary == -1);
        } else {
            check(files[0].bufferedBytes >= left.size());
            check(files[0].prefixEnd <= files[0].suffixBegin && files[0].suffixBegin <= files[0].bufferedBytes);
            check(files[1].prefixEnd <= files[1].suffixBegin && files[1].suffixBegin <= files[1].bufferedBytes);
            check(files[0].prefixLines == files[1].prefixLines);
            if (shared)
                check(script.empty());
            checkScript(files, script);
        }
    }

    if (!shared) {
        ScopedEngineOptions placed(o);
        checkReadInWindows(left, right, 1 + std::int64_t(size % 13), 2 + std::int64_t(size % 31));
    }

    // The in-line bounds on the same two texts, read as Latin-1 lines.
    const QString l = QString::fromLatin1(left.left(512));
    const QString r = QString::fromLatin1(right.left(512));
    int lb = -1, rb = -1, le = -1, re = -1;
    stringdiffs::FindDiffBounds(l, r, !(bits & 4), (bits & 3) % 3, lb, rb, le, re);
    check(lb >= -1 && lb <= l.size() && rb >= -1 && rb <= r.size());
    check(le >= -1 && le < std::max<qsizetype>(1, l.size()) && re >= -1 && re < std::max<qsizetype>(1, r.size()));
    return 0;
}
