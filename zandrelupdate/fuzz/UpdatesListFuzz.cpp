// The updates list comes from a server: any bytes must parse, and every lookup, version
// comparison and line of a listed file on what they give must end without a fault. A line that
// is taken holds a version, a size within the download limit and a SHA-256 of 32 bytes.
#include "zandrelupdate/core/UpdateFiles.h"
#include "zandrelupdate/core/UpdateNames.h"
#include "zandrelupdate/core/UpdatesList.h"
#include "zandrelupdate/core/VersionCompare.h"

#include "net/HttpsClient.h"

#include <cstddef>
#include <cstdint>

namespace {

void CheckLine(const std::optional<UpdateFile>& file, const QString& problem)
{
    if (!file) {
        if (problem.isEmpty())
            __builtin_trap(); // a refused line always says why
        return;
    }
    if (file->version.isEmpty() || file->version.size() > kVersionTextLength || file->size < 1
        || file->size > net::kHttpsMaxDownloadBytes || file->sha256.size() != 32)
        __builtin_trap();
}

} // namespace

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

    for (const QString& name : {QStringLiteral("zandrel_setup.exe"), QStringLiteral("tolvery.zip"),
                                ComponentArchiveName(QStringLiteral("Zandrel.chm"), version)}) {
        QString problem;
        const std::optional<UpdateFile> file = FindUpdateFile(list, name, &problem);
        CheckLine(file, problem);
        if (file && file->name != name)
            __builtin_trap();
        (void)IsPlainFileName(name);
    }
    // The whole input as the value of one line, too.
    QString problem;
    CheckLine(ParseUpdateFileLine(QStringLiteral("any.zip"), QString::fromUtf8(bytes), &problem), problem);
    return 0;
}
