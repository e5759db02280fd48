/*
 * Builds the main window around one CBrisnalView: menus, tool bar, status panes, title, stored
 * placement, and the dialogs and drops that bring files in. Frame commands are kept by id in
 * m_actions, and an id not found there is passed on to the view. The paths and the next slot to
 * fill (m_nNextSlot, 0 left, 1 right, 2 after the right) live in the view, while m_nMode limits
 * how many sides File Open asks for. The dialogs load through m_doc and a drop loads through the
 * view directly, both after setting m_nNextSlot.
 */
#include "brisnal/app/MainFrame.h"

#include "platform/PathEncoding.h"

#include "brisnal/app/BrisnalView.h"
#include "brisnal/app/UnicodeHexConversionDlg.h"

#include "Common/ui/WindowPlacementUi.h"
#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/AboutBox.h"
#include "Common/ui/DroppedFiles.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtCore/QMimeData>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

namespace {

// Profile section shared by DataPerLine and WindowPos; renaming it would lose the stored values of
// both.
const QString kFrameSettings = QStringLiteral("Settings");

} // namespace

// An invalid colour is allowed and selects the default in paintEvent. The explicit update() covers
// a call that changes the colours but not the text.
void CMessagePane::SetMessage(const QString& text, const QColor& textColour, const QColor& background)
{
    m_textColour = textColour;
    m_background = background;
    setText(text);
    update();
}

// Paints the text itself so that SetMessage's colours apply. An invalid background leaves the pane
// unfilled, and an invalid text colour falls back to the palette's.
void CMessagePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    painter.setPen(m_textColour.isValid() ? m_textColour : palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// The order matters: the view must exist before CreateMenusAndBars, because Action() asks it for
// the ids the frame does not own, and before WindowWidth, which measures the view's hex control.
CMainFrame::CMainFrame(const QString& modulePath)
    : m_strModulePath(modulePath), m_pView(nullptr), m_pMessage(new CMessagePane(this)), m_pEditMode(new QLabel(this))
{
    const int perLine = GetProfileInt(kFrameSettings, QStringLiteral("DataPerLine"), 16);
    // Only 8, 12 and 16 bytes per line are accepted; a stored 10, for example, becomes 16.
    m_nDataPerLine = perLine == 8 || perLine == 12 ? perLine : 16;
    ProbeTheme();
    setAcceptDrops(true);
    m_pView = new CBrisnalView(*this, this);
    setCentralWidget(m_pView);
    m_doc.SetView(m_pView);
    connect(m_pView, &CBrisnalView::PathsChanged, this, &CMainFrame::RebuildTitle);
    CreateMenusAndBars();
    m_pView->OnInitialUpdate();
    RebuildTitle();
    resize(WindowWidth(), 400);
}

CMainFrame::~CMainFrame() = default;

// A missing key ends the probe silently. With the key present, a failed read of the value is
// logged and start-up goes on.
void CMainFrame::ProbeTheme()
{
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager");
    plat::RegValue value;
    if (!plat::Registry::keyExists(plat::RegRoot::CurrentUser, key))
        return;
    const long result = plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, QStringLiteral("ThemeActive"), value);
    if (result != plat::RegOk)
        LogError(result, "Opening ThemeActive");
}

// Wraps run so that the view refreshes its command states after the command, which means the view
// must still be alive when run returns, even for the command that closes the window. The frame
// owns the action.
QAction* CMainFrame::AddFrameCommand(int id, const QString& text, const QKeySequence& key, std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        m_pView->UpdateCommandUI();
    });
    // Adding the action to the window itself makes its shortcut work without a menu entry; Escape
    // and Ctrl+N depend on this.
    addAction(action);
    m_actions.insert(id, action);
    return action;
}

// The frame's own commands take precedence over a view command with the same id. value() yields
// null for an unknown id without inserting an entry.
QAction* CMainFrame::Action(int id) const
{
    if (QAction* own = m_actions.value(id))
        return own;
    return m_pView->Action(id);
}

// Triggers the QAction instead of calling the handler, so the refresh set up in AddFrameCommand
// happens here too.
void CMainFrame::RunCommand(int id)
{
    if (m_actions.contains(id)) {
        m_actions.value(id)->trigger();
        return;
    }
    m_pView->RunCommand(id);
}

// The frame commands are registered first, since the menus and the tool bar below fetch them
// through Action().
void CMainFrame::CreateMenusAndBars()
{
    AddFrameCommand(ID_FILE_OPEN, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OnFileOpen(); });
    AddFrameCommand(ID_OPEN_RIGHT_FILE, QStringLiteral("Open Right file..."), {}, [this] { OnOpenRightFile(); });
    AddFrameCommand(ID_HEX_CONVERSION, QStringLiteral("Unicode &Hex Conversion..."), {}, [this] {
        CUnicodeHexConversion dialog(this);
        dialog.DoModal();
    });
    AddFrameCommand(ID_APP_ABOUT, QStringLiteral("&About Brisnal..."), {}, [this] {
        CAboutBox about(QStringLiteral("Brisnal"), m_strModulePath, 100, this);
        about.DoModal();
    });
    AddFrameCommand(ID_HELP_CONTENTS, QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1),
                    [] { OpenOnlineHelp(QStringLiteral("Brisnal.htm")); });
    AddFrameCommand(ID_APP_EXIT, QStringLiteral("E&xit"), {}, [this] { close(); });
    AddFrameCommand(ID_ESCAPE, QString(), QKeySequence(Qt::Key_Escape), [this] { OnEscape(); });
    AddFrameCommand(ID_FILE_NEW, QString(), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { m_pView->OnInitialUpdate(); });

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(Action(ID_FILE_OPEN));
    file->addAction(Action(ID_OPEN_RIGHT_FILE));
    file->addSeparator();
    file->addAction(Action(ID_FILE_SAVE));
    QMenu* saveLeft = file->addMenu(QStringLiteral("Save &Left"));
    saveLeft->addAction(Action(ID_SAVE_LEFT));
    saveLeft->addAction(Action(ID_SAVE_AS_LEFT));
    QMenu* saveRight = file->addMenu(QStringLiteral("Save &Right"));
    saveRight->addAction(Action(ID_SAVE_RIGHT));
    saveRight->addAction(Action(ID_SAVE_AS_RIGHT));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(Action(ID_EDIT_FIND));
    edit->addAction(Action(ID_FIND_NEXT));
    edit->addAction(Action(ID_FIND_PREVIOUS));
    edit->addSeparator();
    edit->addAction(Action(ID_EDIT_MODE));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    for (int id : {ID_FIRST_DIFF, ID_NEXT_DIFF, ID_PREV_DIFF, ID_LAST_DIFF})
        view->addAction(Action(id));
    view->addSeparator();
    QMenu* perLine = view->addMenu(QStringLiteral("# of Data per Line"));
    for (int id : {ID_DATA_8, ID_DATA_12, ID_DATA_16})
        perLine->addAction(Action(id));
    view->addSeparator();
    view->addAction(Action(ID_SINGLE_VIEW));
    view->addAction(Action(ID_BOTH_VIEW));
    view->addSeparator();
    view->addAction(Action(ID_NEXT_AREA));
    view->addAction(Action(ID_PREV_AREA));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(Action(ID_HEX_CONVERSION));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Action(ID_HELP_CONTENTS));
    help->addSeparator();
    help->addAction(Action(ID_APP_ABOUT));

    // Refreshes the command states just before a menu opens, so its items match the current state
    // of the view.
    for (QMenu* menu : {file, edit, view, perLine, tools})
        connect(menu, &QMenu::aboutToShow, m_pView, &CBrisnalView::UpdateCommandUI);

    // The suite has no icon set yet: the tool bar shows its commands as text.
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    // A 0 in the list stands for a separator, so no command shown here may have the id 0.
    for (int id : std::initializer_list<int>{ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_NEXT_DIFF, ID_PREV_DIFF, 0, ID_FIRST_DIFF, ID_LAST_DIFF, 0,
                   ID_EDIT_FIND, ID_FIND_NEXT, ID_FIND_PREVIOUS, 0, ID_BOTH_VIEW, ID_SINGLE_VIEW, 0, ID_EDIT_MODE, 0,
                   ID_HELP_CONTENTS}) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(Action(id));
    }

    // The stretch of 1 gives the message pane the spare width; the edit mode pane stays at the
    // right end, never narrower than "OVR" plus 8 pixels.
    statusBar()->addWidget(m_pMessage, 1);
    statusBar()->addPermanentWidget(m_pEditMode);
    m_pEditMode->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("OVR")) + 8);
    m_pEditMode->setAlignment(Qt::AlignCenter);
}

// ---- Status panes and title -------------------------------------------------------------------

void CMainFrame::SetMessagePane(const QString& text, const QColor& textColour, const QColor& background)
{
    m_pMessage->SetMessage(text, textColour, background);
}

void CMainFrame::SetEditModePane(const QString& text)
{
    m_pEditMode->setText(text);
}

// Uses file names without folders: "a.bin vs b.bin - Brisnal/Editor" for two files, the one name
// alone when a single side is set, "Untitled" when neither is.
QString CMainFrame::BuildTitle() const
{
    const QString left = plat::displayPath(plat::fileName(m_pView->m_strPath[0]));
    const QString right = plat::displayPath(plat::fileName(m_pView->m_strPath[1]));
    QString names;
    if (left.isEmpty() && right.isEmpty())
        names = QStringLiteral("Untitled");
    else if (left.isEmpty() || right.isEmpty())
        names = left.isEmpty() ? right : left;
    else
        names = left + QStringLiteral(" vs ") + right;
    return names + QStringLiteral(" - Brisnal/Editor");
}

void CMainFrame::RebuildTitle()
{
    setWindowTitle(BuildTitle());
}

// ---- Window placement -------------------------------------------------------------------------

int CMainFrame::WindowWidth() const
{
    // The columns are measured in the control's own font, so the window fits them whatever the
    // font's size on this desktop.
    return m_pView->HexCtrl()->LayoutWidth(m_nMode == 1 ? 1 : 2);
}

// Returns false only for stored text that does not parse. With nothing stored it succeeds with the
// measured width and a height of 400.
bool CMainFrame::ReadPlacement(WINDOWPLACEMENT& placement) const
{
    const QString text = GetProfileString(kFrameSettings, QStringLiteral("WindowPos"));
    placement = WINDOWPLACEMENT();
    if (text.isEmpty()) {
        placement.rcNormalRight = WindowWidth();
        placement.rcNormalBottom = 400;
        return true;
    }
    if (!ParseWindowPlacement(text, placement))
        return false;
    // The stored width is replaced by the measured one, as the columns may have changed since it
    // was saved: a left edge of 100 and a width of 700 give a right edge of 800.
    placement.rcNormalRight = placement.rcNormalLeft + WindowWidth();
    return true;
}

// When the stored text does not parse, the window is shown with the size it already has. The :: on
// the last call is needed because this member hides the free function of the same name.
void CMainFrame::ApplyPlacement()
{
    WINDOWPLACEMENT placement;
    if (!ReadPlacement(placement)) {
        show();
        return;
    }
    ::ApplyPlacement(*this, placement);
}

void CMainFrame::SaveWindowPlacement()
{
    const WINDOWPLACEMENT placement = PlacementOf(*this);
    WriteProfileString(kFrameSettings, QStringLiteral("WindowPos"), FormatWindowPlacement(placement));
}

// Saving first keeps the window where it is now; reading the text back then recomputes the width
// through ReadPlacement. Without the save, the window would jump to the position stored earlier.
void CMainFrame::ReapplyPlacement()
{
    SaveWindowPlacement();
    ApplyPlacement();
    m_pView->UpdateCommandUI();
}

// ---- Opening files ----------------------------------------------------------------------------

QString CMainFrame::AskForFile(const QString& title, const QString& initialFolder)
{
    // Both callers treat an empty path as a cancelled dialog and load nothing.
    return PickFile(this, {.title = title,
                           .folder = initialFolder,
                           .filter = QStringLiteral("All Files (*)"),
                           .options = QFileDialog::ReadOnly});
}

// Asks for the files from the next slot up to m_nMode. With two sides, slot 0 gives a left and
// then a right dialog, slot 1 only the right one, starting in the left file's folder, and slot 2
// starts over at the left.
void CMainFrame::OnFileOpen()
{
    CBrisnalView& view = *m_pView;
    QString initialFolder;
    if (view.m_nNextSlot == 1)
        initialFolder = plat::parentPath(view.m_strPath[0]);
    else if (view.m_nNextSlot == 2)
        view.m_nNextSlot = 0;
    for (int slot = view.m_nNextSlot; slot < m_nMode; ++slot) {
        const QString path =
            AskForFile(slot == 0 ? QStringLiteral("Select Left File.") : QStringLiteral("Select Right File."), initialFolder);
        // Cancelling ends the whole run: no right dialog follows a cancelled left one, but a left
        // file already loaded stays.
        if (path.isEmpty())
            return;
        // Each dialog fills its own slot, whatever the load of the one before left as the next.
        view.m_nNextSlot = slot;
        m_doc.OnOpenDocument(path);
    }
}

void CMainFrame::OnOpenRightFile()
{
    CBrisnalView& view = *m_pView;
    // Must be read before m_nNextSlot is overwritten below. It is the side before the next slot,
    // whose folder the dialog starts in; a next slot of 0 gives -1 and so no folder.
    const int filled = view.m_nNextSlot - 1;
    const QString initialFolder = filled >= 0 && filled < 2 ? plat::parentPath(view.m_strPath[filled]) : QString();
    view.m_nNextSlot = 1;
    const QString path = AskForFile(QStringLiteral("Select Right File."), initialFolder);
    if (!path.isEmpty())
        m_doc.OnOpenDocument(path);
}

// Loads one dropped file into the side under the mouse; pos is in frame coordinates. Several items
// or a folder are refused with a message.
void CMainFrame::DropFiles(const QStringList& paths, const QPoint& pos)
{
    if (paths.isEmpty())
        return;
    if (paths.size() > 1) {
        AppMessageBox(QStringLiteral("Sorry,\nMultiple items not allowed to drop.\nDrop one item at a time."), MB_OK);
        return;
    }
    CHexEditCtrl* control = m_pView->HexCtrl();
    const QPoint inControl = control->mapFrom(this, pos);
    // A drop counts as right only beyond the right edge of the left character area, as last laid
    // out. It goes to the left after all when no left file is set or one side is shown.
    int side = inControl.x() > control->AreaRect(brisnal::kAreaLeftChars).right() ? 1 : 0;
    if (side == 1 && (m_pView->m_strPath[0].isEmpty() || m_nMode == 1))
        side = 0;
    const QString& path = paths.first();
    if (plat::isDirectory(path)) {
        AppMessageBox(QStringLiteral("You can't drop a folder.\nOnly a file is allowed."), MB_OK);
        return;
    }
    // Set only after the folder check, so a refused drop leaves the slot alone. After a drop on
    // the left the next slot is 1, after one on the right it is 2.
    m_pView->m_nNextSlot = side + 1;
    m_pView->LoadFile(side, path);
}

// Without this acceptance Qt delivers no drop event. The number and kind of items are checked
// later, in DropFiles.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    DropFiles(DroppedFilePaths(event->mimeData()), event->position().toPoint());
    event->acceptProposedAction();
}

// Closes on a second Escape within 2000 ms; a later one counts as a first press again. Presses at
// 0, 3000 and 4500 ms close at the third, 1500 ms after the restart.
void CMainFrame::OnEscape()
{
    if (m_lastEscape.isValid() && m_lastEscape.elapsed() <= 2000) {
        close();
        return;
    }
    m_lastEscape.start();
}

// The placement is saved before CanClose is asked, so it is stored even when the view refuses and
// the window stays open.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    SaveWindowPlacement();
    if (!m_pView->CanClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
