/*
 * Runs the compare window: it builds actions, menus, tool bar and status bars around a client area
 * with a left and a right pane, and sends each command to the panes, to its own handlers or to the
 * document. Opening, closing and dropping files share one path: save and clear the sides
 * concerned, then call OpenFiles with the paths that are to be shown, which loads them and picks
 * the split or a wide layout. UpdateAllViews then brings counter, status labels and action states
 * up to date. The panes point into the document's buffers, which fixes the order of teardown.
 */
#include "tabrith/app/MainFrame.h"

#include "platform/PathEncoding.h"

#include "tabrith/app/TabrithApp.h"
#include "tabrith/app/TabrithCommandLine.h"

#include "tabrith/dialogs/CustomColor.h"
#include "tabrith/dialogs/FileDialogEx.h"
#include "tabrith/dialogs/FilesAssociation.h"
#include "tabrith/dialogs/SimilarFileFormat.h"
#include "tabrith/ui/PaneCommands.h"
#include "tabrith/ui/TabrithClientArea.h"
#include "tabrith/ui/TabrithEditView.h"
#include "tabrith/ui/ToolBarXPThemes.h"

#include "textfile/DefaultCodepage.h"

#include "Common/ui/AboutBox.h"
#include "Common/ui/FilePicker.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/files/FileChecks.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/TextEncoding.h"
#include "Common/ui/DroppedFiles.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtCore/QMimeData>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace {

const char kDifferentCodepages[] =
    "Different codepages found in left (cp%1) and right (cp%2) files. \nDisplaying each file in its codepage will give "
    "a better display but merging/copying will be dangerous.\nWould you like to treat both files as being in the "
    "default windows codepage (recommended)?"; // 18010
const char kSelectFileFor[] = "Select a text file for the %1 view";  // 2118
const char kCompareAgainstCurrent[] =
    "Do you want to compare this against the file in the current view?\n\nIf not, the file in the current view will "
    "be closed and\nthe dropped file will be open.";
const char kBinaryFileQuestion[] =
    "This file is a binary file. You should select a text file.\nWant to open it anyway?"; // 2121

using plat::RegRoot;
using plat::RegValue;

// Gives the short name shown after "EOL:". "hidden" yields an empty string, which SetLineInfo
// takes as a sign to leave the EOL part out, while a line without an ending shows as None. Text
// that matches none of the known endings shows as "?".
QString LineEndDisplay(const QString& lineEnd)
{
    if (lineEnd == QLatin1String("hidden"))
        return QString();
    if (lineEnd == QLatin1String("\r\n"))
        return QStringLiteral("CRLF");
    if (lineEnd == QLatin1String("\n"))
        return QStringLiteral("LF");
    if (lineEnd == QLatin1String("\r"))
        return QStringLiteral("CR");
    if (lineEnd.isEmpty())
        return QStringLiteral("None");
    return QStringLiteral("?");
}

// The file dialog of the one-side open: asks the dialog answer hook first.
QString PromptOpenFileName(QWidget* parent, const QString& title, const QString& folder)
{
    return PickFile(parent, {.kind = QStringLiteral("QFileDialog"), .title = title, .folder = folder});
}

} // namespace

// The order of the steps matters. The client area must exist before its handlers are set and
// ApplyFont runs, the actions before the menus look them up by id, and the status labels go into
// the central layout below the area. Handlers may fire while this is going on, so the methods that
// write to the labels check first whether these exist.
CMainFrame::CMainFrame(CTabrithApp& app) : m_app(app)
{
    setObjectName(QStringLiteral("TabrithMainFrame"));
    // The process-wide default code page: the system's, for the whole run.
    SetDefaultCodepage(0, 0);
    // The custom colour scheme's command edits the pane's six named colours in the colour
    // dialog; the pane stores them and redraws.
    CTabrithEditView::SetCustomColorDialog([](CTabrithEditView& pane) {
        DiffColors& colors = pane.GetDiffColors();
        // The position in this array is the index of the colour in six, for copying out and for
        // copying back. Reordering one entry here changes which field a colour of the dialog lands
        // in.
        COLORREF* const fields[CustomColorCount] = {
            &colors.lineBgUnselected,          &colors.lineBgSelected,
            &colors.textFgUnselectedUnchanged, &colors.textFgSelectedUnchanged,
            &colors.compareFgUnselectedChanged, &colors.compareFgSelectedChanged};
        DiffCustomColors six;
        for (int i = 0; i < CustomColorCount; ++i)
            six[i] = *fields[i];
        // The dialog works on the local six, so leaving it without OK keeps the pane's colours as
        // they were.
        CustomColor dialog(six, &pane);
        if (dialog.DoModal() != IDOK)
            return;
        for (int i = 0; i < CustomColorCount; ++i)
            *fields[i] = six[i];
    });
    // A null encoding means that the caller wants a path only. In both branches a cancelled dialog
    // returns false and leaves path and encoding untouched.
    m_doc.SetSaveNamePrompt([this](const QString& title, QString& path, int* encoding) {
        if (encoding) {
            // The dialog with the encoding choice: -1 back when the first entry shown stays.
            CFileDialogEx dialog(false, QString(), path, QString(), this);
            dialog.setWindowTitle(title);
            // The encoding is compared with the one first shown: if 1 was shown and 1 comes back,
            // the caller gets -1, and if 2 comes back it gets 2.
            const int shown = *encoding;
            dialog.SetEncoding(shown);
            if (dialog.DoModal() != IDOK || dialog.GetPathName().isEmpty())
                return false;
            path = dialog.GetPathName();
            *encoding = dialog.GetEncoding() == shown ? -1 : dialog.GetEncoding();
            return true;
        }
        const QString chosen = PickFile(this, {.kind = QStringLiteral("QFileDialog"),
                                               .title = title,
                                               .folder = path,
                                               .acceptMode = QFileDialog::AcceptSave,
                                               .fileMode = QFileDialog::AnyFile});
        if (chosen.isEmpty())
            return false;
        path = chosen;
        return true;
    });

    m_font = LoadPaneFont();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_area = new CTabrithClientArea(m_doc, central);
    layout->addWidget(m_area, 1);
    setCentralWidget(central);
    // The title names the files: a name byte that is not UTF-8 shows as its escape.
    m_area->SetTitleHandler([this](const QString& title) { setWindowTitle(plat::displayPath(title)); });
    m_area->SetViewsUpdatedHandler([this] { UpdateAllViews(); });
    m_area->SetFrameCommandHandler([this](int command) { OnCommand(command); });
    // The panes keep the addresses of these two members, so the destructor takes them back before
    // the members go. In GetPane, true is the left pane.
    m_area->GetPane(true)->SetStatusSink(&m_leftStatus);
    m_area->GetPane(false)->SetStatusSink(&m_rightStatus);
    for (bool left : {true, false})
        m_area->GetPane(left)->SetFindStatusSink([this](const CSlateTextView::FindStatus& status) { ShowFindStatus(status); });
    ApplyFont();

    CreateActions();
    CreateMenusAndToolBar();
    CreateStatusBars();
    // Edits and caret moves in the panes change what the commands may do, and a command's key
    // is only taken while its action is enabled.
    m_area->SetPaneChangedHandler([this] { UpdateCommandStates(); });
    // With the frame as context object the connection ends when the frame is destroyed, even if
    // the application object lives on.
    connect(&app, &CTabrithApp::IdleRescan, this, [this] { m_doc.RescanIfDue(1.0); });
    // The sink is static and holds a plain pointer to this frame, so closeEvent and the destructor
    // both reset it.
    CStatusWaitCursor::SetStatusSink(this);
    setAcceptDrops(true);
    resize(900, 600);
    // A new QAction is enabled, so without this first pass commands such as closing a side would
    // be offered with no file open.
    UpdateCommandStates();
}

// Callbacks are removed first, so that the panes do not report to a half-destroyed frame while
// they are deleted. Deleting a child widget also takes it out of its parent's list, so the base
// class does not delete the area a second time.
CMainFrame::~CMainFrame()
{
    CStatusWaitCursor::SetStatusSink(nullptr);
    m_area->SetPaneChangedHandler({});
    for (bool left : {true, false}) {
        m_area->GetPane(left)->SetStatusSink(nullptr);
        m_area->GetPane(left)->SetFindStatusSink({});
    }
    // The panes point into the document's buffers: they go before the document, a member that
    // would otherwise go first.
    delete m_area;
    m_area = nullptr;
}

// Registers the action under its id, which is how menus, tool bar and UpdateCommandStates find it
// later. Creating it is not enough for its shortcut to work: Qt honours the key only once the
// action belongs to a widget, which happens in CreateMenusAndToolBar.
QAction* CMainFrame::AddAction(int command, const QString& text, const QKeySequence& key, bool checkable)
{
    auto* action = new QAction(text, this);
    action->setData(command);
    action->setShortcut(key);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    m_actions.insert(command, action);
    return action;
}

void CMainFrame::CreateActions()
{
    AddAction(ID_FILE_OPEN_LEFT, QStringLiteral("&Left..."), QKeySequence(QStringLiteral("Ctrl+O")));
    AddAction(ID_FILE_OPEN_RIGHT, QStringLiteral("&Right..."), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    AddAction(ID_FILE_CLOSE_LEFT, QStringLiteral("&Left"), QKeySequence(QStringLiteral("Ctrl+F4")));
    AddAction(ID_FILE_CLOSE_RIGHT, QStringLiteral("&Right"), QKeySequence(QStringLiteral("Ctrl+Shift+F4")));
    AddAction(ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")));
    AddAction(ID_FILE_SAVE_LEFT, QStringLiteral("&Save"));
    AddAction(ID_FILE_SAVE_LEFT_AS, QStringLiteral("Save &As..."));
    AddAction(ID_FILE_SAVE_RIGHT, QStringLiteral("&Save"));
    AddAction(ID_FILE_SAVE_RIGHT_AS, QStringLiteral("Save &As..."));
    AddAction(ID_FILE_SAVE_LEFT_ENCODING, QStringLiteral("Save As Using Different &Encoding..."));
    AddAction(ID_FILE_SAVE_RIGHT_ENCODING, QStringLiteral("Save As Using Different &Encoding..."));
    AddAction(ID_ASSOCIATE_OPEN, QStringLiteral("To &Open by Double-click..."));
    AddAction(ID_ASSOCIATE_VIEW, QStringLiteral("To &View by Right-click..."));
    AddAction(ID_SIMILAR_FORMATS, QStringLiteral("Assign File Extensions to File Format..."));
    AddAction(ID_APP_EXIT, QStringLiteral("E&xit"));
    AddAction(ID_WIDE_LEFT, QStringLiteral("Toggle Wide &Left View"), QKeySequence(QStringLiteral("Ctrl+W")), true);
    AddAction(ID_WIDE_RIGHT, QStringLiteral("Toggle Wide &Right View"), QKeySequence(QStringLiteral("Ctrl+Shift+W")),
              true);
    AddAction(ID_WIDE_LEFT_OFF, QStringLiteral("Wide Left view To Left-Right views"));
    AddAction(ID_WIDE_LEFT_ON, QStringLiteral("Left view To full-screen"));
    AddAction(ID_WIDE_RIGHT_ON, QStringLiteral("Right view To full-screen"));
    AddAction(ID_WIDE_RIGHT_OFF, QStringLiteral("Wide Right view To Left-Right views"));
    AddAction(ID_VIEW_LOCATION_BAR, QStringLiteral("&Location Pane"), {}, true)
        ->setToolTip(QStringLiteral("Location pane shows overall picture from files"));
    AddAction(ID_WIDTH_DOUBLE, QStringLiteral("Double Window Width"), QKeySequence(QStringLiteral("Ctrl+D")));
    AddAction(ID_WIDTH_HALF, QStringLiteral("Half Window Width"), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    AddAction(ID_WIDTH_WIDER, QStringLiteral("Increase Width"), QKeySequence(QStringLiteral("Ctrl+E")));
    AddAction(ID_WIDTH_NARROWER, QStringLiteral("Decrease Window Width"), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    AddAction(ID_OPTIONS_IGNORE_WHITESPACE, QStringLiteral("Ignore &Whitespace"), {}, true);
    AddAction(ID_OPTIONS_IGNORE_BLANKLINES, QStringLiteral("Ignore &Blanklines"), {}, true);
    AddAction(ID_OPTIONS_IGNORE_CASE, QStringLiteral("Ignore case"), {}, true);
    AddAction(ID_OPTIONS_AUTOSAVE, QStringLiteral("Auto &Save when Exit"), {}, true);
    AddAction(ID_OPTIONS_BACKUP, QStringLiteral("Create a &backup when Save"), {}, true);
    AddAction(ID_DISABLE_REFRESH, QStringLiteral("Disable Refresh &Temporarily"), {}, true);
    AddAction(ID_SELECT_FONT, QStringLiteral("Select &Font..."));
    AddAction(ID_HELP_TABRITH, QStringLiteral("&Help"), QKeySequence(QStringLiteral("F1")));
    AddAction(ID_APP_ABOUT, QStringLiteral("&About Tabrith..."));
    // The text view takes these keys itself; the texts only show them.
    AddAction(ID_EDIT_FIND, QStringLiteral("&Find...\tCtrl+F"));
    AddAction(ID_EDIT_FIND_NEXT, QStringLiteral("Find &Next\tF3"));
    AddAction(ID_EDIT_FIND_PREVIOUS, QStringLiteral("Find Prev&ious\tShift+F3"));
    AddAction(ID_INCREMENTAL_FORWARD, QStringLiteral("Incremental Search Forward\tCtrl+I"));
    AddAction(ID_INCREMENTAL_BACKWARD, QStringLiteral("Incremental Search Backward\tCtrl+Shift+I"));
    // Unlike the find commands above, this one has a real shortcut as well as the key in its text,
    // so the action itself must be added to the frame for Ctrl+P to reach it.
    AddAction(ID_FILE_PRINT, QStringLiteral("&Print...\tCtrl+P"), QKeySequence(QStringLiteral("Ctrl+P")));
    AddAction(ID_FILE_PRINT_DIRECT, QStringLiteral("Print"));
    // Must run before the menus are built, because entries such as Undo and the copy commands come
    // from the pane command table.
    AddPaneActions();
}

void CMainFrame::AddPaneActions()
{
    for (const PaneCommandInfo& info : TabrithPaneCommands()) {
        const QString text = QString::fromLatin1(info.text);
        // Context-menu entries and the close of a pane are the panes' own.
        if (info.id == ID_CONTEXT_CUT || info.id == ID_CONTEXT_COPY || info.id == ID_CONTEXT_PASTE
            || info.id == ID_CLOSE_PANE)
            continue;
        // "tool tip\nshort name" or "&Menu > &Item\tkeys".
        const int newline = int(text.indexOf(u'\n'));
        // Both text forms end up as a bare title. "Undo the last edit\nUndo" would give "Undo",
        // and "&Edit > Ad&vanced > &Lowercase\tCtrl+U" would first give "&Lowercase\tCtrl+U" and
        // then, cut at the tab, "&Lowercase".
        QString title = newline >= 0 ? text.mid(newline + 1) : text.section(QStringLiteral(" > "), -1);
        title = title.section(u'\t', 0, 0);
        QAction* action = AddAction(info.id, title);
        // The keys come from the table's own lookup and not from the text, so a key changed only
        // in the text would be shown somewhere but not work here.
        action->setShortcuts(PaneCommandKeys(info.id));
        if (newline >= 0)
            action->setStatusTip(text.left(newline));
        // Membership in this list decides the routing: OnCommand runs these ids on the client
        // area, and UpdateCommandStates asks the area for their state. An id skipped above is not
        // in it.
        m_paneCommands << info.id;
    }
}

// Walks down the titles and creates each menu that is missing, so the first call for a path fixes
// where that menu stands and later calls return the same one. Titles must match exactly, ampersand
// included: "&Edit" and "Edit" would become two menus. An empty path returns null.
QMenu* CMainFrame::MenuAt(const QStringList& path)
{
    QMenu* menu = nullptr;
    for (const QString& title : path) {
        const QList<QAction*> entries = menu ? menu->actions() : menuBar()->actions();
        QMenu* found = nullptr;
        for (QAction* entry : entries) {
            // Asking for a submenu first keeps a plain entry with the same text from being taken
            // for a menu.
            if (entry->menu() && entry->text() == title)
                found = entry->menu();
        }
        if (!found)
            found = menu ? menu->addMenu(title) : menuBar()->addMenu(title);
        menu = found;
    }
    return menu;
}

// Menus appear in the order of their first use, so the blocks below set the bar to File, Edit,
// View, Options, Help. The lookups through Action need the ids to have been registered before.
void CMainFrame::CreateMenusAndToolBar()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QMenu* open = file->addMenu(QStringLiteral("&Open"));
    open->addAction(Action(ID_FILE_OPEN_LEFT));
    open->addAction(Action(ID_FILE_OPEN_RIGHT));
    QMenu* close = file->addMenu(QStringLiteral("&Close"));
    close->addAction(Action(ID_FILE_CLOSE_LEFT));
    close->addAction(Action(ID_FILE_CLOSE_RIGHT));
    file->addSeparator();
    file->addAction(Action(ID_FILE_SAVE));
    QMenu* saveLeft = file->addMenu(QStringLiteral("Save L&eft"));
    saveLeft->addAction(Action(ID_FILE_SAVE_LEFT));
    saveLeft->addAction(Action(ID_FILE_SAVE_LEFT_AS));
    saveLeft->addAction(Action(ID_FILE_SAVE_LEFT_ENCODING));
    QMenu* saveRight = file->addMenu(QStringLiteral("Save R&ight"));
    saveRight->addAction(Action(ID_FILE_SAVE_RIGHT));
    saveRight->addAction(Action(ID_FILE_SAVE_RIGHT_AS));
    saveRight->addAction(Action(ID_FILE_SAVE_RIGHT_ENCODING));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));

    const QString edit = QStringLiteral("&Edit");
    const QString view = QStringLiteral("&View");
    const QString options = QStringLiteral("&Options");
    for (int command : {ID_EDIT_UNDO, ID_EDIT_REDO})
        MenuAt({edit})->addAction(Action(command));
    MenuAt({edit})->addSeparator();
    // The element type is named because a bare braced list must deduce a single type, which fails
    // when the ids come from different enums.
    for (int command : std::initializer_list<int>{ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREVIOUS,
                        ID_INCREMENTAL_FORWARD, ID_INCREMENTAL_BACKWARD, ID_EDIT_REPLACE, ID_GOTO_LINE})
        MenuAt({edit})->addAction(Action(command));
    for (int command : {ID_EDIT_LOWERCASE, ID_EDIT_UPPERCASE, ID_EDIT_CAPITALIZE})
        MenuAt({edit, QStringLiteral("Ad&vanced")})->addAction(Action(command));
    MenuAt({edit})->addSeparator();
    for (int command : {ID_L2R, ID_R2L, ID_COPY_L2R_ADVANCE, ID_COPY_R2L_ADVANCE})
        MenuAt({edit})->addAction(Action(command));
    for (int command : {ID_READONLY_LEFT, ID_READONLY_RIGHT, ID_READONLY_BOTH})
        MenuAt({edit, QStringLiteral("Make &Read-Only")})->addAction(Action(command));

    for (int command : {ID_NEXTDIFF, ID_PREVDIFF, ID_FIRSTDIFF, ID_LASTDIFF, ID_CURDIFF, ID_SELECTLINEDIFF, ID_REFRESH})
        MenuAt({view})->addAction(Action(command));
    MenuAt({view})->addAction(Action(ID_DISABLE_REFRESH));
    MenuAt({view})->addSeparator();
    MenuAt({view})->addAction(Action(ID_VIEW_LOCATION_BAR));
    MenuAt({view})->addAction(Action(ID_WIDE_LEFT));
    MenuAt({view})->addAction(Action(ID_WIDE_RIGHT));
    for (int command : {ID_WIDTH_DOUBLE, ID_WIDTH_HALF, ID_WIDTH_WIDER, ID_WIDTH_NARROWER})
        MenuAt({view, QStringLiteral("Change Window Width")})->addAction(Action(command));
    // The pane switch and the print command have no menu entry, only their keys.
    addAction(Action(ID_NEXT_PANE));
    addAction(Action(ID_FILE_PRINT));

    for (int command : {ID_OPTIONS_IGNORE_WHITESPACE, ID_OPTIONS_IGNORE_BLANKLINES, ID_OPTIONS_IGNORE_CASE,
                        ID_OPTIONS_AUTOSAVE, ID_OPTIONS_BACKUP})
        MenuAt({options})->addAction(Action(command));
    const QStringList colors = {options, QStringLiteral("&Color Options")};
    for (int command : {ID_SYNTAX_COLOR, ID_SCHEME_BLUETONE, ID_SCHEME_LIGHTTONE, ID_SCHEME_WINDOWS, ID_SCHEME_CUSTOM})
        MenuAt(colors)->addAction(Action(command));
    for (int command : {ID_TABSIZE_2, ID_TABSIZE_4, ID_TABSIZE_8})
        MenuAt({options, QStringLiteral("&Tab size")})->addAction(Action(command));
    for (int command : {ID_ASSOCIATE_OPEN, ID_ASSOCIATE_VIEW, ID_SIMILAR_FORMATS})
        MenuAt({options, QStringLiteral("Files &Association")})->addAction(Action(command));
    MenuAt({options})->addSeparator();
    MenuAt({options})->addAction(Action(ID_SELECT_FONT));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Action(ID_HELP_TABRITH));
    help->addAction(Action(ID_APP_ABOUT));

    m_toolBar = new ToolBarXPThemes(QStringLiteral("Standard"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    addToolBar(m_toolBar);
    const QList<QList<int>> groups = {{ID_FILE_SAVE},
                                      {ID_EDIT_UNDO, ID_EDIT_REDO},
                                      {ID_NEXTDIFF, ID_PREVDIFF},
                                      {ID_FIRSTDIFF, ID_LASTDIFF},
                                      {ID_L2R, ID_R2L},
                                      {ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREVIOUS},
                                      {ID_INCREMENTAL_FORWARD, ID_INCREMENTAL_BACKWARD},
                                      {ID_REFRESH, ID_SELECTLINEDIFF},
                                      {ID_WIDE_LEFT_OFF, ID_WIDE_LEFT_ON, ID_WIDE_RIGHT_ON, ID_WIDE_RIGHT_OFF}};
    for (const QList<int>& group : groups) {
        // The separator goes in front of a group, and not while the bar is still empty, so that
        // none stands at the start or the end.
        if (!m_toolBar->actions().isEmpty())
            m_toolBar->addSeparator();
        for (int command : group)
            m_toolBar->addAction(Action(command));
    }
    // Menus are brought up to date when they open, the tool bar whenever the document changes.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

void CMainFrame::CreateStatusBars()
{
    // The compare status bar sits below the compare area: each side's caret, "RO", line end.
    auto* compareBar = new QWidget(centralWidget());
    compareBar->setObjectName(QStringLiteral("compareStatusBar"));
    auto* row = new QHBoxLayout(compareBar);
    row->setContentsMargins(2, 0, 2, 0);
    // Panes 0 to 2 belong to the left side and 3 to 5 to the right, in the order caret, read-only
    // mark, line end. SetLineInfo writes 0 and 3, UpdateStatusPanes the other four. The caret
    // panes share the spare width, while the rest stay 36 pixels wide.
    for (int pane = 0; pane < 6; ++pane) {
        m_statusPanes[pane] = new QLabel(compareBar);
        const bool caret = pane == 0 || pane == 3;
        if (!caret)
            m_statusPanes[pane]->setFixedWidth(36);
        row->addWidget(m_statusPanes[pane], caret ? 1 : 0);
    }
    // The cast is unchecked and relies on the constructor having given the central widget a
    // QVBoxLayout. Another layout type there would compile and then fail at run time.
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(compareBar);

    m_messagePane = new QLabel(this);
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    auto* info = new QLabel(this);
    info->setFixedWidth(100);
    // UpdateAllViews takes this pointer as the sign that the bars exist, so it must be set after
    // the six status panes.
    m_diffCounter = new QLabel(this);
    m_diffCounter->setObjectName(QStringLiteral("diffCounter"));
    m_diffCounter->setMinimumWidth(150);
    statusBar()->addWidget(m_messagePane, 1);
    statusBar()->addPermanentWidget(info);
    statusBar()->addPermanentWidget(m_diffCounter);
}

// ---- opening ----

bool CMainFrame::OpenFiles(const QString& leftPath, const QString& rightPath, int leftFlags, int rightFlags)
{
    // The paths are remembered as they were passed in, even when the open fails below. Everything
    // after works on the local copies, which may gain a slash.
    m_lastLeftPath = leftPath;
    m_lastRightPath = rightPath;
    QString left = leftPath;
    QString right = rightPath;
    const int kind = MatchPathKinds(left, right);
    if (kind == PATH_MISSING)
        return false;
    // A folder path is given a closing slash, so "/a/b" is handled and remembered as "/a/b/".
    // Folders go into the recent lists, but no document is opened for them.
    if (kind == PATH_FOLDER) {
        if (!left.endsWith(u'/'))
            left += u'/';
        if (!right.endsWith(u'/'))
            right += u'/';
    }
    // The flags are bits: 1 keeps the path out of the recent list and 2 opens the file read-only,
    // so 3 does both. The commands of this window pass 0.
    if (!left.isEmpty() && !(leftFlags & 1))
        AddRecentFile(left, QStringLiteral("Files\\Left"));
    if (!right.isEmpty() && !(rightFlags & 1))
        AddRecentFile(right, QStringLiteral("Files\\Right"));
    if (kind != PATH_FOLDER) {
        // What the message pane says (a search and how it went) is about the text before.
        ShowFindStatus({});
        // -1 as code page makes OpenDocs guess it from the file. A result other than 0 is a
        // failure and leaves the layout as it is.
        if (OpenDocs(left, right, leftFlags & 2, rightFlags & 2, -1, -1) != 0)
            return false;
    }

    // The layout follows from which paths are set. With both, SetWideLeft(false) clears both wide
    // flags and gives the split view. With a single file its own side becomes wide, and with none
    // the left one does. The line request of the command line is looked at in the last branch
    // alone, matching ApplyLineRequest, which works on the left pane.
    if (!left.isEmpty() && !right.isEmpty()) {
        SetWideLeft(false);
    } else if (!right.isEmpty()) {
        SetWideRight(true);
        m_doc.RescanAndRefresh(true);
    } else {
        SetWideLeft(true);
        m_doc.RescanAndRefresh(true);
        ApplyCommandLineRequests();
    }
    UpdateAllViews();
    return true;
}

int CMainFrame::OpenDocs(const QString& left, const QString& right, bool leftReadOnly, bool rightReadOnly,
                         int leftCodePage, int rightCodePage)
{
    // A code page that was passed in is kept, an empty path gives 0, and only a real path with -1
    // is examined. So ("", -1) gives 0, ("a.txt", 1252) gives 1252 and ("a.txt", -1) gives the
    // guess.
    auto guess = [](const QString& path, int codePage) {
        if (codePage != -1 || path.isEmpty())
            return codePage == -1 ? 0 : codePage;
        int encoding = 0;
        int guessed = 0;
        GuessFileEncoding(path, encoding, guessed, true);
        return guessed;
    };
    leftCodePage = guess(left, leftCodePage);
    rightCodePage = guess(right, rightCodePage);
    // The box is the last condition, so it appears only when two files are open and their code
    // pages differ. Yes puts both on the default code page; any other answer leaves each with its
    // own.
    if (!left.isEmpty() && !right.isEmpty() && leftCodePage != rightCodePage
        && AppMessageBox(QString::fromLatin1(kDifferentCodepages).arg(leftCodePage).arg(rightCodePage),
                         MB_YESNO | MB_ICONQUESTION)
               == IDYES) {
        leftCodePage = rightCodePage = GetDefaultCodepage();
    }
    return m_area->OpenDocuments(left, right, leftReadOnly ? 1 : 0, rightReadOnly ? 1 : 0, leftCodePage, rightCodePage);
}

void CMainFrame::ApplyCommandLineRequests()
{
    const QString line = m_app.TakeLineArgument();
    if (!line.isEmpty())
        ApplyLineRequest(ParseLineRequest(line));
    // The replace-all of a replace run is the application's (RunReplace), after this open.
}

void CMainFrame::ApplyLineRequest(const LineRequest& request)
{
    CTabrithEditView* pane = m_area->GetPane(true);
    pane->GoToLine(request.line, true, true);
    // The line is read back from the caret and not computed from the request, so the selection is
    // made where GoToLine really ended.
    const int line = pane->GetCursorPos().y;
    // The search starts at the beginning of that line. Without a search text, or when it is not
    // found, the line is selected from column 0 to its length, so the reader sees the place either
    // way.
    if (request.findText.isEmpty() || !pane->FindAndSelect(request.findText, TextPosition{0, line}, unsigned(request.flags)))
        pane->SelectRange(TextPosition{0, line}, TextPosition{pane->GetLineLength(line), line});
}

void CMainFrame::AddRecentFile(const QString& path, const QString& section, int limit)
{
    RegPushItemListEntry(ProfileSectionPath(section), path, limit);
}

void CMainFrame::OpenOneSide(bool left)
{
    const QString title = QString::fromLatin1(kSelectFileFor).arg(left ? QStringLiteral("left") : QStringLiteral("right"));
    const QString recent = GetProfileString(left ? QStringLiteral("Files\\Left") : QStringLiteral("Files\\Right"),
                                         QStringLiteral("Item_0"));
    // The dialog starts in the folder of the most recent file: "/home/a/x.txt" gives "/home/a/".
    // Without a slash lastIndexOf is -1, the length becomes 0 and the folder is empty.
    const QString chosen = PromptOpenFileName(this, title, recent.left(recent.lastIndexOf(u'/') + 1));
    if (chosen.isEmpty())
        return;
    // Asked before anything is saved or cleared, so declining leaves the open files as they are.
    if (IsBinaryFile(chosen) && AppMessageBox(QString::fromLatin1(kBinaryFileQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Both paths are copied before SaveAndClearSides, because the document's own paths may be gone
    // afterwards and the other side has to be opened again with its file.
    const QString otherLeft = m_doc.GetPaths().GetLeft();
    const QString otherRight = m_doc.GetPaths().GetRight();
    // The argument is a bit mask: 1 is the left side, 2 the right, and OnDropFile passes 3 for
    // both. A false result ends the command with no file opened.
    if (!m_doc.SaveAndClearSides(left ? 1 : 2))
        return;
    if (left)
        OpenFiles(chosen, otherRight, 0, 0);
    else
        OpenFiles(otherLeft, chosen, 0, 0);
}

void CMainFrame::CloseOneSide(bool left)
{
    // The side that stays is reopened alone, which makes OpenFiles switch to its wide view.
    // UpdateCommandStates enables these commands only while both paths are set, so from the menu
    // there is a file to keep.
    const QString keptLeft = m_doc.GetPaths().GetLeft();
    const QString keptRight = m_doc.GetPaths().GetRight();
    if (!m_doc.SaveAndClearSides(left ? 1 : 2))
        return;
    if (left)
        OpenFiles(QString(), keptRight, 0, 0);
    else
        OpenFiles(keptLeft, QString(), 0, 0);
}

// ---- commands ----

void CMainFrame::OnCommand(int command)
{
    // Pane commands are caught before the switch and return after their own update, so the common
    // UpdateAllViews at the end does not run twice for them.
    if (m_paneCommands.contains(command)) {
        m_area->RunCommand(command);
        UpdateAllViews();
        return;
    }
    switch (command) {
    case ID_FILE_OPEN_LEFT:
    case ID_FILE_OPEN_RIGHT:
        OpenOneSide(command == ID_FILE_OPEN_LEFT);
        break;
    case ID_FILE_CLOSE_LEFT:
    case ID_FILE_CLOSE_RIGHT:
        CloseOneSide(command == ID_FILE_CLOSE_LEFT);
        break;
    case ID_FILE_SAVE:
        m_doc.OnFileSave();
        break;
    case ID_FILE_SAVE_LEFT:
        m_doc.OnFileSaveLeft();
        break;
    case ID_FILE_SAVE_RIGHT:
        m_doc.OnFileSaveRight();
        break;
    case ID_FILE_SAVE_LEFT_AS:
    case ID_FILE_SAVE_RIGHT_AS:
    case ID_FILE_SAVE_LEFT_ENCODING:
    case ID_FILE_SAVE_RIGHT_ENCODING: {
        const bool left = command == ID_FILE_SAVE_LEFT_AS || command == ID_FILE_SAVE_LEFT_ENCODING;
        const bool withEncoding = command == ID_FILE_SAVE_LEFT_ENCODING || command == ID_FILE_SAVE_RIGHT_ENCODING;
        int outcome = 0;
        m_doc.SaveAs(left ? m_doc.GetPaths().GetLeft() : m_doc.GetPaths().GetRight(), outcome, left, withEncoding);
        break;
    }
    case ID_ASSOCIATE_OPEN:
    case ID_ASSOCIATE_VIEW: {
        CFilesAssociation dialog(command == ID_ASSOCIATE_OPEN ? AssociationMode::Open : AssociationMode::View, this);
        dialog.DoModal();
        break;
    }
    case ID_SIMILAR_FORMATS: {
        SimilarFileFormat dialog(this);
        dialog.DoModal();
        break;
    }
    case ID_APP_EXIT:
        // close() runs closeEvent before it returns. A refused exit therefore comes back here with
        // the window still open and goes on to the update below.
        close();
        break;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT: {
        // Which file is printed follows the active pane. The pane is handed the bare name:
        // "/a/b.txt" gives "b.txt", and an empty path gives an empty name.
        CTabrithEditView* pane = m_area->GetActiveView();
        const QString path = pane->IsLeft() ? m_doc.GetPaths().GetLeft() : m_doc.GetPaths().GetRight();
        pane->OnFilePrint(path.mid(path.lastIndexOf(u'/') + 1));
        break;
    }
    case ID_EDIT_FIND:
        m_area->GetActiveView()->RunFindDialog();
        break;
    case ID_EDIT_FIND_NEXT:
    case ID_EDIT_FIND_PREVIOUS:
        m_area->GetActiveView()->OnEditRepeat(command == ID_EDIT_FIND_PREVIOUS);
        break;
    case ID_INCREMENTAL_FORWARD:
    case ID_INCREMENTAL_BACKWARD: {
        CTabrithEditView* pane = m_area->GetActiveView();
        // The search text is typed into the pane, so it takes the focus first; after a click in
        // the menu or on the tool bar it may not have it.
        pane->setFocus();
        pane->StartIncrementalSearch(command == ID_INCREMENTAL_FORWARD);
        break;
    }
    case ID_VIEW_LOCATION_BAR:
        m_area->GetLocationBar()->setVisible(!m_area->GetLocationBar()->isVisible());
        break;
    case ID_WIDE_LEFT:
        SetWideLeft(!m_wideLeft);
        break;
    case ID_WIDE_RIGHT:
        SetWideRight(!m_wideRight);
        break;
    case ID_WIDE_LEFT_OFF:
    case ID_WIDE_LEFT_ON:
        SetWideLeft(command == ID_WIDE_LEFT_ON);
        break;
    case ID_WIDE_RIGHT_ON:
    case ID_WIDE_RIGHT_OFF:
        SetWideRight(command == ID_WIDE_RIGHT_ON);
        break;
    case ID_WIDTH_DOUBLE:
    case ID_WIDTH_HALF:
    case ID_WIDTH_WIDER:
    case ID_WIDTH_NARROWER:
        // Turns the id into the modes 1 to 4 of ChangeWidth. This needs the four ids to be
        // consecutive in the order double, half, wider, narrower.
        ChangeWidth(command - ID_WIDTH_DOUBLE + 1);
        break;
    case ID_HELP_TABRITH:
        OpenOnlineHelp(QStringLiteral("Tabrith.htm"));
        break;
    case ID_SELECT_FONT:
        SelectFont();
        break;
    case ID_APP_ABOUT: {
        CAboutBox about(QStringLiteral("Tabrith"), m_app.m_strModulePath, 102, this);
        about.DoModal();
        break;
    }
    // What is not handled above, such as the option toggles, is the document's.
    // UpdateCommandStates later asks the document for their check marks, so the two stay in step.
    default:
        m_doc.OnCommand(command);
        break;
    }
    UpdateAllViews();
}

void CMainFrame::UpdateCommandStates()
{
    const CPathPair& paths = m_doc.GetPaths();
    const bool bothPaths = !paths.GetLeft().isEmpty() && !paths.GetRight().isEmpty();
    // A right file can be opened only once there is a left one, and a side can be closed only
    // while both are open, so closing from the menu leaves one file in the window.
    Action(ID_FILE_OPEN_RIGHT)->setEnabled(!paths.GetLeft().isEmpty());
    Action(ID_FILE_CLOSE_LEFT)->setEnabled(bothPaths);
    Action(ID_FILE_CLOSE_RIGHT)->setEnabled(bothPaths);
    for (int command : {int(ID_FILE_SAVE), int(ID_FILE_SAVE_LEFT), int(ID_FILE_SAVE_RIGHT)})
        Action(command)->setEnabled(m_doc.IsSaveCommandEnabled(command));
    Action(ID_FILE_SAVE_LEFT_AS)->setEnabled(!paths.GetLeft().isEmpty());
    Action(ID_FILE_SAVE_RIGHT_AS)->setEnabled(!paths.GetRight().isEmpty());
    Action(ID_FILE_SAVE_LEFT_ENCODING)->setEnabled(!paths.GetLeft().isEmpty());
    Action(ID_FILE_SAVE_RIGHT_ENCODING)->setEnabled(!paths.GetRight().isEmpty());
    for (int command : m_paneCommands) {
        const PaneCommandState state = m_area->GetCommandState(command);
        QAction* action = Action(command);
        action->setEnabled(state.enabled);
        // Qt ignores setChecked on an action that is not checkable, so this has to come first. The
        // action becomes checkable the first time its state is checked and then stays so, which
        // lets the mark be taken away again.
        action->setCheckable(state.checked || action->isCheckable());
        // Setting the mark from code emits toggled but not triggered, so this refresh does not run
        // the command through OnCommand.
        action->setChecked(state.checked);
    }
    for (int command : {ID_INCREMENTAL_FORWARD, ID_INCREMENTAL_BACKWARD}) {
        const bool forward = command == ID_INCREMENTAL_FORWARD;
        const CTabrithEditView* pane = m_area->GetActiveView();
        // A search that is already running keeps both directions enabled, even if a new one could
        // not be started at this moment.
        Action(command)->setEnabled(pane->CanStartIncrementalSearch(forward) || pane->IsIncrementalSearchRunning());
    }
    Action(ID_WIDE_LEFT_OFF)->setEnabled(m_wideLeft);
    Action(ID_WIDE_LEFT_ON)->setEnabled(!m_wideLeft);
    Action(ID_WIDE_RIGHT_ON)->setEnabled(!m_wideRight);
    Action(ID_WIDE_RIGHT_OFF)->setEnabled(m_wideRight);
    Action(ID_VIEW_LOCATION_BAR)->setChecked(m_area->GetLocationBar()->isVisible());
    Action(ID_WIDE_LEFT)->setChecked(m_wideLeft);
    Action(ID_WIDE_RIGHT)->setChecked(m_wideRight);
    for (int command : {ID_OPTIONS_IGNORE_WHITESPACE, ID_OPTIONS_IGNORE_BLANKLINES, ID_OPTIONS_IGNORE_CASE,
                        ID_OPTIONS_AUTOSAVE, ID_OPTIONS_BACKUP, ID_DISABLE_REFRESH})
        Action(command)->setChecked(m_doc.IsCommandChecked(command));
}

// ---- layout ----

void CMainFrame::SetWideLeft(bool on)
{
    // At most one wide flag is true at a time, and both false means the split view. Each of the
    // two setters clears the other side's flag, so turning one side off ends in the split view,
    // not in the other wide one.
    m_wideLeft = on;
    m_wideRight = false;
    m_area->GetSplitter()->SetWide(m_wideLeft, m_wideRight);
    UpdateAllViews();
}

void CMainFrame::SetWideRight(bool on)
{
    m_wideRight = on;
    m_wideLeft = false;
    m_area->GetSplitter()->SetWide(m_wideLeft, m_wideRight);
    UpdateAllViews();
}

void CMainFrame::ChangeWidth(int mode)
{
    QRect r = geometry();
    // The arithmetic uses the edge just outside the window, because QRect::right() is the last
    // column inside. A window at 100 with a width of 900 has right() 999 and works with 1000 here.
    int right = r.right() + 1;
    switch (mode) {
    case 1:
        // With left 100 and right 1000 this gives 1900, a width of 1800, while the left edge stays
        // in place.
        right = 2 * right - r.left();
        break;
    case 2:
        // The same window gives 1000 - 450 = 550. The division rounds down, so an odd width of 901
        // leaves 451.
        right = right - (right - r.left()) / 2;
        break;
    case 3:
        right += 100;
        break;
    case 4:
        right -= 100;
        break;
    default:
        break;
    }
    // Goes back to the inclusive edge that QRect expects. Without the 1 taken off, the window
    // would grow by a column with every command.
    r.setRight(right - 1);
    setGeometry(r);
}

void CMainFrame::SelectFont()
{
    QFontDialog dialog(m_font.ToFont(), this);
    dialog.setOption(QFontDialog::MonospacedFonts);
    dialog.setOption(QFontDialog::ScalableFonts);
    plat::DialogRequest request;
    request.kind = QStringLiteral("QFontDialog");
    request.title = dialog.windowTitle();
    // Everything below happens only on acceptance. The new font is stored before it is applied, so
    // LoadPaneFont can find it at the next start.
    if (plat::execModal(dialog, request) != QDialog::Accepted)
        return;
    m_font = LogFont::FromFont(dialog.selectedFont(), m_font);
    SavePaneFont(m_font);
    ApplyFont();
}

void CMainFrame::ApplyFont()
{
    SlateLogFont font;
    font.faceName = m_font.faceName;
    font.height = m_font.height;
    font.weight = m_font.weight;
    font.italic = m_font.italic != 0;
    font.charSet = m_font.charSet;
    // Both panes get the same font, which keeps rows that are compared with each other at equal
    // heights.
    for (bool left : {true, false})
        m_area->GetPane(left)->SetFont(font);
}

void CMainFrame::RestoreWindowPos()
{
    // Two stored positions are read. The Main* values count in the first call alone, and the ten
    // numbers of WindowPos, if valid, are applied after them and so win.
    if (m_firstShow) {
        m_firstShow = false;
        const QString key = ProfileSectionPath(QStringLiteral("Settings"));
        auto value = [&](const char* name) { return RegReadInt(RegRoot::CurrentUser, key, QLatin1String(name), 0); };
        // The stored right and bottom lie just outside the window, hence the 1 taken off: 100 and
        // 1000 give columns 100 to 999. When nothing is stored all four are 0, which makes an
        // invalid rectangle that is not used.
        const QRect stored(QPoint(value("MainLeft"), value("MainTop")),
                           QPoint(value("MainRight") - 1, value("MainBottom") - 1));
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect();
        // A maximised window skips the stored rectangle. Otherwise a point 20 pixels in from the
        // top left corner must lie within the area of the screens, so that a window stored for a
        // monitor since removed does not open out of reach.
        if (value("MainMax") != 0)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (stored.isValid() && virtualScreen.contains(stored.topLeft() + QPoint(20, 20)))
            setGeometry(stored);
    }
    const QStringList fields = GetProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPos")).split(u',');
    // A missing entry splits into one empty field and ends here, leaving the window as the block
    // above placed it.
    if (fields.size() != 10)
        return;
    int numbers[10];
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        // All ten numbers are converted before the first is used, so a damaged entry changes
        // nothing instead of half the position.
        numbers[i] = fields[i].trimmed().toInt(&ok);
        if (!ok)
            return;
    }
    // Fields 6 to 9 are left, top, right and bottom, in the order WriteWindowPos stores them.
    // "0,1,-1,-1,-1,-1,100,50,1000,650" gives a window at 100, 50 of 900 by 600. Of the others,
    // only field 1 is used.
    const QRect normal(QPoint(numbers[6], numbers[7]), QPoint(numbers[8] - 1, numbers[9] - 1));
    // The rectangle is set before the window state, so that a maximised window has a normal size
    // to go back to.
    if (normal.isValid())
        setGeometry(normal);
    // 3 maximised; any other (a minimised window included) comes back normal.
    if (numbers[1] == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void CMainFrame::WriteWindowPos()
{
    // For a maximised window this is the size it returns to, not the one filling the screen. Where
    // Qt has no valid normal rectangle the current one is stored.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int show = isMaximized() ? 3 : 1;
    // Each arg call replaces the lowest number still present, and Qt reads %10 as marker ten and
    // not as %1 followed by a 0. The order of the calls is therefore the order of the fields that
    // RestoreWindowPos reads by index.
    const QString text = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
                             .arg(0)
                             .arg(show)
                             .arg(-1)
                             .arg(-1)
                             .arg(-1)
                             .arg(-1)
                             .arg(r.left())
                             .arg(r.top())
                             .arg(r.right() + 1)
                             .arg(r.bottom() + 1);
    WriteProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPos"), text);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The application may refuse to end. The event is then ignored, the window stays open, and
    // neither position nor status sink is touched.
    if (!m_app.ExitInstance()) {
        event->ignore();
        return;
    }
    WriteWindowPos();
    // From here on the frame is going away, so a wait cursor shown later must not write its text
    // into this window. The destructor repeats this for a frame destroyed without being closed.
    CStatusWaitCursor::SetStatusSink(nullptr);
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only when the drag was accepted here, so data without file paths is
    // turned away as it enters.
    if (!DroppedFilePaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedFilePaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Onto the left pane when left of its right edge.
    const CTabrithEditView* leftPane = m_area->GetPane(true);
    // With the left pane at x 30 and 400 wide the edge is 430, and a drop at 200 counts as left.
    // If the pane is hidden or has no width, its own left corner is the edge, so a drop at or
    // beyond that corner counts as right.
    const int leftEdge = leftPane->isVisible() && leftPane->width() > 0
                             ? leftPane->mapTo(this, QPoint(leftPane->width(), 0)).x()
                             : leftPane->mapTo(this, QPoint(0, 0)).x();
    // One file is opened per drop; further paths in the same drop are ignored.
    OnDropFile(paths.first(), event->position().toPoint().x() < leftEdge);
}

void CMainFrame::OnDropFile(const QString& path, bool onLeftPane)
{
    if (ValidateFilePath(path, true) != VFP_OK)
        return;
    // Copied before the sides are cleared below, since the file that stays is opened again from
    // these values.
    const QString left = m_doc.GetPaths().GetLeft();
    const QString right = m_doc.GetPaths().GetRight();
    const int open = (left.isEmpty() ? 0 : 1) + (right.isEmpty() ? 0 : 1);
    // With nothing open the file goes to the left, whichever pane it was dropped on.
    QString newLeft = path;
    QString newRight;
    if (open > 0) {
        // Both sides are saved and cleared even though one may stay, because OpenFiles loads the
        // pair afresh. If saving is refused, the drop has no effect.
        if (!m_doc.SaveAndClearSides(3))
            return;
        if (!onLeftPane) {
            newLeft = left;
            newRight = path;
        } else {
            newRight = right;
            const QString fileName = left.mid(left.lastIndexOf(u'/') + 1);
            // With a single left file in the wide view, a drop can mean "compare" or "replace", so
            // the user is asked. With "x.txt" open and "y.txt" dropped, Yes shows x.txt against
            // y.txt and No shows y.txt alone. A file named Untitled, in any case, is replaced
            // without a question.
            if (open == 1 && m_wideLeft && !left.isEmpty() && fileName.compare(QLatin1String("Untitled"), Qt::CaseInsensitive) != 0
                && AppMessageBox(QString::fromLatin1(kCompareAgainstCurrent), MB_YESNO | MB_ICONQUESTION) == IDYES) {
                newLeft = left;
                newRight = path;
            }
        }
    }
    OpenFiles(newLeft, newRight, 0, 0);
}

// ---- status ----

void CMainFrame::SetLineInfo(int side, const CaretReport& report)
{
    CaretReport& stored = m_carets[side];
    // Repeated reports of the same caret are dropped here to spare the label. The flag lets the
    // first report through even if it equals the empty values that m_carets starts with.
    if (m_caretSet[side] && stored.lineText == report.lineText && stored.column == report.column
        && stored.characterCount == report.characterCount && stored.lineEnd == report.lineEnd)
        return;
    stored = report;
    m_caretSet[side] = true;
    if (!m_statusPanes[0])
        return;
    const QString display = LineEndDisplay(report.lineEnd);
    QString text;
    // A character count of -1 marks a line without a caret position to show, so its line text
    // stands alone.
    if (report.characterCount == -1)
        text = QStringLiteral("Line: %1").arg(report.lineText);
    else if (!display.isEmpty())
        text = QStringLiteral("Ln: %1  Col: %2/%3  Ch: %4/%5  EOL: %6")
                   .arg(report.lineText)
                   .arg(report.column)
                   .arg(report.columnCount)
                   .arg(report.character)
                   .arg(report.characterCount)
                   .arg(display);
    else
        text = QStringLiteral("Ln: %1  Col: %2/%3  Ch: %4/%5")
                   .arg(report.lineText)
                   .arg(report.column)
                   .arg(report.columnCount)
                   .arg(report.character)
                   .arg(report.characterCount);
    m_statusPanes[side == 0 ? 0 : 3]->setText(text);
    // Draws the label at once instead of at the next pass of the event loop, so the numbers keep
    // up with the caret while a key is held down.
    m_statusPanes[side == 0 ? 0 : 3]->repaint();
}

QString CMainFrame::StatusPaneText(int pane) const
{
    // A number outside 0 to 5 gives an empty string and does not touch the array.
    return pane >= 0 && pane < 6 ? m_statusPanes[pane]->text() : QString();
}

QString CMainFrame::DiffCounterText() const
{
    return m_diffCounter->text();
}

void CMainFrame::UpdateStatusPanes()
{
    // The left pane is asked for the texts of both sides; the id and not the pane decides which
    // side is meant.
    const CTabrithEditView* pane = m_area->GetPane(true);
    m_statusPanes[1]->setText(pane->GetStatusPaneText(ID_STATUS_LEFT_RO));
    m_statusPanes[2]->setText(pane->GetStatusPaneText(ID_STATUS_LEFT_EOL));
    m_statusPanes[4]->setText(pane->GetStatusPaneText(ID_STATUS_RIGHT_RO));
    m_statusPanes[5]->setText(pane->GetStatusPaneText(ID_STATUS_RIGHT_EOL));
}

QString CMainFrame::PathBarText(int side) const
{
    return m_area->GetPathBar()->Field(side)->GetFullPath();
}

void CMainFrame::UpdateAllViews()
{
    // The compare area may report before the bars exist.
    if (!m_diffCounter)
        return;
    // Past the check above, the six status panes exist too, as they are made before the counter,
    // and the actions were created earlier in the constructor. The two calls below rely on that.
    m_diffCounter->setText(m_doc.GetDiffCounterText());
    UpdateStatusPanes();
    UpdateCommandStates();
}

void CMainFrame::ShowFindStatus(const CSlateTextView::FindStatus& status)
{
    if (!m_messagePane)
        return;
    m_messagePane->setText(status.text);
    QPalette palette = m_messagePane->palette();
    // The colours are COLORREF values with red in the lowest byte, so 0xFF8000 becomes red 0,
    // green 128, blue 255. Reading it as an RGB hex number would swap red and blue.
    palette.setColor(QPalette::WindowText,
                     QColor(status.textColor & 0xFF, (status.textColor >> 8) & 0xFF, (status.textColor >> 16) & 0xFF));
    // A label paints its background only with this switched on. Switching it off for kNoColor also
    // removes the colour left by an earlier search message.
    m_messagePane->setAutoFillBackground(status.backgroundColor != kNoColor);
    if (status.backgroundColor != kNoColor)
        palette.setColor(QPalette::Window, QColor(status.backgroundColor & 0xFF, (status.backgroundColor >> 8) & 0xFF,
                                                  (status.backgroundColor >> 16) & 0xFF));
    m_messagePane->setPalette(palette);
}

// Returns the text being replaced, so that the caller can hand it back to RestoreText. Text alone
// is exchanged; the colours set by ShowFindStatus stay.
QString CMainFrame::ChangeText(const QString& text)
{
    const QString previous = m_messagePane->text();
    m_messagePane->setText(text);
    return previous;
}

void CMainFrame::SetText(const QString& text)
{
    m_messagePane->setText(text);
}

// The first argument is ignored: the old text comes back whatever the pane shows by then,
// including a message set in between.
void CMainFrame::RestoreText(const QString&, const QString& textBack)
{
    m_messagePane->setText(textBack);
}

QString CMainFrame::MessageText() const
{
    return m_messagePane->text();
}
