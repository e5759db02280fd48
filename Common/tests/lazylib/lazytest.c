/* A library for the lazy-binding tests: one function, and unless built without it, a
 * "DllGetVersion" that reports 5.82.3. */
#include <stdint.h>

typedef struct {
    uint32_t cbSize;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
} VersionInfo;

int LazyAdd(int a, int b)
{
    return a + b;
}

#ifndef LAZYTEST_NO_VERSION
int DllGetVersion(VersionInfo* info)
{
    if (!info || info->cbSize != sizeof *info)
        return -1;
    info->major = 5;
    info->minor = 82;
    info->build = 3;
    info->platform = 2;
    return 0;
}
#endif
