#include "zandrel/model/Crc32.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZANDREL_CRC_FOLDING 1
#endif

std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong sum = crc;
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, UINT_MAX);
        sum = ::crc32(sum, bytes, static_cast<uInt>(piece));
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(sum);
}

#ifdef ZANDREL_CRC_FOLDING
namespace {

// The bytes are read as one polynomial, bit-reflected as the CRC is. A block of 128 bits that
// stands d bits before the end of what has been read so far is moved d bits on by multiplying
// each of its halves with x^(d+32) and x^(d-32) modulo the CRC's polynomial (the constants
// below), which keeps the whole congruent modulo the polynomial: four blocks move 512 bits a
// step over the next 64 bytes, then fold into one, which moves 128 bits a step. The last block
// left then stands for the whole input; its checksum, taken by zlib from a state of zero, is
// the checksum of the input.
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldOver(__m128i block, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(block, constants, 0x10);
    const __m128i high = _mm_clmulepi64_si128(block, constants, 0x01);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldCrc(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    // Low half: x^(512-32) mod P, high half: x^(512+32) mod P, bit-reflected; then the same for 128.
    const __m128i by64 = _mm_set_epi64x(0x154442bd4LL, 0x1c6e41596LL);
    const __m128i by16 = _mm_set_epi64x(0x1751997d0LL, 0x0ccaa009eLL);
    auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };

    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = foldOver(x0, by64, load(data));
        x1 = foldOver(x1, by64, load(data + 16));
        x2 = foldOver(x2, by64, load(data + 32));
        x3 = foldOver(x3, by64, load(data + 48));
    }
    __m128i x = foldOver(x0, by16, x1);
    x = foldOver(x, by16, x2);
    x = foldOver(x, by16, x3);
    for (; size >= 16; data += 16, size -= 16)
        x = foldOver(x, by16, load(data));

    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    // zlib's state is the complement of the value it takes and returns: ~0 starts it at zero.
    const uLong folded = ::crc32(0xffffffffUL, last, sizeof last);
    return static_cast<std::uint32_t>(::crc32(folded, data, static_cast<uInt>(size)));
}

bool canFold()
{
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return can;
}

} // namespace
#endif

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size)
{
#ifdef ZANDREL_CRC_FOLDING
    // Below a few blocks zlib's tables are as quick.
    if (size >= 64 && canFold())
        return foldCrc(crc, static_cast<const unsigned char*>(data), size);
#endif
    return Crc32UpdatePortable(crc, data, size);
}
