// Runs one synchronisation (both ways, one-side files too, with backups) of two folders into
// the backup store at a base folder, for the test that kills it part way:
//   sync_engine_runner FOLDER1 FOLDER2 BACKUP_BASE STEP_PAUSE_MS
// It prints "running" once the plan is made and pauses STEP_PAUSE_MS at every file of the run,
// so that a kill lands between and inside copies. The registry is the one of the caller's
// environment (XDG_CONFIG_HOME).
#include "Common/feedback/ProgressSink.h"
#include "Common/files/LocalFileSystem.h"
#include "platform/PathEncoding.h"
#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncEngine.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class PausingSink : public ProgressSink {
public:
    explicit PausingSink(int pauseMs) : m_pause(pauseMs) {}
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString&, qint64) override
    {
        if (m_running)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pause));
        return false;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return false; }
    void Restart(const QString& text) override
    {
        if (text == QStringLiteral("Synchroning...")) {
            m_running = true;
            std::puts("running");
            std::fflush(stdout);
        }
    }

private:
    int m_pause;
    bool m_running = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: sync_engine_runner FOLDER1 FOLDER2 BACKUP_BASE STEP_PAUSE_MS\n", stderr);
        return 2;
    }
    SyncOptions options;
    options.folder1 = plat::decodePath(argv[1]);
    options.folder2 = plat::decodePath(argv[2]);
    options.backup = true;
    options.oneSide = true;
    SyncBackupStore store(LocalFileSystem::Instance(), plat::decodePath(argv[3]));
    PausingSink sink(std::atoi(argv[4]));
    const SyncResult result = SyncFolders(LocalFileSystem::Instance(), store, options, &sink);
    std::printf("done %d\n", result.result);
    return result.result >= 0 ? 0 : 1;
}
