#include "zandrel/view/ZandrelView.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/LoadProgressWindow.h"
#include "zandrel/view/ZandrelImageList.h"
#include "zandrel/model/ZandrelStrings.h"
#include "zandrel/model/DifferenceRules.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FileHelpers.h"
#include "Common/ui/MessageBoxDialog.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <algorithm>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kMisc = QStringLiteral("Misc.");
const QString kFilter = QStringLiteral("Filter");

constexpr int kVersionWidth = 90;
constexpr int kSizeWidth = 85;
constexpr int kTimeWidthDetailed = 100;
constexpr int kTimeWidth = 75;
constexpr quint64 kMegabyte = 1048576;

// The WinZip program, if one is installed: its open command, else its "App Paths" entry.
QString findWinZipPath()
{
    using plat::RegRoot;
    plat::RegValue value;
    QString path;
    if (plat::Registry::queryValue(RegRoot::ClassesRoot, QStringLiteral("WinZip\\shell\\open\\command"), QString(),
                                   value)
        == plat::RegOk) {
        path = value.text.left(260);
        const qsizetype cut = path.indexOf(QLatin1String(" \"%1"));
        if (cut >= 0)
            path = path.left(cut);
        if (!path.isEmpty() && !PathExists(path))
            path.clear();
    }
    if (!path.isEmpty())
        return path;
    const QString appPaths = QStringLiteral("SOFTWARE\\MIcrosoft\\Windows\\CurrentVersion\\App Paths\\");
    QString key = appPaths + QStringLiteral("winzip.exe");
    if (!plat::Registry::keyExists(RegRoot::LocalMachine, key))
        key = appPaths + QStringLiteral("winzip32.exe");
    value = plat::RegValue();
    if (plat::Registry::queryValue(RegRoot::LocalMachine, key, QString(), value) == plat::RegOk
        && !value.text.isEmpty() && PathExists(value.text))
        return value.text;
    return {};
}

// The side log of this run (the log's name with the extension "txt").
QString sideLogOfRun()
{
    const QString log = GetLogFileName();
    if (log.isEmpty())
        return {};
    const qsizetype dot = log.lastIndexOf(u'.');
    return (dot > log.lastIndexOf(u'/') ? log.left(dot) : log) + QStringLiteral(".txt");
}

QFont listFont(const QString& face, int height)
{
    // The stored face names ("Tahoma" unless the user chose another) are often not installed;
    // fonts of about their width stand in, as the column widths assume that width (the
    // time-stamp column is as wide as a date in "Tahoma").
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"),
                                                              QStringLiteral("Nimbus Sans"),
                                                              QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    Q_UNUSED(substituted);
    // A face that is not installed is named as the family that stands in for it: asked for a
    // family it does not have, the font database first asks the system for fonts like it (the
    // costliest question it answers, a twentieth of the program's start with the header's
    // font) before it takes the stand-ins. The list of families is read as it is: asking the
    // database whether it has a family costs about as much again (it resolves the name as an
    // alias first).
    const QStringList families = QFontDatabase::families();
    const auto installed = [&](const QString& name) {
        return std::find_if(families.begin(), families.end(),
                            [&](const QString& family) { return family.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QString family = face;
    if (installed(face) == families.end()) {
        for (const QString& standIn : QFont::substitutes(face)) {
            if (const auto found = installed(standIn); found != families.end()) {
                family = *found;
                break;
            }
        }
    }
    QFont font(family);
    // The stored height is a character height in pixels, negative by the settings' convention.
    font.setPixelSize(qMax(1, qAbs(height)));
    return font;
}

} // namespace

CZandrelView::CZandrelView(CFolderViewFrame* frame, const DisplayFilter& filter, QWidget* parent,
                           const QString& programWord, SettingsOwner settings)
    : CListViewEx(parent), m_pFrame(frame), m_displayFilter(filter), m_model(*this, filter)
{
    m_bStoresFolderCompareSettings = settings == SettingsOwner::FolderCompare;
    // The program log of this run; side logs of earlier runs go.
    CreateLogFileName(programWord, QStringLiteral("log"));
    CleanupOldLogFiles(programWord, QStringLiteral("txt"));
    const QString sideLog = sideLogOfRun();
    if (!sideLog.isEmpty())
        TruncateFileIfTooBig(sideLog, 0);

    LoadSettings();
    m_nColumnsPerSide = 1 + (m_model.m_nShowVersion == 1) + (m_nShowTimestamp == 1) + (m_model.m_nShowSize == 1);
    m_nColumns = 2 * m_nColumnsPerSide;
    m_fontList = listFont(m_strFontName, m_nFontSize);
    m_fontHeader = listFont(QStringLiteral("Tahoma"), -11);

    LookUpSiblingPrograms();
    // Rows are dragged out as files; files are dropped in (ZandrelViewClipboard.cpp).
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CZandrelView::OnItemChanged);
    m_strModulePath = QCoreApplication::applicationFilePath();
    // Remembered answers of the message boxes last one run.
    ResetMessageBoxes();
    m_bEnableUndo = GetProfileInt(kMisc, QStringLiteral("EnableUndo"), 1) != 0;
    m_strRunTag = GetLogTimeStamp(true);
    m_model.m_bReadWholeTree = false;
    m_model.m_bPrinting = false;
    m_nOutputDiffOption = 0;
    // The suite's PostScript printer is the PDF writer, which is always there.
    m_bPostScriptPrinter = true;
    setUpPrintCtrl();
    ListModel()->SetVersionReader([this](struct_TreeItem* item, int side) { m_model.ReadDeferredVersion(item, side); });
    m_nViewNonTextWith = GetProfileInt(kMisc, QStringLiteral("ViewNonTextWith"), 0);
    m_strWinZipPath = findWinZipPath();
    m_bPerforceMenu = GetProfileInt(kSettings, QStringLiteral("EnablePerforceMenu"), 1) != 0;
    // Perforce is there when it registered itself or its client "p4" is on the search path.
    if (!RegKeyExists(plat::RegRoot::LocalMachine, QStringLiteral("Software\\Perforce"), false)
        && plat::findProgram(QStringLiteral("p4")).isEmpty())
        m_bPerforceMenu = false;
    if (m_bStoresFolderCompareSettings)
        WriteProfileInt(kSettings, QStringLiteral("EnablePerforceMenu"), m_bPerforceMenu ? 1 : 0);
}

CZandrelView::~CZandrelView()
{
    ReleaseAll();
}

void CZandrelView::LookUpSiblingPrograms()
{
    m_model.m_strTabrithPath = GetTabrithPath();
    m_model.m_strTolveryPath = GetTolveryPath();
    m_strBrisnalPath = GetBrisnalPath();
    m_strRondavyPath = GetRondavyPath();
}

void CZandrelView::LoadSettings()
{
    plat::RegistryBatch batch;
    m_nFontSize = GetProfileInt(kSettings, QStringLiteral("FontSize"), -11);
    m_strFontName = GetProfileString(kSettings, QStringLiteral("FontName"), QStringLiteral("Tahoma"));
    m_crSame = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorSame"), 0));
    m_crDiff = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorDiff"), 255));
    m_crLeftOnly = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorLeftOnly"), 39680));
    m_crRightOnly = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorRightOnly"), 0xFF0000));
    m_bUseDilutedColor = GetProfileInt(kFilter, QStringLiteral("UseDilutedColor"), 1) != 0;
    m_model.m_nShowVersion = GetProfileInt(kSettings, QStringLiteral("FileVersion"), 0);
    m_nShowTimestamp = GetProfileInt(kSettings, QStringLiteral("FileTimestamp"), 1);
    m_model.m_nShowSize = GetProfileInt(kSettings, QStringLiteral("FileSize"), 1);
    m_bDetailTimestamp = GetProfileInt(kSettings, QStringLiteral("DetailTimestamp"), 0) != 0;
    m_model.m_bProductVersion = GetProfileInt(kSettings, QStringLiteral("DisplayProductVer"), 0) != 0;
    m_model.m_nCompareTimestamp = GetProfileInt(kSettings, QStringLiteral("CompareTimestamp"), 0);
    m_model.m_nCrcMode = GetProfileInt(kSettings, QStringLiteral("CRC32"), 2);
    g_bLogEnabled = GetProfileInt(kSettings, QStringLiteral("LogEnabled"), 0) != 0;
    m_bGridLines = GetProfileInt(kMisc, QStringLiteral("GridlinesEnabled"), 1) != 0;
    WriteProfileInt(kMisc, QStringLiteral("GridlinesEnabled"), m_bGridLines ? 1 : 0);
    m_model.m_nCrcSkipIfBig = GetProfileInt(kSettings, QStringLiteral("CRC32SkipIfBig"), 1);
    m_model.m_nCrcSkipSize =
        static_cast<quint64>(static_cast<quint32>(GetProfileInt(kSettings, QStringLiteral("CRC32SizeToSkipMBytes"), 1)))
        * kMegabyte;
    m_bIncludeFoldersForDiffs = GetProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), 1) != 0;
    WriteProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), m_bIncludeFoldersForDiffs ? 1 : 0);
    ComputeDiluted();
    ListModel()->SetDetailTimestamp(m_bDetailTimestamp);
}

void CZandrelView::SaveSettings()
{
    plat::RegistryBatch batch;
    WriteProfileInt(kSettings, QStringLiteral("FontSize"), m_nFontSize);
    WriteProfileString(kSettings, QStringLiteral("FontName"), m_strFontName);
    ComputeDiluted();
    WriteProfileInt(kSettings, QStringLiteral("ColorSame"), static_cast<int>(m_crSame));
    WriteProfileInt(kSettings, QStringLiteral("ColorDiff"), static_cast<int>(m_crDiff));
    WriteProfileInt(kSettings, QStringLiteral("ColorLeftOnly"), static_cast<int>(m_crLeftOnly));
    WriteProfileInt(kSettings, QStringLiteral("ColorRightOnly"), static_cast<int>(m_crRightOnly));
    WriteProfileInt(kSettings, QStringLiteral("LogEnabled"), g_bLogEnabled ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), m_bIncludeFoldersForDiffs ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("FileVersion"), m_model.m_nShowVersion);
    WriteProfileInt(kSettings, QStringLiteral("FileTimestamp"), m_nShowTimestamp);
    WriteProfileInt(kSettings, QStringLiteral("FileSize"), m_model.m_nShowSize);
    WriteProfileInt(kSettings, QStringLiteral("DetailTimestamp"), m_bDetailTimestamp ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("DisplayProductVer"), m_model.m_bProductVersion ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("CompareTimestamp"), m_model.m_nCompareTimestamp);
    WriteProfileInt(kSettings, QStringLiteral("CRC32"), m_model.m_nCrcMode);
    WriteProfileInt(kSettings, QStringLiteral("CRC32SkipIfBig"), m_model.m_nCrcSkipIfBig);
    WriteProfileInt(kSettings, QStringLiteral("CRC32SizeToSkipMBytes"), static_cast<int>(m_model.m_nCrcSkipSize / kMegabyte));
}

void CZandrelView::OnInitialUpdate()
{
    m_cfItems = QStringLiteral("Zandrel_") + GetCurrentTimeText(0);
    ApplyGridLines();
    m_hSmallImages = CreateZandrelImageList();
    m_cxImage = kImageListSize;
    m_cyImage = kImageListSize;
    setFont(m_fontList);
    horizontalHeader()->setFont(m_fontHeader);
    SetRowHeight(qAbs(m_nFontSize) + 2);
}

void CZandrelView::SetListFont(const QFont& font)
{
    m_fontList = font;
    m_strFontName = font.family();
    const int height = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
    // Stored as a negative character height, as the settings keep it.
    m_nFontSize = -qMax(1, height);
    setFont(m_fontList);
    horizontalHeader()->setFont(m_fontHeader);
}

void CZandrelView::ApplyGridLines()
{
    setShowGrid(m_bGridLines);
}

void CZandrelView::ReleaseAll()
{
    // The backups of this run go with their records; a run that ends without this leaves them,
    // hidden from the list.
    CleanAllUndoRecords(true);
    m_model.m_strTabrithPath.clear();
    m_strRondavyPath.clear();
    // The rows point into the tree: they go first. The root itself stays, empty, so that a
    // session end that is cancelled after all leaves a view that still works.
    ListModel()->ResetRows({});
    if (m_model.m_pRoot)
        FreeTreeItems(m_model.m_pRoot);
    if (m_bStoresFolderCompareSettings)
        SaveSettings();
}

// ---- Columns and rows --------------------------------------------------------------------------

std::vector<ListColumn> CZandrelView::shownColumns() const
{
    const int timeWidth = m_bDetailTimestamp ? kTimeWidthDetailed : kTimeWidth;
    struct Kind {
        bool shown;
        ListColumnKind kind;
        int headerId;
        const char16_t* header;   // when the string table lacks the text
        int width;
    };
    const Kind kinds[] = {
        {true, ListColumnKind::Name, IDS_HEADER_FILENAME, u"Filename", 0},
        {ShowsVersionColumn(), ListColumnKind::Version, IDS_HEADER_VERSION, u"Version", kVersionWidth},
        {m_nShowTimestamp == 1, ListColumnKind::Time, IDS_HEADER_TIMESTAMP, u"Timestamp", timeWidth},
        {m_model.m_nShowSize == 1, ListColumnKind::Size, IDS_HEADER_SIZE, u"Size", kSizeWidth},
    };
    // The name takes what the other columns of its half leave; it is not clamped.
    int nameWidth = m_columnLayout.m_nHalfWidth;
    for (const Kind& kind : kinds) {
        if (kind.shown)
            nameWidth -= kind.width;
    }
    std::vector<ListColumn> columns;
    for (int side = 0; side < 2; ++side) {
        for (const Kind& kind : kinds) {
            if (!kind.shown)
                continue;
            ListColumn column;
            column.side = side;
            column.kind = kind.kind;
            column.header = LoadResString(kind.headerId, QString::fromUtf16(kind.header));
            column.width = kind.kind == ListColumnKind::Name ? nameWidth : kind.width;
            // Only a size column is right-aligned, and it is always the last of its side.
            column.alignment = kind.kind == ListColumnKind::Size ? Qt::AlignRight : Qt::AlignLeft;
            columns.push_back(column);
        }
    }
    return columns;
}

void CZandrelView::SetColumnLayout()
{
    const std::vector<ListColumn> columns = shownColumns();
    for (size_t i = 0; i < columns.size() && i < std::size(m_columnLayout.m_nColumnWidth); ++i) {
        m_columnLayout.m_nColumnWidth[i] = columns[i].width;
        m_columnLayout.m_strColumnHeader[i] = columns[i].header;
    }
}

void CZandrelView::applyColumnWidths()
{
    const int columns = ListModel()->columnCount();
    std::vector<int> widths;
    for (int column = 0; column < columns && column < ColumnLayout::kMaxColumns; ++column) {
        // The name width is not clamped by the layout, but a section cannot be narrower than 0.
        widths.push_back(qMax(0, m_columnLayout.m_nColumnWidth[column]));
        horizontalHeader()->resizeSection(column, widths.back());
    }
    ListModel()->SetColumnWidths(widths);
}

void CZandrelView::FillListFromTree(struct_TreeItem* first, bool createColumns)
{
    if (createColumns) {
        SetColumnLayout();
        ListModel()->SetColumns(shownColumns());
        applyColumnWidths();
    }
    std::vector<struct_TreeItem*> items;
    CollectTreeRows(first, items);
    std::vector<CFolderListModel::Row> rows;
    rows.reserve(items.size());
    for (struct_TreeItem* item : items)
        rows.push_back(CFolderListModel::MakeRow(item));
    ListModel()->ResetRows(std::move(rows));
    m_model.RowsRenumbered();
}

void CZandrelView::PrepareToShowRows()
{
    // The columns' first layout measures the header's font for the first time: done while the
    // records are still being read, the fill that follows finds it done.
    SetColumnLayout();
    ListModel()->SetColumns(shownColumns());
    applyColumnWidths();
}

void CZandrelView::SetListItemRow(struct_TreeItem* item, int row, bool insert)
{
    if (insert)
        ListModel()->InsertRows(row, {CFolderListModel::MakeRow(item)});
    else
        ListModel()->SetRowItem(row, item);
}

void CZandrelView::DeleteListItem(struct_TreeItem* item, int row)
{
    ListModel()->RemoveRows(row, 1);
    if (row < ListModel()->RowCount())
        scrollTo(ListModel()->index(row, 0));
    DeleteTreeItem(item);
}

void CZandrelView::RenumberListItems()
{
    ListModel()->Renumber();
    m_model.RowsRenumbered();
}

bool CZandrelView::IsTimestampColumn(int column) const
{
    if (m_nShowTimestamp != 1 || m_nColumnsPerSide <= 0)
        return false;
    return column % m_nColumnsPerSide == 1 + (ShowsVersionColumn() ? 1 : 0);
}

void CZandrelView::UpdateStatusPanes()
{
    if (m_columnLayout.m_nHalfWidth <= 0)
        return;
    SetColumnLayout();
    if (m_pFrame)
        m_pFrame->SetStatusPaneWidths(m_columnLayout.m_nHalfWidth);
}

int CZandrelView::GetSideFromX(int x) const
{
    if (ListModel()->columnCount() > m_nColumnsPerSide)
        return x < columnViewportPosition(m_nColumnsPerSide) ? 0 : 1;
    return x < m_columnLayout.m_nHalfWidth ? 0 : 1;
}

std::vector<struct_TreeItem*> CZandrelView::RowItems() const
{
    return ListModel()->Items();
}

int CZandrelView::CountDifferentFiles() const
{
    return ::CountDifferentFiles(RowItems());
}

int CZandrelView::CountSameFiles() const
{
    return ::CountSameFiles(RowItems());
}

bool CZandrelView::IsRightSideBlank() const
{
    const RootFolders* roots = m_model.GetRootFolders();
    return !roots || roots->m_strFiles[1].isEmpty();
}

bool CZandrelView::UseDilutedColors() const
{
    // The filter dialog's "diluted colors" choice decides, so that switching it off shows
    // folders in their full colours while the filter is on.
    return m_displayFilter.m_bFilterOn && m_bUseDilutedColor;
}

CZandrelDoc* CZandrelView::GetDocument() const
{
    return m_pFrame ? m_pFrame->GetActiveDocument() : nullptr;
}

// ---- Events ----------------------------------------------------------------------------------

void CZandrelView::resizeEvent(QResizeEvent* event)
{
    CListViewEx::resizeEvent(event);
    if (IsLinkPicking())
        EndLinkPick();
    m_columnLayout.m_nHalfWidth = viewport()->width() / 2;
    UpdateStatusPanes();
    if (ListModel()->RowCount() > 0)
        scrollTo(ListModel()->index(0, 0));
    applyColumnWidths();
    if (m_pFrame)
        m_pFrame->ResizePathBars(m_columnLayout.m_nHalfWidth);
}

void CZandrelView::wheelEvent(QWheelEvent* event)
{
    // A turn of the wheel stands between two Esc presses also where the list cannot scroll.
    m_model.m_bEscapePending = false;
    CListViewEx::wheelEvent(event);
}

void CZandrelView::scrollContentsBy(int dx, int dy)
{
    m_model.m_bEscapePending = false;
    CListViewEx::scrollContentsBy(dx, dy);
}

void CZandrelView::keyPressEvent(QKeyEvent* event)
{
    if (IsLinkPicking()) {
        // A link pick takes no key; Esc ends it (and is no first press of the two that close).
        if (event->key() == Qt::Key_Escape)
            EndLinkPick();
        m_model.m_bEscapePending = false;
        event->accept();
        return;
    }
    if (OnKeyDown(event))
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnEnterKey();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (event->modifiers() & Qt::AltModifier) {
            // Alt+Right copies to the right, Alt+Left to the left.
            const int target = event->key() == Qt::Key_Right ? 1 : 0;
            if (IsCopyToEnabled(1 - target))
                CopySelectedItemsTo(target);
            event->accept();
            return;
        }
        // Left and Right without Alt are the view's own keys (OnKeyDown).
        CListViewEx::keyPressEvent(event);
        return;
    case Qt::Key_F2: {
        // F2 asks the side when both have the name; Ctrl+F2 the left name, Shift+F2 the right.
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods & Qt::ShiftModifier)
            OnRenameRight();
        else if (mods & Qt::ControlModifier)
            OnRenameLeft();
        else
            OnRenameThis();
        event->accept();
        return;
    }
    case Qt::Key_T:
        if (event->modifiers() & Qt::ControlModifier) {
            OnTouch();
            event->accept();
            return;
        }
        CListViewEx::keyPressEvent(event);
        return;
    case Qt::Key_Delete: {
        // Del deletes both sides, Ctrl+Del the left, Shift+Del the right (Shift wins); without
        // undo, for good.
        const Qt::KeyboardModifiers mods = event->modifiers();
        // Shift wins over Ctrl.
        const int side = (mods & Qt::ShiftModifier) ? 1 : (mods & Qt::ControlModifier) ? 0 : 2;
        DeleteSelectedItems(side, !m_bEnableUndo || m_bTabDown);
        event->accept();
        return;
    }
    default:
        CListViewEx::keyPressEvent(event);
    }
}

bool CZandrelView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && IsLinkPicking()) {
        // A link pick takes every key: accepting the override keeps the window's shortcuts
        // (Ctrl+C, Ctrl+V) from firing, and the key press is then swallowed (keyPressEvent).
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return CListViewEx::event(event);
}

void CZandrelView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && !event->isAutoRepeat())
        m_bTabDown = false;
    CListViewEx::keyReleaseEvent(event);
}

void CZandrelView::mousePressEvent(QMouseEvent* event)
{
    m_model.m_bEscapePending = false;
    if (IsLinkPicking() && event->button() == Qt::LeftButton) {
        event->accept();   // the release picks
        return;
    }
    m_bDragStarted = false;
    m_nDragSide = -1;
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (ExpandFolder(point.x(), point.y())) {
            event->accept();
            return;
        }
    }
    CListViewEx::mousePressEvent(event);
}

void CZandrelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (IsLinkPicking() && event->button() == Qt::LeftButton) {
        PickLinkItem(event->position().toPoint());
        event->accept();
        return;
    }
    CListViewEx::mouseReleaseEvent(event);
}

void CZandrelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (IsLinkPicking()) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CListViewEx::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return;
    // The second click of a double-click on an expander box belongs to the box, not the row.
    const int side = GetSideFromX(point.x());
    if (HitExpanderBox(ExpanderBoxOfRow(index.row(), side), point))
        return;
    ENTERkeyOnThisItemID(index.row());
}

// ---- CFolderCompareHost ----------------------------------------------------------------------

void CZandrelView::StopTimers()
{
    if (m_pFrame)
        m_pFrame->StopTimers();
}

void CZandrelView::RestartTimers()
{
    if (m_pFrame)
        m_pFrame->RestartTimers();
}

void CZandrelView::SetStatusPaneText(int pane, const QString& text)
{
    // The panes show the roots' paths: a name byte that is not UTF-8 shows as its escape.
    if (m_pFrame)
        m_pFrame->SetStatusPaneText(pane, plat::displayPath(text));
}

void CZandrelView::SetPathBarsRedraw(bool redraw)
{
    if (m_pFrame)
        m_pFrame->SetPathBarsRedraw(redraw);
}

std::unique_ptr<LoadProgressWindow> CZandrelView::CreateLoadProgress(bool enableCancel)
{
    return std::make_unique<CLoadProgressWindow>(this, enableCancel);
}

void CZandrelView::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CZandrelView::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void CZandrelView::BeginListUpdate()
{
    if (m_nListUpdateDepth++ > 0)
        return;
    SetPathBarsRedraw(false);
    m_bUpdatesWereEnabled = updatesEnabled();
    setUpdatesEnabled(false);
}

void CZandrelView::EndListUpdate()
{
    if (m_nListUpdateDepth == 0 || --m_nListUpdateDepth > 0)
        return;
    setUpdatesEnabled(m_bUpdatesWereEnabled);
    SetPathBarsRedraw(true);
}

void CZandrelView::ClearListAndColumns()
{
    scrollToTop();
    ListModel()->Clear();
}

void CZandrelView::DeleteListRow(int row, const struct_TreeItem* item)
{
    Q_UNUSED(item);
    ListModel()->RemoveRows(row, 1);
}

void CZandrelView::RewriteRowCells(int row, struct_TreeItem* item)
{
    ListModel()->SetRowItem(row, item);
}

bool CZandrelView::ListHasRows() const
{
    return ListModel()->RowCount() > 0;
}

int CZandrelView::GetFirstSelectedRow() const
{
    return selectedRowSpan().first;
}

void CZandrelView::SelectOnlyRow(int row)
{
    if (row < 0 || row >= ListModel()->RowCount() || !selectionModel())
        return;
    selectionModel()->setCurrentIndex(ListModel()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CZandrelView::RedrawNow()
{
    viewport()->update();
}
