// The one export of libSync.so. The host loads the library, calls SyncMerge once on its
// user-interface thread and unloads it again; the call runs the synchronisation dialog modally
// with the library's own settings key (CSyncApp) and returns the dialog's outcome "Sync Stat".
#include "sync/ui/SyncApp.h"
#include "sync/ui/SyncMergeDir.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtWidgets/QApplication>

namespace {

QString TextOf(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

/// Runs "Synchronize Folders" for folder1 and folder2 (NUL-terminated UTF-16, owned by the
/// caller; null or empty gives an empty folder text). Returns "Sync Stat" as the dialog left it:
/// -2 after Cancel, the operation's result after OK or Apply; the value of an earlier call when
/// the dialog could not be shown (no widget application in the host), -1 when none was ever
/// stored.
extern "C" __attribute__((visibility("default"))) int SyncMerge(const char16_t* folder1, const char16_t* folder2)
{
    CSyncApp::ModuleState state;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The library's message boxes are its own: the common library inside it shows the
        // suite's box.
        UseSuiteMessageBox();
        CSyncMergeDir dialog(TextOf(folder1), TextOf(folder2), QApplication::activeWindow());
        dialog.DoModal();
    }
    return ReadSyncStat();
}
