// ZandrelPatch: installs verified update archives into the suite's prefix (the installation
// step of the updater, core/UpdateInstaller.h). Started by ZandrelUpdate with
//   -PREFIX:<folder> [-UPGRADE] [-KEY:<hex>] [-VERSION:<name>=<version>]... -- <archive>...
// Exit code 0 when the update is in place, 1 when it was refused or failed (the prefix is then
// as it was), 2 for a command line it does not understand.
#include "zandrelupdate/core/UpdateInstaller.h"
#include "zandrelupdate/core/UpdateSignature.h"

#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/Switches.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<plat::SwitchName> names = {{QStringLiteral("PREFIX:"), true},
                                           {QStringLiteral("UPGRADE")},
                                           {QStringLiteral("KEY:"), true},
                                           {QStringLiteral("VERSION:"), true}};
    InstallRequest request;
    std::optional<QByteArray> key = BuiltInUpdatePublicKey();
    for (const plat::CommandArgument& arg : plat::parseCommandLine(app.arguments().mid(1), names)) {
        const QString upper = arg.text.toUpper();
        if (!arg.isSwitch) {
            request.archives << arg.text;
        } else if (upper.startsWith(QLatin1String("PREFIX:"))) {
            request.prefix = arg.text.mid(7);
        } else if (upper == QLatin1String("UPGRADE")) {
            request.upgrade = true;
        } else if (upper.startsWith(QLatin1String("KEY:"))) {
            key = ParseUpdatePublicKey(arg.text.mid(4));
        } else if (upper.startsWith(QLatin1String("VERSION:")) && arg.text.indexOf(QLatin1Char('='), 8) > 8) {
            const qsizetype equals = arg.text.indexOf(QLatin1Char('='), 8);
            request.versions.append({arg.text.mid(8, equals - 8), arg.text.mid(equals + 1)});
        } else {
            std::fprintf(stderr, "ZandrelPatch: unknown switch %s\n", qPrintable(arg.original));
            return 2;
        }
    }
    if (request.prefix.isEmpty() || request.archives.isEmpty() || !key) {
        std::fprintf(stderr, "usage: ZandrelPatch -PREFIX:<folder> [-UPGRADE] [-KEY:<hex>] [-VERSION:<name>=<version>]... -- <archive>...\n");
        return 2;
    }
    request.publicKey = *key;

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
