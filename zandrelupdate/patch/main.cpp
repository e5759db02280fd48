// ZandrelPatch: installs checked update archives into the suite's prefix (the installation
// step of the updater, core/UpdateInstaller.h). Started by ZandrelUpdate with
//   -PREFIX:<folder> [-UPGRADE] -EXPECT:<size>:<sha256>... [-VERSION:<name>=<version>]... -- <archive>...
// with one -EXPECT per archive, in the order of the archives: the size and SHA-256 (64 hex
// digits) the signed updates list gives it. Exit code 0 when the update is in place, 1 when it
// was refused or failed (the prefix is then as it was), 2 for a command line it does not
// understand.
#include "zandrelupdate/core/UpdateInstaller.h"

#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/Switches.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

namespace {

// "<size>:<sha256>" of an -EXPECT switch; false when it is not that.
bool ParseExpected(const QString& text, UpdateArchive& archive)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    archive.size = colon > 0 ? text.left(colon).toLongLong(&ok) : -1;
    const QString hex = text.mid(colon + 1);
    archive.sha256 = QByteArray::fromHex(hex.toLatin1());
    return ok && archive.size >= 0 && hex.size() == 64 && archive.sha256.toHex() == hex.toLower().toLatin1();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<plat::SwitchName> names = {{QStringLiteral("PREFIX:"), true},
                                           {QStringLiteral("UPGRADE")},
                                           {QStringLiteral("EXPECT:"), true},
                                           {QStringLiteral("VERSION:"), true}};
    InstallRequest request;
    QList<UpdateArchive> expected;
    QStringList paths;
    bool understood = true;
    for (const plat::CommandArgument& arg : plat::parseCommandLine(app.arguments().mid(1), names)) {
        const QString upper = arg.text.toUpper();
        UpdateArchive archive;
        if (!arg.isSwitch) {
            paths << arg.text;
        } else if (upper.startsWith(QLatin1String("PREFIX:"))) {
            request.prefix = arg.text.mid(7);
        } else if (upper == QLatin1String("UPGRADE")) {
            request.upgrade = true;
        } else if (upper.startsWith(QLatin1String("EXPECT:"))) {
            understood = understood && ParseExpected(arg.text.mid(7), archive);
            expected << archive;
        } else if (upper.startsWith(QLatin1String("VERSION:")) && arg.text.indexOf(QLatin1Char('='), 8) > 8) {
            const qsizetype equals = arg.text.indexOf(QLatin1Char('='), 8);
            request.versions.append({arg.text.mid(8, equals - 8), arg.text.mid(equals + 1)});
        } else {
            std::fprintf(stderr, "ZandrelPatch: unknown switch %s\n", qPrintable(arg.original));
            return 2;
        }
    }
    if (request.prefix.isEmpty() || paths.isEmpty() || !understood || expected.size() != paths.size()) {
        std::fprintf(stderr, "usage: ZandrelPatch -PREFIX:<folder> [-UPGRADE] -EXPECT:<size>:<sha256>... "
                             "[-VERSION:<name>=<version>]... -- <archive>...\n");
        return 2;
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        expected[i].path = paths[i];
        request.archives << expected[i];
    }

    g_bLogTimestamp = false;
    CreateLogFileName(QStringLiteral("ZandrelPatch"), QStringLiteral("log"), true);
    g_bLogEnabled = true;
    LogPrintf("ZandrelPatch: installing %d archive(s) into %s...", int(request.archives.size()), request.prefix);
    QString error;
    if (!InstallUpdate(request, &error)) {
        std::fprintf(stderr, "ZandrelPatch: %s\n", qPrintable(error));
        CloseLog();
        return 1;
    }
    CloseLog();
    return 0;
}
