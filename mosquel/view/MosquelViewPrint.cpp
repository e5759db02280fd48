// CMosquelView: what the printed list and its PDF are titled.
#include "mosquel/view/MosquelView.h"

#include "zandrel/report/PrintListLayout.h"

QString CMosquelView::PrintListTitle() const
{
    const RootFolders* r = Model().GetRootFolders();
    if (!r)
        return {};
    // The remote side is named by its folder on the site, never by its cache.
    return PrintTitle(r->m_strFiles[0], r->m_strFiles[1].isEmpty() ? QString() : m_strRemoteRoot);
}
