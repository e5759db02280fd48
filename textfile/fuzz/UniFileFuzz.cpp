// Fuzz target for reading text files: encoding detection and line reading on any bytes, then
// writing the lines back. Build and run (clang with libFuzzer, ASan and UBSan):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZANDREL_FUZZ=ON && ninja -C build-fuzz textfile_fuzz && build-fuzz/textfile/textfile_fuzz -max_total_time=300 -max_len=4096
//
// Byte 0 chooses the code page of 8-bit text (1252 or UTF-8); the rest is the file. What must
// hold for any file: its first bytes, where they settle the encoding, settle it as the whole
// file does; the counts agree with the lines read; and a file read without loss (lossyCount 0)
// is written back byte for byte.
#include "textfile/UniFile.h"

#include "platform/TempFolder.h"

#include <QtCore/QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QString scratchPath(const char* name)
{
    static const QString folder = plat::privateTempFolder();
    return folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int codePage = (data[0] & 1) ? 65001 : 1252;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString in = scratchPath("unifile-fuzz-in");
    const QString out = scratchPath("unifile-fuzz-out");
    {
        QFile f(in);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(bytes) == bytes.size());
    }

    // The first bytes decide as the whole file does whenever they settle the encoding.
    TextEncodingGuess whole;
    check(GuessTextEncoding(bytes, true, whole));
    for (const qsizetype headSize : {qsizetype(512), qsizetype(1024)}) {
        TextEncodingGuess head;
        if (bytes.size() > headSize && GuessTextEncoding(QByteArrayView(bytes).first(headSize), false, head)) {
            check(head.recognised == whole.recognised && head.encoding == whole.encoding);
            check(head.markLength == whole.markLength && head.markless == whole.markless);
        }
    }

    UniMemFile reader;
    check(reader.OpenRead(in));
    if (!reader.DetectEncoding())
        reader.SetCodePage(codePage);
    QStringList lines;
    QString previousEol = QStringLiteral("\n");
    int lineEnds = 0;
    for (;;) {
        QString text;
        QString eol;
        const bool more = reader.ReadLineWithEol(text, eol);
        check(reader.GetPosition() <= bytes.size());
        if (!more && previousEol.isEmpty())
            break;
        lines.append(text + eol);
        lineEnds += eol.isEmpty() ? 0 : 1;
        previousEol = eol;
        if (!more)
            break;
    }
    const UniFileTextStats stats = reader.GetTextStats();
    check(stats.crCount + stats.lfCount + stats.crlfCount == reader.GetLineNumber());
    check(reader.GetLineNumber() == lineEnds);
    check(stats.zeroCount >= 0 && stats.lossyCount >= 0);
    check((stats.zeroCount == 0) == (stats.firstZeroOffset == -1));
    check(stats.firstZeroOffset <= stats.lastZeroOffset && stats.lastZeroOffset < bytes.size());
    const int encoding = reader.GetEncoding();
    const int readCodePage = reader.GetCodePage();
    const bool markless = reader.IsMarkless();
    reader.Close();

    UniStdioFile writer;
    writer.SetEncoding(encoding);
    writer.SetCodePage(readCodePage);
    writer.SetMarkless(markless);
    check(writer.OpenForWrite(out));
    writer.WriteEncodingMark();
    for (const QString& line : lines)
        check(writer.WriteText(line));
    check(writer.Close());
    if (stats.lossyCount == 0) {
        QFile f(out);
        check(f.open(QIODevice::ReadOnly));
        check(f.readAll() == bytes);
    }
    return 0;
}
