#include "testsupport/Sandbox.h"

#include "platform/FolderRemoval.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the sandbox is made: the caller's $TMPDIR when it names a folder, else /tmp; without
// a trailing "/", so that the paths set below are the clean paths Qt gives back.
std::string sandboxParent()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    return parent;
}

// Removes path with everything below it. A folder a test left read-only is opened up first;
// a symbolic link is removed, never followed; a tree of any depth is removed.
void removeTreeBytes(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    {
        const plat::UniqueFd folder(plat::openFolderToEmpty(AT_FDCWD, path.c_str()));
        if (folder.get() >= 0)
            plat::removeFolderContents(folder.get());
    }
    ::rmdir(path.c_str());
}

} // namespace

namespace testsupport {

void removeTree(const QString& path)
{
    removeTreeBytes(plat::encodePath(path).toStdString());
}

int runTestsInSandbox(int argc, char** argv, const ApplicationFactory& makeApplication)
{
    std::string pattern = sandboxParent() + "/zandrel-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string sandbox = pattern;
    for (const char* sub : {"config", "xdg", "data", "cache", "tmp", "home", "runtime"})
        ::mkdir((sandbox + '/' + sub).c_str(), 0700);
    auto put = [&](const char* name, const char* sub) { ::setenv(name, (sandbox + '/' + sub).c_str(), 1); };
    put("XDG_CONFIG_HOME", "config");
    put("XDG_CONFIG_DIRS", "xdg");
    put("XDG_DATA_HOME", "data");
    put("XDG_DATA_DIRS", "xdg");
    put("XDG_CACHE_HOME", "cache");
    put("XDG_RUNTIME_DIR", "runtime");
    put("TMPDIR", "tmp");
    put("HOME", "home");
    ::setenv("ZANDREL_TESTING", "1", 1);
    // Headless whatever the caller's session says: a display platform would show windows on
    // the user's screen, and one that needs XDG_RUNTIME_DIR (Wayland) cannot start in here.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int result;
    {
        const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (std::getenv("ZANDREL_KEEP_SANDBOX")) {
        std::fprintf(stderr, "Test sandbox kept in %s\n", sandbox.c_str());
    } else {
        removeTreeBytes(sandbox);
        struct stat st;
        if (::lstat(sandbox.c_str(), &st) == 0)
            std::fprintf(stderr, "Test sandbox %s could not be removed completely\n", sandbox.c_str());
    }
    return result;
}

} // namespace testsupport
