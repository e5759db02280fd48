#include "zandrel/model/ZandrelDoc.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/SiblingHandOff.h"

#include "Common/files/FileHelpers.h"
#include "Common/text/TextEncoding.h"

CZandrelDoc::CZandrelDoc(CFolderCompareModel& model) : m_view(model)
{
    m_view.SetRootFolders(&m_roots);
}

CZandrelDoc::~CZandrelDoc()
{
    if (m_view.GetRootFolders() == &m_roots)
        m_view.SetRootFolders(nullptr);
}

bool CZandrelDoc::OnOpenDocument(const QString& path)
{
    if (m_bSkipNextOpen) {
        m_bSkipNextOpen = false;
        return true;
    }
    const RootFolders previous = m_roots;

    if (GetPathType(path) == 1) {
        HandFilesToSibling({path}, IsBinaryFile(path), m_view.m_strTabrithPath, m_view.m_strTolveryPath);
        return false;
    }

    if (m_roots.m_nNextFile >= 2)
        m_roots.m_nNextFile = 0;
    QString folder = path;
    RemoveTrailingBackslash(folder);
    m_roots.m_strFiles[m_roots.m_nNextFile] = folder;
    ++m_roots.m_nNextFile;

    const DisplayFilter& filter = m_view.Filter();
    m_view.m_bReadWholeTree = ShouldReadWholeTree(filter, !m_roots.m_strFiles[1].isEmpty());
    if (m_view.LoadAndFillList(m_roots.m_strFiles[0], m_roots.m_strFiles[1], true))
        return true;
    m_roots = previous;
    return false;
}
