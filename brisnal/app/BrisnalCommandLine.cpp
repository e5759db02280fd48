/*
 * Sorts the arguments in one pass into full paths and one flag; the shared parser decides what
 * counts as a switch, and an unknown switch matches neither branch and is dropped.
 */
#include "brisnal/app/BrisnalCommandLine.h"

#include "Common/files/FileHelpers.h"
#include "platform/Switches.h"

BrisnalCommandLine ParseBrisnalCommandLine(const QStringList& args)
{
    static const QList<plat::SwitchName> names = {{QStringLiteral("HexConvert"), false}};
    BrisnalCommandLine result;
    for (const plat::CommandArgument& argument : plat::parseCommandLine(args, names)) {
        if (!argument.isSwitch)
            result.paths << GetLongFullPathName(argument.text);
        else if (argument.text.compare(QStringLiteral("HexConvert"), Qt::CaseInsensitive) == 0)
            result.hexConvert = true;
    }
    return result;
}
