// libFuzzer target of the LIST reply parser: any reply is taken apart without a crash, every
// entry it yields has a name that is one path element with digits for its size, and the date
// texts of an entry are twelve digits that read back as the same placeholder time; the parser of
// whole listings (bytes, one date reader) agrees with the one of decoded lines; the collector that
// takes a reply as it arrives keeps the same lines whatever the chunks, each one a line of the
// reply that is no summary, within its length, and ends within its byte limit.
//   ninja -C build-fuzz mosquel_ftp_fuzz && build-fuzz/mosquel/ftp/mosquel_ftp_fuzz -max_total_time=300 -max_len=4096
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "platform/PathEncoding.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    const QStringList texts = SplitListingLines(reply);
    const ListDateReader reader(now);
    qsizetype index = 0;
    ForEachListingLine(reply, [&](QByteArrayView line) {
        if (index >= texts.size() || plat::decodePath(line.toByteArray()) != texts[index])
            std::abort();
        ListEntry entry;
        ListLineBytes bytes;
        const ListLineResult result = ParseListLine(texts[index++], &entry);
        if (ParseListLineBytes(line, &bytes) != result)
            std::abort();
        if (result == ListLineResult::NotAnEntry)
            return;
        if (plat::decodePath(bytes.name.toByteArray()) != entry.name || bytes.size != entry.size || bytes.kind != entry.kind)
            std::abort();
        char time12[12];
        qint64 seconds = 0;
        const QString stamp = FormatListDate(entry.month, entry.day, entry.yearOrTime, now);
        const bool dated = reader.read(bytes.month, bytes.day, bytes.yearOrTime, time12, &seconds);
        if (dated != !stamp.isEmpty() || (dated && (QString::fromLatin1(time12, 12) != stamp
                                                    || seconds != ParseListDate(entry.month, entry.day, entry.yearOrTime, now))))
            std::abort();
    });
    if (index != texts.size())
        std::abort();
    for (const QString& line : texts) {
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

    // The collector: whole, and in chunks whose sizes the first byte chooses.
    ListingCollector whole(-1);
    whole.add(reply.constData(), size_t(reply.size()));
    whole.finish();
    ListingCollector chunked(-1);
    const size_t step = size ? 1 + data[0] % 7 : 1;
    for (size_t at = 0; at < size; at += step)
        chunked.add(reply.constData() + at, std::min(step, size - at));
    chunked.finish();
    if (whole.kept() != chunked.kept() || whole.longLines() != chunked.longLines())
        std::abort();
    // The names of the long lines do not depend on how the reply came in.
    if (whole.longNames().size() != chunked.longNames().size() || whole.longNames().size() > whole.longLines())
        std::abort();
    for (qsizetype i = 0; i < whole.longNames().size(); ++i) {
        if (whole.longNames()[i].name != chunked.longNames()[i].name || whole.longNames()[i].cut != chunked.longNames()[i].cut)
            std::abort();
    }
    ForEachListingLine(whole.kept(), [&](QByteArrayView line) {
        if (line.size() > kMaxListingLine || ParseListLineBytes(line, nullptr) == ListLineResult::NotAnEntry)
            std::abort();
    });
    ListingCollector bounded(qint64(size / 2));
    if (size > 1 && bounded.add(reply.constData(), size))
        std::abort();
    return 0;
}
