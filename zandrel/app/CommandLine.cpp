/*
 * Turns the argument list into a plan for one start action, in two stages. ParseZandrelCommandLine
 * only sorts arguments into flags, filter settings and paths, without asking what the paths are.
 * PlanStartAction then picks the action, looking at the disk only when no action switch is set and
 * a path was given. LoneRegistrationSwitch stands apart and reads the raw arguments; the parsing
 * stage does not act on the registration switches.
 */
#include "zandrel/app/CommandLine.h"

#include "zandrel/model/DisplayFilter.h"

#include "Common/files/FileHelpers.h"
#include "Common/text/TextEncoding.h"
#include "platform/FileSystem.h"
#include "platform/Switches.h"

#include <QtCore/QDir>

namespace {

// A path as it names the entry from anywhere: a relative one is taken from the current folder,
// so that a root, the folder history and the way up ("..") do not depend on where the program
// was started.
QString absolutePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    return plat::absolutePath(path);
}

const QList<plat::SwitchName>& switchNames()
{
    static const QList<plat::SwitchName> names = {
        {QStringLiteral("Sync"), false},     {QStringLiteral("Config"), false}, {QStringLiteral("PDF"), false},
        {QStringLiteral("SARename"), false}, {QStringLiteral("Reg"), false},    {QStringLiteral("Unreg"), false},
        {QStringLiteral("FILTER"), true},
    };
    return names;
}

bool isOneOf(const QString& text, const char* name)
{
    return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The leading decimal digits of a token, as the C library's atoi reads them.
quint32 decimalPrefix(const QString& token)
{
    // Reads as far as the digits go: "12ab" gives 12 and "abc" gives 0. The arithmetic is
    // unsigned, so "-1" becomes 4294967295 and a number too large wraps round.
    const QString text = token.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    quint32 value = 0;
    // QChar::isDigit also accepts digits of other scripts, for which subtracting '0' would give a
    // wrong value; the test against 128 keeps to ASCII.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        value = value * 10 + static_cast<quint32>(text[i].unicode() - u'0');
    return negative ? 0u - value : value;
}

} // namespace

RegistrationSwitch LoneRegistrationSwitch(const QStringList& args)
{
    if (args.size() != 1)
        return RegistrationSwitch::None;
    // "-Reg", "/Reg" and, as every switch of the suite may be led, "--Reg".
    const QList<plat::CommandArgument> parsed = plat::parseCommandLine(args, switchNames());
    // The size is tested before first(), which must not be called on an empty list.
    if (parsed.size() != 1 || !parsed.first().isSwitch)
        return RegistrationSwitch::None;
    const QString& name = parsed.first().text;
    if (isOneOf(name, "Reg"))
        return RegistrationSwitch::Register;
    if (isOneOf(name, "Unreg"))
        return RegistrationSwitch::Unregister;
    return RegistrationSwitch::None;
}

// The last path gets its ";" too: "/a" and "/b" give "/a;/b;", and no paths give an empty string.
QString ZandrelCommandLine::PathList() const
{
    QString list;
    for (const QString& path : paths)
        list += path + u';';
    return list;
}

// The switch name is itself the first token, so "-FILTER:3:cpp" has "3" at index 1 and "cpp" at
// index 2. A bare "-FILTER" turns the filter on and leaves mode and extensions unset.
void ParseFilterSwitch(const QString& argument, ZandrelCommandLine& commandLine)
{
    commandLine.bFilter = true;
    const QStringList tokens = argument.split(u':', Qt::SkipEmptyParts);
    if (tokens.size() > 1)
        commandLine.nFilterFlags = decimalPrefix(tokens[1]);
    if (tokens.size() > 2)
        commandLine.strFilterExt = NormalizeFilterExtensions(tokens[2]);
}

ZandrelCommandLine ParseZandrelCommandLine(const QStringList& args)
{
    QStringList stripped;
    stripped.reserve(args.size());
    // Each argument is taken by value because RemoveTrailingBackslash changes it in place and the
    // caller's list is const.
    for (QString arg : args) {
        RemoveTrailingBackslash(arg);
        stripped.append(arg);
    }

    ZandrelCommandLine result;
    for (const plat::CommandArgument& arg : plat::parseCommandLine(stripped, switchNames())) {
        if (arg.isSwitch) {
            if (isOneOf(arg.text, "Sync")) {
                result.bSync = true;
                continue;
            }
            if (isOneOf(arg.text, "Config")) {
                result.bConfig = true;
                continue;
            }
            if (isOneOf(arg.text, "PDF")) {
                result.bPdf = true;
                continue;
            }
            if (isOneOf(arg.text, "SARename")) {
                result.bSARename = true;
                continue;
            }
            // The filter switch is written in capitals only; "-filter:..." is a path.
            if (arg.text.startsWith(QLatin1String("FILTER"))) {
                ParseFilterSwitch(arg.original, result);
                continue;
            }
            // A switch not handled above is kept as a path in its original form. This includes Reg
            // and Unreg when they come with other arguments.
            result.paths.append(arg.original);
            continue;
        }
        result.paths.append(arg.text);
    }
    return result;
}

// The order of the tests is the precedence: with both -Sync and -PDF the plan is Sync. The filter
// settings play no part here; they stay in the command line for the caller.
StartPlan PlanStartAction(const ZandrelCommandLine& commandLine)
{
    StartPlan plan;
    QStringList paths;
    for (const QString& path : commandLine.paths)
        paths.append(absolutePath(path));
    if (commandLine.bSync) {
        plan.action = StartAction::Sync;
        // mid(0, 2) accepts a shorter list, so Sync may be planned with two, one or no paths.
        plan.paths = paths.mid(0, 2);
        return plan;
    }
    if (commandLine.bConfig) {
        plan.action = StartAction::Config;
        return plan;
    }
    if (commandLine.bPdf) {
        plan.action = StartAction::Pdf;
        plan.paths = paths.mid(0, 1);
        return plan;
    }
    if (commandLine.bSARename) {
        plan.action = StartAction::SARename;
        plan.paths = paths;
        return plan;
    }
    if (paths.isEmpty()) {
        plan.action = StartAction::EmptyList;
        return plan;
    }

    plan.paths = paths.mid(0, 2);
    const int firstKind = GetPathType(plan.paths[0]);
    // The file's content is examined only when the path is a file, thanks to the order of the two
    // conditions.
    plan.bBinary = firstKind == 1 && IsBinaryFile(plan.paths[0]);
    if (plan.paths.size() == 2) {
        const int secondKind = GetPathType(plan.paths[1]);
        // The first path decides: a folder followed by a file opens the folder alone, and a text
        // file followed by a binary one is handed over alone.
        if (secondKind != firstKind)
            plan.paths.removeLast();
        else if (firstKind == 1 && IsBinaryFile(plan.paths[1]) != plan.bBinary)
            plan.paths.removeLast();
    }
    switch (firstKind) {
    case 1:
        plan.action = StartAction::HandToSibling;
        break;
    case 0:
        plan.action = StartAction::OpenFolders;
        break;
    default:
        plan.action = StartAction::EmptyList;
        // A first path that is neither file nor folder clears the whole list, even if the second
        // path exists.
        plan.paths.clear();
        break;
    }
    return plan;
}
