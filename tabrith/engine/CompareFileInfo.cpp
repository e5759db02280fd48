#include "tabrith/engine/CompareFileInfo.h"

#include "platform/FileInfo.h"

namespace {

/// 1900-01-01 00:00:00 UTC as a file time: earlier times count as no time at all.
constexpr std::int64_t kYear1900 = plat::kUnixEpochAsFileTime - 2208988800LL * 10000000LL;

} // namespace

std::int64_t CompareFileInfo::TimeFromFileTime(std::int64_t fileTime)
{
    // Any time the file system can hold is representable; only times before 1900 are
    // dropped, so an unusual stamp never ends the program. From 1900 on the subtraction
    // below cannot overflow.
    if (fileTime < kYear1900)
        return 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    plat::fromFileTime(fileTime, seconds, nanoseconds);
    return seconds;
}

CompareFileInfo::CompareFileInfo()
{
    Clear();
}

void CompareFileInfo::Clear()
{
    size = -1;
    spareTime = 0;
    modifiedTime = 0;
    text.clear();
    flags = 0;
}

void CompareFileInfo::Update(const QString& path)
{
    size = -1;
    attributes = 0;
    modifiedTime = 0;

    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st))
        return;
    modifiedTime = TimeFromFileTime(st.modified);
    attributes = st.attributes == plat::kInvalidAttributes ? 0 : st.attributes;
    if (!(attributes & plat::kAttrDirectory))
        size = st.size;
}
