// libFuzzer targets of the five readers, one per reader (RONDAVY_FUZZ_RC, _MC, _MTX, _RESX or
// _KV chooses it at build time). The input is written to a file in the reader's format and
// read in every mode of the reader; every list must stay sorted where the reader sorts and be
// walkable to its end, and the writers must take what was read. A question about an
// unrecognised line is answered Yes for even first bytes and No for odd ones.
//   ninja -C build-fuzz rondavy_rc_fuzz && build-fuzz/rondavy/core/rondavy_rc_fuzz -max_total_time=300 -max_len=4096
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsReaders.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/DialogHook.h"
#include "platform/TempFolder.h"

#include <QtCore/QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const char* Extension()
{
#if defined(RONDAVY_FUZZ_RC)
    return ".rc";
#elif defined(RONDAVY_FUZZ_MC)
    return ".mc";
#elif defined(RONDAVY_FUZZ_MTX)
    return ".mtx";
#elif defined(RONDAVY_FUZZ_RESX)
    return ".resx";
#else
    return ".txt";
#endif
}

void CheckSorted(const RcsList& list)
{
    qsizetype count = 0;
    for (const RcsLink* p = list.head(); p; p = p->pNext) {
        if (p->pNext && p->pNext->pPrev != p)
            std::abort();
        if (p->children)
            CheckSorted(*p->children);
        ++count;
    }
    if (count != list.size())
        std::abort();
}

void CheckOrder(const RcsList& list)
{
    for (const RcsLink* p = list.head(); p && p->pNext; p = p->pNext)
        if (CompareRcsLinks(*p, *p->pNext) > 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString folder = plat::privateTempFolder();
    static const QString path = folder + QStringLiteral("/rondavy_fuzz") + QString::fromLatin1(Extension());
    static const QString output = folder + QStringLiteral("/rondavy_fuzz_out.txt");
    const bool yes = size > 0 && data[0] % 2 == 0;
    plat::setDialogAnswerHook([yes](const plat::DialogRequest&) { return std::optional<int>(yes ? IDYES : IDNO); });
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const std::uint32_t modes[] = {RcsOptMissingIds, RcsOptCheckFormat, RcsOptMerge, RcsOptExtract, RcsOptSideBySide};
    for (const std::uint32_t mode : modes) {
        RcsList list;
#if defined(RONDAVY_FUZZ_RC)
        ReadRcFile(path, mode, list);
        if (mode != RcsOptMerge && mode != RcsOptSideBySide)
            CheckOrder(list);
#elif defined(RONDAVY_FUZZ_MC)
        ReadMcFile(path, mode, list);
#elif defined(RONDAVY_FUZZ_MTX)
        ReadMtxFile(path, mode, list);
#elif defined(RONDAVY_FUZZ_RESX)
        ResxText text;
        ReadResxFile(path, list, text);
        CheckOrder(list);
        (void)mode;
#else
        ReadKeyValueFile(path, QStringLiteral(";"), QStringLiteral("=:"), mode, list);
#endif
        CheckSorted(list);
    }
    // The whole road of a merge of the input with itself.
    auto removeOutputs = [] {
        QFile::remove(output);
        QFile::remove(GetProcessedFileName1(output));
        QFile::remove(GetProcessedFileName2(output));
    };
    removeOutputs();
    MergeResourceFiles(path, path, QStringLiteral(";"), QStringLiteral("="), output, RcsOptMerge | RcsOptRcs1Extras);
    removeOutputs();
    plat::setDialogAnswerHook({});
    return 0;
}
