// main() of every test executable. Before anything else runs, the process gets a sandbox of
// its own: the registry files, the user's data and config folders and the temporary folder all
// point into a fresh folder that is removed at the end, so no test can touch the user's real
// settings or files even when it forgets a fixture.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/zandrel-test-XXXXXX";
    const char* base = ::mkdtemp(pattern);
    if (!base) {
        std::perror("mkdtemp");
        return 2;
    }
    const QString sandbox = QString::fromLocal8Bit(base);
    for (const char* sub : {"config", "xdg", "data", "cache", "tmp", "home", "runtime"})
        QDir().mkpath(sandbox + u'/' + QLatin1String(sub));
    ::chmod((sandbox + QStringLiteral("/runtime")).toLocal8Bit().constData(), 0700);
    auto put = [&](const char* name, const char* sub) {
        ::setenv(name, (sandbox + u'/' + QLatin1String(sub)).toLocal8Bit().constData(), 1);
    };
    put("XDG_CONFIG_HOME", "config");
    put("XDG_CONFIG_DIRS", "xdg");
    put("XDG_DATA_HOME", "data");
    put("XDG_DATA_DIRS", "xdg");
    put("XDG_CACHE_HOME", "cache");
    put("XDG_RUNTIME_DIR", "runtime");
    put("TMPDIR", "tmp");
    put("HOME", "home");
    ::setenv("ZANDREL_TESTING", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int result;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!std::getenv("ZANDREL_KEEP_SANDBOX"))
        QDir(sandbox).removeRecursively();
    return result;
}
