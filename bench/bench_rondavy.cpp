// The resource compare's growth and memory, in two parts.
//
// Every format (resource script, message texts, message table, XML resources, key-value
// file) with 10,000 and 100,000 entries: the read of one file, a compare and a merge, each
// the best of three runs in a process of its own, with the growth per 10x beside the ratio
// that n log n allows (12.5), and the peak of resident memory of the run against the size of
// its inputs. Then the inputs that once ran for minutes: 10 MB of random bytes named ".mc"
// (every operation) and a key-value file of 11 MB.
//
// Then read, compare and merge of two resource scripts of n strings each (50,000 by default),
// of about 3n and of 10n: prints the best of three wall-clock and processor times of each, the
// page faults of the best run, and the ratio of each larger run to the small one beside the
// ratio that n log n growth allows. The middle size shows whether a ratio comes from the
// step's own growth or from the working set leaving the processor's caches at one size. The
// runs are measured twice: each in a new process (what a user's run costs, first touches of
// memory included at every size) and one after the other in this process, where small runs
// reuse memory the run before freed but runs whose buffers the allocator maps anew do not.
//   build/bench/bench_rondavy [strings]
//   build/bench/bench_rondavy --formats         the first part alone
//   build/bench/bench_rondavy --shapes          the shapes that once grew with the square of
//       their entries (every entry under one id, in every format; a key-value file of sections
//       alone), 10,000 and 100,000 entries, every operation
//   build/bench/bench_rondavy --phases N        the steps of one compare and one merge of N
//   build/bench/bench_rondavy --compare-once N  one compare of N strings (for a profiler)
//   build/bench/bench_rondavy --one FORMAT OPERATION N   one run (for a profiler): FORMAT rc,
//       rc-utf16, mc, mtx, resx, ini, random-mc, big-ini or a shape of --shapes (rc-dup, mc-dup,
//       mtx-dup, resx-dup, ini-dup, ini-sections); OPERATION read, format, missing,
//       values, merge, extract or display
// A run of the first part that passes ZANDREL_BENCH_LIMIT seconds (300 by default) is ended
// and shown as such.
//
// A full run and --formats print their figures once with every core of the machine and once
// more on two of its cores (BenchTwoCores.h).
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsHelpers.h"
#include "rondavy/core/RcsSourceText.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/DialogHook.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    text.reserve(qsizetype(n) * 64);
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

/// User and system processor seconds of the process so far.
void ProcessorSeconds(double& user, double& system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

/// The best wall-clock and the best processor time (user + system) of three runs; the user
/// time and the faults of the run with the best processor time.
struct Timing {
    double wall = 1e30;
    double cpu = 1e30;
    double user = 0;
    long faults = 0;
};

/// Runs in a process of its own (a fork), as a user's run starts with no memory of an
/// earlier one; false: in this process, where a run may reuse the memory the run before it
/// freed.
bool g_freshProcess = false;

/// One timed run: wall seconds, user and system seconds, faults.
struct Run {
    double wall = 0;
    double user = 0;
    double system = 0;
    long faults = 0;
};

Run TimeOnce(const std::function<void()>& run)
{
    Run result;
    double user0 = 0, system0 = 0, user1 = 0, system1 = 0;
    ProcessorSeconds(user0, system0);
    bench::Stopwatch watch;
    run();
    result.wall = watch.wallMs() / 1e3;
    result.faults = watch.faultCount();
    ProcessorSeconds(user1, system1);
    result.user = user1 - user0;
    result.system = system1 - system0;
    return result;
}

Run TimeOnceFresh(const std::function<void()>& run)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return TimeOnce(run);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const Run result = TimeOnce(run);
        const ssize_t written = ::write(fds[1], &result, sizeof result);
        ::_exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    ::close(fds[1]);
    Run result;
    if (child < 0 || ::read(fds[0], &result, sizeof result) != ssize_t(sizeof result))
        result.wall = result.user = 1e30;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return result;
}

Timing BestOfThree(const std::function<void()>& prepare, const std::function<void()>& run)
{
    Timing best;
    for (int i = 0; i < 3; ++i) {
        prepare();
        const Run once = g_freshProcess ? TimeOnceFresh(run) : TimeOnce(run);
        best.wall = std::min(best.wall, once.wall);
        const double cpu = once.user + once.system;
        if (cpu < best.cpu) {
            best.cpu = cpu;
            best.user = once.user;
            best.faults = once.faults;
        }
    }
    return best;
}

struct Times {
    int n = 0;
    Timing read;
    Timing compare;
    Timing merge;
};

struct Files {
    QString reference;
    QString target;
    QString output;
    void clean() const
    {
        QFile::remove(output);
        QFile::remove(GetProcessedFileName1(output));
        QFile::remove(GetProcessedFileName2(output));
    }
};

Files WriteFiles(const QString& folder, int n)
{
    Files files;
    files.reference = folder + QStringLiteral("/en%1.rc").arg(n);
    files.target = folder + QStringLiteral("/de%1.rc").arg(n);
    files.output = folder + QStringLiteral("/out%1.rc").arg(n);
    WriteScript(files.reference, n, false);
    WriteScript(files.target, n, true);
    return files;
}

const std::uint32_t kCompareOptions = RcsOptStringValues | RcsOptEvenQuotesOk;
const std::uint32_t kMergeOptions = RcsOptMerge | RcsOptRcs1Extras | RcsOptEvenQuotesOk;

Times Measure(const QString& folder, int n)
{
    const Files files = WriteFiles(folder, n);
    const auto clean = [&] { files.clean(); };
    Times times;
    times.n = n;
    times.read = BestOfThree([] {}, [&] {
        RcsList list;
        ReadRcFile(files.reference, kCompareOptions, list);
    });
    times.compare = BestOfThree(clean, [&] {
        CompareResourceFiles(files.target, files.reference, ";", "=", "%", {}, files.output, kCompareOptions);
    });
    times.merge = BestOfThree(clean, [&] {
        MergeResourceFiles(files.reference, files.target, ";", "=", files.output, kMergeOptions);
    });
    clean();
    QFile::remove(files.reference);
    QFile::remove(files.target);
    return times;
}

double AllowedRatio(int small, int large)
{
    return double(large) * std::log(double(large)) / (double(small) * std::log(double(small)));
}

void PrintStep(const char* name, const Times& small, const Times& middle, const Times& large,
               Timing Times::*step)
{
    const Timing& a = small.*step;
    const Timing& b = middle.*step;
    const Timing& c = large.*step;
    std::printf("%-8s wall %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", name, a.wall, b.wall, c.wall, b.wall / a.wall,
                c.wall / a.wall);
    std::printf("%-8s cpu  %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", "", a.cpu, b.cpu, c.cpu, b.cpu / a.cpu,
                c.cpu / a.cpu);
    std::printf("%-8s user %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", "", a.user, b.user, c.user, b.user / a.user,
                c.user / a.user);
    std::printf("%-8s faults %7ld %9ld %9ld   (first touches of memory, in the best cpu run)\n", "", a.faults,
                b.faults, c.faults);
}

/// The steps of one compare and one merge of n strings, each timed alone.
void Phases(const QString& folder, int n)
{
    const Files files = WriteFiles(folder, n);
    auto step = [](const char* name, const std::function<void()>& run) {
        bench::Stopwatch watch;
        run();
        std::printf("  %-34s wall %8.3fs  cpu %8.3fs  faults %8ld\n", name, watch.wallMs() / 1e3, watch.cpuMs() / 1e3,
                    watch.faultCount());
    };
    std::printf("steps of %d strings\n", n);
    RcsSourceText source;
    step("source text (decode, line ends)", [&] { ReadRcsSourceText(files.reference, source); });
    {
        RcsList reference, target;
        step("read reference (sorted items)", [&] { ReadRcFile(files.reference, kCompareOptions, reference); });
        step("read target (sorted items)", [&] { ReadRcFile(files.target, kCompareOptions, target); });
        files.clean();
        step("report", [&] {
            compareRcsLink(target, reference, files.target, files.reference, files.output, QStringLiteral("%"),
                           kCompareOptions, true);
        });
        step("free both lists", [&] {
            reference.clear();
            target.clear();
        });
    }
    {
        RcsList reference, target;
        step("read reference (file order)", [&] { ReadRcFile(files.reference, kMergeOptions, reference); });
        step("read target (file order)", [&] { ReadRcFile(files.target, kMergeOptions, target); });
        files.clean();
        step("merged string table", [&] {
            MergeRcStringTables(target, reference, files.target, files.reference, files.output, kMergeOptions);
        });
        step("processed files", [&] {
            DumpResourceItems(target, GetProcessedFileName1(files.output), QStringLiteral("RC"));
            DumpResourceItems(reference, GetProcessedFileName2(files.output), QStringLiteral("RC"));
        });
        step("free both lists", [&] {
            reference.clear();
            target.clear();
        });
    }
    files.clean();
}

// ---- Every format at 10,000 and 100,000 entries, and the inputs that once ran for minutes ----

/// The text of entry i of a format; the translation changes every third value.
QByteArray Value(int i, bool translated)
{
    return translated && i % 3 == 0 ? "Zeichenkette %s Nummer " + QByteArray::number(i)
                                    : "String %s number " + QByteArray::number(i);
}

/// Entry numbers in a shuffled order; every 50th is left out of the translation and the
/// translation has a few of its own, so that compares and merges meet ids on one side only.
std::vector<int> Entries(int n, bool translated)
{
    std::vector<int> order;
    order.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (!translated || i % 50 != 7)
            order.push_back(i);
    if (translated)
        for (int i = n; i < n + n / 100; ++i)
            order.push_back(i);
    std::mt19937 random(translated ? 7 : 42);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

/// A resource script of n entries: strings, and dialogs and menus of ten items each.
QByteArray RcSource(int n, bool translated)
{
    QByteArray text = "// generated\r\n#include \"resource.h\"\r\n\r\n";
    text.reserve(qsizetype(n) * 80);
    const std::vector<int> order = Entries(n, translated);
    for (size_t d = 0; d < order.size() / 40; ++d) {
        const QByteArray id = "IDD_DIALOG_" + QByteArray::number(order[d]);
        text += id + " DIALOGEX 0, 0, 235, 55\r\nSTYLE DS_SETFONT | WS_POPUP\r\nCAPTION \"Dialog "
                + Value(order[d], translated) + "\"\r\nFONT 8, \"MS Shell Dlg\"\r\nBEGIN\r\n";
        for (int c = 0; c < 10; ++c)
            text += "    LTEXT           \"" + Value(c, translated) + "\",IDC_LABEL_" + QByteArray::number(c)
                    + ",7," + QByteArray::number(7 + c * 10) + ",100,8\r\n";
        text += "END\r\n\r\n";
    }
    for (size_t m = 0; m < order.size() / 40; ++m) {
        text += "IDR_MENU_" + QByteArray::number(order[m]) + " MENU\r\nBEGIN\r\n    POPUP \"&File\"\r\n    BEGIN\r\n";
        for (int c = 0; c < 10; ++c)
            text += "        MENUITEM \"" + Value(c, translated) + "\",  ID_COMMAND_" + QByteArray::number(c) + "\r\n";
        text += "    END\r\nEND\r\n\r\n";
    }
    text += "STRINGTABLE\r\nBEGIN\r\n";
    for (size_t i = order.size() / 2; i < order.size(); ++i) {
        const QByteArray id = "IDS_STRING_" + QByteArray::number(order[i]);
        text += "    " + id + QByteArray(std::max<qsizetype>(1, 26 - id.size()), ' ') + '"' + Value(order[i], translated)
                + "\"\r\n";
    }
    return text + "END\r\n";
}

QByteArray McSource(int n, bool translated)
{
    QByteArray text = "MessageIdTypedef=DWORD\r\nLanguageNames=(English=0x409:MSG00409)\r\n\r\n";
    for (int i : Entries(n, translated))
        text += "MessageId=\r\nSeverity=Success\r\nFacility=Application\r\nSymbolicName=MSG_" + QByteArray::number(i)
                + "\r\nLanguage=English\r\n" + Value(i, translated) + " %1\r\n.\r\n\r\n";
    return text;
}

QByteArray MtxSource(int n, bool translated)
{
    QByteArray text = "; generated\r\n[MESSAGES]\r\n";
    for (int i : Entries(n, translated))
        text += "Name=MSG_" + QByteArray::number(i) + "\r\nContext=Context\r\nMessage=" + Value(i, translated) + "\r\n\r\n";
    return text + "[STYLES]\r\nStyle=1\r\n";
}

QByteArray ResxSource(int n, bool translated)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n  <resheader name=\"resmimetype\">\r\n"
                      "    <value>text/microsoft-resx</value>\r\n  </resheader>\r\n";
    for (int i : Entries(n, translated))
        text += "  <data name=\"Key" + QByteArray::number(i) + "\" xml:space=\"preserve\">\r\n    <value>"
                + Value(i, translated) + "</value>\r\n  </data>\r\n";
    return text + "</root>\r\n";
}

/// Keys in sections of 100 (a key's section follows from its number, as in a translation of
/// the same file), the sections and the keys of each in the shuffled order.
QByteArray IniSource(int n, bool translated)
{
    std::vector<std::vector<int>> sections;
    std::vector<int> slot;
    for (int i : Entries(n, translated)) {
        const size_t section = size_t(i / 100);
        if (slot.size() <= section)
            slot.resize(section + 1, -1);
        if (slot[section] < 0) {
            slot[section] = int(sections.size());
            sections.emplace_back();
        }
        sections[size_t(slot[section])].push_back(i);
    }
    QByteArray text = "; generated\r\n";
    for (const std::vector<int>& keys : sections) {
        text += "\r\n[Section" + QByteArray::number(keys.front() / 100) + "]\r\n";
        for (int i : keys)
            text += "Key" + QByteArray::number(i) + " = " + Value(i, translated) + "\r\n";
    }
    return text;
}

/// The shapes that once grew with the square of their entries: every entry under one id (a
/// string table, message texts, a message table, XML resources and a key-value section of
/// duplicates), and a key-value file of sections alone.
QByteArray DuplicateSource(const QString& format, int n, bool translated)
{
    QByteArray text;
    if (format == u"ini-sections") {
        // Sections without keys: the items are many, their text is short.
        for (int i : Entries(n, translated))
            text += '[' + QByteArray::number(i) + "]\r\n";
        return text;
    }
    // Each format's start, the text of an entry before and after its value, and its end.
    const struct {
        const char* format;
        const char* head;
        const char* before;
        const char* after;
        const char* tail;
    } shapes[] = {
        {"rc-dup", "STRINGTABLE\r\nBEGIN\r\n", "    IDS_SAME                \"", "\"\r\n", "END\r\n"},
        {"mc-dup", "MessageIdTypedef=DWORD\r\n\r\n", "MessageId=\r\nSymbolicName=MSG_SAME\r\nLanguage=English\r\n",
         "\r\n.\r\n\r\n", ""},
        {"mtx-dup", "[MESSAGES]\r\n", "Name=MSG_SAME\r\nContext=Context\r\nMessage=", "\r\n\r\n", ""},
        {"resx-dup", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n",
         "  <data name=\"Same\" xml:space=\"preserve\">\r\n    <value>", "</value>\r\n  </data>\r\n", "</root>\r\n"},
        {"ini-dup", "[Section]\r\n", "Key = ", "\r\n", ""},
    };
    for (const auto& shape : shapes) {
        if (format != QLatin1String(shape.format))
            continue;
        text = shape.head;
        for (int i = 0; i < n; ++i)
            text += shape.before + Value(i, translated) + shape.after;
        return text + shape.tail;
    }
    return text;
}

/// The extension of a shape's files: the format before "-".
QString ShapeExtension(const QString& format)
{
    return format.section(u'-', 0, 0);
}

QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(seed);
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

/// The two inputs of a format.
struct Pair {
    QString ext;
    QString reference;
    QString target;
    QString output;
    qint64 bytes = 0;   ///< both inputs together
};

void WriteBytesTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

/// format: rc, mc, mtx, resx, ini (n entries), random-mc (two files of 10 MB of random bytes)
/// or big-ini (key-value files of about 11 MB).
Pair MakePair(const QString& folder, const QString& format, int n)
{
    Pair pair;
    QByteArray reference, target;
    if (format == u"random-mc") {
        pair.ext = QStringLiteral("mc");
        reference = RandomBytes(10 << 20, 1);
        target = RandomBytes(10 << 20, 2);
    } else if (format == u"rc-utf16") {
        // Resource scripts are often saved as UTF-16 with a byte-order mark.
        pair.ext = QStringLiteral("rc");
        auto wide = [](const QByteArray& text) {
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            return QByteArray(encoder(QString::fromLatin1(text)));
        };
        reference = wide(RcSource(n, false));
        target = wide(RcSource(n, true));
    } else if (format == u"big-ini") {
        pair.ext = QStringLiteral("ini");
        reference = IniSource(280000, false);
        target = IniSource(280000, true);
    } else if (format.endsWith(u"-dup") || format == u"ini-sections") {
        pair.ext = ShapeExtension(format);
        reference = DuplicateSource(format, n, false);
        target = DuplicateSource(format, n, true);
    } else {
        pair.ext = format;
        auto make = format == u"rc" ? RcSource : format == u"mc" ? McSource : format == u"mtx" ? MtxSource
                                              : format == u"resx" ? ResxSource : IniSource;
        reference = make(n, false);
        target = make(n, true);
    }
    const QString stem = folder + u'/' + format + QString::number(n);
    pair.reference = stem + QStringLiteral("_en.") + pair.ext;
    pair.target = stem + QStringLiteral("_de.") + pair.ext;
    pair.output = stem + QStringLiteral("_out.") + pair.ext;
    WriteBytesTo(pair.reference, reference);
    WriteBytesTo(pair.target, target);
    pair.bytes = reference.size() + target.size();
    return pair;
}

void RemoveOutputs(const Pair& pair)
{
    for (const QString& path : {pair.output, GetProcessedFileName1(pair.output), GetProcessedFileName2(pair.output),
                                InsertBeforeExtension(pair.reference, QStringLiteral("_utf8")),
                                InsertBeforeExtension(pair.target, QStringLiteral("_utf8"))})
        QFile::remove(path);
}

/// Runs one operation on a pair: read (the reference alone, as a compare reads it) or a run of
/// the dialog's operation of that name.
int RunOperation(const Pair& pair, const QString& operation)
{
    const std::uint32_t dialog = RcsOptEvenQuotesOk | RcsOptResxUtf8Copy;
    if (operation == u"read") {
        RcsList list;
        const std::uint32_t options = RcsOptStringValues | dialog;
        if (pair.ext == u"rc")
            return ReadRcFile(pair.reference, options, list);
        if (pair.ext == u"mc")
            return ReadMcFile(pair.reference, options, list);
        if (pair.ext == u"mtx")
            return ReadMtxFile(pair.reference, options, list);
        if (pair.ext == u"resx") {
            ResxText text;
            return ReadResxFile(pair.reference, list, text);
        }
        return ReadKeyValueFile(pair.reference, QStringLiteral(";"), QStringLiteral("="), options, list);
    }
    std::uint32_t options = dialog;
    if (operation == u"format")
        options |= RcsOptCheckFormat;
    else if (operation == u"missing")
        options |= RcsOptMissingIds;
    else if (operation == u"values")
        options |= RcsOptStringValues;
    else if (operation == u"merge")
        options |= RcsOptMerge | RcsOptRcs1Extras;
    else if (operation == u"extract")
        options |= RcsOptExtract | RcsOptRcs1Extras;
    else
        options |= RcsOptSideBySide;
    if (options & (RcsOptMerge | RcsOptExtract))
        return MergeResourceFiles(pair.reference, pair.target, QStringLiteral(";"), QStringLiteral("="), pair.output, options);
    return CompareResourceFiles(pair.target, pair.reference, QStringLiteral(";"), QStringLiteral("="), QStringLiteral("%"),
                                QString(), pair.output, options);
}

using Measured = bench::FreshRun;

int LimitSeconds()
{
    const char* limit = std::getenv("ZANDREL_BENCH_LIMIT");
    return limit && std::atoi(limit) > 0 ? std::atoi(limit) : 300;
}

Measured MeasureFresh(const std::function<void()>& run)
{
    return bench::RunInFreshProcess(run, LimitSeconds());
}

/// The best of three (by processor time), the peak of the best; one run when that one passed
/// the limit.
Measured BestFresh(const Pair& pair, const QString& operation, int runs = 3)
{
    Measured best;
    best.cpu = 1e30;
    for (int i = 0; i < runs; ++i) {
        RemoveOutputs(pair);
        const Measured once = MeasureFresh([&] { RunOperation(pair, operation); });
        if (once.ended)
            return once;
        if (once.cpu < best.cpu)
            best = once;
    }
    RemoveOutputs(pair);
    return best;
}

QString Seconds(const Measured& m)
{
    return m.ended ? QStringLiteral(">%1s").arg(LimitSeconds()) : QString::asprintf("%.3fs", m.wall);
}

/// The operations on each of the formats at 10,000 and 100,000 entries: their growth, and their
/// peak memory against the inputs. heading says what is run.
void Growth(const char* heading, std::initializer_list<const char*> formats, std::initializer_list<const char*> operations)
{
    QTemporaryDir folder(bench::SandboxTemplate());
    const int small = 10000, large = 100000;
    int width = 5;
    for (const char* format : formats)
        width = std::max(width, int(std::strlen(format)) + 1);
    std::printf("%s: %d and %d entries (best of three, each in a new process; memory: peak of resident memory of the "
                "run / size of both inputs)\n",
                heading, small, large);
    std::printf("%-*s %-8s %9s %9s %7s %7s  %8s %8s\n", width, "", "", "10k wall", "100k wall", "wall", "cpu", "mem 10k",
                "mem 100k");
    for (const char* format : formats) {
        const Pair a = MakePair(folder.path(), QString::fromLatin1(format), small);
        const Pair b = MakePair(folder.path(), QString::fromLatin1(format), large);
        for (const char* operation : operations) {
            const Measured x = BestFresh(a, QString::fromLatin1(operation));
            const Measured y = BestFresh(b, QString::fromLatin1(operation));
            std::printf("%-*s %-8s %9s %9s %6.2fx %6.2fx  %7.2fx %7.2fx\n", width, format, operation,
                        qPrintable(Seconds(x)), qPrintable(Seconds(y)), y.wall / x.wall, y.cpu / x.cpu,
                        double(x.peak) / double(a.bytes), double(y.peak) / double(b.bytes));
            std::fflush(stdout);
        }
    }
    std::printf("n log n allows %.2fx per 10x\n\n", AllowedRatio(small, large));
}

void FormatGrowth()
{
    Growth("growth per 10x", {"rc", "mc", "mtx", "resx", "ini"}, {"read", "values", "merge"});
}

/// The shapes that once grew with the square of their entries, every operation of the dialog.
void ShapeGrowth()
{
    Growth("shapes, every operation", {"rc-dup", "mc-dup", "mtx-dup", "resx-dup", "ini-dup", "ini-sections"},
           {"format", "missing", "values", "merge", "extract", "display"});
}

void LargeInputs()
{
    QTemporaryDir folder(bench::SandboxTemplate());
    for (const char* format : {"random-mc", "big-ini"}) {
        const Pair pair = MakePair(folder.path(), QString::fromLatin1(format), 0);
        std::printf("%s: inputs of %.1f MB in all\n", format, double(pair.bytes) / 1e6);
        for (const char* operation : {"read", "format", "missing", "values", "merge", "extract", "display"}) {
            const Measured m = BestFresh(pair, QString::fromLatin1(operation), 1);
            std::printf("  %-8s wall %9s  cpu %8.3fs  memory %6.2fx the inputs (%lld MB)\n", operation,
                        qPrintable(Seconds(m)), m.cpu, double(m.peak) / double(pair.bytes), m.peak >> 20);
            std::fflush(stdout);
        }
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    // Random bytes hold lines that are no entry: the question about them is answered yes, as
    // a user who wants the run to go on.
    plat::setDialogAnswerHook([](const plat::DialogRequest& request) -> std::optional<int> {
        return request.kind == u"CMessageBoxDialog" ? std::optional<int>(IDYES) : std::nullopt;
    });
    if (argc > 4 && std::string(argv[1]) == "--one") {
        const Pair pair = MakePair(base.path(), QString::fromLatin1(argv[2]), std::max(100, std::atoi(argv[4])));
        bench::ResetPeakBytes();
        const long long start = bench::ProcStatusBytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const int result = RunOperation(pair, QString::fromLatin1(argv[3]));
        const long long peak = bench::ProcStatusBytes("VmHWM:") - start;
        std::printf("%s %s: result %d, %.3fs, inputs %.1f MB, peak %.1f MB (%.2fx the inputs)\n", argv[2], argv[3], result,
                    timer.nsecsElapsed() / 1e9, double(pair.bytes) / 1e6, double(peak) / 1e6,
                    double(peak) / double(pair.bytes));
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--formats") {
        bench::PrintCoresHeading();
        FormatGrowth();
        LargeInputs();
        return bench::AlsoOnTwoCores(argv, 0);
    }
    if (argc > 1 && std::string(argv[1]) == "--shapes") {
        bench::PrintCoresHeading();
        ShapeGrowth();
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--compare-once") {
        const int n = std::max(100, std::atoi(argv[2]));
        const Files files = WriteFiles(base.path(), n);
        QElapsedTimer timer;
        timer.start();
        CompareResourceFiles(files.target, files.reference, ";", "=", "%", {}, files.output, kCompareOptions);
        std::printf("compare of %d strings: %.3fs\n", n, timer.nsecsElapsed() / 1e9);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--phases") {
        Phases(base.path(), std::max(100, std::atoi(argv[2])));
        return 0;
    }
    bench::PrintCoresHeading();
    FormatGrowth();
    LargeInputs();
    const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
    const int middle = int(std::lround(n * std::sqrt(10.0)));
    for (const bool fresh : {true, false}) {
        g_freshProcess = fresh;
        const Times small = Measure(base.path(), n);
        const Times mid = Measure(base.path(), middle);
        const Times large = Measure(base.path(), 10 * n);
        std::printf("resource scripts of %d, %d and %d strings (best of three; processor time: user + system)\n", n,
                    middle, 10 * n);
        std::printf(fresh ? "each run in a new process, as a user's run\n"
                          : "runs one after the other in one process (memory of the run before reused)\n");
        std::printf("%-8s %4s %9d %9d %9d  ratio %6s %6s\n", "", "", n, middle, 10 * n, "mid/n", "10n/n");
        PrintStep("read", small, mid, large, &Times::read);
        PrintStep("compare", small, mid, large, &Times::compare);
        PrintStep("merge", small, mid, large, &Times::merge);
        std::printf("n log n allows ratios %6.2f (mid/n) and %6.2f (10n/n)\n\n", AllowedRatio(n, middle),
                    AllowedRatio(n, 10 * n));
        std::fflush(stdout);
    }
    return bench::AlsoOnTwoCores(argv, 0);
}
