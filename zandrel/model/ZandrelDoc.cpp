/*
 * Keeps the left and right root folders of a compare and has the model load them. The model holds
 * a pointer to the roots kept here, so changes to them are visible to it at once. Roots arrive one
 * at a time, left then right, or both together while none is set yet. A path that is a file is not
 * taken as a root when opened singly, but handed to a sibling program.
 */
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
    // A file that can't be opened or read counts as not binary.
    int error = 0;
    const std::unique_ptr<OpenedFile> file = fs.OpenForRead(path, error);
    if (!file)
        return false;
    QByteArray head(kTextProbeBytes, Qt::Uninitialized);
    qint64 got = 0;
    // Read may return fewer bytes than asked for, so it repeats until the buffer is full or the
    // file ends.
    while (got < head.size()) {
        const qint64 n = file->Read(head.data() + got, head.size() - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    // The buffer starts uninitialized; the probe must see only the bytes read.
    head.truncate(got);
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    return ProbeTextHead(head, encoding, hasBom) != TP_ESTABLISHED && encoding == TE_BINARY;
}

} // namespace

CZandrelDoc::CZandrelDoc(CFolderCompareModel& model) : m_view(model)
{
    m_view.SetRootFolders(&m_roots);
}

CZandrelDoc::~CZandrelDoc()
{
    // Clears the pointer only while it still refers to this object's roots, leaving one set since
    // then alone.
    if (m_view.GetRootFolders() == &m_roots)
        m_view.SetRootFolders(nullptr);
}

bool CZandrelDoc::OnOpenDocument(const QString& path)
{
    // The flag works once: this call reports success without loading, and the next one opens
    // normally.
    if (m_bSkipNextOpen) {
        m_bSkipNextOpen = false;
        return true;
    }
    // Copied before any change, so that a failed load can restore both paths and the counter.
    const RootFolders previous = m_roots;

    // The side the path would fill tells whose file system it is on.
    const int side = m_roots.m_nNextFile >= 2 ? 0 : m_roots.m_nNextFile;
    FileSystem& fs = m_view.SideFileSystem(side);
    // Tested before the counter wraps: with two roots set, opening a file leaves the counter at 2
    // and the roots as they were.
    if (fs.PathType(path) == 1) {
        HandFilesToSibling({path}, isBinaryFileOn(fs, path), m_view.m_strTabrithPath, m_view.m_strTolveryPath);
        return false;
    }

    // A third folder replaces the left root; the right one stays and is compared with it.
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

bool CZandrelDoc::OpenBothRoots(const QString& left, const QString& right, std::unique_ptr<ListingHeadStart>& headStart)
{
    // Each return of false comes before any change, so the roots and headStart are then still as
    // the caller left them.
    if (m_bSkipNextOpen || m_roots.m_nNextFile != 0 || !m_roots.m_strFiles[0].isEmpty()
        || !m_roots.m_strFiles[1].isEmpty())
        return false;
    const QString paths[2] = {left, right};
    QString folders[2];
    for (int side = 0; side < 2; ++side) {
        if (m_view.SideFileSystem(side).PathType(paths[side]) != 0)
            return false;
        folders[side] = paths[side];
        RemoveTrailingBackslash(folders[side]);
    }
    m_roots.m_strFiles[0] = folders[0];
    m_roots.m_strFiles[1] = folders[1];
    m_roots.m_nNextFile = 2;
    if (headStart)
        m_view.AdoptListingHeadStart(std::move(headStart));
    m_view.m_bReadWholeTree = ShouldReadWholeTree(m_view.Filter(), true);
    // If the load fails, the left root stays and the counter of 1 makes the next folder opened the
    // right one; the result is still true.
    if (!m_view.LoadAndFillList(folders[0], folders[1], true)) {
        m_roots.m_strFiles[1].clear();
        m_roots.m_nNextFile = 1;
    }
    return true;
}
