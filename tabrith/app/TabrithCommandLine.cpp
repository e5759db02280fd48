/*
 * Splits an argument list into full paths and switch values, and builds the shorter list that
 * another process may be handed. Switch values stay raw text while parsing; QuotedPart and
 * ParseLineRequest take them apart later, when the value is used. Parsing the output of
 * HandOverArguments gives the same paths and line back.
 */
#include "tabrith/app/TabrithCommandLine.h"

#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/Switches.h"

namespace {

const QString kLine = QStringLiteral("LINE:");
const QString kReplace = QStringLiteral("REPLACE:");
const QString kReplaceBy = QStringLiteral("REPLACEBY:");

// The names with their colon carry a value; the bare names are known too, so that "/LINE"
// without a colon is an ignored switch and not the path "/LINE".
const QList<plat::SwitchName>& SwitchNames()
{
    static const QList<plat::SwitchName> names = {
        {kLine, true},
        {kReplace, true},
        {kReplaceBy, true},
        {QStringLiteral("LINE"), false},
        {QStringLiteral("REPLACE"), false},
        {QStringLiteral("REPLACEBY"), false},
    };
    return names;
}

// The leading decimal digits of text from position; 0 when there are none.
int LeadingNumber(const QString& text, int from = 0)
{
    int value = 0;
    // The limit is tested before each digit is added, so the largest result is 99999999 * 10 + 9 =
    // 999999999, which still fits an int; further digits are left unread.
    for (int i = from; i < text.size() && text[i].isDigit() && value < 100000000; ++i)
        value = value * 10 + text[i].digitValue();
    return value;
}

} // namespace

TabrithCommandLine ParseTabrithCommandLine(const QStringList& args)
{
    LogPrintf("Parsing cmd args...");
    TabrithCommandLine result;
    QString all;
    for (const plat::CommandArgument& argument : plat::parseCommandLine(args, SwitchNames())) {
        all += argument.original + u' ';
        if (!argument.isSwitch) {
            result.paths << GetLongFullPathName(argument.text);
            continue;
        }
        LogPrintf("Checking cmd flags...");
        // The value members refer into result, so assigning through the const item below fills
        // result itself.
        const struct {
            const QString& name;
            std::optional<QString>& value;
        } switches[] = {{kLine, result.line}, {kReplace, result.replace}, {kReplaceBy, result.replaceBy}};
        for (const auto& item : switches) {
            // The colon belongs to the compared name, so "REPLACEBY:" does not match "REPLACE:". A
            // switch given twice keeps its last value.
            if (!argument.text.startsWith(item.name, Qt::CaseInsensitive))
                continue;
            item.value = argument.text.mid(item.name.size());
            LogPrintf("[%s] flag found. Setting the internal cmd to [%s]...", argument.original, *item.value);
        }
    }
    LogPrintf("cmd args = %s", all);
    return result;
}

QStringList HandOverArguments(const TabrithCommandLine& commandLine)
{
    QStringList args;
    if (commandLine.line)
        args << QStringLiteral("-LINE:") + *commandLine.line;
    // Without this a path that begins with "-" would be read back as a switch.
    args << QStringLiteral("--");
    args << commandLine.paths;
    return args;
}

QString QuotedPart(const QString& value, int* flagsAfter)
{
    const int first = value.indexOf(u'"');
    const int last = value.lastIndexOf(u'"');
    if (flagsAfter)
        *flagsAfter = 0;
    if (first < 0 || last == first)
        return QString();
    if (flagsAfter)
        *flagsAfter = LeadingNumber(value, last + 1);
    return value.mid(first + 1, last - first - 1);
}

LineRequest ParseLineRequest(const QString& value)
{
    LineRequest request;
    // Users count lines from 1. Both "" and "0" give -1 here, which is raised to 0.
    request.line = qMax(0, LeadingNumber(value) - 1);
    request.findText = QuotedPart(value, &request.flags);
    return request;
}
