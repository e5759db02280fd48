// Compare and merge of two resource scripts of n strings each (50,000 by default) and of 10n:
// prints the best of three times of each and the ratio of the large to the small run beside
// the ratio that n log n growth allows.
//   build/bench/bench_rondavy [strings]
#include "rondavy/core/RcsEngine.h"

#include "bench/BenchSandbox.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

/// A script of n strings in a shuffled id order; the translation changes every third text.
void WriteScript(const QString& path, int n, bool translated)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::mt19937 random(42);
    std::shuffle(order.begin(), order.end(), random);
    QByteArray text = "// generated\r\n#include \"resource.h\"\r\n\r\nSTRINGTABLE\r\nBEGIN\r\n";
    for (int i : order) {
        const QByteArray id = "IDS_STRING_" + QByteArray::number(i);
        const QByteArray value = translated && i % 3 == 0 ? "\"Zeichenkette %d Nummer " + QByteArray::number(i) + "\""
                                                           : "\"String %d number " + QByteArray::number(i) + "\"";
        text += "    " + id + QByteArray(std::max<qsizetype>(1, 26 - id.size()), ' ') + value + "\r\n";
    }
    text += "END\r\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

double BestOfThree(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

struct Times {
    double read = 0;
    double compare = 0;
    double merge = 0;
};

Times Measure(const QString& folder, int n)
{
    const QString reference = folder + QStringLiteral("/en%1.rc").arg(n);
    const QString target = folder + QStringLiteral("/de%1.rc").arg(n);
    WriteScript(reference, n, false);
    WriteScript(target, n, true);
    const QString output = folder + QStringLiteral("/out.rc");
    auto clean = [&] {
        QFile::remove(output);
        QFile::remove(GetProcessedFileName1(output));
        QFile::remove(GetProcessedFileName2(output));
    };
    Times times;
    times.read = BestOfThree([&] {
        RcsList list;
        ReadRcFile(reference, RcsOptStringValues, list);
    });
    times.compare = BestOfThree([&] {
        clean();
        CompareResourceFiles(target, reference, ";", "=", "%", {}, output, RcsOptStringValues | RcsOptEvenQuotesOk);
    });
    times.merge = BestOfThree([&] {
        clean();
        MergeResourceFiles(reference, target, ";", "=", output, RcsOptMerge | RcsOptRcs1Extras | RcsOptEvenQuotesOk);
    });
    clean();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    if (argc > 2 && std::string(argv[1]) == "--compare-once") {
        // One compare of two scripts of N strings, to profile it.
        const int n = std::max(100, std::atoi(argv[2]));
        const QString reference = base.path() + QStringLiteral("/en.rc"), target = base.path() + QStringLiteral("/de.rc");
        WriteScript(reference, n, false);
        WriteScript(target, n, true);
        QElapsedTimer timer;
        timer.start();
        CompareResourceFiles(target, reference, ";", "=", "%", {}, base.path() + QStringLiteral("/out.txt"),
                             RcsOptStringValues | RcsOptEvenQuotesOk);
        std::printf("compare of %d strings: %.3fs\n", n, timer.nsecsElapsed() / 1e9);
        return 0;
    }
    const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
    const Times small = Measure(base.path(), n);
    const Times large = Measure(base.path(), 10 * n);
    const double allowed = 10.0 * std::log(10.0 * n) / std::log(double(n));
    std::printf("resource scripts of %d and %d strings (best of three)\n", n, 10 * n);
    std::printf("%-8s %12s %12s %8s %14s\n", "", "n", "10n", "ratio", "n log n ratio");
    std::printf("%-8s %11.3fs %11.3fs %8.2f %14.2f\n", "read", small.read, large.read, large.read / small.read, allowed);
    std::printf("%-8s %11.3fs %11.3fs %8.2f %14.2f\n", "compare", small.compare, large.compare,
                large.compare / small.compare, allowed);
    std::printf("%-8s %11.3fs %11.3fs %8.2f %14.2f\n", "merge", small.merge, large.merge, large.merge / small.merge,
                allowed);
    return 0;
}
