#include "testsupport/PerforceStandIn.h"

#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "testsupport/TreeBuilder.h"

#include <sys/stat.h>

namespace reporttest {

namespace {

// Every argument on a line of its own after "arg "; "end" closes a call.
const QByteArray kScript = "#!/bin/sh\n"
                           "{\n"
                           "  echo call\n"
                           "  for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n"
                           "  for v in P4CLIENT P4PORT P4USER P4PASSWD; do\n"
                           "    if printenv \"$v\" >/dev/null; then printf 'env %s=%s\\n' \"$v\" \"$(printenv \"$v\")\";\n"
                           "    else printf 'env %s=<unset>\\n' \"$v\"; fi\n"
                           "  done\n"
                           "  echo end\n"
                           "} >> \"$P4_STANDIN_RECORD\"\n"
                           "echo \"p4 stand-in: $1 done\"\n";

QByteArray withStandInFirst(const QString& folder)
{
    return plat::encodePath(folder) + ':' + qgetenv("PATH");
}

} // namespace

PerforceStandIn::PerforceStandIn()
    : m_record("P4_STANDIN_RECORD", plat::encodePath(m_dir.file(QStringLiteral("record")))),
      m_path("PATH", withStandInFirst(m_dir.file(QStringLiteral("bin"))))
{
    const QString script = m_dir.file(QStringLiteral("bin/p4"));
    testsupport::writeFile(script, kScript);
    ::chmod(plat::encodePath(script).constData(), 0755);
}

QList<PerforceStandIn::Call> PerforceStandIn::calls() const
{
    QByteArray record;
    plat::readWholeFile(recordFile(), record);
    // A call still being written by a running stand-in (no "end" line yet) is not counted, so
    // a caller that waits for a number of calls sees each of them whole.
    QList<Call> calls;
    Call current;
    bool open = false;
    for (const QByteArray& line : record.split('\n')) {
        if (line == "call") {
            current = Call();
            open = true;
        } else if (line == "end" && open) {
            calls.append(current);
            open = false;
        } else if (line.startsWith("arg ") && open) {
            current.arguments.append(line.mid(4));
        } else if (line.startsWith("env ") && open) {
            current.environment.append(line.mid(4));
        }
    }
    return calls;
}

} // namespace reporttest
