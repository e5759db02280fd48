/*
 * Builds the viewer's menus, tool bar and keys, and keeps one sub-window per opened document. View
 * commands look up the active view when they run, and UpdateCommandUI refreshes what is enabled
 * and the page text when the active window or its page changes. File Open, dropped files and the
 * command line all lead to OpenDocument, which loads the file before it makes a window. The
 * application object holds the shared state: the command line's document pair, on which tiling
 * after a resize depends, and the folder for the next File Open.
 */
#include "tolvery/app/MainFrame.h"

#include "tolvery/app/BindingDlg.h"
#include "rendition/Ghostscript.h"

#include "tolvery/app/AboutDlg.h"
#include "tolvery/app/ChildFrame.h"
#include "tolvery/app/TolveryApp.h"
#include "tolvery/app/TolveryDoc.h"
#include "tolvery/app/TolveryView.h"

#include "Common/ui/WindowPlacementUi.h"
#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/DroppedFiles.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtPdf/QPdfDocument>

namespace {

const QString kSettings = QStringLiteral("Settings");

qint64 SteadyMs()
{
    // The clock starts at the first call, so a single result means nothing by itself; OnEsc uses
    // only the difference between two of them.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

CMainFrame::CMainFrame() : m_area(new QMdiArea(this)), m_pPage(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Tolvery"));
    // A document window without an icon of its own shows the toolkit's logo in its corner.
    setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
    setCentralWidget(m_area);
    setAcceptDrops(true);
    // Has to run before the first UpdateCommandUI, which uses m_pOpen, m_pCopy and m_pRender
    // without a null check.
    CreateMenusAndBars();
    connect(m_area, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandUI(); });
    resize(1000, 700);
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    // The windows below report their closing while QWidget takes them down, after this
    // frame's members are gone.
    m_area->disconnect(this);
    // Each view's PageChanged is connected to UpdateCommandUI as well, which would reach for the
    // page label and the actions.
    for (CFChildFrm* frame : Frames())
        frame->GetView()->disconnect(this);
}

void CMainFrame::CreateMenusAndBars()
{
    // Adds a menu entry and returns its action, so that the caller can keep it for enabling or for
    // a tool bar. An empty key leaves the entry without a shortcut.
    const auto add = [this](QMenu* menu, const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = menu->addAction(text);
        if (!key.isEmpty())
            action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Wraps a view method as a slot. The view is looked up at each trigger, so one action serves
    // whichever document is in front, and nothing happens when none is open.
    const auto onView = [this](auto member) {
        return [this, member] {
            if (CTolveryView* view = ActiveView())
                (view->*member)();
        };
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_pOpen = add(file, QStringLiteral("&Open..."), QKeySequence::Open, [this] { OnFileOpen(); });
    m_viewActions << add(file, QStringLiteral("&Print..."), QKeySequence::Print, onView(&CTolveryView::OnFilePrint));
    add(file, QStringLiteral("Print Set&up..."), {}, onView(&CTolveryView::OnFilePrintSetup));
    QAction* custom = add(file, QStringLiteral("Custom PDF &Rendition..."), QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        CTolveryApp* app = CTolveryApp::Get();
        tolvery::cPDFBindDlg dialog(this, QString(), app && app->m_rendition.m_bKeepPS);
        dialog.DoModal();
    });
    // Decided once, while the menus are built; UpdateCommandUI does not touch this entry, so a
    // Ghostscript installed later counts from the next start.
    custom->setEnabled(!psu_FindGhostscript().isEmpty());
    file->addSeparator();
    add(file, QStringLiteral("E&xit"), {}, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_pCopy = add(edit, QStringLiteral("&Copy"), QKeySequence::Copy, [this] {
        if (CTolveryView* view = ActiveView())
            view->OnEditCopy();
    });
    // setShortcuts replaces the key that add has set, so the standard Copy key has to be listed
    // again beside Ctrl+Ins.
    m_pCopy->setShortcuts({QKeySequence::Copy, QKeySequence(Qt::CTRL | Qt::Key_Insert)});

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewActions << add(viewMenu, QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, [this] {
        if (CTolveryView* view = ActiveView())
            view->ZoomBy(1.25);
    });
    // The factor is the reciprocal of the one for Zoom In: 1.25 * 0.8 = 1. Change both together.
    m_viewActions << add(viewMenu, QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, [this] {
        if (CTolveryView* view = ActiveView())
            view->ZoomBy(0.8);
    });
    m_viewActions << add(viewMenu, QStringLiteral("&Fit Width"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        if (CTolveryView* view = ActiveView())
            view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    });

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    add(window, QStringLiteral("&Cascade"), {}, [this] { m_area->cascadeSubWindows(); });
    add(window, QStringLiteral("Tile &Vertically"), {}, [this] { TileVertically(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("&Help Topics"), QKeySequence(Qt::Key_F1), [] { OpenOnlineHelp(QStringLiteral("Tolvery.htm"), {}); });
    QAction* about = add(help, QStringLiteral("&About Tolvery..."), {}, [this] {
        CTolveryApp* app = CTolveryApp::Get();
        CAboutDlg dialog(app ? app->m_strModulePath : QString(), app ? app->m_strGsPath : QString(), this);
        dialog.DoModal();
    });

    // Keys only: Render to PDF and Esc.
    m_pRender = new QAction(QStringLiteral("Render to PDF"), this);
    m_pRender->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(m_pRender, &QAction::triggered, this, onView(&CTolveryView::OnRenderToPdf));
    // The action is in no menu, so it has to be added to the window itself for its shortcut to
    // work; the same holds for Esc below.
    addAction(m_pRender);
    auto* esc = new QAction(this);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    // A single Esc only records its time in the application object; the frame closes when OnEsc
    // accepts the press as the second of a pair.
    connect(esc, &QAction::triggered, this, [this] {
        if (CTolveryApp* app = CTolveryApp::Get(); app && app->OnEsc(SteadyMs()))
            close();
    });
    addAction(esc);

    QToolBar* bar = addToolBar(QStringLiteral("Standard"));
    bar->setObjectName(QStringLiteral("128"));
    bar->addAction(m_pOpen);
    bar->addAction(m_pCopy);
    bar->addAction(about);
    statusBar()->addPermanentWidget(m_pPage);
    statusBar()->showMessage(QStringLiteral("Ready"));
}

void CMainFrame::UpdateCommandUI()
{
    CTolveryApp* app = CTolveryApp::Get();
    CTolveryView* view = ActiveView();
    m_pOpen->setEnabled(app && app->IsViewerLoaded());
    for (QAction* action : m_viewActions)
        action->setEnabled(view != nullptr);
    m_pCopy->setEnabled(view && view->CanCopy());
    // Rendering needs an open document, Ghostscript and a PostScript printer together.
    m_pRender->setEnabled(view && app && app->CanRenderPdf());
    if (view) {
        const int pages = view->GetDocument().Pdf()->pageCount();
        // CurrentPage counts from 0: on the first of 12 pages the text is "Page 1 of 12".
        m_pPage->setText(QStringLiteral("Page %1 of %2").arg(view->CurrentPage() + 1).arg(pages));
    } else {
        m_pPage->clear();
    }
}

QList<CFChildFrm*> CMainFrame::Frames() const
{
    QList<CFChildFrm*> frames;
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (auto* frame = dynamic_cast<CFChildFrm*>(window))
            frames << frame;
    return frames;
}

CTolveryView* CMainFrame::ActiveView() const
{
    auto* frame = dynamic_cast<CFChildFrm*>(m_area->activeSubWindow());
    // The area may have no active window although documents are open. The last one in the list, by
    // default the newest, then stands in, so that commands and the page text still have a target.
    if (!frame && !m_area->subWindowList().isEmpty())
        frame = dynamic_cast<CFChildFrm*>(m_area->subWindowList().last());
    return frame ? frame->GetView() : nullptr;
}

bool CMainFrame::OpenDocument(const QString& path)
{
    CTolveryApp* app = CTolveryApp::Get();
    auto document = std::make_unique<CTolveryDoc>();
    QString error;
    // Loading comes first, so a file that fails leaves no empty window behind and changes neither
    // the folder nor the command line's pair.
    if (!document->OnOpenDocument(path, &error)) {
        AppMessageBox(error, MB_ICONERROR);
        return false;
    }
    if (app) {
        app->m_strOpenFolder = QFileInfo(path).path();
        TolveryCommandLine& line = app->m_line;
        // A file outside the command line's pair ends the tiling on resize: after a start with
        // a.pdf and b.pdf, opening c.pdf clears both names and the flag. The pair itself passes
        // because InitInstance stores the absolute paths before it opens them; the comparison is
        // of the text, ignoring case.
        if (!line.document1.isEmpty() && !line.document2.isEmpty()
            && path.compare(line.document1, Qt::CaseInsensitive) != 0
            && path.compare(line.document2, Qt::CaseInsensitive) != 0) {
            line.document1.clear();
            line.document2.clear();
            line.tileVertically = false;
        }
    }
    auto* frame = new CFChildFrm(std::move(document));
    // Given, not inherited: a document window shows the toolkit's logo unless its own is set.
    frame->setWindowIcon(windowIcon());
    m_area->addSubWindow(frame);
    // Connected per view, because subWindowActivated does not report a page turned within the
    // active window.
    connect(frame->GetView(), &CTolveryView::PageChanged, this, [this] { UpdateCommandUI(); });
    frame->ActivateFrame();
    UpdateCommandUI();
    return true;
}

void CMainFrame::OnFileOpen()
{
    CTolveryApp* app = CTolveryApp::Get();
    if (!app || !app->IsViewerLoaded())
        return;
    const QString path = PickFile(this, {.title = QStringLiteral("File To Open"),
                                         .folder = app->m_strOpenFolder,
                                         .filter = QStringLiteral("All Files (*)"),
                                         .options = QFileDialog::ReadOnly,
                                         .id = 61205});
    if (path.isEmpty())
        return;
    // Stored before opening, so the picker starts in this folder next time even if the file cannot
    // be shown.
    app->m_strOpenFolder = QFileInfo(path).path();
    OpenDocument(path);
}

void CMainFrame::TileVertically()
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (!window->isMinimized())
            windows << window;
    // Also keeps the division below from dividing by zero when every window is minimised.
    if (windows.isEmpty())
        return;
    const QRect area = m_area->viewport()->rect();
    // Whole pixels only: three windows in an area 1000 wide get 333 each, and 1 pixel stays free
    // at the right.
    const int width = area.width() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        // A maximised window has to be normal before it is given a place. The change also reaches
        // CFChildFrm::changeEvent, so after tiling maximised windows new documents open normal
        // too.
        windows[i]->showNormal();
        windows[i]->setGeometry(i * width, 0, width, area.height());
    }
}

bool CMainFrame::ShouldRetile(QSize previous, QSize size, bool tileFlag, bool documentsSet)
{
    // Exactly 50 pixels is not enough: from 800x600 to 850x640 nothing is tiled, to 851x600 it is.
    // One dimension over the limit suffices.
    if (qAbs(size.width() - previous.width()) <= 50 && qAbs(size.height() - previous.height()) <= 50)
        return false;
    return previous.width() != 0 && previous.height() != 0 && tileFlag && documentsSet;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    const QSize size = m_area->size();
    LogPrintf("MainFrm::OnSize() cy=%d cy=%d xPrev=%d yPrev=%d", size.width(), size.height(), m_lastSize.width(),
              m_lastSize.height());
    const CTolveryApp* app = CTolveryApp::Get();
    const bool documentsSet = app && !app->m_line.document1.isEmpty() && !app->m_line.document2.isEmpty();
    // Queued, so the child windows are moved after this resize event has been handled, not in the
    // middle of it.
    if (ShouldRetile(m_lastSize, size, app && app->m_line.tileVertically, documentsSet))
        QMetaObject::invokeMethod(this, [this] { TileVertically(); }, Qt::QueuedConnection);
    // Stored at every resize, so the 50 pixels are measured from one event to the next and not
    // from the last tiling.
    m_lastSize = size;
}

void CMainFrame::RestoreWindowPlacement(unsigned showCmd)
{
    WINDOWPLACEMENT placement;
    if (!ParseWindowPlacement(GetProfileString(kSettings, QStringLiteral("WindowPos")), placement)) {
        showCmd == SW_SHOWMAXIMIZED ? showMaximized() : show();
        return;
    }
    // SW_SHOWNORMAL, which InitInstance passes, leaves the stored show command in force.
    if (showCmd != SW_SHOWNORMAL)
        placement.showCmd = showCmd;
    ApplyPlacement(*this, placement);
}

void CMainFrame::SaveWindowPlacement()
{
    WINDOWPLACEMENT placement = PlacementOf(*this);
    placement.flags = isMaximized() ? 2 : 0;
    WriteProfileString(kSettings, QStringLiteral("WindowPos"), FormatWindowPlacement(placement));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A frame that is hidden when it closes does not overwrite the stored placement.
    if (isVisible())
        SaveWindowPlacement();
    m_area->closeAllSubWindows();
    // Accepted whatever the document windows did, so closing the frame cannot be refused from
    // here.
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // The result is ignored on purpose of the loop: a file that fails shows its message and the
    // next ones are still opened.
    for (const QString& path : TakeDroppedFiles(event))
        OpenDocument(path);
}
