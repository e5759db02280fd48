/*
 * Carries the choices of the text report from the profile to the report code and back.
 * LoadSettings fills the members, Columns and ClampedEncoding turn the raw integers into the types
 * the report takes, and SaveSettings stores them again. The three option numbers are loaded
 * without a range check, so whoever uses them has to handle odd values. BuildSample composes its
 * example from the same members with fixed texts of its own.
 */
#include "zandrel/report/OutputFormatSettings.h"

#include "Common/registry/AppProfile.h"
#include "Common/text/StringTable.h"
#include "Common/files/FileHelpers.h"
#include "platform/Registry.h"

namespace {

const QString kSection = QStringLiteral("OutputFormat");

/// A switch of the profile: on only when stored as exactly 1; the 0/1 result is written back.
int loadSwitch(const QString& name)
{
    // A missing value counts as 1, so a switch starts on; a stored 2 becomes 0 and is written back
    // as 0.
    const int value = GetProfileInt(kSection, name, 1) == 1 ? 1 : 0;
    WriteProfileInt(kSection, name, value);
    return value;
}

// Takes the number as stored, or 0 when it is missing, and writes it back unchanged even if it is
// out of range.
int loadInt(const QString& name)
{
    const int value = GetProfileInt(kSection, name, 0);
    WriteProfileInt(kSection, name, value);
    return value;
}

} // namespace

void OutputFormatSettings::LoadSettings()
{
    plat::RegistryBatch batch;
    OutputDiffOption = loadInt(QStringLiteral("OutputDiffOption"));
    OutputEncoding = loadInt(QStringLiteral("OutputEncoding"));
    FilenameOption = loadInt(QStringLiteral("FilenameOption"));
    VersionColumn = loadSwitch(QStringLiteral("VersionColumn"));
    VersionLabel = loadSwitch(QStringLiteral("VersionLabel"));
    TimeColumn = loadSwitch(QStringLiteral("TimeColumn"));
    TimeLabel = loadSwitch(QStringLiteral("TimeLabel"));
    hhmmss = loadSwitch(QStringLiteral("hhmmss"));
    SizeColumn = loadSwitch(QStringLiteral("SizeColumn"));
    SizeLabel = loadSwitch(QStringLiteral("SizeLabel"));
    bBytesLabel = loadSwitch(QStringLiteral("bBytesLabel"));
    bDiffStatLabel = loadSwitch(QStringLiteral("bDiffStatLabel"));
    OutputPath = GetProfileString(kSection, QStringLiteral("OutputPath"));
    WriteProfileString(kSection, QStringLiteral("OutputPath"), OutputPath);
    OutputFile = GetProfileString(kSection, QStringLiteral("OutputFile"));
    WriteProfileString(kSection, QStringLiteral("OutputFile"), OutputFile);
    // This comes after the write-back, so it empties only the member: the file name stays in the
    // profile until SaveSettings runs.
    if (OutputPath.isEmpty() || !IsDirectory(OutputPath))
        OutputFile.clear();
}

void OutputFormatSettings::SaveSettings() const
{
    plat::RegistryBatch batch;
    WriteProfileInt(kSection, QStringLiteral("OutputDiffOption"), OutputDiffOption);
    // The one value corrected on saving: an OutputEncoding of 9 is stored as TE_ANSI, while the
    // member keeps 9.
    WriteProfileInt(kSection, QStringLiteral("OutputEncoding"), ClampedEncoding());
    WriteProfileInt(kSection, QStringLiteral("FilenameOption"), FilenameOption);
    // The switches are stored as held, so they should be 0 or 1: a 2 counts as on in Columns, but
    // loadSwitch would read it back as off.
    WriteProfileInt(kSection, QStringLiteral("VersionColumn"), VersionColumn);
    WriteProfileInt(kSection, QStringLiteral("VersionLabel"), VersionLabel);
    WriteProfileInt(kSection, QStringLiteral("TimeColumn"), TimeColumn);
    WriteProfileInt(kSection, QStringLiteral("TimeLabel"), TimeLabel);
    WriteProfileInt(kSection, QStringLiteral("hhmmss"), hhmmss);
    WriteProfileInt(kSection, QStringLiteral("SizeColumn"), SizeColumn);
    WriteProfileInt(kSection, QStringLiteral("SizeLabel"), SizeLabel);
    WriteProfileInt(kSection, QStringLiteral("bBytesLabel"), bBytesLabel);
    WriteProfileInt(kSection, QStringLiteral("bDiffStatLabel"), bDiffStatLabel);
    WriteProfileString(kSection, QStringLiteral("OutputPath"), OutputPath);
    WriteProfileString(kSection, QStringLiteral("OutputFile"), OutputFile);
}

TextEncoding OutputFormatSettings::ClampedEncoding() const
{
    return OutputEncoding >= TE_ANSI && OutputEncoding <= TE_UTF8 ? TextEncoding(OutputEncoding) : TE_ANSI;
}

ReportColumns OutputFormatSettings::Columns() const
{
    ReportColumns columns;
    columns.version = VersionColumn != 0;
    columns.time = TimeColumn != 0;
    columns.size = SizeColumn != 0;
    columns.hhmmss = hhmmss != 0;
    columns.diffStatus = bDiffStatLabel != 0;
    // A label that is off becomes an empty string, so the report can put it in front of the value
    // without testing the switch.
    columns.versionLabel = VersionLabel ? LoadResString(323) : QString();
    columns.timeLabel = TimeLabel ? LoadResString(324) : QString();
    columns.sizeLabel = SizeLabel ? LoadResString(325) : QString();
    columns.bytesLabel = bBytesLabel ? LoadResString(326) : QString();
    return columns;
}

QString OutputFormatSettings::BuildSample() const
{
    const QString version = VersionColumn ? (VersionLabel ? QStringLiteral("Version: ") : QString()) + QStringLiteral("1.2.3")
                                          : QString();
    const QString time = TimeColumn ? (TimeLabel ? QStringLiteral("Time: ") : QString()) + QStringLiteral("01/01/1900")
                                          + (hhmmss ? QStringLiteral("12:34") : QString())
                                    : QString();
    const QString size = SizeColumn ? (SizeLabel ? QStringLiteral("Size: ") : QString()) + QStringLiteral("123,456")
                                          + (bBytesLabel ? QStringLiteral(" bytes") : QString())
                                    : QString();
    // The tabs stay where a column is off: with only the size on and no labels, fields starts with
    // two tabs and "123,456".
    const QString fields = version + u'\t' + time + u'\t' + size + QStringLiteral("\n ...");
    switch (FilenameOption) {
    case 0:
        return QStringLiteral(" MyFolder/.\n\t./MyFile.ext\t") + fields;
    case 1:
        return QStringLiteral(" MyFolder\n\tMyFile.ext\t") + fields;
    default:
        // The drive of the example is the one root here.
        return QStringLiteral(" /MyFolder/MyFile.ext\t\t") + fields;
    }
}

QStringList OutputDiffOptionTexts()
{
    // The index is the OutputDiffOption: odd entries are the spreadsheet formats and entries 2 to
    // 5 the one-sided ones. The report code tests these same numbers, so the order must not
    // change.
    return {QStringLiteral("Only differences (normal text)"),  QStringLiteral("Only differences (spreadsheet format)"),
            QStringLiteral("Files only in Left-view (normal text)"), QStringLiteral("Files only in Left-view (spreadsheet format)"),
            QStringLiteral("Files only in Right-view (normal text)"), QStringLiteral("Files only in Right-view (spreadsheet format)"),
            QStringLiteral("All (normal text)"), QStringLiteral("All (spreadsheet format)")};
}

QStringList OutputEncodingTexts()
{
    // The index is stored as OutputEncoding and cast to TextEncoding, so the order has to follow
    // that enum.
    return {QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("Unicode Big Endian"), QStringLiteral("UTF8")};
}

QStringList FilenameOptionTexts()
{
    // Entries 0 and 1 match the cases in BuildSample; the full path is its default.
    return {QStringLiteral("Folder-name and file-name in separate line with folder-symbols \\ and ."),
            QStringLiteral("Folder-name and file-name in separate line without folder-symbols"),
            QStringLiteral("Fullpath file-name")};
}
