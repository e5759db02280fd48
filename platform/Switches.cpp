/*
 * Sorts command-line arguments into switches and plain ones in their given order, looking up the
 * program's switch names just for arguments that begin with "/".
 */
#include "platform/Switches.h"

namespace plat {

bool matchesSwitchName(const QString& text, const QList<SwitchName>& names)
{
    if (text.isEmpty())
        return false;
    for (const SwitchName& name : names) {
        // An empty prefix name would match any text and turn every path into a switch.
        if (name.name.isEmpty())
            continue;
        if (name.prefix ? text.startsWith(name.name, Qt::CaseInsensitive)
                        : text.compare(name.name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<CommandArgument> parseCommandLine(const QStringList& args, const QList<SwitchName>& names)
{
    QList<CommandArgument> result;
    bool switchesEnded = false;
    for (const QString& arg : args) {
        CommandArgument item;
        item.original = arg;
        item.text = arg;
        if (!switchesEnded) {
            if (arg == QLatin1String("--")) {
                switchesEnded = true;
                // The first "--" is dropped; a later one is kept as a plain argument.
                continue;
            }
            if (arg.startsWith(QLatin1String("--"))) {
                item.isSwitch = true;
                item.text = arg.mid(2);
            } else if (arg.startsWith(u'-') && arg.size() > 1) {
                item.isSwitch = true;
                item.text = arg.mid(1);
            } else if (arg.startsWith(u'/') && matchesSwitchName(arg.mid(1), names)) {
                // With the prefix name "LINE:", "/line:12" gives the text "line:12". A lone "-"
                // stays plain.
                item.isSwitch = true;
                item.text = arg.mid(1);
            }
        }
        result.append(item);
    }
    return result;
}

} // namespace plat
