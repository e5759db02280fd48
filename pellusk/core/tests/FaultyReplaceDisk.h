#pragma once
// A replace's disk that fails the calls a test chooses, or lets the test act just before or
// after them (another program's write, a link swapped in, a kill). The calls that change the
// disk are numbered from 0 in the order they are made, across threads.
#include "pellusk/core/replace/ReplaceDisk.h"

#include <atomic>
#include <functional>

namespace matchtest {

class FaultyReplaceDisk : public pellusk::ReplaceDisk {
public:
    struct Call {
        int number;
        const char* name;   ///< "MakeFolders", "CreatePart", "WritePart", "FinishPart", "SyncFileSystem", "Rename"
        QString path;       ///< the folder, or the name in it the call is about
    };
    /// Before each call: an errno makes it fail unmade; 0 lets it run.
    std::function<int(const Call&)> before;
    /// After each call that was made, with its result.
    std::function<void(const Call&, int result)> after;

    int MakeFolders(const plat::HeldFolder& folder, const QString& relative, plat::HeldFolder& out) override
    {
        return Run("MakeFolders", folder.pathOf(relative), [&] { return ReplaceDisk::MakeFolders(folder, relative, out); });
    }
    int CreatePart(const plat::HeldFolder& folder, plat::PartFile& part) override
    {
        return Run("CreatePart", folder.path(), [&] { return ReplaceDisk::CreatePart(folder, part); });
    }
    int WritePart(plat::PartFile& part, const QByteArray& bytes) override
    {
        return Run("WritePart", QString(), [&] { return ReplaceDisk::WritePart(part, bytes); });
    }
    int FinishPart(plat::PartFile& part, mode_t mode, const std::int64_t* timesNs) override
    {
        return Run("FinishPart", QString(), [&] { return ReplaceDisk::FinishPart(part, mode, timesNs); });
    }
    int SyncFileSystem(const plat::HeldFolder& folder) override
    {
        return Run("SyncFileSystem", folder.path(), [&] { return ReplaceDisk::SyncFileSystem(folder); });
    }
    int Rename(const plat::HeldFolder& folder, const QByteArray& from, const QByteArray& to, bool noReplace) override
    {
        return Run("Rename", folder.pathOf(to), [&] { return ReplaceDisk::Rename(folder, from, to, noReplace); });
    }

    int Calls() const { return m_next.load(); }

private:
    template <typename Make>
    int Run(const char* name, const QString& path, Make&& make)
    {
        const Call call{m_next.fetch_add(1), name, path};
        if (before) {
            if (const int error = before(call))
                return error;
        }
        const int result = make();
        if (after)
            after(call, result);
        return result;
    }

    std::atomic<int> m_next{0};
};

} // namespace matchtest
