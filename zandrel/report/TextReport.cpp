/*
 * Turns the rows of a folder comparison into report text in one of eight layouts. One writer goes
 * through the rows in list order, collects whole lines in a buffer and hands them to a sink:
 * BuildReportText joins the pieces in memory, while WriteReport encodes each piece for the file.
 * An odd layout number means spreadsheet, where tabs are counted so that the two sides of a row
 * keep their columns. A sink that returns false ends the walk.
 */
#include "zandrel/report/TextReport.h"

#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/log/ProgramLog.h"
#include "Common/text/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/PathEncoding.h"

#include <algorithm>
#include <functional>

namespace {

const QString kSomethingWrong = QStringLiteral("\t======= SOMETHING WRONG =======\n");

enum class FolderKind { Both, Left, Right, Inconsistent };

// The sides present and the status must agree: a folder with both sides but STATUS_DIR_LEFT is
// Inconsistent.
FolderKind folderKind(const struct_TreeItem* item)
{
    const bool left = ItemHasSide(item, 0);
    const bool right = ItemHasSide(item, 1);
    if (left && right && item->nStatus == STATUS_DIR_BOTH)
        return FolderKind::Both;
    if (left && !right && item->nStatus == STATUS_DIR_LEFT)
        return FolderKind::Left;
    if (!left && right && item->nStatus == STATUS_DIR_RIGHT)
        return FolderKind::Right;
    return FolderKind::Inconsistent;
}

/// The two views a layout shows: only differences and all show both, 2 and 3 the left, 4 and 5
/// the right.
bool showsLeftOnly(int diffOption)
{
    // Tells whether rows found only on the left are written. Layouts 0, 1, 6 and 7 pass both this
    // test and the next one.
    return diffOption != 4 && diffOption != 5;
}
bool showsRightOnly(int diffOption)
{
    return diffOption != 2 && diffOption != 3;
}
/// A one-view layout (2 to 5) ends lines without the status, except a different file's in
/// normal text.
bool oneView(int diffOption)
{
    return diffOption >= 2 && diffOption <= 5;
}

QString tabs(int count)
{
    // Callers subtract without checking, so a count below zero has to mean no tabs: the indent of
    // a row with nIndent 0 asks for -1.
    return count > 0 ? QString(count, u'\t') : QString();
}

/// Text is handed on in pieces of whole lines of about this many characters, so that writing a
/// report holds one piece at a time whatever the number of rows.
constexpr qsizetype kPieceLength = 32 * 1024;

/// Receives the report's text a piece at a time; false stops the report.
using ReportTextSink = std::function<bool(const QString& piece)>;

// Holds the source and the columns by reference, so both must outlive it; its two callers use it
// as a temporary within one statement.
class ReportWriter {
public:
    ReportWriter(const ReportSource& source, int diffOption, int filenameOption, const ReportColumns& columns)
        : m_source(source), m_option(diffOption), m_names(filenameOption), m_columns(columns),
          m_spreadsheet(diffOption % 2 != 0)
    {
        // The number of data cells on one side of a file row, 0 to 3. The status is not counted,
        // as it comes once at the end of the row.
        m_k = int(columns.version) + int(columns.time) + int(columns.size);
        // Taken over all rows, even those the layout will leave out, and before the first line is
        // written, since every line is padded to this depth.
        for (const struct_TreeItem* item : source.rows)
            m_maxIndent = std::max(m_maxIndent, item->nIndent);
    }

    /// Hands the whole text to sink, in pieces that end at line ends. False when sink said stop.
    bool Write(const ReportTextSink& sink)
    {
        m_text.reserve(kPieceLength + 1024);
        writeHeader();
        for (const struct_TreeItem* item : m_source.rows) {
            if (item->strName == foldercompare::kDotDot)
                continue;
            if (item->nType == TREEITEM_FOLDER)
                writeFolder(item);
            else
                writeFile(item);
            // Checked between rows, so no line is split; the last row may carry a piece past
            // kPieceLength.
            if (m_text.size() >= kPieceLength && !handOn(sink))
                return false;
        }
        // An empty rest is not handed on, because WriteReport takes an empty encoding result for a
        // failure.
        return m_text.isEmpty() || handOn(sink);
    }

private:
    bool handOn(const ReportTextSink& sink)
    {
        const bool more = sink(m_text);
        // Emptied but not let go: the next piece is written into the same room.
        m_text.resize(0);
        return more;
    }

    void writeHeader()
    {
        const QString left = plat::displayPath(m_source.leftRoot);
        const QString right = plat::displayPath(m_source.rightRoot);
        const QString both = QStringLiteral("1st DIR [%1] vs 2nd DIR [%2]\n\n");
        // Spreadsheet layouts name both roots, even 3 and 5, which list one side.
        if (m_spreadsheet || m_option == 6) {
            // Both paths go into one arg call: filled in one after the other, a left path
            // containing "%2" would be taken for the second place.
            m_text += both.arg(left, right);
        } else if (m_option == 0) {
            m_text += both.arg(left, right);
            m_text += QStringLiteral("Only different files will be displayed.\n\n");
        } else if (m_option == 2) {
            m_text += QStringLiteral("DIR [%1]\n\n").arg(left);
        } else if (m_option == 4) {
            m_text += QStringLiteral("DIR [%1]\n\n").arg(right);
        }
    }

    QString indent(const struct_TreeItem* item) const { return tabs(item->nIndent - 1); }
    QString pad(const struct_TreeItem* item) const { return tabs(m_maxIndent - item->nIndent); }
    // The tabs from a folder cell to the other side: the missing depth plus the data cells a
    // folder does not have. With m_maxIndent 3, m_k 2 and nIndent 1 this is 4, while pad is 2.
    QString gap(const struct_TreeItem* item) const { return tabs(m_maxIndent + m_k - item->nIndent); }

    /// END: the status of the row, or a plain line end where the layout leaves it out.
    QString end(const struct_TreeItem* item, bool plain) const
    {
        if (plain || !m_columns.diffStatus)
            return QStringLiteral("\n");
        if (item->nType == TREEITEM_FOLDER) {
            switch (item->nStatus) {
            case STATUS_DIR_BOTH: return QStringLiteral("\t(Both)\n");
            case STATUS_DIR_LEFT: return QStringLiteral("\t(Left-only)\n");
            case STATUS_DIR_RIGHT: return QStringLiteral("\t(Right-only)\n");
            default: return QStringLiteral("\n");
            }
        }
        switch (item->nStatus) {
        case STATUS_FILE_SAME: return QStringLiteral("\t(Same)\n");
        case STATUS_FILE_DIFF: return QStringLiteral("\t(Different)\n");
        case STATUS_FILE_LEFT: return QStringLiteral("\t(Left-only)\n");
        case STATUS_FILE_RIGHT: return QStringLiteral("\t(Right-only)\n");
        default: return QStringLiteral("\n");
        }
    }

    QString time(const struct_TreeItem* item, int side) const
    {
        const QString& text = item->strTime[side];
        if (!m_columns.hhmmss) {
            // Keeps what precedes the first blank; a time text without a blank gives an empty
            // result.
            const qsizetype blank = text.indexOf(u' ');
            return blank < 0 ? QString() : text.left(blank);
        }
        if (m_spreadsheet)
            return text;
        // In normal text a blank becomes "::", so "01/02/2020 10:30" turns into
        // "01/02/2020::10:30".
        QString joined = text;
        return joined.replace(u' ', QStringLiteral("::"));
    }

    static QString name(const struct_TreeItem* item) { return plat::displayPath(item->strName); }
    static QString sidePath(const struct_TreeItem* item, int side)
    {
        return plat::displayPath(ItemFullPath(item, side));
    }

    void writeFolder(const struct_TreeItem* item)
    {
        const FolderKind kind = folderKind(item);
        if (m_spreadsheet) {
            writeSpreadsheetFolder(item, kind);
            return;
        }
        // With full paths the file lines name their folders, so normal text has no folder lines
        // here, not even for inconsistent ones.
        if (m_names == 2)
            return;
        const QString line = indent(item) + name(item) + (m_names == 0 ? QStringLiteral("/.") : QString());
        switch (kind) {
        case FolderKind::Inconsistent:
            m_text += line + kSomethingWrong;
            return;
        case FolderKind::Left:
            if (!showsLeftOnly(m_option))
                return;
            break;
        case FolderKind::Right:
            if (!showsRightOnly(m_option))
                return;
            break;
        case FolderKind::Both:
            break;
        }
        m_text += line + end(item, oneView(m_option));
    }

    void writeSpreadsheetFolder(const struct_TreeItem* item, FolderKind kind)
    {
        const QString close = m_names == 0 ? QStringLiteral("/") : QString();
        const QString cell = u'[' + (m_names == 0 ? QStringLiteral("./") : QString()) + name(item) + close + u']';
        const QString ind = indent(item);
        const bool both = !oneView(m_option);
        switch (kind) {
        case FolderKind::Inconsistent:
            m_text += ind + name(item) + close + kSomethingWrong;
            return;
        case FolderKind::Both:
            // The left half spans m_maxIndent + m_k tabs, as the left block of a file does. With
            // 3, 2 and nIndent 2 that is 1 from ind, 1 after the cell and 3 from gap, 5 in all.
            m_text += both ? ind + cell + u'\t' + gap(item) + ind + cell + end(item, false) : ind + cell + u'\n';
            return;
        case FolderKind::Left:
            if (showsLeftOnly(m_option))
                m_text += ind + cell + (both ? end(item, false) : QStringLiteral("\n"));
            return;
        case FolderKind::Right:
            // In a two-view layout the tabs alone stand for the empty left half, so the right cell
            // starts in the same column as in a row with both folders.
            if (showsRightOnly(m_option))
                m_text += both ? ind + u'\t' + gap(item) + ind + cell + end(item, false) : ind + cell + u'\n';
            return;
        }
    }

    void writeFile(const struct_TreeItem* item)
    {
        const int status = item->nStatus;
        // Relies on the different and left-only statuses being numbered between STATUS_FILE_SAME
        // and STATUS_FILE_RIGHT; a row outside that range leaves no line.
        if (status < STATUS_FILE_SAME || status > STATUS_FILE_RIGHT)
            return;
        if (status == STATUS_FILE_SAME && (m_option == 0 || m_option == 1))
            return;
        if (status == STATUS_FILE_LEFT && !showsLeftOnly(m_option))
            return;
        if (status == STATUS_FILE_RIGHT && !showsRightOnly(m_option))
            return;
        if (m_spreadsheet)
            writeSpreadsheetFile(item);
        else
            writeNormalFile(item);
    }

    void writeNormalFile(const struct_TreeItem* item)
    {
        const int status = item->nStatus;
        QString line;
        // A file with both sides takes two lines, left path then right path, and its data follows
        // the second.
        if (m_names == 2) {
            if (status == STATUS_FILE_LEFT)
                line = sidePath(item, 0);
            else if (status == STATUS_FILE_RIGHT)
                line = sidePath(item, 1);
            else
                line = sidePath(item, 0) + u'\n' + sidePath(item, 1);
        } else {
            line = indent(item) + (m_names == 0 ? QStringLiteral("./") : QString()) + name(item);
        }
        line += u'\t';
        const ReportColumns& c = m_columns;
        if (status == STATUS_FILE_DIFF) {
            // The two sides share one cell. Version and size put their label once in front, while
            // time repeats it on both sides. With the labels "S:" and " b", sizes 10 and 12 give
            // "S:10<->12 b".
            if (c.version)
                line += c.versionLabel + ItemVersionText(item, 0) + QStringLiteral("<->") + ItemVersionText(item, 1) + u'\t';
            if (c.time)
                line += c.timeLabel + time(item, 0) + QStringLiteral("<->") + c.timeLabel + time(item, 1) + u'\t';
            if (c.size)
                line += c.sizeLabel + item->strSize[0] + QStringLiteral("<->") + item->strSize[1] + c.bytesLabel + u'\t';
        } else {
            const int side = status == STATUS_FILE_RIGHT ? 1 : 0;
            line += dataCells(item, side);
        }
        // A one-view layout leaves the status out, but for a different file.
        m_text += line + end(item, oneView(m_option) && status != STATUS_FILE_DIFF);
    }

    /// The version, time and size cells of one side, each ending with a tab.
    QString dataCells(const struct_TreeItem* item, int side) const
    {
        const ReportColumns& c = m_columns;
        QString cells;
        // One tab for each column that is on makes m_k tabs in all, and emptyBlock counts on that.
        if (c.version)
            cells += c.versionLabel + ItemVersionText(item, side) + u'\t';
        if (c.time)
            cells += c.timeLabel + time(item, side) + u'\t';
        if (c.size)
            cells += c.sizeLabel + item->strSize[side] + c.bytesLabel + u'\t';
        return cells;
    }

    QString sideBlock(const struct_TreeItem* item, int side) const
    {
        const QString shown = m_names == 2 ? sidePath(item, side) : name(item);
        return indent(item) + shown + u'\t' + pad(item) + dataCells(item, side);
    }
    // Has the same number of tabs as sideBlock but no text, so the other side stays in its
    // columns. With m_maxIndent 3, m_k 2 and nIndent 1 both have 0 + 1 + 2 + 2 = 5.
    QString emptyBlock(const struct_TreeItem* item) const { return indent(item) + u'\t' + pad(item) + tabs(m_k); }

    void writeSpreadsheetFile(const struct_TreeItem* item)
    {
        const int status = item->nStatus;
        // The one-view spreadsheets end without the status, for different files too, unlike normal
        // text.
        if (m_option == 3) {
            m_text += sideBlock(item, 0) + u'\n';
            return;
        }
        if (m_option == 5) {
            m_text += sideBlock(item, 1) + u'\n';
            return;
        }
        const QString left = status == STATUS_FILE_RIGHT ? emptyBlock(item) : sideBlock(item, 0);
        const QString right = status == STATUS_FILE_LEFT ? emptyBlock(item) : sideBlock(item, 1);
        m_text += left + right + end(item, false);
    }

    const ReportSource& m_source;
    const int m_option;
    const int m_names;
    const ReportColumns& m_columns;
    const bool m_spreadsheet;
    int m_k = 0;
    int m_maxIndent = 0;
    QString m_text;
};

} // namespace

QString BuildReportText(const ReportSource& source, int diffOption, int filenameOption, const ReportColumns& columns)
{
    QString text;
    // This sink does not stop the writer, so the result of Write needs no check.
    ReportWriter(source, diffOption, filenameOption, columns).Write([&](const QString& piece) {
        text += piece;
        return true;
    });
    return text;
}

QByteArray EncodeReportText(const QString& text, int diffOption, TextEncoding encoding)
{
    return EncodeText(encoding, text, diffOption % 2 != 0);
}

bool WriteReport(const QString& path, const ReportSource& source, int diffOption, TextEncoding encoding,
                 int filenameOption, const ReportColumns& columns)
{
    if (path.isEmpty())
        return false;
    // Written row by row as the rows are read: the file takes a piece of text at a time, so the
    // report holds no more than a piece in memory, whatever the length of the list.
    QString error;
    const bool written = plat::writeFileAtomically(
        path,
        [&](const plat::AtomicFilePieceWriter& write) {
            // The flag for spreadsheet layouts goes to EncodeText once, with empty text, ahead of
            // the first row. The pieces below pass false, so whatever it adds does not recur
            // between them.
            if (!write(EncodeReportText(QString(), diffOption, encoding)))
                return false;
            return ReportWriter(source, diffOption, filenameOption, columns).Write([&](const QString& piece) {
                const QByteArray bytes = EncodeText(encoding, piece, false);
                // Write hands on no empty piece, so empty bytes here mean that the encoding
                // failed.
                if (bytes.isEmpty()) {
                    error = QStringLiteral("The text cannot be written in the encoding");
                    return false;
                }
                return write(bytes);
            });
        },
        &error);
    if (!written) {
        LogPrintf("Cannot write the output result to [%s]: %s", path, error);
        return false;
    }
    LogPrintf("Saved the output result to [%s]", path);
    return true;
}
