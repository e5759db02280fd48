#pragma once
// When the main frame's auto-refresh timer may refresh the list.

/// The shortest auto-refresh interval in seconds; a stored value below it is raised to it.
inline constexpr unsigned kMinRefreshIntervalSeconds = 120;
/// A list with more compared files than this is not refreshed by the timer.
inline constexpr int kMaxAutoRefreshFiles = 100;

/// The interval the timer runs with for a stored value.
unsigned EffectiveRefreshInterval(unsigned storedSeconds);

/// True when a tick refreshes: it came at most interval + 2 seconds after the timer was last
/// armed (a later tick means the program was busy or the machine asleep), and the list holds at
/// most kMaxAutoRefreshFiles compared files (different plus identical).
bool TickRefreshes(double elapsedSeconds, unsigned intervalSeconds, int comparedFiles);
