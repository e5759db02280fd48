/*
 * Runs a program as a child process with its home, settings, caches and temporary files redirected
 * into folders of the test, and reads back what it did. answer() and step() collect script lines,
 * start() writes them to a file and launches the program, and finish() waits and gathers the exit
 * code and output; run() does both. The program is told through its environment where the script
 * is and where to write its record. That record is what waitForRecord(), boxes() and
 * otherRecordLines() read, as lines of tab-separated, escaped fields.
 */
#include "testsupport/ProgramRun.h"

#include "testsupport/TreeBuilder.h"

#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/UniqueFd.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

const QString kScriptFile = QStringLiteral("start-script");
const QString kRecordFile = QStringLiteral("box-record");
const QString kOutputFile = QStringLiteral("output");

} // namespace

ProgramRun::ProgramRun(const QString& program) : m_program(program)
{
    // Mode 0700 matters for the runtime folder, which the XDG specification wants open to its
    // owner only.
    for (const char* sub : {"home", "data", "cache", "runtime", "tmp"})
        ::mkdir(plat::encodePath(m_dir.file(QString::fromLatin1(sub))).constData(), 0700);
}

ProgramRun::~ProgramRun()
{
    // A test that stopped half-way leaves no program running behind it.
    if (m_outcome.started && m_child.isRunning())
        m_child.terminate(1000);
}

void ProgramRun::registerProgram(const QString& programFile, const QString& path) const
{
    plat::Registry::setValue(plat::RegRoot::LocalMachine,
                             QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + programFile,
                             QString(), plat::RegValue::fromString(path));
}

ProgramRun& ProgramRun::answer(const QString& result, const QString& fragment, const QString& kind)
{
    // The order in the line is result, kind, fragment, unlike the parameters. Result "Yes" with
    // fragment "Overwrite" and no kind gives "answer", "Yes", an empty field and "Overwrite". The
    // fields are escaped because a raw tab or newline would break up the line.
    m_script << QStringList{QStringLiteral("answer"), plat::escapeRecordField(result), plat::escapeRecordField(kind), plat::escapeRecordField(fragment)}.join(u'\t');
    return *this;
}

ProgramRun& ProgramRun::step(const QString& verb, const QString& argument)
{
    // The verb is written as it is, so it must hold no tab or newline; only the argument is
    // escaped.
    m_script << verb + u'\t' + plat::escapeRecordField(argument);
    return *this;
}

ProgramRun::Outcome ProgramRun::run(const QStringList& args, int timeoutMs)
{
    // When the start failed, the outcome returned holds the error text as its output.
    if (!start(args))
        return m_outcome;
    return finish(timeoutMs);
}

bool ProgramRun::start(const QStringList& args)
{
    m_outcome = {};
    // The record of an earlier run goes before the program starts, so that waitForRecord() and
    // boxes() cannot find old lines.
    const QString record = m_dir.file(kRecordFile);
    ::unlink(plat::encodePath(record).constData());
    // m_script is not cleared, so a second start() on the same object writes the earlier lines
    // again, followed by those added since.
    writeFile(m_dir.file(kScriptFile), (m_script.join(u'\n') + u'\n').toUtf8());

    const QString output = m_dir.file(kOutputFile);
    // Opened before the launch because the child writes to this descriptor; O_TRUNC drops the
    // output of an earlier run.
    m_outputFd.reset(::open(plat::encodePath(output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    plat::ProcessOptions options;
    options.outputFd = m_outputFd.get();
    const auto put = [&](const char* name, const QString& value) {
        options.environment << QString::fromLatin1(name) + u'=' + value;
    };
    put("HOME", home());
    put("XDG_CONFIG_HOME", m_registry.configHome());
    put("XDG_CONFIG_DIRS", m_registry.configDir());
    put("XDG_DATA_HOME", dataHome());
    put("XDG_CACHE_HOME", m_dir.file(QStringLiteral("cache")));
    put("XDG_RUNTIME_DIR", m_dir.file(QStringLiteral("runtime")));
    put("TMPDIR", tempParent());
    put("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    // No printer of the machine: a print goes to the PDF file the print dialog offers.
    put("CUPS_SERVER", m_dir.file(QStringLiteral("no-print-server")));
    put("ZANDREL_START_SCRIPT", m_dir.file(kScriptFile));
    put("ZANDREL_BOX_RECORD", record);
    // As a user runs it: a dialog that no line answers shows and waits, it does not end the
    // program as it would under the unit tests.
    options.environment << QStringLiteral("ZANDREL_TESTING");
    options.environment += m_environment;

    // A new process object for each start, so that one ProgramRun can run its program several
    // times.
    m_child = plat::ChildProcess();
    m_outcome.started = m_child.start(m_program, args, options);
    if (!m_outcome.started)
        m_outcome.output = m_child.errorText();
    return m_outcome.started;
}

ProgramRun::Outcome ProgramRun::finish(int timeoutMs)
{
    if (!m_outcome.started)
        return m_outcome;
    m_outcome.ended = m_child.waitForFinished(timeoutMs);
    // A program that runs out of time is stopped here. The exit code read next is then not one it
    // chose, so ended has to be looked at first.
    if (!m_outcome.ended)
        m_child.terminate(1000);
    m_outcome.exitCode = m_child.exitCode();
    m_outputFd.reset();
    m_outcome.output = QString::fromUtf8(readFile(m_dir.file(kOutputFile)));
    return m_outcome;
}

// Searches the raw record, before any unescaping, so a fragment with a tab or newline has to be
// given in its escaped form.
bool ProgramRun::waitForRecord(const QString& fragment, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The record is read before the limits are checked, so it is looked at once even with a
        // timeout of 0, and lines already there are found after the program has ended.
        if (QString::fromUtf8(readFile(m_dir.file(kRecordFile))).contains(fragment))
            return true;
        if (!m_outcome.started || !m_child.isRunning() || clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

QStringList ProgramRun::recordFields(const QString& line) const
{
    // Splitting comes before unescaping; the other way round, a tab inside a field would count as
    // a separator.
    QStringList fields = line.split(u'\t');
    for (QString& field : fields)
        field = plat::unescapeRecordField(field);
    return fields;
}

QList<RecordedBox> ProgramRun::boxes() const
{
    QList<RecordedBox> boxes;
    for (const QString& line : QString::fromUtf8(readFile(m_dir.file(kRecordFile))).split(u'\n', Qt::SkipEmptyParts)) {
        // The fields are read with value(), which gives an empty string for a missing one, so a
        // line with too few fields is still accepted.
        const QStringList fields = recordFields(line);
        if (fields.value(0) != u"box")
            continue;
        // Splitting an empty string would give a list with one empty button, hence the separate
        // case below. "Yes|No" gives two.
        const QString buttons = fields.value(4);
        bool timed = false;
        // toLongLong gives 0 on failure, so the flag is what tells a real time of 0 from a missing
        // or unreadable one, reported as -1.
        const qint64 at = fields.value(6).toLongLong(&timed);
        boxes.append({fields.value(1), fields.value(2), fields.value(3),
                      buttons.isEmpty() ? QStringList() : buttons.split(u'|'), fields.value(5), timed ? at : -1});
    }
    return boxes;
}

QStringList ProgramRun::otherRecordLines() const
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(m_dir.file(kRecordFile))).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = recordFields(line);
        if (fields.value(0) == u"box")
            continue;
        // split() returns at least one field, so there is always one to remove; a line with a
        // single field comes out empty.
        fields.removeLast(); // the time
        lines << fields.join(u'\t');
    }
    return lines;
}

// The boxes come first and the other lines after them, so the order between the two kinds is not
// kept.
QString ProgramRun::describeBoxes() const
{
    QStringList lines;
    // The text is copied because replace() changes the string in place; with its newlines written
    // as \n, each box's text stays on one line.
    for (const RecordedBox& box : boxes())
        lines << box.kind + QStringLiteral(": ") + QString(box.text).replace(u'\n', QLatin1String("\\n")) + QStringLiteral(" -> ")
                     + box.answer;
    lines += otherRecordLines();
    return lines.join(u'\n');
}

} // namespace testsupport
