// bench_registry_parse: how long reading a hive's text takes for many keys, with the key lines
// in sorted order (as the programs write them) and shuffled (as a hand-edited or merged file
// may have them). Both should grow in proportion to the number of keys.
//
//   bench_registry_parse [keys ...] (default 25000 50000 100000)
//
// Each figure is the best of three runs.
#include "platform/RegistryFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 3;

QByteArray hiveText(const std::vector<int>& order)
{
    QByteArray text = "Varrick registry, format 1\n";
    for (int i : order)
        text += "[Software\\Bench\\Key" + QByteArray::number(i).rightJustified(7, '0') + "]\n\"v\"=dword:" +
                QByteArray::number(i, 16) + "\n";
    return text;
}

double bestSeconds(const QByteArray& text)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const plat::reg::ParseResult parsed = plat::reg::parseHive(text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!parsed.error.isEmpty()) {
            std::fprintf(stderr, "parse failed: %s\n", qPrintable(parsed.error));
            std::exit(1);
        }
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {25000, 50000, 100000};
    std::printf("%10s %12s %12s\n", "keys", "sorted s", "shuffled s");
    for (int n : sizes) {
        std::vector<int> order(size_t(std::max(n, 0)));
        std::iota(order.begin(), order.end(), 0);
        const double sorted = bestSeconds(hiveText(order));
        std::shuffle(order.begin(), order.end(), std::mt19937(n));
        const double shuffled = bestSeconds(hiveText(order));
        std::printf("%10d %12.3f %12.3f\n", n, sorted, shuffled);
    }
    return 0;
}
