/*
 * Makes an accepted local folder the left root and has the view compare it with the right root
 * already set.
 */
#include "mosquel/app/MosquelDoc.h"

#include "mosquel/view/MosquelView.h"

#include "Common/files/FileHelpers.h"

namespace {

void chopOneSlash(QString& path)
{
    // The length test keeps the root folder "/" from becoming an empty path.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
}

} // namespace

CMosquelDoc::CMosquelDoc(CMosquelView& view) : m_view(view), m_base(view.Model()) {}

bool CMosquelDoc::OnOpenDocument(const QString& path)
{
    if (GetPathType(path) == 1)
        return false;
    RootFolders& roots = Roots();
    roots.m_strFiles[0] = path;
    chopOneSlash(roots.m_strFiles[0]);
    chopOneSlash(roots.m_strFiles[1]);
    roots.m_nNextFile = 1;
    m_view.LoadAndFillList(roots.m_strFiles[0], roots.m_strFiles[1]);
    return true;
}
