#pragma once
// The text report of the folder list: the writers of COutputFormat as pure functions of the
// list's rows. Normal text is for reading (one line per item, a differing file's two values
// joined by "<->"); the spreadsheet layout puts the left and the right item side by side in
// tab-separated cells. The layouts (OutputDiffOption):
//   0 only differences, 2 the left view, 4 the right view, 6 all (normal text);
//   1, 3, 5, 7 the same in the spreadsheet layout.
// File-name layouts (FilenameOption): 0 folder and file names on lines of their own with the
// folder symbols "/." after a folder and "./" before a file; 1 the same without them; 2 the
// full path of each file (normal text then has no folder lines).
//
// Names and paths are written as the list shows them: a byte that is not valid UTF-8 appears
// as "\xHH", so that the report holds text in every encoding.
#include "zandrel/report/ReportSource.h"

#include "Common/text/TextEncoding.h"

#include <QtCore/QString>

/// The columns and labels of a report: which data columns appear and the label texts (VL, TL,
/// SL, BL: "Version: ", "Time: ", "Size: ", " bytes"; each empty when its label is off).
struct ReportColumns {
    bool version = true;
    bool time = true;
    bool size = true;
    bool hhmmss = true;       ///< the time of day after the date
    bool diffStatus = true;   ///< each line ends with the item's status
    QString versionLabel;
    QString timeLabel;
    QString sizeLabel;
    QString bytesLabel;
};

/// The whole text of the report of source in layout diffOption (0 to 7) and file-name layout
/// filenameOption (0 to 2); line ends are "\n".
QString BuildReportText(const ReportSource& source, int diffOption, int filenameOption, const ReportColumns& columns);

/// The bytes of a report text as written in encoding (TextEncoding 0 to 3): the spreadsheet
/// layouts (odd diffOption) begin with the encoding's byte-order mark (none for ANSI), normal
/// text never does.
QByteArray EncodeReportText(const QString& text, int diffOption, TextEncoding encoding);

/// COutputFormat::WriteReport: writes the report to path row by row as it reads the rows (the
/// bytes of BuildReportText and EncodeReportText, never the whole text in memory), through a
/// temporary file in the same folder that replaces path only once complete, so that a failed
/// write leaves any earlier file as it was. Logs "Saved the output result to [path]". False for
/// an empty path and when the file cannot be written.
bool WriteReport(const QString& path, const ReportSource& source, int diffOption, TextEncoding encoding,
                 int filenameOption, const ReportColumns& columns);
