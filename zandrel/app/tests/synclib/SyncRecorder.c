/* A stand-in of libSync.so for the folder compare program's tests: its SyncMerge shows no
 * dialog but appends both folders it was given to the file named by SYNC_RECORD_FILE, each as
 * its UTF-16 code units followed by a NUL unit, and returns 7. Built with the "libSync.so" name
 * in a folder of its own; the tests put it where the program looks for the library. */
#include <stdio.h>
#include <stdlib.h>

static void record(FILE* file, const unsigned short* text)
{
    static const unsigned short nul = 0;
    if (text)
        for (; *text; ++text)
            fwrite(text, sizeof *text, 1, file);
    fwrite(&nul, sizeof nul, 1, file);
}

__attribute__((visibility("default"))) int SyncMerge(const unsigned short* folder1, const unsigned short* folder2)
{
    const char* path = getenv("SYNC_RECORD_FILE");
    FILE* file = path ? fopen(path, "ab") : NULL;
    if (!file)
        return -1;
    record(file, folder1);
    record(file, folder2);
    fclose(file);
    return 7;
}
