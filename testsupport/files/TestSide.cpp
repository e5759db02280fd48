/*
 * Chooses the disk or the memory file system once, in the constructor, and gives out tree builders
 * for the same place. After that m_memory alone tells the two apart: null means the disk.
 */
#include "testsupport/files/TestSide.h"

#include "Common/files/LocalFileSystem.h"

namespace testsupport {

TestSide::TestSide(FsKind kind) : m_kind(kind)
{
    if (kind == FsKind::Disk) {
        m_dir = std::make_unique<TempDir>();
        m_root = m_dir->path();
    } else {
        m_memory = std::make_unique<MemoryFileSystem>();
        m_root = QStringLiteral("/memory/test");
        m_memory->makeFolders(m_root);
    }
}

FileSystem& TestSide::fs()
{
    if (m_memory)
        return *m_memory;
    return LocalFileSystem::Instance();
}

TreeBuilder TestSide::tree(const QString& relative) const
{
    return TreeBuilder(relative.isEmpty() ? m_root : path(relative), m_memory.get());
}

TreeBuilder TestSide::freshTree()
{
    if (!m_memory) {
        m_freshDirs.push_back(std::make_unique<TempDir>());
        return TreeBuilder(m_freshDirs.back()->path());
    }
    // Raised before use, the counter gives /memory/fresh1, then /memory/fresh2; these lie beside
    // /memory/test, so a listing of root() does not show them.
    const QString folder = QStringLiteral("/memory/fresh%1").arg(++m_fresh);
    m_memory->makeFolders(folder);
    return TreeBuilder(folder, m_memory.get());
}

std::string FsKindName(const ::testing::TestParamInfo<FsKind>& info)
{
    return info.param == FsKind::Disk ? "Disk" : "Memory";
}

} // namespace testsupport
