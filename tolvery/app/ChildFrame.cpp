/*
 * Joins one document and its view in an MDI window, opens it in the state the application object
 * records, and writes later changes of state back there for the next window.
 */
#include "tolvery/app/ChildFrame.h"

#include "tolvery/app/TolveryApp.h"
#include "tolvery/app/TolveryDoc.h"
#include "tolvery/app/TolveryView.h"

#include <QtCore/QEvent>

CFChildFrm::CFChildFrm(std::unique_ptr<CTolveryDoc> document, QWidget* parent)
    : QMdiSubWindow(parent), m_doc(std::move(document)), m_view(new CTolveryView(*m_doc, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_view);
    setWindowTitle(m_doc->GetTitle());
}

CFChildFrm::~CFChildFrm()
{
    // The view shows the document's PDF: it goes first.
    delete m_view;
}

void CFChildFrm::ActivateFrame()
{
    CTolveryApp* app = CTolveryApp::Get();
    if (app && app->m_nChildShowCmd == 3)
        showMaximized();
    else
        showNormal();
}

void CFChildFrm::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    CTolveryApp* app = CTolveryApp::Get();
    // Changes before the frame is visible are not recorded. Minimising is not either, so after a
    // maximised window is minimised the next one still opens maximised.
    if (event->type() != QEvent::WindowStateChange || !app || !isVisible())
        return;
    if (isMaximized())
        app->m_nChildShowCmd = 3;
    else if (!isMinimized())
        app->m_nChildShowCmd = 1;
}
