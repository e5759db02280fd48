#pragma once
// CSyncApp: what makes the synchronisation library's settings its own while it runs inside a
// host program. For the length of a call (CSyncApp::ModuleState) the application's
// organisation and name are "Varrick" and "Sync", so every profile value the library's windows
// read or write (the dialog's section "SyncMerge", the progress window's "Settings") lies below
// HKCU "Software\Varrick\Sync" and not below the host's key; the host's names come back when
// the state ends. Also here: the names of the library's settings that more than one window uses.
#include <QtCore/QString>

/// The library's profile name.
inline constexpr char16_t kSyncProfileName[] = u"Sync";
/// The dialog's section of the profile (its settings and the outcome "Sync Stat").
inline constexpr char16_t kSyncMergeSection[] = u"SyncMerge";
/// The recent-folders list, shared with the folder compare program (below HKCU).
inline constexpr char16_t kSyncRecentFoldersKey[] = u"Software\\Varrick\\Zandrel\\MRU\\Sync2Open";
/// How many entries the library keeps in the recent-folders list.
inline constexpr int kSyncRecentFoldersMax = 20;

class CSyncApp {
public:
    /// The library's own settings key from construction to destruction. Not for two threads at
    /// once (the application's names are process-wide).
    class ModuleState {
    public:
        ModuleState();
        ~ModuleState();
        ModuleState(const ModuleState&) = delete;
        ModuleState& operator=(const ModuleState&) = delete;

    private:
        QString m_organization;
        QString m_application;
    };
};

/// The outcome "Sync Stat" of section "SyncMerge" (read in the library's module state), -1 when
/// none was ever stored.
int ReadSyncStat();
/// Stores the outcome "Sync Stat".
void WriteSyncStat(int value);
