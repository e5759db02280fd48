/*
 * Turns the program's arguments into a ZandrelCommandLine and that into a StartPlan, the first
 * thing the program is to do. ParseZandrelCommandLine strips trailing backslashes, lets the
 * platform parser tell switches from paths, and sorts the outcome into flags and a path list.
 * PlanStartAction then reads that structure: switches win in a fixed order, and without one the
 * kinds of the first two paths on the disk decide. LoneRegistrationSwitch looks at the raw
 * arguments and depends on neither step.
 */
#include "zandrel/CommandLine.h"

#include "zandrel/model/DisplayFilter.h"

#include "Common/FileHelpers.h"
#include "Common/TextEncoding.h"
#include "platform/Switches.h"

namespace {

const QList<plat::SwitchName>& switchNames()
{
    // FILTER is the one entry marked true and the one with values behind its name, which is why
    // the parser below tests it by prefix and the others for equality.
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
    // "12abc" gives 12 and "abc" gives 0. The arithmetic is unsigned and wraps: "-1" gives
    // 4294967295, and "4294967297" gives 1.
    const QString text = token.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    quint32 value = 0;
    // isDigit also accepts digits of other scripts, whose codes minus '0' are not 0 to 9; the
    // limit of 128 keeps them out.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        value = value * 10 + static_cast<quint32>(text[i].unicode() - u'0');
    return negative ? 0u - value : value;
}

} // namespace

RegistrationSwitch LoneRegistrationSwitch(const QStringList& args)
{
    // A registration switch counts only when it stands alone; with a second argument beside it the
    // answer is None.
    if (args.size() != 1)
        return RegistrationSwitch::None;
    const QString& arg = args.first();
    if (isOneOf(arg, "-Reg") || isOneOf(arg, "/Reg"))
        return RegistrationSwitch::Register;
    if (isOneOf(arg, "-Unreg") || isOneOf(arg, "/Unreg"))
        return RegistrationSwitch::Unregister;
    return RegistrationSwitch::None;
}

QString ZandrelCommandLine::PathList() const
{
    QString list;
    // The last path gets its semicolon too: a and b give "a;b;", and no paths give an empty text.
    for (const QString& path : paths)
        list += path + u';';
    return list;
}

void ParseFilterSwitch(const QString& argument, ZandrelCommandLine& commandLine)
{
    commandLine.bFilter = true;
    // The first token is the switch name itself and is ignored: "-FILTER:3:cpp" gives flags 3 and
    // extension text "cpp". With fewer tokens the remaining fields keep their defaults.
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
    // The loop takes a copy of each argument because the backslash is removed in place and args is
    // const.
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
            // Reg and Unreg have no branch above, so beside other arguments they land in the path
            // list as typed.
            result.paths.append(arg.original);
            continue;
        }
        result.paths.append(arg.text);
    }
    return result;
}

StartPlan PlanStartAction(const ZandrelCommandLine& commandLine)
{
    StartPlan plan;
    // The order of these tests is the precedence: with both Sync and PDF given, only Sync is
    // planned. Taking mid(0, 2) of a shorter list just yields the shorter list.
    if (commandLine.bSync) {
        plan.action = StartAction::Sync;
        plan.paths = commandLine.paths.mid(0, 2);
        return plan;
    }
    if (commandLine.bConfig) {
        plan.action = StartAction::Config;
        return plan;
    }
    if (commandLine.bPdf) {
        plan.action = StartAction::Pdf;
        plan.paths = commandLine.paths.mid(0, 1);
        return plan;
    }
    if (commandLine.bSARename) {
        plan.action = StartAction::SARename;
        plan.paths = commandLine.paths;
        return plan;
    }
    if (commandLine.paths.isEmpty()) {
        plan.action = StartAction::EmptyList;
        return plan;
    }

    plan.paths = commandLine.paths.mid(0, 2);
    const int firstKind = GetPathType(plan.paths[0]);
    plan.bBinary = firstKind == 1 && IsBinaryFile(plan.paths[0]);
    // The second path stays only if it matches the first: both folders, or both files that are
    // alike in being binary or not. A text file followed by a binary one leaves the text file
    // alone.
    if (plan.paths.size() == 2) {
        const int secondKind = GetPathType(plan.paths[1]);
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
        plan.paths.clear();
        break;
    }
    return plan;
}
