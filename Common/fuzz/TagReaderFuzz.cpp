// Fuzz target of the tagged text reader, the first-bytes classification, the conversions of
// CMappedText and the entity decoding: every input is any file's first bytes.
//
// Build and run (clang, libFuzzer, AddressSanitizer):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZANDREL_FUZZ=ON
//   ninja -C build-fuzz Common_fuzz_tagreader
//   build-fuzz/Common/Common_fuzz_tagreader -max_total_time=300 -max_len=4096
#include "Common/text/MappedText.h"
#include "Common/text/TagReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void walk(const char* data, size_t size, unsigned flags)
{
    const qsizetype length = qsizetype(size);
    CTagReader search(data, data + size, flags);
    for (search.FindTag("meta"); search.More(); search.FindTag("meta")) {
        QByteArray fallback("none");
        search.GetAttribute("content", &fallback);
        search.GetAttribute("charset", nullptr);
        check(search.Position() <= length);
    }
    CTagReader xml(data, data + size, flags);
    xml.FindTag("?xml");
    if (xml.More())
        xml.GetAttribute("encoding", nullptr);

    CTagReader reader(data, data + size, flags);
    int steps = 0;
    for (reader.Next(); reader.More(); reader.Next()) {
        check(++steps <= length + 1);   // every step moves forward
        QByteArray value;
        for (QByteArray name = reader.GetAttribute(nullptr, &value); !name.isNull();
             name = reader.GetAttribute(nullptr, &value))
            check(name.size() <= length && value.size() <= length);
        check(reader.GetTagName().size() <= length);
        check(reader.GetTagText().size() <= length);
        if (steps % 3 == 0) {
            check(reader.GetInnerText().size() <= length);
        } else if (steps % 3 == 1) {
            check(reader.GetOuterText().size() <= length);
        } else if (reader.EnterChildren()) {
            reader.Next();
            reader.Leave();
        }
        check(reader.Position() <= length);
    }
}

void convert(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, data, size) == ssize_t(size)) {
        CMappedText text;
        text.Load(fd, 0, CMappedText::kFromHandle | CMappedText::kConvertUtf16 | CMappedText::kConvertUcs4);
        check(text.data() != nullptr || text.size() == 0);
        if (text.data()) {
            volatile char last = text.data()[text.size() - 1];   // the whole block is readable
            (void)last;
        }
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is a read past the block.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);

    if (size >= 4) {
        const std::uint32_t first = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24;
        const int code = ClassifyFirstFour(first);
        check(code >= 0 && code <= 15 && code != 8);
        check((code == 0) == (first == 0));
    }
    walk(copy.get(), size, 0);
    walk(copy.get(), size, CTagReader::kNoCase | CTagReader::kHtml);
    convert(data, size);

    CEntityMap map;
    DecodeEntities(QString::fromLatin1(copy.get(), qsizetype(size)), map);
    return 0;
}
