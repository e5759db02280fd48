// Text files by encoding, line matching and replace in memory, on arbitrary bytes:
//   ninja -C build-fuzz pellusk_match_fuzz && build-fuzz/pellusk/core/pellusk_match_fuzz -max_total_time=300
// The first byte chooses the flags and the ANSI code page, the second the length of the search
// text that follows (its bytes as Latin-1); the rest is the file. Besides what the sanitizers
// see, it checks that the lines cover the file, that every unit of a decoded line has its byte
// place, and that a replace changes nothing where it replaced nothing.
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/ReplaceInFile.h"

#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int flags = data[0] & 7;
    plat::setSystemAnsiCodePage((data[0] & 8) ? plat::kCpUtf8 : 1252);
    const std::size_t termLength = std::min<std::size_t>(data[1] % 8, size - 2);
    const QString term = QString::fromLatin1(reinterpret_cast<const char*>(data + 2), qsizetype(termLength));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2 + termLength), qsizetype(size - 2 - termLength));

    pellusk::EncodedTextFile file;
    file.OpenBytes(bytes);
    qsizetype next = file.TextStart();
    pellusk::TextLineBytes line;
    std::vector<qsizetype> offsets;
    while (file.NextLine(line)) {
        if (line.start != next || line.textEnd < line.start || line.end < line.textEnd || line.end > bytes.size())
            std::abort();
        next = line.end;
        const QString text = file.Decode(line.start, line.textEnd, &offsets);
        if (!offsets.empty()) {
            if (offsets.size() != std::size_t(text.size()) + 1 || offsets.front() != line.start ||
                offsets.back() != line.textEnd)
                std::abort();
            for (std::size_t i = 1; i < offsets.size(); ++i) {
                if (offsets[i] < offsets[i - 1])
                    std::abort();
            }
        }
        QString spans;
        pellusk::EvaluateBooleanSearch(text, term + QStringLiteral("&&") + term, flags, spans);
    }
    if (file.HasLines() && bytes.size() - next > 1)
        std::abort();

    pellusk::EncodedTextFile again;
    again.OpenBytes(bytes);
    QByteArray content;
    if (pellusk::ReplaceInContent(again, term, QStringLiteral("R"), flags, nullptr, content) == 0 && content != bytes)
        std::abort();
    plat::setSystemAnsiCodePage(plat::kCpAcp);
    return 0;
}
