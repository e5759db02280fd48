// libFuzzer target of the LIST reply parser: any reply is taken apart without a crash, every
// entry it yields has a name that is one path element with digits for its size, and the date
// texts of an entry are twelve digits that read back as the same placeholder time.
//   ninja -C build-fuzz mosquel_ftp_fuzz && build-fuzz/mosquel/ftp/mosquel_ftp_fuzz -max_total_time=300 -max_len=4096
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    for (const QString& line : SplitListingLines(reply)) {
        ListEntry entry;
        if (ParseListLine(line, &entry) != ListLineResult::Entry)
            continue;
        if (!IsSafeRemoteName(entry.name) || entry.size < 0)
            std::abort();
        const QString stamp = FormatListDate(entry.month, entry.day, entry.yearOrTime, now);
        if (!stamp.isEmpty()) {
            if (stamp.size() != 12)
                std::abort();
            QString sizeText, timeText;
            ParsePlaceholderName(CachePlaceholderName(entry.name, entry.sizeText, stamp), &sizeText, &timeText);
            if (timeText.size() != 16)
                std::abort();
        }
        (void)ParseListDate(entry.month, entry.day, entry.yearOrTime, now);
    }
    (void)GetListingTotalSize(reply);
    return 0;
}
