/*
 * Checks that file permission bits are enforced while a WithoutRootFileAccess object lives, even
 * when root runs the tests. A file of mode 0 and a folder of mode 0500 are opened inside the
 * object's scope, where both must fail with EACCES. When the effective user is root, the same two
 * opens must succeed once the scope is left.
 */
#include "testsupport/WithoutRootFileAccess.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The errno of opening path with flags (0 when it opened).
int openError(const QString& path, int flags)
{
    // The mode 0600 counts only when O_CREAT makes a new file; errno is read at once, before
    // another call can change it.
    const int fd = ::open(plat::encodePath(path).constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

TEST(WithoutRootFileAccess, PermissionBitsDecideWhoeverRunsTheTest)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path())
        .file(QStringLiteral("secret"), "x")
        .mode(QStringLiteral("secret"), 0)
        .folder(QStringLiteral("locked"))
        .mode(QStringLiteral("locked"), 0500);
    const QString secret = dir.file(QStringLiteral("secret"));
    const QString inLocked = dir.file(QStringLiteral("locked/new"));
    {
        testsupport::WithoutRootFileAccess ordinary;
        EXPECT_EQ(openError(secret, O_RDONLY), EACCES) << "a file without read permission";
        EXPECT_EQ(openError(inLocked, O_WRONLY | O_CREAT), EACCES) << "a folder without write permission";
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(openError(secret, O_RDONLY), 0) << "root reads every file again afterwards";
        // This creates the file, so it has to follow the EACCES check: opening a file that exists
        // needs no write permission on its folder.
        EXPECT_EQ(openError(inLocked, O_WRONLY | O_CREAT), 0);
    }
    ::chmod(plat::encodePath(dir.file(QStringLiteral("locked"))).constData(), 0700);
}
