#pragma once
// The compare document: the two side buffers, their paths and file records, the difference
// list of the last compare and the compare driver. Every open, edit, copy across and option
// change ends in a rescan: both buffers are written to temporary copies, compared, and ghost
// lines are placed so that line n of one side faces line n of the other.
//
// No widget here: panes and frame are reached through ITabrithPane and ITabrithDocHost
// (TabrithPane.h), questions through AppMessageBox. A failed compare or a binary pair is
// reported and the document stays usable; nothing here ends the program.
#include "tabrith/core/doc/DiffTextBuffer.h"
#include "tabrith/core/doc/TabrithPane.h"

#include "Common/files/PathPair.h"
#include "platform/FileInfo.h"
#include "tabrith/engine/CompareFileInfo.h"
#include "tabrith/engine/DiffDriver.h"
#include "tabrith/engine/base/DiffRangeList.h"

#include <QtCore/QDateTime>

#include <array>
#include <map>
#include <memory>
#include <vector>

/// The state of a side's file on disk at one moment: the compare's record of it and its stamp
/// to the nanosecond, so that a rewrite within the same second and to the same size, or
/// another file renamed into its place, still counts as a change.
struct SideFileRecord {
    CompareFileInfo info;
    plat::FileStamp stamp;
    void Update(const QString& path)
    {
        info.Update(path);
        stamp = plat::fileStamp(path);
    }
    /// The state of the file a save just wrote to path: its own stamp (what the path leads to
    /// by now may be another file), and the record's size and time from it.
    void Update(const QString& path, const plat::FileStamp& written)
    {
        info.Update(path);
        stamp = written;
        info.size = written.size;
        info.modifiedTime = written.modifiedNs / 1000000000;
    }
};

/// Save results (kept while one save runs).
enum SaveResult { SAVE_DONE = 0, SAVE_FAILED = 1, SAVE_NO_FILENAME = 3, SAVE_CANCELLED = 4 };

/// Side states.
enum SideState { SIDE_FILE = 0, SIDE_NO_FILE = 2, SIDE_NAMED_BY_USER = 3 };

/// Menu commands handled by the document.
enum TabrithDocCommand {
    ID_OPTIONS_IGNORE_WHITESPACE = 33111,
    ID_OPTIONS_IGNORE_BLANKLINES = 33112,
    ID_OPTIONS_IGNORE_CASE = 33113,
    ID_OPTIONS_AUTOSAVE = 33101,
    ID_OPTIONS_BACKUP = 33115,
    ID_DISABLE_REFRESH = 33163,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_LEFT = 32768,
    ID_FILE_SAVE_RIGHT = 32769,
    ID_FILE_SAVE_LEFT_AS = 32770,
    ID_FILE_SAVE_RIGHT_AS = 32771,
    ID_FILE_SAVE_LEFT_ENCODING = 33198,
    ID_FILE_SAVE_RIGHT_ENCODING = 33199,
};

class CTabrithDoc {
public:
    using CDiffTextBuffer = ::CDiffTextBuffer;
    /// Asks for a file name to save under (the application's file dialog). False: cancelled.
    /// With encoding, encoding holds the entry shown first and gets the choice (-1 unchanged).
    using SaveNamePrompt = std::function<bool(const QString& title, QString& path, int* encoding)>;

    CTabrithDoc();
    ~CTabrithDoc();
    CTabrithDoc(const CTabrithDoc&) = delete;
    CTabrithDoc& operator=(const CTabrithDoc&) = delete;

    void SetPanes(ITabrithPane* left, ITabrithPane* right);
    void SetHost(ITabrithDocHost* host) { m_host = host; }
    void SetSaveNamePrompt(SaveNamePrompt prompt) { m_promptName = std::move(prompt); }
    /// The untitled file of a start without files (its side is saved by asking for a name).
    void SetUntitledPath(const QString& path) { m_untitledPath = path; }

    // ---- opening and rescanning ----
    /// 0 opened and compared; 1 binary files; 2 a side could not be loaded or the compare failed.
    /// The messages have been shown; the document stays open either way.
    int OpenDocuments(const QString& left, const QString& right, int leftReadOnly, int rightReadOnly,
                      int leftCodePage, int rightCodePage);
    /// 1 loaded, 0 not (message shown). Folders, FIFOs and devices are refused before reading.
    int LoadSide(const QString& path, bool left, int& readOnly, int codePage);
    /// 0 compared; 1 not run (automatic rescan off, not forced); 2 compare failed; 3 no
    /// temporary copies. binary in: non-zero keeps the copies; out: 1 for binary data.
    int CompareSides(int& binary, int& identical, bool forced);
    /// The rescan as commands run it (cursors kept, views refreshed, failures reported).
    /// Returns the rescan's result.
    int RescanAndRefresh(bool forced);
    /// RescanAndRefresh(not forced) when at least seconds have passed since the last rescan.
    void RescanIfDue(double seconds);
    void ReportCompareFailure(int result, int binary, int identical);
    bool IsFileChanged(const QString& path, CompareFileInfo& scratch, bool loaded, bool left) const;
    /// The question before a save replaces a side's file that changed since it was loaded: it
    /// names the file a save of path would write.
    QString ChangedSinceLoadQuestion(const QString& path, bool left) const;
    void SelectCurrentBlock(int index);
    void SetRescanPending(bool left) { (left ? m_leftRescanPending : m_rightRescanPending) = true; }
    void UpdateHeaderBarPath(bool left);
    QString MakeTitle() const;
    /// The status counter text ("Difference 2 of 3", "Identical", ...).
    QString GetDiffCounterText() const;

    // ---- copy across, line differences, options ----
    /// Copies one block (-1: the current one) across as one undo step of the destination;
    /// returns the closing rescan's result (or 1 when it did not run).
    int CopyDiffAcross(bool fromLeft, bool issuedByLeft, int block, bool groupWithPrevious);
    /// Copies blocks first to last (limited to the list), last first, as one undo step.
    int CopyDiffRange(bool fromLeft, bool issuedByLeft, int first, int last);
    /// Every block.
    int CopyAllDiffs(bool fromLeft);
    bool IsLineInCurrentDiff(int line) const;
    /// The characters of a side's line without its line end (empty outside the side's lines),
    /// valid until that side's text changes.
    QStringView GetLineText(int line, bool left) const;
    /// The first and last differing character of the line pair on each side (all -1 when the
    /// lines are equal under the compare options). A pane asks for every line it draws: the
    /// bounds of recent lines are kept until a text, the lines' places or the options change.
    void GetCharDiffBounds(int line, int& leftFirst, int& leftLast, int& rightFirst, int& rightLast) const;
    struct Selection {
        int startChar = 0;
        int startLine = -1;
        int endChar = 0;
        int endLine = -1;
        bool operator==(const Selection&) const = default;
    };
    void GetLineDiffSelection(int line, Selection& left, Selection& right) const;
    /// Selects the changed part of the caret line of pane in both panes.
    void SelectLineChanges(ITabrithPane* pane);
    void ReloadCompareOptions();
    /// One of TabrithDocCommand.
    void OnCommand(int command);
    /// Whether the command's menu item is checked.
    bool IsCommandChecked(int command) const;
    /// Whether a save command can run now.
    bool IsSaveCommandEnabled(int command) const;

    // ---- saving ----
    int TrySaveSide(const QString& path, int& outcome, bool left);
    int SaveAsStep(QString& path, int& saveResult, QString& errorText, bool left, bool withEncoding);
    int SaveAs(const QString& startPath, int& outcome, bool left, bool withEncoding);
    /// Save (57603), Save Left (32768), Save Right (32769). True when every side asked for was
    /// saved (or needed no save).
    bool OnFileSave();
    bool OnFileSaveLeft();
    bool OnFileSaveRight();
    int PromptSaveLeft();
    int PromptSaveRight();
    /// Before files are opened into sides (1 left, 2 right, 3 both): asks Yes/No/Cancel for the
    /// modified ones. False (paths kept) on Cancel or when a save failed.
    bool SaveAndClearSides(int which);
    /// Before the program ends. False when it must stay open: Cancel, or a save that failed
    /// or was cancelled (the edits stay).
    bool SaveAllBeforeExit();
    /// Whether closing the window may go on (command 57602): only without unsaved edits.
    bool CanCloseFrame();
    void DeleteContents();

    // ---- state ----
    CDiffTextBuffer& GetBuffer(bool left) { return left ? m_leftBuffer : m_rightBuffer; }
    const CDiffTextBuffer& GetBuffer(bool left) const { return left ? m_leftBuffer : m_rightBuffer; }
    ITabrithPane* GetPane(bool left) const { return left ? m_leftPane : m_rightPane; }
    CDiffRangeList& GetDiffList() { return m_diffList; }
    const CDiffRangeList& GetDiffList() const { return m_diffList; }
    CDiffDriver& GetDriver() { return m_driver; }
    const CPathPair& GetPaths() const { return m_paths; }
    int GetCurrentDiff() const { return m_currentDiff; }
    int GetSideState(bool left) const { return left ? m_leftState : m_rightState; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified) { m_modified = modified; }
    bool GetAutoRescan() const { return m_autoRescan; }
    void SetAutoRescan(bool on) { m_autoRescan = on; }
    bool GetBackupOnSave() const { return m_backupOnSave; }
    bool GetSaveOnExit() const { return m_saveOnExit; }
    /// The undo-pane list: the side (1 left, 0 right) of every undo group, oldest first.
    const std::vector<int>& GetUndoPanes() const { return m_undoPanes; }
    int GetUndoPanePosition() const { return m_undoPanePos; }
    /// Called by a side buffer when it stored the first record of an undo group.
    void OnUndoGroupStarted(bool left);
    /// Undo or redo of the newest group of either side, through the undo-pane list.
    bool Undo();
    bool Redo();

private:
    friend class RescanSuppressor;
    /// What reading one side's file gave, before anything of it is shown.
    struct SideRead {
        bool done = false;
        bool notRegular = false;   ///< a folder, FIFO or device: never opened
        int result = 0;            ///< ReadSideFile's result
        int readOnly = 0;
        QString errorText;
    };
    /// Reads a side's file into its buffer; touches nothing of the document but that buffer,
    /// so the two sides may be read on two threads at once.
    void ReadSide(const QString& path, bool left, SideRead& read, int codePage);
    /// Records the side's path and shows what went wrong in its read: 1 loaded, 0 not.
    int ReportSide(const QString& path, bool left, const SideRead& read);
    void InsertGhostLinesForDiffs(bool noDiffMarks);
    void MarkMovedLines(CDiffTextBuffer& buffer);
    void DetachPanes();
    void AttachPanes();
    bool MakeBackup(const QString& path);
    void AfterSave(bool left, const QString& path);
    int SaveSideCommand(bool left, bool untitledTest);
    bool IsUntitled(const QString& path) const;
    ITextBufferView* PaneView(bool left);

    CDiffTextBuffer m_leftBuffer;
    CDiffTextBuffer m_rightBuffer;
    SideFileRecord m_leftLoaded;
    SideFileRecord m_rightLoaded;
    SideFileRecord m_leftScanned;
    SideFileRecord m_rightScanned;
    CDiffRangeList m_diffList;
    CPathPair m_paths;
    QString m_joinedPaths;
    bool m_saveOnExit = false;
    bool m_backupOnSave = false;
    std::vector<int> m_undoPanes;
    int m_undoPanePos = 0;
    int m_currentDiff = -1;
    ITabrithPane* m_leftPane = nullptr;
    ITabrithPane* m_rightPane = nullptr;
    ITabrithDocHost* m_host = nullptr;
    bool m_autoRescan = true;
    QDateTime m_lastRescan;
    CDiffDriver m_driver;
    int m_leftState = SIDE_FILE;
    int m_rightState = SIDE_FILE;
    bool m_leftRescanPending = false;
    bool m_rightRescanPending = false;
    std::unique_ptr<CTempFilePair> m_tempFiles;
    bool m_modified = false;
    bool m_firstCompareAfterLoad = false;
    /// Counts the rescans: lines take other places when ghost lines are placed anew.
    quint64 m_compareCount = 0;
    /// Bounds of differences inside lines found since what they depend on last changed.
    struct KeptCharDiffs {
        quint64 leftGeneration = 0;
        quint64 rightGeneration = 0;
        quint64 compareCount = 0;
        bool ignoreCase = false;
        int whitespaceMode = 0;
        std::map<int, std::array<int, 4>> bounds;
    };
    mutable KeptCharDiffs m_charDiffs;
    QString m_untitledPath;
    SaveNamePrompt m_promptName;
};

/// Turns automatic rescan off for its lifetime and puts the previous setting back.
class RescanSuppressor {
public:
    explicit RescanSuppressor(CTabrithDoc& doc) : m_doc(doc), m_saved(doc.m_autoRescan) { doc.m_autoRescan = false; }
    ~RescanSuppressor() { m_doc.m_autoRescan = m_saved; }
    RescanSuppressor(const RescanSuppressor&) = delete;
    RescanSuppressor& operator=(const RescanSuppressor&) = delete;

private:
    CTabrithDoc& m_doc;
    bool m_saved;
};
