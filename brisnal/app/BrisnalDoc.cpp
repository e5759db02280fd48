/*
 * Fills the view's two path slots in turn and hands both over, so opening one file reloads the
 * other too.
 */
#include "brisnal/app/BrisnalDoc.h"

#include "brisnal/app/BrisnalView.h"

bool CBrisnalDoc::OnOpenDocument(const QString& path)
{
    if (!m_pView)
        return false;
    if (m_pView->m_nNextSlot >= 2)
        m_pView->m_nNextSlot = 0;
    m_pView->m_strPath[m_pView->m_nNextSlot] = path;
    ++m_pView->m_nNextSlot;
    m_pView->OpenFiles(m_pView->m_strPath[0], m_pView->m_strPath[1]);
    return true;
}
