// bench_startup: how long the programs take from exec to an idle painted main window, against a
// bare Qt program that shows a main window of the same size.
//
//   bench_startup [--runs N] [--shots FOLDER]
//
// Each start is a process of its own, started by exec with QT_QPA_PLATFORM=offscreen, its HOME,
// XDG folders, registry and temporary folder inside a sandbox below $TMPDIR, and the library
// bench_startup_probe preloaded: it notes the time and the processor time (user + system, all
// threads) when the main window has painted and the event loop has gone idle, then ends the
// program's event loop. Measured are bench_startup_bare at the text compare program's first size
// (900 x 600) and at the folder compare program's (1000 x 700), each once empty and once with a
// line of text (a window with text loads the font set-up, which an empty one never does), then
// Zandrel on two small folders and Tabrith on two small files. One start of each is not counted
// (the programs write their first settings then); then N rounds (default 20) start all of them
// in turn, so that load on the machine falls on each alike. Printed: best and mean wall time
// from exec to the idle window, the processor time up to that point, the wall time to the
// process's end, and the ratios of each program to the bare window of its own first size with
// a line of text (the floor of the goal), and to the empty one. --shots saves each program's
// painted window as a PNG in FOLDER, to see what the probe saw.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "bench/BenchSandbox.h"
#include "bench/BenchTwoCores.h"

#include "platform/PathEncoding.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Program {
    const char* label;
    std::vector<std::string> args;  // the executable first
    int textFloor = -1;             // the bare window of this program's first size with text
    int emptyFloor = -1;            // and empty
    std::vector<double> idleMs = {}, cpuMs = {}, exitMs = {};
    std::string window = {};
};

struct Sample {
    double idleMs = 0, cpuMs = 0, exitMs = 0;
    std::string window;
};

long long monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Two small folders with a subfolder each, a few files the same, some different, some on one
// side only.
void writeFolders(const QString& left, const QString& right)
{
    for (const QString& root : {left, right})
        QDir().mkpath(root + QStringLiteral("/sub"));
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("/file%1.txt").arg(i);
        const QString subName = QStringLiteral("/sub/item%1.dat").arg(i);
        const QByteArray text = "contents of file " + QByteArray::number(i) + '\n';
        if (i != 11)
            writeFile(left + name, text);
        if (i != 10)
            writeFile(right + name, i % 4 == 1 ? text + "changed\n" : text);
        writeFile(left + subName, text.repeated(20));
        writeFile(right + subName, i % 5 == 2 ? text.repeated(21) : text.repeated(20));
    }
}

// Two text files of 300 lines with a few lines changed, one inserted and one removed.
void writeTexts(const QString& left, const QString& right)
{
    QByteArray l, r;
    for (int i = 0; i < 300; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " of the sample text\n";
        l += line;
        if (i == 150)
            continue;
        r += i % 60 == 7 ? "changed " + line : line;
        if (i == 200)
            r += "an inserted line\n";
    }
    writeFile(left, l);
    writeFile(right, r);
}

std::vector<std::string> childEnvironment(const QString& sandbox, const char* probe, const QString& report,
                                          const QString& shot)
{
    std::vector<std::string> env;
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "LD_PRELOAD=", "BENCH_STARTUP_REPORT=", "BENCH_STARTUP_SHOT="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e))
            env.push_back(*e);
    env.push_back("HOME=" + plat::encodePath(sandbox + QStringLiteral("/home")).toStdString());
    env.push_back(std::string("LD_PRELOAD=") + probe);
    env.push_back("BENCH_STARTUP_REPORT=" + plat::encodePath(report).toStdString());
    if (!shot.isEmpty())
        env.push_back("BENCH_STARTUP_SHOT=" + plat::encodePath(shot).toStdString());
    return env;
}

// One start of the program until its process ends; false (with the program's output shown)
// when it failed or the probe reported nothing.
bool runOnce(const Program& program, const QString& sandbox, const QString& shot, Sample& sample)
{
    const QString report = sandbox + QStringLiteral("/report.txt");
    const QString output = sandbox + QStringLiteral("/output.txt");
    QFile::remove(report);
    const std::vector<std::string> env = childEnvironment(sandbox, ZANDREL_STARTUP_PROBE, report, shot);
    std::vector<char*> argv, envp;
    for (const std::string& a : program.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputPath = plat::encodePath(output);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return false;
    }
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const long long end = monotonicNs();

    QFile file(report);
    long long idleNs = 0, userUs = 0, systemUs = 0;
    int rearms = 0;
    char window[128] = {};
    const bool reported = file.open(QIODevice::ReadOnly)
                          && std::sscanf(file.readAll().constData(), "%lld %lld %lld %d %127s", &idleNs, &userUs,
                                         &systemUs, &rearms, window) == 5;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported) {
        QFile out(output);
        out.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s: %s (status %d)\n%s\n", program.label,
                     reported ? "ended badly" : "no idle painted window seen", status, out.readAll().constData());
        return false;
    }
    sample.idleMs = double(idleNs - start) / 1e6;
    sample.cpuMs = double(userUs + systemUs) / 1e3;
    sample.exitMs = double(end - start) / 1e6;
    sample.window = window;
    return true;
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / double(v.size());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    QString shots;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--shots") == 0)
            shots = QDir(plat::decodePath(argv[i + 1])).absolutePath();
    }
    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    const QString sandbox = base.path();
    bench::UseSandbox(sandbox);
    QDir().mkpath(sandbox + QStringLiteral("/home"));
    const QString data = sandbox + QStringLiteral("/data-in");
    writeFolders(data + QStringLiteral("/left"), data + QStringLiteral("/right"));
    writeTexts(data + QStringLiteral("/left.txt"), data + QStringLiteral("/right.txt"));
    const auto path = [&](const char* name) { return plat::encodePath(data + QLatin1String(name)).toStdString(); };

    bench::PrintCoresHeading();
    std::vector<Program> programs = {
        {"bare 900x600", {ZANDREL_STARTUP_BARE}},
        {"bare 1000x700", {ZANDREL_STARTUP_BARE, "1000", "700"}},
        {"text 900x600", {ZANDREL_STARTUP_BARE, "--text"}},
        {"text 1000x700", {ZANDREL_STARTUP_BARE, "1000", "700", "--text"}},
        {"Zandrel", {ZANDREL_STARTUP_ZANDREL, path("/left"), path("/right")}, 3, 1},
        {"Tabrith", {ZANDREL_STARTUP_TABRITH, path("/left.txt"), path("/right.txt")}, 2, 0},
    };
    for (int round = -1; round < runs; ++round) {
        for (Program& program : programs) {
            const QString shot = round == -1 && !shots.isEmpty()
                                     ? shots + u'/' + QString::fromLatin1(program.label).replace(u' ', u'_') + QStringLiteral(".png")
                                     : QString();
            Sample sample;
            if (!runOnce(program, sandbox, shot, sample))
                return 1;
            if (round < 0)
                continue;
            program.idleMs.push_back(sample.idleMs);
            program.cpuMs.push_back(sample.cpuMs);
            program.exitMs.push_back(sample.exitMs);
            program.window = sample.window;
        }
    }

    std::printf("Start-up to an idle painted main window, offscreen, %d interleaved runs (ms):\n", runs);
    std::printf("  %-16s %9s %9s %9s %9s %9s  %s\n", "", "wall best", "wall mean", "cpu best", "cpu mean", "exit mean",
                "window");
    for (const Program& p : programs)
        std::printf("  %-16s %9.1f %9.1f %9.1f %9.1f %9.1f  %s\n", p.label, best(p.idleMs), mean(p.idleMs), best(p.cpuMs),
                    mean(p.cpuMs), mean(p.exitMs), p.window.c_str());
    const auto printRatio = [](const Program& p, const Program& bare, const char* goal) {
        std::printf("  %-8s / %-14s: wall %.2fx best, %.2fx mean; cpu %.2fx best, %.2fx mean%s\n", p.label, bare.label,
                    best(p.idleMs) / best(bare.idleMs), mean(p.idleMs) / mean(bare.idleMs),
                    best(p.cpuMs) / best(bare.cpuMs), mean(p.cpuMs) / mean(bare.cpuMs), goal);
    };
    for (const Program& p : programs) {
        if (p.textFloor < 0)
            continue;
        printRatio(p, programs[std::size_t(p.textFloor)], " (goal: at most 1.5x)");
        printRatio(p, programs[std::size_t(p.emptyFloor)], " (an empty window: no text, no fonts)");
    }
    return bench::AlsoOnTwoCores(argv, 0);
}
