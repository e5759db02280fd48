#pragma once
// What the updater asks about other processes, read from /proc.
#include <QtCore/QString>

#include <sys/types.h>

/// True when a process other than this one, whose executable this user may look at, has an
/// executable file name that holds word (both compared in lower case).
bool IsProcessRunning(const QString& word);

/// The parent's process id (0 when there is none to see) and its executable file name in lower
/// case ("" when it cannot be read).
pid_t GetParentProcessInfo(QString& executableName);

/// Waits until process pid has ended (polling), at most timeoutMs. True when it has ended.
bool WaitForProcessEnd(pid_t pid, int timeoutMs);
