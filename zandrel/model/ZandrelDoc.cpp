#include "zandrel/model/ZandrelDoc.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/SiblingHandOff.h"

#include "Common/files/FileHelpers.h"
#include "Common/text/TextEncoding.h"

bool CZandrelDoc::OnOpenDocument(const QString& path)
{
    if (m_bSkipNextOpen) {
        m_bSkipNextOpen = false;
        return true;
    }
    RootFolders* roots = m_view.Host().GetRootFolders();
    if (!roots)
        return false;
    const RootFolders previous = *roots;

    // The side the path would fill tells whose file system it is on.
    const int side = roots->m_nNextFile >= 2 ? 0 : roots->m_nNextFile;
    if (m_view.SideFileSystem(side).PathType(path) == 1) {
        HandFilesToSibling({path}, IsBinaryFile(path), m_view.m_strTabrithPath, m_view.m_strTolveryPath);
        return false;
    }

    if (roots->m_nNextFile >= 2)
        roots->m_nNextFile = 0;
    QString folder = path;
    RemoveTrailingBackslash(folder);
    roots->m_strFiles[roots->m_nNextFile] = folder;
    ++roots->m_nNextFile;

    const DisplayFilter& filter = m_view.Filter();
    m_view.m_bReadWholeTree = ShouldReadWholeTree(filter, !roots->m_strFiles[1].isEmpty());
    if (m_view.LoadAndFillList(roots->m_strFiles[0], roots->m_strFiles[1], true))
        return true;
    *roots = previous;
    return false;
}
