#pragma once
// One side of a test that runs on the disk and in memory alike: a folder to build the test's
// tree in and the file system that reaches it. On the disk the folder is a temporary one read
// through LocalFileSystem; in memory it is a folder of a MemoryFileSystem of its own.
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/MemoryFileSystem.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class FsKind { Disk, Memory };

class TestSide {
public:
    explicit TestSide(FsKind kind);
    FsKind kind() const { return m_kind; }
    FileSystem& fs();
    /// The folder the test's tree goes into.
    const QString& root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + u'/' + relative; }
    /// A builder of the tree below root() (or below root()/relative).
    TreeBuilder tree(const QString& relative = QString()) const;
    /// A builder below a new empty folder of its own, kept as long as this side.
    TreeBuilder freshTree();
    /// The in-memory file system, null on the disk.
    MemoryFileSystem* memory() const { return m_memory.get(); }

private:
    FsKind m_kind;
    std::unique_ptr<TempDir> m_dir;
    std::vector<std::unique_ptr<TempDir>> m_freshDirs;
    int m_fresh = 0;
    std::unique_ptr<MemoryFileSystem> m_memory;
    QString m_root;
};

/// Both kinds, for INSTANTIATE_TEST_SUITE_P.
inline auto BothFileSystems()
{
    return ::testing::Values(FsKind::Disk, FsKind::Memory);
}
/// "Disk" or "Memory", for the test names.
std::string FsKindName(const ::testing::TestParamInfo<FsKind>& info);

} // namespace testsupport
