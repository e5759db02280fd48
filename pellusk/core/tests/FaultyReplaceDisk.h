#pragma once
// The disk of a replace, failing or acting where a test says: each call that changes the disk
// (MakeFolder, CreateTemp, Write, Finish, Rename) is numbered from 0, and the test's function
// is asked before it runs with that number and the call's path; it may act on the disk itself
// (another program removing the file) and returns an errno to fail the call with, or 0.
#include "pellusk/core/match/ReplaceDisk.h"

#include <functional>

class FaultyReplaceDisk : public pellusk::ReplaceDisk {
public:
    std::function<int(int call, const QString& path)> before;
    /// Calls asked about so far.
    int calls = 0;

    int MakeFolder(const QString& path) override;
    int CreateTemp(const QString& folder, plat::PartFile& temp) override;
    int Write(plat::PartFile& temp, const QByteArray& bytes) override;
    int Finish(plat::PartFile& temp, mode_t mode, const struct timespec* times) override;
    int Rename(const QString& from, const QString& to) override;

private:
    int ask(const QString& path);
};
