// libFuzzer target of the placeholder names of the cache: any folder entry's name is taken apart
// without a crash; a name taken as a placeholder is built again from its parts byte for byte,
// its size reads back with the cache's own lookups, and its time text is the placeholder's.
//   ninja -C build-fuzz mosquel_placeholder_fuzz
//   build-fuzz/mosquel/ftp/mosquel_placeholder_fuzz -max_total_time=300 -max_len=512 mosquel/ftp/fuzz/corpus
#include "mosquel/ftp/FtpCache.h"

#include "platform/PathEncoding.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A folder entry's name as the folder reader hands it over: bytes decoded the suite's way.
    const QString entry = plat::decodePath(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString name, time12;
    qint64 bytes = -1;
    if (!ParsePlaceholderEntry(entry, &name, &bytes, &time12)) {
        if (!name.isEmpty() || bytes != -1 || !time12.isEmpty())
            std::abort(); // a refusal leaves the outputs alone
        return 0;
    }
    if (bytes < 0 || name.isEmpty() || time12.size() != 12)
        std::abort();
    // The size digits as they stand in the name (leading zeros kept) make the name again.
    const qsizetype last = entry.lastIndexOf(u';');
    const qsizetype before = entry.lastIndexOf(u';', last - 1);
    const QString sizeText = entry.mid(before + 1, last - before - 1);
    if (CachePlaceholderName(name, sizeText, time12) != entry || sizeText.toLongLong() != bytes)
        std::abort();
    QString shownSize, shownTime;
    ParsePlaceholderName(entry, &shownSize, &shownTime);
    if (QString(shownSize).remove(u',') != sizeText)
        std::abort();
    if (shownTime != time12.left(2) + u'/' + time12.mid(2, 2) + u'/' + time12.mid(4, 4) + u' ' + time12.mid(8, 2) + u':'
                         + time12.mid(10, 2))
        std::abort();
    (void)PlaceholderFileTime(time12);
    return 0;
}
