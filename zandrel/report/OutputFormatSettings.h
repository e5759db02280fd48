#pragma once
// The choices of the text report dialog (COutputFormat) without the dialog: the nine column and
// label switches, the layout, encoding and file-name layout, the output file, their values in
// the profile's section "OutputFormat", and the sample the dialog shows.
#include "zandrel/report/TextReport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

struct OutputFormatSettings {
    int VersionColumn = 1;
    int VersionLabel = 1;
    int TimeColumn = 1;
    int TimeLabel = 1;
    int hhmmss = 1;
    int SizeColumn = 1;
    int SizeLabel = 1;
    int bBytesLabel = 1;
    int bDiffStatLabel = 1;
    int OutputDiffOption = 0;   ///< 0 to 7, TextReport.h
    int OutputEncoding = 0;     ///< TextEncoding 0 to 3; a stored value out of range is kept until saved
    int FilenameOption = 0;     ///< 0 to 2, TextReport.h
    QString OutputPath;         ///< folder of the output file
    QString OutputFile;         ///< full path of the output file

    /// Reads the section "OutputFormat" and writes each value straight back, normalised, so that
    /// every value exists after the first use: a switch is on only when stored as exactly 1; an
    /// "OutputFile" whose "OutputPath" is no existing folder is emptied.
    void LoadSettings();
    /// Writes the fourteen values ("OutputEncoding" out of 0..3 as 0).
    void SaveSettings() const;

    /// The preview of the switches (the file-name layout and the columns, with fixed example
    /// values); the layout, the encoding and the status switch do not change it.
    QString BuildSample() const;
    /// The encoding the report is written in: OutputEncoding, 0 when out of range.
    TextEncoding ClampedEncoding() const;
    /// The columns of the report, with the label texts of the string table (entries 323 to 326)
    /// where their switches are on.
    ReportColumns Columns() const;
};

/// The choices of the dialog's three combo boxes, in index order.
QStringList OutputDiffOptionTexts();
QStringList OutputEncodingTexts();
QStringList FilenameOptionTexts();
