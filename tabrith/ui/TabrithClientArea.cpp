/*
 * Builds the compare area and passes calls between the frame, the document and the two panes.
 * Commands go down to the pane that was active last, while focus and content changes come back
 * through handlers set in the constructor. The document is borrowed: it is given pointers to the
 * panes and to this host, and the destructor takes them back.
 */
#include "tabrith/ui/TabrithClientArea.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>

// The child widgets are created without a parent; adding them to the splitters and layouts below
// hands their ownership to Qt.
CTabrithClientArea::CTabrithClientArea(CTabrithDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_locationBar(new CLocationBar), m_pathBar(new CEditorFilePathBar),
      m_splitter(new CSplitterWndEx(Qt::Horizontal)), m_leftPane(new CTabrithEditView),
      m_rightPane(new CTabrithEditView), m_outer(new QSplitter(Qt::Horizontal, this))
{
    InstallPaletteColorSource();
    m_ownColors.LoadColors();
    m_splitter->addWidget(m_leftPane);
    m_splitter->addWidget(m_rightPane);
    m_splitter->SetKeepProportions(true);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_pathBar);
    columnLayout->addWidget(m_splitter, 1);

    m_outer->addWidget(m_locationBar);
    m_outer->addWidget(column);
    // Extra width goes to the compare column, so the location bar keeps its width when the window
    // grows.
    m_outer->setStretchFactor(0, 0);
    m_outer->setStretchFactor(1, 1);
    m_outer->setSizes({CLocationBar::kDefaultWidth, 600});
    // Stays hidden until OpenDocuments has loaded two files.
    m_locationBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outer);

    for (CTabrithEditView* pane : {m_leftPane, m_rightPane}) {
        pane->SetColorTable(&m_ownColors);
        pane->SetActivationHandler([this](bool left, bool active) {
            // Losing the focus does not clear m_leftActive, so a command from a menu or dialog
            // still finds the pane that was used last.
            if (active)
                m_leftActive = left;
            m_pathBar->SetActive(left ? 0 : 1, active);
            if (active)
                PaneChanged();
        });
        pane->SetChangeHandler([this] { PaneChanged(); });
    }
    m_document.SetPanes(m_leftPane, m_rightPane);
    m_document.SetHost(this);
    m_leftPane->SetDocument(&m_document, true);
    m_rightPane->SetDocument(&m_document, false);
    QObject::connect(m_splitter, &QSplitter::splitterMoved, this, [this] { LayoutPathFields(); });
    // The path fields follow the panes' columns: they are placed again whenever a pane or the
    // bar gets its size, which the splitter and a parent's layout give them after this area's
    // own resize.
    for (QWidget* watched : std::initializer_list<QWidget*>{m_leftPane, m_rightPane, m_pathBar})
        watched->installEventFilter(this);
}

bool CTabrithClientArea::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_leftPane || watched == m_rightPane || watched == m_pathBar) && event->type() == QEvent::Resize)
        LayoutPathFields();
    // The base class does not consume the event, so the watched widget still handles its own
    // resize.
    return QWidget::eventFilter(watched, event);
}

CTabrithClientArea::~CTabrithClientArea()
{
    // The panes go with this widget's children, after its own members: what they report on the
    // way (losing the focus, their last resize) must not reach the area any more.
    for (CTabrithEditView* pane : {m_leftPane, m_rightPane}) {
        pane->SetActivationHandler({});
        pane->SetChangeHandler({});
        pane->removeEventFilter(this);
    }
    m_pathBar->removeEventFilter(this);
    GetLocationView()->Unlink();
    // The document outlives this widget, so its pointers to the host and the panes must be cleared
    // here.
    m_document.SetHost(nullptr);
    m_document.SetPanes(nullptr, nullptr);
}

int CTabrithClientArea::OpenDocuments(const QString& left, const QString& right, int leftReadOnly,
                                      int rightReadOnly, int leftCodePage, int rightCodePage)
{
    const int result =
        m_document.OpenDocuments(left, right, leftReadOnly, rightReadOnly, leftCodePage, rightCodePage);
    const bool pair = !left.isEmpty() && !right.isEmpty();
    // After a failed load the panes are not set up again and the location bar is hidden, but the
    // views are still linked and redrawn.
    if (result == 0) {
        for (CTabrithEditView* pane : {m_leftPane, m_rightPane}) {
            // The text type follows the side's own file (a side without one: the other's).
            const QString& own = pane->IsLeft() ? left : right;
            pane->OnInitialUpdate(own.isEmpty() ? (pane->IsLeft() ? right : left) : own);
            pane->SetRescanAfterEdit(1);
            pane->ApplyTabSizeOption();
        }
    }
    m_locationBar->setVisible(result == 0 && pair);
    GetLocationView()->OnUpdate(m_leftPane, m_rightPane);
    UpdateAllViews();
    return result;
}

CTabrithEditView* CTabrithClientArea::GetActiveView() const
{
    // Starts as the left pane, so commands have a target before any pane has had the focus.
    return m_leftActive ? m_leftPane : m_rightPane;
}

void CTabrithClientArea::SetColorTable(SyntaxColors* table)
{
    for (CTabrithEditView* pane : {m_leftPane, m_rightPane}) {
        // Null switches back to the area's own table.
        pane->SetColorTable(table ? table : &m_ownColors);
        pane->viewport()->update();
    }
}

void CTabrithClientArea::SetFont(const SlateLogFont& font)
{
    m_leftPane->SetFont(font);
    m_rightPane->SetFont(font);
}

void CTabrithClientArea::SetFrameCommandHandler(std::function<void(int)> handler)
{
    // The left pane gets a copy first; moving the handler before that would leave it empty.
    m_leftPane->SetFrameCommandHandler(handler);
    m_rightPane->SetFrameCommandHandler(std::move(handler));
}

void CTabrithClientArea::SetGotoPrompt(CTabrithEditView::GotoPrompt prompt)
{
    m_leftPane->SetGotoPrompt(prompt);
    m_rightPane->SetGotoPrompt(std::move(prompt));
}

bool CTabrithClientArea::RunCommand(int id)
{
    const bool handled = GetActiveView()->OnCommand(id);
    // An unhandled id causes no repaint and no views-updated notice; the frame can tell from the
    // result that it must deal with the id itself.
    if (handled)
        UpdateAllViews();
    return handled;
}

PaneCommandState CTabrithClientArea::GetCommandState(int id) const
{
    return GetActiveView()->GetCommandState(id);
}

void CTabrithClientArea::SetPathBarText(int bar, const QString& text)
{
    m_pathBar->SetText(bar, text);
}

void CTabrithClientArea::SetTitle(const QString& title)
{
    // Calling an empty std::function throws, so the handlers stay optional through this test.
    if (m_titleHandler)
        m_titleHandler(title);
}

void CTabrithClientArea::UpdateAllViews()
{
    // A scroll area draws its content in the viewport, so updating the pane widget itself would
    // not repaint the text.
    m_leftPane->viewport()->update();
    m_rightPane->viewport()->update();
    GetLocationView()->update();
    if (m_viewsUpdated)
        m_viewsUpdated();
}

void CTabrithClientArea::PaneChanged()
{
    if (m_paneChanged)
        m_paneChanged();
}

ITabrithPane* CTabrithClientArea::GetActivePane() const
{
    return GetActiveView();
}

void CTabrithClientArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPathFields();
}

// Reached from the area's own resize, from a moved splitter bar and from the event filter. The
// path fields take the column widths as they are at that moment, so repeated calls do no harm.
void CTabrithClientArea::LayoutPathFields()
{
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2)
        m_pathBar->LayoutFields(sizes[0], sizes[1]);
}
