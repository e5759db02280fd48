/*
 * Turns the argument list into an UpdateCommand by comparing the single argument's name with a
 * fixed table.
 */
#include "zandrelupdate/core/UpdateSwitches.h"

UpdateCommand ParseUpdateCommand(const QStringList& args)
{
    UpdateCommand command;
    if (args.size() != 1)
        return command;
    command.argument = args.front();
    // Set ahead of the tests, so a missing prefix and a name not in the table both end as Unknown.
    command.which = UpdateSwitch::Unknown;
    const QString& arg = command.argument;
    if (arg.size() < 2 || (arg.front() != QLatin1Char('-') && arg.front() != QLatin1Char('/')))
        return command;
    static const QList<QPair<QString, UpdateSwitch>> names = {
        {QStringLiteral("tray"), UpdateSwitch::Tray},
        {QStringLiteral("config"), UpdateSwitch::Config},
        {QStringLiteral("callme"), UpdateSwitch::CallMe},
        {QStringLiteral("force2update"), UpdateSwitch::Force2Update},
        {QStringLiteral("OnlyCheckAndReturn"), UpdateSwitch::OnlyCheckAndReturn},
    };
    const QString name = arg.mid(1);
    for (const auto& [text, which] : names) {
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            command.which = which;
    }
    // Case and prefix count here: "-tray" and "/TRAY" also give Tray, but leave setupCleanup
    // false.
    command.setupCleanup = arg == QLatin1String("-TRAY");
    return command;
}
