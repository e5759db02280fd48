#include "zandrel/model/ZandrelDoc.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/SiblingHandOff.h"

#include "Common/files/FileHelpers.h"
#include "Common/text/TextEncoding.h"

namespace {

// IsBinaryFile of a file read through a side's file system: the probe of its first bytes.
bool isBinaryFileOn(FileSystem& fs, const QString& path)
{
    int error = 0;
    const std::unique_ptr<OpenedFile> file = fs.OpenForRead(path, error);
    if (!file)
        return false;
    QByteArray head(kTextProbeBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < head.size()) {
        const qint64 n = file->Read(head.data() + got, head.size() - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(got);
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    return ProbeTextHead(head, encoding, hasBom) != TP_ESTABLISHED && encoding == TE_BINARY;
}

} // namespace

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
    FileSystem& fs = m_view.SideFileSystem(side);
    if (fs.PathType(path) == 1) {
        HandFilesToSibling({path}, isBinaryFileOn(fs, path), m_view.m_strTabrithPath, m_view.m_strTolveryPath);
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
