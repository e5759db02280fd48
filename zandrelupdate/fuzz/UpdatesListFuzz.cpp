// The updates list comes from a server: any bytes must parse, and every lookup and version
// comparison on what they give must end without a fault.
#include "zandrelupdate/core/UpdatesList.h"
#include "zandrelupdate/core/VersionCompare.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const UpdatesList list = UpdatesList::Parse(bytes);
    const QString version = list.Value(QStringLiteral("Zandrel"), QStringLiteral("Version")).value_or(QString());
    const QString component = list.Value(QStringLiteral("ComponentVersions"), QStringLiteral("Tolvery.exe")).value_or(QString());
    const int a = zandrelupdate::CompareVersionStrings(version, component);
    const int b = zandrelupdate::CompareVersionStrings(component, version);
    // The order is antisymmetric: one side newer means the other older.
    if ((a > 0) != (b < 0) || (a == 0) != (b == 0))
        __builtin_trap();
    return 0;
}
