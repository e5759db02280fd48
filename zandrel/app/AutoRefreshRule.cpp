/*
 * Raises a stored interval to the minimum and judges timer ticks: with 120 seconds, 122.0 still
 * refreshes, 122.5 does not.
 */
#include "zandrel/app/AutoRefreshRule.h"

unsigned EffectiveRefreshInterval(unsigned storedSeconds)
{
    return storedSeconds < kMinRefreshIntervalSeconds ? kMinRefreshIntervalSeconds : storedSeconds;
}

bool TickRefreshes(double elapsedSeconds, unsigned intervalSeconds, int comparedFiles)
{
    return elapsedSeconds <= static_cast<double>(intervalSeconds) + 2.0 && comparedFiles <= kMaxAutoRefreshFiles;
}
