// CZandrelView: items leaving and entering the list other than by its own copy commands: the
// clipboard in the desktop's file formats, the path bars' text, dragging rows out and dropping
// files in (all copies go through CopyFilesDirsTo), making a listed folder a root, and Enter.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/StringTable.h"
#include "Common/text/TextEncoding.h"
#include "Common/ui/Clipboard.h"
#include "Common/ui/DropCombo.h"
#include "Common/ui/MenuXP.h"
#include "Common/ui/WhichViewQuestion.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/ProcessHook.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

using foldercompare::kDotDot;

namespace {

// One hook serves the whole process and is built on the first call. SetRowDragRunner fills it and
// startRowDrag reads it; while it holds no runner, startRowDrag runs the drag with QDrag::exec.
plat::ProcessHook<CZandrelView::RowDragRunner>& rowDragRunner()
{
    static plat::ProcessHook<CZandrelView::RowDragRunner> hook;
    return hook;
}

// While the view's rows are dragged, the rest of its window takes them too, as the main
// window of the program takes dropped files: a drop there ends the drag as a copy that went
// nowhere, which the view then refuses. A widget of the window that takes drops itself (a
// path bar) gets them as before.
class WindowDropCatcher : public QObject {
public:
    // A null window makes the catcher inert: no filter is installed and Caught() stays false.
    // Otherwise the window's accept-drops setting is noted before it is switched on, so that the
    // destructor can put it back.
    WindowDropCatcher(QWidget* window, QString format)
        : m_window(window), m_format(std::move(format)), m_acceptedBefore(window && window->acceptDrops())
    {
        if (!m_window)
            return;
        m_window->setAcceptDrops(true);
        m_window->installEventFilter(this);
    }
    // Undoes what the constructor did, so the catching lasts exactly as long as the object. The
    // window is held by a plain pointer and has to outlive the catcher.
    ~WindowDropCatcher() override
    {
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        m_window->setAcceptDrops(m_acceptedBefore);
    }
    /// A drop of the rows landed on the window outside any widget that takes drops.
    bool Caught() const { return m_bCaught; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The drag enter and drag move events of Qt derive from QDropEvent, so one cast fits
            // the three cases.
            auto* drop = static_cast<QDropEvent*>(event);
            // Returning false hands the event on to the window itself, so drags that don't carry
            // the rows' format are treated as if no filter were there.
            if (!drop->mimeData() || !drop->mimeData()->hasFormat(m_format))
                return false;
            // Because the drop is accepted as a copy, the drag reports CopyAction for it as for a
            // real one. m_bCaught is what lets startRowDrag tell the two apart.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (event->type() == QEvent::Drop)
                m_bCaught = true;
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget* m_window;
    QString m_format;
    bool m_acceptedBefore;
    bool m_bCaught = false;
};

constexpr int kDestinationEmptyString = 9037;
const QString kUriList = QStringLiteral("text/uri-list");
const QString kCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// A local path as a file URL, byte for byte: every byte outside the unreserved set is
// percent-encoded, so names that are not valid UTF-8 survive.
QByteArray fileUrl(const QString& path)
{
    return "file://" + plat::encodePath(path).toPercentEncoding("/");
}

// The separator goes between the URLs and not after the last one; a format that wants a closing
// line end has to add it, as MakeFilesMimeData does for the URI list.
QByteArray uriLines(const QStringList& paths, const char* separator)
{
    QByteArrayList urls;
    for (const QString& path : paths)
        urls << fileUrl(path);
    return urls.join(separator);
}

// The file URLs of one text block (lines of URLs; "#" lines are comments).
QStringList pathsOfUriText(const QByteArray& text)
{
    QStringList paths;
    for (QByteArray line : text.split('\n')) {
        // Splitting at the line feed and trimming removes a carriage return too, so blocks with
        // either kind of line end are read alike.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::TolerantMode);
        // URLs that name no local file, such as web links, are left out without a message, so a
        // block made up of them gives an empty list.
        if (!url.isLocalFile())
            continue;
        QString path = plat::localFileOfUrl(url);
        // Other code here takes the name after the last slash and appends a slash for prefix
        // tests, so a closing slash would break both. "/a/b//" becomes "/a/b", while "/" stays as
        // it is.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// Finds the path bar that has the keyboard focus, either on the combo or on its edit field, and
// leaves its side in the out parameter. When the result is null, side holds no usable side (it is
// 2 after a full search), so a caller must set it anew before using it.
CDropCombo* focusedPathBar(CFolderViewFrame* frame, int& side)
{
    if (!frame)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    for (side = 0; side < 2; ++side) {
        CDropCombo* combo = frame->PathCombo(side);
        if (combo && focus && (focus == combo || focus == combo->lineEdit()))
            return combo;
    }
    return nullptr;
}

constexpr int kCopyHere = 32887;
constexpr int kMoveHere = 32888;
constexpr int kDropCancel = 32889;

// Whatever is not a plain file counts as a folder here, the ".." row included if its type says so;
// a null item is no folder.
bool isFolderItem(const struct_TreeItem* item)
{
    return item && item->nType != TREEITEM_FILE;
}

} // namespace

// ---- Clipboard blocks ----------------------------------------------------------------------

QMimeData* CZandrelView::MakeFilesMimeData(const QStringList& paths, int side, const std::vector<int>& rows) const
{
    // The caller gets a new object and has to hand it to an owner: the clipboard and QDrag each
    // take it over in their setMimeData.
    auto* data = new QMimeData;
    // In the URI list each line ends with CR LF, the last one too. The second format begins with a
    // verb line instead and ends without a line feed.
    data->setData(kUriList, uriLines(paths, "\r\n") + "\r\n");
    data->setData(kCopiedFiles, "copy\n" + uriLines(paths, "\n"));
    // The rows' own format holds the side and then the row numbers, separated by blanks: side 1
    // with rows 3 and 5 gives "1 3 5". The drop code here looks just at whether the format is
    // present, which marks the drag as one of the list's own rows.
    if ((side == 0 || side == 1) && !m_cfItems.isEmpty()) {
        QByteArray items = QByteArray::number(side);
        for (int row : rows)
            items += ' ' + QByteArray::number(row);
        data->setData(QStringLiteral("application/x-") + m_cfItems, items);
    }
    return data;
}

QStringList CZandrelView::FilesOfMimeData(const QMimeData* data)
{
    if (!data)
        return {};
    // The file managers' own list first: it names the files whatever else the block holds.
    if (data->hasFormat(kCopiedFiles)) {
        QByteArray text = data->data(kCopiedFiles);
        const qsizetype firstLine = text.indexOf('\n');
        const QByteArray verb = text.left(firstLine).trimmed();
        // The verb is checked but not passed on, so cut and copied files come out as the same list
        // of paths. A block with another first line, or with no line feed, falls through to the
        // plain URI list.
        if (firstLine >= 0 && (verb == "copy" || verb == "cut"))
            return pathsOfUriText(text.mid(firstLine + 1));
    }
    if (data->hasFormat(kUriList))
        return pathsOfUriText(data->data(kUriList));
    return {};
}

bool CZandrelView::ClipboardHasFiles()
{
    // QApplication::clipboard() needs a GUI application. The cast checks that one exists, so a
    // program running without it gets false here.
    const QClipboard* clipboard = qobject_cast<QApplication*>(QCoreApplication::instance())
                                      ? QApplication::clipboard()
                                      : nullptr;
    return clipboard && !FilesOfMimeData(clipboard->mimeData()).isEmpty();
}

// Gives the selected rows' full paths on one side, in the order of SelectedRows. Rows that don't
// exist on that side are skipped, so the list can be shorter than the selection, or empty.
QStringList CZandrelView::SelectedPathsOfSide(int side) const
{
    QStringList paths;
    if (side != 0 && side != 1)
        return paths;
    const std::vector<struct_TreeItem*> items = RowItems();
    for (int row : SelectedRows()) {
        const struct_TreeItem* item = items.at(static_cast<size_t>(row));
        if (!ItemHasSide(item, side) || item->strName.isEmpty())
            continue;
        // The ".." row stands for the folder in its strPath, so that path is taken as it is; for
        // the other rows ItemFullPath gives the path.
        paths << (item->strName == kDotDot ? item->strPath[side] : ItemFullPath(item, side));
    }
    return paths;
}

bool CZandrelView::CopySelectedItemsToClipboard(int side)
{
    const QStringList paths = SelectedPathsOfSide(side);
    if (paths.isEmpty())
        return false;
    int folders = 0;
    for (const QString& path : paths)
        folders += IsDirectory(path) ? 1 : 0;
    // Copying takes a folder with its whole content, hidden files included, hence the question.
    // The wording follows the count: 1 gives "1 folder has been selected", 3 gives "3 folders have
    // been selected".
    if (m_displayFilter.m_bFilterOn && folders > 0) {
        const QString text = FormatString(QStringLiteral("%d folder%s been selected while File-filter is on,\nwhich "
                                                         "means there may be some files not displayed but they will "
                                                         "be included\nto the clipboard.\n\n"),
                                          folders, folders == 1 ? QStringLiteral(" has") : QStringLiteral("s have"))
                             + QStringLiteral("Do you still want to continue?");
        if (AppMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION | MBF_REMEMBER_QUESTION,
                          GetStringCodeSum(QStringLiteral("FilterDirCopyClipboard_01")))
            != IDYES)
            return false;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    // The clipboard becomes the owner of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(MakeFilesMimeData(paths));
    return true;
}

// Copies the clipboard's files into the folder that the selection stands for on the given side and
// returns what CopyFilesDirsTo reports, or 0 if there is nothing to paste or no target. The last
// argument of that call asks for a copy, so files that were cut elsewhere are copied too.
int CZandrelView::PasteFileFromClipboard(int side)
{
    LogPrintf("Entering PasteFileFromClipboard()... with %d side to paste", side);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    const QStringList paths = FilesOfMimeData(QApplication::clipboard()->mimeData());
    struct_TreeItem* place = nullptr;
    const QString target = targetFolderOfSelection(side, &place);
    // Both checks come before BeginListUpdate, so an early return can't leave the list with its
    // updating held back.
    if (paths.isEmpty() || target.isEmpty())
        return 0;
    BeginListUpdate();
    const int done = CopyFilesDirsTo(paths, target, side, true);
    EndListUpdate();
    return done;
}

// A path bar with the focus goes first and gives its text, cut to 1024 characters. Otherwise the
// selected rows are copied for the side that is asked for; a negative answer ends the command with
// the clipboard unchanged.
void CZandrelView::OnCopyToClipboard()
{
    int side = 0;
    if (CDropCombo* combo = focusedPathBar(m_pFrame, side)) {
        CopyTextToClipboard(combo->currentText().left(1024));
        return;
    }
    side = AskWhichSide(2, true, false,
                        QStringLiteral("Please select which side of the selected item to copy to the clipboard."));
    if (side >= 0)
        CopySelectedItemsToClipboard(side);
}

void CZandrelView::OnPaste()
{
    int side = 0;
    if (CDropCombo* combo = focusedPathBar(m_pFrame, side)) {
        QString text;
        GetClipboardText(text);
        // The clipboard's text replaces the whole path instead of going in at the cursor. It is
        // then selected, so typing overwrites it and Enter opens it through OnEnterKey.
        combo->setEditText(text);
        if (combo->lineEdit())
            combo->lineEdit()->selectAll();
        return;
    }
    side = AskWhichSide(2, true, true,
                        QStringLiteral("Please select which side of the selected item to be pasted as its child."));
    if (side >= 0)
        PasteFileFromClipboard(side);
}

void CZandrelView::OnItemChanged()
{
    // Asked at every change of the selection (a file operation removing the selected rows one by
    // one changes it at each): only whether one row is selected, and which.
    const std::pair<int, int> span = selectedRowSpan();
    // The span's ends differ when more than one row is selected, and then the panes keep their
    // text. Equal ends mean one row, or no row if they are negative, in which case both panes are
    // cleared.
    if (span.first != span.second)
        return;
    for (int side = 0; side < 2; ++side) {
        QString folder;
        if (span.first >= 0) {
            bool missing = false;
            folder = m_fileOps.GetItemFolderPath(GetTreeItem(span.first), side, missing);
        }
        // The panes for the two sides are numbered from 1: the left side (0) writes to pane 1, the
        // right side (1) to pane 2.
        SetStatusPaneText(side + 1, plat::displayPath(folder));
    }
}

// The order of the tests decides who gets the key: a focused path bar opens its typed path, then
// link picking swallows the key, and last a single selected row is acted on. With several rows
// selected nothing happens.
void CZandrelView::OnEnterKey()
{
    int side = 0;
    if (focusedPathBar(m_pFrame, side)) {
        OpenTypedPath(side);
        return;
    }
    if (IsLinkPicking())
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        ENTERkeyOnThisItemID(rows.front());
}

// ---- Drag and drop -------------------------------------------------------------------------

void CZandrelView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    // Qt calls startDrag for the left button's drag. Its actions are ignored because startRowDrag
    // settles them itself, the same way for both buttons.
    startRowDrag(false);
}

void CZandrelView::startRowDrag(bool rightButton)
{
    // The side comes from where the cursor is now, not from where the button went down. A position
    // that belongs to no side starts no drag.
    const QPoint start = viewport()->mapFromGlobal(QCursor::pos());
    const int side = GetSideFromX(start.x());
    const std::vector<int> rows = SelectedRows();
    if (side < 0 || rows.empty())
        return;
    const QStringList paths = SelectedPathsOfSide(side);
    if (paths.isEmpty())
        return;
    // These members must be set before the drag runs: running it blocks in an event loop of its
    // own, and a drop on this same list arrives in that loop, where DropMimeData and ShowDropMenu
    // read them. They are reset once the drag is over.
    m_nDragSide = side;
    m_bDragStarted = true;
    m_bRightButtonDrag = rightButton;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeFilesMimeData(paths, side, rows));
    Qt::DropAction action = Qt::IgnoreAction;
    bool invalidArea = false;
    {
        // The braces limit the catcher to the drag itself, so the window is back to its former
        // setting before a message box opens. If the view is its own top-level window there is
        // nothing around it to watch, and null is passed.
        WindowDropCatcher catcher(window() != this ? window() : nullptr, QStringLiteral("application/x-") + m_cfItems);
        const RowDragRunner runner = rowDragRunner().get();
        // Copy is the one action offered, also for the right button. A move is chosen in
        // ShowDropMenu and carried out by DropMimeData, so the drag's result says nothing about
        // it.
        action = runner ? runner(*drag) : drag->exec(Qt::CopyAction, Qt::CopyAction);
        invalidArea = catcher.Caught();
    }
    if (invalidArea) {
        AppMessageBox(QStringLiteral("You dropped the item(s) on the invalid area."), MB_ICONERROR);
        // A caught drop came back as a copy; it is turned into no action so that it can't count as
        // a copy into another program.
        action = Qt::IgnoreAction;
    }
    // A drop in this program has a target widget; one in another program has none.
    const bool intoOtherProgram = action == Qt::CopyAction && !drag->target();
    // Called while the drag's members are still set, so the handler can read them.
    OnRowDragEnded(paths, side, intoOtherProgram);
    m_nDragSide = -1;
    m_bDragStarted = false;
    m_bRightButtonDrag = false;
    m_nDropHiliteRow = -1;
    viewport()->update();
}

void CZandrelView::SetRowDragRunner(RowDragRunner runner)
{
    rowDragRunner().set(std::move(runner));
}

void CZandrelView::OnRowDragEnded(const QStringList& paths, int side, bool intoOtherProgram)
{
    Q_UNUSED(paths);
    Q_UNUSED(side);
    Q_UNUSED(intoOtherProgram);
}

void CZandrelView::mouseMoveEvent(QMouseEvent* event)
{
    // The list starts drags of the left button itself; the right button's drag starts here.
    if (!(event->buttons() & Qt::RightButton) || m_bDragStarted) {
        // Without the right button, or with a drag already running, the remembered origin is void.
        // Clearing it keeps the next right-button drag from measuring from an old point.
        m_ptRightDragOrigin = QPoint();
        CListViewEx::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // A null point stands for "no origin yet". The first move with the button held sets it, and
    // the drag starts when the sum of the horizontal and vertical way reaches Qt's drag distance:
    // with a distance of 10, 6 across and 4 down is enough.
    if (m_ptRightDragOrigin.isNull()) {
        m_ptRightDragOrigin = point;
    } else if ((point - m_ptRightDragOrigin).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the call, because startRowDrag doesn't return until the drag is over.
        m_ptRightDragOrigin = QPoint();
        startRowDrag(true);
    }
    event->accept();
}

// Returns 1 for copy, 2 for move and 0 for cancel, for a closed menu, and for a drag that is not
// the right button's, where no menu is shown.
int CZandrelView::ShowDropMenu(const QPoint& point, int side, const QString& targetFolder, bool targetIsFile,
                               const QStringList& paths)
{
    if (!m_bRightButtonDrag)
        return 0;
    // The source folder is taken from the first path alone: "/a/b/c" gives "/a/b".
    const QString sourceFolder = paths.isEmpty() ? QString() : paths.front().left(paths.front().lastIndexOf(u'/'));
    bool below = false;
    for (const QString& path : paths)
        below = below || (targetFolder + QLatin1Char('/')).startsWith(path + QLatin1Char('/'));
    const RootFolders* roots = m_model.GetRootFolders();
    const bool noRoot = !roots || roots->m_strFiles[side].isEmpty();
    const bool sameFolder = targetFolder == sourceFolder;
    // Within one folder, copying stays open just for a drop on a file row of the side the drag
    // came from; moving is grey there in each case, since it would change nothing.
    const bool bothGrey = noRoot || below || (sameFolder && (side != m_nDragSide || !targetIsFile));
    const bool moveGrey = bothGrey || sameFolder;
    CMenuXP menu;
    menu.CreatePopupMenu(this);
    menu.AppendItem(bothGrey ? MF_GRAYED : MF_ENABLED, new CMenuXPText(kCopyHere, QStringLiteral("Copy Here")));
    menu.AppendItem(moveGrey ? MF_GRAYED : MF_ENABLED, new CMenuXPText(kMoveHere, QStringLiteral("Move Here")));
    menu.AppendSeparator();
    menu.AppendItem(MF_ENABLED, new CMenuXPText(kDropCancel, QStringLiteral("Cancel")));
    const QPoint global = viewport()->mapToGlobal(point);
    const int command = menu.TrackPopupMenu(0, global.x(), global.y(), this);
    return command == kCopyHere ? 1 : command == kMoveHere ? 2 : 0;
}

void CZandrelView::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsValidDropTarget(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Scrolls one step if the point lies in the top or bottom row's height of the viewport and tells
// whether the list moved. With rows of 20 and a viewport of 400, y below 20 scrolls up and y from
// 380 on scrolls down. The false result is what ends the timer.
bool CZandrelView::DragAutoScroll(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    if (ListModel()->RowCount() == 0 || !index.isValid())
        return false;
    const int height = rowHeight(index.row());
    QScrollBar* bar = verticalScrollBar();
    int direction = 0;
    if (point.y() < height && bar->value() > bar->minimum())
        direction = -1;
    else if (point.y() >= viewport()->height() - height && bar->value() < bar->maximum())
        direction = 1;
    if (direction == 0)
        return false;
    const int before = bar->value();
    // The scroll bar counts rows in per-item mode and pixels otherwise, so one row is 1 or the
    // row's height.
    bar->setValue(before + direction * (verticalScrollMode() == ScrollPerItem ? 1 : height));
    if (bar->value() == before)
        return false;
    // The row under the cursor is another one now.
    const QModelIndex under = indexAt(point);
    m_nDropHiliteRow = under.isValid() ? under.row() : -1;
    viewport()->update();
    return true;
}

void CZandrelView::stopDragAutoScroll()
{
    // The timer is made at the first scroll and then kept for later drags, so it may still be null
    // here.
    if (m_pDragScrollTimer)
        m_pDragScrollTimer->stop();
}

void CZandrelView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopDragAutoScroll();
    m_nDropHiliteRow = -1;
    CListViewEx::dragLeaveEvent(event);
}

void CZandrelView::dragMoveEvent(QDragMoveEvent* event)
{
    // Near the top or bottom edge the list scrolls one row now, then one row every 100 ms
    // while the drag rests there.
    m_ptDragScroll = event->position().toPoint();
    // While the timer runs, a mouse move just updates the point that the timer reads. Scrolling
    // here as well would make the list run faster the more the mouse is moved.
    if (!m_pDragScrollTimer || !m_pDragScrollTimer->isActive()) {
        if (DragAutoScroll(m_ptDragScroll)) {
            if (!m_pDragScrollTimer) {
                m_pDragScrollTimer = new QTimer(this);
                m_pDragScrollTimer->setInterval(100);
                connect(m_pDragScrollTimer, &QTimer::timeout, this, [this] {
                    if (!DragAutoScroll(m_ptDragScroll))
                        stopDragAutoScroll();
                });
            }
            m_pDragScrollTimer->start();
        }
    }
    // Looked up after the scrolling above, which may have put another row under the cursor.
    const QModelIndex index = indexAt(event->position().toPoint());
    const int hilite = index.isValid() ? index.row() : -1;
    if (hilite != m_nDropHiliteRow) {
        m_nDropHiliteRow = hilite;
        viewport()->update();
    }
    if (IsValidDropTarget(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CZandrelView::dropEvent(QDropEvent* event)
{
    // Stopped first because DropMimeData may open message boxes or a menu, and the timer would go
    // on scrolling the list behind them.
    stopDragAutoScroll();
    m_nDropHiliteRow = -1;
    viewport()->update();
    if (DropMimeData(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// An empty result means there is no folder to copy into: no item, or none found by TargetFolderOf.
// The place it also reports is not needed for a drop.
QString CZandrelView::dropTargetFolder(struct_TreeItem* item, int side) const
{
    if (!item)
        return {};
    struct_TreeItem* place = nullptr;
    return m_fileOps.TargetFolderOf(item, side, &place);
}

// The check made while the drag moves. Files from elsewhere are welcome at each point; the list's
// own rows are refused over a folder that is dragged or lies below one, as "/a/b/c/" begins with
// "/a/b/". An empty target passes, and DropMimeData then reports it.
bool CZandrelView::IsValidDropTarget(const QMimeData* data, const QPoint& point) const
{
    const QStringList paths = FilesOfMimeData(data);
    if (paths.isEmpty())
        return false;
    if (!data->hasFormat(QStringLiteral("application/x-") + m_cfItems))
        return true;
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return true;
    const QString target = dropTargetFolder(GetTreeItem(index.row()), GetSideFromX(point.x())) + QLatin1Char('/');
    for (const QString& path : paths) {
        if (target.startsWith(path + QLatin1Char('/')))
            return false;
    }
    return true;
}

// Takes the cases in order: a side without a folder, a single folder from outside that may become
// a root, and last the copy or move into the target folder. The result tells dropEvent whether to
// accept the drop.
bool CZandrelView::DropMimeData(const QMimeData* data, const QPoint& point)
{
    const QStringList paths = FilesOfMimeData(data);
    const int side = GetSideFromX(point.x());
    RootFolders* roots = m_model.GetRootFolders();
    if (paths.isEmpty() || side < 0 || !m_pFrame || !roots)
        return false;
    const bool ownDrag = data->hasFormat(QStringLiteral("application/x-") + m_cfItems);
    if (roots->m_strFiles[side].isEmpty()) {
        // The rows copied to a side that shows no folder have nowhere to go.
        if (ownDrag) {
            AppMessageBox(LoadResString(kDestinationEmptyString,
                                        QStringLiteral("Can't copy since the destination view is empty.")),
                          MB_ICONERROR, 0, QStringLiteral("Error Copying File or Folder"));
            return false;
        }
        if (paths.size() > 1) {
            AppMessageBox(QStringLiteral("Multiple items aren't allowed to drop on the empty view.\nDrop only one "
                                         "folder item."),
                          MB_ICONERROR);
            return false;
        }
        LogPrintf("Drop filename=[%s]", paths.front());
        if (!IsDirectory(paths.front())) {
            // A dropped file is shown: text in the text compare program, nothing else.
            if (IsBinaryFile(paths.front())) {
                AppMessageBox(QStringLiteral("Attempted to view Binary or non-text file(s).\nThe binary/non-text "
                                             "file(s) not allowed to view."),
                              MB_ICONERROR);
                return false;
            }
            return !OpenSingleFile(paths.front()).IsEmpty();
        }
        // Without a left root the folder becomes the left root, whichever side it fell on.
        const int slot = roots->m_strFiles[0].isEmpty() ? 0 : side;
        CleanAllUndoRecords(false);
        // OpenDocument is given the path alone, so the slot has to be set before the call.
        roots->m_nNextFile = slot;
        if (!m_pFrame->OpenDocument(paths.front()))
            return false;
        m_pFrame->AddFolderToHistory(paths.front(), slot);
        return true;
    }
    const int rows = ListModel()->RowCount();
    if (rows == 0)
        return false;
    const QModelIndex index = indexAt(point);
    // A drop on the blank area below the rows counts as one on the last row.
    const int row = index.isValid() ? index.row() : rows - 1;
    struct_TreeItem* item = GetTreeItem(row);
    if (!item)
        return false;

    if (!ownDrag && paths.size() == 1 && IsDirectory(paths.front())) {
        const QString folder = paths.front();
        LogPrintf("Drop filename=[%s]", folder);
        // On a file row the folder becomes the root without a question. On a folder row that
        // exists on this side the user is asked; on ".." or a row missing on this side it goes on
        // to the copy below.
        bool makeRoot = !isFolderItem(item);
        if (!makeRoot && ItemHasSide(item, side) && item->strName != kDotDot) {
            const QString dropped = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
            const QString text =
                FormatString(QStringLiteral("Drag-and-drop \"%s\" on the existing \"%s\":\n\"%s\" will be copied to "
                                            "\"%s\"\n\nDo you intend to open \"%s\" in %s?"),
                             dropped, item->strName, dropped, item->strName, dropped,
                             side == 0 ? QStringLiteral("Left-pane") : QStringLiteral("Right-pane"));
            makeRoot = AppMessageBox(text, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                                     GetStringCodeSum(QStringLiteral("DnD_OpenVsCopy")))
                       == IDYES;
        }
        if (makeRoot) {
            CleanAllUndoRecords(false);
            roots->m_nNextFile = side;
            if (m_pFrame->OpenDocument(folder))
                m_pFrame->AddFolderToHistory(folder, side);
            return true;
        }
    }
    // Just the list's own drags are questioned: the filter hides files in the list, so a dragged
    // row may hold more than is shown.
    if (ownDrag && m_displayFilter.m_bFilterOn) {
        int folders = 0;
        for (const QString& path : paths)
            folders += IsDirectory(path) ? 1 : 0;
        if (folders > 0) {
            const QString text =
                FormatString(QStringLiteral("%d folder%s been selected while File-filter is on,\nwhich means there "
                                            "may be some files not displayed but they will be copied to the "
                                            "target.\n\n"),
                             folders, folders == 1 ? QStringLiteral(" has") : QStringLiteral("s have"))
                + QStringLiteral("Therefore, dragging the displayed files instead of the folder is recommended.\n\nDo "
                                 "you still want to continue?");
            if (AppMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION | MBF_REMEMBER_QUESTION,
                              GetStringCodeSum(QStringLiteral("FilterDirDnD_01")))
                != IDYES)
                return false;
        }
    }
    const QString target = dropTargetFolder(item, side);
    if (target.isEmpty()) {
        AppMessageBox(QStringLiteral("Can't copy due to its missing immediate parent..."), MB_ICONERROR);
        return false;
    }
    bool copy = true;
    if (ownDrag && m_bRightButtonDrag) {
        // dropEvent has already cleared the mark; it is set again so that the target row stays
        // marked while the menu is open.
        m_nDropHiliteRow = row;
        const int choice = ShowDropMenu(point, side, target, !isFolderItem(item), paths);
        m_nDropHiliteRow = -1;
        if (choice == 0)
            return false;
        copy = choice == 1;
    }
    // Names compare as the file system does: case-sensitively.
    const QString errorTitle = copy ? QStringLiteral("Error Copying File or Folder")
                                    : QStringLiteral("Error Moving File or Folder");
    const QString verb = copy ? QStringLiteral("copy") : QStringLiteral("move");
    const QString targetFolder = target + QLatin1Char('/');
    // The paths are checked one and all before the first is touched, so a refusal leaves nothing
    // half copied or moved.
    for (const QString& path : paths) {
        if (targetFolder.startsWith(path + QLatin1Char('/'))) {
            AppMessageBox(QStringLiteral("Cannot %1 %2: The destination folder is under the source folder")
                              .arg(verb, item->strName),
                          MB_ICONERROR, 0, errorTitle);
            return false;
        }
        // Moving "/a/b" into "/a" would leave it where it is, so it is refused; a copy into the
        // same folder goes on to CopyFilesDirsTo.
        if (!copy && path.left(path.lastIndexOf(QLatin1Char('/'))) == target) {
            AppMessageBox(QStringLiteral("Cannot move %1: The destination folder is the same as the source folder")
                              .arg(item->strName),
                          MB_ICONERROR, 0, errorTitle);
            return false;
        }
    }
    BeginListUpdate();
    const int done = CopyFilesDirsTo(paths, target, side, copy);
    EndListUpdate();
    return done > 0;
}

// ---- Roots ---------------------------------------------------------------------------------

void CZandrelView::SetAsRoot(struct_TreeItem* item, int side, const QString& name)
{
    // Side 0 or 1 changes that root, 2 changes both. The item and the name, which callers pass as
    // a reference into the item, are used before LoadAndFillList and not after it; keep it so, as
    // that call fills the list anew.
    LogPrintf("Entering SetAsRoot()... with view# %d, and text=[%s]", side, name);
    RootFolders* roots = m_model.GetRootFolders();
    if (!item || !roots || side < 0 || side > 2)
        return;
    for (int s = 0; s < 2; ++s) {
        if (side != 2 && side != s)
            continue;
        // A side on which the item has no path keeps its present root.
        if (item->strPath[s].isEmpty())
            continue;
        // ChangePathLevel works on a copy, so the item's own path stays as it was.
        QString root = item->strPath[s];
        ChangePathLevel(root, name);
        roots->m_strFiles[s] = root;
        LogPrintf("UpdatePath() yields pMain->m_strFiles[%d] = [%s]", s, root);
        AddPathToSideHistory(root, s);
    }
    RemoveTrailingBackslash(roots->m_strFiles[0]);
    RemoveTrailingBackslash(roots->m_strFiles[1]);
    BeginWaitCursor();
    BeginListUpdate();
    // Has to be settled before the load that follows.
    m_model.m_bReadWholeTree =
        m_displayFilter.m_bFilterOn && m_displayFilter.m_bExpandAll && roots->m_nNextFile == 2;
    m_model.LoadAndFillList(roots->m_strFiles[0], roots->m_strFiles[1], false);
    SelectOnlyRow(0);
    EndListUpdate();
    RedrawNow();
    EndWaitCursor();
    LogPrintf("Leaving SetAsRoot()...");
}

// Needs a single selected folder row. For ".." it is enough that one side can still go up: with
// "/" on the left and "/home" on the right the answer is true.
bool CZandrelView::CanSetAsRoot() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return false;
    const struct_TreeItem* item = RowItems().at(static_cast<size_t>(rows.front()));
    if (!isFolderItem(item))
        return false;
    if (item->strName != kDotDot)
        return true;
    // ".." of the file system's root leads nowhere.
    for (int s = 0; s < 2; ++s) {
        if (ItemHasSide(item, s) || !item->strPath[s].isEmpty()) {
            if (!plat::isRoot(item->strPath[s]))
                return true;
        }
    }
    return false;
}

void CZandrelView::OnSetAsRoot()
{
    if (!CanSetAsRoot())
        return;
    const int side =
        AskWhichSide(3, true, false, QStringLiteral("Please select which side of the selected item as a root."));
    if (side < 0)
        return;
    // The item is fetched after the question, so no pointer into the list is held while the
    // question is open.
    struct_TreeItem* item = RowItems().at(static_cast<size_t>(SelectedRows().front()));
    SetAsRoot(item, side, item->strName);
}

// Stricter than CanSetAsRoot: the row must exist on the very side asked for, and ".." is judged by
// that side's path alone. A side other than 0 or 1 is refused.
bool CZandrelView::CanMakeFolderRoot(int side) const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || (side != 0 && side != 1))
        return false;
    const struct_TreeItem* item = RowItems().at(static_cast<size_t>(rows.front()));
    return isFolderItem(item) && ItemHasSide(item, side)
           && !(item->strName == kDotDot && plat::isRoot(item->strPath[side]));
}

// Does the same as OnSetAsRoot for a side that is already known, so it asks nothing and can't
// change both roots at once.
void CZandrelView::OnMakeFolderRoot(int side)
{
    if (!CanMakeFolderRoot(side))
        return;
    struct_TreeItem* item = RowItems().at(static_cast<size_t>(SelectedRows().front()));
    SetAsRoot(item, side, item->strName);
}
