// Takes the private temp folder (a fallback one when TMPDIR holds a refused "zandrel-<uid>"),
// fills it, prints its path on the first line and ends as its first argument says:
//   return <outside>  returns from main
//   exit <outside>    calls exit(3) from below main
//   fork <outside>    first lets a forked child exit normally, then prints "kept" or "gone"
//                     for the folder as the child left it, and returns
// <outside> is a folder that a link inside the temp folder points to.
#include "platform/TempFolder.h"

#include <QtCore/QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

[[noreturn]] void exitFromBelowMain()
{
    std::exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 100;
    const QString folder = plat::privateTempFolder();
    if (folder.isEmpty())
        return 101;
    std::printf("%s\n", QFile::encodeName(folder).constData());
    std::fflush(stdout);
    plat::TempFile kept;
    if (!kept.create(QStringLiteral("kept")) || plat::privateTempSubFolder(QStringLiteral("zandrel_log")).isEmpty())
        return 102;
    kept.release();
    if (::symlink(argv[2], QFile::encodeName(folder + QStringLiteral("/zandrel_log/outside")).constData()) != 0)
        return 103;

    if (std::strcmp(argv[1], "exit") == 0)
        exitFromBelowMain();
    if (std::strcmp(argv[1], "fork") == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            std::exit(0);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return 104;
        std::printf("%s\n", exists(folder) ? "kept" : "gone");
    }
    return 0;
}
