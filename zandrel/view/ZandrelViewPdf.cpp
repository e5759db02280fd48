// CZandrelView: the PDF rendition of the compared documents themselves: Render to PDF on the
// selected items (context menu, Ctrl/Shift+F8, the program's "-PDF") and Action > Custom PDF
// Rendition, through the one-document and binding dialogs of the rendition library.
#include "zandrel/view/ZandrelView.h"

#include "rendition/ui/PDFBindDlg.h"
#include "rendition/ui/PDFFromSingleFile.h"
#include "zandrel/view/FolderViewFrame.h"

#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SiblingPrograms.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QMenu>

void CZandrelView::PDFRendition(const QString& paths)
{
    // Paths come joined by '|'. "/a/x.txt|/a/y.txt" gives two entries and goes to the binding
    // dialog, as does a single folder; one file alone gets the one-document dialog. Empty pieces
    // are dropped, so "|" by itself does nothing.
    const QStringList list = paths.split(u'|', Qt::SkipEmptyParts);
    if (list.isEmpty())
        return;
    if (list.size() > 1 || QFileInfo(list.front()).isDir()) {
        CustomPDFRendition(paths);
        return;
    }
    // From here to the end the log switch and the stopped timers must be undone in pairs; an early
    // return in between would leave both as they are now.
    m_strSideLogFile = SwitchLogFile(false, QStringLiteral("PDF"), QStringLiteral("txt"));
    if (m_pFrame)
        m_pFrame->StopTimers();
    // Looked up when first needed and then kept in the model for later calls.
    if (m_model.m_strTolveryPath.isEmpty())
        m_model.m_strTolveryPath = GetTolveryPath();
    {
        cPDFFromSingleFile dialog(list.front(), m_model.m_strTolveryPath, this);
        dialog.onWrittenBesideDocument = [this] { m_model.AutoRefresh(); };
        dialog.DoModal();
    }
    if (m_pFrame)
        m_pFrame->RestartTimers();
    m_strSideLogFile = SwitchLogFile(true, QStringLiteral("PDF"), QStringLiteral("txt"));
}

void CZandrelView::CustomPDFRendition(const QString& paths)
{
    const bool keep = GetProfileInt(QStringLiteral("PDFRendition"), QStringLiteral("KeepPS"), 0) != 0;
    if (m_bPdfBindModal) {
        cPDFBindDlg dialog(this, paths, keep, true);
        dialog.DoModal();
        return;
    }
    if (!m_pPdfBindDlg) {
        // Created on first use and kept, with the view as its parent, which also deletes it.
        m_pPdfBindDlg = new cPDFBindDlg(this, paths, keep);
        m_pPdfBindDlg->setWindowFlag(Qt::Window);
        // Closing must merely hide the dialog, because m_pPdfBindDlg is shown again on the next
        // call.
        m_pPdfBindDlg->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_pPdfBindDlg->show();
    m_pPdfBindDlg->raise();
}

void CZandrelView::AddPdfCommands(QMenu* action)
{
    action->addAction(QStringLiteral("Custom &PDF Rendition..."), this, [this] { CustomPDFRendition(QString()); });
}
