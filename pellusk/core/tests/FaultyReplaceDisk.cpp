/*
 * Puts a hook chosen by the test in front of each disk call: ask numbers the call and lets before
 * turn it into an errno, and only a 0 passes the call on to ReplaceDisk.
 */
#include "FaultyReplaceDisk.h"

int FaultyReplaceDisk::ask(const QString& path)
{
    // The number is taken even when no hook is set.
    const int call = calls++;
    return before ? before(call, path) : 0;
}

int FaultyReplaceDisk::MakeFolder(const QString& path)
{
    const int error = ask(path);
    return error ? error : ReplaceDisk::MakeFolder(path);
}

int FaultyReplaceDisk::CreateTemp(const QString& folder, plat::PartFile& temp)
{
    const int error = ask(folder);
    return error ? error : ReplaceDisk::CreateTemp(folder, temp);
}

int FaultyReplaceDisk::Write(plat::PartFile& temp, const QByteArray& bytes)
{
    const int error = ask(temp.path());
    if (error == 0)
        return ReplaceDisk::Write(temp, bytes);
    // A write that fails part of the way, as a full disk does.
    ReplaceDisk::Write(temp, bytes.left(bytes.size() / 2));
    // The hook's error is returned whatever the short write gave: of 5 bytes, 2 were passed on.
    return error;
}

int FaultyReplaceDisk::Finish(plat::PartFile& temp, mode_t mode, const struct timespec* times)
{
    const int error = ask(temp.path());
    return error ? error : ReplaceDisk::Finish(temp, mode, times);
}

int FaultyReplaceDisk::Rename(const QString& from, const QString& to)
{
    const int error = ask(to);
    return error ? error : ReplaceDisk::Rename(from, to);
}
