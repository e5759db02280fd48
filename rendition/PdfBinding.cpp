/*
 * Binds a set of documents into one PDF with an outline. ps_RenderPDF drives a run: ps_InitEnv
 * makes the work folder, TraverseDirectory, ps_AddDocument or ProcessInputText convert documents
 * to PDF pieces and append outline entries, ps_FinalizeBookmarks joins the pieces, and
 * ps_DeinitEnv cleans up. All steps share g_env, which holds the entry list, the open folder
 * levels and the failure notes, so they work only between init and deinit. The order of the list
 * is both the page order and the outline order. A document that fails is noted and left out, while
 * PB_STOPPED travels up through the callers and ends the run.
 */
#include "rendition/PdfBinding.h"

#include "rendition/BindingInput.h"
#include "rendition/DocumentConverter.h"
#include "rendition/DocumentToPdf.h"
#include "rendition/Ghostscript.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/AtomicFile.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

/// The process-wide state of one rendition.
struct BindingEnv {
    // True between a successful ps_InitEnv and ps_DeinitEnv; conversion and joining refuse to run
    // without it.
    bool initialised = false;
    QString folder;   // the work folder
    QString prefix;   // folder + "/PSTMP<stamp>_"
    QString officeProgram; // the converters, looked up once per rendition
    QString gsProgram;
    // The list owns its nodes. head and tail are both null when it is empty, and bySeq and levels
    // only borrow the same pointers.
    BookmarkNode* head = nullptr;
    BookmarkNode* tail = nullptr;
    std::unordered_map<quint32, BookmarkNode*> bySeq;   // every node of the list by its nSeq
    quint32 seq = 0;                    // never reset: a second rendition numbers on
    // Not reset by ps_InitEnv either. It is raised before each conversion, so a failed document
    // uses up its number.
    quint32 pieceCounter = 0;
    std::vector<BookmarkNode*> levels;  // the open folder entries, innermost last
    // Documents that became pieces; list mode reads 0 here as a run with nothing to join.
    int converted = 0;
    // The code of the latest failure, 0 while there was none. It only helps choose the result when
    // nothing was converted.
    int lastFailure = 0;
    QStringList skipped;
};

// No lock guards this state, so a second rendition on another thread would mix its entries with
// this one's.
BindingEnv g_env;

/// The time after which the user is asked whether to wait on for a document's conversion.
constexpr int kAskAfterMs = 5 * 60 * 1000;

// Without a progress sink there is nobody to cancel, so a null pointer counts as not cancelled.
bool Cancelled(ProgressSink* progress)
{
    return progress && progress->IsCancelled();
}

// True means that the caller has to stop; a null sink never asks for that.
bool Step(ProgressSink* progress, const QString& format, const QString& argument)
{
    return progress && progress->StepItFormatted(format, argument);
}

/// Links a new entry in at the tail and counts it in its level.
void AddEntry(BookmarkNode* node)
{
    ps_AppendBookmark(node);
    if (!g_env.levels.empty())
        ++g_env.levels.back()->nChildren;
}

// The node is not linked yet: the caller has to hand it to AddEntry, after which the list owns it.
BookmarkNode* NewNode(int type, const QString& title, const QString& piece)
{
    auto* node = new BookmarkNode;
    node->nSeq = ++g_env.seq;
    node->nType = type;
    node->szTitle = title;
    node->szPSPath = piece;
    return node;
}

// The folder is added before it is pushed, so it counts as a child of the enclosing level and not
// of itself.
void OpenLevel(const QString& title)
{
    BookmarkNode* node = NewNode(DT_FOLDER, title, QString());
    AddEntry(node);
    g_env.levels.push_back(node);
}

// Only the nesting ends here: the folder's node stays in the list, and later entries count towards
// the level outside it.
void CloseLevel()
{
    if (!g_env.levels.empty())
        g_env.levels.pop_back();
}

/// A path as a PostScript hex string: its bytes exactly, whatever its characters.
QByteArray HexPath(const QString& path)
{
    // Parentheses or backslashes in a path would upset a literal PostScript string; hex digits
    // cannot. For example, "/a" becomes <2f61>.
    return '<' + plat::encodePath(path).toHex() + '>';
}

// Converts one document and, only if that worked, adds its outline entry under the innermost open
// level. A failure leaves no entry behind, which keeps nChildren equal to the entries really
// present.
int AddDocumentTitled(const QString& document, const QString& title, bool keep, ProgressSink* progress)
{
    if (Step(progress, QStringLiteral("Processing \n%s..."), title))
        return PB_STOPPED;
    // Stays empty when the conversion fails before a path is chosen, for instance because the
    // document does not exist. The cleanup below tests for that.
    QString piece;
    const int code = psu_Native2PDF(document, piece, progress);
    if (code != PB_OK) {
        LogPrintf("Using the file %s, the postscript couldn't be generated. Skipping...", document);
        // A conversion that broke off may have left a partial piece behind.
        if (!piece.isEmpty())
            QFile::remove(piece);
        if (Cancelled(progress))
            return PB_STOPPED;
        g_env.skipped << document;
        g_env.lastFailure = code;
        return code;
    }
    // Kept work files have only numbers for names, so an empty marker file beside the piece
    // records its source: "..._0001.pdf=report.doc" for the first piece, made from report.doc.
    if (keep) {
        QFile marker(piece + u'=' + QFileInfo(document).fileName());
        marker.open(QIODevice::WriteOnly);
    }
    AddEntry(NewNode(DT_DOCUMENT, title, piece));
    ++g_env.converted;
    return PB_OK;
}

// Folder titles get the surround and keep their dots. Document titles are cut at the last dot
// only, so "report.v2.doc" becomes "report.v2", and a title without a dot stays whole.
QString OutlineTitle(const BookmarkNode& node, bool includeExtension, const QString& prefix, const QString& suffix)
{
    if (node.nType == DT_FOLDER)
        return prefix + node.szTitle + suffix;
    const qsizetype dot = node.szTitle.lastIndexOf(u'.');
    return includeExtension || dot < 0 ? node.szTitle : node.szTitle.left(dot);
}

} // namespace

// Takes ownership: the node must come from new, because ps_RemoveBookmark and ps_FreeBookmarkList
// delete it. A null node is ignored.
void ps_AppendBookmark(BookmarkNode* node)
{
    if (!node)
        return;
    // The number is the key of bySeq, so an older entry with the same number has to go first.
    // Numbers fresh from NewNode find nothing to remove.
    ps_RemoveBookmark(node->nSeq);
    node->pNext = nullptr;
    node->pPrev = g_env.tail;
    if (g_env.tail)
        g_env.tail->pNext = node;
    else
        g_env.head = node;
    g_env.tail = node;
    g_env.bySeq[node->nSeq] = node;
}

void ps_RemoveBookmark(quint32 seq)
{
    // Each neighbour, or head or tail where there is no neighbour, is made to point past the node.
    // This handles the first, last and only entry alike; an unknown number changes nothing.
    BookmarkNode* node = ps_FindBookmark(seq);
    if (!node)
        return;
    (node->pPrev ? node->pPrev->pNext : g_env.head) = node->pNext;
    (node->pNext ? node->pNext->pPrev : g_env.tail) = node->pPrev;
    g_env.bySeq.erase(seq);
    // The node may be a folder that is still open. Left in levels, it would make the next AddEntry
    // count into freed memory.
    std::erase(g_env.levels, node);
    delete node;
}

// Returns null for an unknown number. The list still owns the result, which is valid until that
// entry is removed or the list is freed.
BookmarkNode* ps_FindBookmark(quint32 seq)
{
    const auto found = g_env.bySeq.find(seq);
    return found == g_env.bySeq.end() ? nullptr : found->second;
}

void ps_FreeBookmarkList()
{
    while (g_env.head) {
        // The link has to be read before the node that holds it is deleted.
        BookmarkNode* next = g_env.head->pNext;
        delete g_env.head;
        g_env.head = next;
    }
    // These still refer to the deleted nodes, so all three are emptied together with the list.
    g_env.tail = nullptr;
    g_env.bySeq.clear();
    g_env.levels.clear();
}

BookmarkNode* ps_BookmarkHead()
{
    return g_env.head;
}

QString ps_InitEnv()
{
    // A rendition that was never ended is dropped together with its work files, so its entries
    // cannot leak into the new one.
    if (g_env.initialised)
        ps_DeinitEnv(false);
    QString error;
    const QString temp = plat::privateTempFolder(&error);
    if (temp.isEmpty()) {
        LogPrintf("ps_InitEnv::Error: no temporary folder: %s", error);
        return {};
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The milliseconds are padded to four digits, so 7 becomes "0007" and every stamp has the same
    // length.
    const QString stamp = now.toString(QStringLiteral("'PSTMP'yyyyMMdd_HHmmss"))
                          + QStringLiteral("%1").arg(now.time().msec(), 4, 10, QLatin1Char('0'));
    // mkdtemp needs the six X at the very end and a writable buffer, since it replaces them in
    // place with the unique part. The real folder name is therefore read back from pattern
    // afterwards.
    QByteArray pattern = plat::encodePath(temp + u'/' + stamp + QStringLiteral("_XXXXXX"));
    if (!mkdtemp(pattern.data())) {
        LogPrintf("ps_InitEnv::Error: the work folder %s could not be made.", plat::decodePath(pattern));
        return {};
    }
    // State is touched only once the folder exists, so a failed start leaves initialised false.
    g_env.initialised = true;
    g_env.folder = plat::decodePath(pattern);
    g_env.prefix = g_env.folder + u'/' + stamp + u'_';
    g_env.head = g_env.tail = nullptr;
    g_env.levels.clear();
    g_env.converted = 0;
    g_env.lastFailure = 0;
    g_env.skipped.clear();
    g_env.officeProgram = FindDocumentConverter();
    g_env.gsProgram = psu_FindGhostscript();
    return g_env.prefix;
}

// Calling it without a running rendition only logs. The counters and the skipped list survive
// until the next ps_InitEnv; the entries do not.
void ps_DeinitEnv(bool keep)
{
    if (!g_env.initialised) {
        LogPrintf("ps_DeinitEnv::Error: ps wasn't initialized.");
        return;
    }
    if (!keep)
        QDir(g_env.folder).removeRecursively();
    g_env.folder.clear();
    g_env.prefix.clear();
    g_env.initialised = false;
    ps_FreeBookmarkList();
    LogPrintf("ps_DeinitEnv:: Leaving.");
}

// Runs the converter synchronously and picks the result code from how it ended. The work happens
// in Convert, which calls pump while it waits; pump's return value says whether to go on.
int psu_Native2PDF(const QString& document, QString& piecePath, ProgressSink* progress)
{
    piecePath.clear();
    if (!QFileInfo::exists(document))
        return PB_NOT_FOUND;
    if (!g_env.initialised) {
        LogPrintf("psu_Native2PDF::Error: ps wasn't initialized.");
        return PB_NOT_INITIALISED;
    }
    piecePath = g_env.prefix + QStringLiteral("%1.pdf").arg(++g_env.pieceCounter, 4, 10, QLatin1Char('0'));
    // The converter runs as a child of this process: no viewer program is started around it.
    // While it runs, the progress window is kept alive and its Cancel stops the converter;
    // every five minutes the user is asked whether to wait on.
    DocumentToPdf converter(g_env.officeProgram, g_env.gsProgram);
    // The converter's own limit is put out of reach, because the question asked in pump decides
    // how long to wait.
    converter.timeLimitMs = std::numeric_limits<int>::max();
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    // Tells a stop requested in pump from a conversion that failed by itself; Convert's result
    // alone is not used for that.
    bool stopped = false;
    // Captures the locals by reference, so it may be called only while this function is running.
    converter.pump = [&] {
        if (progress)
            progress->PumpMessages(false);
        if (Cancelled(progress)) {
            LogPrintf("psu_Native2PDF::Error: stopped by the user while converting %s.", document);
            stopped = true;
            return false;
        }
        if (clock.elapsed() < kAskAfterMs)
            return true;
        const QString text = FormatString(
            "%s:\n\n%s\n\n%s", document,
            asked ? QStringLiteral("Another 5 minitues passed to generate a postscript file.")
                  : QStringLiteral("5 minitues passed to generate a postscript file."),
            QStringLiteral("Do you want to wait another 5 more minutes?\n\nIf you click \"No\", this file will be "
                           "skipped for PDF rendition."));
        asked = true;
        const bool waitOn = AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
        // Restarted after the answer, so the time the question stood open does not count towards
        // the next five minutes.
        clock.restart();
        if (!waitOn) {
            LogPrintf("psu_Native2PDF::Error: the converter possibly running infinitely on %s.", document);
            stopped = true;
        }
        return waitOn;
    };
    const ConversionResult result = converter.Convert(document, piecePath);
    // Tested before the result, as a stopped conversion would otherwise be reported as missing
    // output.
    if (stopped)
        return PB_STOPPED;
    // A success report is not enough: an empty or absent piece counts as a failure too.
    if (!result.ok || GetFileSize64(piecePath) <= 0) {
        LogPrintf("psu_Native2PDF::Error: Output [%s] doesn't exist. %s", piecePath, result.error);
        // Tells "cannot be converted here" from "conversion failed": without an office program, a
        // document of kind Other yields PB_NOT_STARTED, and other failures yield PB_NO_OUTPUT.
        const bool noConverter = g_env.officeProgram.isEmpty() && DocumentKindOf(document) == DocumentKind::Other;
        return noConverter ? PB_NOT_STARTED : PB_NO_OUTPUT;
    }
    return PB_OK;
}

QString ps_EscapeTitle(const QString& title)
{
    if (title.isEmpty())
        return {};
    // These are backslash escapes spelled out as text, not raw bytes. The PostScript interpreter
    // turns them into the bytes FE FF, which mark the string as big-endian UTF-16.
    QString result = QStringLiteral("\\376\\377");
    for (const QChar c : title) {
        // "A" (U+0041) gives \000\101 and the euro sign (U+20AC) gives \040\254. Escaping every
        // unit keeps the result pure ASCII and stops parentheses in a title from ending the
        // string.
        const ushort unit = c.unicode();
        result += QStringLiteral("\\%1\\%2").arg(unit >> 8, 3, 8, QLatin1Char('0')).arg(unit & 0xff, 3, 8,
                                                                                          QLatin1Char('0'));
    }
    return result;
}

int ps_AddDocument(const QString& document, bool keep, ProgressSink* progress)
{
    return AddDocumentTitled(document, QFileInfo(document).fileName(), keep, progress);
}

// Recursive: each sub-folder opens a level of its own, and documents go through ps_AddDocument.
// Levels are restored on return however the walk ends.
int TraverseDirectory(const QString& folder, bool ownLevel, bool keep, ProgressSink* progress)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return PB_FOLDER_MISSING;
    const size_t depth = g_env.levels.size();
    // Cuts levels back to the depth found on entry. The min keeps resize from growing the vector
    // with null pointers if it has become shorter meanwhile.
    const auto leave = [&](int code) {
        g_env.levels.resize(std::min(depth, g_env.levels.size()));
        return code;
    };
    // cleanPath drops a trailing slash; without it, fileName() of "/a/docs/" would be empty
    // instead of "docs".
    if (ownLevel)
        OpenLevel(QFileInfo(QDir::cleanPath(folder)).fileName());
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.contains(QLatin1String("$diffundo")) || name.contains(QLatin1String("$mosquel")))
            continue;
        if (entry.isDir()) {
            // isDir() is also true for a link to a folder, and following one could loop back into
            // a parent. The dot rule covers folders only: a file named ".x" is still added.
            if (name.startsWith(u'.') || entry.isSymLink())
                continue;
            if (Step(progress, QStringLiteral("Processing \n%s..."), name))
                return leave(PB_STOPPED);
            const int code = TraverseDirectory(entry.filePath(), true, keep, progress);
            if (code != PB_OK)
                return leave(code);
        } else if (ps_AddDocument(entry.filePath(), keep, progress) == PB_STOPPED) {
            // Other failures do not end the walk, since AddDocumentTitled has already noted the
            // document as skipped.
            return leave(PB_STOPPED);
        }
    }
    return leave(PB_OK);
}

// Goes through the lines in order, turning NODE and ENDNODE into levels and FILE into documents.
// Entries added before a bad line stay in the list, but the returned code keeps ps_RenderPDF from
// joining them.
int ProcessInputText(const QString& inputFile, bool keep, ProgressSink* progress)
{
    LogPrintf("ProcessInputText:: Entering...");
    QByteArray bytes;
    QString unreadable;
    if (!ReadBindingInputFile(inputFile, bytes, &unreadable)) {
        LogPrintf("%s", unreadable);
        return PB_INPUT_UNREADABLE;
    }
    const BindingText text(SplitBindingLines(bytes));
    const QStringList& lines = text.lines();
    if (lines.isEmpty()) {
        LogPrintf("ProcessInputText:: Leaving with return code[%d]...", int(PB_EMPTY_INPUT));
        return PB_EMPTY_INPUT;
    }
    // Passed by reference to ps_ParseInputLine, so a RELPATH line changes where the lines after it
    // look for their files.
    QString baseFolder = QFileInfo(inputFile).absolutePath() + u'/';
    const size_t depth = g_env.levels.size();
    int result = PB_OK;
    for (int i = 0; i < lines.size() && result == PB_OK; ++i) {
        BindingLine line;
        const int code = ps_ParseInputLine(text, i, line, baseFolder);
        switch (code) {
        case BL_COMMENT:
        case BL_RELPATH:
            break;
        case BL_ENDNODE:
            // An ENDNODE too many is ignored, so the text cannot close levels that were open
            // before it began.
            if (g_env.levels.size() > depth)
                CloseLevel();
            break;
        case BL_NODE:
            LogPrintf("ProcessInputText:: Processing %s...", line.title);
            if (Step(progress, QStringLiteral("Processing \n%s..."), line.title))
                result = PB_STOPPED;
            else
                OpenLevel(line.title);
            break;
        case BL_FILE:
            LogPrintf("ProcessInputText:: Processing %s...", line.title);
            // A document that fails for another reason leaves result at PB_OK, and the next line
            // is read.
            if (AddDocumentTitled(line.path, line.title, keep, progress) == PB_STOPPED)
                result = PB_STOPPED;
            break;
        case BL_FILE_MISSING:
            LogPrintf("File %s specified in the input file doesn't exist. Skipping...", line.path);
            g_env.skipped << line.path;
            g_env.lastFailure = PB_NOT_FOUND;
            break;
        default:
            // Messages count lines from 1 while i counts from 0.
            LogPrintf("ProcessInputText::Error: %s",
                      BindingLineMessage(code, i + 1, lines[i].trimmed(), baseFolder, line.path));
            result = code;
            break;
        }
    }
    // Closes the NODE levels that the text left open, or that an early end cut short.
    g_env.levels.resize(std::min(depth, g_env.levels.size()));
    LogPrintf("ProcessInputText:: Leaving with return code[%d]...", result);
    return result;
}

int ps_FinalizeBookmarks(const QString& pdfPath, bool includeExtension, const QString& folderPrefix,
                         const QString& folderSuffix, bool keep, ProgressSink* progress)
{
    LogPrintf("ps_FinalizeBookmarks:: Entering...");
    if (!g_env.initialised) {
        LogPrintf("ps_FinalizeBookmarks::Error: ps wasn't initialized.");
        return PB_NOT_INITIALISED;
    }
    // Holds the pieces in list order: index i here is the i of F<i> and the value nextDocument has
    // when the outline loop reaches that document.
    QStringList pieces;
    for (BookmarkNode* node = g_env.head; node; node = node->pNext) {
        if (node->nType != DT_DOCUMENT)
            continue;
        if (!QFileInfo::exists(node->szPSPath)) {
            LogPrintf("ps_FinalizeBookmarks::Error: the temp PS file %s doesn't exist.", node->szPSPath);
            return PB_PIECE_UNREADABLE;
        }
        pieces << node->szPSPath;
    }
    if (pieces.isEmpty()) {
        LogPrintf("ps_FinalizeBookmarks::Error: no document was converted.");
        return PB_NO_DOCUMENT;
    }
    const QString& gs = g_env.gsProgram;
    if (gs.isEmpty()) {
        LogPrintf("ps_FinalizeBookmarks::Error: Ghostscript is not installed.");
        return 10;
    }
    // One Ghostscript pass runs the pieces in list order and writes the outline after them.
    // Each document's first page is the output's page count before it plus one, kept in F<n>;
    // a folder points at the first page of the next document, or at the last page (LAST) when
    // no document follows it.
    QByteArray marks = "/BindFirst { currentpagedevice /PageCount get 1 add } bind def\n";
    for (qsizetype i = 0; i < pieces.size(); ++i)
        marks += "/F" + QByteArray::number(i) + " BindFirst def\n" + HexPath(pieces[i]) + " run\n";
    // LAST has to be read after every piece has run. With pieces of 3 and 2 pages, F0 is 1, F1 is
    // 4 and LAST is 5. BindPage lowers a target beyond the end to LAST, as when the final piece
    // adds no page.
    marks += "/LAST currentpagedevice /PageCount get def\n"
             "/BindPage { dup LAST gt { pop LAST } if } bind def\n"
             "[/PageMode /UseOutlines /Page 1 /View [/XYZ null null null] /DOCVIEW pdfmark\n";
    qsizetype nextDocument = 0;
    for (BookmarkNode* node = g_env.head; node; node = node->pNext) {
        const QString title = OutlineTitle(*node, includeExtension, folderPrefix, folderSuffix);
        if (Step(progress, QStringLiteral("Finalizing\nCalibrating \"%s\"..."), node->szTitle))
            return PB_STOPPED;
        const QString escaped = ps_EscapeTitle(title);
        LogPrintf("ps_FinalizeBookmarks::INFO: converted [%s] to [%s]", title, escaped);
        // nextDocument moves on only after a document's own entry, so a folder and the document
        // following it name the same F<n>. Once the documents are used up, trailing folders get
        // LAST.
        const QByteArray page =
            nextDocument < pieces.size() ? "F" + QByteArray::number(nextDocument) + " BindPage" : "LAST";
        QByteArray line = "[/Title (" + escaped.toLatin1() + ")";
        // The count tells pdfmark how many of the following entries nest directly below this one.
        // A folder without children gets none and stays a plain entry.
        if (node->nType == DT_FOLDER && node->nChildren > 0)
            line += " /Count " + QByteArray::number(node->nChildren);
        line += " /Page " + page + " /View [/XYZ null null null] /OUT pdfmark\n";
        marks += line;
        if (node->nType == DT_DOCUMENT)
            ++nextDocument;
    }
    const QString marksPath = g_env.prefix + QStringLiteral("OUTLINE.ps");
    const QString joined = g_env.prefix + QStringLiteral("OUT.pdf");
    QFile marksFile(marksPath);
    // NewOnly makes the open fail if the name already exists, instead of overwriting that file.
    if (!marksFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) || marksFile.write(marks) != marks.size()) {
        LogPrintf("ps_FinalizeBookmarks::Error: the outline %s could not be written.", marksPath);
        return PB_NO_WORK_FOLDER;
    }
    // Closing flushes the buffer, so that Ghostscript reads the whole outline.
    marksFile.close();
    // -dSAFER restricts file access, so the work folder has to be permitted by name or the pieces
    // could not be run. The outline file comes last, as the program to execute.
    const QStringList arguments{QStringLiteral("-dSAFER"), QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=pdfwrite"),
                                // The documents' own outlines would mix with the binding's.
                                QStringLiteral("-dNO_PDFMARK_OUTLINES"),
                                QStringLiteral("--permit-file-read=") + g_env.folder + u'/',
                                QStringLiteral("-sOutputFile=") + joined, marksPath};
    // The join may take as long as each piece may, and the progress window's Cancel stops it.
    const auto pump = [progress] {
        if (progress)
            progress->PumpMessages(false);
        return !Cancelled(progress);
    };
    // Multiplied in 64 bits because many pieces could overflow an int, then capped at the largest
    // int for the call.
    const qint64 limit = qint64(GhostscriptTimeLimitMs()) * std::max<qint64>(1, pieces.size());
    QString output;
    int code = GsRunArguments(gs, arguments, &output, pump, int(std::min<qint64>(limit, std::numeric_limits<int>::max())));
    if (code == 15)
        return PB_STOPPED;
    // An exit reported as good without a usable file becomes failure 14, so nothing empty is
    // copied to the destination.
    if (code == 1 && GetFileSize64(joined) <= 0)
        code = 14;
    if (code != 1) {
        LogPrintf("ps_FinalizeBookmarks::Error: Ghostscript could not join the documents (%d): %s", code, output);
        return code;
    }
    // The last chance to cancel: up to here pdfPath has not been touched.
    if (Cancelled(progress))
        return PB_STOPPED;
    if (QString error; !plat::copyFileAtomically(joined, pdfPath, &error)) {
        LogPrintf("ps_FinalizeBookmarks::Error: copying the PDF to %s failed: %s", pdfPath, error);
        return 13;
    }
    if (!keep)
        QFile::remove(joined);
    LogPrintf("ps_FinalizeBookmarks::the complete PDF file %s successfully created.", pdfPath);
    return PB_OK;
}

int ps_RenderPDF(const QString& inputs, const QString& pdfPath, bool listMode, bool includeParent,
                 bool includeExtension, const QString& folderPrefix, const QString& folderSuffix, bool keep,
                 ProgressSink* progress, QStringList* skipped)
{
    Q_UNUSED(includeParent);
    LogPrintf("ps_RenderPDF:: Entering with [%s]...", inputs);
    if (skipped)
        skipped->clear();
    // Without a work folder there is nothing to tear down, so this is the only return that
    // bypasses ps_DeinitEnv.
    if (ps_InitEnv().isEmpty())
        return PB_NO_WORK_FOLDER;
    int result = PB_OK;
    if (listMode) {
        // Empty parts are dropped first, because the number of inputs decides whether folders get
        // their own level: "a|" counts as one input, "a|b" as two.
        QStringList list;
        for (const QString& input : inputs.split(u'|')) {
            if (!input.isEmpty())
                list << input;
        }
        for (const QString& input : list) {
            const int code = QFileInfo(input).isDir() ? TraverseDirectory(input, list.size() > 1, keep, progress)
                                                      : ps_AddDocument(input, keep, progress);
            if (code == PB_STOPPED) {
                result = code;
                break;
            }
            if (code != PB_OK)
                g_env.lastFailure = code;
        }
        // A single empty folder leaves lastFailure at 0 and gives PB_NO_DOCUMENT; a single
        // document that fails gives PB_DOCUMENT_FAILED. One converted document is enough to keep
        // PB_OK.
        if (result == PB_OK && g_env.converted == 0)
            result = g_env.lastFailure == PB_FOLDER_MISSING || g_env.lastFailure == 0 ? PB_NO_DOCUMENT
                                                                                       : PB_DOCUMENT_FAILED;
    } else {
        result = ProcessInputText(inputs, keep, progress);
    }
    if (result == PB_OK) {
        QString output = pdfPath;
        if (output.isEmpty())
            output = MakeTempFileNameWithPrefix(QStringLiteral("PSTMP"), QStringLiteral("pdf"));
        if (progress)
            progress->Restart(QString());
        result = ps_FinalizeBookmarks(output, includeExtension, folderPrefix, folderSuffix, keep, progress);
    }
    if (!g_env.skipped.isEmpty())
        LogPrintf("ps_RenderPDF::INFO: these documents could not be converted and were left out:\n%s",
                  g_env.skipped.join(u'\n'));
    if (skipped)
        *skipped = g_env.skipped;
    // Has to come after the join, which reads the pieces from the work folder.
    ps_DeinitEnv(keep);
    LogPrintf("ps_RenderPDF:: Leaving with return code[%d]...", result);
    return result;
}
