#pragma once
// The PDF binding engine: many documents bound into one PDF whose outline follows a list of
// files and folders or a binding input text file (BindingInput.h).
//
// Each document is rendered to a PDF piece by the document viewer's own converter
// (DocumentToPdf: the office converter, or Ghostscript for PostScript), run from this process
// with no viewer program started around it; every outline entry is a BookmarkNode in one list.
// At the end one Ghostscript pass joins the pieces and writes the outline as pdfmark lines,
// counting the pages as it goes, so every entry lands on the first page of its document (a
// folder entry on the first page of the first document after it).
//
// The outline list is flat, in outline order (depth first, a folder before its contents); the
// nesting is carried by each folder's nChildren, which counts only the entries that really
// made it into the list (documents that converted and sub-folders).
//
// One rendition at a time per process, on the caller's thread. The work files live in a
// folder of their own in the private temporary folder and go away at the end unless the
// PostScript (work files) is to be kept. The output file is written only when the whole run
// succeeded, so a failed or cancelled run leaves no output.
//
// Every function logs its entry, exit and errors under its own name and returns an int:
// 1 success, negative failures (see the codes below), 10 to 14 from Ghostscript.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

class ProgressSink;

enum BookmarkType : int {
    DT_FOLDER = 1,   ///< an outline level with a title only
    DT_DOCUMENT = 2, ///< one document rendered to a piece
};

/// One entry of the PDF outline.
struct BookmarkNode {
    quint32 nSeq = 0;      ///< unique for the life of the process; key of the list
    qint32 nType = 0;      ///< DT_FOLDER or DT_DOCUMENT
    quint32 nReserved = 0;
    quint32 nChildren = 0; ///< DT_FOLDER: entries directly below it
    QString szTitle;       ///< as given; the extension and the folder surround are applied at the end
    QString szPSPath;      ///< DT_DOCUMENT: the rendered piece
    BookmarkNode* pNext = nullptr;
    BookmarkNode* pPrev = nullptr;
};

/// Result codes beyond those of BindingLineCode and Ghostscript.
enum PdfBindingCode : int {
    PB_OK = 1,
    PB_INPUT_UNREADABLE = -1,   ///< the input text file cannot be opened
    PB_NOT_FOUND = -2,          ///< the document does not exist
    PB_NOT_STARTED = -21,       ///< the document needs the office converter, which is not installed
    PB_STOPPED = -22,           ///< stopped by the user (Cancel, or No to the long-run question)
    PB_NO_OUTPUT = -23,         ///< the converter wrote no piece
    PB_PIECE_MISSING = -30,
    PB_NO_DOCUMENT = -40,       ///< no document was converted
    PB_PIECE_UNREADABLE = -42,  ///< a piece vanished
    PB_NO_WORK_FOLDER = -44,
    PB_DOCUMENT_FAILED = -52,
    PB_NOT_INITIALISED = -99,
    PB_FOLDER_MISSING = -100,
    PB_EMPTY_INPUT = -999,      ///< an input text file without lines
};

// The outline list (one per process).
void ps_AppendBookmark(BookmarkNode* node);
void ps_RemoveBookmark(quint32 seq);
BookmarkNode* ps_FindBookmark(quint32 seq);
void ps_FreeBookmarkList();
BookmarkNode* ps_BookmarkHead();

/// Starts a rendition: a new work folder; returns the work prefix ("" when no folder could be
/// made). The sequence counter goes on from the previous rendition.
QString ps_InitEnv();
/// Ends it: removes the work files unless keep, frees the list.
void ps_DeinitEnv(bool keep);

/// Renders one document to a PDF piece in the work folder; piecePath receives its path.
/// 1, -2, -21, -22 or -23 (PdfBindingCode). Pumps progress (when given) while the converter
/// runs; its Cancel stops the converter.
int psu_Native2PDF(const QString& document, QString& piecePath, ProgressSink* progress);

/// An outline title as a PDF text string: "" for "", else "\376\377" and every UTF-16 unit as
/// two 3-digit octal escapes, high byte first.
QString ps_EscapeTitle(const QString& title);

/// Adds one document under the current level: 1, or the conversion's code (-2, -21 to -23).
int ps_AddDocument(const QString& document, bool keep, ProgressSink* progress);
/// Walks a folder (names sorted; "$diffundo" and "$mosquel" entries skipped; sub-folders
/// whose names begin with "." and links to folders not walked), with an outline level of its
/// own when ownLevel. 1, -100 (folder empty or missing) or -22 (cancelled).
int TraverseDirectory(const QString& folder, bool ownLevel, bool keep, ProgressSink* progress);
/// Builds the outline from a binding input text file: 1, -1, -999, a bad line's code, or -22.
int ProcessInputText(const QString& inputFile, bool keep, ProgressSink* progress);

/// Joins the pieces with the outline into pdfPath: 1, -40, -42 (a piece vanished), -44, -99
/// or Ghostscript's 10 to 14 (14 also when a piece cannot be read). Folder titles get prefix and suffix; document titles lose their extension (from
/// the last ".") unless includeExtension.
int ps_FinalizeBookmarks(const QString& pdfPath, bool includeExtension, const QString& folderPrefix,
                         const QString& folderSuffix, bool keep, ProgressSink* progress);

/// One rendition. listMode: inputs are "|"-separated files and folders (one folder alone gives
/// no level of its own; several inputs each a level); otherwise inputs is a binding input text
/// file. The run succeeds when at least one document converted; those that did not are named
/// in skipped (and in the log). includeParent is accepted and changes nothing. An empty
/// pdfPath writes the work prefix + ".pdf". progress (may be null) is stepped once per
/// document and folder; its Cancel ends the run with -22 and no output.
int ps_RenderPDF(const QString& inputs, const QString& pdfPath, bool listMode, bool includeParent,
                 bool includeExtension, const QString& folderPrefix, const QString& folderSuffix, bool keep,
                 ProgressSink* progress = nullptr, QStringList* skipped = nullptr);
