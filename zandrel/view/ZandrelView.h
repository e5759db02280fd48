#pragma once
// CZandrelView: the one view of the folder compare program. A list of one row per shown record
// of the merged item tree, the left side's columns on the left half and the right side's on the
// right half, drawn by CListViewEx. The tree half (reading, comparing, refreshing) is the folder
// compare model, which the view owns (Model()); the view is the model's host, so the model's
// changes reach the rows. The window around the view is reached through CFolderViewFrame only,
// so any frame that implements it can show the view.
//
// The view's commands are spread over several files by concern: ZandrelView.cpp (construction,
// settings, columns, rows), ZandrelViewExpand.cpp (expanding, collapsing and entering folders),
// ZandrelViewPathBars.cpp (the root folder bars' handlers), ZandrelViewUndo.cpp (the Edit menu's
// undo commands and the clean-up of the undo records, callers of the undo engine m_undo),
// ZandrelViewNav.cpp (selection operations, jumps between differences, the view's keys and the
// list-wide Edit, View and Options commands), ZandrelViewPrint.cpp (printing the list, its
// preview and its PDF).
#include "zandrel/view/FolderViewFrame.h"
#include "zandrel/view/Launcher.h"
#include "zandrel/view/ListViewEx.h"
#include "zandrel/model/ColumnLayout.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/ops/FolderFileOps.h"
#include "zandrel/undo/UndoEngine.h"
#include "zandrel/report/ReportSource.h"
#include "zandrel/report/ui/PrintListCtrl.h"

#include "Common/ui/SendToMenu.h"

#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <utility>

class CZandrelDoc;
class QItemSelectionRange;
class QMenu;
class QDrag;
class QMimeData;
struct DisplayFilter;
struct struct_TreeItem;

class CZandrelView : public CListViewEx, public CFolderCompareHost, public FileOpsRows {
    Q_OBJECT

public:
    /// frame may be null (a view without a frame has no roots and loads nothing); the view does
    /// not reach it from its destructor, so the frame may own the view as a child widget.
    /// filter is the program's live display filter and outlives the view.
    /// programWord names the program log ("Zandrel"; a program that shows the view as its own
    /// gives its word).
    /// settings says whose view settings the program's key holds: the folder compare's (the
    /// view writes them back when the tree is released), or the program's own, which it stores
    /// itself (the view then writes none of the folder compare's values into that key).
    enum class SettingsOwner { FolderCompare, Program };
    CZandrelView(CFolderViewFrame* frame, const DisplayFilter& filter, QWidget* parent = nullptr,
                 const QString& programWord = QStringLiteral("Zandrel"),
                 SettingsOwner settings = SettingsOwner::FolderCompare);
    ~CZandrelView() override;

    /// The tree the rows show, with the compare settings, loading and refresh.
    CFolderCompareModel& Model() { return m_model; }
    const CFolderCompareModel& Model() const { return m_model; }

    // ---- Data ----------------------------------------------------------------------------
    /// The undo list, the redo record and their backups; the file operations record into it.
    CUndoEngine m_undo;
    /// The engine's undo list (newest first), redo record, switch and run tag under the view's
    /// names.
    struct_UndoRecord*& m_pUndoList = m_undo.m_pUndoList;
    struct_UndoRecord*& m_pRedoList = m_undo.m_pRedoList;
    bool& m_bEnableUndo = m_undo.m_bEnableUndo;
    /// Digits of the program log's time stamp; tags the undo backups of this run.
    QString& m_strRunTag = m_undo.m_strRunTag;
    bool m_bGridLines = true;
    /// The drag format of list items, private to this run.
    QString m_cfItems;
    QString m_strWinZipPath;
    QFont m_fontList;
    QFont m_fontHeader;
    QString m_strFontName;
    QString m_strBrisnalPath;
    QString m_strRondavyPath;
    int m_nOutputDiffOption = 0;
    int m_nColumns = 2;
    int m_nFontSize = -11;
    int m_nShowTimestamp = 1;
    bool m_bDetailTimestamp = false;
    bool m_bCompareOptionsChanged = false;
    bool m_bColumnsChanged = false;
    bool m_bIncludeFoldersForDiffs = true;
    bool m_bPostScriptPrinter = true;
    int m_nViewNonTextWith = 0;
    bool m_bUseDilutedColor = true;
    bool m_bPathDropLeft = false;
    bool m_bPathDropRight = false;
    int m_nPathSelLeft = -1;
    int m_nPathSelRight = -1;
    QString m_strPathAtFocus;
    bool m_bPerforceMenu = false;
    /// The folder compare's values are stored in the program's key (SettingsOwner::FolderCompare).
    bool m_bStoresFolderCompareSettings = true;
    /// The cell being renamed in place (row, and side x columns per side); -1 when no rename
    /// runs.
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    /// A link pick runs: a folder (m_bLinkPickLeft) or a file (m_bLinkPickRight) may be picked;
    /// the paths picked so far.
    bool m_bLinkPickLeft = false;
    bool m_bLinkPickRight = false;
    QString m_strLinkLeft;
    QString m_strLinkRight;
    /// The program itself, started on two folders picked by a link pick.
    QString m_strModulePath;
    /// Side a drag of list items started from; -1 when none.
    int m_nDragSide = -1;

    // ---- Life cycle and settings ---------------------------------------------------------
    /// First display: grid lines, images, fonts, row height.
    void OnInitialUpdate();
    /// Frees the tree (a fresh empty root stays, so that the view goes on working), clears the
    /// rows and saves the settings. Runs at destruction and when the session ends.
    void ReleaseAll();
    void LoadSettings();
    /// Writes the settings; a program whose view keeps other settings writes its own.
    virtual void SaveSettings();
    /// The list font chosen in a preferences dialog, at once: set on the list, its face name
    /// and height kept for the settings, the header font set on the header.
    void SetListFont(const QFont& font);
    /// Looks up the sibling programs the view starts.
    void LookUpSiblingPrograms();
    /// Grid lines between the cells follow m_bGridLines.
    void ApplyGridLines();

    // ---- Columns and rows ----------------------------------------------------------------
    /// Fills the column layout's widths and headers for both sides from its half width and the
    /// shown columns.
    void SetColumnLayout();
    /// The columns as last laid out, for whatever prints or reports the list.
    const ColumnLayout& GetColumnLayout() const { return m_columnLayout; }
    /// Writes one record into one row (inserting a row when asked).
    void SetListItemRow(struct_TreeItem* item, int row, bool insert);
    /// Deletes the row and frees the record with its subtree.
    void DeleteListItem(struct_TreeItem* item, int row);
    /// Gives every row's record its row number.
    void RenumberListItems();
    /// True when the column is a time-stamp column of either side.
    bool IsTimestampColumn(int column) const override;
    /// Whether each side shows a version column (the model's "FileVersion" here; a program
    /// that reads versions for its compare whatever the columns show says so itself).
    virtual bool ShowsVersionColumn() const { return m_model.m_nShowVersion == 1; }
    /// Column layout and the status bar panes for the present half width.
    void UpdateStatusPanes();
    /// The side (0 left, 1 right) of a viewport x position.
    int GetSideFromX(int x) const;
    /// The records of the rows, in order.
    std::vector<struct_TreeItem*> RowItems() const;
    /// Different files (status 1) and identical files (status 0) among the rows.
    int CountDifferentFiles() const;
    int CountSameFiles() const;

    // ---- Expanding, collapsing and entering folders --------------------------------------
    /// A left click at a viewport point: true when it hit an expander box and expanded or
    /// collapsed the folder.
    bool ExpandFolder(int x, int y);
    /// Enter or a double-click on a row.
    virtual void ENTERkeyOnThisItemID(int row);
    /// Right and Left arrow keys on a row.
    void HandleArrowKey(int row, int key, bool readWholeTree);
    /// Marks the folder open and inserts its children's rows after row; returns the last row.
    /// The model calls it once a folder's children are read and their statuses set.
    int ExpandFolderItem(struct_TreeItem* item, int& row, bool recursive) override;
    /// Closes an open folder: removes its descendants' rows and frees them.
    void CollapseEx(struct_TreeItem* item, int row);
    void CollapseAndFreeChildren(struct_TreeItem* item, int row);
    /// Removes the rows of the record's shown descendants.
    void CollapseFolderRows(struct_TreeItem* item, int row);

    // ---- Undo and redo -------------------------------------------------------------------
    /// Edit > Undo (Ctrl+Z): undoes the newest record; when it is wholly undone it becomes the
    /// redo record, the list is refreshed and its items selected; else it stays on the list.
    void OnEditUndo();
    /// Edit > Redo (Ctrl+Y): performs the redo record again, refreshes and selects its items.
    void OnEditRedo();
    /// Edit > Available Undo(s)... (Ctrl+U): the undo history dialog.
    void OnEditAvailableUndos();
    /// Ctrl+Shift+Z: the plain undo-list box while undo is enabled, else nothing.
    void OnShowUndoList();
    /// Options > Enable Undo: switches undo over; switching it off discards every record with
    /// its backups. The new value is stored ("Misc." "EnableUndo").
    void OnOptionsEnableUndo();
    bool CanUndo() const { return m_bEnableUndo && m_pUndoList; }
    bool CanRedo() const { return m_pRedoList != nullptr; }
    bool HasUndoHistory() const { return m_pUndoList != nullptr; }

    /// Undoes the record of the undo list with that number (UndoListRecord of the engine); on
    /// success the list is refreshed and the undone items selected. True when wholly undone.
    bool UndoListRecord(int number);
    /// Selects the rows of the items the record names (where they are now); without any, the
    /// row that was selected first before. A folder holding such an item that shows no entries
    /// (closed, or left empty by the operation taken back) is read first, so that the item has
    /// its row.
    void SelectUndoneItems(struct_UndoRecord* record);
    /// The plain "Undo list" box.
    void ShowUndoList();
    /// Discards every record with its backups, and the redo record; report shows the progress
    /// ("Cleaning Undo records...") and writes the list to the side log first.
    void CleanAllUndoRecords(bool report);

    // ---- File operations (ZandrelViewFileOps.cpp) ----------------------------------------
    /// The selected rows in list order.
    std::vector<int> SelectedRows() const;
    /// The file operations the commands below run; widget-free.
    CFolderFileOps& FileOps() { return m_fileOps; }
    /// Copy to Right (source side 0) and Copy to Left (source side 1) can run: rows are selected,
    /// each is present on the source side and is not "..", the target side shows a folder, and
    /// the first selected item does not lie in the same folder on both sides.
    bool IsCopyToEnabled(int sourceSide) const;
    /// Copies the selected rows to the same place on the target side (0 left, 1 right): one
    /// undo group, a progress window with Cancel for large copies, rows updated in place.
    void CopySelectedItemsTo(int targetSide);
    /// Deletes the selected rows on side (0, 1, 2 both); forGood deletes without undo backups.
    /// Rows are updated in place; the first row worked on stays selected, or the row before it
    /// when it is gone.
    void DeleteSelectedItems(int side, bool forGood);

    /// Renames the item of row on side (0, 1) to newName, as the end of an in-place rename
    /// does: nothing for an empty name or the same name; a name with an illegal character is
    /// refused with a box; the rename is recorded for undo only once it has been done. True when
    /// the item was renamed.
    virtual bool RenameItemSide(int row, int side, const QString& newName);
    /// Opens the row's name cell on side for an in-place rename: Enter renames
    /// (RenameItemSide), Esc and losing the focus end it without a change.
    void BeginRename(int row, int side);
    /// Makes "New Folder" ("New Folder (2)", ...) in the selected row's folder on side, shows and
    /// selects its row without reading the other rows again, and opens its name for an in-place
    /// rename; nothing is added or recorded when the folder could not be made. Returns the new
    /// folder's path, empty on failure.
    virtual QString CreateNewFolder(int side);
    /// Sets the access and modification times of the selected file on side (0, 1, 2 both) to
    /// now (there is no creation time to set on this system) and shows the new time texts.
    void TouchSelectedItems(int side);

    /// The side an operation on the selection applies to: 0, 1, 2 both, or -1 (no name on
    /// either side, or the question cancelled). Only when both sides carry names is the user
    /// asked (CWhichViewQuestion in mode command: 2 Left and Right, 3 all three). singleRow
    /// looks at the first selected row only; a ".." at the file system's root counts as no name
    /// unless keepRootDots.
    int AskWhichSide(int command, bool singleRow, bool keepRootDots, const QString& prompt);
    /// Delete this: the side asked, then DeleteSelectedItems (for good when undo is off).
    void OnDeleteThis();
    /// F2 (side asked, Left or Right), Ctrl+F2 (left), Shift+F2 (right): one selected row is
    /// renamed in place, several go to the multiple rename.
    void OnRenameThis();
    void OnRenameLeft();
    void OnRenameRight();
    void RenameOnSide(int side);
    /// The rename of several selected rows on side (the multiple rename sheet).
    virtual void RenameSeveralOnSide(int side);
    /// One row selected and not "..", or several files sharing one folder on each side.
    bool CanRenameSelection() const;
    /// Ctrl+T: the side asked (all three buttons), then TouchSelectedItems(side).
    void OnTouch();
    /// Exactly one row selected and it is a file.
    bool CanTouch() const;
    /// New Folder with the side asked (Left or Right).
    void OnNewFolder();

    /// Link Folders/Files: the next two left clicks pick a folder and a folder, or a file and a
    /// file; then the program compares the two folders in a new window, or the sibling program
    /// the two files. Esc, a resize and the context menu end the pick.
    void OnLinkFoldersFiles();
    void BeginLinkItems();
    /// One pick at a viewport point; a point on no usable cell beeps and the pick goes on.
    void PickLinkItem(const QPoint& point);
    /// The end of a pick: two folders (or files) picked, first and second by their full paths,
    /// the second on side of its row. Here the folders open in a new window of this program,
    /// the files in the text compare (or the program of their kind).
    virtual void OnLinkItemsPicked(const QString& first, const QString& second, bool folders, int side);
    void EndLinkPick();
    bool IsLinkPicking() const { return m_bLinkPickLeft || m_bLinkPickRight; }

    /// Copies (copy set) or moves the items at paths into targetFolder on side, for paste and
    /// drop: a name that is taken gets " - Copy" names when the item comes from that very folder,
    /// else the replace question decides (Yes, Yes to All, No, Cancel: the rest is not done). A
    /// folder is never copied into itself or below itself. One undo group; the list is refreshed
    /// when every item was done and the new items' rows are selected (the target folder's row
    /// when it is shown closed). Returns the number of items done.
    virtual int CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy);

    // ---- Navigation, selection and keys (ZandrelViewNav.cpp) ------------------------------
    /// Tab is held down (a Delete then makes no undo record).
    bool m_bTabDown = false;

    int GetSelectedItemCount() const;
    /// Whether a row is selected, without listing the selected rows.
    bool HasSelectedRow() const { return selectedRowSpan().first >= 0; }
    int GetLastSelectedRow() const;
    /// The first selected row + 1, 0 when none.
    int GetFirstSelectedRowPlusOne() const { return GetFirstSelectedRow() + 1; }
    /// False for -1.
    bool IsRowSelected(int row) const;
    /// The last (last) or first selected row, deselecting each when asked; 0 when none.
    int GetSelectionEdge(bool last, bool deselect);
    void DeselectAllItems();
    /// Selects and focuses the row (the last row when row is beyond the list); nothing for -1.
    void SelectListItem(int row);
    /// The selection mark: the row the list's keyboard and Shift-clicks go on from; -1 when none.
    int GetSelectionMark() const;
    void SetSelectionMark(int row);
    /// The names of the selected rows on side, joined by "|" in row order; empty cells skipped.
    /// With paths each entry is the item's folder on that side + "/" + the name.
    QString GetSelectedNames(int side, bool withPaths, bool keepDriveDots) const;
    /// The record below item (depth first) whose row is row; null when none.
    struct_TreeItem* FindTreeItemByRow(struct_TreeItem* item, int row) const;
    int CountAnyDiffItems() const;
    /// Whether a different file (an any-difference row) comes after the current row (forward:
    /// the last selected row, row 0 when none) or before it (the first selected row): where Next
    /// and Prev Diff (Any Diff Item) can go. The look stops at the first such row.
    bool HasDifferentFileBeyond(bool forward) const;
    bool HasAnyDiffBeyond(bool forward) const;
    void OnViewNextDiff();
    void OnViewPrevDiff();
    void OnViewNextAnyDiff();
    void OnViewPrevAnyDiff();
    void OnViewFirstDiff();
    void OnViewLastDiff();
    void OnViewFirstAnyDiff();
    void OnViewLastAnyDiff();
    /// Every selected row's cells, each followed by a tab, rows ended by CR LF, to the clipboard.
    void OnEditCopyHighlighted();
    /// The text OnEditCopyHighlighted puts on the clipboard.
    QString SelectedRowsText() const;
    void OnEditSelectAll();
    /// Clears the list and both roots; the tree stays until the next load.
    void OnViewReset();
    void OnViewIncludeFoldersToDiffs();
    /// After the preferences sheet (which sets m_bCompareOptionsChanged and m_bColumnsChanged):
    /// the settings are saved, and the grid, fonts, statuses, columns and rows follow what it
    /// changed; productVersionBefore is the product-version switch from before the sheet.
    void FollowPreferences(bool productVersionBefore);
    /// Reads both roots again under the present filter (whole tree when it asks for that).
    void ReloadAfterFilter();
    /// Ctrl+Down (down) and Ctrl+Up: scrolls by about one row, keeping a selected row in sight.
    void ScrollKeepingSelection(int row, bool down);
    /// The view's own keys; false when the list's own handling alone is to run.
    bool OnKeyDown(QKeyEvent* event);

    // ---- Root folder bars ----------------------------------------------------------------
    void OnOpenLeftFolder();
    void OnOpenRightFolder();
    void OnReloadLeft();
    void OnReloadRight();
    void OnPathComboSetFocus(int side);
    void OnPathComboCloseUp(int side, int index);
    void OnPathComboKillFocus(int side);
    void OpenTypedPath(int side);
    void AddPathToSideHistory(const QString& path, int side);

    // ---- Clipboard, drag and drop, roots (ZandrelViewClipboard.cpp) ------------------------
    /// The clipboard block of files: text/uri-list, the file managers' copied-files list and,
    /// when side is 0 or 1, this run's own type (m_cfItems) with the side and the rows.
    QMimeData* MakeFilesMimeData(const QStringList& paths, int side = -1, const std::vector<int>& rows = {}) const;
    /// True when the clipboard holds a list of files.
    static bool ClipboardHasFiles();
    /// The files of a clipboard block or drop, each a path as the file system names it.
    static QStringList FilesOfMimeData(const QMimeData* data);
    /// The full paths of the selected rows present on side (a ".." row gives its own folder).
    QStringList SelectedPathsOfSide(int side) const;
    /// Ctrl+C: a path bar with the focus copies its text; else the selected items of the side
    /// asked for go to the clipboard.
    void OnCopyToClipboard();
    /// Ctrl+V: clipboard text into a path bar with the focus; else the clipboard's files are
    /// copied into the selected folder of the side asked for.
    void OnPaste();
    /// The selected items of side to the clipboard; false when nothing was put there.
    bool CopySelectedItemsToClipboard(int side);
    /// Copies the clipboard's files into the selected row's folder on side; the number done.
    int PasteFileFromClipboard(int side);
    /// A drag of this view's rows is under way (keys then get only the list's own handling),
    /// and it was started with the right button.
    bool m_bDragStarted = false;
    bool m_bRightButtonDrag = false;
    /// The menu of a right-button drop of this view's rows: 0 Cancel, 1 Copy Here, 2 Move Here.
    /// Copy and Move are greyed where they cannot be done into targetFolder (the folder of the
    /// target row on side); targetIsFile: the row under the point is a file.
    int ShowDropMenu(const QPoint& point, int side, const QString& targetFolder, bool targetIsFile,
                     const QStringList& paths);
    /// Whether data may be dropped at a viewport point: files from elsewhere anywhere; this
    /// view's own rows nowhere below the dragged folders.
    bool IsValidDropTarget(const QMimeData* data, const QPoint& point) const;
    /// After a drag of this view's rows from side: intoOtherProgram when another program took
    /// the copy. The folder view does nothing more.
    virtual void OnRowDragEnded(const QStringList& paths, int side, bool intoOtherProgram);
    /// How a drag of the rows runs: by default QDrag::exec (copy only). Tests put a function in
    /// place that delivers the drag's events where a user would drop; an empty one goes back.
    using RowDragRunner = std::function<Qt::DropAction(QDrag& drag)>;
    static void SetRowDragRunner(RowDragRunner runner);
    /// Carries out a drop of data at a viewport point; true when something was done.
    virtual bool DropMimeData(const QMimeData* data, const QPoint& point);
    /// A drag over a row within one row's height of the viewport's top (bottom) edge scrolls
    /// the list one row up (down) unless it is at that end; true when it scrolled.
    bool DragAutoScroll(const QPoint& point);
    /// Makes the row's folder (name moved from its parent, ".." one level up) the root of side
    /// (0, 1, 2 both) and loads the comparison.
    virtual void SetAsRoot(struct_TreeItem* item, int side, const QString& name);
    /// "Set as a Root": the side asked for; Insert keys pass the side.
    void OnSetAsRoot();
    bool CanSetAsRoot() const;
    /// The path bar's "Make current folder to Root" of one side.
    void OnMakeFolderRoot(int side);
    bool CanMakeFolderRoot(int side) const;
    /// Status bar panes 1 and 2 name the folders holding the one selected item (emptied with no
    /// selection, kept with several rows).
    void OnItemChanged();
    /// Enter: in a path bar opens the typed folder; on the list, the one selected row.
    void OnEnterKey();

    // ---- Launching (ZandrelViewLaunch.cpp) -------------------------------------------------
    /// The entries of the SendTo submenu last built.
    std::vector<struct_SendTo> m_listSendTo;

    /// A file pair opened from the list: text compare, the binary question, the document viewer
    /// or hex program, or the checksum verdict. Returns what was started (empty when nothing).
    ProgramStart CompareTwoFiles(const QString& left, const QString& right);
    /// A file on one side only: the text compare program for text, the associated program for
    /// others (asking first for programs). Returns what was started.
    ProgramStart OpenSingleFile(const QString& path);
    /// Opens the file in the text compare program, without waiting. Returns what was started.
    ProgramStart ViewThisFile(const QString& path);
    /// Opens the file with the desktop's associated program; anything that could run code is
    /// asked about first unless confirmed is set. Returns what was started.
    ProgramStart LaunchNativeApp(const QString& path, bool confirmed = false);
    /// "My Favorite Applications" (CFavoriteApps), then the chosen command on path (every "%1"
    /// becomes the path, one argument, no shell); false when cancelled or not started.
    bool RunFavoriteApp(const QString& path);
    /// The favourite command last chosen, with "%1" where the path goes.
    QString m_strFavoriteCommand;
    /// The desktop's file manager on the first selected row's folder on side.
    ProgramStart OpenExplorer(int side);
    ProgramStart LaunchSearch(const QString& path);
    ProgramStart LaunchResourceCompare(const QString& left, const QString& right);
    /// "View with": 0 the text compare program, 1 the document viewer, 2 the hex program, on the
    /// one selected file row's pair.
    ProgramStart ViewSelectedWith(int program);
    bool CanViewSelectedWith(int program) const;
    /// Options > Open Non-text file(s) with: 0 the document viewer, 1 the hex program.
    void SetViewNonTextWith(int with);
    /// "Run with a Native app" on the one selected row, side asked.
    void OnRunNativeApp();
    /// Open the file manager on the selection, side asked.
    void OnOpenExplorer();
    /// Rebuilds m_listSendTo from the SendTo folder and returns its submenu (owned by parent).
    QMenu* BuildSendToMenu(QWidget* parent);
    /// Starts the SendTo entry with the path; an error box when it cannot be started.
    bool StartSendTo(int index, const QString& path);
    /// Fills the list's context menu for a viewport point; false when none is shown there. The
    /// actions run the commands.
    virtual bool BuildContextMenu(QMenu& menu, const QPoint& point);
    /// The commands of this file in the frame's menus (with their keys, enabled as the menus
    /// open) and the frame-wide keys of the clipboard commands.
    void AddLaunchCommands(QWidget* frame, QMenu* file, QMenu* view, QMenu* action, QMenu* options);
    /// The Properties dialog of the selection on side.
    void OnProperties(int side);

    // ---- Reports and Perforce (ZandrelViewReport.cpp) ----------------------------------------
    /// File > Save Output as Text file...: the text report dialog on the list's rows.
    void OnSaveOutputAsText();
    /// The context menu's Perforce Checkout (checkOut) and Checkin on the selection's side.
    void OnPerforce(int side, bool checkOut);
    /// The rows the list shows and the two roots, for a report (versions put off are read).
    ReportSource ReportRows();
    /// The File menu's report command, before the menu's last entry (Exit).
    void AddReportCommands(QMenu* file);
    // ---- Printing and the PDF of the list (ZandrelViewPrint.cpp) ---------------------------
    /// The list printer, set up for this view's list at construction.
    CPrintListCtrl m_printCtrl;
    /// The title of a print: the left root, and " vs " and the right root when there is one.
    virtual QString PrintListTitle() const;
    /// Print, Print Preview and Save Output as PDF All: the left root is set and a printer for
    /// the PDF of the list is there.
    bool CanPrintList() const;
    /// Save Output as PDF Only Differences: as CanPrintList, and a row counts as a difference.
    bool CanSaveDiffsAsPDF() const;
    /// File > Print: the print dialog, then the list on its printer. True when pages were
    /// printed.
    bool OnFilePrint();
    /// File > Print Preview: the preview dialog, which prints the list on its pages.
    void OnFilePrintPreview();
    /// Asks for a PDF file and writes the list into it: option 0 every row, 1 only files that
    /// differ, 2 also items on one side only. True when the PDF was written.
    bool SaveOutputAsPDF(int option);
    /// Save Output as PDF Only Differences: asks whether one-sided items go in too when there
    /// are differences other than different files.
    bool OnSaveDiffsAsPDF();
    /// Adds Print, Print Preview and Save Output as PDF file to the File menu before its last
    /// entry, enabled as the menu opens.
    void AddPrintCommands(QMenu* file);

    // ---- Folder synchronisation (ZandrelViewSync.cpp) -----------------------------------------
    /// libSync.so in the program's own folder.
    static QString DefaultSyncLibraryPath();
    /// The synchronisation library, loaded for each call by this absolute path (a test names a
    /// library of its own).
    QString m_strSyncLibrary = DefaultSyncLibraryPath();
    /// The two folders Sync Folders hands the library: with no row selected the folders of the
    /// list's first row (two empty texts while no left root is set), with ".." selected the
    /// folders of that level, else the selected row's full paths; a side where the row is
    /// absent gives an empty text.
    std::pair<QString, QString> SyncFolderPair() const;
    /// Action > Sync Folders (Ctrl+D): CallSyncMerge with SyncFolderPair().
    void OnActionSyncFolders();
    /// Loads the library, looks "SyncMerge" up and calls it with the two folders (its dialog runs
    /// modally inside the call) with the auto refresh paused; then the list is refreshed and the
    /// library unloaded. A library that cannot be loaded is reported with the system's reason
    /// ("libSync.so: " and the error line); one without the export is ignored. Also the
    /// program's "-Sync".
    void CallSyncMerge(const QString& left, const QString& right);
    /// Adds Sync Folders (Ctrl+D) to the Action menu.
    void AddSyncCommands(QMenu* action);

    // ---- PDF rendition of the compared documents (ZandrelViewPdf.cpp) ------------------------
    /// Render to PDF: one file to the one-document dialog (program log switched to its PDF log
    /// and the auto refresh paused meanwhile), a folder or several paths to the binding dialog.
    void PDFRendition(const QString& paths);
    /// Action > Custom PDF Rendition: the binding dialog with paths ("|"-separated, may be
    /// empty): modal with m_bPdfBindModal, else the view's one modeless dialog.
    void CustomPDFRendition(const QString& paths);
    /// Adds Custom PDF Rendition to the Action menu.
    void AddPdfCommands(QMenu* action);
    /// The binding dialog runs modally (the program's "-PDF" start).
    bool m_bPdfBindModal = false;
    class cPDFBindDlg* m_pPdfBindDlg = nullptr;
    QString m_strSideLogFile;

    CFolderViewFrame* GetMainFrame() const { return m_pFrame; }
    CZandrelDoc* GetDocument() const;

    // ---- CFolderCompareHost ----------------------------------------------------------------
    void StopTimers() override;
    void RestartTimers() override;
    void SetStatusPaneText(int pane, const QString& text) override;
    void SetPathBarsRedraw(bool redraw) override;
    std::unique_ptr<LoadProgressWindow> CreateLoadProgress(bool enableCancel) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void BeginListUpdate() override;
    void EndListUpdate() override;
    void ClearListAndColumns() override;
    void FillListFromTree(struct_TreeItem* first, bool createColumns) override;
    void PrepareToShowRows() override;
    void DeleteListRow(int row, const struct_TreeItem* item) override;
    void RewriteRowCells(int row, struct_TreeItem* item) override;
    bool ListHasRows() const override;
    int GetFirstSelectedRow() const override;
    void SelectOnlyRow(int row) override;
    void RedrawNow() override;

    /// The right side's cells stay blank while no right root is set.
    bool IsRightSideBlank() const override;
    /// Folder rows take the lightened colours: the display filter is on and its "diluted
    /// colors" choice is set.
    bool UseDilutedColors() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    /// Tab is one of the view's keys (see OnKeyDown), not a step to the next cell or widget.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // ---- FileOpsRows ------------------------------------------------------------------------
    void RewriteRow(struct_TreeItem* item) override;
    bool SelectRowOfPath(const QString& path, int side) override;
    struct_TreeItem* ItemOfRow(int row) const override;
    void RenumberRows() override;

protected:
    /// The records of the selected rows in list order.
    std::vector<struct_TreeItem*> selectedItems() const;
    /// AskWhichSide's answer once it is known which sides carry names: the one side that does,
    /// -1 for none, else the user's choice (-1 when cancelled).
    int askSideOfNamed(const bool named[2], int command, const QString& prompt);
    /// The folder a new item goes into for the selected row on side ("" when none).
    QString targetFolderOfSelection(int side, struct_TreeItem** place);

private:
    /// While the display filter is on, asks whether to go on with a folder operation that may
    /// reach entries not shown; false to stop.
    bool confirmFilteredFolderOperation(const QString& what, const char* key);
    /// Reads the folders on the way from the roots to the item at path that have no records
    /// below them, as expanding them does, so that the item gets a row.
    void openFoldersHolding(const QString& path);
    /// Jumps to the next (forward) or previous row that matches; first/last search from an end.
    void jumpToDiff(bool anyDiff, bool forward, bool fromEnd);
    /// The first and the last selected row, {-1, -1} when none: from the selection's ranges, so
    /// that a list with most of a million rows selected answers as fast as one with one row.
    std::pair<int, int> selectedRowSpan() const;
    /// Whether a range of the selection spans every column, and so selects its rows whole (every
    /// cell of the list can be selected); a narrower range's rows are asked one by one.
    bool selectsWholeRows(const QItemSelectionRange& range) const;
    /// Whether a row after (forward) or before the current row holds an item that matches.
    bool hasRowBeyond(bool forward, bool (*matches)(const struct_TreeItem* item, bool includeFolders)) const;
    /// The path of side's item of a row (folder + "/" + the name cell); empty when none.
    QString rowSidePath(int row, int side) const;
    /// The folder a drop on the row's item goes into on side: the row's folder, a file row's
    /// parent, the first top-level folder for the root; "" when it cannot be derived.
    QString dropTargetFolder(struct_TreeItem* item, int side) const;
    /// Starts a drag of the selected rows (the right button's drag gets the drop menu).
    void startRowDrag(bool rightButton);
    /// Where a right-button drag may start; null while the right button is not down.
    QPoint m_ptRightDragOrigin;
    /// Paces the auto-scroll of a drag resting near an edge: one row per tick, at the last
    /// point the drag was seen; stopped when the drag moves away, leaves or drops.
    class QTimer* m_pDragScrollTimer = nullptr;
    QPoint m_ptDragScroll;
    void stopDragAutoScroll();
    /// The open in-place name editor (null when none) and what it edits.
    class QLineEdit* m_editName = nullptr;

    /// The columns of both sides for the shown column set and the layout's half width.
    std::vector<ListColumn> shownColumns() const;
    ColumnLayout m_columnLayout;
    void applyColumnWidths();
    /// A folder chosen in or typed into a path combo box: into the history and opened there.
    void openChosenFolder(const QString& folder, int side);
    void openIntoSlot(const QString& path, int side);

    CFolderViewFrame* m_pFrame;
    const DisplayFilter& m_displayFilter;
    int m_nListUpdateDepth = 0;
    bool m_bUpdatesWereEnabled = true;
    CFolderCompareModel m_model;
    CFolderFileOps m_fileOps{m_model, m_undo, *this};
    /// The list printer's settings of this view: fonts, rules, orientation and images.
    void setUpPrintCtrl();
    /// The list printer takes the list, its sides and the status filter for a job.
    void preparePrintJob(int statusFilter);
};
