// CFolderCompareModel: construction, the compare settings, the file source and the progress
// window helpers the other sources share. Reading two folders is in FolderLoad.cpp, the status
// pass in StatusPass.cpp, reading folders on demand in FolderExpand.cpp, refresh and rescan in
// FolderRefresh.cpp, and keeping the host's rows in step with the tree in FolderRows.cpp.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"
#include "Common/system/WorkerPool.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/registry/RegistryInt.h"

using namespace foldercompare;

namespace {

int readProfileInt(const QString& programKey, const QString& name, int defaultValue)
{
    const QString key = QStringLiteral("Software\\Varrick\\") + programKey + QStringLiteral("\\Settings");
    return RegReadInt(plat::RegRoot::CurrentUser, key, name, defaultValue);
}

} // namespace

// Both sides start on the one shared local file system, and the root record exists from here on,
// so the tree can be walked before any load. The host and the filter are only bound as references.
CFolderCompareModel::CFolderCompareModel(CFolderCompareHost& host, const DisplayFilter& filter)
    : m_pRoot(NewTreeItem()), m_host(host), m_filter(filter),
      m_fs{&LocalFileSystem::Instance(), &LocalFileSystem::Instance()}, m_nWorkers(WorkerPool::DefaultWorkers())
{
}

CFolderCompareModel::~CFolderCompareModel()
{
    // Only the root record made in the constructor is released here; m_pRoots and both file
    // systems are borrowed.
    delete m_pRoot;
}

// Only the fields change: a tree already loaded keeps its statuses until a later pass assigns them
// again. The defaults passed here repeat the member initialisers.
void CFolderCompareModel::LoadCompareSettings(const QString& programKey)
{
    m_nShowVersion = readProfileInt(programKey, QStringLiteral("FileVersion"), 0);
    m_bProductVersion = readProfileInt(programKey, QStringLiteral("DisplayProductVer"), 0) != 0;
    m_nCompareTimestamp = readProfileInt(programKey, QStringLiteral("CompareTimestamp"), 0);
    m_nShowSize = readProfileInt(programKey, QStringLiteral("FileSize"), 1);
    m_nCrcMode = readProfileInt(programKey, QStringLiteral("CRC32"), 2);
    m_nCrcSkipIfBig = readProfileInt(programKey, QStringLiteral("CRC32SkipIfBig"), 1);
    const int megabytes = readProfileInt(programKey, QStringLiteral("CRC32SizeToSkipMBytes"), 1);
    // Going through quint32 keeps a negative value from being sign-extended, and the 64-bit
    // product cannot overflow: 1 gives 1048576 bytes, while -1 becomes 4294967295 MB, a limit of
    // about 4.5e15 bytes.
    m_nCrcSkipSize = static_cast<quint64>(static_cast<quint32>(megabytes)) * 1048576ULL;
}

void CFolderCompareModel::SetFileSystem(int side, FileSystem* fs)
{
    m_fs[side] = fs ? fs : &LocalFileSystem::Instance();
    // Checksums cached so far came through the previous file system, where the same path may hold
    // other content.
    m_checksums.Clear();
}

void CFolderCompareModel::SetWorkerCount(int workers)
{
    // Zero or a negative count becomes 1, which means reading on the calling thread.
    m_nWorkers = qBound(1, workers, WorkerPool::kMaxWorkers);
}

QString CFolderCompareModel::rootFolder(int side) const
{
    const RootFolders* folders = roots();
    return folders ? folders->m_strFiles[side] : QString();
}

// ---- Progress ------------------------------------------------------------------------------

bool CFolderCompareModel::isProgressCancelled() const
{
    // With no window showing, nothing counts as cancelled.
    return m_pActiveProgress && m_pActiveProgress->IsCancelled();
}

void CFolderCompareModel::stepProgress(const QString& text)
{
    if (m_pActiveProgress)
        m_pActiveProgress->StepIt(text);
}

void CFolderCompareModel::stepProgress(const QString& format, const QString& argument)
{
    // The two parts are handed over unformatted, so a step whose line is not shown costs no string
    // building.
    if (m_pActiveProgress)
        m_pActiveProgress->StepItBorrowed(format, argument);
}
